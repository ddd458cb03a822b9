/*
 * Runs the three flows of vinyl editing: choosing one from the catalogue, transforming a layer and
 * painting it. All of them work on the vinyl on top of preview stack 0 and store it with Commit.
 * Transform and paint share a base flow that opens the screen, decides when input is allowed, asks
 * about discarding and keeps the edit. A flow exits with 0 when something was stored and with 1
 * when it was cancelled or could not be stored.
 */
#include "game/frontend/garage/FEVinylEditFlows.h"

#include "game/core/attrib/AttribKey.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/ColourGradientCustomControl.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/VinylScreenNatives.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/online/public/IOnline.h"
#include "game/render/cars/CarSkinCompositor.h"

#include <algorithm>
#include <cstdio>

using namespace GarageScreens;

namespace {

// Each pointer names the live flow of its kind, set in the constructor and cleared in the
// destructor if it still names that flow.
FEVinylSelectStateManager* gVinylSelect = nullptr;
FEVinylTransformStateManager* gVinylTransform = nullptr;
FEVinylPaintStateManager* gVinylPaint = nullptr;

void MarkCarChanged()
{
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
}

const char* VinylName(const VinylSelectablePart* part)
{
    return part != nullptr ? FELocalizer::GetString(part->GetVinylNameHash()) : "";
}

} // namespace

// A single wheel, made on the first call and shared by every caller, so its fade state carries
// over from one paint flow to the next.
FE::ColourGradientCustomControl& VinylColourWheel()
{
    static FE::ColourGradientCustomControl wheel;
    return wheel;
}

// Null when the top of the stack is not a vinyl, so callers have to check before using it.
VinylSelectablePart* FEVinylLayerFlow::Part()
{
    return dynamic_cast<VinylSelectablePart*>(CustomizationSession::Get().GetPreviewTop(0));
}

// ---- the catalogue ----

FEVinylSelectStateManager::FEVinylSelectStateManager() : FEStateManager(0) { gVinylSelect = this; }

FEVinylSelectStateManager::~FEVinylSelectStateManager()
{
    if (gVinylSelect == this)
        gVinylSelect = nullptr;
}

FEVinylSelectStateManager* FEVinylSelectStateManager::Get() { return gVinylSelect; }

void FEVinylSelectStateManager::Start()
{
    PushScreenWithState(kScreen, kStateBrowse, -1);
    FEUISoundTable::PushContext(Attrib::StringToLowerCaseKey("cars_vinyls_select"));
}

void FEVinylSelectStateManager::OnExited() { FEUISoundTable::PopContext(); }

void FEVinylSelectStateManager::Update() { mTimer += FrameSeconds(); }

void FEVinylSelectStateManager::Repeat(int32_t keyCode)
{
    // A held direction moves the catalogue at most once every half second.
    if (mTimer < 0.0f)
        return;
    mTimer = -kRepeatSeconds;
    if (FE::MoxMenuScreen* screen = Find(kScreen)) {
        const int32_t values[2] = {keyCode, 0};
        screen->CallScreenFunctionValues("HandleInput", nullptr, 0, 2, values);
    }
}

// The overlay runs in its own state, unlike the pause flow, which keeps the current one.
// OnChildExited uses that difference to know when to go back.
void FEVinylSelectStateManager::OnPadButton3()
{
    if (mState == kStateBrowse)
        PushChildManager(CreateMessengerOverlayStateManager(0), kStateOverlay);
}

void FEVinylSelectStateManager::OnPadStart()
{
    if (mState == kStateBrowse && !FEIsPauseFlowUp())
        PushChildManager(FECreatePauseFlow(1), mState);
}

void FEVinylSelectStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

void FEVinylSelectStateManager::OnChildExited(int32_t)
{
    // Only the overlay changed the state, so only its exit restores the previous one; a closed
    // pause flow needs nothing here.
    if (mState == kStateOverlay)
        SetState(mPrevState);
}

// A locked vinyl is refused before its price is looked at. A free one is taken without a question,
// and a priced one waits for the dialog.
void FEVinylSelectStateManager::ChooseVinyl()
{
    const VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr || mState != kStateBrowse)
        return;
    if (!part->IsUnlocked()) {
        SetStateAndEnter(kStateLocked);
        return;
    }
    if (part->GetPrice() <= 0)
        PurchaseVinyl();
    else
        SetStateAndEnter(kStateConfirm);
}

// Checks the cash, commits the vinyl and then reports it. The telemetry, the purchase flag and the
// changed mark all come after a successful Commit, so a failed one leaves none of them behind.
void FEVinylSelectStateManager::PurchaseVinyl()
{
    VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return;
    const int32_t price = part->GetPrice();
    // The cash counts only while pricing is active; otherwise a priced vinyl passes with any
    // balance.
    if (CustomizationSession::Get().IsPricingActive() && GetInt(kValueCash, 0) < price) {
        SetStateAndEnter(kStateNoCash);
        return;
    }
    // A new layer goes behind the stored ones; an existing index is replaced in place.
    const int layer = std::min(part->GetLayer(), int(CustomizationSession::Get().GetVinylLayerCount(false)));
    const CarPart* vinyl = part->GetCarPart();
    const char* name = vinyl != nullptr ? vinyl->GetNameString() : nullptr;
    char key[16];
    std::snprintf(key, sizeof key, "%08X", unsigned(part->GetPartKey()));
    // Read before Commit so that the log line can show the balance on both sides of the purchase.
    const int32_t cashBefore = GetInt(kValueCash, 0);
    if (!part->Commit()) {
        // Nothing was stored or charged (a vinyl the vinyl table does not hold, or no room for
        // the layer): the choice ends as a cancelled one, so the car is shown again as stored.
        std::printf("garage: vinyl %s could not be applied on layer %d: nothing stored or charged (%d layer(s) kept)\n",
                    name != nullptr && name[0] != '\0' ? name : key, layer,
                    int(CustomizationSession::Get().GetVinylLayerCount(false)));
        std::fflush(stdout);
        ExitToParent(1);
        return;
    }
    // The purchase is reported only once it is in the car.
    char text[16];
    std::snprintf(text, sizeof text, "%08X", part->GetPartKey());
    Seam<IOnline>::Get().SendTelemetryEvent(16, 17, text);
    std::printf("garage: vinyl %s applied on layer %d for %d (cash %d -> %d; %d layer(s) now)\n",
                name != nullptr && name[0] != '\0' ? name : key, layer, int(price), int(cashBefore),
                int(GetInt(kValueCash, 0)), int(CustomizationSession::Get().GetVinylLayerCount(false)));
    std::fflush(stdout);
    // Read by OnScreenDestructed, which plays the purchase sound once when a screen goes away.
    mPurchased = 1;
    MarkCarChanged();
    ExitToParent(0);
}

void FEVinylSelectStateManager::Back()
{
    if (mState == kStateBrowse)
        ExitToParent(1);
}

// Opens the dialog of the new state. The part is fetched again here and may be null, so the text
// falls back to an empty name and a price of 0.
void FEVinylSelectStateManager::EnterState()
{
    switch (mState) {
    case kStateConfirm: {
        const VinylSelectablePart* part = FEVinylLayerFlow::Part();
        char text[1024];
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(kConfirmKey), VinylName(part),
                        static_cast<float>(part != nullptr ? part->GetPrice() : 0));
        FE::FEDialogConfig::Create(text, FEDialogText(kBuyKey), FEDialogText(kCancelKey));
        FEDialogShow(1);
        return;
    }
    case kStateNoCash: {
        const VinylSelectablePart* part = FEVinylLayerFlow::Part();
        char what[32];
        std::snprintf(what, sizeof what, "vinyl %08X", unsigned(part != nullptr ? part->GetPartKey() : 0xFFFFFFFFu));
        SayNotEnoughCash(what, part != nullptr ? part->GetPrice() : 0);
        FEDialogOneButton(kNoCashKey, 1, 0);
        return;
    }
    case kStateLocked: FEDialogOneButton(kLockedKey, 1, 0); return;
    default: return;
    }
}

void FEVinylSelectStateManager::OnDialogButton(int32_t button)
{
    switch (mState) {
    case kStateConfirm:
        // Button 0 is the buy caption, the first one given to the dialog; every other button
        // counts as cancel.
        if (button != 0) {
            CloseDialogToState(*this, kStateBrowse);
            return;
        }
        PurchaseVinyl();
        // If PurchaseVinyl has moved to kStateNoCash, its dialog has to stay up, so only an
        // unchanged state closes the confirmation.
        if (mState == kStateConfirm)
            CloseDialogToState(*this, kStateBrowse);
        return;
    case kStateNoCash:
    case kStateLocked: CloseDialogToState(*this, kStateBrowse); return;
    default: return;
    }
}

void FEVinylSelectStateManager::OnScreenDestructed(int32_t)
{
    if (mPurchased != 0) {
        mPurchased = 0;
        PlayGlobalSound("CARS_SIDEBAR_PURCHASE");
    }
}

// ---- the layer flows ----

FEVinylLayerFlow::FEVinylLayerFlow(int32_t type, int32_t screen, const char* soundContext, int32_t discardState)
    : FEStateManager(type), mScreen(screen), mSoundContext(soundContext), mDiscardState(discardState)
{
}

// The gate for accepting, leaving, pausing and per-frame editing. Besides a finished entry, state
// 0 and no dialog or pause flow, it waits until the session is not busy and the skin compositor is
// idle, so an edit is not stored while the car is still being worked on.
bool FEVinylLayerFlow::Allowed() const
{
    return mEntered != 0 && mState == 0 && Find(mScreen) != nullptr && FEDialogScreenActive() == nullptr &&
           !FEIsPauseFlowUp() && !CustomizationSession::Get().IsBusy() && CarSkinCompositor::Get().IsIdle();
}

// Called from the Start of both layer flows. The sound context pushed here is popped by the shared
// OnExited.
void FEVinylLayerFlow::OpenScreen()
{
    PushScreenWithState(mScreen, 0, -1);
    // The layer shows at once as it is edited.
    if (VinylSelectablePart* part = Part())
        part->Preview(false);
    FEUISoundTable::PushContext(Attrib::StringToLowerCaseKey(mSoundContext));
}

void FEVinylLayerFlow::OnExited() { FEUISoundTable::PopContext(); }

void FEVinylLayerFlow::OnPadStart()
{
    if (Allowed())
        PushChildManager(FECreatePauseFlow(1), mState);
}

void FEVinylLayerFlow::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

// No is the first caption and yes the second, so button 1 means discard in both OnDialogButton
// methods.
void FEVinylLayerFlow::ShowDiscard()
{
    char text[1024];
    FEFormatStringN(text, sizeof text, FELocalizer::GetString(kDiscardKey), VinylName(Part()));
    FE::FEDialogConfig::Create(text, FEDialogText(FE::kDialogKeyNo), FEDialogText(FE::kDialogKeyYes));
    FEDialogShow(1);
}

// The common end of Accept in both layer flows. The car is marked as changed only after the layer
// has been stored; without a part the flow stays open.
void FEVinylLayerFlow::Keep()
{
    VinylSelectablePart* part = Part();
    if (part == nullptr)
        return;
    if (!part->Commit()) {
        // The edit could not be stored: it is dropped as a discarded one would be.
        std::printf("garage: vinyl layer %d could not be stored; the edit is dropped\n", part->GetLayer());
        std::fflush(stdout);
        ExitToParent(1);
        return;
    }
    MarkCarChanged();
    ExitToParent(0);
}

// ---- transform ----

FEVinylTransformStateManager::FEVinylTransformStateManager(int32_t mode)
    : FEVinylLayerFlow(mode, kScreen, "cars_vinyl_transform", kStateDiscard)
{
    gVinylTransform = this;
}

FEVinylTransformStateManager::~FEVinylTransformStateManager()
{
    if (gVinylTransform == this)
        gVinylTransform = nullptr;
}

FEVinylTransformStateManager* FEVinylTransformStateManager::Get() { return gVinylTransform; }

void FEVinylTransformStateManager::Start() { OpenScreen(); }

void FEVinylTransformStateManager::Update()
{
    // The screen is not updated while a dialog, the overlay or a rebuild is in progress, so the
    // layer cannot move underneath them.
    if (!Allowed())
        return;
    if (FE::FEVinylTransformScreen* screen = FE::FEVinylTransformScreen::Get())
        screen->Update();
}

void FEVinylTransformStateManager::OnPadButton3()
{
    if (mState == kStateEdit)
        PushChildManager(CreateMessengerOverlayStateManager(0), kStateOverlay);
}

void FEVinylTransformStateManager::OnChildExited(int32_t)
{
    if (mState == kStateOverlay)
        SetState(mPrevState);
}

void FEVinylTransformStateManager::Accept()
{
    if (!Allowed())
        return;
    // Has to come before Keep, which commits the part as it stands and then ends the flow.
    if (VinylSelectablePart* part = Part())
        part->SetInPlaceWord(0);
    Keep();
}

void FEVinylTransformStateManager::Back()
{
    if (!Allowed())
        return;
    // The scene's customizing flag tells whether there is anything to lose. Without it, or without
    // a scene, the flow leaves at once and asks nothing.
    const FECarHeaven* scene = FECarHeaven::Get();
    if (scene != nullptr && scene->IsCustomizing())
        SetStateAndEnter(kStateDiscard);
    else
        ExitToParent(1);
}

void FEVinylTransformStateManager::EnterState()
{
    if (mState == kStateDiscard)
        ShowDiscard();
}

void FEVinylTransformStateManager::OnDialogButton(int32_t button)
{
    // Answers that arrive in another state are ignored, so a late button cannot end the flow.
    if (mState != kStateDiscard)
        return;
    if (button == 1)
        ExitToParent(1); // the changes are dropped
    else
        CloseDialogToState(*this, kStateEdit);
}

// ---- paint ----

FEVinylPaintStateManager::FEVinylPaintStateManager() : FEVinylLayerFlow(0, kScreen, "cars_vinyl_paint", kStateDiscard)
{
    gVinylPaint = this;
}

FEVinylPaintStateManager::~FEVinylPaintStateManager()
{
    if (gVinylPaint == this)
        gVinylPaint = nullptr;
}

FEVinylPaintStateManager* FEVinylPaintStateManager::Get() { return gVinylPaint; }

// The wheel starts to fade in once the screen has been requested. Accept and Drop start the
// matching fade-out, so each allowed way out of the flow hides it again.
void FEVinylPaintStateManager::Start()
{
    OpenScreen();
    VinylColourWheel().StartFadeIn(kFadeInRate);
}

void FEVinylPaintStateManager::Update()
{
    const VinylSelectablePart* part = Part();
    // A black-and-white vinyl gets no per-frame colour editing; it can still be accepted or left.
    if (!Allowed() || part == nullptr || part->IsBlackAndWhite())
        return;
    if (FE::FEVinylPaintScreen* screen = FE::FEVinylPaintScreen::Get())
        screen->Update();
}

// Shared by Back when nothing was changed and by the discard dialog, so both fade the wheel out
// before leaving.
void FEVinylPaintStateManager::Drop()
{
    VinylColourWheel().StartFadeOut(kFadeOutRate);
    ExitToParent(1);
}

void FEVinylPaintStateManager::Accept()
{
    if (!Allowed())
        return;
    // The fade starts before Keep because Keep may end the flow, whether the layer is stored or
    // not.
    VinylColourWheel().StartFadeOut(kFadeOutRate);
    Keep();
}

void FEVinylPaintStateManager::Back()
{
    if (!Allowed())
        return;
    const FECarHeaven* scene = FECarHeaven::Get();
    if (scene != nullptr && scene->IsCustomizing())
        SetStateAndEnter(kStateDiscard);
    else
        Drop();
}

void FEVinylPaintStateManager::EnterState()
{
    if (mState == kStateDiscard)
        ShowDiscard();
}

void FEVinylPaintStateManager::OnDialogButton(int32_t button)
{
    if (mState != kStateDiscard)
        return;
    // Goes through Drop and not straight to ExitToParent, as the transform flow does, because the
    // colour wheel must be faded out too.
    if (button == 1)
        Drop();
    else
        CloseDialogToState(*this, kStateEdit);
}
