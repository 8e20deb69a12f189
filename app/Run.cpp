// Run: the run sequence shared by the tool, its tests and its fuzzer.
#include "app/Run.h"

#include <new>

const char* Run::execute() {
    try {
        if (const char* phrase = executeSteps(OptionKind::Setting))
            return phrase;
        const Invocation& op = settings.operation;
        IFS_Ifs* records[] = {&first, &second};
        int loaded = 0;
        for (std::size_t k = 0; k < op.row->values.size(); ++k) {
            if (op.row->values[k].kind != ValueKind::Input)
                continue;
            if (loaded == 2)
                return "too many input files"; // no row asks for a third record
            if (const char* phrase = load(*records[loaded++], op.textAt(k)))
                return phrase;
        }
        return op.row->function(*this, op);
    } catch (const std::bad_alloc&) {
        // Every file is written to a temporary name that its writer's destructor removes
        // unless it was committed, so unwinding to here leaves the old files as they were.
        return "out of memory";
    }
}

// Loads one input with its traces. A failed load ends the run: going on would write an
// empty mesh and report success.
const char* Run::load(IFS_Ifs& ifs, const std::string& name) {
    const int debug = debugLevel();
    if (debug > 0)
        std::fprintf(stderr, "reading input file \"%s\" {\n", name.c_str());
    const bool ok = ifs.load(name.c_str());
    if (debug > 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    if (!ok)
        return "reading input file";
    // Every later step indexes coord with these numbers.
    const int nV = ifs.getNumberOfVertices();
    for (const int v : ifs.getCoordIndex()) {
        if (v >= nV)
            return "vertex index out of range";
    }
    return nullptr;
}

const char* Run::executeSteps(OptionKind kind) {
    for (const Invocation& step : settings.steps) {
        if (step.row->kind != kind)
            continue;
        if (const char* phrase = step.row->function(*this, step))
            return phrase;
    }
    return nullptr;
}

const char* Run::applySteps() {
    return executeSteps(OptionKind::Step);
}

const char* Run::saveFirst(const std::string& name) {
    if (debugLevel() != 0)
        std::fprintf(stderr, "writing output file \"%s\" {\n", name.c_str());
    const bool ok = first.save(name.c_str());
    if (debugLevel() != 0)
        std::fprintf(stderr, "%s }\n", ok ? "OK" : "ERROR");
    return ok ? nullptr : "saving output file";
}
