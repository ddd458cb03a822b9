/*
 * Runs body sculpting: a flow of dialog states, the screen that holds the slider selection, and
 * the native functions the movie calls. A script call goes through the functions registered by
 * SculptCommands to the live flow or screen, both found through file-level pointers. The region
 * list has to be built first, then a region selected, then its zones read, because each step fills
 * the count that the next one checks against. A slider change goes to the part and marks the scene
 * as customizing, which is what makes Back ask before leaving. Accept either applies an owned part
 * directly or leads to Purchase.
 */
#include "game/frontend/garage/FERadazevidiStateManager.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/online/public/IOnline.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace GarageScreens;

namespace {

// Both pointers are set by the constructors and cleared by the destructors. They own nothing, and
// the script functions must expect null from them.
FERadazevidiStateManager* gSculptFlow = nullptr;
FE::FERadazevidiScreen* gSculptScreen = nullptr;

// The part must not be null here; TakeConfirmation checks it before calling.
const char* NameOf(const ISelectablePart* part) { return FELocalizer::GetString(part->GetNameHash()); }

// The shared gate for stick input and the pause menu. It holds only when the flow has finished
// entering, is in its sculpting state, has a live screen, and neither a dialog nor the pause flow
// is up.
bool SculptingAllowed()
{
    const FERadazevidiStateManager* flow = FERadazevidiStateManager::Get();
    return flow != nullptr && flow->IsEntered() && flow->GetState() == FERadazevidiStateManager::kStateSculpt &&
           FE::FERadazevidiScreen::Get() != nullptr && FEDialogScreenActive() == nullptr && !FEIsPauseFlowUp();
}

} // namespace

// ---- the flow ----

FERadazevidiStateManager::FERadazevidiStateManager() : FEStateManager(0) { gSculptFlow = this; }

FERadazevidiStateManager::~FERadazevidiStateManager()
{
    // A newer flow may already have registered itself, so the pointer is cleared only while it
    // still names this one.
    if (gSculptFlow == this)
        gSculptFlow = nullptr;
}

FERadazevidiStateManager* FERadazevidiStateManager::Get() { return gSculptFlow; }

// Looked up afresh on each call, so it follows changes to the preview stack. The cast gives null
// when the top is some other kind of part, which is why callers test the result.
RadazevidiSelectablePart* FERadazevidiStateManager::Part()
{
    return dynamic_cast<RadazevidiSelectablePart*>(CustomizationSession::Get().GetPreviewTop(0));
}

void FERadazevidiStateManager::Start()
{
    PushScreenWithState(kScreen, kStateSculpt, -1);
    // This context stays pushed for the life of the flow and is popped in OnExited; the two calls
    // must stay paired.
    FEUISoundTable::PushContext(bStringHash("cars_aftermarket_radazevidi"));
}

// Records the name and price that EnterState puts in the dialog text. Purchase also compares the
// cash with this price, so it has to run before either of them. Without a part it leaves an empty
// name and a price of 0.
void FERadazevidiStateManager::TakeConfirmation()
{
    const RadazevidiSelectablePart* part = Part();
    mConfirmName = part != nullptr ? NameOf(part) : "";
    mConfirmPrice = part != nullptr ? part->GetPrice() : 0;
}

// Three outcomes: an owned or installed part is reshaped and the flow ends, a free one goes
// straight to Purchase, and a priced one waits in kStateConfirm for the player's answer.
void FERadazevidiStateManager::Accept()
{
    RadazevidiSelectablePart* part = Part();
    if (part == nullptr)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    if (session.IsOwnedOrInstalled(part)) {
        // An owned part only takes its new shape: nothing is charged.
        part->ApplyToCustomization(session.GetCustomization());
        if (FECarsStateManager* garage = FECarsStateManager::Get())
            garage->SetCarChanged();
        ExitToParent();
        return;
    }
    TakeConfirmation();
    // A free part needs no question. With a price of 0 and cash of 0 the test in Purchase (0 < 0)
    // is false, so the purchase goes through.
    if (mConfirmPrice <= 0) {
        Purchase();
        return;
    }
    SetStateAndEnter(kStateConfirm);
}

// IsCustomizing is set by SetZoneValue, so leaving without having moved a slider asks nothing.
// Otherwise the price picks the state: 500 gives kStateDiscardPriced, 0 gives kStateDiscard.
void FERadazevidiStateManager::Back()
{
    const FECarHeaven* scene = FECarHeaven::Get();
    if (scene != nullptr && scene->IsCustomizing()) {
        TakeConfirmation();
        SetStateAndEnter(mConfirmPrice > 0 ? kStateDiscardPriced : kStateDiscard);
        return;
    }
    ExitToParent();
}

// Reached from Accept for a free part and from the confirmation dialog for a priced one. A failed
// cash test moves to kStateNoCash before anything is changed; a successful purchase leaves the
// flow.
void FERadazevidiStateManager::Purchase()
{
    // Exact cash is enough: with a price of 5000, cash of 5000 passes and 4999 is refused.
    if (GetInt(kValueCash, 0) < mConfirmPrice) {
        SetStateAndEnter(kStateNoCash);
        return;
    }
    RadazevidiSelectablePart* part = Part();
    if (part == nullptr)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    // Only a priced part raises the sound flag and the heat. The heat record may be absent, and
    // the purchase then goes on without it.
    if (part->GetPrice() > 0) {
        mPurchaseSound = 1;
        if (FECareerRecord* heat = session.GetHeatRecord())
            heat->level = std::clamp(
                FEAftermarketStateManager::HeatAfter(part, FEAftermarketStateManager::HeatNow()), 1.0f, 5.999f);
    }
    // Eight hexadecimal digits and the terminator fit well within the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%08X", part->GetNameHash());
    Seam<IOnline>::Get().SendTelemetryEvent(14, 15, text);
    // The cart takes a copy of the sculpted part; the preview stays for the list to show.
    session.PushPreview(0, part->Copy());
    ShoppingCart::Get().CommitPreview();
    ShoppingCart::Get().Checkout();
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
    ExitToParent();
}

// Button numbers follow the order in which EnterState passes the captions. In the confirmation
// dialog button 1 is cancel, while in the discard dialogs it is yes and so leaves the flow.
// Swapping captions there means changing the tests here.
void FERadazevidiStateManager::OnDialogButton(int32_t button)
{
    switch (mState) {
    case kStateConfirm:
        if (button == 1) {
            CloseDialogToState(*this, kStateSculpt);
            return;
        }
        Purchase();
        // Purchase may have moved to kStateNoCash, whose own dialog must stay up. The confirmation
        // is closed only if the state is still the one that opened it.
        if (mState == kStateConfirm)
            CloseDialogToState(*this, kStateSculpt);
        return;
    case kStateDiscardPriced:
    case kStateDiscard:
        if (button == 1)
            ExitToParent();
        else
            CloseDialogToState(*this, kStateSculpt);
        return;
    case kStateNoCash: CloseDialogToState(*this, kStateSculpt); return;
    default: return;
    }
}

// The escape command takes the same path as the pad's start button, so both obey the same gate.
void FERadazevidiStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

void FERadazevidiStateManager::OnPadStart()
{
    // The current state is passed along with the child, so the flow stays in kStateSculpt while
    // the pause flow runs above it.
    if (SculptingAllowed())
        PushChildManager(FECreatePauseFlow(1), mState);
}

// The purchase sound waits until a screen goes away instead of playing inside Purchase. The flag
// is cleared first, so one purchase gives one sound.
void FERadazevidiStateManager::OnScreenDestructed(int32_t)
{
    if (mPurchaseSound != 0) {
        mPurchaseSound = 0;
        PlayGlobalSound("CARS_SIDEBAR_PURCHASE");
    }
}

void FERadazevidiStateManager::OnExited() { FEUISoundTable::PopContext(); }

// Builds the dialog that belongs to the new state; kStateSculpt has none. The dialog is configured
// before FEDialogShow is called, and the name and price come from the last TakeConfirmation.
void FERadazevidiStateManager::EnterState()
{
    char text[1024];
    switch (mState) {
    case kStateConfirm:
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(FEAftermarketStateManager::kConfirmKey), mConfirmName,
                        static_cast<float>(mConfirmPrice));
        FE::FEDialogConfig::Create(text, FEDialogText(FEAftermarketStateManager::kBuyKey),
                                   FEDialogText(FEAftermarketStateManager::kCancelKey));
        FEDialogShow(1);
        break;
    // Both discard states show the same text with the same arguments, and OnDialogButton treats
    // them alike.
    case kStateDiscardPriced:
    case kStateDiscard:
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(kDiscardKey), mConfirmName,
                        static_cast<float>(mConfirmPrice));
        FE::FEDialogConfig::Create(text, FEDialogText(FE::kDialogKeyNo), FEDialogText(FE::kDialogKeyYes));
        FEDialogShow(1);
        break;
    case kStateNoCash: FEDialogOneButton(FEAftermarketStateManager::kNoCashKey, 1, 0); break;
    default: break;
    }
}

// ---- the screen ----

namespace FE {

// The part is taken once, here, so it must already be on top of the preview stack when the screen
// is made. If it is not, mPart stays null and the region and slider methods do nothing.
FERadazevidiScreen::FERadazevidiScreen(int32_t screenId, const char* movieName)
    : MoxMenuScreen(screenId, movieName), mPart(FERadazevidiStateManager::Part())
{
    gSculptScreen = this;
}

FERadazevidiScreen::~FERadazevidiScreen()
{
    if (gSculptScreen == this)
        gSculptScreen = nullptr;
}

FERadazevidiScreen* FERadazevidiScreen::Get() { return gSculptScreen; }

const std::string& FERadazevidiScreen::RegionLabel(int row) const
{
    // The method returns a reference, so the empty label needs storage that outlives the call.
    static const std::string kNone;
    return row >= 0 && row < mRegionCount ? mRegionLabels[row] : kNone;
}

// Fills the parallel id and label arrays for the part's slot and returns the row to preselect. It
// does not change mRegion; that takes a call to SelectRegion.
int FERadazevidiScreen::BuildRegions()
{
    if (mPart == nullptr)
        return 0;
    struct Row {
        int id;
        const char* label;
    };
    // Rows are written without a bounds check, so no list passed here may be longer than
    // kMaxRegions (3).
    auto set = [this](std::initializer_list<Row> rows) {
        mRegionCount = 0;
        for (const Row& r : rows) {
            mRegionIds[mRegionCount] = r.id;
            mRegionLabels[mRegionCount] = r.label;
            ++mRegionCount;
        }
    };
    switch (mPart->GetSlotId()) {
    case SelectableSlot::kBody:
        if (mPart->IsWidebodyKit())
            set({{0, "~CUST_SLOT_BODY"}});
        else
            set({{0, "~CUST_REGION_FRONT_BUMPER"}, {2, "~CUST_REGION_SKIRT"}, {1, "~CUST_REGION_REAR_BUMPER"}});
        // Row and id differ in this list: row 1 is the skirt with id 2, and row 2 is the rear
        // bumper with id 1.
        break;
    case SelectableSlot::kHood: set({{0, "~CUST_SLOT_HOOD"}}); break;
    case SelectableSlot::kSpoiler: set({{0, "~CUST_SLOT_SPOILER"}}); break;
    case SelectableSlot::kWheelFront:
    case SelectableSlot::kWheelRear: set({{0, "~CUST_SLOT_FRONT_WHEELS"}, {1, "~CUST_SLOT_REAR_WHEELS"}}); break;
    default: break;
    }
    // A rear wheel part, for example, has two rows and preselects row 1, the rear wheels. A list
    // with a single row gives 0 even for a rear-half part.
    return mPart->IsRearHalf() && mRegionCount > 1 ? 1 : 0;
}

// Rows are refused until BuildRegions has run, because mRegionCount starts at 0. A valid row also
// updates the slider count and turns the camera to the matching slot.
void FERadazevidiScreen::SelectRegion(int row)
{
    if (mPart == nullptr || row < 0 || row >= mRegionCount)
        return;
    mRegion = row;
    mSliderCount = std::clamp(mPart->GetSliderCount(row), 0, SculptZones::kSliders);
    // Keeps the selected slider inside the new region: slider 3 in a region with 2 sliders becomes
    // 1, and a region with none gives 0.
    mSlider = std::min(mSlider, std::max(mSliderCount - 1, 0));
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetSlotCameraById(mPart->ZoneSlot(row));
}

// Depends on SelectRegion having set mSliderCount; before that every index is out of range and is
// ignored.
void FERadazevidiScreen::SelectZone(int slider)
{
    if (mPart == nullptr || slider < 0 || slider >= mSliderCount)
        return;
    mSlider = slider;
    mPart->HighlightSlider(slider, mRegion);
}

void FERadazevidiScreen::SetZoneValue(float value)
{
    // With no sliders mSlider is still 0, so the count has to be tested before a value is written.
    if (mPart == nullptr || mSliderCount == 0)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    session.SetSculptLiveMode(true);
    mPart->SetSculptValue(mSlider, value, mRegion);
    session.RequestRebuild(false);
    // This flag is what Back reads to decide whether there are changes to ask about.
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetCustomizing(true);
}

void FERadazevidiScreen::GetHeat(float* heat, float* delta) const
{
    *heat = FEAftermarketStateManager::HeatNow();
    *delta = FEAftermarketStateManager::HeatAfter(mPart, *heat);
}

void FERadazevidiScreen::GetInput(float* x, float* y)
{
    *x = 0.0f;
    *y = 0.0f;
    // The outputs are already zero at this point, so a blocked frame reports no movement and the
    // stick is not polled.
    if (!SculptingAllowed())
        return;
    // Scaling by the frame time makes the speed independent of the frame rate: a stick held at 1.0
    // moves 0.2 per second, which is 0.01 in a frame of 0.05 seconds.
    mInput.Poll();
    *x = mInput.stickX * 0.2f * FrameSeconds();
    *y = mInput.stickY * 0.2f * FrameSeconds();
}

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }

// Gives the fallback when the argument cannot be read. The select functions pass -1, which the
// screen then refuses as out of range.
int32_t IntArg(int32_t n, int32_t fallback)
{
    int32_t value = fallback;
    return MoxGetArgInt(n, &value) ? value : fallback;
}

MoxObject* NewObject() { return new MoxObject(MoxVFT_Object, 8); }

// Without a screen the movie still gets an object with x and y, both zero, and not undefined.
MoxValue* SculptGetInput(MoxValue*, int32_t)
{
    FERadazevidiScreen* screen = FERadazevidiScreen::Get();
    float x = 0.0f, y = 0.0f;
    if (screen != nullptr)
        screen->GetInput(&x, &y);
    MoxObject* out = NewObject();
    MoxSetMemberFloat(out, "x", x);
    MoxSetMemberFloat(out, "y", y);
    return out;
}

MoxValue* SculptGetIsLoading(MoxValue*, int32_t) { return MoxMakeBool(CustomizationSession::Get().IsBusy()); }

// Reads the part from the preview stack and not from the screen, so it works without a live
// screen. With no sculptable part on top it returns undefined.
MoxValue* SculptGetPartInfo(MoxValue*, int32_t)
{
    const RadazevidiSelectablePart* part = FERadazevidiStateManager::Part();
    if (part == nullptr)
        return Undefined();
    CustomizationSession& session = CustomizationSession::Get();
    MoxObject* out = NewObject();
    MoxSetMemberInt(out, "price", part->GetPrice());
    MoxSetMemberBool(out, "owned", session.IsOwnedOrInstalled(part));
    MoxSetMemberBool(out, "installed", session.IsInCartOrInstalled(part));
    MoxSetMemberBool(out, "locked", !part->IsUnlocked());
    return out;
}

// With cash of 1000, a price of 300 leaves "after" at 700. A price of 1200 is not affordable, so
// "after" stays at 1000 and never shows a negative amount. An unreadable price counts as 0.
MoxValue* SculptGetCashInfo(MoxValue*, int32_t)
{
    const int32_t price = IntArg(0, 0);
    const int32_t cash = GetInt(kValueCash, 0);
    const bool affordable = price <= cash;
    char cashText[64], priceText[64], afterText[64];
    MoneyText(cashText, sizeof cashText, cash);
    MoneyText(priceText, sizeof priceText, price);
    MoneyText(afterText, sizeof afterText, affordable ? cash - price : cash);
    MoxObject* out = NewObject();
    MoxSetMemberBool(out, "affordable", affordable);
    MoxSetMemberText(out, "cash", cashText);
    MoxSetMemberText(out, "price", priceText);
    MoxSetMemberText(out, "after", afterText);
    return out;
}

MoxValue* SculptGetHeat(MoxValue*, int32_t)
{
    FERadazevidiScreen* screen = FERadazevidiScreen::Get();
    float heat = 0.0f, delta = 0.0f;
    if (screen != nullptr)
        screen->GetHeat(&heat, &delta);
    MoxObject* out = NewObject();
    MoxSetMemberFloat(out, "heat", heat);
    MoxSetMemberFloat(out, "delta", delta);
    return out;
}

MoxValue* SculptGetRegions(MoxValue*, int32_t)
{
    FERadazevidiScreen* screen = FERadazevidiScreen::Get();
    if (screen == nullptr)
        return Undefined();
    // BuildRegions has to run before the loop, since RegionCount and the labels come from the list
    // it fills.
    const int selected = screen->BuildRegions();
    MoxObject* list = NewObject();
    for (int i = 0; i < screen->RegionCount(); ++i) {
        MoxObject* region = NewObject();
        MoxSetMemberInt(region, "id", screen->RegionId(i));
        MoxSetMemberText(region, "text", screen->RegionLabel(i).c_str());
        MoxSetMemberText(region, "type", "region");
        MoxSetMemberBool(region, "selected", i == selected);
        // The list imitates a script array: members named "0", "1" and so on, with the "length"
        // member added after the loop.
        MoxSetMember(list, std::to_string(i).c_str(), region);
    }
    MoxSetMemberInt(list, "length", screen->RegionCount());
    return list;
}

MoxValue* SculptSelectRegion(MoxValue*, int32_t)
{
    if (FERadazevidiScreen* screen = FERadazevidiScreen::Get())
        screen->SelectRegion(IntArg(0, -1));
    return Undefined();
}

// Lists the sliders of the region last selected. Until SelectRegion has succeeded the count is 0
// and the list is empty.
MoxValue* SculptGetZones(MoxValue*, int32_t)
{
    FERadazevidiScreen* screen = FERadazevidiScreen::Get();
    const RadazevidiSelectablePart* part = FERadazevidiStateManager::Part();
    if (screen == nullptr || part == nullptr)
        return Undefined();
    MoxObject* list = NewObject();
    for (int i = 0; i < screen->SliderCount(); ++i) {
        MoxObject* zone = NewObject();
        char text[50];
        // Ids start at 0 but the text keys at 1, so slider 0 uses "~CUST_RADAZEVIDI_ZONE1".
        std::snprintf(text, sizeof text, "~CUST_RADAZEVIDI_ZONE%d", i + 1);
        MoxSetMemberInt(zone, "id", i);
        MoxSetMemberText(zone, "text", text);
        MoxSetMemberFloat(zone, "value", part->GetSculptValue(i, screen->SelectedRegion()));
        MoxSetMemberText(zone, "type", "zone");
        MoxSetMember(list, std::to_string(i).c_str(), zone);
    }
    MoxSetMemberInt(list, "length", screen->SliderCount());
    return list;
}

MoxValue* SculptSelectZone(MoxValue*, int32_t)
{
    if (FERadazevidiScreen* screen = FERadazevidiScreen::Get())
        screen->SelectZone(IntArg(0, -1));
    return Undefined();
}

MoxValue* SculptSetZoneValue(MoxValue*, int32_t)
{
    float value = 0.0f;
    FERadazevidiScreen* screen = FERadazevidiScreen::Get();
    // An argument that cannot be read as a number leaves the slider alone instead of setting it to
    // 0.
    if (screen != nullptr && MoxGetArgFloat(0, &value))
        screen->SetZoneValue(value);
    return Undefined();
}

MoxValue* SculptAccept(MoxValue*, int32_t)
{
    if (FERadazevidiStateManager* flow = FERadazevidiStateManager::Get())
        flow->Accept();
    return Undefined();
}

MoxValue* SculptBack(MoxValue*, int32_t)
{
    if (FERadazevidiStateManager* flow = FERadazevidiStateManager::Get())
        flow->Back();
    return Undefined();
}

// Ties the names the movie calls to the functions above. The names are the interface to the movie
// script, so renaming one here breaks its callers there.
class SculptCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FERadazevidiScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetInput", MoxNativeFunction::Create(&SculptGetInput));
        SetMember("GetIsLoading", MoxNativeFunction::Create(&SculptGetIsLoading));
        SetMember("GetPartInfo", MoxNativeFunction::Create(&SculptGetPartInfo));
        SetMember("GetCashInfo", MoxNativeFunction::Create(&SculptGetCashInfo));
        SetMember("GetHeat", MoxNativeFunction::Create(&SculptGetHeat));
        SetMember("GetRegions", MoxNativeFunction::Create(&SculptGetRegions));
        SetMember("SelectRegion", MoxNativeFunction::Create(&SculptSelectRegion));
        SetMember("GetZones", MoxNativeFunction::Create(&SculptGetZones));
        SetMember("SelectZone", MoxNativeFunction::Create(&SculptSelectZone));
        SetMember("SetZoneValue", MoxNativeFunction::Create(&SculptSetZoneValue));
        SetMember("Accept", MoxNativeFunction::Create(&SculptAccept));
        SetMember("Back", MoxNativeFunction::Create(&SculptBack));
    }
};

MoxMenuScreen* MakeSculptScreen(int32_t screenId, const char* movieName)
{
    return new FERadazevidiScreen(screenId, movieName);
}

} // namespace

void FERadazevidiScreen::RegisterScreenCommands()
{
    // Registered once per UI host, as the garage's other screens are.
    FE::RegisterScreenCommands<SculptCommands>(kCommandName);
}

void RegisterRadazevidiScreen()
{
    // The id registered here must equal the flow's kScreen (both are 72), because Start pushes the
    // screen by that number.
    FEScreenTable::Register(FERadazevidiScreen::kScreenId, FERadazevidiScreen::kMovie, &MakeSculptScreen);
}

} // namespace FE
