/*
 * Holds the paint menu's logic: which car parts can be painted, which material groups they offer,
 * and the colours being tried out. A slot table is chosen first and handed to the model with the
 * car's paints; from then on a row number means a position in that table. Selecting a row sets the
 * current row, the wheel flag and the material group, which the later painting, cycling and colour
 * queries all read. Paints are stored by paint index, but picked cursor positions by row. The
 * paints found at construction are remembered so that the changes can be undone.
 */
#include "game/frontend/garage/PaintPicker.h"

#include "game/core/attrib/AttribKey.h"

#include <cmath>
#include <cstdlib>

namespace PaintPicker {

namespace {

// Each row holds a part slot, a paint index and a label. The first two rows share slot 8 and
// differ only in paint index, so a part slot alone does not identify a row.
constexpr SlotRow kAllRows[kMaxRows] = {
    {8, kAllBodyRegions, "~CUST_PAINT_ALL_REGIONS"},
    {8, 0, "~CUST_SLOT_BODY"},
    {78, 7, "~CUST_SLOT_HOOD"},
    {18, 4, "~CUST_REGION_FRONT_BUMPER"},
    {95, kFrontWheels, "~CUST_SLOT_FRONT_WHEELS"},
    {96, kRearWheels, "~CUST_SLOT_REAR_WHEELS"},
    {20, 5, "~CUST_REGION_REAR_BUMPER"},
    {91, 9, "~CUST_SLOT_SPOILER"},
};

constexpr Group kBodyGroupTable[kBodyGroups] = {
    {"body_gloss", "~CUST_PAINT_GROUP_GLOSS"},         {"body_chrome", "~CUST_PAINT_GROUP_CHROME"},
    {"body_matte", "~CUST_PAINT_GROUP_MATTE"},         {"body_metallic", "~CUST_PAINT_GROUP_METALLIC"},
    {"body_candy", "~CUST_PAINT_GROUP_CANDY"},         {"body_iridescent", "~CUST_PAINT_GROUP_IRIDESCENT"},
    {"body_pearl", "~CUST_PAINT_GROUP_PEARL"},
};

constexpr Group kWheelGroupTable[kWheelGroups] = {
    {"wheel_chrome", "~CUST_PAINT_GROUP_CHROME"},
    {"wheel_matte", "~CUST_PAINT_GROUP_MATTE"},
    {"wheel_metallic", "~CUST_PAINT_GROUP_METALLIC"},
};

bool IsBumperSlot(int32_t slot) { return slot == 18 || slot == 20; }

// A paint index the colour of "all body regions" reaches: not the wheels, not 13 itself.
bool IsBodyIndex(int32_t paintIndex)
{
    return paintIndex != kFrontWheels && paintIndex != kRearWheels && paintIndex != kAllBodyRegions;
}

bool IndexOk(int32_t paintIndex) { return paintIndex >= 0 && paintIndex < kPaintIndexes; }

bool Set(float value) { return value != kNone; }

} // namespace

// Rows that do not apply are left out and the rest close up in the same order. Without bumpers the
// front wheels move from row 4 to row 3, so row numbers are valid only for the table they came
// from.
SlotTable ChooseSlotTable(bool noBumpers, bool spoilerPaintable)
{
    SlotTable table;
    for (const SlotRow& row : kAllRows) {
        if (noBumpers && IsBumperSlot(row.partSlot))
            continue;
        if (!spoilerPaintable && row.partSlot == 91)
            continue;
        table.rows[size_t(table.count++)] = row;
    }
    return table;
}

// An index out of range gives group 0, so the reference returned is valid for any number.
const Group& BodyGroup(int index) { return kBodyGroupTable[index >= 0 && index < kBodyGroups ? index : 0]; }
const Group& WheelGroup(int index) { return kWheelGroupTable[index >= 0 && index < kWheelGroups ? index : 0]; }
uint32_t BodyGroupKey(int index) { return Attrib::StringToKey(BodyGroup(index).material); }
uint32_t WheelGroupKey(int index) { return Attrib::StringToKey(WheelGroup(index).material); }
bool IsWheelSlot(int32_t partSlot) { return partSlot == 95 || partSlot == 96; }

int HueIndexFromAngle(float x)
{
    // Converting a float that does not fit the integer type is undefined, so infinities, NaN and
    // huge values become 0 before the cast.
    if (!std::isfinite(x) || std::fabs(x) > 1.0e9f)
        x = 0.0f;
    const int64_t a = static_cast<int64_t>(x);
    // Whole turns are dropped, the fraction is kept and the direction is reversed: 370.5 becomes
    // 10.5 and then 349.5. An angle of -90 gives 450, which is why the result is limited
    // afterwards.
    const float h = std::fabs(360.0f - (static_cast<float>(a % 360) + (x - static_cast<float>(a))));
    const int index = static_cast<int>(static_cast<double>(h) * kHuePerDegree);
    // A negative angle would reach past the wheel's steps: keep the index on the wheel.
    return index < 0 ? 0 : index > 69 ? 69 : index;
}

int HueIndexFromText(const char* text)
{
    if (text == nullptr)
        return HueIndexFromAngle(0.0f);
    // Text that is no number reads as 0, and "inf" or "nan" is caught by the angle check.
    return HueIndexFromAngle(std::strtof(text, nullptr));
}

// Hue index 0 comes back as 360, not 0, because the wheel runs backwards.
float AngleFromHueIndex(int index) { return 360.0f - static_cast<float>(index) / kHuePerDegreeSingle; }
float SelectorToLevel(float selector) { return std::fabs(selector - 1.0f); }
float LevelToSelector(float level) { return std::fabs(1.0f - level); }

// ---- the model ----

Model::Model(const SlotTable& table, const Paints& paints) : mTable(table), mPaints(paints)
{
    // Only painted indexes are saved. One without an entry in mSaved was unpainted at the start,
    // and Revert relies on that.
    for (int r = 0; r < mTable.count; ++r) {
        const int32_t index = mTable.rows[size_t(r)].paintIndex;
        if (IndexOk(index) && mPaints[size_t(index)])
            mSaved[index] = *mPaints[size_t(index)];
    }
}

const SlotRow* Model::Row(int row) const { return row >= 0 && row < mTable.count ? &mTable.rows[size_t(row)] : nullptr; }

// Null for a row outside the table, an index out of range or an unpainted part. Otherwise the
// pointer leads into mPaints, so it sees later changes to that paint.
const Paint* Model::RowPaint(int row) const
{
    const SlotRow* r = Row(row);
    if (r == nullptr || !IndexOk(r->paintIndex) || !mPaints[size_t(r->paintIndex)])
        return nullptr;
    return &*mPaints[size_t(r->paintIndex)];
}

// Compares materials only: two gloss regions of different hues do not differ. Unpainted regions
// are skipped, so fewer than two painted ones answer false.
bool Model::BodyPaintsDiffer() const
{
    const Paint* first = nullptr;
    for (int r = 0; r < mTable.count; ++r) {
        if (!IsBodyIndex(mTable.rows[size_t(r)].paintIndex))
            continue;
        const Paint* paint = RowPaint(r);
        if (paint == nullptr)
            continue;
        if (first == nullptr)
            first = paint;
        else if (paint->material != first->material)
            return true;
    }
    return false;
}

bool Model::HasRegionPaints() const
{
    // Index 0, the body, lies before the start of this loop, so a car with just a body paint
    // answers false.
    for (int i = 3; i < kPaintIndexes; ++i)
        if (mPaints[size_t(i)])
            return true;
    return false;
}

// No paint, or a material outside the body groups, gets the first group's label.
const char* Model::GroupLabelOf(const Paint* paint)
{
    if (paint != nullptr)
        for (int g = 0; g < kBodyGroups; ++g)
            if (BodyGroupKey(g) == paint->material)
                return BodyGroup(g).label;
    return BodyGroup(0).label;
}

uint32_t Model::SelectedMaterial() const { return mWheel ? WheelGroupKey(mGroup) : BodyGroupKey(mGroup); }

const char* Model::SelectSlot(int row, bool* showCallout)
{
    *showCallout = false;
    const SlotRow* r = Row(row);
    // A bad row leaves the earlier selection as it was, with the callout off.
    if (r == nullptr)
        return nullptr;
    mRow = row;
    mWheel = IsWheelSlot(r->partSlot);
    // The group carries over from the previous row, but wheels have only three: body group 5
    // becomes 0, while 1 stays 1. A paint with a known material then overrides it.
    if (mWheel && mGroup > 2)
        mGroup = 0;
    const Paint* paint = RowPaint(row);
    if (paint != nullptr) {
        const int groups = mWheel ? kWheelGroups : kBodyGroups;
        for (int g = 0; g < groups; ++g)
            if ((mWheel ? WheelGroupKey(g) : BodyGroupKey(g)) == paint->material)
                mGroup = g;
    }
    const char* text;
    // The mixed label has to be tested first, since a single group name would not describe regions
    // in different materials. The callout set below is off for the all-regions row and for
    // unpainted wheels, and on for any other row.
    if (r->paintIndex == kAllBodyRegions && BodyPaintsDiffer())
        text = kMultipleLabel;
    else if (!HasRegionPaints() && !mWheel)
        text = GroupLabelOf(paint);
    else
        text = mWheel ? WheelGroup(mGroup).label : BodyGroup(mGroup).label;
    *showCallout = r->paintIndex != kAllBodyRegions && (paint != nullptr || !mWheel);
    return text;
}

void Model::SetRowPaint(int paintIndex, const Paint& paint)
{
    if (paintIndex == kAllBodyRegions) {
        // Spreads the paint over the regions in this car's table only, so a part left out by
        // ChooseSlotTable is not painted here.
        for (int r = 0; r < mTable.count; ++r) {
            const int32_t index = mTable.rows[size_t(r)].paintIndex;
            if (IsBodyIndex(index) && IndexOk(index))
                mPaints[size_t(index)] = paint;
        }
    } else if (IndexOk(paintIndex)) {
        mPaints[size_t(paintIndex)] = paint;
    }
}

void Model::ApplyPaint(int hue, float saturation, float brightness)
{
    const SlotRow* r = Row(mRow);
    if (r == nullptr)
        return;
    // The material comes from the current group, so SelectSlot or CycleGroup decides it before the
    // colour is applied.
    SetRowPaint(r->paintIndex, Paint{SelectedMaterial(), hue, saturation, brightness});
}

const char* Model::CycleGroup()
{
    const SlotRow* r = Row(mRow);
    if (r == nullptr)
        return nullptr;
    // Wraps at the end of the list that fits the row: wheel group 2 goes back to 0, while body
    // group 2 goes on to 3.
    mGroup = (mGroup + 1) % (mWheel ? kWheelGroups : kBodyGroups);
    const char* label = mWheel ? WheelGroup(mGroup).label : BodyGroup(mGroup).label;
    if (r->paintIndex == kAllBodyRegions) {
        // Each body region keeps its own colour in the new material.
        for (int row = 0; row < mTable.count; ++row) {
            const int32_t index = mTable.rows[size_t(row)].paintIndex;
            if (!IsBodyIndex(index) || !IndexOk(index) || !mPaints[size_t(index)])
                continue;
            mPaints[size_t(index)]->material = SelectedMaterial();
        }
        return label;
    }
    const Paint* paint = RowPaint(mRow);
    // An unpainted body region borrows the body's colour and gets a paint of its own from
    // ApplyPaint below. An unpainted wheel has nothing to borrow, so only the group and the label
    // change.
    if (paint == nullptr && !mWheel && mPaints[0])
        paint = &*mPaints[0];
    if (paint == nullptr)
        return label;
    const Paint colour = *paint;
    ApplyPaint(colour.hue, colour.saturation, colour.brightness);
    return label;
}

void Model::StorePicked(float angle, float x, float y)
{
    const SlotRow* r = Row(mRow);
    if (r == nullptr)
        return;
    if (r->paintIndex != kAllBodyRegions) {
        mPicked[size_t(mRow)] = Picked{angle, x, y};
        return;
    }
    // A pick for all regions is copied to every row but the wheels, including the all-regions row
    // itself, so each of them later shows the same cursor.
    for (int row = 0; row < mTable.count; ++row) {
        const int32_t index = mTable.rows[size_t(row)].paintIndex;
        if (index != kFrontWheels && index != kRearWheels)
            mPicked[size_t(row)] = Picked{angle, x, y};
    }
}

void Model::Revert()
{
    for (int r = 0; r < mTable.count; ++r) {
        const int32_t index = mTable.rows[size_t(r)].paintIndex;
        if (!IndexOk(index))
            continue;
        // Indexes with a saved paint get it back; the others are emptied, which removes paint
        // added to a part that had none.
        const auto saved = mSaved.find(index);
        if (saved != mSaved.end())
            mPaints[size_t(index)] = saved->second;
        else
            mPaints[size_t(index)].reset();
    }
}

bool Model::SlotColour(float* angle, float* x, float* y, Paint* out) const
{
    const SlotRow* r = Row(mRow);
    if (r == nullptr)
        return false;
    const Paint* paint = RowPaint(mRow);
    // An unpainted body region shows the body's colour. Wheels do not fall back, and on false the
    // outputs are left unwritten.
    if (paint == nullptr) {
        if (IsWheelSlot(r->partSlot) || !mPaints[0])
            return false;
        paint = &*mPaints[0];
    }
    const Picked& picked = mPicked[size_t(mRow)];
    *angle = Set(picked.angle) ? picked.angle : AngleFromHueIndex(paint->hue);
    // The picked position is used only when both coordinates are set; otherwise both are worked
    // out from the paint, so a saturation of 0.75 puts x at 0.25. The angle is decided separately.
    if (Set(picked.x) && Set(picked.y)) {
        *x = picked.x;
        *y = picked.y;
    } else {
        *x = LevelToSelector(paint->saturation);
        *y = LevelToSelector(paint->brightness);
    }
    *out = *paint;
    return true;
}

} // namespace PaintPicker
