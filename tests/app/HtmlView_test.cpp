// The -html page, opened in headless Chromium with the network off: where the mesh is
// drawn, the boundary and back-face overlays, the before-and-after page, and that no
// request leaves the page.
#include "tests/support/PngFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using testfiles::DecodedPng;
using testfiles::ScratchDir;

namespace {

// Chromium from the setting POLYMEND_CHROMIUM, else the first on PATH.
std::string chromium() {
    if (const char* given = std::getenv("POLYMEND_CHROMIUM"))
        return given;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return "";
}

struct Shot {
    DecodedPng png;
    nlohmann::json netLog;
};

// A screenshot of `page` (a file path, with an optional #fragment) at 400 x 300, the
// browser's network log beside it. Nothing resolves and every connection goes to a
// closed port on this machine: the network is off for the page.
Shot screenshot(const ScratchDir& dir, const std::string& page) {
    std::vector<std::string> args = {
        "--headless", "--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--no-first-run", "--host-resolver-rules=MAP * ~NOTFOUND",
        "--proxy-server=127.0.0.1:9", "--user-data-dir=" + dir.file("profile"),
        "--window-size=400,300", "--hide-scrollbars", "--virtual-time-budget=5000",
        "--log-net-log=" + dir.file("net.json"), "--screenshot=" + dir.file("shot.png"),
        "file://" + page};
    if (::geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox"); // Chromium refuses to start as root without
    const testfiles::RunResult r = testfiles::run(chromium(), args, dir.path());
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    Shot shot;
    shot.png = testfiles::readPng(dir.file("shot.png"));
    EXPECT_TRUE(shot.png.ok) << r.errorOutput;
    shot.netLog = nlohmann::json::parse(testfiles::readFile(dir.file("net.json")), nullptr,
                                        false);
    return shot;
}

// The URLs of requests that a page started (the browser's own carry no origin).
std::vector<std::string> pageRequests(const nlohmann::json& log) {
    std::vector<std::string> urls;
    if (!log.is_object() || !log.contains("events"))
        return {"(no network log)"};
    const int start = log["constants"]["logEventTypes"].value("URL_REQUEST_START_JOB", -1);
    for (const auto& e : log["events"]) {
        if (e.value("type", -2) != start || !e.contains("params") || !e["params"].contains("url"))
            continue; // the job's end carries only its result
        const auto& p = e["params"];
        if (p.value("initiator", "") != "not an origin")
            urls.push_back(p.value("url", "?"));
    }
    return urls;
}

struct Pixels {
    int red = 0, magenta = 0, cyan = 0, drawn = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

Pixels classify(const DecodedPng& png) {
    Pixels p;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const int r = png.sample(x, y, 0), g = png.sample(x, y, 1), b = png.sample(x, y, 2);
            if (r > 240 && g > 240 && b > 240)
                continue; // background
            ++p.drawn;
            p.minX = std::min(p.minX, x);
            p.maxX = std::max(p.maxX, x);
            p.minY = std::min(p.minY, y);
            p.maxY = std::max(p.maxY, y);
            if (r > 200 && g < 70 && b < 70)
                ++p.red;
            if (r > 200 && g < 70 && b > 200)
                ++p.magenta;
            if (r < 60 && g > 170 && b > 170)
                ++p.cyan;
        }
    }
    return p;
}

// A cube of side 2 about the origin, each side one quad wound counter-clockwise seen
// from outside; `skipTop` leaves out the +y side, `inward` reverses every side.
std::string cubeOff(bool skipTop, bool inward) {
    std::vector<std::vector<int>> sides = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                           {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    if (skipTop)
        sides.erase(sides.begin() + 3);
    std::string text = "OFF\n8 ";
    text += std::to_string(sides.size());
    text += " 0\n";
    text += "-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n";
    for (auto side : sides) {
        if (inward)
            std::reverse(side.begin(), side.end());
        text += "4";
        for (int v : side) {
            text += ' ';
            text += std::to_string(v);
        }
        text += "\n";
    }
    return text;
}

class HtmlView : public ::testing::Test {
protected:
    void SetUp() override {
        if (chromium().empty())
            GTEST_SKIP() << "no chromium on PATH (Debian: chromium)";
    }
    // The page of `off` after `steps`, with its overlays chosen by the fragment.
    Shot view(const std::string& off, const std::vector<std::string>& steps,
              const std::string& fragment) {
        const std::string in = dir.write("in.off", off);
        std::vector<std::string> args = steps;
        args.insert(args.end(), {"-html", dir.file("page.html"), "-info", in});
        const testfiles::RunResult r = testfiles::run(POLYMEND_BINARY, args);
        EXPECT_EQ(r.status, 0) << r.errorOutput;
        html = testfiles::readFile(dir.file("page.html"));
        return screenshot(dir, dir.file("page.html") + fragment);
    }
    ScratchDir dir;
    std::string html;
};

TEST_F(HtmlView, DrawsTheClosedCubeInTheMiddleWithoutOverlayColours) {
    const Shot shot = view(cubeOff(false, false), {}, "#panel=off");
    const Pixels p = classify(shot.png);
    // The three-quarter view fits the cube's bounding sphere: centred, most of the height.
    EXPECT_GT(p.drawn, 400 * 300 / 8);
    EXPECT_NEAR((p.minX + p.maxX) / 2.0, 200, 12);
    EXPECT_NEAR((p.minY + p.maxY) / 2.0, 150, 12);
    EXPECT_GT(p.maxY - p.minY, 300 / 2);
    EXPECT_EQ(p.red, 0);
    EXPECT_EQ(p.magenta, 0);
    EXPECT_EQ(p.cyan, 0);
    EXPECT_EQ(pageRequests(shot.netLog), std::vector<std::string>{});
    EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
}

TEST_F(HtmlView, ShowsTheBoundaryOfAnOpenCubeAndItsInside) {
    const Pixels p = classify(view(cubeOff(true, false), {}, "#panel=off").png);
    EXPECT_GT(p.red, 50);     // the rim of the missing top, drawn in the boundary colour
    EXPECT_GT(p.magenta, 500); // the inner sides, seen through the opening from behind
    const Pixels off = classify(view(cubeOff(true, false), {}, "#panel=off&overlays=").png);
    EXPECT_EQ(off.red, 0);
    EXPECT_EQ(off.magenta, 0);
}

TEST_F(HtmlView, PaintsAnInsideOutCubeInTheBackFaceColourUntilRepaired) {
    const Pixels inside = classify(view(cubeOff(false, true), {}, "#panel=off").png);
    EXPECT_GT(inside.magenta, inside.drawn / 2);
    // After -orient the result is outward; the page keeps the mesh as read beside it.
    const Pixels result = classify(view(cubeOff(false, true), {"-orient"}, "#panel=off").png);
    EXPECT_EQ(result.magenta, 0);
    EXPECT_NE(html.find("\"before\":"), std::string::npos);
    EXPECT_NE(html.find("\"step\":\"orient\""), std::string::npos);
    const Pixels before =
        classify(view(cubeOff(false, true), {"-orient"}, "#panel=off&show=before").png);
    EXPECT_GT(before.magenta, before.drawn / 2);
}

TEST_F(HtmlView, MarksFacesThatPierceEachOther) {
    // Two cubes, the second moved by 1 along each axis: their sides cross.
    std::string off = "OFF\n16 12 0\n";
    for (const double shift : {0.0, 1.0}) {
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < 3; ++k) {
                off += std::to_string(((i >> k & 1) ? 1 : -1) + shift);
                off += k < 2 ? ' ' : '\n';
            }
        }
    }
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const int base : {0, 8}) {
        for (const auto& side : sides) {
            off += "4";
            for (const int v : side) {
                off += ' ';
                off += std::to_string(base + v);
            }
            off += '\n';
        }
    }
    const Pixels p = classify(view(off, {}, "#panel=off").png);
    EXPECT_GT(p.cyan, 200);
    EXPECT_NE(html.find("\"intersecting\":"), std::string::npos);
}

// The check of the network log itself: a page that does make a request is caught.
TEST_F(HtmlView, NetworkLogCatchesARequestOfThePage) {
    const std::string page = dir.write(
        "fetch.html", "<!DOCTYPE html><html><body><script>"
                      "fetch('http://127.0.0.1:9/mesh.bin').catch(() => {});"
                      "</script></body></html>");
    const std::vector<std::string> urls = pageRequests(screenshot(dir, page).netLog);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], "http://127.0.0.1:9/mesh.bin");
}

TEST(HtmlPage, FailsLikeAnyOutputIntoAMissingFolder) {
    const testfiles::RunResult r = testfiles::run(
        POLYMEND_BINARY, {"-html", "/nonexistent-folder/page.html", "-info",
                          testfiles::dataFile("edit/non-manifold.wrl")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errorOutput, "error : saving output file\n");
}

} // namespace
