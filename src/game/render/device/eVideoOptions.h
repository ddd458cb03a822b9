#pragma once
// The video options: a record of 33 signed 32-bit words (word N at byte offset 4N), its option ids,
// the maximum record built from what the card can do, the clamp of the options to it, the choice
// of a display mode, and the helpers that turn options into device states.
#include <cstdint>
#include <vector>

struct VideoOptions {
    static constexpr int kWords = 33;
    int32_t words[kWords] = {};

    int32_t At(int offset) const { return words[offset / 4]; }
    int32_t& At(int offset) { return words[offset / 4]; }
};
static_assert(sizeof(VideoOptions) == 132, "the video options are 33 words");

// Byte offsets of the record's words that the renderer names.
enum VideoOptionOffset : int {
    kVoCarEffectDetail = 0,
    kVoHighWorldDetail = 12,
    kVoRoadReflection = 16,
    kVoWorldEffects10 = 24,
    kVoCarSmoke = 28,
    kVoSwitch18 = 32,
    kVoTextureFlagUpdates = 36,
    kVoWorldEffects12 = 40,
    kVoWorldDetail = 44,
    kVoWorldEffects = 52,
    kVoCarEffects = 56,
    kVoSwitch28 = 64,
    kVoCarDetail = 68,
    kVoAntiAliasing = 72,
    kVoRain = 76,
    kVoTextureFiltering = 80,
    kVoWorldEffects9 = 84,
    kVoShadows = 88,
    kVoTextureSize = 92,
    kVoCarDamage = 96,
    kVoShaderDetail = 100,
    kVoAudioDetail = 104,
    kVoWidth = 108,
    kVoHeight = 112,
    kVoRefresh = 116,
    kVoFirstTime = 120,
    kVoVSync = 124,
    kVoLowDetail = 128,
};

// Where an option id lives: a word of the record (its byte offset), a word of the display
// configuration itself (brightness 11, performance level 13), or nowhere (0, 19, 31 and above).
constexpr int kOptionInConfig = -2;
constexpr int kOptionNowhere = -1;
int VideoOptionOffsetOf(int id);

// The record as a new display configuration holds it.
VideoOptions DefaultVideoOptions();

// 0.69 in single precision times 100, formed in double precision and cut toward zero: 68.
float DefaultBrightness();
int32_t DefaultBrightnessPercent();

// What BuildMaximumOptions reads of the card.
struct eDeviceAbilities {
    bool r32fShadowTarget = false;   // an R32F render target with a D24S8 depth buffer
    uint32_t primitiveMiscCaps = 0;  // bit 17: separate alpha blend
    int maxAntiAliasLevel = 0;       // 0 none, 1 two samples, 2 four, 3 eight
    uint32_t textureFilterCaps = 0;  // bit 17 linear mip filter, bit 10 anisotropic minification
    bool sse2 = false;
};
// The maximum record: every word 0 except what the card allows.
VideoOptions BuildMaximumOptions(const eDeviceAbilities& abilities);
// The highest anti-aliasing level from the three multisample answers (2, 4 and 8 samples).
int AntiAliasLevelFrom(bool two, bool four, bool eight);

// For the clamped offsets the option becomes the smaller of itself and the maximum.
void ClampOptions(const VideoOptions& maximum, VideoOptions& options);

// World detail (id 4): offsets 92 and 12.
void ApplyWorldDetail(VideoOptions& options, int32_t level);

// One usable display mode.
struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh = 0;
    uint32_t format = 0;
    uint32_t adapter = 0;
    uint32_t adapterFormat = 22;
    uint32_t backBufferFormat = 22;

    // The mode order: pixels, then refresh, then the back-buffer format's depth rank
    // (X8R8G8B8 8, A2R10G10B10 10, others 0), each smaller first.
    static bool IsLess(const DisplayMode& a, const DisplayMode& b);
};
// The 15 sizes a listed mode may have.
bool IsListedModeSize(uint32_t width, uint32_t height);
// Sorts with the comparator and reverses: largest first.
void SortDisplayModes(std::vector<DisplayMode>& modes);

// The mode for (width, height, refresh) (0 takes 640, 480, 60): an exact match from the start;
// else, from the end, the first mode of the desktop's shape (within 0.001) with at least 256,000
// pixels; else the last mode (-1 for an empty list).
int SelectDisplayMode(const std::vector<DisplayMode>& modes, float desktopAspect, uint32_t width, uint32_t height,
                      uint32_t refresh);
int FindDisplayMode(const std::vector<DisplayMode>& modes, uint32_t width, uint32_t height);
// Width / height of the desktop, 4/3 when the height is 0.
float DesktopAspectOf(uint32_t width, uint32_t height);

// Helpers that read the options.
uint32_t GetMipFilter(const VideoOptions& options);                       // 2 linear, 1 point
uint32_t GetMinFilter(const VideoOptions& options, uint32_t filterCaps);  // 3 anisotropic, 2 linear
uint32_t GetMagFilter(const VideoOptions& options, uint32_t filterCaps);
int GetWorldDetailClass(const VideoOptions& options);
int GetTextureSkipLevels(const VideoOptions& options, uint32_t width, uint32_t height);
bool IsWidescreenAspect(float aspect);
// Offset 128 = 0 when the world detail is 2, else 1; true when it is set.
bool UpdateLowDetailFlag(VideoOptions& options);
// 0, 1 or 2 from the adapter's PCI device id; forceLow gives 0; a one-processor machine gets 1 at
// least.
int GetGpuClass(uint32_t deviceId, bool forceLow, int processors);
