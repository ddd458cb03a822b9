/*
 * Checks the video option record, 32-bit words addressed by byte offset, from its defaults through
 * the maximum record built out of device abilities to the clamp that applies that record. The
 * display mode tests work on a list whose order matters: selection returns a position in the list,
 * and its last entry is the final fallback. The remaining tests cover helpers that turn option
 * words, filter capability bits or a device id into small levels. No state is shared; each test
 * builds its own record or list.
 */
#include "game/render/device/eVideoOptions.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

// Takes width, height and refresh triples and gives them all the same format, so only size and
// refresh decide the order. The result is sorted, so an index returned by a selection refers to
// this order, not to the order written in the test.
std::vector<DisplayMode> VideoModes(std::initializer_list<std::array<uint32_t, 3>> sizes)
{
    std::vector<DisplayMode> modes;
    for (const auto& s : sizes)
        modes.push_back(DisplayMode{s[0], s[1], s[2], 22, 0, 22, 22});
    SortDisplayModes(modes);
    return modes;
}

TEST(VideoOptions, DefaultsAndTheBrightnessThatRoundsTo68)
{
    const VideoOptions o = DefaultVideoOptions();
    // Offsets are in bytes, so a step of 4 up to 128 visits all 33 words, and a default that
    // changes unexpectedly fails with its offset.
    for (int offset = 0; offset < 132; offset += 4) {
        int32_t expected = 0;
        if (offset == 8 || offset == 36 || offset == 40 || offset == 48 || offset == 56 || offset == 64 ||
            offset == 84 || offset == 120)
            expected = 1;
        if (offset == 108)
            expected = 640;
        if (offset == 112)
            expected = 480;
        if (offset == 116)
            expected = 60;
        EXPECT_EQ(o.At(offset), expected) << "offset " << offset;
    }
    EXPECT_EQ(DefaultBrightnessPercent(), 68);
}

TEST(VideoOptions, IdsMapToTheirWords)
{
    struct Case {
        int id;
        int offset;
    } cases[] = {{1, 80},  {2, 72},  {3, 124}, {4, 44},  {5, 68},  {6, 16},  {7, 0},   {8, 76},  {9, 84},  {10, 24},
                 {12, 40}, {14, 88}, {15, 120}, {16, 12}, {17, 36}, {18, 32}, {20, 108}, {21, 112}, {22, 116},
                 {23, 28}, {24, 92}, {25, 96}, {26, 52}, {27, 56}, {28, 64}, {29, 100}, {30, 104}};
    for (const Case& c : cases)
        EXPECT_EQ(VideoOptionOffsetOf(c.id), c.offset) << "id " << c.id;
    // Ids 11 and 13 are recognised but have no word in the record, so their marker differs from
    // the one for ids that mean nothing.
    for (int id : {11, 13})
        EXPECT_EQ(VideoOptionOffsetOf(id), kOptionInConfig);
    for (int id : {-1, 0, 19, 31, 1000})
        EXPECT_EQ(VideoOptionOffsetOf(id), kOptionNowhere);
}

TEST(VideoOptions, MaximumRecordFromTheCard)
{
    eDeviceAbilities a;
    a.r32fShadowTarget = true;
    a.primitiveMiscCaps = 1u << 17;
    a.maxAntiAliasLevel = 2;
    a.textureFilterCaps = (1u << 17) | (1u << 10);
    a.sse2 = true;
    VideoOptions m = BuildMaximumOptions(a);
    EXPECT_EQ(m.At(88), 3);
    EXPECT_EQ(m.At(16), 0);
    EXPECT_EQ(m.At(12), 1);
    EXPECT_EQ(m.At(28), 1);
    EXPECT_EQ(m.At(72), 2);
    EXPECT_EQ(m.At(80), 2); // the anisotropic test comes last and wins
    EXPECT_EQ(m.At(0), 2);
    EXPECT_EQ(m.At(44), 2);
    for (int offset : {24, 84, 4, 8, 20, 36, 40})
        EXPECT_EQ(m.At(offset), 1) << offset;
    EXPECT_EQ(m.At(96), 2);
    // A zero here is not necessarily a limit: the width at 108 has maximum 0, yet the clamp test
    // below shows it keeping its value.
    for (int offset : {32, 52, 56, 64, 68, 76, 92, 100, 104, 108, 112, 116, 120, 124, 128})
        EXPECT_EQ(m.At(offset), 0) << offset;
    // A poor card.
    m = BuildMaximumOptions(eDeviceAbilities{false, 0, 0, 1u << 17, false});
    EXPECT_EQ(m.At(88), 0);
    EXPECT_EQ(m.At(28), 0);
    // Bit 17 alone gives 1; it was bit 10, also set on the card above, that raised this word to 2.
    EXPECT_EQ(m.At(80), 1);
    EXPECT_EQ(m.At(96), 0);
    // The level counts supported steps up to the first missing one: true, false, true stops at 1
    // although the third is present.
    EXPECT_EQ(AntiAliasLevelFrom(false, true, true), 0);
    EXPECT_EQ(AntiAliasLevelFrom(true, false, true), 1);
    EXPECT_EQ(AntiAliasLevelFrom(true, true, false), 2);
    EXPECT_EQ(AntiAliasLevelFrom(true, true, true), 3);
}

TEST(VideoOptions, ClampLowersOnlyTheClampedWords)
{
    VideoOptions o;
    // 7 is above every maximum seen in the previous test (the largest is 3), so a lowered word can
    // be told from an untouched one.
    for (int32_t& w : o.words)
        w = 7;
    const VideoOptions m = BuildMaximumOptions(eDeviceAbilities{});
    ClampOptions(m, o);
    for (int offset : {0, 4, 8, 12, 16, 20, 24, 36, 40, 44, 72, 76, 80, 84, 88, 96, 28})
        EXPECT_EQ(o.At(offset), m.At(offset)) << offset;
    // Vertical sync, car detail, the resolution, world and car effects ... are never clamped.
    for (int offset : {124, 68, 32, 108, 112, 116, 92, 52, 56, 64, 100, 104})
        EXPECT_EQ(o.At(offset), 7) << offset;
    // Road reflection and rain are always 0 after the clamp.
    EXPECT_EQ(o.At(16), 0);
    EXPECT_EQ(o.At(76), 0);
}

TEST(VideoOptions, WorldDetailDerivesTextureSizeAndHighDetail)
{
    struct Case {
        int32_t level, textureSize, high;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 2, 1}, {-4, 2, 1}};
    // Levels 0 and 1 have their own results; the others tried, even -4, get texture size 2 and
    // high detail.
    for (const Case& c : cases) {
        VideoOptions o = DefaultVideoOptions();
        ApplyWorldDetail(o, c.level);
        EXPECT_EQ(o.At(92), c.textureSize) << c.level;
        EXPECT_EQ(o.At(12), c.high) << c.level;
    }
}

TEST(VideoOptions, ZeroArgumentsSelect640By480At60)
{
    const auto modes = VideoModes({{1280, 1024, 60}, {640, 480, 75}, {640, 480, 60}, {800, 600, 60}});
    // Sorted, the list ends with 640x480 at 75 and then at 60, so the match must include the
    // refresh rate and land on index 3. The 1.25 aspect would fit 1280x1024, which shows that the
    // zero arguments are resolved before any aspect search.
    const int i = SelectDisplayMode(modes, 1.25f, 0, 0, 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(modes[size_t(i)].width, 640u);
    EXPECT_EQ(modes[size_t(i)].height, 480u);
    EXPECT_EQ(modes[size_t(i)].refresh, 60u);
}

TEST(VideoOptions, WithoutAnExactMatchTheSmallestAdequateModeOfTheDesktopShape)
{
    const auto modes = VideoModes({{1680, 1050, 60}, {1280, 800, 60}, {1440, 900, 60}, {1024, 768, 60}, {640, 480, 60}});
    // 1920x1200 is not listed, so the aspect decides. 1680x1050, 1440x900 and 1280x800 are all
    // 1.6, and the smallest of them wins; 1024x768 is smaller still but has the wrong shape.
    const int i = SelectDisplayMode(modes, 1680.0f / 1050.0f, 1920, 1200, 60);
    ASSERT_GE(i, 0);
    EXPECT_EQ(modes[size_t(i)].width, 1280u);
    EXPECT_EQ(modes[size_t(i)].height, 800u);
    // Nothing of that shape: the last (smallest) mode; an empty list: -1.
    const auto square = VideoModes({{1024, 768, 60}, {800, 600, 60}});
    EXPECT_EQ(SelectDisplayMode(square, 1.6f, 1920, 1200, 60), 1);
    EXPECT_EQ(SelectDisplayMode({}, 1.6f, 1920, 1200, 60), -1);
}

TEST(VideoOptions, ThePixelFloorOfTheAspectFallbackIs256000)
{
    // 640 x 400 is exactly 256000 pixels and still qualifies; 640 x 399 is 255360 and does not.
    struct Case {
        uint32_t width, height;
        bool qualifies;
    } cases[] = {{640, 400, true}, {640, 399, false}};
    for (const Case& c : cases) {
        // The mode of the desktop's shape first, a mode of another shape last (the last mode is
        // also what is chosen when nothing qualifies).
        std::vector<DisplayMode> modes{DisplayMode{c.width, c.height, 60, 22, 0, 22, 22},
                                       DisplayMode{1024, 768, 60, 22, 0, 22, 22}};
        // Neither entry matches the request, which forces the fallback. The aspect comes from the
        // case's own size, so only the pixel count can rule the first entry out.
        const int i = SelectDisplayMode(modes, float(c.width) / float(c.height), 1920, 1200, 75);
        EXPECT_EQ(i == 0, c.qualifies) << c.width << "x" << c.height;
    }
}

TEST(VideoOptions, ModesAreListedLargestFirstAndOnlyTheFifteenSizes)
{
    std::vector<DisplayMode> modes{{800, 600, 60, 22, 0, 22, 22}, {1280, 1024, 60, 22, 0, 22, 22},
                                   {800, 600, 75, 22, 0, 22, 22}, {800, 600, 75, 22, 0, 22, 35}};
    SortDisplayModes(modes);
    EXPECT_EQ(modes[0].width, 1280u);
    EXPECT_EQ(modes[1].backBufferFormat, 35u); // A2R10G10B10 ranks above X8R8G8B8
    EXPECT_EQ(modes[2].refresh, 75u);
    EXPECT_EQ(modes[3].refresh, 60u);
    EXPECT_TRUE(IsListedModeSize(2560, 1600));
    EXPECT_TRUE(IsListedModeSize(800, 480));
    EXPECT_FALSE(IsListedModeSize(1366, 768));
    EXPECT_FALSE(IsListedModeSize(640, 400));
    // Three entries are 800x600; the first of them is returned.
    EXPECT_EQ(FindDisplayMode(modes, 800, 600), 1);
    EXPECT_EQ(FindDisplayMode(modes, 640, 480), -1);
}

TEST(VideoOptions, TextureSkipLevelsByTheSizeCap)
{
    VideoOptions o;
    struct Case {
        int32_t cap;
        uint32_t w, h;
        int levels;
    } cases[] = {{0, 2048, 512, 2}, {1, 2048, 512, 1}, {2, 2048, 512, 0}, {0, 512, 512, 0},
                 {0, 1024, 1024, 1}, {1, 1024, 4096, 2}, {5, 4096, 4096, 0}};
    for (const Case& c : cases) {
        o.At(kVoTextureSize) = c.cap;
        EXPECT_EQ(GetTextureSkipLevels(o, c.w, c.h), c.levels) << c.cap << " " << c.w << "x" << c.h;
    }
}

TEST(VideoOptions, FilterAndDetailHelpers)
{
    VideoOptions o;
    // Bit 10 permits filter 3 for minification and bit 26 for magnification; without its bit each
    // falls back to 2, as the calls below show.
    const uint32_t caps = (1u << 10) | (1u << 26);
    o.At(kVoTextureFiltering) = 0;
    EXPECT_EQ(GetMipFilter(o), 1u);
    EXPECT_EQ(GetMinFilter(o, caps), 2u);
    o.At(kVoTextureFiltering) = 2;
    EXPECT_EQ(GetMipFilter(o), 2u);
    EXPECT_EQ(GetMinFilter(o, caps), 3u);
    EXPECT_EQ(GetMagFilter(o, caps), 3u);
    EXPECT_EQ(GetMinFilter(o, 0), 2u);
    EXPECT_EQ(GetMagFilter(o, 1u << 10), 2u);
    // Level 3 shares class 2, but 4 drops to class 0, unlike the texture size derivation, where -4
    // gets the highest result.
    for (auto [level, cls] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}}) {
        o.At(kVoWorldDetail) = level;
        EXPECT_EQ(GetWorldDetailClass(o), cls) << level;
    }
    o.At(kVoWorldDetail) = 2;
    EXPECT_FALSE(UpdateLowDetailFlag(o));
    EXPECT_EQ(o.At(128), 0);
    o.At(kVoWorldDetail) = 1;
    EXPECT_TRUE(UpdateLowDetailFlag(o));
    EXPECT_TRUE(IsWidescreenAspect(1.6f));
    EXPECT_FALSE(IsWidescreenAspect(4.0f / 3.0f));
    EXPECT_FLOAT_EQ(DesktopAspectOf(1680, 1050), 1.6f);
    // A zero height yields 4:3 instead of a division by zero.
    EXPECT_FLOAT_EQ(DesktopAspectOf(1680, 0), 1.3333334f);
}

TEST(VideoOptions, GpuClassFromTheDeviceId)
{
    EXPECT_EQ(GetGpuClass(144, false, 2), 2);
    EXPECT_EQ(GetGpuClass(1342, false, 2), 1);
    EXPECT_EQ(GetGpuClass(1, false, 2), 0);
    EXPECT_EQ(GetGpuClass(1, false, 1), 1); // one processor: at least 1
    // A true second argument gives 0 even for id 144, which is class 2 otherwise.
    EXPECT_EQ(GetGpuClass(144, true, 2), 0);
}

} // namespace
