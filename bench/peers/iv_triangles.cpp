// iv_triangles: the triangles the format's own library generates for each Inventor file
// named, one line each ("<triangles> <file>", or "error <file>"), the peer that
// bench/run_inventor_peer.sh compares polymend's reading with. Built only where the
// library's development files are installed; never part of the tool.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <cstdio>

namespace {

void countTriangle(void* data, SoCallbackAction*, const SoPrimitiveVertex*,
                   const SoPrimitiveVertex*, const SoPrimitiveVertex*) {
    ++*static_cast<long long*>(data);
}

} // namespace

int main(int argc, char** argv) {
    SoDB::init();
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        SoInput in;
        SoSeparator* root = in.openFile(argv[i]) ? SoDB::readAll(&in) : nullptr;
        if (!root) {
            std::printf("error %s\n", argv[i]);
            ++failures;
            continue;
        }
        root->ref();
        long long triangles = 0;
        SoCallbackAction action;
        action.addTriangleCallback(SoShape::getClassTypeId(), countTriangle, &triangles);
        action.apply(root);
        root->unref();
        std::printf("%lld %s\n", triangles, argv[i]);
    }
    return failures == 0 ? 0 : 1;
}
