#pragma once
// The rows of the options screen: for the option kind the options flow is on, the row the movie
// shows (toggle or slider, its labels, row id and selected value, read from the data layer's
// values and the video options), and what applying a changed value writes (data values, video
// options, a telemetry event, and for display options saving them and resetting the display).
// The sources and sinks go through IOptionServices so that the rows are the same in the program
// and in tests.
#include <cstddef>
#include <cstdint>
#include <vector>

class MoxValue;

class IOptionServices {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~IOptionServices() = default;
    // Data-layer values (integers, reals at index 0).
    virtual int32_t GetInt(int32_t id);
    virtual void SetInt(int32_t id, int32_t value);
    virtual float GetReal(int32_t id);
    virtual void SetReal(int32_t id, float value);
    // Video options 1..30 of the display configuration.
    virtual int32_t GetVideo(int32_t id);
    virtual void SetVideo(int32_t id, int32_t value);
    // Whether the display can show a mode of that size.
    virtual bool SupportsMode(uint32_t width, uint32_t height);
    virtual void SelectDisplayMode(uint32_t width, uint32_t height);
    virtual void SaveVideoOptions();
    virtual void ResetDisplay();
    virtual void SendTelemetry(int code, const char* text);
    // The first player's settings object: byte 41 (kind 11), setting 5040 (kind 13), byte 9 (kind 39).
    virtual void SetPlayerSetting(int32_t which, int32_t value) { (void)which, (void)value; }
    // Kind 25: the prop groups 0x80000 hidden or shown again.
    virtual void SetDetailPropsShown(bool shown) { (void)shown; }
    // Kind 23: the world renderer refreshes its detail.
    virtual void RefreshWorldDetail() {}
    // Kind 39: the input device of the active port gets its test call.
    virtual void TestInputDevice() {}
};

namespace FEOptionRows {

enum class RowType : int32_t { kToggle = 0, kSlider = 1 };

struct Row {
    RowType type = RowType::kToggle;
    std::vector<uint32_t> labels; // toggle labels (localised keys); empty for sliders
    int32_t count = 0;            // toggle choices, 100 for sliders (2 for the level row)
    int32_t rowId = 0;
    int32_t selected = 0;
    uint32_t minusLabelKey = 0;   // the level row's decibel labels
    uint32_t plusLabelKey = 0;
};

struct Resolution {
    uint32_t width;
    uint32_t height;
    uint32_t labelKey;
};
// The fourteen resolutions in the order the row offers them.
const std::vector<Resolution>& AllResolutions();
// Those the display supports, in that order.
std::vector<Resolution> SupportedResolutions();

constexpr uint32_t kPercentKey = 0x51A51E38;
constexpr uint32_t kMinusDbKey = 0x519FAC3A;
constexpr uint32_t kPlusDbKey = 0x7669EAB2;

// The row of an option kind with its value read now; false for a kind without a row.
bool BuildRow(int32_t kind, Row* out);
// The row of the online options flow's state 5 or 7 (false for other states).
bool BuildOnlineRow(int32_t onlineState, Row* out);
// The live change of a value ("ValueChanged"): kinds 6, 21 and 39 act at once.
void ValueChanged(int32_t kind, int32_t value);
// Applies a changed value; nothing when it equals the first value. `onlineState` is the online
// options flow's state (-1 without one). Returns whether anything was written.
bool ApplyChangedOption(int32_t kind, int32_t firstValue, int32_t currentValue, int32_t onlineState = -1);

// The options screen's row state while the screen is up: the option kind its flow is on (-1:
// none), the value the row was built with and the value now chosen, the level step of the
// decibel labels (6) and whether a slider row was built. The movie's natives "GetData" and
// "ValueChanged" (command object "cmdOptions") work on it; the flow's accept applies it.
class ScreenRows {
public:
    static constexpr const char* kCommandName = "cmdOptions";
    static constexpr int32_t kLevelStep = 6;
    static constexpr size_t kLabelLimit = 455;

    static ScreenRows& Get();
    // A new row: the flow's option kind and the online options state (-1 without the online
    // options flow); the first and current values are the row's value read now (0 without a row).
    void Begin(int32_t kind, int32_t onlineState = -1);
    // The flow's own change of the value (a pad step on the row): the chosen value and the live
    // changes, as "ValueChanged" does for the movie.
    void Change(int32_t value);
    // {"Data": row}: the row of the kind with its value read now (both values set), or with the
    // chosen value when `useStored`; an empty object for a kind without a row. A new object.
    MoxValue* GetData(bool useStored);
    // The movie's change: the chosen value, the live changes, and {"PercentageLabel": ...}.
    MoxValue* ValueChanged(int32_t value);
    // The accept: what ApplyChangedOption writes for the chosen value.
    bool Apply();

    int32_t Kind() const { return mKind; }
    int32_t FirstValue() const { return mFirst; }
    int32_t CurrentValue() const { return mCurrent; }
    bool SliderBuilt() const { return mSlider; }

private:
    int32_t mKind = -1;
    int32_t mOnlineState = -1;
    int32_t mFirst = 0;
    int32_t mCurrent = 0;
    bool mSlider = false;
};

// The row's data object as the movie reads it ("ToggleData", "id", "Selected", "Type", "length",
// and the slider and level labels). A new object.
MoxValue* BuildRowData(const Row& row, int32_t levelStep);
// Registers "GetData" and "ValueChanged" with the running UI host (once per host).
void RegisterScreenCommands();
// The options flow's hooks: its highlighted item begins the row of its option kind, its own
// value changes reach the row, and its accept applies the row (said on standard output).
void InstallFlowHooks();

} // namespace FEOptionRows
