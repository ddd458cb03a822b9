#pragma once
// The display configuration's video and audio options: a record of 33 32-bit options addressed by
// option id, three members of the configuration itself, the presets chosen on a first run or in
// safe mode, and their storage as DWORD values under the product's registry key.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct PCVideoOptions {
    static constexpr int kCount = 33;
    int32_t values[kCount] = {};
};
static_assert(sizeof(PCVideoOptions) == 132);

enum PCOptionId : int {
    kOptTextureFiltering = 1,
    kOptAntiAliasing = 2,
    kOptVSync = 3,
    kOptWorldLod = 4,
    kOptCarLod = 5,
    kOptRoadReflection = 6,
    kOptLevelMapped = 7,
    kOptRain = 8,
    kOptLevelSub9 = 9,
    kOptLevelSub10 = 10,
    kOptBrightness = 11,
    kOptLevelSub12 = 12,
    kOptPerformanceLevel = 13,
    kOptShadow = 14,
    kOptFirstTime = 15,
    kOptWidth = 20,
    kOptHeight = 21,
    kOptRefresh = 22,
    kOptSmoke = 23,
    kOptCarDamage = 25,
    kOptWorldFx = 26,
    kOptCarEffects = 27,
    kOptShaderDetail = 29,
    kOptAudioDetail = 30,
};

// Screen sizes and refresh rates a stored setting may hold (0 Hz: the display's own rate).
constexpr int32_t kMinScreenWidth = 640;
constexpr int32_t kMinScreenHeight = 480;
constexpr int32_t kMaxScreenSide = 8192;
constexpr int32_t kMaxRefreshHz = 500;

class PCDisplayConfig {
public:
    // The records copied in on a first run or in safe mode (preset 0 in safe mode).
    static PCVideoOptions Preset(int index);

    // Options by id; brightness and performance level are members of the configuration. Once the
    // renderer has installed its setter, SetOption on the program's configuration goes through it
    // (the card's limits, the options derived from the one set); StoreOption is the plain store.
    int32_t GetOption(int id) const;
    void SetOption(int id, int32_t value);
    void StoreOption(int id, int32_t value);
    using OptionSetter = void (*)(int id, int32_t value);
    static void SetOptionSetter(OptionSetter setter);

    // Reads the registry values into the record and the members; values that are missing leave
    // their fields as they were; car effects end clamped to 0-3 and shader detail to 0-1. A value
    // read outside what its setting allows (levels and switches their listed values, brightness
    // 0-100 percent, the screen 640x480 to 8192 on a side, the refresh rate 0-500 Hz) is clamped
    // to the nearest allowed one. Returns the registry's error when the product key does not open
    // (the record is then left alone).
    long LoadOptions(PCVideoOptions& record);
    // Clears the record's first-run flag and writes every value back, creating the key if needed.
    void StoreOptions(PCVideoOptions& record);

    // Level mappers: the first sets option 7 and the sub-option flag, the second options 9, 12, 10.
    void MapLevelToOption7(int level);
    void MapLevelToSubOptions(int level);

    // Queries of the current options.
    bool ShadowQuery() const { return mOptions.values[kOptShadow] < 2; }
    bool CarDetailQuery(int rendererLevel) const { return mOptions.values[kOptCarLod] != 2 && rendererLevel != 2; }
    void SetWindowed(bool windowed) { mWindowed = windowed; }
    bool IsWindowed() const { return mWindowed; }

    // The desktop's width / height as the display start found it; widescreen above 1.34.
    void SetDesktopAspect(float aspect) { mDesktopAspect = aspect; }
    float DesktopAspect() const { return mDesktopAspect; }
    bool IsWidescreen() const { return mDesktopAspect > 1.34f; }

    // The key messages the window procedure saw (WM_KEYDOWN and WM_CHAR with their parameters),
    // kept under the configuration's lock for the main thread's text entry. At most
    // kMaxKeyMessages wait; older ones are dropped first.
    struct KeyEvent {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };
    static constexpr size_t kMaxKeyMessages = 256;
    // The window procedure's side: WM_KEYDOWN and WM_CHAR as it received them.
    void QueueKeyEvent(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Moves up to `capacity` of the waiting messages, oldest first, into `out`; returns how many.
    size_t TakeKeyMessages(KeyEvent* out, size_t capacity);
    size_t PendingKeyMessages() const;
    // The Control key is held (set by the text entry, cleared by the window procedure).
    void SetControlHeld(bool held) { mControlHeld.store(held); }
    bool IsControlHeld() const { return mControlHeld.load(); }

    PCVideoOptions& Options() { return mOptions; }
    int32_t brightness = 0;
    int32_t performanceLevel = 0;
    int32_t audioMode = 0;
    bool subOptionFlag = false;

private:
    PCVideoOptions mOptions;
    bool mWindowed = false;
    float mDesktopAspect = 1.3333334f;
    std::atomic<bool> mControlHeld{false};
};

// The one display configuration of the program.
PCDisplayConfig& GetDisplayConfig();
