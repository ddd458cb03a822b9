/*
 * Runs the garage's performance shop: a tree menu of part categories and levels, the purchase of
 * single parts or whole packages, and the tuning sliders. Highlighting a level works out its
 * price, its ownership and a preview of the car's figures; selecting it leads to Purchase, which
 * installs at once or enters a dialog state whose button does the buying. Those steps share the
 * chosen category and level as members, so a category has to be set before a level means anything.
 * Selectable parts are heap objects that belong to whoever asked for them, and only those in
 * mParts outlive a call.
 */
#include "game/frontend/garage/FEPerformanceStateManager.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEPerformanceTuning.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/PerformanceRules.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/TuningSelectablePart.h"
#include "game/online/public/IOnline.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/CarSlotNames.h"

#include <cstdio>
#include <cstring>

using namespace GarageScreens;

// ---- packages ----

namespace {

// The last byte read from a record is the entry count at offset 28, so a record needs at least 29
// bytes.
constexpr uint32_t kPackageRecordSize = 29;
constexpr uint32_t kPackageEntrySize = 8;

} // namespace

bool IPerformancePackages::Find(bool handling, int level, PerformancePackage* out)
{
    // The level range also keeps the attribute name, such as "level4", within its 8-byte buffer.
    // `out` is written only on success.
    if (out == nullptr || level < 1 || level > 4)
        return false;
    Attrib::Collection* collection =
        Attrib::FindCollection(kClassKey, Attrib::StringToKey(handling ? "handling" : "power"));
    if (collection == nullptr || collection->GetVault() == nullptr)
        return false;
    char name[8];
    std::snprintf(name, sizeof name, "level%d", level);
    const Attrib::Instance instance(collection, nullptr);
    const Attrib::Attribute attribute = instance.Get(Attrib::StringToKey(name));
    if (!attribute.IsValid() || attribute.GetTypeDesc().GetSize() < kPackageRecordSize)
        return false;
    const auto* record = static_cast<const uint8_t*>(attribute.GetElementPointer(0));
    if (record == nullptr)
        return false;
    // The record keeps a 32-bit slot for its entries: the vault resolves it to the entries and
    // the end of their block, which bounds the count the record states.
    Attrib::Vault::Resolved entries;
    if (!collection->GetVault()->Lookup(record, entries) || entries.pointer == nullptr || entries.end == nullptr ||
        entries.end < entries.pointer)
        return false;
    const uint32_t count = record[28];
    // Dividing the block size avoids a product that could overflow. A block of 24 bytes holds
    // three entries, so a stated count of 4 is refused.
    if (size_t(entries.end - entries.pointer) / kPackageEntrySize < count)
        return false;
    PerformancePackage package;
    std::memcpy(package.prices, record + 8, sizeof package.prices);
    for (uint32_t i = 0; i < count; ++i) {
        PerformancePackage::Entry e;
        // Each entry is a 4-byte part type followed by a 4-byte level. They are copied byte by
        // byte, so the block needs no particular alignment.
        std::memcpy(&e.partType, entries.pointer + i * kPackageEntrySize, 4);
        std::memcpy(&e.level, entries.pointer + i * kPackageEntrySize + 4, 4);
        package.entries.push_back(e);
    }
    *out = std::move(package);
    return true;
}

// The cart's checkout leaves the charging to the performance shop while it runs.
bool ICheckoutServices::PerformanceFlowRunning() { return FE::FEPerformanceStateManager::Get() != nullptr; }

namespace FE {

namespace {

FEPerformanceStateManager* gPerformance = nullptr;

void PostAutoSaveEvent() { EventSys::Post<EAutoSave>(0); }
FEPerformanceStateManager::AutoSavePoster gAutoSave = &PostAutoSaveEvent;

// In category order: key i labels category i + 1 in both branches of the tree.
constexpr uint32_t kPartKeys[7] = {0x2D8C4D34, 0x79B1918A, 0x9FD876FD, 0x4C24B975, 0x259C59D6, 0x683D5BF6, 0x97607865};
// Slots that follow the brakes: buying brakes of some level also installs the part of that level
// in each of these.
constexpr int32_t kBrakeCompanionSlots[4] = {10, 11, 12, 13};

// Each row is an item, its parent and its text key, and children appear in the order they are
// pushed. Item ids repeat under different parents (174 stands under both 168 and 169), so an id
// alone does not tell where the menu is.
std::vector<FEPerformanceStateManager::TreeRow> BuildRows()
{
    std::vector<FEPerformanceStateManager::TreeRow> rows = {
        {170, 168, 0x76A5C881}, {171, 168, 0x9E2B51E3}, {174, 168, 0x67962C13},
        {172, 169, 0x76A5C881}, {173, 169, 0x9E2B51E3}, {174, 169, 0x67962C13},
        {175, 170, 0xCD737ED1}, {176, 170, 0x554CD009}, {177, 172, 0xCD737ED1}, {178, 172, 0x554CD009},
    };
    // Items 175 and 176 offer three package levels, 177 and 178 only the upper two. The ids keep
    // their meaning in both: 199 is level 5 wherever it appears.
    for (int32_t parent : {175, 176})
        for (auto [item, key] : {std::pair{198, 0x833A8E1Bu}, {199, 0xF7054775u}, {200, 0xD7AF053Fu}})
            rows.push_back({item, parent, key});
    for (int32_t parent : {177, 178})
        for (auto [item, key] : {std::pair{199, 0xDFAFA139u}, {200, 0xDFAFA13Au}})
            rows.push_back({item, parent, key});
    // Each category is listed twice, under 171 and under 173, with different ids but the same
    // text. CategoryOfItem folds them together again.
    for (int i = 0; i < 7; ++i) {
        rows.push_back({187 + i, 171, kPartKeys[i]});
        rows.push_back({179 + i, 173, kPartKeys[i]});
    }
    for (int32_t parent = 187; parent <= 193; ++parent)
        for (auto [item, key] : {std::pair{195, 0x833A8E1Bu}, {196, 0xF7054775u}, {197, 0xD7AF053Fu}})
            rows.push_back({item, parent, key});
    for (int32_t parent = 179; parent <= 185; ++parent)
        for (auto [item, key] : {std::pair{196, 0xDFAFA139u}, {197, 0xDFAFA13Au}})
            rows.push_back({item, parent, key});
    return rows;
}

// The level is the item less 194. Items 195 to 197 are levels 1 to 3 of a single part; 198 to 200
// are levels 4 to 6, which stand for package levels 1 to 3.
bool IsLevelItem(int32_t item) { return item >= 195 && item <= 200; }

// Gives 1 to 7, or 0 for an item that is not a category. Items 189 and 181 both give 3.
int CategoryOfItem(int32_t item)
{
    if (item >= 187 && item <= 193)
        return item - 186;
    if (item >= 179 && item <= 185)
        return item - 178;
    return 0;
}

int PartIndexOf(const ISelectablePart* part)
{
    // A slot's parts are built level by level: the level is the upgrade level the part was made at.
    const CarPart* carPart = part != nullptr ? part->GetCarPart() : nullptr;
    // A part without car data gives -1, which no level on the menu matches.
    return carPart != nullptr ? int(carPart->upgradeLevel) : -1;
}

// The two slot limits are separate constants, so the loop keeps to the smaller one. Empty slots
// are written as 0 explicitly.
void FillDalRide(const RideInfo& ride, DALRide* out)
{
    out->carType = int32_t(ride.GetCarTypeKey());
    for (int slot = 0; slot < DALRide::kSlots && slot < kNumCarSlots; ++slot) {
        const CarPart* part = ride.GetInstalledPart(slot);
        out->parts[slot] = part != nullptr ? part->GetCollectionKey() : 0;
        out->kits[slot] = part != nullptr ? part->upgradeLevel : 0;
    }
}

// Works on a ride held in memory, so a part can be tried out and measured without touching the car
// itself.
void SliderStats(const RideInfo& ride, uint32_t vehicleKey, float out[3])
{
    DALRide dal;
    FillDalRide(ride, &dal);
    DALVehicleCommands::GetSliderStats stats(&dal, vehicleKey);
    stats.Execute();
    out[0] = stats.bar1;
    out[1] = stats.bar2;
    out[2] = stats.bar3;
}

// The parts of a slot for the session's car; the caller owns them.
void PartsOfSlot(int32_t slot, std::vector<ISelectablePart*>* out)
{
    SelectablePartList list;
    // A negative slot leaves the list empty, so callers see a slot without parts and need no test
    // of their own.
    if (slot >= 0)
        StandardSelectablePart::GetPartsList(slot, list, 0);
    // The list is unlinked part by part; its count bounds the walk.
    for (size_t n = list.Count(); n > 0 && list.First() != nullptr; --n) {
        ISelectablePart* part = list.First();
        list.Remove(part);
        out->push_back(part);
    }
}

void DeleteParts(std::vector<ISelectablePart*>* parts)
{
    for (ISelectablePart* p : *parts)
        delete p;
    // Emptying the vector means a second call cannot delete the same parts again.
    parts->clear();
}

// The result still belongs to the vector and must not be used after DeleteParts; null when no part
// has that level.
ISelectablePart* FirstOfIndex(const std::vector<ISelectablePart*>& parts, int index)
{
    for (ISelectablePart* p : parts)
        if (PartIndexOf(p) == index)
            return p;
    return nullptr;
}

} // namespace

const std::vector<FEPerformanceStateManager::TreeRow>& FEPerformanceStateManager::TreeRows()
{
    static const std::vector<TreeRow> rows = BuildRows();
    return rows;
}

// Adds a level only when the parent has rows. That lets OnOptionSelected call it for any remaining
// item: one without children just opens nothing.
bool FEPerformanceStateManager::OpenLevel(int32_t parent)
{
    MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return false;
    std::vector<FETreeDataNode> items;
    for (const TreeRow& row : TreeRows()) {
        if (row.parent != parent)
            continue;
        FETreeDataNode node;
        node.id = row.item;
        char key[16];
        // The key is passed as text, a tilde and eight hex digits: 0x76A5C881 becomes "~76A5C881".
        std::snprintf(key, sizeof key, "~%08X", unsigned(row.textKey));
        node.text = key;
        items.push_back(node);
    }
    if (items.empty())
        return false;
    tree->AddTreeLevel(items);
    return true;
}

void FEPerformanceStateManager::SetAutoSavePoster(AutoSavePoster poster)
{
    // A null poster brings the default back, so the pointer can be called without a test.
    gAutoSave = poster != nullptr ? poster : &PostAutoSaveEvent;
}

// The newest manager becomes the one Get returns. From here until the destructor clears it,
// PerformanceFlowRunning answers true.
FEPerformanceStateManager::FEPerformanceStateManager(int32_t kind) : FEStateManager(kind), mKind(kind)
{
    gPerformance = this;
}

FEPerformanceStateManager::~FEPerformanceStateManager()
{
    DeleteParts(&mParts);
    // Only the pause menu saves from here. Otherwise MarkChanged tells the garage's own manager
    // about the change when there is one.
    if (mKind == kPauseMenu && mChangesMade)
        gAutoSave();
    // A later manager may have taken the pointer over, so it is cleared only if it still refers to
    // this one.
    if (gPerformance == this)
        gPerformance = nullptr;
}

FEPerformanceStateManager* FEPerformanceStateManager::Get() { return gPerformance; }

// Without a scene the handle is -1, and without a record the variant is 0. Later code tests mCar
// for null before it reads the car's figures.
void FEPerformanceStateManager::ReadCar()
{
    const FECarHeaven* scene = FECarHeaven::Get();
    FEPlayerCarDB* db = GetPlayerCarDB();
    mCarHandle = scene != nullptr ? scene->GetShownCarHandle() : -1;
    mCar = db != nullptr ? db->GetCarRecord(mCarHandle) : nullptr;
    mVariant = mCar != nullptr ? Seam<IDALCarData>::Get().Tier(*mCar) : 0;
}

void FEPerformanceStateManager::FillRootMenu()
{
    ReadCar();
    // The session is begun for the handle ReadCar has just set, so the order matters. OnExited
    // ends it.
    CustomizationSession::Get().Begin(mCarHandle);
    if (!FECars::Exists())
        return;
    FECars::UpdateCarInfoWithCost(0, "UNKNOWN");
    OpenLevel(mVariant == 1 ? kRootItemsVariant1 : kRootItems);
}

// There are two ways in. The pause menu pushes the panel first and fills the menu later, in
// OnEnterComplete; the other kinds fill it right away.
void FEPerformanceStateManager::Start()
{
    if (mKind == kPauseMenu) {
        FECarHeaven* scene = FECarHeaven::Get();
        if (scene == nullptr) {
            // The showroom comes up with the pause menu's car screens; without it there is nothing
            // to tune.
            ExitToParent();
            return;
        }
        scene->SelectDefaultCamera();
        PushScreenWithState(kPanelScreen, kStatePanel, -1);
        return;
    }
    // The list serves only as a test: when no car passes the filter there is nothing to work on
    // and the shop leaves at once.
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    list.flagMask = 0x000F0002;
    list.minTier = 1;
    list.Execute();
    if (list.results.empty()) {
        ExitToParent();
        return;
    }
    FillRootMenu();
}

void FEPerformanceStateManager::OnEnterComplete()
{
    // For the pause menu this continues the chain begun in Start: entering the panel pushes the
    // tree and fills the root menu, and entering the tree moves on to the menu state.
    switch (mState) {
    case kStatePanel:
        ReadCar();
        PushScreenWithState(kTreeScreen, kStateTree, -1);
        FillRootMenu();
        return;
    case kStateTree: SetState(kStateMenu); return;
    case kStateSliders: {
        FEPerformanceTuning* screen = FEPerformanceTuning::Get();
        if (screen == nullptr)
            return;
        screen->CallScreenFunction("SelectSlider", nullptr, 0, 1, "1");
        screen->Fill(TuningSelectablePart::GetCartTuningPart());
        if (mCar != nullptr) {
            char name[160], tier[160], variant[16];
            std::snprintf(name, sizeof name, "%s", FELocalizer::GetString(CarDisplayNameKey(*mCar)));
            TierClassText(tier, sizeof tier, mCar->flags);
            std::snprintf(variant, sizeof variant, "^%d", int(mVariant));
            screen->CallScreenFunction("UpdateCarInfo", nullptr, 0, 3, name, tier, variant);
        }
        return;
    }
    default: return;
    }
}

// The screen takes its arguments as text, so the flag is sent as a word. The text is set even when
// the button is hidden.
void FEPerformanceStateManager::SetButtonA(const char* text, bool shown)
{
    Call(kTreeScreen, "SetButtonText", "A", text);
    Call(kTreeScreen, "ShowHelpButton", "A", shown ? "true" : "false");
}

// Searches the parts ChooseCategory gathered. The result belongs to mParts and is gone once
// another category is chosen.
ISelectablePart* FEPerformanceStateManager::PartOfLevel(int level) { return FirstOfIndex(mParts, level); }

// Gathers the parts of any category, not just the chosen one, into `keep`. The caller owns them,
// and the returned pointer is valid until it deletes them.
ISelectablePart* FEPerformanceStateManager::PartOf(int category, int level, std::vector<ISelectablePart*>* keep)
{
    PartsOfSlot(PerformanceRules::CategorySlot(category), keep);
    return FirstOfIndex(*keep, level);
}

// A package is installed or owned only if every part of it is, and locked as soon as one part is
// locked. On success it also overwrites mPrice, so a caller that only wants the flags has to work
// out the price again afterwards.
bool FEPerformanceStateManager::PackageState(bool* installed, bool* owned, bool* locked, int level)
{
    *installed = *owned = false;
    *locked = true;
    PerformancePackage package;
    // Levels 4 to 6 on the menu are package levels 1 to 3. If the package is not found, the flags
    // keep their starting values, locked and neither installed nor owned.
    if (!Seam<IPerformancePackages>::Get().Find(mCategory == kHandlingCategory, level - 3, &package))
        return false;
    CustomizationSession& session = CustomizationSession::Get();
    bool allInstalled = true, allOwned = true, anyLocked = false;
    std::vector<ISelectablePart*> keep;
    for (const PerformancePackage::Entry& e : package.entries) {
        std::vector<ISelectablePart*> parts;
        ISelectablePart* part = PartOf(PerformanceRules::PackageCategory(e.partType),
                                       PerformanceRules::PackagePartLevel(e.level), &parts);
        // A part this car does not offer makes the whole package count as locked and incomplete.
        if (part == nullptr) {
            allInstalled = allOwned = false;
            anyLocked = true;
        } else {
            allInstalled = allInstalled && session.IsInCartOrInstalled(part);
            allOwned = allOwned && session.IsOwnedOrInstalled(part);
            anyLocked = anyLocked || !part->IsVariantUnlocked(mVariant);
        }
        DeleteParts(&parts);
    }
    *installed = allInstalled;
    *owned = allOwned;
    *locked = anyLocked;
    mPrice = PerformanceRules::PackagePrice(package.prices, mVariant);
    return true;
}

void FEPerformanceStateManager::UpdatePriceAndButtons()
{
    // Starts from the most restrictive answer, so a level without a part stays locked and costs
    // nothing.
    mPrice = 0;
    mInstalled = mOwned = false;
    mLocked = true;
    if (mCategory == kPowerCategory || mCategory == kHandlingCategory) {
        PackageState(&mInstalled, &mOwned, &mLocked, mLevel);
    } else if (ISelectablePart* part = PartOfLevel(mLevel)) {
        CustomizationSession& session = CustomizationSession::Get();
        mLocked = !part->IsVariantUnlocked(mVariant);
        mPrice = part->GetVariantPrice(mVariant);
        mInstalled = session.IsInCartOrInstalled(part);
        mOwned = session.IsOwnedOrInstalled(part);
    }
    // Installed is tested before owned, and both set the price to 0: an owned part priced 5000 is
    // offered for free with the install text. Purchase and the panel read the result from mPrice.
    if (mInstalled) {
        mPrice = 0;
        SetButtonA("~COMMON_PURCHASE", false);
    } else if (mOwned) {
        mPrice = 0;
        SetButtonA("~CUST_INSTALL", true);
    } else {
        // Shown for a locked part as well; what selecting it leads to is settled in Purchase.
        SetButtonA("~COMMON_PURCHASE", true);
    }
}

const char* FEPerformanceStateManager::StatusText() const
{
    // Locked goes first, so it wins over both other flags.
    if (mLocked)
        return "~CUST_STATUS_LOCKED";
    if (mInstalled)
        return "~CUST_STATUS_AFTERMARKET_INSTALLED";
    return mOwned ? "~CUST_STATUS_OWNED" : "~CUST_STATUS_AVAILABLE";
}

// Shows the price and flags as last worked out, so after a change of level UpdatePriceAndButtons
// has to run before it.
void FEPerformanceStateManager::UpdatePanel() { FECars::UpdateCarInfoWithCost(mPrice, StatusText()); }

void FEPerformanceStateManager::UpdateStatPreview()
{
    if (mCar == nullptr)
        return;
    // The parts are set on a copy, so trying a level leaves mPreviewRide as it was for the next
    // highlight.
    RideInfo scratch = mPreviewRide;
    float before[3], after[3];
    SliderStats(scratch, mCar->vehicleKey, before);
    std::vector<ISelectablePart*> keep;
    if (mCategory == kPowerCategory || mCategory == kHandlingCategory) {
        PerformancePackage package;
        // All parts of the package go onto the same copy before it is measured, so the preview
        // shows their combined effect. If nothing is found, the figures after equal those before.
        if (Seam<IPerformancePackages>::Get().Find(mCategory == kHandlingCategory, mLevel - 3, &package))
            for (const PerformancePackage::Entry& e : package.entries) {
                std::vector<ISelectablePart*> parts;
                const int category = PerformanceRules::PackageCategory(e.partType);
                if (ISelectablePart* p = PartOf(category, PerformanceRules::PackagePartLevel(e.level), &parts))
                    if (const CarPart* cp = p->GetCarPart())
                        scratch.SetPart(PerformanceRules::CategorySlot(category), cp, true);
                DeleteParts(&parts);
            }
    } else if (ISelectablePart* part = PartOfLevel(mLevel)) {
        if (const CarPart* cp = part->GetCarPart())
            scratch.SetPart(PerformanceRules::CategorySlot(mCategory), cp, true);
    }
    SliderStats(scratch, mCar->vehicleKey, after);
    // Kept because the purchase code draws the bars from these figures once the level is bought.
    for (int i = 0; i < 3; ++i)
        mPreviousStats[i] = after[i];
    if (FECars::Exists())
        FECars::UpdatePerformanceBars(before[0], before[1], before[2], after[0], after[1], after[2]);
}

void FEPerformanceStateManager::OnOptionHighlighted(int32_t item, int32_t)
{
    MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    // The entries directly below the root; OnPadBack uses this to tell that Back should leave the
    // shop.
    mAtRoot = item >= 170 && item <= 174;
    const bool levelItem = IsLevelItem(item);
    // For example, item 199 becomes level 5. The price and preview calls below read mLevel, so it
    // is set before them.
    if (levelItem)
        mLevel = item - 194;
    // The cost is hidden for anything but a level, and for levels too in the collection garage.
    Call(kPanelScreen, mKind != kCollectionGarage && levelItem ? "ShowCashCost" : "HideCashCost");
    FECars::ShowCarStats(levelItem);
    Call(kPanelScreen, levelItem ? "ShowCurrentLevel" : "HideCurrentLevel");
    if (levelItem) {
        UpdatePriceAndButtons();
        UpdateStatPreview();
    } else if (mState != kStateSliders) {
        // Puts the plain select text back after a level had changed it. The sliders keep their own
        // button.
        SetButtonA("~COMMON_SELECT", true);
    }
    UpdatePanel();
    tree->HighlightItem(item);
}

void FEPerformanceStateManager::ChooseCategory(int category)
{
    mCategory = category;
    // The old category's parts are freed before the new ones are gathered into the same vector.
    DeleteParts(&mParts);
    PartsOfSlot(PerformanceRules::CategorySlot(category), &mParts);
    // Takes a copy of the shown ride as the base for previews, so the car on display is not
    // altered. Without a scene or ride the previous copy stays.
    if (const FECarHeaven* scene = FECarHeaven::Get())
        if (const RideInfo* ride = scene->GetShownRide())
            mPreviewRide = *ride;
}

void FEPerformanceStateManager::OnOptionSelected(int32_t item, int32_t, int32_t)
{
    const FECarHeaven* scene = FECarHeaven::Get();
    if (scene == nullptr || !scene->IsReady() || Tree() == nullptr)
        return;
    if (item == kSlidersItem) {
        // The sliders are a screen, not a tree level. The placeholder gives kStateLeaveSliders a
        // level to pop, so the menu comes back where it was.
        if (MoxMenuTree* tree = Tree())
            tree->PushPlaceholderLevel(0);
        PushScreenWithState(FEPerformanceTuning::kScreenId, kStateSliders, -1);
        return;
    }
    // Each package has one item per branch: 175 and 177 are power, 176 and 178 handling.
    if (item == 175 || item == 177) {
        mCategory = kPowerCategory;
    } else if (item == 176 || item == 178) {
        mCategory = kHandlingCategory;
        // Handling and brakes mark the showroom, so the next Back in the menus has the car shown
        // again.
        mRefreshShowroom = true;
    } else if (const int category = CategoryOfItem(item); category != 0) {
        ChooseCategory(category);
        if (category == kBrakeCategory)
            mRefreshShowroom = true;
    } else if (IsLevelItem(item)) {
        // A level ends in a purchase and has no children, so it returns before OpenLevel.
        mLevel = item - 194;
        Purchase();
        return;
    }
    OpenLevel(item);
}

int FEPerformanceStateManager::InstalledLevel()
{
    if (mCategory == kPowerCategory || mCategory == kHandlingCategory) {
        // Index 0 to 2 stands for menu levels 4 to 6. Each PackageState call may change mPrice, so
        // after this loop it no longer belongs to the highlighted level.
        bool installed[3] = {};
        for (int level = 4; level <= 6; ++level) {
            bool owned = false, locked = false;
            PackageState(&installed[level - 4], &owned, &locked, level);
        }
        return PerformanceRules::InstalledPackageLevel(installed);
    }
    // Built anew from the car handle instead of using mPreviewRide, a copy taken when a category
    // was chosen. If it cannot be built, the answer is -1.
    RideInfo fresh;
    if (!GetShowroomRender().BuildCarRide(mCarHandle, &fresh))
        return -1;
    const CarPart* part = fresh.GetInstalledPart(PerformanceRules::CategorySlot(mCategory));
    return PerformanceRules::InstalledPartLevel(part != nullptr ? int(part->upgradeLevel) : -1);
}

void FEPerformanceStateManager::Purchase()
{
    const int32_t cash = GetInt(kValueCash, 0);
    const bool package = mCategory == kPowerCategory || mCategory == kHandlingCategory;
    const int installed = InstalledLevel();
    // Has to follow InstalledLevel, which may leave another package level's price in mPrice.
    // Without this order the decision and the dialog would use the wrong price.
    UpdatePriceAndButtons();
    const PerformanceRules::Purchase decision = PerformanceRules::Decide(installed, mLevel, mLocked, mPrice, cash);
    if (decision == PerformanceRules::Purchase::kInstallNow) {
        if (package)
            InstallPackage();
        else
            BuyAndInstallPart(mCategory, mLevel);
        return;
    }
    // Decisions other than an immediate install lead to a dialog state; a negative state means
    // that nothing is shown.
    const int32_t state = PerformanceRules::DecisionState(decision, package);
    if (state >= 0)
        SetStateAndEnter(state);
}

// The garage's manager is told when it exists, otherwise the change is noted here. In the pause
// menu it is noted here in both cases, because the destructor reads that flag to decide on the
// autosave.
void FEPerformanceStateManager::MarkChanged()
{
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
    else
        mChangesMade = true;
    if (mKind == kPauseMenu)
        mChangesMade = true;
}

bool FEPerformanceStateManager::BuyAndInstallPart(int category, int level, int32_t charge)
{
    std::vector<ISelectablePart*> parts;
    ISelectablePart* part = PartOf(category, level, &parts);
    CustomizationSession& session = CustomizationSession::Get();
    // A part that is missing, already in the cart or installed ends the call with false before any
    // cash moves.
    if (part == nullptr || session.IsInCartOrInstalled(part)) {
        DeleteParts(&parts);
        return false;
    }
    // Paid only once there is a part to buy: a purchase that buys nothing costs nothing. A
    // package's parts are paid with the package.
    if (!mInstallingPackage)
        mCashBeforePurchase = GetInt(kValueCash, 0);
    if (charge != 0)
        AddInt(kValueCash, -charge);
    ShoppingCart& cart = ShoppingCart::Get();
    // Each part is previewed and then committed to the cart, and all of them have to be in before
    // the one Checkout below.
    part->Preview(true);
    cart.CommitPreview();
    // Brakes of level 2 bring along the level 2 part of slots 10 to 13. A slot without that level
    // is passed over, and nothing extra is charged for these.
    if (category == kBrakeCategory)
        for (int32_t slot : kBrakeCompanionSlots) {
            std::vector<ISelectablePart*> companions;
            PartsOfSlot(slot, &companions);
            if (ISelectablePart* companion = FirstOfIndex(companions, level)) {
                companion->Preview(true);
                cart.CommitPreview();
            }
            DeleteParts(&companions);
        }
    float before[3] = {}, after[3] = {};
    const int32_t slot = PerformanceRules::CategorySlot(category);
    const uint32_t vehicleKey = mCar != nullptr ? mCar->vehicleKey : 0;
    SliderStats(mPreviewRide, vehicleKey, before);
    uint32_t partKey = 0;
    if (const CarPart* cp = part->GetCarPart()) {
        // The bought part also goes into the preview ride, so the next level's preview is compared
        // with the car as it now is.
        mPreviewRide.SetPart(slot, cp, true);
        partKey = cp->GetCollectionKey();
    }
    SliderStats(mPreviewRide, vehicleKey, after);
    // `part` is gone from here on; what the log line needs of it was copied to `partKey` before.
    DeleteParts(&parts);
    cart.Checkout();
    // What the purchase did to the car's three performance figures, and what its record now owns.
    int owned = 0;
    if (FEPlayerCarDB* db = GetPlayerCarDB())
        if (const FECustomizationRecord* record = mCar != nullptr ? db->GetCarCustomization(*mCar) : nullptr)
            owned = db->PartListLength(*record);
    const char* slotName = GetCarSlotName(slot);
    std::printf("garage: performance %.3f %.3f %.3f -> %.3f %.3f %.3f: %s level %d (part %08X) bought for %d "
                "(cash %d -> %d); car %d owns %d part(s)\n",
                double(before[0]), double(before[1]), double(before[2]), double(after[0]), double(after[1]),
                double(after[2]), slotName != nullptr ? slotName : "?", level, unsigned(partKey), int(mPrice),
                int(mCashBeforePurchase), int(GetInt(kValueCash, 0)), int(mCarHandle), owned);
    std::fflush(stdout);
    Seam<IOnline>::Get().AwardAchievement("ACH_CUST_FIRST_CAR");
    Seam<IOnline>::Get().RequestAchievementSync();
    // Has to come after the log line, which prints mPrice as it stood for the purchase. With the
    // part now bought, this sets the price to 0 and the button to match.
    UpdatePriceAndButtons();
    if (FECars::Exists())
        FECars::UpdatePerformanceBars(mPreviousStats[0], mPreviousStats[1], mPreviousStats[2], 0.0f, 0.0f, 0.0f);
    UpdatePanel();
    MarkChanged();
    SetButtonA("~COMMON_PURCHASE", false);
    return true;
}

bool FEPerformanceStateManager::InstallPackage(int32_t charge)
{
    // Looked up before the cash is touched, so a package that is not found costs nothing.
    PerformancePackage package;
    if (!Seam<IPerformancePackages>::Get().Find(mCategory == kHandlingCategory, mLevel - 3, &package))
        return false;
    // Noted once, before the package is charged. mInstallingPackage keeps the individual parts
    // from overwriting it with the lowered amount.
    mCashBeforePurchase = GetInt(kValueCash, 0);
    if (charge != 0)
        AddInt(kValueCash, -charge);
    const int category = mCategory;
    mInstallingPackage = true;
    // The parts are bought without a charge of their own. A part already installed returns false,
    // which is ignored, so the package simply fills in what is still missing.
    for (const PerformancePackage::Entry& e : package.entries)
        BuyAndInstallPart(PerformanceRules::PackageCategory(e.partType), PerformanceRules::PackagePartLevel(e.level));
    mInstallingPackage = false;
    mCategory = category;
    // Each part refreshed the display while the package was half done; this does it once more for
    // the complete package.
    UpdatePriceAndButtons();
    if (FECars::Exists())
        FECars::UpdatePerformanceBars(mPreviousStats[0], mPreviousStats[1], mPreviousStats[2], 0.0f, 0.0f, 0.0f);
    UpdatePanel();
    return true;
}

// Button 1 is the confirming answer; any other button just closes the dialog. States without a
// dialog return early and leave the panel as it is.
void FEPerformanceStateManager::OnDialogButton(int32_t button)
{
    switch (mState) {
    case kStateConfirmPart:
    case kStateConfirmPackage:
        if (button == 1) {
            // The price is paid with the purchase itself, so nothing is paid for one that cannot
            // be made.
            const bool bought = mState == kStateConfirmPart ? BuyAndInstallPart(mCategory, mLevel, mPrice)
                                                            : InstallPackage(mPrice);
            if (bought) {
                // Only noted here. OnScreenDestructed plays the sound when a screen has been taken
                // down.
                mPurchaseSound = true;
            } else {
                std::printf("garage: performance level %d could not be bought; nothing paid\n", int(mLevel));
                std::fflush(stdout);
            }
        }
        CloseDialogToState(*this, kStateMenu);
        break;
    case kStateNoCash: CloseDialogToState(*this, kStateMenu); break;
    case kStateDowngrade: CloseDialogToState(*this, kStateMenu); break;
    case kStateDiscardSliders:
        // Discarding leaves the sliders without calling Commit; the other answer returns to them
        // with their values still there.
        if (button == 1)
            LeaveScreenAndReenter(kStateLeaveSliders, 0);
        else
            CloseDialogToState(*this, kStateSliders);
        break;
    case kStateDescription: CloseDialogToState(*this, kStateSliders); break;
    default: return;
    }
    UpdatePanel();
}

void FEPerformanceStateManager::OnDescription()
{
    if (mState == kStateSliders)
        SetStateAndEnter(kStateDescription);
}

void FEPerformanceStateManager::OnPadAccept()
{
    if (mState != kStateSliders)
        return;
    if (FEPerformanceTuning* screen = FEPerformanceTuning::Get())
        screen->Commit();
    MarkChanged();
    // MarkChanged leaves this flag alone when it can tell the garage's manager outside the pause
    // menu, so it is set here for every kind.
    mChangesMade = true;
    LeaveScreenAndReenter(kStateLeaveSliders, 0);
}

void FEPerformanceStateManager::OnPadBack()
{
    // While a dialog is up, Back must not also move the menu behind it.
    if (FEDialogScreenActive() != nullptr)
        return;
    if (mState == kStateSliders) {
        const FEPerformanceTuning* screen = FEPerformanceTuning::Get();
        // Asks before leaving only if a slider was really moved.
        if (screen != nullptr && screen->Changed())
            SetStateAndEnter(kStateDiscardSliders);
        else
            LeaveScreenAndReenter(kStateLeaveSliders, 0);
        return;
    }
    // Done before the tree is popped, and cleared so that later Backs do not show the car again.
    if (mRefreshShowroom) {
        if (FECarHeaven* scene = FECarHeaven::Get())
            scene->ShowCar(mCarHandle);
        mRefreshShowroom = false;
    }
    MoxMenuTree* tree = Tree();
    const bool popped = tree != nullptr && tree->PopTreeLevel();
    // Leaves the shop when there was no level to pop, or when mAtRoot says the menu stood on one
    // of items 170 to 174.
    if (!popped || mAtRoot) {
        if (mKind == kPauseMenu)
            PlayScreenSound("SOUND_BACK");
        ExitToParent();
    }
}

// Left works as Back in the menus. With the sliders up it does nothing, because Update reads the
// stick for them.
void FEPerformanceStateManager::OnPadLeft()
{
    if (mState != kStateSliders)
        OnPadBack();
}

void FEPerformanceStateManager::OnPadUp()
{
    if (mState == kStateSliders)
        Call(FEPerformanceTuning::kScreenId, "MoveUp");
}

void FEPerformanceStateManager::OnPadDown()
{
    if (mState == kStateSliders)
        Call(FEPerformanceTuning::kScreenId, "MoveDown");
}

void FEPerformanceStateManager::OnPadButton3()
{
    if (mState == kStateMenu)
        PushChildManager(CreateMessengerOverlayStateManager(0), kStateMessenger);
}

void FEPerformanceStateManager::OnPadStart()
{
    if (!FEIsPauseFlowUp() && FEDialogScreenActive() == nullptr)
        PushPauseFlow(*this);
}

void FEPerformanceStateManager::OnCommand(int32_t code)
{
    // Stricter than Start: besides no dialog and no pause flow, it also wants the tree idle and a
    // state other than -1.
    if (code == kCommandEsc && mState != -1 && FEDialogScreenActive() == nullptr && TreeIdle() && !FEIsPauseFlowUp())
        PushPauseFlow(*this);
}

void FEPerformanceStateManager::OnChildExited(int32_t)
{
    // Goes back to the state that was active before the messenger was opened over it.
    if (mState == kStateMessenger)
        SetState(mPrevState);
}

void FEPerformanceStateManager::OnScreenDestructed(int32_t)
{
    if (mPurchaseSound) {
        // Cleared before playing, so one purchase gives one sound even if several screens are
        // taken down.
        mPurchaseSound = false;
        PlayGlobalSound("CARS_SIDEBAR_PURCHASE");
    }
}

void FEPerformanceStateManager::OnExited() { CustomizationSession::Get().End(); }

void FEPerformanceStateManager::EnterState()
{
    switch (mState) {
    case kStateConfirmPart:
    case kStateConfirmPackage: {
        char text[256];
        // The price put into the question is the mPrice Purchase has just refreshed, and the same
        // member is charged when the player confirms.
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(PerformanceRules::kConfirmKey), mPrice);
        FE::FEDialogConfig::Create(text, FEDialogText(0x1A294DAD), FEDialogText(0x417B2601));
        FEDialogShow(1);
        break;
    }
    case kStateNoCash: {
        const char* slotName = GetCarSlotName(PerformanceRules::CategorySlot(mCategory));
        char what[64];
        std::snprintf(what, sizeof what, "%s level %d", slotName != nullptr ? slotName : "?", int(mLevel));
        SayNotEnoughCash(what, mPrice);
        FEDialogOneButton(PerformanceRules::kNoCashKey, 1, 0);
        break;
    }
    case kStateDowngrade: FEDialogOneButton(PerformanceRules::kDowngradeKey, 1, 0); break;
    case kStateDiscardSliders: FEDialogTwoButtons(kDiscardKey, 1); break;
    case kStateDescription: {
        FEPerformanceTuning* screen = FEPerformanceTuning::Get();
        // If the slider screen is not there, a fixed text takes the place of the slider's own
        // description.
        FEDialogOneButton(screen != nullptr ? screen->CurrentDescriptionKey() : PerformanceRules::kNoDescriptionKey, 1, 0);
        break;
    }
    case kStateLeaveSliders:
        // Removes the placeholder level that was pushed when the sliders were opened, then goes
        // straight on to the menu, so this state does not last.
        if (MoxMenuTree* tree = Tree())
            tree->PopTreeLevel();
        SetState(kStateMenu);
        break;
    default: break;
    }
}

void FEPerformanceStateManager::Update()
{
    // The reader is polled every frame, so the sliders hear only what the pad did while they are
    // up: a press the reader heard before (a dialog's right, a menu's) would otherwise move the
    // slider in their first frame, and Back would ask to discard a change nobody made.
    mInput.Poll();
    if (mState != kStateSliders)
        return;
    if (FEPerformanceTuning* screen = FEPerformanceTuning::Get())
        screen->Slide(100.0f * mInput.stickX * FrameSeconds());
}

FEStateManager* CreatePerformanceStateManager(int32_t kind) { return new FEPerformanceStateManager(kind); }

} // namespace FE
