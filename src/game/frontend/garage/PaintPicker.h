#pragma once
// The paint shop's colour model behind screen 71: the slot tables (which regions of the car can be
// painted), the body and wheel paint groups, the hue wheel of 70 steps with its selector, the
// paints found when the screen opened (for undo), and the colours the player picked per row.
// The picker works on a plain table of paints per ride paint index; the screen moves it to and
// from the showroom ride.
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace PaintPicker {

// The ride's paint indexes 0..11; index 13 stands for every body region at once.
constexpr int kPaintIndexes = 12;
constexpr int kAllBodyRegions = 13;
constexpr int kFrontWheels = 1;
constexpr int kRearWheels = 2;
constexpr int kBodyGroups = 7;
constexpr int kWheelGroups = 3;
constexpr int kMaxRows = 8;
// The wheel's hue steps: the single-precision value nearest 69/360, applied in double precision.
constexpr double kHuePerDegree = 0.19166666269302368;
constexpr float kHuePerDegreeSingle = 0.19166666f;
constexpr float kNone = -1.0f;

constexpr uint32_t kNoBumperFlagKey = 0x66FC1077;
constexpr uint32_t kHeatFactorKey = 0x072CA287;
constexpr const char* kMultipleLabel = "~CUST_PAINT_MULTIPLE";

struct SlotRow {
    int32_t partSlot;
    int32_t paintIndex;
    const char* label;
};

struct Group {
    const char* material;
    const char* label;
};

// The table in use: the 8 rows, without the spoiler row when it cannot be painted, without the
// two bumper rows when the car has no bumpers.
struct SlotTable {
    std::array<SlotRow, kMaxRows> rows{};
    int count = 0;
};
SlotTable ChooseSlotTable(bool noBumpers, bool spoilerPaintable);

const Group& BodyGroup(int index);
const Group& WheelGroup(int index);
// Attrib::StringToKey of the group's material name.
uint32_t BodyGroupKey(int index);
uint32_t WheelGroupKey(int index);
bool IsWheelSlot(int32_t partSlot);

// The wheel angle (degrees) to the hue index: 0 (or any multiple of 360) gives 68, 180 gives
// 34, 90 gives 51. The result is kept within 0..69.
int HueIndexFromAngle(float degrees);
// The same from the movie's text of the angle (0 for a text that is not a number).
int HueIndexFromText(const char* text);
// The wheel angle of a hue index: 360 - index / 0.19166666 (single precision).
float AngleFromHueIndex(int index);
// Selector position <-> saturation and brightness: each |value - 1|.
float SelectorToLevel(float selector);
float LevelToSelector(float level);

// One paint: a group material, a hue index 0..69, saturation and brightness 0..1.
struct Paint {
    uint32_t material = 0;
    int32_t hue = 0;
    float saturation = 0.0f;
    float brightness = 0.0f;
    bool operator==(const Paint&) const = default;
};
using Paints = std::array<std::optional<Paint>, kPaintIndexes>;

struct Picked {
    float angle = kNone;
    float x = kNone;
    float y = kNone;
};

// The picker's state and operations. None of them touches a screen: they answer what the screen
// shows (group texts, callouts) and change the paints the screen writes into the ride.
class Model {
public:
    // Opens on the paints of the car: they become the saved paints (for Revert) of every row.
    Model(const SlotTable& table, const Paints& paints);

    const SlotTable& Table() const { return mTable; }
    const Paints& Current() const { return mPaints; }
    int SelectedRow() const { return mRow; }
    int GroupIndex() const { return mGroup; }
    bool WheelGroupSelected() const { return mWheel; }
    const Picked& PickedColour(int row) const { return mPicked[size_t(row)]; }
    const SlotRow* Row(int row) const;

    // The paint at the row's paint index (null without one, and always for index 13).
    const Paint* RowPaint(int row) const;
    // Some body region's material differs from the first painted one (wheels and 13 not counted).
    bool BodyPaintsDiffer() const;
    // The car has paints at indexes other than 0, 1, 2 (and 13).
    bool HasRegionPaints() const;
    // The label of the group the paint's material belongs to (body group 0 when none matches).
    static const char* GroupLabelOf(const Paint* paint);

    // SelectSlot: the row, the wheel flag, the group of its paint. Returns the group text the
    // screen shows; `showCallout` says whether the sample callout is shown.
    const char* SelectSlot(int row, bool* showCallout);
    // CycleGroup: the next group (3 for wheels, 7 for the body); its label. The paints change as
    // ApplyPaint with the rows' own colours would change them.
    const char* CycleGroup();
    // A paint of the selected group's material on the selected row (row 13: every body index).
    void ApplyPaint(int hue, float saturation, float brightness);
    // The movie's wheel and selector as the row's picked colour (row 13: every non-wheel row).
    void StorePicked(float angle, float x, float y);
    // The paints found at the start on every index the table shows, removing those that were not.
    void Revert();
    // What ShowSlotColour sends: false when the row has nothing to show (a wheel row without paint).
    bool SlotColour(float* angle, float* x, float* y, Paint* paint) const;

private:
    uint32_t SelectedMaterial() const;
    void SetRowPaint(int paintIndex, const Paint& paint);

    SlotTable mTable;
    Paints mPaints;
    std::map<int, Paint> mSaved;
    std::array<Picked, kMaxRows> mPicked{};
    int mRow = 0;
    int mGroup = 0;
    bool mWheel = false;
};

} // namespace PaintPicker
