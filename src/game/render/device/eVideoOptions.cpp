/*
 * Computes over a plain 33-word options record and lists of display modes, keeping no state beyond
 * constant tables. BuildMaximumOptions turns the card's abilities into a maximum record, and
 * ClampOptions then lowers an options record to it. Other helpers turn single words into filter
 * values, texture levels to drop and detail classes. Mode lists should pass through
 * SortDisplayModes first, because SelectDisplayMode and FindDisplayMode give meaning to position,
 * with the largest mode in front and the smallest at the end.
 */
#include "game/render/device/eVideoOptions.h"

#include <algorithm>
#include <cmath>

namespace {

// Offsets by id (index = id); kOptionInConfig for brightness and performance level.
constexpr int kOffsetOfId[31] = {
    kOptionNowhere,  kVoTextureFiltering, kVoAntiAliasing, kVoVSync,        kVoWorldDetail,
    kVoCarDetail,    kVoRoadReflection,   kVoCarEffectDetail, kVoRain,      kVoWorldEffects9,
    kVoWorldEffects10, kOptionInConfig,   kVoWorldEffects12, kOptionInConfig, kVoShadows,
    kVoFirstTime,    kVoHighWorldDetail,  kVoTextureFlagUpdates, kVoSwitch18, kOptionNowhere,
    kVoWidth,        kVoHeight,           kVoRefresh,      kVoCarSmoke,     kVoTextureSize,
    kVoCarDamage,    kVoWorldEffects,     kVoCarEffects,   kVoSwitch28,     kVoShaderDetail,
    kVoAudioDetail,
};

// Width, height, refresh and texture size (92) are left out: the maximum record holds 0 in those
// words, so listing one here would force it down to 0.
constexpr int kClampedOffsets[] = {0, 4, 8, 12, 16, 20, 24, 36, 40, 44, 72, 76, 80, 84, 88, 96, 28};

constexpr uint32_t kListedSizes[15][2] = {
    {640, 480},   {800, 480},   {800, 600},   {1152, 720},  {1280, 720},  {1024, 768},  {1280, 800},  {1440, 900},
    {1280, 960},  {1280, 1024}, {1680, 1050}, {1920, 1080}, {1600, 1200}, {1920, 1200}, {2560, 1600},
};

int FormatRank(uint32_t format)
{
    return format == 22 ? 8 : format == 35 ? 10 : 0;
}

// PCI device ids of the era's cards: high end, then mid range (the vendor is not checked).
constexpr uint32_t kHighEndIds[] = {144,  145,  149,  739,  656,  657,  0x0191, 0x0193, 0x0400, 0x0402,
                                    0x0600, 0x0602, 0x0604, 0x0610, 0x0612, 0x0614, 0x05E0, 0x05E2, 0x9400,
                                    0x9440, 0x9442, 0x9501, 0x9580};
constexpr uint32_t kMidRangeIds[] = {1342, 2018, 2019, 2021, 1338, 1339, 0x0140, 0x0141, 0x0161, 0x01D1,
                                     0x0391, 0x0392, 0x0421, 0x0422, 0x0424, 0x71C0, 0x71C2, 0x7180, 0x94C1,
                                     0x94C3, 0x9588};

} // namespace

// Both special results are negative and must be tested before indexing: At divides by 4 toward
// zero, so -1 and -2 would both land on word 0.
int VideoOptionOffsetOf(int id)
{
    return id >= 0 && id <= 30 ? kOffsetOfId[id] : kOptionNowhere;
}

VideoOptions DefaultVideoOptions()
{
    VideoOptions o;
    // These are byte offsets, so 8 is word 2. The low-detail word (128) stays 0 here although
    // world detail is 0 too; UpdateLowDetailFlag turns it to 1.
    for (int offset : {8, 36, 40, 48, 56, 64, 84, 120})
        o.At(offset) = 1;
    o.At(kVoWidth) = 640;
    o.At(kVoHeight) = 480;
    o.At(kVoRefresh) = 60;
    return o;
}

float DefaultBrightness()
{
    return 0.69f;
}

int32_t DefaultBrightnessPercent()
{
    // The float nearest 0.69 lies just below it, so the double product is about 68.9999998 and the
    // cast drops it to 68. A single-precision product would round to 69.
    return int32_t(double(DefaultBrightness()) * 100.0);
}

int AntiAliasLevelFrom(bool two, bool four, bool eight)
{
    // A higher answer counts only when the lower ones are yes: eight samples without four still
    // gives level 1.
    if (!two)
        return 0;
    if (!four)
        return 1;
    return eight ? 3 : 2;
}

VideoOptions BuildMaximumOptions(const eDeviceAbilities& a)
{
    VideoOptions m; // every word 0
    m.At(kVoShadows) = a.r32fShadowTarget ? 3 : 0;
    m.At(kVoRoadReflection) = 0;
    m.At(kVoHighWorldDetail) = 1;
    m.At(kVoCarSmoke) = (a.primitiveMiscCaps & (1u << 17)) != 0 ? 1 : 0;
    m.At(kVoAntiAliasing) = std::clamp(a.maxAntiAliasLevel, 0, 3);
    if (a.textureFilterCaps & (1u << 17))
        m.At(kVoTextureFiltering) = 1;
    // Tested after the linear bit so that it overwrites the 1: a card with both bits ends at 2.
    if (a.textureFilterCaps & (1u << 10))
        m.At(kVoTextureFiltering) = 2;
    m.At(0) = 2;
    m.At(kVoWorldDetail) = 2;
    for (int offset : {24, 84, 4, 8, 20, 36, 40})
        m.At(offset) = 1;
    m.At(kVoCarDamage) = a.sse2 ? 2 : 0;
    return m;
}

void ClampOptions(const VideoOptions& maximum, VideoOptions& options)
{
    for (int offset : kClampedOffsets)
        options.At(offset) = std::min(options.At(offset), maximum.At(offset));
}

// Levels 0 and 1 differ only in texture size; any other value, negative ones included, takes the
// highest pair. The world detail word itself is not written.
void ApplyWorldDetail(VideoOptions& options, int32_t level)
{
    if (level == 0) {
        options.At(kVoTextureSize) = 0;
        options.At(kVoHighWorldDetail) = 0;
    } else if (level == 1) {
        options.At(kVoTextureSize) = 1;
        options.At(kVoHighWorldDetail) = 0;
    } else {
        options.At(kVoTextureSize) = 2;
        options.At(kVoHighWorldDetail) = 1;
    }
}

bool DisplayMode::IsLess(const DisplayMode& a, const DisplayMode& b)
{
    // The products are formed in 64 bits so that large sizes cannot wrap and upset the order.
    const uint64_t pa = uint64_t(a.width) * a.height, pb = uint64_t(b.width) * b.height;
    if (pa != pb)
        return pa < pb;
    if (a.refresh != b.refresh)
        return a.refresh < b.refresh;
    return FormatRank(a.backBufferFormat) < FormatRank(b.backBufferFormat);
}

bool IsListedModeSize(uint32_t width, uint32_t height)
{
    for (const auto& s : kListedSizes)
        if (s[0] == width && s[1] == height)
            return true;
    return false;
}

void SortDisplayModes(std::vector<DisplayMode>& modes)
{
    // Modes that compare equal keep their order in the sort, so the reverse leaves them in the
    // opposite of their input order.
    std::stable_sort(modes.begin(), modes.end(), &DisplayMode::IsLess);
    std::reverse(modes.begin(), modes.end());
}

int SelectDisplayMode(const std::vector<DisplayMode>& modes, float desktopAspect, uint32_t width, uint32_t height,
                      uint32_t refresh)
{
    if (width == 0)
        width = 640;
    if (height == 0)
        height = 480;
    if (refresh == 0)
        refresh = 60;
    const int count = int(modes.size());
    // In a sorted list, equal size and refresh leave the format rank to decide, so the 10-bit
    // format is found before the 8-bit one.
    for (int i = 0; i < count; ++i)
        if (modes[i].width == width && modes[i].height == height && modes[i].refresh == refresh)
            return i;
    // Walking from the end of a sorted list picks the smallest mode of the right shape: a
    // 1920x1080 desktop takes 1280x720 if both are listed.
    for (int i = count - 1; i >= 0; --i) {
        const DisplayMode& m = modes[i];
        if (m.height == 0)
            continue;
        const float ratio = float(m.width) / float(m.height);
        if (std::fabs(ratio - desktopAspect) <= 0.001f && uint64_t(m.width) * m.height >= 256000)
            return i;
    }
    return count - 1;
}

int FindDisplayMode(const std::vector<DisplayMode>& modes, uint32_t width, uint32_t height)
{
    // Refresh is ignored, so in a sorted list the hit is the size's highest refresh.
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == width && modes[i].height == height)
            return int(i);
    return -1;
}

float DesktopAspectOf(uint32_t width, uint32_t height)
{
    return height == 0 ? 4.0f / 3.0f : float(width) / float(height);
}

uint32_t GetMipFilter(const VideoOptions& o)
{
    return o.At(kVoTextureFiltering) != 0 ? 2 : 1;
}

uint32_t GetMinFilter(const VideoOptions& o, uint32_t filterCaps)
{
    return o.At(kVoTextureFiltering) == 2 && (filterCaps & (1u << 10)) != 0 ? 3 : 2;
}

uint32_t GetMagFilter(const VideoOptions& o, uint32_t filterCaps)
{
    // Magnification has its own capability bit, so a card can get 3 for minification and still 2
    // here.
    return o.At(kVoTextureFiltering) == 2 && (filterCaps & (1u << 26)) != 0 ? 3 : 2;
}

int GetWorldDetailClass(const VideoOptions& o)
{
    const int32_t level = o.At(kVoWorldDetail);
    return level == 2 || level == 3 ? 2 : level == 1 ? 1 : 0;
}

int GetTextureSkipLevels(const VideoOptions& o, uint32_t width, uint32_t height)
{
    const int32_t cap = o.At(kVoTextureSize);
    uint32_t limit = 0;
    if (cap == 0)
        limit = 512;
    else if (cap == 1)
        limit = 1024;
    else
        return 0;
    uint32_t side = std::max(width, height);
    int levels = 0;
    // The longer side decides. With limit 512, 2048x1024 goes 2048, 1024, 512 and drops 2 levels;
    // a side equal to the limit drops none.
    while (side > limit) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

bool IsWidescreenAspect(float aspect)
{
    return aspect > 1.34f;
}

bool UpdateLowDetailFlag(VideoOptions& o)
{
    o.At(kVoLowDetail) = o.At(kVoWorldDetail) == 2 ? 0 : 1;
    return o.At(kVoLowDetail) != 0;
}

int GetGpuClass(uint32_t deviceId, bool forceLow, int processors)
{
    int result = 0;
    if (!forceLow) {
        if (std::find(std::begin(kHighEndIds), std::end(kHighEndIds), deviceId) != std::end(kHighEndIds))
            result = 2;
        else if (std::find(std::begin(kMidRangeIds), std::end(kMidRangeIds), deviceId) != std::end(kMidRangeIds))
            result = 1;
    } else {
        // Returning here keeps the one-processor minimum below from raising a forced 0 to 1.
        return 0;
    }
    if (processors == 1 && result < 1)
        result = 1;
    return result;
}
