/*
 * Lets a test tool control the game through a plug-in library. oaInit loads the library, checks
 * its version and copies its function table into gHarness, and RunBenchmarkCommandLoop then asks
 * the plug-in for one command after another and answers through that table. Options travel as
 * named values and are translated to and from the numbers of the display options record. oaInit
 * has to succeed first: without it the loop finds no command source and exits the process.
 * Starting the game and ending the process go through gHooks, so both can be replaced.
 */
#include "game/shell/BenchmarkHarness.h"

#include "game/engine/loop/MainLoop.h"
#include "game/shell/GameMain.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/RenderThread.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The position in this table is the resolution number exchanged with the plug-in, so 4 means 1280
// x 720. Inserting or sorting rows would change the meaning of numbers that tools already use.
const HarnessResolution kHarnessResolutions[kHarnessResolutionCount] = {
    {640, 480},   {800, 480},   {800, 600},   {1152, 720},  {1280, 720},  {1024, 768},  {1440, 900},
    {1280, 960},  {1280, 1024}, {1680, 1050}, {1920, 1080}, {1600, 1200}, {1920, 1200}, {2560, 1600},
};

namespace {

// ---- the options ----

// An enumerated option mapped onto a field of the options record: its texts and their numbers.
// `otherwise` (when not -1) is the number any other text gives.
struct EnumOption {
    const char* name;
    // Index into the options record's values, or -1 for an option without a field there. Such an
    // option must stay out of kReported and kSettable, whose entries are used as indexes
    // unchecked.
    int field;
    std::vector<const char*> texts;
    // Paired with the texts by position, so both lists must have the same length.
    std::vector<int32_t> numbers;
    int32_t otherwise;
};

const EnumOption kTextureFiltering{"User/Texture Filtering", kOptTextureFiltering, {"Bilinear", "Trilinear", "Anisotropic"}, {0, 1, 2}, -1};
// The 0 at the end makes any text other than "On" switch V-Sync off. Options ending in -1 keep
// their present value when the text is unknown.
const EnumOption kVSync{"User/V-Sync", kOptVSync, {"Off", "On"}, {0, 1}, 0};
const EnumOption kAntiAliasing{"User/Anti-Aliasing", kOptAntiAliasing, {"Off", "2X", "4X", "6X"}, {0, 1, 2, 3}, -1};
const EnumOption kWorldDetail{"User/World Detail", kOptWorldLod, {"Low", "Medium", "High"}, {0, 1, 2}, -1};
const EnumOption kWorldShadows{"User/World Shadows", kOptShadow, {"Off", "Low", "Medium", "High"}, {0, 1, 2, 3}, -1};
const EnumOption kWorldEffects{"User/World Effects", kOptWorldFx, {"Off", "Low", "Medium", "High"}, {0, 1, 2, 3}, -1};
// The numbers run against the texts: "High" is stored as 0 and "Low" as 2.
const EnumOption kCarDetail{"User/Car Detail", kOptCarLod, {"Low", "Medium", "High"}, {2, 1, 0}, -1};
const EnumOption kCarEffects{"User/Car Effects", kOptCarEffects, {"Off", "Low", "Medium", "High"}, {0, 1, 2, 3}, -1};
const EnumOption kCarDamage{"User/Car Damage", kOptCarDamage, {"Off", "Low", "High"}, {0, 1, 2}, -1};
const EnumOption kCarSmoke{"User/Car Smoke", kOptSmoke, {"Off", "On"}, {0, 1}, 0};
const EnumOption kAudioDetail{"User/Audio Detail", kOptAudioDetail, {"Low", "High"}, {0, 1}, 1};
// Has no field in the record, so it is announced to the plug-in but neither reported nor applied.
const EnumOption kTraffic{"Benchmark/Traffic", -1, {"Off", "On"}, {0, 1}, -1};

constexpr const char* kResolutionName = "User/Resolution";
constexpr const char* kEndTimeName = "Benchmark/End Time";
// Handled by name in ApplyOption and kept in the display configuration instead of the options
// record.
constexpr const char* kBrightnessName = "User/Brightness";

// Announced in this order; an enumerated option as one record per value.
const EnumOption* const kAnnouncedEnums1[] = {&kAntiAliasing, &kTextureFiltering, &kVSync, &kWorldDetail,
                                              &kWorldShadows, &kWorldEffects, &kCarDetail, &kCarDamage,
                                              &kCarSmoke, &kAudioDetail, &kTraffic};
// Reported (and set) in this order, after the resolution.
const EnumOption* const kReported[] = {&kTextureFiltering, &kVSync, &kAntiAliasing, &kWorldDetail, &kWorldShadows,
                                       &kWorldEffects, &kCarDetail, &kCarDamage, &kCarSmoke, &kAudioDetail};
// The options a plug-in may change. Car effects can be set here although it is neither announced
// nor reported.
const EnumOption* const kSettable[] = {&kTextureFiltering, &kVSync, &kAntiAliasing, &kWorldDetail, &kWorldShadows,
                                       &kWorldEffects, &kCarDetail, &kCarEffects, &kCarDamage, &kCarSmoke,
                                       &kAudioDetail};

oa::NamedOption IntOption(const char* name, int32_t minimum, int32_t maximum, int32_t steps)
{
    oa::NamedOption o{};
    o.size = sizeof(o);
    o.dataType = oa::kValueInt;
    o.name = name;
    o.value.Int = 0;
    o.minimum = minimum;
    o.maximum = maximum;
    o.numSteps = steps;
    o.comparison = 32;
    return o;
}

// Builds 34 records: the resolution, 32 for the values of the enumerated options, and the end
// time. V-Sync, for instance, gives two records with the same name, one with "Off" and one with
// "On".
std::vector<oa::NamedOption> BuildOptionList()
{
    std::vector<oa::NamedOption> list;
    // The table has 14 entries (0-13); the announced maximum stays as tools know it, and an index
    // past the table is refused when set.
    list.push_back(IntOption(kResolutionName, 0, 14, 1));
    for (const EnumOption* e : kAnnouncedEnums1) {
        for (const char* text : e->texts) {
            oa::NamedOption o{};
            o.size = sizeof(o);
            o.dataType = oa::kValueEnum;
            o.name = e->name;
            // Names and texts point to string literals, so the records stay valid after this
            // function returns and can be kept in gHarness.
            o.value.Enum = text;
            o.numSteps = -1;
            o.comparison = 32;
            list.push_back(o);
        }
    }
    list.push_back(IntOption(kEndTimeName, 120, 240, 6));
    return list;
}

// The text reported for a field's number: its own text, or for a number outside the table the
// text of the nearest listed number (the options record may hold anything the registry gave).
const char* TextFor(const EnumOption& e, int32_t number)
{
    // Options are told apart by address, so the caller must pass the shared constant and not a
    // copy. Only 1 counts as on: 2 is reported as "Off", where the nearest-number rule below would
    // say "On".
    if (&e == &kVSync || &e == &kCarSmoke)
        return number == 1 ? "On" : "Off";
    // Any number but 0 is high. For -5 the nearest-number rule would give "Low" instead.
    if (&e == &kAudioDetail)
        return number != 0 ? "High" : "Low";
    size_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < e.numbers.size(); ++i) {
        // Widened to 64 bits first, so that extreme 32-bit numbers cannot overflow. A car detail
        // of 7 lies nearest to 2 and is reported as "Low".
        const int64_t d = std::llabs(int64_t(number) - e.numbers[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return e.texts[best];
}

// The resolution index of a width and height: the first entry that equals them, else the entry
// nearest to them (the sum of the differences of both sides).
int32_t ResolutionIndex(int32_t width, int32_t height)
{
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < kHarnessResolutionCount; ++i) {
        // 1366 x 768 is 86 + 48 = 134 away from 1280 x 720 and 74 + 132 = 206 from 1440 x 900, so
        // it gives index 4. An exact match has distance 0, which no later entry can beat.
        const int64_t d = std::llabs(int64_t(width) - kHarnessResolutions[i].width) +
                          std::llabs(int64_t(height) - kHarnessResolutions[i].height);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---- the harness's state ----

struct Harness {
    // Set as the last step of oaInit. Until then Callable refuses every plug-in entry.
    bool initialised = false;
    // Owned here: LoadPlugin stores the handle and CleanUpBenchmarkHarness closes it.
    void* library = nullptr;
    oa::PluginInitFunction entry = nullptr;
    // A copy of the plug-in's table. Its pointers lead into the library and are valid only while
    // that stays loaded.
    oa::FunctionTable table{};
    std::string pluginPath;
    std::string optionsText;
    bool benchmarkRan = false; // a benchmark has run in this process
    bool runFlag = false;      // the benchmark-run flag the game reads (cleared by the game)
    // Like the two flags above, it survives CleanUpBenchmarkHarness and is reset by
    // ResetBenchmarkRun.
    bool trafficOn = false;
    std::vector<oa::NamedOption> options;
};
Harness gHarness;

void DefaultExit(int status) { ImmediateExit(status); }
const BenchmarkProcessHooks kDefaultHooks{&GameMain, &DefaultExit};
// Never null, because SetBenchmarkProcessHooks replaces null by the defaults. The hooks are not
// copied, so the caller's structure must outlive its use.
const BenchmarkProcessHooks* gHooks = &kDefaultHooks;
int gArgumentCount = 0;
char** gArguments = nullptr;
// Given to the game for a benchmark, while the pair above serves the run-game command. Neither
// array is copied, so both must stay alive.
int gRunArgumentCount = 0;
char** gRunArguments = nullptr;

void PrintError(const char* reason) { std::fprintf(stderr, "ERROR: %s\n", reason); }

// Whether a plug-in entry may be called: the harness initialised (else the reason is printed) and
// the entry present in the copied table.
template <class F>
bool Callable(F entry)
{
    if (!gHarness.initialised) {
        PrintError("OA not initialized.");
        return false;
    }
    // A missing entry is passed over without a message, since a plug-in with a shorter table
    // leaves later entries null.
    return entry != nullptr;
}

// The number of UTF-16 units the UTF-8 text needs (without the terminator), or -1 when it is not
// UTF-8.
long Utf16Length(const std::string& text)
{
    long units = 0;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        size_t n;
        uint32_t cp;
        // The lead byte gives the sequence's length n and the first bits of the code point. A
        // stray continuation byte fits none of the patterns and is refused.
        if (c < 0x80) {
            n = 1, cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4, cp = c & 0x07;
        } else {
            return -1;
        }
        // The sequence must end within the text. This keeps the loop below from reading past it
        // when the last character is cut off.
        if (i + n > text.size())
            return -1;
        for (size_t k = 1; k < n; ++k) {
            const uint8_t t = uint8_t(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (t & 0x3F);
        }
        static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses sequences longer than needed, values above the Unicode range and surrogates. The
        // bytes C0 80 decode to 0, which is below the two-byte minimum of 0x80, so the text counts
        // as invalid.
        if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        // Code points from 0x10000 up take a surrogate pair: U+1F600 has four bytes and counts as
        // 2 units, U+00E9 has two bytes and counts as 1.
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return units;
}

constexpr long kMaxWidePath = 2048; // UTF-16 units with the terminator

bool LoadPlugin(const std::string& path)
{
    // The length serves only to check the path, which goes to dlopen as UTF-8. An empty path is
    // marked -2 to get its own messages, apart from the -1 for invalid text.
    const long units = path.empty() ? -2 : Utf16Length(path);
    if (units == -2) {
        std::fprintf(stderr, "OpenAutomate MultiByteToWideChar returned error: ERROR_INVALID_PARAMETER\n");
        std::fprintf(stderr, "OpenAutomate PluginPath was undefined\n");
        return false;
    }
    if (units < 0) {
        std::fprintf(stderr, "OpenAutomate MultiByteToWideChar returned error: ERROR_NO_UNICODE_TRANSLATION\n");
        return false;
    }
    // Room for the terminator is included: a path of 2047 units passes and one of 2048 is refused.
    if (units + 1 > kMaxWidePath) {
        std::fprintf(stderr, "OpenAutomate MultiByteToWideChar returned error: ERROR_INSUFFICIENT_BUFFER\n");
        return false;
    }
    // RTLD_NOW resolves the library's symbols here, so an unresolved one makes the load fail
    // instead of a later call. RTLD_LOCAL keeps its names from being used to resolve other
    // libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "OpenAutomate Failed loading: '%s'\n", path.c_str());
        return false;
    }
    void* entry = dlsym(library, "oaPluginInit");
    if (entry == nullptr) {
        PrintError("Plugin does not have the correct entry point.");
        // The handle is not in gHarness yet, so the cleanup in Fail would not find it and it has
        // to be closed here.
        dlclose(library);
        return false;
    }
    gHarness.library = library;
    gHarness.entry = reinterpret_cast<oa::PluginInitFunction>(entry);
    return true;
}

// Ends a failed oaInit: prints the reason and drops whatever was loaded, so that oaInit can be
// called again. It returns false to let the caller leave in one statement.
bool Fail(const std::string& reason)
{
    PrintError(reason.c_str());
    CleanUpBenchmarkHarness();
    return false;
}

// ---- the commands ----

void AnnounceOptions()
{
    for (const oa::NamedOption& option : gHarness.options)
        if (Callable(gHarness.table.addOption))
            gHarness.table.addOption(&option);
}

// A fresh record: the preset for the safe-mode flag with the registry values read over it.
PCVideoOptions FreshRecord()
{
    PCVideoOptions record = PCDisplayConfig::Preset(ChooseOptionPreset());
    GetDisplayConfig().LoadOptions(record);
    return record;
}

void ReportValue(const char* name, uint32_t type, const oa::Value& value)
{
    if (Callable(gHarness.table.addOptionValue))
        gHarness.table.addOptionValue(name, type, &value);
}

void ReportCurrentValues()
{
    const PCVideoOptions record = FreshRecord();
    oa::Value value{};
    // The record holds a width and a height, but the plug-in knows resolutions only by index. A
    // size outside the table is reported as its nearest entry.
    value.Int = ResolutionIndex(record.values[kOptWidth], record.values[kOptHeight]);
    ReportValue(kResolutionName, oa::kValueInt, value);
    for (const EnumOption* e : kReported) {
        oa::Value text{};
        text.Enum = TextFor(*e, record.values[e->field]);
        ReportValue(e->name, oa::kValueEnum, text);
    }
}

void ApplyEnum(const EnumOption& e, const char* text, PCVideoOptions* record)
{
    for (size_t i = 0; i < e.texts.size(); ++i) {
        // The match is exact, including case. "on" for V-Sync is no match and gives its fallback
        // 0, while "high" for world detail leaves the field unchanged.
        if (std::strcmp(text, e.texts[i]) == 0) {
            record->values[e.field] = e.numbers[i];
            return;
        }
    }
    if (e.otherwise >= 0)
        record->values[e.field] = e.otherwise;
}

// Applies one option by name. Resolution and enumerated options go into the caller's record, and a
// value of the wrong type or outside the table changes nothing.
void ApplyOption(const oa::NamedOption& option, PCVideoOptions* record)
{
    if (option.name == nullptr)
        return;
    if (std::strcmp(option.name, kResolutionName) == 0) {
        if (option.dataType != oa::kValueInt)
            return;
        const int32_t index = option.value.Int;
        // Only the table's own indexes: 14 and beyond lie past it.
        if (index < 0 || index >= kHarnessResolutionCount)
            return;
        record->values[kOptWidth] = kHarnessResolutions[index].width;
        record->values[kOptHeight] = kHarnessResolutions[index].height;
        return;
    }
    if (std::strcmp(option.name, kBrightnessName) == 0) {
        // Takes effect in the display configuration at once, not through the record that
        // SetOptions stores at the end.
        if (option.dataType == oa::kValueInt)
            GetDisplayConfig().brightness = option.value.Int;
        return;
    }
    for (const EnumOption* e : kSettable) {
        if (std::strcmp(option.name, e->name) != 0)
            continue;
        // The data type says which member of the value is meant, so it is tested before the text
        // is read.
        if (option.dataType == oa::kValueEnum && option.value.Enum != nullptr)
            ApplyEnum(*e, option.value.Enum, record);
        return;
    }
    // "Benchmark/End Time", "Benchmark/Traffic" and unknown names are accepted and ignored.
}

void SetOptions()
{
    // Starting from a complete record lets options the plug-in does not mention keep their values.
    PCVideoOptions record = FreshRecord();
    // The plug-in hands over one option per call and ends the list with null.
    while (Callable(gHarness.table.getNextOption)) {
        const oa::NamedOption* option = gHarness.table.getNextOption();
        if (option == nullptr)
            break;
        ApplyOption(*option, &record);
    }
    // Stored once, after the whole list has been applied.
    GetDisplayConfig().StoreOptions(record);
}

void ReportBenchmarks()
{
    if (Callable(gHarness.table.addBenchmark))
        gHarness.table.addBenchmark("SKD Benchmark");
}

// Answers true when the benchmark ran (the process then ends), false when it was refused.
bool RunBenchmark()
{
    // Cleaning up the harness does not clear this flag, so loading a plug-in again does not allow
    // a second run.
    if (gHarness.benchmarkRan) {
        static const char kText[] = "SKD can only run one benchmark when launched. Restart the game to run another benchmark.";
        const oa::Message message{sizeof(oa::Message), 33, kText};
        if (Callable(gHarness.table.sendSignal))
            gHarness.table.sendSignal(1, &message);
        return false;
    }
    gHarness.benchmarkRan = true;
    // Raised before the game starts, because the game asks for it through IsBenchmarkRunning while
    // gameMain is running.
    gHarness.runFlag = true;
    // "Benchmark/Traffic" is never changed by the set command: it stays on.
    gHarness.trafficOn = true;
    GetDisplayConfig().SetWindowed(false);
    // The plug-in is told before gameMain, which returns only when the run is over.
    if (Callable(gHarness.table.benchmarkStarted))
        gHarness.table.benchmarkStarted();
    gHooks->gameMain(gRunArgumentCount, gRunArguments);
    gHooks->exitProcess(0);
    // Reached only with an exit hook that returns. The command loop then ends instead of asking
    // for another command.
    return true;
}

} // namespace

bool oaInit(const char* initialisation, oa::Version* version)
{
    // A second call leaves the loaded plug-in untouched. After a failed first call the flag is
    // still false, so trying again is allowed.
    if (gHarness.initialised) {
        PrintError("oaInit() called more than once.");
        return false;
    }
    std::string text;
    for (const char* p = initialisation != nullptr ? initialisation : ""; *p != '\0';) {
        // Only "%20" is decoded and other escapes are copied as they stand. The comparison stops
        // at the terminator, so a text ending in "%2" is not read past its end.
        if (std::strncmp(p, "%20", 3) == 0) {
            text += ' ';
            p += 3;
        } else {
            text += *p++;
        }
    }
    // The first semicolon separates path and options: "/opt/my%20plugin.so;a=1;b=2" gives "/opt/my
    // plugin.so" and "a=1;b=2". Without one the whole text is the path.
    const size_t split = text.find(';');
    gHarness.pluginPath = text.substr(0, split);
    gHarness.optionsText = split == std::string::npos ? std::string() : text.substr(split + 1);
    gHarness.entry = nullptr;
    gHarness.table = oa::FunctionTable{};
    if (!LoadPlugin(gHarness.pluginPath))
        return Fail("Couldn't load the plugin.");
    oa::Version pluginVersion{};
    const oa::FunctionTable* table = gHarness.entry(gHarness.optionsText.c_str(), &pluginVersion, oa::kHarnessVersion);
    if (pluginVersion.major != 0)
        return Fail("Plugin version mismatch.");
    // A newer minor version is accepted and an older one refused. The major version is known to be
    // 0 by now, which is why the message prints it as a constant.
    if (pluginVersion.minor < oa::kHarnessVersion.minor) {
        char reason[128];
        std::snprintf(reason, sizeof(reason), "Minimum required version is %d.%d.  Plugin version is %d.%d.",
                      int(oa::kHarnessVersion.major), int(oa::kHarnessVersion.minor), 0, int(pluginVersion.minor));
        return Fail(reason);
    }
    // The first entry is read only when the table says it holds it.
    constexpr size_t kFirstEntryEnd = offsetof(oa::FunctionTable, getNextCommand) + sizeof(void*);
    if (table == nullptr || table->tableSize < kFirstEntryEnd || table->getNextCommand == nullptr)
        return Fail("Plugin is misconfigured.");
    // Only the bytes the plug-in says it has; entries beyond them stay null.
    size_t size = table->tableSize;
    // A plug-in with a larger table is cut to the entries known here, so the copy cannot write
    // past gHarness.table.
    if (size > sizeof(oa::FunctionTable))
        size = sizeof(oa::FunctionTable);
    std::memcpy(&gHarness.table, table, size);
    if (version != nullptr)
        *version = oa::kHarnessVersion;
    gHarness.initialised = true;
    return true;
}

// Safe to repeat, since the handle is null after the first call. The option list and the benchmark
// flags are kept.
void CleanUpBenchmarkHarness()
{
    gHarness.pluginPath.clear();
    gHarness.pluginPath.shrink_to_fit();
    gHarness.optionsText.clear();
    gHarness.optionsText.shrink_to_fit();
    gHarness.initialised = false;
    gHarness.entry = nullptr;
    // The pointers into the library are dropped before it is closed, so none is left that leads
    // into unloaded code.
    gHarness.table = oa::FunctionTable{};
    if (gHarness.library != nullptr) {
        dlclose(gHarness.library);
        gHarness.library = nullptr;
    }
}

// Handles commands until one ends the loop. Queries, option changes and a refused benchmark go
// round again, while exit, run game, a finished benchmark and unknown commands leave it.
void RunBenchmarkCommandLoop()
{
    if (gHarness.options.empty())
        gHarness.options = BuildOptionList();
    for (;;) {
        oa::Command command{sizeof(oa::Command), 0, nullptr};
        // The default holds when no command can be fetched, so a harness without a plug-in leaves
        // through the exit case.
        uint32_t type = oa::kCommandExit;
        const bool fromPlugin = Callable(gHarness.table.getNextCommand);
        if (fromPlugin)
            type = gHarness.table.getNextCommand(&command);
        switch (type) {
        case oa::kCommandExit:
            // Done before the exit hook, which need not return. Without a working plug-in there is
            // nothing to clean up.
            if (fromPlugin)
                CleanUpBenchmarkHarness();
            gHooks->exitProcess(0);
            return;
        case oa::kCommandRunGame:
            // Uses the program arguments, not the benchmark's, and leaves the plug-in loaded when
            // the game returns.
            gHooks->gameMain(gArgumentCount, gArguments);
            return;
        case oa::kCommandGetAllOptions:
            AnnounceOptions();
            break;
        case oa::kCommandGetCurrentOptions:
            ReportCurrentValues();
            break;
        case oa::kCommandSetOptions:
            SetOptions();
            break;
        case oa::kCommandGetBenchmarks:
            ReportBenchmarks();
            break;
        case oa::kCommandRunBenchmark:
            if (RunBenchmark())
                return;
            break;
        default:
            return;
        }
    }
}

void SetBenchmarkProcessHooks(const BenchmarkProcessHooks* hooks) { gHooks = hooks != nullptr ? hooks : &kDefaultHooks; }

void SetBenchmarkProgramArguments(int argumentCount, char** arguments)
{
    gArgumentCount = argumentCount;
    gArguments = arguments;
}

void SetBenchmarkRunArguments(int argumentCount, char** arguments)
{
    // Keeps count and array consistent: a count without an array becomes 0, and a count of 0 drops
    // the array.
    gRunArgumentCount = arguments != nullptr ? argumentCount : 0;
    gRunArguments = gRunArgumentCount > 0 ? arguments : nullptr;
}

bool IsBenchmarkRunning() { return gHarness.runFlag; }
void ClearBenchmarkRunFlag() { gHarness.runFlag = false; }
bool IsBenchmarkTrafficOn() { return gHarness.trafficOn; }
// Makes RunBenchmark accept another run in the same process. The plug-in and its table are not
// touched.
void ResetBenchmarkRun()
{
    gHarness.benchmarkRan = false;
    gHarness.runFlag = false;
    gHarness.trafficOn = false;
}
