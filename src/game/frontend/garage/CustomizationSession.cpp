/*
 * Runs a visit to the car customisation screens: a part being looked at waits on a preview stack,
 * moves into the cart when committed, and is written to the car's stored customisation at
 * checkout. The session and the cart are two single instances that call each other, and both own
 * the parts they hold through raw pointers. Begin must come first, as Checkout and Update do
 * nothing without an active session. The shown car is rebuilt from the stored car, then the cart,
 * then the preview. Vinyl layer edits skip the cart and go straight into the stored record.
 */
#include "game/frontend/garage/CustomizationSession.h"

#include "game/data/public/IData.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kValueCash = 6006;

// A negative delta spends: with 2000 in cash and a delta of -500, 1500 is stored. No lower bound
// is applied here.
void ChangeCash(int32_t delta)
{
    IData& data = Seam<IData>::Get();
    int32_t cash = 0;
    data.GetInt(kValueCash, &cash);
    data.SetInt(kValueCash, cash + delta);
}

void DeleteItems(std::vector<ShoppingCartItem*>& list)
{
    for (ShoppingCartItem* item : list)
        delete item;
    list.clear();
}

} // namespace

// The default does nothing, so an implementation without car ratings need not override it.
void ICheckoutServices::RateCar(int32_t carHandle, bool store) { (void)carHandle, (void)store; }

// ---- cart ----

ShoppingCartItem::~ShoppingCartItem() { delete mPart; }

ShoppingCart& ShoppingCart::Get()
{
    static ShoppingCart cart;
    return cart;
}

// Takes ownership of the part. With replace set, an item with the same cart key gives way to the
// new one; without it both stay in the list.
void ShoppingCart::Add(ISelectablePart* part, bool replace)
{
    if (part == nullptr)
        return;
    // Looked up before the push, as afterwards the search could return the new item itself.
    ShoppingCartItem* old = FindByCartKey(part);
    std::vector<ShoppingCartItem*>& list = mLists[0];
    list.push_back(new ShoppingCartItem(part));
    if (old != nullptr && replace) {
        list.erase(std::find(list.begin(), list.end(), old));
        delete old;
    }
}

// Ownership moves from the preview stack to the cart. The part has to leave the stack, or both
// would delete it.
void ShoppingCart::CommitPreview()
{
    CustomizationSession& session = CustomizationSession::Get();
    ISelectablePart* top = session.TakePreviewTop(0);
    if (top != nullptr)
        Add(top, true);
}

ShoppingCartItem* ShoppingCart::FindByCartKey(const ISelectablePart* part) const
{
    if (part == nullptr)
        return nullptr;
    for (ShoppingCartItem* item : mLists[0])
        if (item->GetPart()->GetCartKey() == part->GetCartKey())
            return item;
    return nullptr;
}

ShoppingCartItem* ShoppingCart::FindBySlot(int slot) const
{
    for (ShoppingCartItem* item : mLists[0])
        if (item->GetPart()->GetSlotId() == slot)
            return item;
    return nullptr;
}

// Compares with IsSamePart, unlike FindByCartKey: another part sharing the cart key is what Add
// replaces, but does not count as contained.
bool ShoppingCart::Contains(const ISelectablePart* part) const
{
    if (part == nullptr)
        return false;
    for (ShoppingCartItem* item : mLists[0])
        if (item->GetPart()->IsSamePart(part))
            return true;
    return false;
}

// Items apply in list order, so where two touch the same thing the later one has the last word.
// Inactive items stay in the cart but leave the ride alone.
void ShoppingCart::ApplyAll(RideInfo* ride) const
{
    for (ShoppingCartItem* item : mLists[0])
        if (item->IsActive())
            item->GetPart()->ApplyToRide(ride);
}

// Returns the cash taken. For two active parts of 300 and 200 where the second cannot be written,
// 300 is charged and returned. While the performance flow runs, parts are still written but
// nothing is charged, so the result is 0.
int32_t ShoppingCart::Checkout()
{
    CustomizationSession& session = CustomizationSession::Get();
    if (!session.IsActive())
        return 0;
    ICheckoutServices& services = Seam<ICheckoutServices>::Get();
    services.RateCar(session.GetCarHandle(), false);
    const bool pricing = session.IsPricingActive();
    const bool charging = pricing && !services.PerformanceFlowRunning();
    int32_t spent = 0;
    for (ShoppingCartItem* item : mLists[0]) {
        if (!item->IsActive())
            continue;
        // The price is taken before the write (afterwards the part is owned) and charged only
        // once the part is in the car: a part that could not be written costs nothing.
        const int32_t price = pricing ? item->GetPart()->GetPrice() : 0;
        CarCustomization* customization = session.GetCustomization();
        if (customization == nullptr || !item->GetPart()->ApplyToCustomization(customization))
            continue;
        if (charging && price != 0) {
            ChangeCash(-price);
            spent += price;
        }
    }
    // The whole list goes, including items that were inactive or could not be written.
    DeleteItems(mLists[0]);
    // The cached ride was built before the parts were written; dropping it makes the next
    // GetInstalledRide build one from the updated car.
    session.ReleaseInstalledRide();
    services.RateCar(session.GetCarHandle(), true);
    return spent;
}

void ShoppingCart::ClearAll()
{
    for (std::vector<ShoppingCartItem*>& list : mLists)
        DeleteItems(list);
}

// ---- session ----

CustomizationSession& CustomizationSession::Get()
{
    static CustomizationSession session;
    return session;
}

// A call during an active session is ignored, so the first car handle stays until End.
void CustomizationSession::Begin(int32_t carHandle)
{
    if (mActive)
        return;
    mCarHandle = carHandle;
    mActive = true;
    mEditedLayer = -1;
    mEditedIsDecal = 0;
    mRebuild = 0;
}

void CustomizationSession::End()
{
    if (!mActive)
        return;
    mActive = false;
    ClearPreviewStack(0);
    ShoppingCart::Get().ClearAll();
    mSculptLive = false;
    delete mInstalledRide;
    mInstalledRide = nullptr;
    mRebuild = 0;
    mDelay = 0;
}

// Owns the part once it is on a stack. A new part replaces and deletes the old top, so pushing
// alone never makes a stack deeper than one. With an index out of range the part is not taken and
// remains the caller's.
void CustomizationSession::PushPreview(int stack, ISelectablePart* part)
{
    if (stack < 0 || stack >= kStacks)
        return;
    std::vector<ISelectablePart*>& s = mStacks[stack];
    if (part == nullptr)
        return;
    if (s.empty()) {
        // The same pointer pushed again must be left alone: deleting the top would leave the stack
        // holding a freed part.
        s.push_back(part);
    } else if (s.back() != part) {
        delete s.back();
        s.back() = part;
    }
}

bool CustomizationSession::ClearPreviewStack(int stack)
{
    if (stack < 0 || stack >= kStacks)
        return true;
    std::vector<ISelectablePart*>& s = mStacks[stack];
    while (!s.empty()) {
        delete s.back();
        s.pop_back();
    }
    return s.empty();
}

// The caller owns the returned part and must delete it or hand it on. GetPreviewTop, by contrast,
// only lends it.
ISelectablePart* CustomizationSession::TakePreviewTop(int stack)
{
    if (stack < 0 || stack >= kStacks || mStacks[stack].empty())
        return nullptr;
    ISelectablePart* top = mStacks[stack].back();
    mStacks[stack].pop_back();
    return top;
}

ISelectablePart* CustomizationSession::GetPreviewTop(int stack) const
{
    if (stack < 0 || stack >= kStacks || mStacks[stack].empty())
        return nullptr;
    return mStacks[stack].back();
}

// A handle of -1 stands for no car. The record is looked up on each call, not kept.
FECarRecord* CustomizationSession::GetCarRecord() const
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    return db != nullptr && mCarHandle != -1 ? db->GetCarRecord(mCarHandle) : nullptr;
}

CarCustomization* CustomizationSession::GetCustomization() const
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    FECarRecord* car = GetCarRecord();
    return db != nullptr && car != nullptr ? db->GetCarCustomization(*car) : nullptr;
}

FECareerRecord* CustomizationSession::GetHeatRecord() const
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    FECarRecord* car = GetCarRecord();
    return db != nullptr && car != nullptr ? db->GetCarCareerRecord(*car) : nullptr;
}

int CustomizationSession::GetVinylLayerCount(bool decals) const
{
    const CarCustomization* customization = GetCustomization();
    if (customization == nullptr)
        return 0;
    return decals ? customization->data.secondaryCount : customization->data.vinylCount;
}

// Index must be below both the stored layer count and kMaxLayers: with 3 layers, 0 to 2 give a
// part and 3 gives null. The caller owns the new part.
VinylSelectablePart* CustomizationSession::GetInstalledVinylPart(int index)
{
    if (index < 0 || index >= std::min(GetVinylLayerCount(false), VinylSelectablePart::kMaxLayers))
        return nullptr;
    return new VinylSelectablePart(index, *GetInstalledRide(), false);
}

uint32_t CustomizationSession::GetInstalledVinylNameHash(int index)
{
    // The part is made only to read its hash; the unique_ptr frees it on return.
    std::unique_ptr<VinylSelectablePart> part(GetInstalledVinylPart(index));
    return part != nullptr ? part->GetVinylNameHash() : 0;
}

namespace {

// The record's bytes are the render side's customisation layout; its layer commands run on a copy.
static_assert(sizeof(VehicleCustomizations) == sizeof(FECustomizationData));
static_assert(offsetof(VehicleCustomizations, VinylLayers) == offsetof(FECustomizationData, vinylLayers));
static_assert(offsetof(VehicleCustomizations, VinylCount) == offsetof(FECustomizationData, vinylCount));
static_assert(offsetof(VehicleCustomizations, PaintStyle) == offsetof(FECustomizationData, paintStyle));

// Runs the edit on a copy and writes the bytes back only if it returns true, so a refused edit
// leaves the record as it was. The copying both ways relies on the size and offset checks above.
template <typename Edit>
bool EditLayers(CarCustomization* customization, Edit edit)
{
    if (customization == nullptr)
        return false;
    VehicleCustomizations layers;
    std::memcpy(&layers, &customization->data, sizeof layers);
    if (!edit(layers))
        return false;
    std::memcpy(&customization->data, &layers, sizeof layers);
    return true;
}

} // namespace

bool CustomizationSession::MoveVinylLayer(bool up, int index)
{
    return EditLayers(GetCustomization(), [&](VehicleCustomizations& c) { return c.MoveVinylLayer(up, index); });
}

bool CustomizationSession::RemoveVinylLayer(int index)
{
    return EditLayers(GetCustomization(), [&](VehicleCustomizations& c) { return c.RemoveVinylLayer(index); });
}

// Values outside 0 to 2 are clamped, so 5 is stored as 2 and -3 as 0.
void CustomizationSession::SetVinylOption(int32_t value)
{
    if (CarCustomization* customization = GetCustomization())
        customization->data.paintStyle = std::clamp(value, 0, 2);
}

int32_t CustomizationSession::GetVinylOption() const
{
    const CarCustomization* customization = GetCustomization();
    return customization != nullptr ? customization->data.paintStyle : 1;
}

// Built on first use and kept by the session. The pointer is good only until ReleaseInstalledRide
// or End deletes the ride, so callers should not store it.
RideInfo* CustomizationSession::GetInstalledRide()
{
    if (mInstalledRide == nullptr) {
        mInstalledRide = new RideInfo();
        GetShowroomRender().BuildCarRide(mCarHandle, mInstalledRide);
    }
    return mInstalledRide;
}

void CustomizationSession::ReleaseInstalledRide()
{
    delete mInstalledRide;
    mInstalledRide = nullptr;
}

bool CustomizationSession::IsOwnedOrInstalled(const ISelectablePart* part) const
{
    if (part == nullptr)
        return false;
    if (part->IsFree())
        return true;
    const CarCustomization* customization = GetCustomization();
    return part->IsOwned(customization) || part->IsInstalled(customization);
}

bool CustomizationSession::IsInCartOrInstalled(const ISelectablePart* part)
{
    if (part == nullptr)
        return false;
    if (ShoppingCart::Get().Contains(part))
        return true;
    // A body part is checked against the stored customisation, other slots against the installed
    // ride.
    if (part->GetSlotId() == SelectableSlot::kBody)
        return part->IsInstalled(GetCustomization());
    return part->IsInstalledOnRide(GetInstalledRide());
}

bool CustomizationSession::IsBusy() const
{
    // A delay at kHeld does not count as busy, and Update does not count it down either.
    if (mRebuild != 0 || (mDelay != 0 && mDelay != kHeld))
        return true;
    const FECarHeaven* scene = FECarHeaven::Get();
    return scene != nullptr && !scene->IsReady();
}

bool CustomizationSession::IsPricingActive() const { return !Seam<ISelectableRules>::Get().IsFreeMode(); }

// Works on a copy of the ride now shown and redraws from it, without a rebuild and without
// touching the cart or the stored car.
void CustomizationSession::ApplyToShowroomCar(ISelectablePart& part)
{
    FECarHeaven* scene = FECarHeaven::Get();
    if (scene == nullptr)
        return;
    const RideInfo* shown = scene->GetShownRide();
    if (shown == nullptr)
        return;
    RideInfo ride(*shown);
    part.ApplyToRide(&ride);
    GetShowroomRender().RefreshDrawnCar(ride);
}

// A delayed request restarts the countdown, so a quick run of them ends in one rebuild after the
// last.
void CustomizationSession::RequestRebuild(bool delayed)
{
    if (FECarHeaven::Get() == nullptr)
        return;
    if (delayed)
        mDelay = kDelayTicks;
    else
        mRebuild = 1;
    // Zero seconds take nothing off a delay, while an immediate request is served at once if no
    // countdown runs and the scene is ready; otherwise it waits for a later Update.
    Update(0.0f);
}

void CustomizationSession::Update() { Update(mFrameSeconds); }

void CustomizationSession::Update(float frameSeconds)
{
    if (!mActive)
        return;
    const FECarHeaven* scene = FECarHeaven::Get();
    const bool ready = scene != nullptr && scene->IsReady();
    if (mDelay != 0 && mDelay != kHeld) {
        // The delay runs at 4000 units a second, so a frame of 0.25 s takes off 1000. The cast
        // drops any fraction.
        mDelay -= static_cast<int32_t>(frameSeconds * 4000.0f);
        if (mDelay > 0)
            return;
        mDelay = 0;
        if (ready) {
            mRebuild = 0;
            Rebuild();
        } else {
            // The countdown is over but the scene cannot take a car yet; the flag carries the
            // request to the first Update that finds it ready.
            mRebuild = 1;
        }
        return;
    }
    if (mRebuild != 0 && ready) {
        mRebuild = 0;
        Rebuild();
    }
}

// The order matters: the preview goes on after the cart, so it shows over a cart item for the same
// slot. The edited layer is selected last, on the finished ride.
void CustomizationSession::Rebuild()
{
    FECarHeaven* scene = FECarHeaven::Get();
    if (scene == nullptr)
        return;
    RideInfo ride;
    GetShowroomRender().BuildCarRide(mCarHandle, &ride);
    ShoppingCart::Get().ApplyAll(&ride);
    if (ISelectablePart* top = GetPreviewTop(0))
        top->ApplyToRide(&ride);
    if (mEditedLayer >= 0) {
        if (mEditedIsDecal != 0)
            ride.SelectLiveryLayer(mEditedLayer);
        else
            ride.SelectVinylLayer(mEditedLayer);
    }
    ++mRebuilds;
    scene->ShowRide(&ride);
}
