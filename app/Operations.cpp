// Operations: the tool's operations, each a change of the first record followed by the
// steps and the output.
#include "app/Operations.h"

#include "app/RangeImage.h"
#include "app/Run.h"
#include "app/Transform.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <cstdio>

namespace {

// The rigid transform by a rotation vector and a translation, then the steps and the save
// to the file named by value `output`.
const char* transformAndSave(Run& run, const float rotation[3], const float translation[3],
                             const std::string& output) {
    if (!rigidTransform(run.first, rotation, translation, run.debugLevel()))
        return "srx*srx+sry*sry+srz*srz>1";
    if (const char* phrase = run.applySteps())
        return phrase;
    return run.saveFirst(output);
}

} // namespace

const char* runTranslate(Run& run, const Invocation& a) {
    const float none[3] = {0, 0, 0};
    const float t[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    return transformAndSave(run, none, t, a.textAt(4));
}

const char* runRotate(Run& run, const Invocation& a) {
    const float none[3] = {0, 0, 0};
    const float r[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    return transformAndSave(run, r, none, a.textAt(4));
}

const char* runTransform(Run& run, const Invocation& a) {
    const float r[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    const float t[3] = {a.floatAt(3), a.floatAt(4), a.floatAt(5)};
    return transformAndSave(run, r, t, a.textAt(7));
}

const char* runColor(Run& run, const Invocation& a) {
    const float c[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    recolor(run.first, c);
    if (const char* phrase = run.applySteps())
        return phrase;
    return run.saveFirst(a.textAt(4));
}

const char* runMerge(Run& run, const Invocation& a) {
    {
        IFS_IfsEdit edit(run.first);
        if (run.debugLevel() != 0)
            std::fprintf(stderr, "union {\n");
        const bool merged = edit.merge(run.second);
        if (run.debugLevel() != 0)
            std::fprintf(stderr, "%s }\n", merged ? "OK" : "ERROR");
    }
    if (const char* phrase = run.applySteps())
        return phrase;
    return run.saveFirst(a.textAt(2));
}

const char* runRange(Run& run, const Invocation& a) {
    if (const char* phrase = run.applySteps())
        return phrase;
    RangeImage range(a.intAt(0), a.intAt(1), a.floatAt(2), a.floatAt(3));
    bool status = true;
    if (const char* phrase = range.compute(run.first, run.second, run.debugLevel(), status))
        return phrase;
    const std::string& output = a.textAt(5);
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", output.c_str());
    // A failed companion mesh fails the run, so the grid must not replace a file.
    if (const char* phrase = status ? range.write(output.c_str()) : nullptr)
        return phrase;
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "%s }\n", status ? "OK" : "ERROR");
    return status ? nullptr : "saving output file";
}
