// Operations: the functions that the option table's rows point at. Each carries out one
// option on a run and returns the phrase of an error exit, or nullptr.
#pragma once

class Run;
struct Invocation;

// Operations: each changes the first record, runs the steps and writes its output.
const char* runTranslate(Run& run, const Invocation& args);
const char* runRotate(Run& run, const Invocation& args);
const char* runTransform(Run& run, const Invocation& args);
const char* runColor(Run& run, const Invocation& args);
const char* runMerge(Run& run, const Invocation& args);
const char* runRange(Run& run, const Invocation& args);
const char* runConvert(Run& run, const Invocation& args);
const char* runInfo(Run& run, const Invocation& args); // writes the report, and no file

// Steps (app/Steps.cpp): each changes the first record; "<step> failed" when its library
// call fails.
const char* stepManifold(Run& run, const Invocation& args);
const char* stepOrientedManifold(Run& run, const Invocation& args);
const char* stepOrient(Run& run, const Invocation& args);
const char* stepCutLabels(Run& run, const Invocation& args);
const char* stepFillHoles(Run& run, const Invocation& args);
const char* stepRemoveDegenerate(Run& run, const Invocation& args);
const char* stepRemoveSmall(Run& run, const Invocation& args);
const char* stepRemoveOrder3(Run& run, const Invocation& args);
const char* stepRemoveOrder4(Run& run, const Invocation& args);
const char* stepWeld(Run& run, const Invocation& args);
const char* stepTriangulate(Run& run, const Invocation& args);
const char* stepDecimate(Run& run, const Invocation& args);
const char* stepDecimateFreeBorders(Run& run, const Invocation& args);
const char* stepDecimateFast(Run& run, const Invocation& args);
const char* stepRepair(Run& run, const Invocation& args);
const char* stepRemoveSelfIntersections(Run& run, const Invocation& args);
const char* stepMove(Run& run, const Invocation& args);
const char* stepTurn(Run& run, const Invocation& args);
const char* stepTurnMove(Run& run, const Invocation& args);
const char* stepPaint(Run& run, const Invocation& args);
const char* reportHtml(Run& run, const Invocation& args);
const char* stepSimplify(Run& run, const Invocation& args);
const char* stepColorLabels(Run& run, const Invocation& args);
const char* stepColorComponents(Run& run, const Invocation& args);
const char* stepSmooth(Run& run, const Invocation& args);
const char* stepRotateAxis(Run& run, const Invocation& args);
const char* stepScale(Run& run, const Invocation& args);
const char* stepCenter(Run& run, const Invocation& args);

// Reports (app/Steps.cpp).
const char* reportStats(Run& run, const Invocation& args);
const char* reportCheck(Run& run, const Invocation& args); // "check failed" when inconsistent

// Settings (app/Steps.cpp).
const char* settingAllComponents(Run& run, const Invocation& args);
const char* settingJson(Run& run, const Invocation& args);
const char* settingVerbose(Run& run, const Invocation& args);
const char* settingAscii(Run& run, const Invocation& args);
const char* settingFlatFill(Run& run, const Invocation& args);
const char* settingPrecision(Run& run, const Invocation& args);
const char* settingThreads(Run& run, const Invocation& args);
const char* settingAllShapes(Run& run, const Invocation& args);
const char* settingObjectPerComponent(Run& run, const Invocation& args);

// Pictures (app/Operations.cpp).
const char* runRangePng(Run& run, const Invocation& args);
const char* runRender(Run& run, const Invocation& args);

// Settings of -render's picture.
const char* setView(Run& run, const Invocation& args);
const char* setShowBoundary(Run& run, const Invocation& args);
