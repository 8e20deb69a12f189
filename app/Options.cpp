// Options: the option table, and the usage text and full help made from it. Every text
// the tool shows about its options lives in this file.
#include "app/Options.h"

#include "app/Operations.h"
#include "ifs/io/IFS_Formats.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Holds the option table as constant data and makes three things from it: the lookup the parser
// uses, the short usage text on standard error and the full help on standard output. A row names
// an option, its kind, the rules for its values, the function that carries it out and its texts,
// so parsing and documentation draw on the same entries. printHelp runs through the kinds and
// calls printRows for each, which builds a synopsis from the value rules and wraps the help text.
// Nothing here changes the table, so the calls may come in any order.
constexpr ValueKind F = ValueKind::Float;
// The short names keep the rows readable. A rule lists name, kind, whether it is optional, least,
// most and a word accepted in place of a number: {"maxEdges", I, true, 3, kMostElements, "all"}
// takes a whole number from 3 to 2^30 or "all", or may be left out.
constexpr ValueKind I = ValueKind::Int;
constexpr ValueKind In = ValueKind::Input;
// Input and output names are parsed alike, as plain text that is kept unread; the two kinds tell a
// reader of the table which files a row reads and which it writes.
constexpr ValueKind Out = ValueKind::Output;
// A Choice rule needs a list that ends in nullptr, since the parser and synopsis both walk it up
// to that null. The parser stores the position of the match as the value's number, so with
// kViewNames "x" gives 0 and "iso" gives 3; reordering the list changes what the option's function
// receives.
constexpr ValueKind C = ValueKind::Choice;

// The directions of -view, in the order setView expects them.
const char* const kViewNames[] = {"x", "y", "z", "iso", nullptr};
// The largest float: a larger weld distance or error would not survive becoming a float.
constexpr double kLargestFloat = 3.4028234663852886e38;
// The most umbrella steps of -smooth: at about 5 ms a step on a mesh of a million
// triangles, some minutes of work; the alternating steps have long settled by then. A
// count beyond it is a slip, which would otherwise run for days (2^31 - 1 steps take a
// minute even on a tetrahedron).
constexpr double kMostSmoothSteps = 100000;
// The most vertices of a component (-remove-small) or edges of a hole (-fill-holes) a
// count may name: a mesh that large holds 12 GiB of coordinates alone. The work does not
// grow with the count, but a larger one is a slip, as is one beyond the int range, which
// would otherwise read as 2^31 - 1.
constexpr double kMostElements = 1 << 30;

// To add an option: one row here and its function (app/Operations.h).
const OptionRow kOptions[] = {
    {"-translate", nullptr, OptionKind::Operation,
     {{"tx", F}, {"ty", F}, {"tz", F}, {"fileIn.wrl", In}, {"fileOut.wrl", Out}},
     runTranslate, "x y z fileIn.wrl fileOut.wrl",
     "Moves every vertex by (tx, ty, tz).",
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
    {"-convert", nullptr, OptionKind::Operation, {{"fileIn", In}, {"fileOut", Out}},
     runConvert, nullptr,
     "Reads a mesh, runs the steps and writes the result; the format of each file follows "
     "its extension.",
     "polymend -convert part.stl part.wrl"},
    {"-info", nullptr, OptionKind::Operation, {{"fileIn", In}}, runInfo, nullptr,
     "Reads a mesh, runs the steps and writes the statistics report (see -stats); writes "
     "no file.",
     "polymend -info part.wrl"},

    // Topology
    {"-weld", nullptr, OptionKind::Step, {{"distance", F, false, 0, kLargestFloat}}, stepWeld,
     nullptr,
     "Joins vertices with identical coordinates (distance 0) into one and drops vertices "
     "no face uses: an STL file's separate triangles become one connected surface. A "
     "distance above 0 joins every group of vertices linked by pairs at most that far "
     "apart into one at the group's mean, keeps unused vertices, drops corners that now "
     "repeat their neighbour and removes faces left with fewer than 3; vertices with NaN "
     "or infinite coordinates never join.",
     "polymend -weld 0.001 -convert scan.stl welded.wrl"},
    {"-manifold", nullptr, OptionKind::Step, {}, stepManifold, nullptr,
     "Splits vertices and edges so that every edge has at most two faces and every vertex "
     "one fan of faces; components of fewer than 3 vertices go.",
     "polymend -manifold -convert scan.wrl manifold.wrl"},
    {"-oriented-manifold", nullptr, OptionKind::Step, {}, stepOrientedManifold, nullptr,
     "As -manifold, and also cuts along edges whose two faces disagree in orientation.",
     "polymend -oriented-manifold -convert scan.wrl oriented.wrl"},
    {"-orient", nullptr, OptionKind::Step, {}, stepOrient, nullptr,
     "Turns faces so that the two faces of every edge run it in opposite directions: each "
     "patch of faces joined across such edges keeps the winding most of its faces had, and "
     "a closed patch is turned to enclose a positive volume (normals outward). Normals turn "
     "with their faces, and colours and texture coordinates stay with their corners. A "
     "patch that cannot be oriented (a Moebius strip) keeps the windings of the walk and is "
     "counted.",
     "polymend -orient -convert flipped.wrl outward.wrl"},
    {"-cut-labels", nullptr, OptionKind::Step, {}, stepCutLabels, nullptr,
     "Cuts the mesh along every edge between faces of different colours (colours bound per "
     "face, as -color-labels and -color-components give them).",
     "polymend -color-labels 5 -cut-labels -convert part.wrl parts.wrl"},

    // Clean-up
    {"-fill-holes", nullptr, OptionKind::Step,
     {{"maxEdges", I, true, 3, kMostElements, "all"}}, stepFillHoles,
     nullptr,
     "Closes every hole of up to maxEdges edges (3 to 2^30; default all): three-sided "
     "holes with one triangle, larger ones with the triangulation of least area for holes "
     "of up to 500 edges and ear clipping beyond, never giving an edge a third face. New "
     "faces wind as their neighbours and take their colours, normals and texture "
     "coordinates. Each patch is then refined to the density of the triangles around it "
     "(from a fan about its centre for holes beyond 500 edges) and its new vertices are "
     "placed so that it continues the surface's curvature; -flat-fill keeps the first "
     "triangulation.",
     "polymend -fill-holes 100 -convert scan.wrl filled.wrl"},
    {"-remove-degenerate", nullptr, OptionKind::Step, {}, stepRemoveDegenerate, nullptr,
     "Deletes faces that name a vertex twice, faces without area (fewer than three corners, "
     "or corners on one line) and faces that repeat an earlier face's corners in any "
     "rotation or direction. Vertices stay.",
     "polymend -weld 0 -remove-degenerate -convert soup.stl clean.wrl"},
    {"-remove-small", nullptr, OptionKind::Step, {{"minVertices", I, false, 0, kMostElements}},
     stepRemoveSmall, nullptr,
     "Deletes every connected component of fewer than minVertices vertices (0 to 2^30; stray "
     "bits and loose vertices of a scan).",
     "polymend -remove-small 10 -convert scan.wrl clean.wrl"},
    {"-remove-order3", nullptr, OptionKind::Step, {}, stepRemoveOrder3, nullptr,
     "Replaces every interior vertex on exactly three triangles by one triangle.",
     "polymend -remove-order3 -convert mesh.wrl fewer.wrl"},
    {"-remove-order4", nullptr, OptionKind::Step, {}, stepRemoveOrder4, nullptr,
     "Replaces every interior vertex on exactly four triangles by a quadrilateral; when any "
     "vertex goes, normals, colours and texture coordinates are dropped.",
     "polymend -remove-order4 -convert mesh.wrl quads.wrl"},
    {"-triangulate", nullptr, OptionKind::Step, {}, stepTriangulate, nullptr,
     "Cuts every face of more than three corners into triangles (ear clipping in the "
     "face's plane, so concave faces stay covered exactly); colours, normals and texture "
     "coordinates stay with their corners and faces.",
     "polymend -triangulate -convert quads.wrl triangles.wrl"},
    {"-decimate", nullptr, OptionKind::Step,
     {{"ratio", F, false, 0, 1}, {"error", F, true, 0, kLargestFloat}}, stepDecimate,
     nullptr,
     "Triangulates, then reduces the triangles to ratio (0 to 1) of their number by "
     "quadric-error edge collapse, stopping early where the deviation would exceed error "
     "(relative to the mesh's extent; default: no limit). Border vertices stay in place; "
     "seams of per-corner values and per-face colours are kept; per-face normals are "
     "recomputed; unused vertices go.",
     "polymend -decimate 0.25 0.01 -convert scan.wrl light.wrl"},
    {"-decimate-free-borders", nullptr, OptionKind::Step,
     {{"ratio", F, false, 0, 1}, {"error", F, true, 0, kLargestFloat}},
     stepDecimateFreeBorders, nullptr,
     "As -decimate, but vertices on a border take part too, each kept near its border "
     "line by the planes upright on its border edges; vertices on seams still stay.",
     "polymend -decimate-free-borders 0.25 -convert sheet.wrl light.wrl"},
    {"-decimate-fast", nullptr, OptionKind::Step,
     {{"ratio", F, false, 0, 1}, {"error", F, true, 0, kLargestFloat}}, stepDecimateFast,
     nullptr,
     "As -decimate, but each collapse keeps one of its two vertices where it was (no new "
     "points) and nothing guards the topology: quicker, farther from the surface, and it "
     "may give an edge three faces.",
     "polymend -decimate-fast 0.1 -convert scan.wrl preview.wrl"},
    {"-repair", nullptr, OptionKind::Step, {}, stepRepair, nullptr,
     "Welds identical vertices (as -weld 0), folds faces without area into their "
     "neighbours, removes faces with a repeated vertex or repeating another face, cuts off "
     "fins (a third face on an edge) and stray pieces that enclose nothing, turns every "
     "closed shell outward and every cavity inward (holes capped for the decision), closes "
     "holes with patches that follow the surface, leaves open sheets open, removes faces "
     "that pierce each other where that keeps the enclosed volume within 2 %, and makes "
     "the mesh manifold: a triangle soup from an STL file becomes a closed, oriented "
     "manifold wherever the surface allows. The report line counts what each part did "
     "(finFaces, strayComponents, cavities, openSheets when there were any).",
     "polymend -repair -info broken.stl"},
    {"-remove-self-intersections", nullptr, OptionKind::Step, {{"rounds", I, true, 1, 1000}},
     stepRemoveSelfIntersections, nullptr,
     "Finds the pairs of faces of one connected component that pierce or overlap each "
     "other (faces that only share an edge or a corner do not count), removes those faces "
     "and every face that shares a vertex with one, and closes the holes as -fill-holes "
     "does; repeats while such intersections remain, at most rounds times (default 3). "
     "Shells that pass through each other are left whole. The report line gives the "
     "intersecting pairs before and after, the rounds and the faces removed.",
     "polymend -remove-self-intersections 5 -convert print.stl print-fixed.stl"},

    // Labels and smoothing
    {"-simplify", nullptr, OptionKind::Step, {{"bits", I, false, 1, 30}}, stepSimplify,
     nullptr,
     "Clusters the vertices on a grid of 2^bits cells along the longest side of the "
     "bounding box: the vertices of a cell become one at their mean, and faces that "
     "collapse go.",
     "polymend -weld 0 -simplify 6 -convert soup.stl clustered.wrl"},
    {"-color-labels", nullptr, OptionKind::Step, {{"level", I, false, 2, 15}},
     stepColorLabels, nullptr,
     "Colours the faces by their quantised normal direction; level (2 to 15) is the number "
     "of label bits, 3 telling only the octant.",
     "polymend -color-labels 5 -convert part.wrl labelled.wrl"},
    {"-color-components", nullptr, OptionKind::Step, {}, stepColorComponents, nullptr,
     "Gives the faces of each connected component a colour of their own.",
     "polymend -weld 0 -color-components -convert parts.stl parts.wrl"},
    {"-smooth", nullptr, OptionKind::Step,
     {{"iterations", I, false, 1, kMostSmoothSteps}, {"lambda", F, true}, {"mu", F}},
     stepSmooth, nullptr,
     "Smooths the vertex positions by iterations (1 to 100000) umbrella steps alternating "
     "lambda and mu "
     "(default 0.6307 and -0.6732, which smooth without shrinking); an odd count runs one "
     "fewer. Normals are left as they were.",
     "polymend -smooth 20 0.6307 -0.6732 -convert noisy.wrl smooth.wrl"},

    // Placement
    {"-rotate-axis", nullptr, OptionKind::Step,
     {{"x", F}, {"y", F}, {"z", F}, {"degrees", F}}, stepRotateAxis, nullptr,
     "Turns vertices and normals by degrees about the axis (x, y, z) through the origin, "
     "counter-clockwise seen from the axis' tip; any angle, unlike -rotate. An axis of "
     "length 0 turns nothing.",
     "polymend -rotate-axis 0 0 1 180 -convert part.wrl turned.wrl"},
    {"-scale", nullptr, OptionKind::Step, {{"sx", F}, {"sy", F, true}, {"sz", F}},
     stepScale, nullptr,
     "Scales the vertices by sx along every axis, or by sx, sy and sz; normals follow and "
     "stay of length 1. A negative product mirrors the mesh and flips its ccw flag.",
     "polymend -scale 0.001 -convert part-mm.wrl part-m.wrl"},
    {"-center", nullptr, OptionKind::Step, {}, stepCenter, nullptr,
     "Moves the mesh so that the centre of its bounding box is the origin.",
     "polymend -center -convert part.wrl centred.wrl"},
    {"-move", nullptr, OptionKind::Step, {{"x", F}, {"y", F}, {"z", F}}, stepMove, nullptr,
     "Moves every vertex by (x, y, z): -translate as a step, at its place among the steps.",
     "polymend -center -move 0 0 2 -convert part.wrl lifted.wrl"},
    {"-turn", nullptr, OptionKind::Step, {{"srx", F}, {"sry", F}, {"srz", F}}, stepTurn,
     nullptr,
     "Turns vertices and normals by the rotation vector (srx, sry, srz), the axis scaled by "
     "the sine of the angle (at most 90 degrees): -rotate as a step.",
     "polymend -center -turn 0 0 1 -convert part.wrl turned.wrl"},
    {"-turn-move", nullptr, OptionKind::Step,
     {{"srx", F}, {"sry", F}, {"srz", F}, {"x", F}, {"y", F}, {"z", F}}, stepTurnMove, nullptr,
     "Turns by the rotation vector, then moves by (x, y, z): -transform as a step.",
     "polymend -center -turn-move 0 0.5 0 10 0 0 -convert a.wrl b.wrl"},
    {"-paint", nullptr, OptionKind::Step, {{"r", F}, {"g", F}, {"b", F}}, stepPaint, nullptr,
     "Gives every face the colour (r, g, b), each clamped to [0, 1], and drops normals and "
     "texture coordinates: -color as a step.",
     "polymend -repair -paint 1 0.5 0 -convert scan.stl orange.wrl"},

    // Reports
    {"-stats", nullptr, OptionKind::Report, {}, reportStats, nullptr,
     "Writes the statistics report of the mesh as it stands at this place among the steps "
     "to standard output: counts of vertices, edges and faces by class, one line per "
     "connected component, boundary loops, bounding box, surface area, enclosed volume, "
     "the pairs of faces that intersect (when there are any), bindings, and what each step "
     "since the last report changed.",
     "polymend -stats -fill-holes -stats -convert scan.wrl filled.wrl"},
    {"-check", nullptr, OptionKind::Report, {}, reportCheck, nullptr,
     "Checks that the normals, colours and texture coordinates fit the faces and vertices; "
     "an inconsistent mesh ends the run with \"check failed\" after its problems are "
     "listed on standard output. With -json, a mesh whose faces intersect also gets "
     "selfIntersections, the number of intersecting face pairs (no failure).",
     "polymend -check -info part.wrl"},
    {"-html", nullptr, OptionKind::Report, {{"fileOut.html", Out}}, reportHtml, nullptr,
     "Writes a web page that shows the mesh as it stands at this place among the steps, "
     "to turn, pan and zoom in any browser without network access (WebGL; drag, right-drag "
     "and wheel), with switchable overlays: boundary edges in red, edges of more than two "
     "faces in orange, faces seen from behind in magenta, components in colours and "
     "self-intersecting faces. When steps changed the mesh, the page also shows it as read "
     "(switch, or side by side) and the run's report as a table. Meshes of more than a "
     "million triangles are shown as a decimated copy of about a million, and the page "
     "says so; a page takes about 40 MB per million triangles shown.",
     "polymend -repair -html scan.html -convert scan.stl fixed.wrl"},

    // Settings
    {"-json", nullptr, OptionKind::Setting, {}, settingJson, nullptr,
     "Writes every report as one JSON object per line.",
     "polymend -json -info part.wrl"},
    {"-all-components", nullptr, OptionKind::Setting, {}, settingAllComponents, nullptr,
     "Makes the reports list every connected component. Without it (and without -verbose) "
     "a mesh of more than 2 components lists its 2 largest and counts the others by "
     "their number of faces; the JSON's componentsBySize always counts them all.",
     "polymend -all-components -json -info soup.stl"},
    {"-all-shapes", nullptr, OptionKind::Setting, {}, settingAllShapes, nullptr,
     "Reads every IndexedFaceSet of a VRML input, each moved by the Transform nodes around "
     "it, into one mesh as -merge would join them (without it, the first set alone).",
     "polymend -all-shapes -convert scene.wrl scene.ply"},
    {"-precision", nullptr, OptionKind::Setting, {{"digits", I, false, 0, 9, "max"}},
     settingPrecision, nullptr,
     "Writes VRML and Inventor numbers with this many decimals (0 to 9; 4 by default), or "
     "with \"max\" in the shortest form that reads back to the same value.",
     "polymend -precision max -convert part.stl part.wrl"},
    {"-verbose", nullptr, OptionKind::Setting, {{"level", I, true}}, settingVerbose, nullptr,
     "Reasons and progress: every failure says its file and cause on the line after its "
     "error line, reports list every component, and progress lines show on a terminal. A "
     "level of 2 or more also sets the library's trace level: the readers trace how far "
     "they got in a file and the steps trace their work on standard error.",
     "polymend -verbose -info broken.wrl"},
    {"-flat-fill", nullptr, OptionKind::Setting, {}, settingFlatFill, nullptr,
     "Makes -fill-holes, -repair and -remove-self-intersections close holes with the "
     "triangulation of least area (or ear clipping) alone, without refining the patch "
     "and fairing its new vertices into the surface around it.",
     "polymend -flat-fill -fill-holes -convert scan.wrl lids.wrl"},
    {"-ascii", nullptr, OptionKind::Setting, {}, settingAscii, nullptr,
     "Writes the text form of a format that has a binary one (STL, PLY); without it "
     "they are written binary.",
     "polymend -ascii -convert part.stl part-text.stl"},
    {"-object-per-component", nullptr, OptionKind::Setting, {}, settingObjectPerComponent,
     nullptr,
     "Writes a 3MF output as one object per connected component of the faces (each with "
     "its own build item); without it the whole mesh is one object.",
     "polymend -weld 0 -object-per-component -convert plate.stl plate.3mf"},
    {"-view", nullptr, OptionKind::Setting,
     {{.name = "view", .kind = C, .choices = kViewNames}},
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
    {"-threads", nullptr, OptionKind::Setting, {{"N", I, false, 1, 4096}}, settingThreads,
     nullptr,
     "Reads and writes large files on N threads (default: the cores the process may run "
     "on, at most 8; files of a few megabytes or less use one). The output, the record and the "
     "traces are those of one thread.",
     "polymend -threads 4 -convert scan.wrl scan.iv"},
};

// Shared by the first and the last line of the usage text, so the two stay alike.
const char* const kRule =
    " -----------------------------------------------------------------------";

} // namespace

// The span views the constant array itself, so the rows it shows, and pointers to them, stay valid
// for the whole run. The parser relies on this when it keeps a row's address in an Invocation.
std::span<const OptionRow> optionTable() {
    return kOptions;
}

// Gives the row whose name or alias equals arg exactly, case included, or nullptr. The first match
// in table order wins, so a name used twice would hide the later row. parseCommandLine asks only
// after it has tried -h, -help, -d, -debug and -d with a number, so a row under such a name would
// not be run; -decimate gets here because "ecimate" is no number.
const OptionRow* findOption(const char* arg) {
    for (const OptionRow& row : kOptions) {
        // Most rows have no alias, and strcmp must not be given a null pointer, so the alias is
        // tested before it is compared.
        if (std::strcmp(arg, row.name) == 0 || (row.alias && std::strcmp(arg, row.alias) == 0))
            return &row;
    }
    return nullptr;
}

// Goes to standard error, unlike printHelp, so standard output stays free for reports and for a
// mesh written there.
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
    // Each line is passed as an argument to "%s" and not as the format itself, so a percent sign
    // in the text would print as it stands.
    for (const char* line : kHead)
        std::fprintf(stderr, "%s\n", line);
    for (const OptionRow& row : kOptions) {
        // Rows whose usage is nullptr stay out of this short text and appear in --help alone. A
        // new row therefore joins the usage text only when it is given a usage string, which is
        // printed after its name: "    -merge fileIn1.wrl fileIn2.wrl fileOut.wrl".
        if (row.usage)
            std::fprintf(stderr, "    %s %s\n", row.name, row.usage);
    }
    std::fprintf(stderr, " \n%s\n", kRule);
}

namespace {

// The option's synopsis: its name and its values, optional groups in brackets.
std::string synopsis(const OptionRow& row) {
    std::string text = row.name;
    // True while a "[" has been written whose "]" is still to come.
    bool open = false;
    for (const ValueRule& v : row.values) {
        // An optional rule opens a group, and the required rules after it belong to that group
        // until the next optional one. readValues skips values by the same grouping. For -smooth,
        // iterations is outside, lambda opens the bracket and mu stays in it: "-smooth iterations
        // [lambda mu]".
        if (v.optional) {
            // A second optional value ends the group before it, so two in a row print as "[a] [b]"
            // and not nested.
            if (open)
                text += "]";
            text += " [";
            open = true;
        } else {
            text += " ";
        }
        // A choice shows the words that may be typed in place of the rule's name, joined by bars:
        // "-view x|y|z|iso".
        if (v.kind == ValueKind::Choice && v.choices) {
            for (int k = 0; v.choices[k]; ++k)
                text += std::string(k > 0 ? "|" : "") + v.choices[k];
        } else {
            text += v.name;
        }
        // The word stands beside the name as another way to give the same value, as in "-precision
        // digits|max". In an optional group it comes before the closing bracket: "-fill-holes
        // [maxEdges|all]".
        if (v.word)
            text += std::string("|") + v.word;
    }
    // The last group has no later optional value to close it, so it is closed here.
    if (open)
        text += "]";
    return text;
}

// Prints `text` in lines of at most 79 columns (a longer word stands alone), each
// indented by `indent` spaces.
void printWrapped(const char* text, int indent) {
    // Columns left for text after the indent: 73 for an indent of 6. The indent must stay below
    // 79, because the result is unsigned and a negative one would turn into a huge width.
    const std::size_t width = 79 - indent;
    std::string line;
    // Prints the gathered line and empties it, so that the next word starts a new one. It works on
    // line by reference and is called both inside the loop and after it.
    const auto flush = [&] {
        // "%*s" takes its width from indent and pads an empty string to it, which prints exactly
        // that many blanks and none for 0.
        std::printf("%*s%s\n", indent, "", line.c_str());
        line.clear();
    };
    for (const char* p = text; *p;) {
        // Blanks before a word are dropped, so several in a row in the source text come out as
        // one. Only the space separates words here: a newline in the text would be taken as part
        // of a word.
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        // Reached when the text ends in blanks: the skip above has arrived at the terminator and
        // there is no further word. Without the break an empty word would be added, leaving a
        // blank at the end of the line.
        if (end == p)
            break;
        const std::string word(p, end);
        // The 1 counts the blank that would join the word to the line. With 73 columns, a line of
        // 70 still takes a word of 2 (73 in all), while a word of 3 would make 74 and starts a new
        // line. The test for an empty line keeps a word longer than the width from printing a
        // blank line before itself. Lengths are in bytes, which equal columns for ASCII text.
        if (!line.empty() && line.size() + 1 + word.size() > width)
            flush();
        line += (line.empty() ? "" : " ") + word;
        // Continues at the blank or terminator after the word, so each pass moves forward by at
        // least one character and the loop ends.
        p = end;
    }
    // The last line is rarely full, so nothing in the loop has printed it. An empty text leaves
    // line empty and prints nothing at all.
    if (!line.empty())
        flush();
}

// Prints the rows of one kind in table order. The kind alone decides the section a row lands in;
// its place in the table only sets its order within that section.
void printRows(OptionKind kind) {
    for (const OptionRow& row : kOptions) {
        if (row.kind != kind)
            continue;
        std::printf("  %s", synopsis(row).c_str());
        // For -merge this ends the synopsis line with "   (also -m)"; the newline is printed
        // separately so that it follows in both cases.
        if (row.alias)
            std::printf("   (also %s)", row.alias);
        std::printf("\n");
        // help and example are used without a null test, so every row must have both, unlike alias
        // and usage, which may be nullptr.
        printWrapped(row.help, 6);
        std::printf("      Example: %s\n\n", row.example); // never broken: it is copied whole
    }
}

// The formats paragraph: every row of the format table with what is read and written.
void printFormats() {
    // The literals are joined into one string at compile time, so each piece must end with its own
    // blank, or two words would run together. Line breaks in the source have no effect on the
    // printed ones, which printWrapped chooses.
    printWrapped("Files: the extension chooses the format, in any case (.STL is .stl); where it "
                 "chooses none, a format name in front of the file name does: \"stl:-\" reads "
                 "standard input or writes standard output, \"obj:scan.dat\" names the file "
                 "scan.dat. A .gz after the extension (scan.stl.gz) reads and writes the file "
                 "compressed with gzip; standard input may be compressed too. A record of "
                 "vertices without faces (a point cloud) is written by the formats that hold "
                 "points, refused by STL.",
                 0);
    std::printf("\n");
    // The list comes from the library's format table, so a format added there shows up in the help
    // without a change here.
    for (const IFS_Format& format : IFS_formats()) {
        // A row without its sentences still prints (its table test asks for them).
        const auto text = [](const char* sentence) { return sentence ? sentence : ""; };
        // "%-5s" pads the extension on the right to five characters so that the names line up; a
        // longer extension is printed whole and only shifts its name.
        std::printf("  .%-5s %s\n", format.extension, text(format.name));
        // The read entry decides whether the format counts as readable; its sentence is looked at
        // only then. The text is built as a std::string before the call because printWrapped takes
        // a plain pointer, which has to stay valid while the lines are printed.
        const std::string read =
            format.read ? std::string("Read: ") + text(format.reads) : "Not read.";
        // Tested apart from reading, so a format that goes only one way shows one description and
        // one plain "Not" sentence.
        const std::string written =
            format.write ? std::string("Written: ") + text(format.writes) : "Not written.";
        printWrapped(read.c_str(), 6);
        printWrapped(written.c_str(), 6);
    }
    std::printf("\n");
}

} // namespace

// Prints the full help to standard output, from the general to the particular: purpose, formats,
// the order of a run, worked command lines, then the table's rows by kind. The options that have
// no row are described last.
void printHelp() {
    // Adds the blank line that separates paragraphs. Where an example must follow its text
    // directly, printWrapped is called without it.
    const auto paragraph = [](const char* text) {
        printWrapped(text, 0);
        std::printf("\n");
    };
    paragraph("polymend: reads a polygon mesh, applies one operation and a chain of steps, "
              "and writes the result.");
    paragraph("Usage: polymend [options] [steps] operation values files [steps]");
    printFormats();
    // The order promised here is the one in which parseCommandLine appends steps, reports and
    // settings to RunSettings::steps. Steps may stand before or after the operation, since the
    // operation is kept in a field of its own.
    paragraph("Steps and reports run on the first mesh in the order given, after the "
              "operation's own change and before the result is written. A failing step ends "
              "the run with \"error : <step> failed\" and writes nothing.");
    // Not a paragraph call: the command printed next belongs to this sentence, with no blank line
    // between them.
    printWrapped("Mending a scan: -repair welds, cleans, orients and closes it in one step, and "
                 "-stats shows what changed:",
                 0);
    // Command lines bypass printWrapped, which could break them in the middle and would collapse
    // their spacing, so that they can be copied as they stand.
    std::printf("  polymend -stats -repair -stats -convert scan.stl scan-fixed.wrl\n");
    printWrapped("or step by step: weld the triangles into one surface, split what is not a "
                 "manifold, close small holes, drop stray bits:",
                 0);
    // The escaped backslash before the newline prints as a shell line continuation, so the two
    // printed lines can be pasted as one command. The final double newline ends the examples with
    // a blank line.
    std::printf("  polymend -weld 0 -stats -manifold -fill-holes -remove-small 10 -stats \\\n"
                "      -convert scan.stl scan-fixed.wrl\n\n");
    // Each kind of option needs an entry here. printRows prints only the kind it is asked for, so
    // rows of a kind missing from this list would be accepted by the parser and yet not appear in
    // the help.
    const struct {
        OptionKind kind;
        const char* title;
    } sections[] = {{OptionKind::Operation, "Operations (the last one given decides):"},
                    {OptionKind::Step, "Steps:"},
                    {OptionKind::Report, "Reports (on standard output):"},
                    {OptionKind::Setting, "Settings:"}};
    // The order of the sections is that of the array, whatever the order of the kinds in the
    // table.
    for (const auto& section : sections) {
        std::printf("%s\n\n", section.title);
        printRows(section.kind);
    }
    // The options from here on have no row in the table: parseCommandLine compares them by hand.
    // Their text is therefore written by hand too and has to be changed together with the parser.
    std::printf("Options:\n\n  -h, -help\n");
    printWrapped("Prints the short usage text on standard error.", 6);
    std::printf("\n  -d, -debug, -d<D>\n");
    // Matches the parser, where -d and -debug set the level to 1 and -d5 sets it to 5. The number
    // must be joined to the -d: in "-d 5" the 5 is an argument of its own, and the parser reports
    // it as one that no option takes.
    printWrapped("Sets the tool's trace level to 1 or to D: each stage of the run is traced on "
                 "standard error.",
                 6);
    // The parser tries --help and --version only after the table lookup has found nothing, and
    // returns at once on either, so arguments after them are not examined.
    std::printf("\n  --help\n");
    printWrapped("Prints this help.", 6);
    std::printf("\n  --version\n");
    printWrapped("Prints the version.", 6);
    std::printf("\n");
    // The phrase is the short text that a failing part hands back. For a bad value the parser
    // builds it from the rule's name, so a wrong first value of -translate gives "tx argument";
    // renaming a value in the table therefore also changes the error line a script may look for.
    paragraph("A completed run exits with status 0; a failed one prints one line \"error : "
              "<phrase>\" on standard error and exits with status 255.");
}
