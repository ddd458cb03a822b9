/*
 * Turns one option of the options screen into a row for the movie, and writes the player's choice
 * back to where that option is kept. BuildRow reads data values and video options through
 * IOptionServices into a Row, BuildRowData turns the Row into script objects, and
 * ApplyChangedOption writes a changed value out. ScreenRows carries the state between those steps:
 * Begin has to set the kind first, because the value it reads is the one Apply later compares
 * with. The movie reaches that state through the cmdOptions natives and the options flow through
 * three hooks, so both edit the same chosen value.
 */
#include "game/frontend/garage/FEOptionRows.h"

#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/online/public/IOnline.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/render/device/eDisplayConfig.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <cstdio>

// ---- the program's sources ----

int32_t IOptionServices::GetInt(int32_t id)
{
    // The result comes back through the pointer, so the zero is what the caller reads if the data
    // layer leaves the variable alone.
    int32_t value = 0;
    Seam<IData>::Get().GetInt(id, &value);
    return value;
}

void IOptionServices::SetInt(int32_t id, int32_t value) { Seam<IData>::Get().SetInt(id, value); }

float IOptionServices::GetReal(int32_t id)
{
    float value = 0.0f;
    Seam<IData>::Get().GetFloat(id, 0, &value);
    return value;
}

void IOptionServices::SetReal(int32_t id, float value) { Seam<IData>::Get().SetFloat(id, 0, value); }

int32_t IOptionServices::GetVideo(int32_t id) { return GetRenderDisplayConfig().GetOption(id); }

void IOptionServices::SetVideo(int32_t id, int32_t value) { GetRenderDisplayConfig().SetOption(id, value); }

bool IOptionServices::SupportsMode(uint32_t width, uint32_t height)
{
    // A result of 0 counts as a match, so the test has to stay >= 0; only a negative result means
    // the size is not supported.
    return GetRenderDisplayConfig().FindDisplayMode(width, height) >= 0;
}

void IOptionServices::SelectDisplayMode(uint32_t width, uint32_t height)
{
    GetRenderDisplayConfig().SelectDisplayMode(width, height, 0);
}

void IOptionServices::SaveVideoOptions() { GetRenderDisplayConfig().SaveOptions(); }

void IOptionServices::ResetDisplay() { GetRenderDisplayConfig().ResetDevice(); }

// The first argument is the same 11 for every option; the code tells the options apart and the
// text carries the value.
void IOptionServices::SendTelemetry(int code, const char* text) { Seam<IOnline>::Get().SendTelemetryEvent(11, code, text); }

namespace FEOptionRows {

namespace {

// Text keys shared by several rows. A Row holds keys, not text; they are looked up when
// BuildRowData makes the movie's object.
constexpr uint32_t kOff = 0x70DFE5C2;
constexpr uint32_t kOn = 0x417B2604;
constexpr uint32_t kLow = 0x70DFDA39;
constexpr uint32_t kMedium = 0x31BFE5C8;
constexpr uint32_t kHigh = 0x8CD8D487;

IOptionServices& Services() { return Seam<IOptionServices>::Get(); }

// The position of a label is the value the row reports back, so the label order has to agree with
// what ApplyChangedOption stores. With off, low, medium, high a selected value of 2 shows medium.
// `selected` is not clamped to the labels.
Row Toggle(std::vector<uint32_t> labels, int32_t rowId, int32_t selected)
{
    Row row;
    row.type = RowType::kToggle;
    // Counted before the move on the next line, which may leave the parameter empty.
    row.count = int32_t(labels.size());
    row.labels = std::move(labels);
    row.rowId = rowId;
    row.selected = selected;
    return row;
}

Row Slider(int32_t rowId, int32_t selected)
{
    Row row;
    row.type = RowType::kSlider;
    // Sliders have no labels, so this count only reaches the movie as the length of an otherwise
    // empty ToggleData.
    row.count = 100;
    row.rowId = rowId;
    row.selected = selected;
    return row;
}

// Truncates instead of rounding: 0.5 gives 50 and 0.759 gives 75.
int32_t Percent(float value) { return int32_t(value * 100.0f); }
// Only an exact 1 selects the second label: a stored 2 gives 0 here, where NotZero would give 1.
// On makes the same test when a value is written.
int32_t Is1(int32_t value) { return value == 1 ? 1 : 0; }
int32_t On(int32_t value) { return value == 1 ? 1 : 0; }
int32_t NotZero(int32_t value) { return value != 0 ? 1 : 0; }
// Video option 5 shows its three choices in reverse order.
int32_t Reverse3(int32_t value) { return value == 0 ? 2 : (value == 2 ? 0 : value); }

} // namespace

// The static is filled on the first call and the reference stays valid afterwards. The order is by
// neither width nor area (1280 x 720 stands before the smaller 1024 x 768), and it decides which
// index each offered mode gets.
const std::vector<Resolution>& AllResolutions()
{
    static const std::vector<Resolution> all = {
        {640, 480, 0x8B583DD3},   {800, 480, 0x1BF814D1},   {800, 600, 0x1BF81C4B},   {1152, 720, 0x7B35FB5F},
        {1280, 720, 0xCF0B8101},  {1024, 768, 0x27607649},  {1440, 900, 0x5FAB603F},  {1280, 960, 0xCF0B8A07},
        {1280, 1024, 0xB0784ECF}, {1680, 1050, 0x617FA2B2}, {1920, 1080, 0x5867B532}, {1600, 1200, 0xF9ADC487},
        {1920, 1200, 0x5867BCAC}, {2560, 1600, 0x4FC5DE31},
    };
    return all;
}

// Asks the display again on each call. An index into the result is not an index into
// AllResolutions: if 800 x 480 is not supported, 800 x 600 moves from 2 to 1.
std::vector<Resolution> SupportedResolutions()
{
    std::vector<Resolution> out;
    for (const Resolution& r : AllResolutions())
        if (Services().SupportsMode(r.width, r.height))
            out.push_back(r);
    return out;
}

// `out` is written only when the result is true. Row ids repeat between kinds (3, 11, 20, 35 and
// 39 all use 0), so an id does not identify the option. The call is not a pure read, since kind 8
// may write a data value.
bool BuildRow(int32_t kind, Row* out)
{
    IOptionServices& s = Services();
    const std::vector<uint32_t> offOn = {kOff, kOn};
    const std::vector<uint32_t> offLowMediumHigh = {kOff, kLow, kMedium, kHigh};
    switch (kind) {
    case 2: *out = Toggle({0x5030D93E, 0x8B1F0D4E}, 6, NotZero(s.GetInt(5061))); return true;
    case 3: *out = Slider(0, Percent(s.GetReal(5012))); return true;
    case 4: *out = Slider(1, Percent(s.GetReal(5008))); return true;
    case 5: {
        // Three steps come from one real: below 0.5 is 0, exactly 0.5 is 1, above it is 2.
        // ApplyChangedOption writes 0.0, 0.5 and 1.0, which a float holds exactly, so the middle
        // step survives being stored and read again.
        const float level = s.GetReal(5018);
        *out = Slider(2, level < 0.5f ? 0 : (level > 0.5f ? 2 : 1));
        // Replaces the 100 that Slider set, because the highest step of this row is 2.
        out->count = 2;
        out->minusLabelKey = kMinusDbKey;
        out->plusLabelKey = kPlusDbKey;
        return true;
    }
    case 6: *out = Slider(3, Percent(s.GetReal(5014))); return true;
    case 7: *out = Toggle(offOn, 4, Is1(s.GetInt(5032))); return true;
    case 8: {
        // The video option leads here and the data value follows. They are brought into line
        // before the row is shown, and the comparison avoids a write when they already agree.
        const int32_t video = s.GetVideo(30);
        if (s.GetInt(5066) != video)
            s.SetInt(5066, video);
        *out = Toggle({kLow, kHigh}, 5, video);
        return true;
    }
    case 11: *out = Toggle({0xF6B4490E, 0x317D3005}, 0, NotZero(s.GetInt(5042))); return true;
    case 12: *out = Toggle({0xBF04A5DE, 0x96EFE30F}, 1, Is1(s.GetInt(5048))); return true;
    case 13: *out = Toggle({0x74A70CDA, 0xD6BEEFD9, 0xAE40CD85, 0x9224C6A8}, 2, s.GetInt(5040)); return true;
    case 14: *out = Toggle({kOff, kOn, 0x85D90364}, 3, s.GetInt(5045)); return true;
    case 15: *out = Toggle(offOn, 4, Is1(s.GetInt(5031))); return true;
    case 16: *out = Toggle(offOn, 5, s.GetInt(5026)); return true;
    case 17: *out = Toggle(offOn, 6, Is1(s.GetInt(5049))); return true;
    case 18: *out = Toggle(offOn, 7, 0); return true;
    case 19: *out = Toggle(offOn, 8, 0); return true;
    case 20: {
        const std::vector<Resolution> modes = SupportedResolutions();
        std::vector<uint32_t> labels;
        int32_t selected = 0;
        // The current mode is found by its area, which works because no two table entries share
        // one; 1280 x 720 gives 921600. The first factor is widened so that the product is made in
        // 64 bits. Without a match the first mode stays selected.
        const int64_t area = int64_t(s.GetVideo(20)) * s.GetVideo(21);
        for (size_t i = 0; i < modes.size(); ++i) {
            labels.push_back(modes[i].labelKey);
            if (int64_t(modes[i].width) * modes[i].height == area)
                selected = int32_t(i);
        }
        *out = Toggle(std::move(labels), 0, selected);
        return true;
    }
    // This option is already kept in slider units, so it does not go through Percent as the reals
    // do.
    case 21: *out = Slider(1, s.GetVideo(11)); return true;
    case 22: *out = Toggle({0x606FBFCD, 0x606FBFCE, 0x606FBFCF, 0x606FBFD0}, 2, s.GetVideo(2)); return true;
    case 23: *out = Toggle({0x358F0FC5, 0x863CBE09, 0x63E87A9B}, 3, s.GetVideo(1)); return true;
    case 24: *out = Toggle(offOn, 4, s.GetVideo(3)); return true;
    case 25: *out = Toggle({kLow, kMedium, kHigh}, 5, s.GetVideo(4)); return true;
    case 26: *out = Toggle(offLowMediumHigh, 6, s.GetVideo(14)); return true;
    case 27: *out = Toggle(offLowMediumHigh, 7, s.GetVideo(26)); return true;
    // Reverse3 swaps 0 and 2 and keeps 1: a stored 0 selects the third label, high, and a stored 2
    // selects low.
    case 28: *out = Toggle({kLow, kMedium, kHigh}, 8, Reverse3(s.GetVideo(5))); return true;
    case 29: *out = Toggle(offLowMediumHigh, 9, s.GetVideo(27)); return true;
    case 30: *out = Toggle({kOff, kLow, kHigh}, 10, s.GetVideo(25)); return true;
    case 31: *out = Toggle(offOn, 11, s.GetVideo(23)); return true;
    case 35: *out = Toggle({kOff, kOn}, 0, Is1(s.GetInt(5044))); return true;
    case 39: *out = Toggle(offOn, 0, Is1(s.GetInt(5030))); return true;
    case 40: *out = Slider(1, s.GetInt(5038)); return true;
    case 41: *out = Slider(2, s.GetInt(5039)); return true;
    default: return false;
    }
}

// Leaves `out` untouched when it returns false. GetData builds into a separate Row, so the kind's
// own row survives in that case.
bool BuildOnlineRow(int32_t onlineState, Row* out)
{
    if (onlineState == 5) {
        *out = Toggle({kOff, kOn}, 0, Is1(Services().GetInt(5023)));
        return true;
    }
    if (onlineState == 7) {
        *out = Toggle({kOff, kOn}, 1, Is1(Services().GetInt(5024)));
        return true;
    }
    return false;
}

// Kinds 6 and 21 are stored while the slider is still moving, before any accept.
// ApplyChangedOption later writes the final value to the same places and adds the telemetry event.
void ValueChanged(int32_t kind, int32_t value)
{
    IOptionServices& s = Services();
    if (kind == 6) {
        s.SetReal(5014, float(value) / 100.0f);
    } else if (kind == 21) {
        s.SetInt(5095, value);
        s.SetVideo(11, value);
    } else if (kind == 39 && value == 1) {
        s.TestInputDevice();
    }
}

// The switch writes the stores of the kind and only notes which telemetry code and whether a
// display reset are due. Those shared effects follow after it, once all values are in place.
bool ApplyChangedOption(int32_t kind, int32_t firstValue, int32_t value, int32_t onlineState)
{
    // The comparison is made in row units, not on the stored value. A real of 0.759 shows as 75,
    // and accepting 75 unchanged leaves 0.759 stored instead of replacing it with 0.75.
    if (value == firstValue)
        return false;
    IOptionServices& s = Services();
    // A negative code means that no event is sent; kinds 40 and 41 leave it so.
    int telemetry = -1;
    // The event carries the row's value unless a case replaces it: kind 11 sends 0 or 1, kinds 25
    // and 28 send the value plus one.
    int32_t telemetryValue = value;
    bool display = false;
    switch (kind) {
    case 2: s.SetInt(5061, On(value)); telemetry = 47; break;
    case 3: s.SetReal(5012, float(value) / 100.0f); telemetry = 43; break;
    case 4: s.SetReal(5008, float(value) / 100.0f); telemetry = 44; break;
    // The reverse of the three steps in BuildRow: 1 becomes 0.5, 2 becomes 1.0, and any other
    // value becomes 0.0.
    case 5: s.SetReal(5018, value == 1 ? 0.5f : (value == 2 ? 1.0f : 0.0f)); telemetry = 46; break;
    case 6: s.SetReal(5014, float(value) / 100.0f); telemetry = 45; break;
    case 7: s.SetInt(5032, On(value)); telemetry = 48; break;
    case 8:
        // Both copies get the same 0 or 1, so BuildRow finds them equal the next time and has
        // nothing to write.
        s.SetInt(5066, NotZero(value));
        s.SetVideo(30, NotZero(value));
        telemetry = 49;
        display = true;
        break;
    case 11:
        s.SetInt(5042, NotZero(value));
        s.SetPlayerSetting(41, NotZero(value));
        telemetry = 35;
        telemetryValue = NotZero(value);
        break;
    case 12: s.SetInt(5048, On(value)); telemetry = 40; break;
    case 13:
        s.SetInt(5040, value);
        s.SetPlayerSetting(5040, value);
        telemetry = 34;
        break;
    case 14: s.SetInt(5045, On(value)); telemetry = 38; break;
    case 15: s.SetInt(5031, On(value)); telemetry = 41; break;
    case 16: s.SetInt(5026, On(value)); telemetry = 42; break;
    case 17:
        s.SetInt(5050, On(value));
        s.SetInt(5051, On(value));
        telemetry = 39;
        break;
    case 20: {
        // Only a choice of the offered list changes the display; any other value is ignored.
        const std::vector<Resolution> modes = SupportedResolutions();
        // This leaves before the online value, the telemetry and the display reset below. The list
        // was just rebuilt, so the index means the mode the row showed only while the display
        // supports the same set of modes.
        if (value < 0 || size_t(value) >= modes.size())
            return false;
        // The data value keeps the list index and the video options keep the real size. BuildRow
        // finds the selection again from the size, not from this index.
        s.SetInt(5079, value);
        s.SetVideo(20, int32_t(modes[size_t(value)].width));
        s.SetVideo(21, int32_t(modes[size_t(value)].height));
        s.SelectDisplayMode(modes[size_t(value)].width, modes[size_t(value)].height);
        telemetry = 50;
        display = true;
        break;
    }
    case 21:
        s.SetInt(5095, value);
        s.SetVideo(11, value);
        telemetry = 56;
        break;
    case 22: s.SetInt(5080, value), s.SetVideo(2, value), telemetry = 55, display = true; break;
    case 23:
        s.SetInt(5081, value);
        s.SetVideo(1, value);
        // Called after the option is written. This kind has the world detail refreshed and does
        // not ask for a display reset.
        s.RefreshWorldDetail();
        telemetry = 58;
        break;
    case 24: s.SetInt(5083, value), s.SetVideo(3, value), telemetry = 59, display = true; break;
    case 25:
        s.SetInt(5084, value);
        s.SetVideo(4, value);
        // Reads the option back, so the write has to come first. Of low 0, medium 1 and high 2,
        // only high shows the props.
        s.SetDetailPropsShown(s.GetVideo(4) > 1);
        telemetry = 60;
        telemetryValue = value + 1;
        display = true;
        break;
    case 26: s.SetInt(5096, value), s.SetVideo(14, value), telemetry = 53, display = true; break;
    case 27: s.SetInt(5097, value), s.SetVideo(26, value), telemetry = 61, display = true; break;
    case 28: {
        // Reverse3 undoes itself, so the mapping that built the row also converts its value back:
        // choosing row 0, low, stores 2. The event reports the row's position plus one, here 1,
        // and not the stored number.
        const int32_t mapped = Reverse3(value);
        s.SetInt(5086, mapped);
        s.SetVideo(5, mapped);
        telemetry = 62;
        telemetryValue = value + 1;
        display = true;
        break;
    }
    case 29: s.SetInt(5087, value), s.SetVideo(27, value), telemetry = 63, display = true; break;
    // The setting lives in video option 25 alone (no data value of its own).
    case 30: s.SetVideo(25, value), telemetry = 52, display = true; break;
    case 31: s.SetInt(5098, value), s.SetVideo(23, value), telemetry = 64, display = true; break;
    case 35: s.SetInt(5044, On(value)); telemetry = 33; break;
    case 39:
        s.SetInt(5030, NotZero(value));
        s.SetPlayerSetting(9, NotZero(value));
        if (value != 0)
            s.TestInputDevice();
        telemetry = 57;
        break;
    case 40: s.SetInt(5038, value); break;
    case 41: s.SetInt(5039, value); break;
    default: break;
    }
    // Comes in addition to the switch: with an online state of 5 or 7 the same value has already
    // gone through the case of `kind`, if it has one.
    if (onlineState == 5)
        s.SetInt(5023, On(value));
    else if (onlineState == 7)
        s.SetInt(5024, On(value));
    if (telemetry >= 0) {
        char text[16];
        // The longest result, -2147483648 with its tilde, takes 12 characters and the terminator,
        // so 16 bytes hold any value.
        std::snprintf(text, sizeof text, "%d~", int(telemetryValue));
        s.SendTelemetry(telemetry, text);
    }
    // Left to the end so that the saved options are complete and the display is reset once,
    // however many options the case wrote.
    if (display) {
        s.SaveVideoOptions();
        s.ResetDisplay();
    }
    return true;
}

// ---- the screen's natives ----

namespace {

// "^" and the localised text of the key, at most 455 characters.
void LabelText(char* out, size_t size, uint32_t key)
{
    // The text is cut to the limit here, before the leading mark is added. Passing it through %s
    // keeps a percent sign in a translation from being read as a format.
    char text[ScreenRows::kLabelLimit + 1];
    std::snprintf(text, sizeof text, "%s", FELocalizer::GetString(key));
    std::snprintf(out, size, "^%s", text);
}

// The localised text is itself the format and `value` fills its placeholder. Formatting starts one
// character in, behind the mark, so one byte less of the buffer is available.
template <typename V>
void FormattedLabel(MoxValue* object, const char* member, uint32_t key, V value)
{
    char text[256];
    text[0] = '^';
    FEFormatStringN(text + 1, sizeof text - 1, FELocalizer::GetString(key), value);
    MoxSetMemberText(object, member, text);
}

MoxValue* OptionsGetData(MoxValue*, int32_t)
{
    bool useStored = false;
    MoxGetArgBool(0, &useStored);
    return ScreenRows::Get().GetData(useStored);
}

MoxValue* OptionsValueChanged(MoxValue*, int32_t)
{
    // An integer argument is tried first, then a real, which is truncated: 42.7 becomes 42. With
    // neither, the call returns undefined and the row state stays as it was.
    int32_t value = 0;
    if (!MoxGetArgInt(0, &value)) {
        float real = 0.0f;
        if (!MoxGetArgFloat(0, &real))
            return MoxValue::GetUndefined();
        value = int32_t(real);
    }
    return ScreenRows::Get().ValueChanged(value);
}

// The natives are plain functions that go to ScreenRows::Get(), so this object holds no row state
// of its own.
class OptionsCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return ScreenRows::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetData", MoxNativeFunction::Create(&OptionsGetData));
        SetMember("ValueChanged", MoxNativeFunction::Create(&OptionsValueChanged));
    }
};

} // namespace

MoxValue* BuildRowData(const Row& row, int32_t levelStep)
{
    MoxObject* data = new MoxObject(MoxVFT_Object, 8);
    MoxObject* toggles = new MoxObject(MoxVFT_Object, row.count + 1);
    MoxSetMemberInt(toggles, "length", row.count);
    if (row.type == RowType::kToggle) {
        // Bounded by both the count and the labels, so a count larger than the label list adds no
        // entries past its end.
        for (int32_t i = 0; i < row.count && size_t(i) < row.labels.size(); ++i) {
            MoxObject* entry = new MoxObject(MoxVFT_Object, 2);
            // Room for the mark, the 455 characters that LabelText lets through, and the
            // terminator: 457 bytes.
            char text[ScreenRows::kLabelLimit + 2];
            LabelText(text, sizeof text, row.labels[size_t(i)]);
            MoxSetMemberText(entry, "Text", text);
            MoxSetMemberInt(entry, "ID", i);
            // Each entry is stored under its decimal index, "0", "1" and so on, which together
            // with "length" lets the script walk it like an array.
            char name[16];
            std::snprintf(name, sizeof name, "%d", int(i));
            MoxSetMember(toggles, name, entry);
        }
    }
    MoxSetMember(data, "ToggleData", toggles);
    MoxSetMemberInt(data, "id", row.rowId);
    MoxSetMemberInt(data, "Selected", row.selected);
    MoxSetMemberInt(data, "Type", int32_t(row.type));
    MoxSetMemberInt(data, "length", 5);
    if (row.type == RowType::kSlider)
        FormattedLabel(data, "PercentageLabel", kPercentKey, row.selected);
    // A zero key means no label. Of the rows built here only kind 5 sets these two keys.
    if (row.minusLabelKey != 0)
        FormattedLabel(data, "MinusDBLabel", row.minusLabelKey, levelStep);
    if (row.plusLabelKey != 0)
        FormattedLabel(data, "PlusDBLabel", row.plusLabelKey, levelStep);
    return data;
}

ScreenRows& ScreenRows::Get()
{
    static ScreenRows rows;
    return rows;
}

// Drops any choice not yet applied. Only the row of the kind is read here; the value of an online
// row reaches the first and current values through GetData(false).
void ScreenRows::Begin(int32_t kind, int32_t onlineState)
{
    mKind = kind;
    mOnlineState = onlineState;
    mFirst = mCurrent = 0;
    mSlider = false;
    Row row;
    if (BuildRow(kind, &row))
        mFirst = mCurrent = row.selected;
}

void ScreenRows::Change(int32_t value)
{
    mCurrent = value;
    // The qualified name is needed: inside the class a plain ValueChanged finds the one-argument
    // member, which hides the free function.
    FEOptionRows::ValueChanged(mKind, value);
}

MoxValue* ScreenRows::GetData(bool useStored)
{
    MoxObject* out = new MoxObject(MoxVFT_Object, 2);
    Row row;
    bool built = BuildRow(mKind, &row);
    // The online options flow's own rows take the place of the kind's row.
    if (Row online; BuildOnlineRow(mOnlineState, &online)) {
        row = online;
        built = true;
    }
    if (!built)
        return out;
    // Suppose the row was built with 30 and 45 is now chosen. With `useStored` the movie gets 45
    // and the first value stays 30, so Apply still sees a change; without it the value is read
    // again and the choice is forgotten.
    if (useStored) {
        row.selected = mCurrent;
    } else {
        mFirst = row.selected;
        mCurrent = row.selected;
    }
    // Only ever set here; Begin clears it for the next row.
    if (row.type == RowType::kSlider)
        mSlider = true;
    MoxSetMember(out, "Data", BuildRowData(row, kLevelStep));
    return out;
}

// The percentage label is made from the value passed in, whatever type of row is up.
MoxValue* ScreenRows::ValueChanged(int32_t value)
{
    Change(value);
    MoxObject* out = new MoxObject(MoxVFT_Object, 1);
    FormattedLabel(out, "PercentageLabel", kPercentKey, value);
    return out;
}

// Does not move the first value, so a second Apply would write everything again unless Begin runs
// in between, as ApplyFlowRow makes sure.
bool ScreenRows::Apply() { return ApplyChangedOption(mKind, mFirst, mCurrent, mOnlineState); }

namespace {

void BeginFlowRow(int32_t kind)
{
    RegisterScreenCommands();
    ScreenRows::Get().Begin(kind);
}

void ChangeFlowRow(int32_t value) { ScreenRows::Get().Change(value); }

bool ApplyFlowRow()
{
    ScreenRows& rows = ScreenRows::Get();
    const int32_t kind = rows.Kind(), first = rows.FirstValue(), current = rows.CurrentValue();
    if (!rows.Apply())
        return false;
    std::printf("front end: options row of option kind %d applied (%d -> %d)\n", int(kind), int(first), int(current));
    std::fflush(stdout);
    // The applied value is the one a later change in this visit is compared with.
    rows.Begin(kind);
    return true;
}

} // namespace

// The hooks are plain function pointers without state, so installing them again just stores the
// same three addresses.
void InstallFlowHooks()
{
    FEFlowHooks& hooks = FEGetFlowHooks();
    hooks.optionRowBegin = &BeginFlowRow;
    hooks.optionRowChanged = &ChangeFlowRow;
    hooks.optionRowApply = &ApplyFlowRow;
}

void RegisterScreenCommands()
{
    FE::RegisterScreenCommands<OptionsCommands>(ScreenRows::kCommandName);
}

} // namespace FEOptionRows
