/*
 * Moves the display and audio settings between the registry, an option record and the
 * configuration's own members, and passes key messages between threads. One table, kOptions,
 * drives both loading and saving, so a setting's name, destination and range are stated once.
 * Brightness, performance level and audio mode live in the configuration rather than the record,
 * so copying or replacing a record leaves them as they were. Option writes on the program's
 * configuration go through an installed setter if there is one, otherwise straight to the store.
 * The key-message queue has its own lock; the option values have none here.
 */
#include "game/shell/PCDisplayConfig.h"

#include "game/shell/PCSettings.h"
#include "host/Fatal.h"
#include "host/Registry.h"

#include <deque>
#include <mutex>
#include <vector>

namespace {

using namespace host::registry;

// Where a setting's value lives: Option is the record's entry at the row's id, the others are
// members of the configuration. A new enumerator needs a case in the switches of both LoadOptions
// and StoreOptions.
enum class Slot { Option, Brightness, Performance, AudioMode };

struct RegistryOption {
    const char* name;
    Slot slot;
    // Indexes the record only for Slot::Option rows, where it must lie in 0 to kCount - 1; the
    // audio mode has no option id and holds -1.
    int id;
    // The values the setting allows: a value read outside them is clamped to the nearest, so a damaged
    // or hand-edited store (g_Width = 0xFFFFFFFF) never reaches the game, nor is written back as read.
    // lo > hi: a setting whose numbers the game does not interpret (kept as read).
    int32_t lo;
    int32_t hi;
};

constexpr int32_t kAny = 1;    // lo of a setting kept as read
constexpr int32_t kAnyHi = 0;  // hi of a setting kept as read

// In the order the values are written.
constexpr RegistryOption kOptions[] = {
    {"g_CarEffects", Slot::Option, kOptCarEffects, 0, 3},
    {"g_WorldFXLevel", Slot::Option, kOptWorldFx, 0, 3},
    {"g_RoadReflectionEnable", Slot::Option, kOptRoadReflection, 0, 2},
    {"g_WorldLodLevel", Slot::Option, kOptWorldLod, 0, 2},
    {"g_CarLodLevel", Slot::Option, kOptCarLod, 0, 2},
    {"G_", Slot::Option, kOptAntiAliasing, 0, 3},
    {"g_RainEnable", Slot::Option, kOptRain, 0, 1},
    {"g_TextureFiltering", Slot::Option, kOptTextureFiltering, 0, 2},
    {"FirstTime", Slot::Option, kOptFirstTime, 0, 1},
    {"g_PerformanceLevel", Slot::Performance, kOptPerformanceLevel, kAny, kAnyHi},
    {"g_VSyncOn", Slot::Option, kOptVSync, 0, 1},
    {"g_ShadowEnable", Slot::Option, kOptShadow, 0, 3},
    {"g_SmokeEnable", Slot::Option, kOptSmoke, 0, 1},
    {"g_Brightness", Slot::Brightness, kOptBrightness, 0, 100},
    {"g_ShaderDetailLevel", Slot::Option, kOptShaderDetail, 0, 1},
    {"g_AudioDetail", Slot::Option, kOptAudioDetail, 0, 1},
    {"g_AudioMode", Slot::AudioMode, -1, kAny, kAnyHi},
    {"g_Width", Slot::Option, kOptWidth, kMinScreenWidth, kMaxScreenSide},
    {"g_Height", Slot::Option, kOptHeight, kMinScreenHeight, kMaxScreenSide},
    {"g_Refresh", Slot::Option, kOptRefresh, 0, kMaxRefreshHz},
    {"g_CarDamageDetail", Slot::Option, kOptCarDamage, 0, 2},
};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v <= lo ? lo : v > hi ? hi : v; }

} // namespace

PCDisplayConfig& GetDisplayConfig()
{
    static PCDisplayConfig config;
    return config;
}

// Indexes outside 0-2 take the nearest preset, so 5 gives column 2 with its 1024x768 screen.
// Options without a row stay 0, and brightness, performance level and audio mode are not part of a
// preset.
PCVideoOptions PCDisplayConfig::Preset(int index)
{
    struct Row { int id; int32_t v[3]; };
    static constexpr Row kRows[] = {
        {kOptCarEffects, {1, 2, 3}},     {kOptWorldFx, {0, 2, 3}},       {kOptRoadReflection, {0, 1, 2}},
        {kOptWorldLod, {0, 1, 2}},       {kOptCarLod, {0, 0, 0}},        {kOptAntiAliasing, {0, 0, 1}},
        {kOptRain, {0, 0, 0}},           {kOptTextureFiltering, {0, 0, 1}}, {kOptSmoke, {0, 1, 1}},
        {kOptCarDamage, {0, 1, 2}},      {kOptVSync, {0, 0, 0}},         {kOptShadow, {0, 1, 3}},
        {kOptShaderDetail, {0, 0, 1}},   {kOptAudioDetail, {0, 1, 1}},   {kOptFirstTime, {1, 1, 1}},
        {kOptWidth, {640, 640, 1024}},   {kOptHeight, {480, 480, 768}},  {kOptRefresh, {60, 60, 60}},
    };
    PCVideoOptions p;
    const int i = index < 0 ? 0 : index > 2 ? 2 : index;
    for (const Row& r : kRows)
        p.values[r.id] = r.v[i];
    return p;
}

// An id outside the record reads as 0, which a caller cannot tell from a stored 0.
int32_t PCDisplayConfig::GetOption(int id) const
{
    if (id == kOptBrightness)
        return brightness;
    if (id == kOptPerformanceLevel)
        return performanceLevel;
    return (id >= 0 && id < PCVideoOptions::kCount) ? mOptions.values[id] : 0;
}

namespace {
std::atomic<PCDisplayConfig::OptionSetter> gOptionSetter{nullptr};
} // namespace

void PCDisplayConfig::SetOptionSetter(OptionSetter setter)
{
    gOptionSetter.store(setter);
}

void PCDisplayConfig::SetOption(int id, int32_t value)
{
    // The setter receives no configuration pointer, so it serves only the program's own object;
    // any other instance stores directly. A setter must write through StoreOption, since SetOption
    // on the program's configuration would call it again. The pointer is loaded once, so the one
    // tested is the one called.
    if (OptionSetter setter = gOptionSetter.load(); setter != nullptr && this == &GetDisplayConfig())
        setter(id, value);
    else
        StoreOption(id, value);
}

void PCDisplayConfig::StoreOption(int id, int32_t value)
{
    if (id == kOptBrightness)
        brightness = value;
    else if (id == kOptPerformanceLevel)
        performanceLevel = value;
    else if (id >= 0 && id < PCVideoOptions::kCount)
        mOptions.values[id] = value;
}

long PCDisplayConfig::LoadOptions(PCVideoOptions& record)
{
    KeyHandle key;
    const long opened = OpenKey(Root::LocalMachine, GetProductRegistryKeyPath(), false, &key);
    if (opened != kSuccess)
        return opened;
    for (const RegistryOption& o : kOptions) {
        // Values of another type are read as their first 4 bytes.
        uint32_t size = 0, type = 0;
        // The first query asks only for the size, which the buffer is then made to fit. A missing
        // or empty value skips the row, and its field keeps what it held.
        if (QueryValue(key, o.name, &type, nullptr, &size) != kSuccess || size == 0)
            continue;
        std::vector<uint8_t> bytes(size);
        if (QueryValue(key, o.name, &type, bytes.data(), &size) != kSuccess)
            continue;
        int32_t v = 0;
        // Assembles the value lowest byte first; a shorter value leaves the upper bytes 0, so the
        // two bytes 34 12 (hex) give 0x1234.
        for (uint32_t i = 0; i < size && i < 4; ++i)
            v |= int32_t(uint32_t(bytes[i]) << (8 * i));
        // The lo <= hi test must come first: with the kAny bounds (1, 0) Clamp would turn every
        // value into 1 or 0. A width stored as 0xFFFFFFFF becomes -1 here and is read as 640.
        if (o.lo <= o.hi && Clamp(v, o.lo, o.hi) != v) {
            host::Reportf("registry value \"%s\" = %d lies outside %d-%d: read as %d", o.name, v, o.lo, o.hi,
                          Clamp(v, o.lo, o.hi));
            v = Clamp(v, o.lo, o.hi);
        }
        switch (o.slot) {
        case Slot::Option: record.values[o.id] = v; break;
        case Slot::Brightness: brightness = v; break;
        case Slot::Performance: performanceLevel = v; break;
        case Slot::AudioMode: audioMode = v; break;
        }
    }
    // Repeated outside the loop because a value missing from the registry leaves the caller's own
    // number in the record, which no row has checked.
    record.values[kOptCarEffects] = Clamp(record.values[kOptCarEffects], 0, 3);
    record.values[kOptShaderDetail] = Clamp(record.values[kOptShaderDetail], 0, 1);
    CloseKey(key);
    return kSuccess;
}

void PCDisplayConfig::StoreOptions(PCVideoOptions& record)
{
    // Done before the key is opened, so the caller's record loses its first-run flag even when the
    // key can be neither opened nor created.
    record.values[kOptFirstTime] = 0;
    KeyHandle key;
    if (OpenKey(Root::LocalMachine, GetProductRegistryKeyPath(), true, &key) != kSuccess &&
        CreateKey(Root::LocalMachine, GetProductRegistryKeyPath(), &key) != kSuccess)
        return;
    for (const RegistryOption& o : kOptions) {
        int32_t v = 0;
        switch (o.slot) {
        case Slot::Option: v = record.values[o.id]; break;
        case Slot::Brightness: v = brightness; break;
        case Slot::Performance: v = performanceLevel; break;
        case Slot::AudioMode: v = audioMode; break;
        }
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(uint32_t(v) >> (8 * i));
        SetValue(key, o.name, kTypeDword, bytes, 4);
    }
    CloseKey(key);
}

void PCDisplayConfig::MapLevelToOption7(int level)
{
    if (level < 0 || level > 3)
        return;
    // Level 0 gives -1 with the flag off, level 3 gives 2 with it on; a level outside 0-3 changes
    // neither.
    mOptions.values[kOptLevelMapped] = level - 1;
    subOptionFlag = level != 0;
}

void PCDisplayConfig::MapLevelToSubOptions(int level)
{
    static constexpr int32_t kSub[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}};
    // Unlike MapLevelToOption7, a level outside 0-3 counts as level 0 and still writes all three
    // options. The columns are options 9, 12 and 10 in that order, so level 1 turns on only option
    // 12.
    const int32_t* s = (level >= 0 && level <= 3) ? kSub[level] : kSub[0];
    mOptions.values[kOptLevelSub9] = s[0];
    mOptions.values[kOptLevelSub12] = s[1];
    mOptions.values[kOptLevelSub10] = s[2];
}

namespace {

// The configuration's lock over its key-message list (the window procedure appends on the render
// thread, the text entry takes on the main thread).
std::mutex gKeyMessageLock;
// Shared by all instances of the class, not held per configuration; touch it only under
// gKeyMessageLock.
std::deque<PCDisplayConfig::KeyEvent> gKeyMessages;

} // namespace

void PCDisplayConfig::QueueKeyEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> guard(gKeyMessageLock);
    // Making room before appending keeps the count at kMaxKeyMessages or below: with 256 waiting,
    // the next message pushes out the oldest.
    if (gKeyMessages.size() >= kMaxKeyMessages)
        gKeyMessages.pop_front();
    gKeyMessages.push_back(KeyEvent{message, wParam, lParam});
}

size_t PCDisplayConfig::TakeKeyMessages(KeyEvent* out, size_t capacity)
{
    std::lock_guard<std::mutex> guard(gKeyMessageLock);
    size_t taken = 0;
    // A null out takes nothing and leaves the queue intact. Messages beyond capacity stay queued,
    // in order, for the next call.
    while (taken < capacity && out != nullptr && !gKeyMessages.empty()) {
        out[taken++] = gKeyMessages.front();
        gKeyMessages.pop_front();
    }
    return taken;
}

// The count may be out of date once the lock is released, so rely on TakeKeyMessages' return value
// for how many were received.
size_t PCDisplayConfig::PendingKeyMessages() const
{
    std::lock_guard<std::mutex> guard(gKeyMessageLock);
    return gKeyMessages.size();
}
