/*
 * Records short timer streams, captures them in an analyzer, builds the tree of thread 0 and
 * checks the picture drawn from it pixel by pixel, along with the TGA bytes sent to a writer. The
 * drawing tests share one path: Recorder, capture, buildTrees, drawImage. Trees are built after
 * the last capture, since they hold the frames captured by then. drawImage hands its pixels to the
 * caller, who gives them back to the thread memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "TestSupport.h"
#include "TimerTestSupport.h"

using namespace physics_test;
using Node = hkTimerStreamAnalyzer::Node;
using Analyzer = hkTimerStreamAnalyzer;

namespace {

// The destructor body runs before any member is destroyed, so the nodes are released while mem,
// declared first and destroyed last, is still in place.
struct TimerImages : ::testing::Test {
    ScopedThreadMemory mem;
    Analyzer analyzer{1 << 16, 1, 0};
    hkArray<Node*> trees;
    hkMonitorStreamFrameInfo info;
    TimerImages() { info.indexOfTimer1 = -1; }
    ~TimerImages() override { dropTrees(); }
    // ASSERT_TRUE needs a void function, and on failure it returns from capture only, not from the
    // calling test.
    void capture(Recorder& r) { ASSERT_TRUE(analyzer.captureFrame(r.begin(), r.end(), info)); }
    void buildTrees()
    {
        // Without this a second call would lose the pointers to the earlier trees.
        dropTrees();
        trees.pushBack(analyzer.buildThreadTree(0, 0));
    }
    void dropTrees()
    {
        for (Node* t : trees) {
            Node::destroy(t);
        }
        // The emptied array keeps a later dropTrees, at the latest the destructor's, from
        // destroying the same nodes twice.
        trees.clear();
    }
};

// physics runs from 0 to 100 and holds inner, 10 to 20, and own, 30 to 40. A bare Et closes the
// innermost open timer, so the order of the calls sets the nesting.
Recorder colouredFrame()
{
    Recorder r;
    r.timer("Ttphysics", 0).timer("Ttinner", 10).timer("Et", 20).timer("Ttown", 30).timer("Et", 40).timer("Et", 100);
    return r;
}

TEST_F(TimerImages, TgaHeaderOfA640By120Image)
{
    std::vector<uint32_t> pixels(640 * 120, 0x11223344u);
    RecordingWriter* w = hkCreateObject<RecordingWriter>();
    EXPECT_TRUE(Analyzer::writeTga(pixels.data(), *w, 640, 120));
    // Sizes are little-endian: 0x80 0x02 is 0x0280 = 640 and 0x78 0x00 is 120. The 2 marks
    // uncompressed true colour and 0x20 gives 32 bits a pixel.
    const unsigned char expect[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0x78, 0x00, 0x20, 0x00};
    ASSERT_EQ(w->data.size(), 18u + 640u * 120u * 4u);
    EXPECT_EQ(0, std::memcmp(w->data.data(), expect, 18));
    EXPECT_EQ(uint8_t(w->data[18]), 0x44) << "blue, green, red, alpha";
    EXPECT_EQ(uint8_t(w->data[21]), 0x11);
    w->removeReference();
}

TEST_F(TimerImages, TableColoursPassToChildrenWithoutTheirOwn)
{
    Recorder r = colouredFrame();
    capture(r);
    buildTrees();
    // Names match without regard to case: PHYSICS colours the timer physics, and the lookup of Own
    // below finds own.
    const Analyzer::ColourTable::Entry entries[] = {{"PHYSICS", 0xFFFF0000u}, {"own", 0xFF0000FFu}};
    Analyzer::ColourTable table{entries, 2};
    Analyzer::ImageOptions o;
    o.frameCount = 1;
    o.imageWidth = 256;
    // 256 time units over 256 columns put time t in column t, so the x of each probe below can be
    // read straight from colouredFrame.
    o.fixedFrameTime = 256;
    o.colourTable = &table;
    int height = 0;
    float frameTime = 0;
    uint32_t* pixels = Analyzer::drawImage(trees, o, analyzer, &height, &frameTime);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(height, 14);
    EXPECT_EQ(frameTime, 256.0f);
    auto at = [&](int x, int y) { return pixels[y * 256 + x]; };
    EXPECT_EQ(at(5, 3), 0xFFFF0000u) << "the named timer";
    EXPECT_EQ(at(15, 3), 0xFFFF0000u) << "a child without an entry takes its parent's colour";
    EXPECT_EQ(at(35, 0), 0xFF0000FFu) << "a child with its own entry";
    EXPECT_EQ(at(35, 7), 0xFF0000FFu);
    EXPECT_EQ(at(35, 8), 0u) << "the thread gap above the bar";
    EXPECT_EQ(at(150, 3), 0u) << "columns after the last sample stay empty";
    EXPECT_EQ(at(0, 12), 0xFF00FF00u) << "frame-rate line";
    EXPECT_EQ(Analyzer::nodeAtPixel(15, 3, trees, o, analyzer)->name, std::string("inner"));
    EXPECT_EQ(Analyzer::nodeAtPixel(150, 3, trees, o, analyzer), nullptr);
    EXPECT_EQ(Analyzer::nodeAtPixel(15, 12, trees, o, analyzer), nullptr) << "the frame gap";
    EXPECT_EQ(Analyzer::nodeAtPixel(256, 3, trees, o, analyzer), nullptr);
    hkThreadMemory::getInstance().deallocateSized(pixels);
    EXPECT_EQ(Analyzer::colourOf(&table, "Own"), 0xFF0000FFu);
    // A name without an entry gets opaque white here; in the picture inner had a parent's colour
    // to take instead.
    EXPECT_EQ(Analyzer::colourOf(&table, "inner"), 0xFFFFFFFFu);
}

TEST_F(TimerImages, TwoFramesGetNumbersInTheMargin)
{
    Recorder r = colouredFrame();
    capture(r);
    capture(r);
    buildTrees();
    Analyzer::ImageOptions o;
    o.frameCount = 2;
    o.barHeight = 8;
    o.threadGap = 2;
    o.frameGap = 4;
    o.imageWidth = 256;
    int height = 0;
    float frameTime = 0;
    uint32_t* pixels = Analyzer::drawImage(trees, o, analyzer, &height, &frameTime);
    ASSERT_NE(pixels, nullptr);
    // Each frame takes 8 + 2 + 4 = 14 rows, bar and both gaps, and two frames make 28.
    EXPECT_EQ(height, 28);
    EXPECT_FLOAT_EQ(frameTime, 100.0f) << "the longest frame";
    // The frame numbers' glyphs stand on the lowest row of each frame's band: rows 14 and 0.
    auto glyph = [&](int digit, int bottom) {
        std::string g;
        // Row 0 is the bottom of the picture, so counting down puts the glyph's top row first in
        // the string, five characters to a row.
        for (int row = 6; row >= 0; --row) {
            for (int k = 3; k < 8; ++k) { // glyphs use pixel columns 3 to 7
                g += pixels[(bottom + row) * 256 + digit * 7 + k] == 0xFF000000u ? '#' : '.';
            }
        }
        return g;
    };
    EXPECT_EQ(glyph(3, 14), glyph(0, 14)) << "0000";
    EXPECT_EQ(glyph(2, 0), glyph(0, 14));
    EXPECT_NE(glyph(3, 0), glyph(0, 14)) << "0001";
    EXPECT_EQ(glyph(3, 0).substr(0, 5), ".##..") << "the top row of the 1";
    hkThreadMemory::getInstance().deallocateSized(pixels);

    RecordingWriter* w = hkCreateObject<RecordingWriter>();
    // writeImage gets no trees and works from the captured frames. 18 header bytes and 256 x 28
    // pixels of 4 bytes make 28,690.
    analyzer.writeImage(o, *w);
    EXPECT_EQ(w->data.size(), 18u + 256u * 28u * 4u);
    w->removeReference();
}

TEST_F(TimerImages, OneFrameMovesTheDisplayFrameTimeTowardsItsLength)
{
    Recorder r;
    r.timer("TtSimulate", 0).timer("Et", 20000);
    capture(r);
    buildTrees();
    // This global carries over from one drawing to the next, so the test gives it a known start.
    // The expected result moves it by a sixteenth of the difference: 16666.6 + (20000 - 16666.6) /
    // 16 = 16874.9.
    hkTimerDisplayFrameTime = 16666.6f;
    Analyzer::ImageOptions o;
    o.frameCount = 1;
    float frameTime = 0;
    int height = 0;
    uint32_t* pixels = Analyzer::drawImage(trees, o, analyzer, &height, &frameTime);
    ASSERT_NE(pixels, nullptr);
    EXPECT_NEAR(frameTime, 16874.9f, 0.1f);
    EXPECT_NEAR(hkTimerDisplayFrameTime, 16874.9f, 0.1f);
    hkThreadMemory::getInstance().deallocateSized(pixels);
}

TEST_F(TimerImages, OptionsBeyondTheCapturedFramesDrawNothing)
{
    Recorder r = colouredFrame();
    capture(r);
    capture(r);
    buildTrees();
    // Two frames are captured. The case {1, 50} is cut down to the one frame left from index 1 and
    // gives a single band of 14 rows. The others draw nothing: a start outside the captured
    // frames, no frames at all, a width of 20 or 1000000, a negative bar height.
    struct Case {
        int firstFrame, frameCount, barHeight, imageWidth;
        bool drawn;
        int height;
    } cases[] = {
        {5, 3, 8, 256, false, 0},  {-1, 2, 8, 256, false, 0}, {0, 0, 8, 256, false, 0},
        {1, 50, 8, 256, true, 14}, {0, 2, 8, 20, false, 0},   {0, 2, -8, 256, false, 0},
        {0, 2, 8, 1000000, false, 0},
    };
    for (const Case& c : cases) {
        Analyzer::ImageOptions o;
        o.firstFrame = c.firstFrame;
        o.frameCount = c.frameCount;
        o.barHeight = c.barHeight;
        o.imageWidth = c.imageWidth;
        o.fixedFrameTime = 1000;
        // No case expects -1, so a height of 0 shows that drawImage sets it even when it returns
        // null.
        int height = -1;
        uint32_t* pixels = Analyzer::drawImage(trees, o, analyzer, &height, nullptr);
        EXPECT_EQ(pixels != nullptr, c.drawn) << c.firstFrame << " " << c.frameCount;
        EXPECT_EQ(height, c.height) << c.firstFrame << " " << c.frameCount;
        if (pixels) {
            hkThreadMemory::getInstance().deallocateSized(pixels);
        }
        if (!c.drawn) {
            // The hit test has to refuse the same options as the drawing.
            EXPECT_EQ(Analyzer::nodeAtPixel(40, 2, trees, o, analyzer), nullptr);
        }
    }
}

} // namespace
