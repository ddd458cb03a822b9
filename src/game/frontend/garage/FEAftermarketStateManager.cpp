/*
 * Runs the buying of visual parts as a state machine: a category level, a part list, a sculpting
 * child and dialogs for confirming, missing cash and locked parts. Start opens the customisation
 * session on a car; highlighting a row previews its part, and choosing one goes through ChoosePart
 * to Purchase, to the sculpting child or to a dialog answered in OnDialogButton. Rows of the part
 * list carry positions, so ShowPartList relinks mParts in display order and PartAt turns a row id
 * back into a part. OnExited ends the session, so nothing may be previewed or bought after it.
 */
#include "game/frontend/garage/FEAftermarketStateManager.h"

#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FERadazevidiStateManager.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/online/public/IOnline.h"

#include "game/render/cars/CarSlotNames.h"
#include "game/render/public/IRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace GarageScreens;

namespace {

FEAftermarketStateManager* gAftermarket = nullptr;

// One row of the category menu. BuildList uses `standard` to pick the class that supplies the
// parts, and `pairSlot` is set where one purchase covers both wheel slots.
struct Category {
    int32_t id;
    uint32_t labelKey;
    int slot;
    bool standard;   // the standard list (exhausts)
    int pairSlot;    // the wheel pair's other slot, or none
};
// Rows 148 to 150 all sell wheels: 148 front and rear together, 149 the front alone, 150 the rear
// alone. Since 148 and 149 share a slot, a slot cannot be mapped back to its category.
constexpr Category kCategories[] = {
    {146, 0xCE3EF6CC, SelectableSlot::kBody, false, SelectableSlot::kNone},
    {147, 0xCE424268, SelectableSlot::kHood, false, SelectableSlot::kNone},
    {148, 0x7122C7FE, SelectableSlot::kWheelFront, false, SelectableSlot::kWheelRear},
    {149, 0xF9A317AE, SelectableSlot::kWheelFront, false, SelectableSlot::kNone},
    {150, 0xDEAEA14F, SelectableSlot::kWheelRear, false, SelectableSlot::kNone},
    {151, 0xB485D8BC, SelectableSlot::kSpoiler, false, SelectableSlot::kNone},
    {152, 0x90FCE4C0, SelectableSlot::kExhaust, true, SelectableSlot::kNone},
};

const Category& CategoryOf(int32_t id)
{
    for (const Category& c : kCategories)
        if (c.id == id)
            return c;
    // An id outside the table, such as the initial mCategory of -1, falls back to the body row, so
    // callers always get a valid reference.
    return kCategories[0];
}

const char* NameOf(const ISelectablePart* part) { return FELocalizer::GetString(part->GetNameHash()); }

} // namespace

FEStateManager* CreateAftermarketStateManager(int32_t type) { return new FEAftermarketStateManager(type); }

FEAftermarketStateManager::FEAftermarketStateManager(int32_t type) : FEStateManager(type) { gAftermarket = this; }

FEAftermarketStateManager::~FEAftermarketStateManager()
{
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SelectDefaultCamera();
    mParts.Clear();
    // A newer manager may have registered itself already, and its pointer must survive the
    // destruction of this one.
    if (gAftermarket == this)
        gAftermarket = nullptr;
}

FEAftermarketStateManager* FEAftermarketStateManager::Get() { return gAftermarket; }

int FEAftermarketStateManager::CategorySlot(int32_t category) { return CategoryOf(category).slot; }

ISelectablePart* FEAftermarketStateManager::PartAt(int32_t index) const
{
    // A negative index gives null, and so does one past the end, because the walk runs off the
    // list: with three parts, index 2 is the last and index 3 is null.
    if (index < 0)
        return nullptr;
    ISelectablePart* p = mParts.First();
    for (int32_t i = 0; p != nullptr && i < index; ++i)
        p = p->next;
    return p;
}

void FEAftermarketStateManager::Start()
{
    if (FECarHeaven* scene = FECarHeaven::Get()) {
        // Type 1 works on the car chosen in the scene, other types on the current-car value.
        // Without a scene no session is begun here.
        const int32_t car = mType == 1 ? scene->GetChosenCarHandle() : GetInt(kValueCurrentCar, -1);
        CustomizationSession::Get().Begin(car);
        Seam<IRenderer>::Get().SetShowroomRenderMode(1);
    }
    if (FE::MoxMenuTree* tree = Tree()) {
        // The category rows of the customise menu, named by their localisation entries.
        std::vector<FE::FETreeDataNode> items;
        // The built-in rows step in when the menu data adds none. The '~' with eight hex digits,
        // such as ~CE3EF6CC for the body row, passes a localisation key instead of finished text.
        if (FEAddStandardTreeNodes(kCategoryMenu, items) == 0) {
            for (const Category& c : kCategories) {
                FE::FETreeDataNode node;
                node.id = c.id;
                char key[16];
                std::snprintf(key, sizeof key, "~%08X", unsigned(c.labelKey));
                node.text = key;
                items.push_back(node);
            }
        }
        tree->AddTreeLevel(items, 0);
    }
    Call(kTreeScreen, "ShowRotateCamera");
}

bool FEAftermarketStateManager::InputAllowed() const
{
    // OpenCategory clears mHighlightSeen, so input waits until the new list has reported a
    // highlighted row. It is also refused under a dialog, under the pause flow and while the
    // session is busy.
    return mHighlightSeen != 0 && FEDialogScreenActive() == nullptr && !FEIsPauseFlowUp() &&
           !CustomizationSession::Get().IsBusy();
}

void FEAftermarketStateManager::OnOptionHighlighted(int32_t id, int32_t)
{
    // The id means different things by state: a category id at the first level, a position in
    // mParts at the second. In other states just the tree's highlight moves.
    if (mState == kStateCategories) {
        mCategory = id;
        CategoryCamera();
        mHighlightSeen = 1;
    } else if (mState == kStateParts) {
        SelectPart(id);
        mHighlightSeen = 1;
    }
    if (FE::MoxMenuTree* tree = Tree())
        tree->HighlightItem(id);
}

void FEAftermarketStateManager::CategoryCamera()
{
    FECarHeaven* scene = FECarHeaven::Get();
    if (scene == nullptr)
        return;
    // The slot of the pair category is the front wheel alone, so its camera has to be asked for by
    // name.
    if (mCategory == 148) {
        scene->SetSlotCamera("WHEEL_ALL");
        return;
    }
    if (mCategory == 152) {
        GarageKitTable table;
        Seam<IGaragePartTables>::Get().GetKitTable(StandardSelectablePart::SessionCarType(), &table);
        if (table.sideExhaust) {
            scene->SetSlotCamera("SIDE_EXHAUST");
            return;
        }
    }
    scene->SetSlotCameraById(CategorySlot(mCategory));
}

void FEAftermarketStateManager::OnOptionSelected(int32_t id, int32_t, int32_t)
{
    if (mState == kStateCategories) {
        // An id outside the category range leaves mCategory at the row highlighted last, and that
        // category opens.
        if (id >= kFirstCategory && id <= kLastCategory)
            mCategory = id;
        OpenCategory();
    } else if (mState == kStateParts) {
        ChoosePart(id);
    }
}

void FEAftermarketStateManager::BuildList()
{
    mParts.Clear();
    mSelected = 0;
    const Category& c = CategoryOf(mCategory);
    if (c.standard)
        StandardSelectablePart::GetPartsList(c.slot, mParts, 0);
    else
        RadazevidiSelectablePart::GetPartsList(c.slot, mParts, 0, c.pairSlot == SelectableSlot::kNone, c.pairSlot);
}

void FEAftermarketStateManager::OpenCategory()
{
    BuildList();
    if (mParts.IsEmpty())
        return;
    // The state changes before the level is added because OnOptionHighlighted reads ids by mState:
    // a highlight on row 0 must mean the first part, not a category.
    SetState(kStateParts);
    mHighlightSeen = 0;
    ShowPartList(false, 0);
}

void FEAftermarketStateManager::ShowPartList(bool keep, int32_t level)
{
    CustomizationSession& session = CustomizationSession::Get();
    // Remembered by pointer, since sorting makes the old position useless: a part bought at row 5
    // may move to row 0, and the selection has to follow it.
    const ISelectablePart* remembered = PartAt(mSelected);
    std::vector<ISelectablePart*> parts;
    for (ISelectablePart* p = mParts.First(); p != nullptr; p = p->next)
        parts.push_back(p);
    if (mSortByName != 0) {
        std::stable_sort(parts.begin(), parts.end(), [](const ISelectablePart* p, const ISelectablePart* q) {
            return std::strncmp(NameOf(p), NameOf(q), 256) < 0;
        });
    } else {
        // State ranks before price, and price before name. An installed part comes before an owned
        // one, that before an unlocked one at 500, and that before a locked one at 100; the name
        // settles equal prices.
        std::stable_sort(parts.begin(), parts.end(), [&session](const ISelectablePart* p, const ISelectablePart* q) {
            const bool pc = session.IsInCartOrInstalled(p), qc = session.IsInCartOrInstalled(q);
            if (pc != qc)
                return pc;
            const bool po = session.IsOwnedOrInstalled(p), qo = session.IsOwnedOrInstalled(q);
            if (po != qo)
                return po;
            const bool pu = p->IsUnlocked(), qu = q->IsUnlocked();
            if (pu != qu)
                return pu;
            if (p->GetPrice() != q->GetPrice())
                return p->GetPrice() < q->GetPrice();
            return std::strncmp(NameOf(p), NameOf(q), 256) < 0;
        });
    }
    // The vector keeps the order while the list is taken apart, since relinking changes the next
    // pointers. Afterwards position i in mParts is row id i, which PartAt, SelectPart and
    // ChoosePart rely on.
    for (ISelectablePart* p : parts)
        mParts.Remove(p);
    for (ISelectablePart* p : parts)
        mParts.Append(p);
    mSelected = 0;
    std::vector<FE::FETreeDataNode> items;
    int32_t selected = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        FE::FETreeDataNode node;
        node.id = static_cast<int32_t>(i);
        node.text = std::string("^") + NameOf(parts[i]);
        items.push_back(node);
        // With keep the selection stays on the remembered part; otherwise it goes to a part in the
        // cart or installed, or stays on row 0 when there is none.
        if (keep ? parts[i] == remembered : session.IsInCartOrInstalled(parts[i]))
            selected = static_cast<int32_t>(i);
    }
    mSelected = selected;
    if (FE::MoxMenuTree* tree = Tree()) {
        if (keep)
            tree->ReplaceTreeLevel(level, items, selected);
        else
            tree->AddTreeLevel(items, selected);
    }
}

void FEAftermarketStateManager::SelectPart(int32_t index)
{
    ISelectablePart* part = PartAt(index);
    if (part == nullptr)
        return;
    mSelected = index;
    if (part->IsSculptable() != 0) {
        // The sculpt values must be loaded before Preview, or the preview would show the part
        // without them. Wheels take theirs from the installed ride, other slots from the cart.
        if (auto* sculpted = dynamic_cast<RadazevidiSelectablePart*>(part)) {
            const int slot = part->GetSlotId();
            if (slot == SelectableSlot::kWheelFront || slot == SelectableSlot::kWheelRear)
                sculpted->LoadWheelSculpt(CustomizationSession::Get().GetInstalledRide());
            else
                sculpted->LoadSculptFromCart();
        }
    }
    part->Preview(true);
    UpdateHeat();
    UpdateCostInfo();
}

void FEAftermarketStateManager::ChoosePart(int32_t index)
{
    ISelectablePart* part = PartAt(index);
    if (part == nullptr)
        return;
    mSelected = index;
    // The order of the tests decides the outcome: a locked part stops here, a sculptable one goes
    // to the sculpting child whatever its price, and a free one is taken without a dialog unless
    // it is already in the cart or installed. Cash is not tested here but when the confirm dialog
    // is answered.
    if (!part->IsUnlocked()) {
        SetStateAndEnter(kStateLocked);
        return;
    }
    if (part->IsSculptable() != 0 && dynamic_cast<RadazevidiSelectablePart*>(part) != nullptr) {
        OpenSculpt();
        return;
    }
    const int32_t price = part->GetPrice();
    if (price < 1) {
        if (!CustomizationSession::Get().IsInCartOrInstalled(part))
            Purchase();
        return;
    }
    mConfirmName = NameOf(part);
    mConfirmPrice = price;
    SetStateAndEnter(kStateConfirm);
}

float FEAftermarketStateManager::HeatNow()
{
    const FECareerRecord* heat = CustomizationSession::Get().GetHeatRecord();
    // A stored level of 0.4 reads as 1 and one of 7 as 5.999. Zero is left to mean that there is
    // no record.
    return heat != nullptr ? std::clamp(heat->level, 1.0f, 5.999f) : 0.0f;
}

float FEAftermarketStateManager::HeatAfter(const ISelectablePart* part, float heatNow)
{
    if (part == nullptr || part->GetPrice() <= 0)
        return heatNow;
    // With a factor of 0.8, a heat of 4.0 becomes 3.2 for a single part and 2.56 for a wheel pair
    // with neither half held. A heat of 1.1 would fall to 0.88 and is raised to 1.
    const float factor = Seam<IGaragePartTables>::Get().GetHeatFactor(kPartHeatFactorKey);
    float after = std::max(1.0f, heatNow * factor);
    const auto* standard = dynamic_cast<const StandardSelectablePart*>(part);
    if (standard != nullptr && standard->IsWheelPair() && !standard->IsPairHalfOwned())
        after = std::max(1.0f, after * factor);
    return after;
}

void FEAftermarketStateManager::OpenSculpt()
{
    // The placeholder covers the part list while the child runs; OnChildExited pops it.
    if (FE::MoxMenuTree* tree = Tree())
        tree->PushPlaceholderLevel(0);
    PushChildManager(new FERadazevidiStateManager(), kStateSculpt);
}

void FEAftermarketStateManager::Purchase()
{
    ISelectablePart* part = PartAt(mSelected);
    if (part == nullptr)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    if (part->GetPrice() > 0) {
        mPurchaseSound = 1;
        // Heat is written before the checkout, while the part still has a price: HeatAfter returns
        // the heat unchanged for a part that costs nothing.
        if (FECareerRecord* heat = session.GetHeatRecord())
            heat->level = std::clamp(HeatAfter(part, HeatNow()), 1.0f, 5.999f);
    }
    if (!session.IsOwnedOrInstalled(part)) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", part->GetNameHash());
        Seam<IOnline>::Get().SendTelemetryEvent(14, 15, text);
    }
    // The cart takes the part as previewed.
    ISelectablePart* top = session.GetPreviewTop(0);
    // CommitPreview takes the top of stack 0, so that top must be the chosen part with the same
    // finish. A copy is pushed because mParts goes on holding the original.
    if (top == nullptr || !top->IsSamePart(part) || top->IsAlternateFinish() != part->IsAlternateFinish())
        session.PushPreview(0, part->Copy());
    const int32_t cashBefore = GetInt(kValueCash, 0);
    // The price as charged: once bought the part is owned and costs nothing more.
    const int32_t price = part->GetPrice();
    ShoppingCart::Get().CommitPreview();
    ShoppingCart::Get().Checkout();
    const int slot = CategorySlot(mCategory);
    // What the stored car now owns (the save keeps it).
    int owned = -1;
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (FECarRecord* car = db != nullptr ? db->GetCarRecord(session.GetCarHandle()) : nullptr)
        if (const FECustomizationRecord* record = db->GetCarCustomization(*car))
            owned = db->PartListLength(*record);
    std::printf("garage: bought part %08X for the %s slot (%d) for %d (cash %d -> %d); car %d owns %d part(s)\n",
                unsigned(part->GetNameHash()), GetCarSlotName(slot), slot, int(price), int(cashBefore),
                int(GetInt(kValueCash, 0)), int(session.GetCarHandle()), owned);
    std::fflush(stdout);
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
    // The purchase changes the part's status and price, so the rows are sorted anew with the
    // selection kept on the bought part.
    ShowPartList(true, 0);
    if (FE::MoxMenuTree* tree = Tree())
        tree->Refresh();
    UpdateHeat();
    UpdateCostInfo();
}

void FEAftermarketStateManager::UpdateHeat()
{
    mShownHeat = HeatNow();
    // The value passed to SetDelta is the level after buying, not the difference: 4.0 and 3.2 in
    // the example above. Type 1 sets both values as well and just hides the meter.
    mShownHeatAfter = HeatAfter(PartAt(mSelected), mShownHeat);
    FE::FECars::SetHeat(mShownHeat);
    FE::FECars::SetDelta(mShownHeatAfter);
    Call(kPanelScreen, mType == 1 ? "HideHeatMeter" : "ShowHeatMeter");
}

void FEAftermarketStateManager::UpdateCostInfo()
{
    const ISelectablePart* part = PartAt(mSelected);
    if (part == nullptr)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    const int32_t cash = GetInt(kValueCash, 0);
    const int32_t price = part->GetPrice();
    // A price equal to the cash is affordable and leaves 0. With 8000 in hand, a 5000 part shows
    // 3000 left, while a 9000 part shows the not-enough text in place of a remainder.
    const bool affordable = price <= cash;
    char priceText[64], cashText[64], afterText[64];
    MoneyText(priceText, sizeof priceText, price);
    MoneyText(cashText, sizeof cashText, cash);
    if (affordable) {
        MoneyText(afterText, sizeof afterText, cash - price);
    } else {
        afterText[0] = '^';
        FEFormatStringN(afterText + 1, sizeof afterText - 1, FELocalizer::GetString(kNotEnoughKey),
                        static_cast<float>(cash));
    }
    // The first match wins, so a part in the cart or installed is not reported as merely owned,
    // and an owned part is not reported as locked.
    const char* status = session.IsInCartOrInstalled(part)   ? "~CUST_STATUS_AFTERMARKET_INSTALLED"
                         : session.IsOwnedOrInstalled(part) ? "~CUST_STATUS_OWNED"
                         : !part->IsUnlocked()              ? "~CUST_STATUS_LOCKED"
                                                            : "~CUST_STATUS_AVAILABLE";
    const char* args[] = {priceText, cashText, afterText, status, affordable ? "true" : "false"};
    CallV(kPanelScreen, "UpdateCostInfo", 5, args);
    Call(kPanelScreen, mType == 1 ? "HideCashCost" : "ShowCashCost");
    Call(kPanelScreen, "ShowCurrentLevel");
}

void FEAftermarketStateManager::ToggleSort()
{
    if (mState != kStateParts || !InputAllowed())
        return;
    mSortByName = mSortByName != 0 ? 0 : 1;
    ShowPartList(true, 0);
    if (FE::MoxMenuTree* tree = Tree())
        tree->Refresh();
}

void FEAftermarketStateManager::OnPadBack()
{
    if ((mState != kStateCategories && mState != kStateParts) || !InputAllowed())
        return;
    FE::MoxMenuTree* tree = Tree();
    if (mState == kStateParts) {
        if (tree != nullptr)
            tree->PopTreeLevel();
        SetState(kStateCategories);
        for (const char* name : {"HideCashCost", "HideHeatMeter", "HideCurrentLevel"})
            Call(kPanelScreen, name);
        // The preview is dropped before the rebuild is requested, so the showroom car returns to
        // the stored record plus the cart. The delay lets a preview made soon afterwards share the
        // same load.
        CustomizationSession::Get().ClearPreviewStack(0);
        CustomizationSession::Get().RequestRebuild(true);
        return;
    }
    if (tree != nullptr)
        tree->PopTreeLevel();
    ExitToParent();
}

void FEAftermarketStateManager::OnPadStart()
{
    // Pushing the child with the present state keeps the player's place, and OnChildExited ignores
    // the end of the pause flow because mState is not kStateSculpt.
    if ((mState == kStateCategories || mState == kStateParts) && InputAllowed())
        PushChildManager(FECreatePauseFlow(1), mState);
}

void FEAftermarketStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

void FEAftermarketStateManager::OnChildExited(int32_t)
{
    if (mState != kStateSculpt)
        return;
    SetState(kStateParts);
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetCustomizing(false);
    CustomizationSession::Get().SetSculptLiveMode(false);
    // The part list sits at level 1 because the placeholder from OpenSculpt lies above it at level
    // 0. It is replaced while still covered, and the pop then uncovers it.
    ShowPartList(true, 1);
    if (FE::MoxMenuTree* tree = Tree())
        tree->PopTreeLevel();
    CategoryCamera();
}

void FEAftermarketStateManager::OnStateChanged()
{
    if (GarageScreens::Find(kTreeScreen) != nullptr)
        Call(kTreeScreen, "ShowHelpButton", "Y", mState == kStateParts ? "true" : "false");
}

void FEAftermarketStateManager::OnScreenDestructed(int32_t)
{
    // Purchase just raises the flag; the sound waits until a screen is torn down, and clearing the
    // flag makes it play once per purchase.
    if (mPurchaseSound != 0) {
        mPurchaseSound = 0;
        PlayGlobalSound("CARS_SIDEBAR_PURCHASE");
    }
}

void FEAftermarketStateManager::OnExited()
{
    Seam<IRenderer>::Get().SetShowroomRenderMode(0);
    mParts.Clear();
    CustomizationSession::Get().End();
    if (GarageScreens::Find(kTreeScreen) != nullptr)
        Call(kTreeScreen, "HideRotateCamera");
}

void FEAftermarketStateManager::EnterState()
{
    // States without a dialog do nothing here. The confirm and no-cash cases use mConfirmName and
    // mConfirmPrice, which ChoosePart must have filled before it enters the state.
    switch (mState) {
    case kStateConfirm: {
        char text[1024];
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(kConfirmKey), mConfirmName,
                        static_cast<float>(mConfirmPrice));
        FE::FEDialogConfig::Create(text, FEDialogText(kBuyKey), FEDialogText(kCancelKey));
        FEDialogShow(1);
        break;
    }
    case kStateNoCash: {
        const ISelectablePart* part = PartAt(mSelected);
        char what[64];
        std::snprintf(what, sizeof what, "part %08X for the %s slot", unsigned(part != nullptr ? part->GetNameHash() : 0),
                      GetCarSlotName(CategorySlot(mCategory)));
        SayNotEnoughCash(what, mConfirmPrice);
        FEDialogOneButton(kNoCashKey, 1, 0);
        break;
    }
    case kStateLocked: FEDialogOneButton(kLockedKey, 1, 0); break;
    default: break;
    }
}

void FEAftermarketStateManager::OnDialogButton(int32_t button)
{
    if (mState == kStateConfirm && button == 0) {
        // Cash is compared when the player answers, and exactly the price is enough. The early
        // return is needed: falling through would close the no-cash dialog just opened.
        if (GetInt(kValueCash, 0) < mConfirmPrice) {
            SetStateAndEnter(kStateNoCash);
            return;
        }
        Purchase();
    }
    // A finished purchase, a cancelled one and the buttons of the no-cash and locked dialogs share
    // this way back to the part list.
    CloseDialogToState(*this, kStateParts);
}
