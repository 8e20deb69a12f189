// Operations: the tool's operations, each a change of the first record followed by the
// steps and the output.
#include "app/Operations.h"

#include "app/PngImage.h"
#include "app/RangeImage.h"
#include "app/Render.h"
#include "app/Run.h"
#include "app/Transform.h"
#include "ifs/topology/IFS_IfsEdit.h"

#include <cstdio>

namespace {

// The rigid transform by a rotation vector and a translation, then the steps and the save
// to the file named by value `output`.
const char* transformAndSave(Run& run, const float rotation[3], const float translation[3],
                             const std::string& output) {
    // The returned phrase spells out the condition for refusal. For the vector (1, 0.5, 0) the sum
    // of squares is 1 + 0.25 = 1.25, so no angle has that sine. Returning here keeps the steps and
    // the save from running.
    if (!rigidTransform(run.first, rotation, translation, run.debugLevel()))
        return "srx*srx+sry*sry+srz*srz>1";
    if (const char* phrase = run.applySteps())
        return phrase;
    return run.saveFirst(output);
}

} // namespace

// Value indexes follow the option's row in kOptions: 0 to 2 are the offsets, 3 the input file and
// 4 the output. Inserting a value in the row shifts them, and nothing here would notice at compile
// time.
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

// Two groups of three numbers come first, so the input file is value 6 and the output value 7.
const char* runTransform(Run& run, const Invocation& a) {
    const float r[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    const float t[3] = {a.floatAt(3), a.floatAt(4), a.floatAt(5)};
    return transformAndSave(run, r, t, a.textAt(7));
}

// The colour is set before the steps run, so a later step that assigns colours, such as
// -color-components, works on top of it.
const char* runColor(Run& run, const Invocation& a) {
    const float c[3] = {a.floatAt(0), a.floatAt(1), a.floatAt(2)};
    recolor(run.first, c);
    if (const char* phrase = run.applySteps())
        return phrase;
    return run.saveFirst(a.textAt(4));
}

const char* runMerge(Run& run, const Invocation& a) {
    {
        // The inner block ends the editor's lifetime before applySteps runs, so no editor attached
        // to the first record is alive while the steps change it.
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

namespace {

// The range grid of the first record after the steps, written in `format`.
const char* rangeImage(Run& run, const Invocation& a, RangeImage::Format format) {
    if (const char* phrase = run.applySteps())
        return phrase;
    // Both range rows of the table list width, height, dx, dy, input and output in this order, so
    // one set of indexes serves the text and the PNG form.
    RangeImage range(a.intAt(0), a.intAt(1), a.floatAt(2), a.floatAt(3));
    bool status = true;
    // compute reports in two ways: a phrase ends the run at once, while a cleared status skips the
    // write below and becomes the "saving output file" phrase at the end.
    if (const char* phrase = range.compute(run.first, run.second, run.debugLevel(), status))
        return phrase;
    const std::string& output = a.textAt(5);
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", output.c_str());
    // A failed companion mesh fails the run, so the grid must not replace a file.
    if (const char* phrase = status ? range.write(output.c_str(), format) : nullptr)
        return phrase;
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "%s }\n", status ? "OK" : "ERROR");
    return status ? nullptr : "saving output file";
}

} // namespace

const char* runRange(Run& run, const Invocation& a) {
    return rangeImage(run, a, RangeImage::TEXT);
}

const char* runRangePng(Run& run, const Invocation& a) {
    return rangeImage(run, a, RangeImage::PNG);
}

const char* runRender(Run& run, const Invocation& a) {
    const int width = a.intAt(0), height = a.intAt(1);
    // The size is tested before the steps, so a bad one fails without waiting for them, and before
    // the image is constructed with it.
    if (!isRenderSizeValid(width, height))
        return "render image size";
    if (const char* phrase = run.applySteps())
        return phrase;
    PngImage image(PngImage::RGB8, width, height);
    renderMesh(run.first, run.render, image);
    const std::string& output = a.textAt(3);
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", output.c_str());
    const bool ok = image.save(output.c_str());
    if (run.debugLevel() != 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    return ok ? nullptr : "saving output file";
}

const char* setView(Run& run, const Invocation& a) {
    static const View kViews[] = {View::X, View::Y, View::Z, View::Iso}; // as kViewNames
    // choiceAt(0) is the position at which the parser found the word in kViewNames: "iso" is
    // stored as 3 and selects View::Iso. Both lists must be reordered or extended together.
    run.render.view = kViews[a.choiceAt(0)];
    return nullptr;
}

const char* setShowBoundary(Run& run, const Invocation&) {
    run.render.showBoundary = true;
    return nullptr;
}

const char* runConvert(Run& run, const Invocation& a) {
    if (const char* phrase = run.applySteps())
        return phrase;
    return run.saveFirst(a.textAt(1));
}

// The report comes after the steps, so it describes the mesh they leave behind.
const char* runInfo(Run& run, const Invocation&) {
    if (const char* phrase = run.applySteps())
        return phrase;
    run.report("info");
    return nullptr;
}
