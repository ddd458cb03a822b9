/*
 * Lets the player pick a paint colour for each row of a slot table, shows it on the showroom car
 * and, unless the flow's type is 1, charges cash for it. FEPaintStateManager waits for the car,
 * pushes FEVisualPaint, begins the customisation session and then routes pad and dialog input by
 * mState. FEVisualPaint reads hue and selector values back from the movie as text, hands them to
 * PaintPicker::Model and copies the model's paints to the ride and the session record. The two
 * objects and the movie's native commands find each other through two global pointers, which may
 * be null. The colour wheel is a single shared object that both classes fade or update.
 */
#include "game/frontend/garage/FEVisualPaint.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/Seam.h"
#include "game/engine/frame/FrameTick.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/ColourGradientCustomControl.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/public/IRenderer.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace GarageScreens;

namespace FE {

namespace {

// Set by the constructors and cleared by the destructors, so both are null outside the lifetime of
// their object. Every user of the Get() functions has to test for null, because the flow exists
// before its screen does.
FEVisualPaint* gPaintScreen = nullptr;
FEPaintStateManager* gPaintFlow = nullptr;

// Heat written back to the career record is held in this range; the upper bound keeps the level
// just under 6.
constexpr float kHeatMin = 1.0f;
constexpr float kHeatMax = 5.999f;
constexpr float kZero = 1.1920929e-7f;
// The showroom car is waited for frame by frame, but never for ever.
constexpr int kMaxBlockingFrames = 600;

// Treats tiny stick and trigger values as rest, so float noise does not keep a sound or a movie
// call running.
bool IsZero(float v) { return std::fabs(v) <= kZero; }

// True only when the scene is ready, has a ride to show and the loader is idle. A ride pointer
// alone is not enough, since a load may still be in progress while one is set.
bool ShowroomCarLoaded()
{
    const FECarHeaven* scene = FECarHeaven::Get();
    return scene != nullptr && scene->IsReady() && scene->GetShownRide() != nullptr && !FECarLoader::Get().IsLoading();
}

// Numbers go to the movie as text, so floats are formatted here. snprintf truncates to the buffer
// size and still terminates the text.
void FloatText(char* out, size_t size, const char* format, float value)
{
    std::snprintf(out, size, format, static_cast<double>(value));
}

} // namespace

// The wheel is built on the first call and then outlives every screen, so its preview and fade
// state carry over from one visit to the next until they are overwritten.
ColourGradientCustomControl& PaintColourWheel()
{
    static ColourGradientCustomControl wheel;
    return wheel;
}

// ---- the screen ----

FEVisualPaint::FEVisualPaint(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gPaintScreen = this;
    const RideInfo* ride = nullptr;
    if (FECarHeaven* scene = FECarHeaven::Get()) {
        // Blocks for up to kMaxBlockingFrames frames while the car loads. The wait can run out, so
        // ride may still be null afterwards and the lines below have to cope with that.
        for (int frame = 0; frame < kMaxBlockingFrames && !ShowroomCarLoaded(); ++frame)
            ServiceBlockingFrame();
        ride = scene->GetShownRide();
    }
    // With no ride the model starts with every paint empty, and TableForRide treats the spoiler as
    // paintable.
    const PaintPicker::Paints paints = ride != nullptr ? PaintsOfRide(*ride) : PaintPicker::Paints{};
    mModel = std::make_unique<PaintPicker::Model>(TableForRide(ride), paints);
    UpdateHeat();
}

// Works out the heat before and after a paint job. With a factor of 0.5, level 3 becomes 1.5,
// while level 1.5 would give 0.75 and is raised to 1. Without a heat record both fields keep their
// values. The constructor calls this first, and OnEnterComplete calls it again once the session
// has begun.
void FEVisualPaint::UpdateHeat()
{
    const FECareerRecord* heat = CustomizationSession::Get().GetHeatRecord();
    if (heat == nullptr)
        return;
    mHeatNow = std::clamp(heat->level, kHeatMin, kHeatMax);
    mHeatAfter = std::max(1.0f, mHeatNow * Seam<IGaragePartTables>::Get().GetHeatFactor(PaintPicker::kHeatFactorKey));
}

FEVisualPaint::~FEVisualPaint()
{
    // Clears the pointer only if it still names this screen, so destroying an old screen does not
    // unhook a newer one.
    if (gPaintScreen == this)
        gPaintScreen = nullptr;
}

FEVisualPaint* FEVisualPaint::Get() { return gPaintScreen; }

// Reads a one-byte flag from the car's attributes. A missing collection, a missing or empty
// attribute, or a type under one byte counts as "has bumpers"; the length and size tests must come
// before the byte is read.
bool FEVisualPaint::CarHasNoBumpers(const FECarRecord& car)
{
    Attrib::Collection* collection = Attrib::FindCollection(Attrib::Gen::car::kClassKey, car.vehicleKey);
    if (collection == nullptr)
        return false;
    const Attrib::Instance holder(collection, nullptr);
    const Attrib::Attribute flag = holder.Get(PaintPicker::kNoBumperFlagKey);
    if (!flag.IsValid() || flag.GetLength() == 0 || flag.GetTypeDesc().GetSize() < 1)
        return false;
    const auto* value = static_cast<const uint8_t*>(flag.GetElementPointer(0));
    return value != nullptr && *value != 0;
}

// No spoiler, or an invalid part, returns true, so the table is narrowed only when a spoiler is
// fitted whose model is absent or not streamed in.
bool FEVisualPaint::SpoilerPaintable(const RideInfo& ride)
{
    const CarPart* spoiler = ride.GetInstalledPart(91);
    if (spoiler == nullptr || spoiler->valid == 0)
        return true;
    // An installed spoiler is painted only when its model is loaded.
    const uint32_t model = spoiler->GetModelNameHash(0, 0, 0);
    return model != 0 && Seam<ICarPartCollections>::Get().IsModelStreamed(model);
}

// The slot table depends on two facts, bumpers and spoiler. If the database, scene or car record
// is missing, the car is taken to have bumpers.
PaintPicker::SlotTable FEVisualPaint::TableForRide(const RideInfo* ride)
{
    const FECarHeaven* scene = FECarHeaven::Get();
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr && scene != nullptr ? db->GetCarRecord(scene->GetShownCarHandle()) : nullptr;
    const bool noBumpers = car != nullptr && CarHasNoBumpers(*car);
    const bool spoiler = ride == nullptr || SpoilerPaintable(*ride);
    return PaintPicker::ChooseSlotTable(noBumpers, spoiler);
}

// Indexes without a paint stay empty, which is different from a paint with zero values. The
// initialiser is positional: swatchIndex becomes the hue, amount the saturation and finish the
// brightness, the reverse of the mapping in StorePaintsAndShow.
PaintPicker::Paints FEVisualPaint::PaintsOfRide(const RideInfo& ride)
{
    PaintPicker::Paints paints{};
    for (int i = 0; i < PaintPicker::kPaintIndexes; ++i)
        if (const CarPaint* paint = ride.GetPaint(i))
            paints[size_t(i)] = PaintPicker::Paint{paint->paint.GetCollectionKey(), paint->swatchIndex, paint->amount,
                                                   paint->finish};
    return paints;
}

int FEVisualPaint::ReadHueIndex()
{
    char text[64] = {};
    CallScreenFunction("GetCurrentHue", text, sizeof text, 0);
    return PaintPicker::HueIndexFromText(text);
}

// The movie owns the selector position, so it is asked for both coordinates. The buffers start
// zeroed, and strtof turns an empty text into 0, so a call that writes nothing reads as 0.
void FEVisualPaint::ReadSelector(float* x, float* y)
{
    char s[64] = {}, b[64] = {};
    CallScreenFunction("GetCurrentSaturation", s, sizeof s, 0);
    CallScreenFunction("GetCurrentBrightness", b, sizeof b, 0);
    *x = std::strtof(s, nullptr);
    *y = std::strtof(b, nullptr);
}

// The model decides both the group text and whether the sample callout applies to the row. A null
// text means nothing was selected, and the movie is left as it is.
void FEVisualPaint::SelectSlot(int32_t row)
{
    if (FECarHeaven::Get() == nullptr || FECarHeaven::Get()->GetShownRide() == nullptr)
        return;
    bool callout = false;
    const char* text = mModel->SelectSlot(row, &callout);
    if (text == nullptr)
        return;
    CallScreenFunction("SetGroupText", nullptr, 0, 1, text);
    CallScreenFunction(callout ? "ShowSampleCallout" : "HideSampleCallout", nullptr, 0, 0);
}

// Only part slots 18, 20, 78 and 91 can be locked, and only while a valid part is installed there
// with bit 0 of materialOptions set. Any other slot, or a missing row or ride, counts as unlocked.
bool FEVisualPaint::RegionLocked() const
{
    const PaintPicker::SlotRow* row = mModel->Row(mModel->SelectedRow());
    const FECarHeaven* scene = FECarHeaven::Get();
    if (row == nullptr || scene == nullptr || scene->GetShownRide() == nullptr)
        return false;
    const int32_t slot = row->partSlot;
    if (slot != 18 && slot != 20 && slot != 78 && slot != 91)
        return false;
    const CarPart* part = scene->GetShownRide()->GetInstalledPart(slot);
    return part != nullptr && part->valid != 0 && (part->materialOptions & 1u) != 0;
}

// A locked region sends the flow to its message state and leaves the model alone. A null label
// from the model means there was no change, so the car is not rebuilt.
void FEVisualPaint::CycleGroup()
{
    if (RegionLocked()) {
        if (FEPaintStateManager* flow = FEPaintStateManager::Get())
            flow->SetStateAndEnter(FEPaintStateManager::kStateLocked);
        return;
    }
    if (const char* label = mModel->CycleGroup()) {
        CallScreenFunction("SetGroupText", nullptr, 0, 1, label);
        StorePaintsAndShow();
    }
}

// The one route from the model to the car: it writes all paint indexes to a copy of the shown ride
// and to the session record, then shows the copy. Both are written in the same loop so that they
// agree. With no shown ride it returns before touching either.
void FEVisualPaint::StorePaintsAndShow()
{
    FECarHeaven* scene = FECarHeaven::Get();
    if (scene == nullptr || scene->GetShownRide() == nullptr)
        return;
    RideInfo ride(*scene->GetShownRide());
    FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
    const PaintPicker::Paints& paints = mModel->Current();
    for (int i = 0; i < PaintPicker::kPaintIndexes; ++i) {
        const auto& paint = paints[size_t(i)];
        if (paint)
            ride.SetPaint(i, paint->material, static_cast<uint32_t>(paint->hue), paint->saturation, paint->brightness);
        else
            ride.StorePaint(i, nullptr);
        // Without a customisation record the ride is still repainted; only the stored copy is
        // skipped.
        if (record == nullptr)
            continue;
        record->data.paintSet[i] = paint ? 1 : 0;
        FEPaintEntry& entry = record->data.paintEntries[i];
        // Resets the entry first, so an index that has lost its paint keeps no old key or shades.
        entry = FEPaintEntry{};
        if (paint) {
            entry.paintKey = paint->material;
            entry.swatch = static_cast<uint8_t>(paint->hue);
            entry.shadeA = paint->saturation;
            entry.shadeB = paint->brightness;
        }
    }
    scene->ShowRide(&ride);
}

// Fills the screen when it opens: camera, group label, car details, then the picker. When the body
// paints differ, the label for multiple paints replaces that of the selected row.
void FEVisualPaint::ShowCarInfo()
{
    const PaintPicker::SlotRow* row = mModel->Row(mModel->SelectedRow());
    if (FECarHeaven* scene = FECarHeaven::Get(); scene != nullptr && row != nullptr)
        scene->SetSlotCameraById(row->partSlot);
    const char* group = mModel->BodyPaintsDiffer() ? PaintPicker::kMultipleLabel
                                                   : PaintPicker::Model::GroupLabelOf(mModel->RowPaint(mModel->SelectedRow()));
    CallScreenFunction("SetGroupText", nullptr, 0, 1, group);
    if (const FECarRecord* car = CustomizationSession::Get().GetCarRecord()) {
        char name[128], tier[64], value[16];
        NameText(name, sizeof name, CarDisplayNameKey(*car));
        TierClassText(tier, sizeof tier, car->flags);
        // Prefixes the tier with a caret for the movie, so tier 2 is sent as "^2".
        std::snprintf(value, sizeof value, "^%d", Seam<IDALCarData>::Get().Tier(*car));
        CallScreenFunction("UpdateCarInfo", nullptr, 0, 3, name, tier, value);
    }
    TogglePicker();
    // TogglePicker has set only the preview's saturation and brightness, so the hue is read
    // separately.
    PaintColourWheel().preview.hue = static_cast<uint8_t>(ReadHueIndex());
    PaintColourWheel().preview.Clamp();
}

// mPickerShown is flipped here and not read from the movie, so the two agree only if the movie's
// picker is toggled through this method. While a dialog is up neither changes.
void FEVisualPaint::TogglePicker()
{
    if (FEDialogScreenActive() != nullptr)
        return;
    CallScreenFunction("TogglePicker", nullptr, 0, 0);
    mPickerShown = mPickerShown != 0 ? 0 : 1;
    float x = 0.0f, y = 0.0f;
    ReadSelector(&x, &y);
    ColourWheelPreview& preview = PaintColourWheel().preview;
    preview.saturation = PaintPicker::SelectorToLevel(x);
    preview.brightness = PaintPicker::SelectorToLevel(y);
    preview.Clamp();
}

// Runs the other way from ApplyColour: the colour held for the selected slot moves the movie's
// wheel and selector, and the preview follows. A slot without a colour leaves them untouched.
void FEVisualPaint::ShowSlotColour()
{
    float angle = 0.0f, x = 0.0f, y = 0.0f;
    PaintPicker::Paint paint;
    if (!mModel->SlotColour(&angle, &x, &y, &paint))
        return;
    char a[64], sx[32], sy[32];
    FloatText(a, sizeof a, "%.8f", angle);
    FloatText(sx, sizeof sx, "%f", x);
    FloatText(sy, sizeof sy, "%f", y);
    CallScreenFunction("SetRotation", nullptr, 0, 1, a);
    CallScreenFunction("SetSelector", nullptr, 0, 2, sx, sy);
    ColourWheelPreview& preview = PaintColourWheel().preview;
    // The clamp must come before the narrowing cast: a hue of 300 would otherwise wrap to 44, and
    // -1 to 255.
    preview.hue = static_cast<uint8_t>(std::clamp(paint.hue, 0, 69));
    preview.saturation = paint.saturation;
    preview.brightness = paint.brightness;
    preview.Clamp();
}

// Paints the selected row with the colour under the picker. It returns false if the region is
// locked, in which case the flow has already changed state, or if a showroom car is still loading.
bool FEVisualPaint::ApplyColour()
{
    if (RegionLocked()) {
        if (FEPaintStateManager* flow = FEPaintStateManager::Get())
            flow->SetStateAndEnter(FEPaintStateManager::kStateLocked);
        return false;
    }
    const FECarHeaven* scene = FECarHeaven::Get();
    if (scene != nullptr && !ShowroomCarLoaded())
        return false;
    char angleText[64] = {};
    CallScreenFunction("GetCurrentHue", angleText, sizeof angleText, 0);
    float x = 0.0f, y = 0.0f;
    ReadSelector(&x, &y);
    // The raw angle and selector position are stored beside the converted paint. The same text
    // gives both the angle and the hue index, so the two come from one reading of the wheel.
    mModel->StorePicked(std::strtof(angleText, nullptr), x, y);
    mModel->ApplyPaint(PaintPicker::HueIndexFromText(angleText), PaintPicker::SelectorToLevel(x),
                       PaintPicker::SelectorToLevel(y));
    StorePaintsAndShow();
    const PaintPicker::SlotRow* row = mModel->Row(mModel->SelectedRow());
    if (row != nullptr && PaintPicker::IsWheelSlot(row->partSlot))
        CallScreenFunction("ShowSampleCallout", nullptr, 0, 0);
    return true;
}

// Undoing the model alone would leave the new colours on the car and in the record, so the
// reverted paints are stored again.
void FEVisualPaint::Revert()
{
    mModel->Revert();
    StorePaintsAndShow();
}

// Runs once a frame while picking. Movement is scaled by frame time, so speed does not depend on
// frame rate: a trigger value of 1 for 1/60 s turns the wheel by 2.5, and a stick value of 1 moves
// the selector by about 1.67.
void FEVisualPaint::Update()
{
    mInput.Poll();
    const float frame = GarageScreens::FrameSeconds();
    const float r = (mInput.rightTrigger - mInput.leftTrigger) * 150.0f * frame;
    // Tests each trigger and not their difference, so two triggers held equally give a rotation of
    // 0 but still count as turning. mRotateSound makes the start and stop sounds play once per
    // change, not every frame.
    if (IsZero(mInput.rightTrigger) && IsZero(mInput.leftTrigger)) {
        if (mRotateSound != 0) {
            mRotateSound = 0;
            FEUISoundTable::PlaySoundByName("SOUND_ROTATE_STOP");
        }
    } else {
        if (mRotateSound == 0) {
            mRotateSound = 1;
            FEUISoundTable::PlaySoundByName("SOUND_ROTATE_START");
        }
        char text[32];
        FloatText(text, sizeof text, "%f", r);
        CallScreenFunction("RotatePicker", nullptr, 0, 1, text);
        // The movie performs the rotation, so the resulting hue is read back after the call.
        PaintColourWheel().preview.hue = static_cast<uint8_t>(ReadHueIndex());
    }
    if (IsZero(mInput.stickX) && IsZero(mInput.stickY)) {
        if (mSliderSound != 0) {
            mSliderSound = 0;
            FEUISoundTable::PlaySoundByName("SOUND_SLIDER_STOP");
        }
        // With the stick at rest the selector has not moved, so the preview's saturation and
        // brightness need no new reading.
        return;
    }
    char sx[32], sy[32];
    FloatText(sx, sizeof sx, "%f", mInput.stickX * 100.0f * frame);
    FloatText(sy, sizeof sy, "%f", mInput.stickY * 100.0f * frame);
    CallScreenFunction("MoveSelector", nullptr, 0, 2, sx, sy);
    if (mSliderSound == 0) {
        mSliderSound = 1;
        FEUISoundTable::PlaySoundByName("SOUND_START");
    }
    float x = 0.0f, y = 0.0f;
    ReadSelector(&x, &y);
    ColourWheelPreview& preview = PaintColourWheel().preview;
    preview.saturation = PaintPicker::SelectorToLevel(x);
    preview.brightness = PaintPicker::SelectorToLevel(y);
    preview.Clamp();
}

// ---- the natives ----

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

// Returns an array-like object: keys "0", "1" and so on, plus a hand-set "length". Each id is the
// table row that the movie passes back to SelectSlot.
MoxValue* PaintGetSlotInfo(MoxValue*, int32_t)
{
    FEVisualPaint* screen = FEVisualPaint::Get();
    if (screen == nullptr)
        return Undefined();
    const PaintPicker::SlotTable& table = screen->Model().Table();
    MoxObject* list = new MoxObject(MoxVFT_Object, 8);
    for (int r = 0; r < table.count; ++r) {
        MoxObject* item = new MoxObject(MoxVFT_Object, 4);
        MoxSetMemberInt(item, "id", r);
        MoxSetMemberText(item, "text", table.rows[size_t(r)].label);
        MoxSetMemberText(item, "type", "Paint Slot");
        MoxSetMember(list, std::to_string(r).c_str(), item);
    }
    MoxSetMemberInt(list, "length", table.count);
    return list;
}

// Checks the argument and the row before acting, as both come from the movie. The camera is then
// moved to the part the row stands for.
MoxValue* PaintSelectSlot(MoxValue*, int32_t)
{
    FEVisualPaint* screen = FEVisualPaint::Get();
    int32_t row = -1;
    if (screen == nullptr || !MoxGetArgInt(0, &row))
        return Undefined();
    const PaintPicker::SlotRow* slot = screen->Model().Row(row);
    if (slot == nullptr)
        return Undefined();
    screen->SelectSlot(row);
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetSlotCameraById(slot->partSlot);
    return Undefined();
}

MoxValue* PaintCycleGroup(MoxValue*, int32_t)
{
    if (FEVisualPaint* screen = FEVisualPaint::Get())
        screen->CycleGroup();
    return Undefined();
}

MoxValue* PaintFadingFront(MoxValue*, int32_t)
{
    PaintColourWheel().StartFadeIn(FEVisualPaint::kFadeRate);
    return Undefined();
}

MoxValue* PaintFadingBack(MoxValue*, int32_t)
{
    PaintColourWheel().StartFadeOut(FEVisualPaint::kFadeRate);
    return Undefined();
}

// Binds the names the movie calls to the functions above. Renaming a string here breaks the
// movie's call even though the code still compiles.
class PaintCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEVisualPaint::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetSlotInfo", MoxNativeFunction::Create(&PaintGetSlotInfo));
        SetMember("SelectSlot", MoxNativeFunction::Create(&PaintSelectSlot));
        SetMember("CycleGroup", MoxNativeFunction::Create(&PaintCycleGroup));
        SetMember("FadingFront", MoxNativeFunction::Create(&PaintFadingFront));
        SetMember("FadingBack", MoxNativeFunction::Create(&PaintFadingBack));
    }
};

MoxMenuScreen* MakePaintScreen(int32_t screenId, const char* movieName) { return new FEVisualPaint(screenId, movieName); }

} // namespace

void FEVisualPaint::RegisterScreenCommands()
{
    // The FE:: qualifier is needed: inside this method the bare name would find the member
    // function itself and not the template.
    FE::RegisterScreenCommands<PaintCommands>(FEVisualPaint::kCommandName);
}

void RegisterPaintScreen()
{
    FEScreenTable::Register(FEVisualPaint::kScreenId, FEVisualPaint::kMovie, &MakePaintScreen);
}

// ---- the flow ----

FEPaintStateManager::FEPaintStateManager(int32_t type) : FEStateManager(type)
{
    // The sound context pushed below is popped in the destructor, so the two must stay paired.
    gPaintFlow = this;
    FEUISoundTable::PushContext(bStringHash("paint"));
}

// Restores what the flow changed in the showroom and the tree menu. The A button is shown again in
// case the flow ended while waiting for the car, when Update had hidden it.
FEPaintStateManager::~FEPaintStateManager()
{
    if (FECarHeaven* scene = FECarHeaven::Get()) {
        scene->SetCustomizing(false);
        scene->SelectDefaultCamera();
    }
    Call(kTreeScreen, "HideRotateCamera");
    Call(kTreeScreen, "ShowHelpButton", "A", "true");
    FEUISoundTable::PopContext();
    if (gPaintFlow == this)
        gPaintFlow = nullptr;
}

FEPaintStateManager* FEPaintStateManager::Get() { return gPaintFlow; }

// The cast drops the fraction, so a product of 1234.9 costs 1234.
int32_t FEPaintStateManager::PriceOf(uint32_t basePrice)
{
    return static_cast<int32_t>(static_cast<double>(basePrice) * kPriceFraction);
}

// The list is used only to see whether any car qualifies; with none the flow ends at once.
// Otherwise mWaitingForCar leaves it to Update to push the screen.
void FEPaintStateManager::Start()
{
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    list.flagMask = 0x000F0002;
    list.minTier = 1;
    list.Execute();
    if (list.results.empty()) {
        Finish();
        return;
    }
    Seam<IRenderer>::Get().SetShowroomRenderMode(1);
    Call(kTreeScreen, "ShowRotateCamera");
    mWaitingForCar = 1;
}

// Has two phases: first wait for the car and push the screen, then forward frames to the screen.
// Input reaches the screen only while picking with no dialog open.
void FEPaintStateManager::Update()
{
    if (mWaitingForCar != 0) {
        if (!ShowroomCarLoaded()) {
            SetState(kStateWaitingForCar);
            Call(kTreeScreen, "ShowHelpButton", "A", "false");
            Call(kTreeScreen, "ShowHelpButton", "RS", "false");
            // OnPadBack can set mCancelWait while frames are serviced inside this loop, which ends
            // the wait early. If the frame limit is reached instead, the screen is pushed anyway.
            for (int frame = 0; frame < kMaxBlockingFrames && !ShowroomCarLoaded() && mCancelWait == 0; ++frame)
                ServiceBlockingFrame();
            Call(kTreeScreen, "ShowHelpButton", "A", "true");
            Call(kTreeScreen, "ShowHelpButton", "RS", "true");
        }
        // After a cancel the flow is already finishing, so the screen must not be pushed.
        if (mCancelWait == 0) {
            mWaitingForCar = 0;
            PushScreenWithState(FEVisualPaint::kScreenId, kStateEntering, -1);
        }
        return;
    }
    FEVisualPaint* screen = FEVisualPaint::Get();
    if (mState == kStatePicking && screen != nullptr && FEDialogScreenActive() == nullptr)
        screen->Update();
}

// Order matters here: the session must begin before the heat and car records are read from it, and
// kStatePicking comes last because the input handlers ignore the pad until then.
void FEPaintStateManager::OnEnterComplete()
{
    if (mState != kStateEntering)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    if (const FECarHeaven* scene = FECarHeaven::Get())
        session.Begin(scene->GetShownCarHandle());
    FEVisualPaint* screen = FEVisualPaint::Get();
    if (screen != nullptr) {
        screen->UpdateHeat();
        screen->ShowCarInfo();
    }
    if (const FECarRecord* car = session.GetCarRecord()) {
        if (screen != nullptr && session.GetHeatRecord() != nullptr) {
            char now[32], after[32];
            FloatText(now, sizeof now, "%f", screen->HeatNow());
            FloatText(after, sizeof after, "%f", screen->HeatAfter());
            screen->CallScreenFunction("SetHeat", nullptr, 0, 1, now);
            screen->CallScreenFunction("SetHeatDelta", nullptr, 0, 1, after);
        }
        mPrice = PriceOf(static_cast<uint32_t>(Seam<IDALCarData>::Get().FrontEndPrice(*car)));
    }
    PaintColourWheel().StartFadeIn(FEVisualPaint::kFadeRate);
    SetState(kStatePicking);
}

// Applies the picked colour and logs the change. It can be repeated to try several colours; no
// cash is taken until Purchase.
void FEPaintStateManager::Accept()
{
    if (mState != kStatePicking)
        return;
    FEVisualPaint* screen = FEVisualPaint::Get();
    if (screen == nullptr)
        return;
    // What the selected row paints (the whole-body row: the body's first paint), before and after.
    auto shown = [screen]() -> std::optional<PaintPicker::Paint> {
        const PaintPicker::SlotRow* slot = screen->Model().Row(screen->Model().SelectedRow());
        const int index = slot == nullptr || slot->paintIndex == 13 ? 0 : slot->paintIndex;
        if (index < 0 || size_t(index) >= screen->Model().Current().size())
            return std::nullopt;
        return screen->Model().Current()[size_t(index)];
    };
    // Taken by value before ApplyColour, which overwrites the model's paint.
    const std::optional<PaintPicker::Paint> before = shown();
    if (!screen->ApplyColour() || mState != kStatePicking)
        return;
    if (const std::optional<PaintPicker::Paint> now = shown()) {
        const PaintPicker::SlotRow* slot = screen->Model().Row(screen->Model().SelectedRow());
        char from[80] = "no paint";
        if (before)
            std::snprintf(from, sizeof from, "hue %d, saturation %.2f, brightness %.2f", int(before->hue),
                          double(before->saturation), double(before->brightness));
        std::printf("garage: painted %s: hue %d, saturation %.2f, brightness %.2f (was %s)\n",
                    slot != nullptr && slot->label != nullptr ? slot->label : "the car", int(now->hue),
                    double(now->saturation), double(now->brightness), from);
        std::fflush(stdout);
    }
    // The purchase option is shown for the first colour only. From then on this flag makes back
    // ask before leaving and enables button 4.
    if (mColourApplied == 0) {
        mColourApplied = 1;
        screen->CallScreenFunction("ShowPurchaseOption", nullptr, 0, 0);
    }
}

void FEPaintStateManager::OnPadButton3()
{
    if (FEVisualPaint* screen = FEVisualPaint::Get(); screen != nullptr && mState == kStatePicking)
        screen->ShowSlotColour();
}

// Works only after a colour has been applied. Type 1 leaves without a charge; otherwise cash equal
// to the price is enough, so 500 in hand buys paint costing 500.
void FEPaintStateManager::OnPadButton4()
{
    if (mState != kStatePicking || mColourApplied == 0)
        return;
    if (mType == 1) {
        Finish();
        return;
    }
    SetStateAndEnter(GetInt(kValueCash, 0) >= mPrice ? kStatePurchase : kStateNoCash);
}

void FEPaintStateManager::OnPadBack()
{
    if (mState == kStateWaitingForCar) {
        // Must be set so that the wait loop in Update stops and does not push the screen after
        // this exit.
        mCancelWait = 1;
        Finish();
        return;
    }
    if (mState != kStatePicking)
        return;
    if (mColourApplied == 0)
        Finish();
    else
        SetStateAndEnter(mType == 1 ? kStateKeep : kStateDiscard);
}

// Remembers whether colours were applied when the pause flow opened. If the flow is left from
// there, OnExitComplete reverts them and Finish does not mark the car as changed; if the player
// returns, OnChildExited clears the note.
void FEPaintStateManager::OnPadStart()
{
    if (mState == kStateWaitingForCar || mState == -1 || FEDialogScreenActive() != nullptr || FEIsPauseFlowUp())
        return;
    mPausedWithColour = mColourApplied;
    mPaused = 1;
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetCustomizing(mColourApplied != 0);
    PushChildManager(FECreatePauseFlow(1), mState);
}

void FEPaintStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

void FEPaintStateManager::OnChildExited(int32_t)
{
    if (mPaused != 0) {
        mPaused = 0;
        mPausedWithColour = 0;
    }
}

// mPausedWithColour is still set only when the exit came without a return from the pause flow.
void FEPaintStateManager::OnExitComplete()
{
    if (mPausedWithColour != 0)
        if (FEVisualPaint* screen = FEVisualPaint::Get())
            screen->Revert();
}

// Checks cash again before charging. Heat is written before Finish because the new value is held
// by the screen, and it is clamped because HeatAfter has only a lower bound.
void FEPaintStateManager::Purchase()
{
    if (GetInt(kValueCash, 0) < mPrice) {
        LeaveScreenAndReenter(kStateNoCash, 1);
        return;
    }
    if (FECareerRecord* heat = CustomizationSession::Get().GetHeatRecord())
        if (const FEVisualPaint* screen = FEVisualPaint::Get())
            heat->level = std::clamp(screen->HeatAfter(), 1.0f, 5.999f);
    // Read before AddInt so that the log can show the balance before and after.
    const int32_t cash = GetInt(kValueCash, 0);
    AddInt(kValueCash, -mPrice);
    std::printf("garage: paint bought for %d (cash %d -> %d)\n", int(mPrice), int(cash), int(GetInt(kValueCash, 0)));
    std::fflush(stdout);
    mPurchaseSound = 1;
    Finish();
}

// Common way out for cancel, discard, keep and purchase. It does not undo paint, so callers that
// drop the colours must call Revert first.
void FEPaintStateManager::Finish()
{
    PaintColourWheel().StartFadeOut(FEVisualPaint::kFadeRate);
    if (mColourApplied != 0 && mPausedWithColour == 0)
        if (FECarsStateManager* garage = FECarsStateManager::Get())
            garage->SetCarChanged();
    ExitToParent();
}

// The meaning of a button depends on mState. In the keep dialog 0 keeps the paint, 1 reverts it
// and anything else returns to picking; in the discard and purchase dialogs 1 confirms. These
// numbers must match the button order set up in EnterState.
void FEPaintStateManager::OnDialogButton(int32_t button)
{
    FEVisualPaint* screen = FEVisualPaint::Get();
    switch (mState) {
    case kStatePicking:
        if (static_cast<uint32_t>(button) == bStringHash("accept"))
            Accept();
        return;
    case kStateDiscard:
        if (button == 1) {
            if (screen != nullptr)
                screen->Revert();
            Finish();
        } else {
            CloseDialogToState(*this, kStatePicking);
        }
        return;
    case kStatePurchase:
        if (button == 1)
            Purchase();
        else
            CloseDialogToState(*this, kStatePicking);
        return;
    case kStateKeep:
        if (button == 0) {
            mPurchaseSound = 1;
            Finish();
        } else if (button == 1) {
            if (screen != nullptr)
                screen->Revert();
            Finish();
        } else {
            CloseDialogToState(*this, kStatePicking);
        }
        return;
    case kStateNoCash:
    case kStateLocked: CloseDialogToState(*this, kStatePicking); return;
    default: return;
    }
}

// Plays the sound requested by Purchase or by keeping the paint, once the screen is gone. The flag
// is cleared first so it plays once per request.
void FEPaintStateManager::OnScreenDestructed(int32_t)
{
    if (mPurchaseSound != 0) {
        mPurchaseSound = 0;
        PlayGlobalSound("CARS_SIDEBAR_PURCHASE");
    }
}

// Ends what Start and OnEnterComplete began: the showroom render mode and the customisation
// session. Reverting needs the session's record, so it has to happen before this.
void FEPaintStateManager::OnExited()
{
    Seam<IRenderer>::Get().SetShowroomRenderMode(0);
    CustomizationSession::Get().End();
}

// Opens the dialog that belongs to the new state; states without one fall through to default.
// OnDialogButton handles the answers, so a new dialog state needs a case in both.
void FEPaintStateManager::EnterState()
{
    switch (mState) {
    case kStateDiscard: FEDialogTwoButtons(kDiscardKey, 1); break;
    case kStatePurchase: {
        char text[256];
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(kPurchaseKey), mPrice);
        FE::FEDialogConfig::Create(text, FEDialogText(kDialogKeyAlt), FEDialogText(kDialogKeyOk));
        FEDialogShow(1);
        break;
    }
    case kStateNoCash:
        SayNotEnoughCash("the paint", mPrice);
        FEDialogOneButton(kNoCashKey, 1, 0);
        break;
    case kStateKeep: {
        FE::FEDialogConfig::Create(FELocalizer::GetString(kKeepKey), FEDialogText(kDialogKeyYes),
                                   FEDialogText(kDialogKeyNo), FEDialogText(kDialogKeyAlt));
        FEDialogShow(1);
        break;
    }
    case kStateLocked: FEDialogOneButton(kLockedKey, 1, 0); break;
    default: break;
    }
}

FEStateManager* CreatePaintStateManager(int32_t type) { return new FEPaintStateManager(type); }

} // namespace FE
