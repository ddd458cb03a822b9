/*
 * Drives the hkDebugDisplay singleton with recording handlers and checks what comes out the other
 * side. Handlers are registered with the display, a draw call is made on it, and the forwarded
 * calls are read back from the recorder's lines, colours, call count or shared order list.
 * Compound shapes such as arrows and frames are checked through the plain lines they break down
 * into. DisplayScope empties the handler list before and after a test, because the display
 * outlives it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/base/math/hkQsTransform.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/utilities/display/hkColor.h"
#include "physics/utilities/display/hkDebugDisplay.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"

namespace {

struct DrawnLine {
    hkVector4 a;
    hkVector4 b;
    uint32_t color;
    int tag;
};

// Records what reaches it; every call answers success.
class RecordingDisplayHandler : public hkDebugDisplayHandler {
public:
    // The order list is borrowed, not copied: several handlers write to the same vector, which is
    // how the sequence between them becomes visible. With null only the counters and recorded
    // values are kept.
    explicit RecordingDisplayHandler(std::vector<std::string>* order = nullptr, const char* name = "")
        : m_order(order), m_name(name)
    {
    }
    std::vector<DrawnLine> lines;
    std::vector<uint32_t> colors;
    int calls = 0;

    // Each override ends here, so calls counts every kind of request and one request adds one name
    // to the order list.
    hkResult note()
    {
        ++calls;
        if (m_order) {
            m_order->push_back(m_name);
        }
        return HK_SUCCESS;
    }
    hkResult addGeometry(const hkArray<hkDisplayGeometry*>&, const hkTransform&, uintptr_t, int, uintptr_t) override
    {
        return note();
    }
    hkResult addGeometryInstance(uintptr_t, const hkTransform&, uintptr_t, int, uintptr_t) override { return note(); }
    hkResult setGeometryColor(uint32_t color, uintptr_t, int) override
    {
        colors.push_back(color);
        return note();
    }
    hkResult updateGeometry(const hkTransform&, uintptr_t, int) override { return note(); }
    hkResult removeGeometry(uintptr_t, int, uintptr_t) override { return note(); }
    hkResult updateCamera(const hkVector4&, const hkVector4&, const hkVector4&, float, float, float,
                          const char*) override
    {
        return note();
    }
    hkResult displayPoint(const hkVector4&, uint32_t, int) override { return note(); }
    hkResult displayLine(const hkVector4& a, const hkVector4& b, uint32_t color, int tag) override
    {
        lines.push_back({a, b, color, tag});
        return note();
    }
    hkResult displayTriangle(const hkVector4&, const hkVector4&, const hkVector4&, uint32_t, int) override
    {
        return note();
    }
    hkResult displayText(const char*, uint32_t, int) override { return note(); }
    hkResult display3dText(const char*, const hkVector4&, uint32_t, int) override { return note(); }
    hkResult displayGeometry(const hkArray<hkDisplayGeometry*>&, uint32_t, int) override { return note(); }
    hkResult displayGeometry(const hkArray<hkDisplayGeometry*>&, const hkTransform&, uint32_t, int) override
    {
        return note();
    }
    hkResult sendMemStatsDump(const char*, int) override { return note(); }
    hkResult holdImmediate() override { return note(); }

private:
    std::vector<std::string>* m_order;
    const char* m_name;
};

// Installs handlers for one test and takes them out again.
struct DisplayScope {
    // Declared first so that the thread memory is set up before the display is fetched and
    // cleared. The destructor body runs before members are destroyed, so the final clear still has
    // that memory.
    collide_test::ThreadMemoryScope tm;
    hkDebugDisplay& display = hkDebugDisplay::get();
    DisplayScope() { display.clearDebugDisplayHandlers(); }
    ~DisplayScope() { display.clearDebugDisplayHandlers(); }
};

TEST(DebugDisplay, ColoursPackAsArgb)
{
    // Half intensity is 0.5 * 255 = 127.5, which is cut to 127 (0x7F) and not rounded to 0x80.
    EXPECT_EQ(hkColor::rgbFromFloats(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
    // Arguments come as red, green, blue, alpha, but alpha lands in the top byte.
    EXPECT_EQ(hkColor::rgbFromChars(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    // Out-of-range channels are clamped: 2.0 gives 0xFF and -1.0 gives 0x00, with no spill into
    // neighbouring bytes.
    EXPECT_EQ(hkColor::rgbFromFloats(2.0f, -1.0f, 0.0f, 1.0f), 0xFFFF0000u);
    hkPseudoRandomSetSeed(537);
    const uint32_t c = hkColor::getRandomColor();
    // Only the alpha byte is checked: a random colour must be opaque, whatever its channels are.
    EXPECT_EQ(c >> 24, 0xFFu);
}

TEST(DebugDisplay, ForwardsInRegistrationOrderAndRemovesByMovingTheLast)
{
    DisplayScope s;
    // Nothing registered: nothing happens.
    s.display.displayLine(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkColor::WHITE, 0);
    std::vector<std::string> order;
    RecordingDisplayHandler first(&order, "first");
    RecordingDisplayHandler second(&order, "second");
    RecordingDisplayHandler third(&order, "third");
    s.display.addDebugDisplayHandler(&first);
    s.display.addDebugDisplayHandler(&second);
    s.display.addDebugDisplayHandler(&third);
    s.display.displayText("hello", hkColor::WHITE, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    RecordingDisplayHandler stranger;
    s.display.removeDebugDisplayHandler(&stranger);
    EXPECT_EQ(s.display.getNumHandlers(), 3);
    s.display.removeDebugDisplayHandler(&first);
    order.clear();
    s.display.setGeometryColor(hkColor::SLEEPING_BODY, 42, 0);
    // Removing the first of [first, second, third] puts the last into the free slot, giving
    // [third, second]. Callers can't rely on registration order after a removal.
    EXPECT_EQ(order, (std::vector<std::string>{"third", "second"}));
    EXPECT_EQ(third.colors, std::vector<uint32_t>{0xFFFF5555u});
    // The one call is the text. The line drawn before registration and the colour set after
    // removal must not reach it.
    EXPECT_EQ(first.calls, 1);
}

TEST(DebugDisplay, ArrowsStarsPlanesAndFrames)
{
    DisplayScope s;
    RecordingDisplayHandler h;
    s.display.addDebugDisplayHandler(&h);

    // An arrow of no length, or of 1e-4, has no usable direction for its head, so not even the
    // shaft is drawn.
    s.display.displayArrow(hkVector4(0, 0, 0), hkVector4(0, 0, 0), hkColor::RED, 1);
    s.display.displayArrow(hkVector4(0, 0, 0), hkVector4(0, 0, 1e-4f), hkColor::RED, 1);
    EXPECT_TRUE(h.lines.empty());

    // The second vector is a direction, not an end point: from (1, 1, 0) along (0, 0, 2) the tip
    // is (1, 1, 2). One shaft and four head lines make five.
    s.display.displayArrow(hkVector4(1, 1, 0), hkVector4(0, 0, 2), hkColor::RED, 1);
    ASSERT_EQ(h.lines.size(), 5u);
    EXPECT_FLOAT_EQ(h.lines[0].b(2), 2.0f);
    for (int i = 1; i < 5; ++i) {
        // Head lines start at the tip and end on the x-y offsets around the base at z = 1.7.
        EXPECT_FLOAT_EQ(h.lines[i].a(2), 2.0f);
        EXPECT_NEAR(h.lines[i].b(2), 1.7f, 1e-5f);
        const float dx = h.lines[i].b(0) - 1.0f;
        const float dy = h.lines[i].b(1) - 1.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.3f, 1e-5f);
    }
    h.lines.clear();

    // A size of zero still sends three lines, each shrunk to a point; the third has equal z at
    // both ends.
    s.display.displayStar(hkVector4(1, 2, 3), 0.0f, hkColor::GREEN, 2);
    ASSERT_EQ(h.lines.size(), 3u);
    EXPECT_FLOAT_EQ(h.lines[2].a(2), h.lines[2].b(2));
    h.lines.clear();

    // The plane equation is y - 2 = 0, while the centre passed in is the origin, which is off the
    // plane. The edges must still come out at y = 2.
    s.display.displayPlane(hkVector4(0, 1, 0, -2), hkVector4(0, 0, 0), 1.0f, hkColor::BLUE, 4);
    ASSERT_EQ(h.lines.size(), 9u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(h.lines[i].a(1), 2.0f) << "edges lie in the plane y = 2";
    }
    h.lines.clear();

    hkQsTransform t;
    t.setIdentity();
    t.m_translation.set(5, 0, 0);
    s.display.displayFrame(t, 0.2f, 0);
    // Three arrows of five lines each, so indices 0, 5 and 10 are the first lines of the x, y and
    // z axes.
    ASSERT_EQ(h.lines.size(), 15u);
    EXPECT_EQ(h.lines[0].color, 0xFFFF0000u);
    EXPECT_EQ(h.lines[5].color, 0xFF008000u);
    EXPECT_EQ(h.lines[10].color, 0xFF0000FFu);
    EXPECT_NEAR(h.lines[0].b(0), 5.2f, 1e-5f);
    h.lines.clear();

    // The model-space ray turns with the rotation only.
    hkTransform r;
    r.setIdentity();
    r.setTranslation(hkVector4(0, 10, 0));
    // The start becomes (1, 10, 0) and the direction stays (0, 0, 3), so the end is (1, 10, 3).
    // Translating the direction as well would put the end at y = 20.
    s.display.displayRayModelSpace(r, hkVector4(1, 0, 0), hkVector4(0, 0, 3), hkColor::WHITE, 0);
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_FLOAT_EQ(h.lines[0].a(1), 10.0f);
    EXPECT_FLOAT_EQ(h.lines[0].b(2), 3.0f);
    EXPECT_FLOAT_EQ(h.lines[0].b(1), 10.0f);
}

} // namespace
