// Options: the option table, and the usage text and full help made from it. Every text
// the tool shows about its options lives in this file.
#include "app/Options.h"

#include "app/Operations.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr ValueKind F = ValueKind::Float;
constexpr ValueKind I = ValueKind::Int;
constexpr ValueKind In = ValueKind::Input;
constexpr ValueKind Out = ValueKind::Output;
constexpr ValueKind W = ValueKind::Word;

// The directions of -view, in the order setView expects them.
const char* const kViewNames[] = {"x", "y", "z", "iso", nullptr};

// To add an option: one row here and its function (app/Operations.h).
const OptionRow kOptions[] = {
    {"-translate", nullptr, OptionKind::Operation,
     {{"tx", F}, {"ty", F}, {"tz", F}, {"fileIn.wrl", In}, {"fileOut.wrl", Out}},
     runTranslate, "x y z fileIn.wrl fileOut.wrl",
     "Moves every vertex by (x, y, z).",
     "polymend -translate 0 0 -1 bunny.wrl bunny-down.wrl"},
    {"-rotate", nullptr, OptionKind::Operation,
     {{"srx", F}, {"sry", F}, {"srz", F}, {"fileIn.wrl", In}, {"fileOut.wrl", Out}},
     runRotate, "srx sry srz fileIn.wrl fileOut.wrl",
     "Rotates every vertex and normal about the axis (srx, sry, srz), whose length is the "
     "sine of the angle (at most 1: 0 to 90 degrees).",
     "polymend -rotate 0 0 1 part.wrl part-turned.wrl"},
    {"-transform", nullptr, OptionKind::Operation,
     {{"srx", F}, {"sry", F}, {"srz", F}, {"tx", F}, {"ty", F}, {"tz", F},
      {"fileIn.wrl", In}, {"fileOut.wrl", Out}},
     runTransform, "srx sry srz x y z fileIn.wrl fileOut.wrl",
     "Rotates as -rotate does, then translates as -translate does.",
     "polymend -transform 0 0.5 0 10 0 0 a.wrl b.wrl"},
    {"-color", nullptr, OptionKind::Operation,
     {{"r", F}, {"g", F}, {"b", F}, {"fileIn.wrl", In}, {"fileOut.wrl", Out}},
     runColor, "r g b fileIn.wrl fileOut.wrl",
     "Gives every face the colour (r, g, b), each clamped to [0, 1]; normals and texture "
     "coordinates are dropped.",
     "polymend -color 1 0.5 0 mesh.wrl orange.wrl"},
    {"-merge", "-m", OptionKind::Operation,
     {{"fileIn1.wrl", In}, {"fileIn2.wrl", In}, {"fileOut.wrl", Out}},
     runMerge, "fileIn1.wrl fileIn2.wrl fileOut.wrl",
     "Writes one mesh holding the faces of both inputs.",
     "polymend -merge left.wrl right.wrl both.wrl"},
    {"-range", nullptr, OptionKind::Operation,
     {{"width", I}, {"height", I}, {"dx", F}, {"dy", F}, {"fileIn1.wrl", In},
      {"fileOut.rng", Out}},
     runRange, nullptr,
     "Writes a grid of width x height depths over the dx x dy rectangle centred on the "
     "origin: the smallest positive z the triangles give over each cell centre, -1 where "
     "there is none. With -d the grid is also written back as the mesh rng.wrl.",
     "polymend -d -range 64 48 4 3 scan.wrl scan.rng"},
    {"-range-png", nullptr, OptionKind::Operation,
     {{"width", I}, {"height", I}, {"dx", F}, {"dy", F}, {"fileIn1.wrl", In},
      {"fileOut.png", Out}},
     runRangePng, nullptr,
     "Writes the grid of -range as a 16-bit grey PNG, whatever the output's name: row 0 "
     "(smallest y) at the bottom, 0 for an empty cell, and the depths scaled linearly from "
     "65535 for the smallest (the surface nearest the plane z = 0) to 1 for the largest. "
     "Text entries hold the smallest and largest depth, dx and dy, so that a value v "
     "gives back the depth largest - (v - 1) * (largest - smallest) / 65534.",
     "polymend -range-png 640 480 4 3 scan.wrl scan.png"},
    {"-render", nullptr, OptionKind::Operation,
     {{"width", I}, {"height", I}, {"fileIn.wrl", In}, {"fileOut.png", Out}},
     runRender, nullptr,
     "Draws the mesh after the steps as a width x height RGB PNG, whatever the output's "
     "name: an orthographic view fitted to the picture, each face lit by its normal from "
     "the viewer's side and seen from behind in a darker shade, in the mesh's colours "
     "when it has them. At most 2^28 pixels.",
     "polymend -render 800 600 part.stl part.png"},
    {"-view", nullptr, OptionKind::Setting,
     {{"view", W, false, kViewNames}},
     setView, nullptr,
     "Chooses the direction -render looks from: iso (the default) is a three-quarter view "
     "from +x and +z, 30 degrees above, with y up; x, y and z look along the axis from its "
     "positive side (y up for x and z, -z up for y).",
     "polymend -view z -render 800 600 part.stl part-top.png"},
    {"-show-boundary", nullptr, OptionKind::Setting, {},
     setShowBoundary, nullptr,
     "Makes -render draw the boundary edges (edges of exactly one face) in red over the "
     "faces.",
     "polymend -show-boundary -render 800 600 scan.stl scan.png"},
};

const char* const kRule =
    " -----------------------------------------------------------------------";

} // namespace

std::span<const OptionRow> optionTable() {
    return kOptions;
}

const OptionRow* findOption(const char* arg) {
    for (const OptionRow& row : kOptions) {
        if (std::strcmp(arg, row.name) == 0 || (row.alias && std::strcmp(arg, row.alias) == 0))
            return &row;
    }
    return nullptr;
}

void printUsage() {
    static const char* const kHead[] = {
        kRule,
        " ",
        "  USAGE polymend [options] [inputFiles] [outputFile]",
        " ",
        "    -h           help (this message)",
        "    -d           sets debug level to 1 (default= 0)",
        "    -d<D>        sets debug level to D",
        " ",
    };
    for (const char* line : kHead)
        std::fprintf(stderr, "%s\n", line);
    for (const OptionRow& row : kOptions) {
        if (row.usage)
            std::fprintf(stderr, "    %s %s\n", row.name, row.usage);
    }
    std::fprintf(stderr, " \n%s\n", kRule);
}

namespace {

// The option's synopsis: its name and its values, optional groups in brackets.
std::string synopsis(const OptionRow& row) {
    std::string text = row.name;
    bool open = false;
    for (const ValueSpec& v : row.values) {
        if (v.optional) {
            if (open)
                text += "]";
            text += " [";
            open = true;
        } else {
            text += " ";
        }
        if (v.kind == ValueKind::Word && v.choices) {
            for (int k = 0; v.choices[k]; ++k)
                text += std::string(k > 0 ? "|" : "") + v.choices[k];
        } else {
            text += v.name;
        }
    }
    if (open)
        text += "]";
    return text;
}

void printRows(OptionKind kind) {
    for (const OptionRow& row : kOptions) {
        if (row.kind != kind)
            continue;
        std::printf("  %s", synopsis(row).c_str());
        if (row.alias)
            std::printf("   (also %s)", row.alias);
        std::printf("\n      %s\n      Example: %s\n\n", row.help, row.example);
    }
}

} // namespace

void printHelp() {
    std::printf("polymend: reads a polygon mesh, applies one operation and a chain of steps, "
                "and writes the result.\n\n");
    std::printf("Usage: polymend [options] [steps] operation values files\n\n");
    std::printf("Operations (the last one given decides):\n\n");
    printRows(OptionKind::Operation);
    std::printf("Options:\n\n"
                "  -h, -help\n      Prints the short usage text on standard error.\n\n"
                "  -d, -debug, -d<D>\n      Sets the tool's debug level to 1 or to D: "
                "each stage of the run is traced on standard error.\n\n"
                "  --help\n      Prints this help.\n\n"
                "  --version\n      Prints the version.\n\n");
    printRows(OptionKind::Setting);
}
