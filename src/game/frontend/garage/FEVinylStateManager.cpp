/*
 * Runs the garage's vinyl menus: a tree of rows for adding a layer, listing and editing the
 * installed layers, and setting the car's vinyl option. mState decides how a highlighted or
 * selected row, a pad button or a dialog answer is read, so state changes and tree levels have to
 * move together. Choosing a layer makes mLayerPart, which the flip and mirror rows change in place
 * and the move, scale, rotate, skew and paint rows hand to a child flow through the session's
 * preview stack. When a child ends, its preview is cleared, the placeholder level that stood for
 * it is popped and the menu state returns. Stored changes go through the customisation session,
 * followed by a rebuild request and CarChanged.
 */
#include "game/frontend/garage/FEVinylStateManager.h"

#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQuery.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEVinylEditFlows.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/VinylScreens.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/render/public/IRenderer.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace GarageScreens;

namespace {

// Set by the constructor and cleared by the destructor; Get returns null outside that span.
FEVinylStateManager* gVinyls = nullptr;

struct VinylMenuItem {
    int32_t id;
    uint32_t labelKey;
};
// The add row has to stay first: for a car without layers StandardNodes keeps only the first
// entry.
constexpr VinylMenuItem kVinylMainItems[] = {
    {FEVinylStateManager::kItemAddLayer, 0x11A35074},
    {FEVinylStateManager::kItemEditLayers, 0x34FFCE64},
    {FEVinylStateManager::kItemOption, 0x253ECB7B},
};
// The order is tied to the row computed in OnOptionSelected: option value 2 is row 0, value 1 is
// row 1 and value 0 is row 2.
constexpr VinylMenuItem kVinylOptionItems[] = {
    {FEVinylStateManager::kItemOption2, 0xF5F79E88},
    {FEVinylStateManager::kItemOption1, 0x64D5E932},
    {FEVinylStateManager::kItemOption0, 0x653C8965},
};
constexpr VinylMenuItem kVinylEditItems[] = {
    {FEVinylStateManager::kItemMove, 0xAF236425},   {FEVinylStateManager::kItemScale, 0x93F58F16},
    {FEVinylStateManager::kItemRotate, 0x1135ADDD}, {FEVinylStateManager::kItemSkew, 0xAF269B48},
    {FEVinylStateManager::kItemFlip, 0xAF1F7F19},   {FEVinylStateManager::kItemMirror, 0x051E7EA9},
    {FEVinylStateManager::kItemPaint, 0x92DACACD},
};

// The label is a tilde and the key as eight hex digits, so 0x051E7EA9 gives "~051E7EA9". That is
// nine characters and a terminator, which fits the 16-byte buffer.
FE::FETreeDataNode LabelledNode(int32_t id, uint32_t labelKey)
{
    FE::FETreeDataNode node;
    node.id = id;
    char key[16];
    std::snprintf(key, sizeof key, "~%08X", unsigned(labelKey));
    node.text = key;
    return node;
}

// The standard rows of a menu; without the front end's item table the rows are named by their
// localisation entries.
template <size_t N>
std::vector<FE::FETreeDataNode> StandardNodes(int32_t menu, const VinylMenuItem (&fallback)[N], bool onlyFirst)
{
    std::vector<FE::FETreeDataNode> items;
    // A non-zero result means the item table supplied the rows; the fallback and onlyFirst then
    // play no part.
    if (FEAddStandardTreeNodes(menu, items) != 0)
        return items;
    for (const VinylMenuItem& m : fallback) {
        items.push_back(LabelledNode(m.id, m.labelKey));
        if (onlyFirst)
            break;
    }
    return items;
}

// Gives 0 when the layer has no car part behind it, the same value ShowLayerThumbnail sends when
// no layer is selected.
uint32_t LayerThumbnailKey(const VinylSelectablePart& part)
{
    const CarPart* vinyl = part.GetCarPart();
    return vinyl != nullptr ? VinylThumbnailKey(vinyl->GetPartNameHash()) : 0;
}

// Passes integers to a movie function, and returns false without calling when the screen is not
// up. The values live in the caller's initializer list, so the pointer handed on is valid only
// until the calling statement ends.
bool CallValues(int32_t screenId, const char* name, std::initializer_list<int32_t> values)
{
    FE::MoxMenuScreen* screen = Find(screenId);
    if (screen == nullptr)
        return false;
    screen->CallScreenFunctionValues(name, nullptr, 0, static_cast<int32_t>(values.size()), values.begin());
    return true;
}

uint32_t WarningShownKey() { return bStringHash(FEVinylStateManager::kWarningShownName); }

} // namespace

FEStateManager* CreateVinylStateManager(int32_t type) { return new FEVinylStateManager(type); }

FEVinylStateManager::FEVinylStateManager(int32_t type) : FEStateManager(type) { gVinyls = this; }

FEVinylStateManager::~FEVinylStateManager()
{
    ReleaseThumbnails();
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SelectDefaultCamera();
    DeleteLayerPart();
    // A manager constructed before this one is destroyed has already taken the pointer over, and
    // must not lose it here.
    if (gVinyls == this)
        gVinyls = nullptr;
}

FEVinylStateManager* FEVinylStateManager::Get() { return gVinyls; }

// Clamps the session's count to 0..kMaxLayers, so a negative answer reads as no layers and loops
// or index checks can use the result directly.
int FEVinylStateManager::LayerCount() const
{
    const int count = CustomizationSession::Get().GetVinylLayerCount(false);
    return count < 0 ? 0 : (count > kMaxLayers ? kMaxLayers : count);
}

// Does nothing when the garage's manager is not present.
void FEVinylStateManager::CarChanged()
{
    if (FECarsStateManager* garage = FECarsStateManager::Get())
        garage->SetCarChanged();
}

void FEVinylStateManager::Start()
{
    Seam<IThumbnailPacks>::Get().LoadPack(IThumbnailPacks::kThumbnailPack);
    if (FECarHeaven* scene = FECarHeaven::Get()) {
        // Type 1 edits the car chosen in the scene; other types edit the stored current car, with
        // -1 when there is no such value.
        const int32_t car = mType == 1 ? scene->GetChosenCarHandle() : GetInt(kValueCurrentCar, -1);
        Seam<IRenderer>::Get().SetShowroomRenderMode(1);
        scene->SetSlotCamera("VINYL");
        CustomizationSession::Get().Begin(car);
    }
    Call(kTreeScreen, "ShowRotateCamera");
    // Built after the session has begun, because the rows depend on LayerCount.
    BuildMainMenu(false, 0);
}

// Adds the main menu on top of the tree or rewrites it in place. Levels count from the top: with a
// layer list or placeholder above it the main menu is level 1, so callers replace level 1 and then
// pop.
void FEVinylStateManager::BuildMainMenu(bool replace, int32_t level)
{
    FE::MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    const bool hasLayers = LayerCount() > 0;
    const std::vector<FE::FETreeDataNode> items =
        StandardNodes(hasLayers ? kMenuWithLayers : kMenuNoLayers, kVinylMainItems, !hasLayers);
    if (replace)
        tree->ReplaceTreeLevel(level, items, 0);
    else
        tree->AddTreeLevel(items, 0);
}

void FEVinylStateManager::BuildLayerListMenu(bool replace, int32_t level)
{
    FE::MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    CustomizationSession& session = CustomizationSession::Get();
    std::vector<FE::FETreeDataNode> items;
    int32_t selected = 0;
    // Runs from the highest layer index down, so with three layers rows 0, 1, 2 carry ids 2, 1, 0.
    // The id, not the row, is the layer index that OnOptionHighlighted and OnOptionSelected
    // receive.
    for (int i = LayerCount() - 1; i >= 0; --i) {
        FE::FETreeDataNode node;
        node.id = i;
        // The text after the caret is already localised, unlike the tilde labels, which carry a
        // key.
        node.text = std::string("^") + FELocalizer::GetString(session.GetInstalledVinylNameHash(i));
        // Only a replaced list uses this row; a newly added list opens on row 0, the highest
        // layer.
        if (i == mLayerIndex)
            selected = static_cast<int32_t>(items.size());
        items.push_back(node);
    }
    if (replace)
        tree->ReplaceTreeLevel(level, items, selected);
    else
        tree->AddTreeLevel(items, 0);
}

// Offers only the edits this vinyl permits. A full-body vinyl can at most be painted, skew also
// needs an unlocked aspect, mirror needs the vinyl's permission, and paint depends on colour areas
// alone.
void FEVinylStateManager::BuildLayerEditMenu()
{
    std::vector<FE::FETreeDataNode> items;
    if (mLayerPart != nullptr) {
        const bool notFullBody = mLayerPart->IsNotFullBody();
        const bool skew = !mLayerPart->IsAspectLocked();
        const bool mirror = mLayerPart->IsMirrorAllowed();
        const bool colours = mLayerPart->HasColourAreas();
        for (const VinylMenuItem& m : kVinylEditItems) {
            bool shown = notFullBody;
            if (m.id == kItemSkew)
                shown = notFullBody && skew;
            else if (m.id == kItemMirror)
                shown = notFullBody && mirror;
            else if (m.id == kItemPaint)
                shown = colours;
            if (shown)
                items.push_back(LabelledNode(m.id, m.labelKey));
        }
    }
    // Reached without a layer part, or for a full-body vinyl with no colour areas. No tree level
    // has been added yet, so the dialog can return to the list without popping one.
    if (items.empty()) {
        SetStateAndEnter(kStateCannotEdit);
        return;
    }
    // The state changes before the level is added: while it is still kStateLayers,
    // OnOptionHighlighted would take an edit item's id for a layer index.
    SetState(kStateLayerEdit);
    if (FE::MoxMenuTree* tree = Tree())
        tree->AddTreeLevel(items, 0);
}

// Clearing the pointer makes repeated calls harmless; OnExited and the destructor both come
// through here.
void FEVinylStateManager::DeleteLayerPart()
{
    delete mLayerPart;
    mLayerPart = nullptr;
}

// Replaces the owned part with a new one for the given layer. The session's GetInstalledVinylPart
// hands ownership to the caller, so the previous part is deleted first.
void FEVinylStateManager::SelectLayer(int32_t index)
{
    mLayerIndex = index;
    DeleteLayerPart();
    mLayerPart = CustomizationSession::Get().GetInstalledVinylPart(index);
    // Editing an installed layer costs nothing.
    if (mLayerPart != nullptr)
        mLayerPart->SetChargeable(false);
}

void FEVinylStateManager::ShowLayerThumbnail()
{
    CallValues(kPanelScreen, "ShowVinylThumbnail", {1});
    // The second value is 1 only with more than one layer; a single layer has nowhere to move.
    CallValues(kPanelScreen, "ShowVinylControls", {1, LayerCount() > 1 ? 1 : 0});
    const uint32_t key = mLayerPart != nullptr ? LayerThumbnailKey(*mLayerPart) : 0;
    CallValues(kPanelScreen, "SetVinylThumbnail", {static_cast<int32_t>(key)});
}

void FEVinylStateManager::HideLayerThumbnail()
{
    if (Find(kPanelScreen) == nullptr)
        return;
    CallValues(kPanelScreen, "ShowVinylThumbnail", {0});
    CallValues(kPanelScreen, "ShowVinylControls", {0, 0});
}

void FEVinylStateManager::LoadLayerThumbnails()
{
    // A filled list means the request is already out. Leaving it alone keeps Request and Release
    // paired on the same keys, even after a layer is deleted from the list.
    if (!mThumbs.empty())
        return;
    CustomizationSession& session = CustomizationSession::Get();
    for (int i = 0; i < LayerCount(); ++i) {
        // Each part is needed only for its key, and the unique_ptr deletes it at the end of the
        // pass.
        std::unique_ptr<VinylSelectablePart> layer(session.GetInstalledVinylPart(i));
        if (layer != nullptr)
            mThumbs.push_back(LayerThumbnailKey(*layer));
    }
    Seam<IThumbnailPacks>::Get().Request(mThumbs);
}

void FEVinylStateManager::ReleaseThumbnails()
{
    if (mThumbs.empty())
        return;
    Seam<IThumbnailPacks>::Get().Release(mThumbs);
    // Emptying the list stops a second release and lets the next visit to the layer list request
    // afresh.
    mThumbs.clear();
}

// Thumbnails stay loaded in kStateLayerEdit and in the delete and cannot-edit dialogs, since those
// lead back to the list. The main, option, transform and paint states release them, and entering
// kStateLayers requests them again.
void FEVinylStateManager::OnStateChanged()
{
    switch (mState) {
    case kStateMain:
    case kStateTransform:
    case kStatePaint:
    case kStateOption:
        HideLayerThumbnail();
        ReleaseThumbnails();
        break;
    case kStateLayers: LoadLayerThumbnails(); break;
    case kStateLayerEdit: HideLayerThumbnail(); break;
    default: break;
    }
}

// In the layer list, moving the highlight already selects the layer, so MoveLayer and
// RequestDeleteLayer act on the highlighted row without a separate choice.
void FEVinylStateManager::OnOptionHighlighted(int32_t id, int32_t)
{
    if (mState == kStateLayers) {
        SelectLayer(id);
        ShowLayerThumbnail();
    }
    if (FE::MoxMenuTree* tree = Tree())
        tree->HighlightItem(id);
}

// Expects the placeholder level to be on the tree already. OnOptionSelected pushes it before
// either route here, directly or through the online warning, and OnChildExited pops it.
void FEVinylStateManager::StartSelectFlow()
{
    PushChildManager(new FEVinylSelectStateManager(), kStateCatalogue);
}

// Hands the selected layer to a transform or paint flow. The preview is pushed before the child
// starts because the child finds its layer at the top of preview stack 0.
void FEVinylStateManager::StartEditFlow(FEStateManager* child, int32_t state)
{
    if (FE::MoxMenuTree* tree = Tree())
        tree->PushPlaceholderLevel(0);
    CustomizationSession& session = CustomizationSession::Get();
    // The layer part becomes the edited preview; the session owns it from here.
    session.PushPreview(0, mLayerPart);
    // Without this, the next DeleteLayerPart would delete a part the session now owns.
    // OnChildExited loads a new one.
    mLayerPart = nullptr;
    session.SetEditedLayer(mLayerIndex, false);
    PushChildManager(child, state);
}

void FEVinylStateManager::OnOptionSelected(int32_t id, int32_t, int32_t)
{
    switch (mState) {
    case kStateMain:
        if (id == kItemAddLayer) {
            if (LayerCount() >= kMaxLayers) {
                SetStateAndEnter(kStateLayerLimit);
                return;
            }
            if (FE::MoxMenuTree* tree = Tree())
                tree->PushPlaceholderLevel(kSelectHelpKey);
            // The warning appears once per stored user data: the flag is written before the dialog
            // opens, and later choices go straight to the catalogue.
            if (SqlQuery::SelectInt("UserData", "UDKey", "UDValue", WarningShownKey()) != 0) {
                StartSelectFlow();
            } else {
                SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", WarningShownKey(), 1);
                SetStateAndEnter(kStateOnlineWarning);
            }
        } else if (id == kItemEditLayers) {
            if (LayerCount() > 0) {
                SetState(kStateLayers);
                BuildLayerListMenu(false, 0);
            }
        } else if (id == kItemOption) {
            SetState(kStateOption);
            const int32_t value = CustomizationSession::Get().GetVinylOption();
            // Turns the stored value into its row, which runs the other way: 0 is row 2, 1 is row
            // 1, anything else row 0.
            const int32_t row = value == 0 ? 2 : (value == 1 ? 1 : 0);
            if (FE::MoxMenuTree* tree = Tree())
                tree->AddTreeLevel(StandardNodes(kMenuOption, kVinylOptionItems, false), row);
        }
        return;
    case kStateLayers:
        if (id >= 0 && id < LayerCount()) {
            // Selects again by id, so the edit menu is built from a part made for exactly this
            // row.
            SelectLayer(id);
            BuildLayerEditMenu();
        }
        return;
    case kStateLayerEdit:
        // The flip, mirror and edit-flow calls below use the part without checking it themselves.
        if (mLayerPart == nullptr)
            return;
        if (id >= kItemMove && id <= kItemSkew)
            StartEditFlow(new FEVinylTransformStateManager(id), kStateTransform);
        else if (id == kItemFlip)
            FlipLayer();
        else if (id == kItemMirror)
            ToggleLayerMirror();
        else if (id == kItemPaint)
            StartEditFlow(new FEVinylPaintStateManager(), kStatePaint);
        return;
    case kStateOption:
        if (id >= kItemOption1 && id <= kItemOption2)
            SetVinylOption(id);
        return;
    default: return;
    }
}

// Flips the part and stores it at once, with no preview or child flow. A flip undoes itself, so a
// failed commit is reversed by flipping again, and the car is neither rebuilt nor marked as
// changed.
void FEVinylStateManager::FlipLayer()
{
    mLayerPart->Flip();
    if (!mLayerPart->Commit()) {
        mLayerPart->Flip(); // back to the layer as stored
        std::printf("garage: vinyl layer %d could not be stored; not flipped\n", mLayerPart->GetLayer());
        std::fflush(stdout);
        return;
    }
    CustomizationSession::Get().ReleaseInstalledRide();
    CustomizationSession::Get().RequestRebuild(false);
    CarChanged();
}

// Works as FlipLayer does: a mirror of 0 becomes 1, and if the commit fails the same toggle turns
// 1 back into 0.
void FEVinylStateManager::ToggleLayerMirror()
{
    mLayerPart->SetMirror(mLayerPart->GetMirror() != 0 ? 0 : 1);
    if (!mLayerPart->Commit()) {
        mLayerPart->SetMirror(mLayerPart->GetMirror() != 0 ? 0 : 1); // back to the layer as stored
        std::printf("garage: vinyl layer %d could not be stored; its mirror stays\n", mLayerPart->GetLayer());
        std::fflush(stdout);
        return;
    }
    CustomizationSession::Get().ReleaseInstalledRide();
    CustomizationSession::Get().RequestRebuild(false);
    CarChanged();
}

// Maps the row's id back to the value that OnOptionSelected reads when it picks the opening row.
void FEVinylStateManager::SetVinylOption(int32_t id)
{
    const int32_t value = id == kItemOption0 ? 0 : (id == kItemOption2 ? 2 : 1);
    CustomizationSession& session = CustomizationSession::Get();
    session.SetVinylOption(value);
    session.ReleaseInstalledRide();
    session.RequestRebuild(false);
    CarChanged();
}

void FEVinylStateManager::MoveLayer(bool up)
{
    const int count = LayerCount();
    if (mState != kStateLayers || count <= 0 || mLayerIndex < 0 || mLayerIndex >= count)
        return;
    // Up means a higher index. With three layers, index 2 cannot go up and index 0 cannot go down;
    // these refusals come before the sound.
    if (up ? mLayerIndex >= count - 1 : mLayerIndex <= 0)
        return;
    PlayGlobalSound(up ? "CARS_VINYL_MAIN_MOVE_UP" : "CARS_VINYL_MAIN_MOVE_DOWN");
    CustomizationSession& session = CustomizationSession::Get();
    if (!session.MoveVinylLayer(up, mLayerIndex))
        return;
    // The selection follows the moved layer. Moving layer 1 of three up makes the index 2, and the
    // rebuilt list then selects row 0.
    mLayerIndex += up ? 1 : -1;
    session.ReleaseInstalledRide();
    ReloadLayerPart();
    session.RequestRebuild(true);
    BuildLayerListMenu(true, 0);
    if (FE::MoxMenuTree* tree = Tree())
        tree->Refresh();
    CarChanged();
}

// Only asks for confirmation; the layer is removed by DeleteLayer once the dialog is answered.
void FEVinylStateManager::RequestDeleteLayer()
{
    if (mState != kStateLayers)
        return;
    PlayGlobalSound("CARS_VINYL_MAIN_DELETE");
    if (mLayerIndex >= 0 && mLayerIndex < LayerCount())
        SetStateAndEnter(kStateDeleteConfirm);
}

void FEVinylStateManager::DeleteLayer()
{
    CustomizationSession& session = CustomizationSession::Get();
    if (!session.RemoveVinylLayer(mLayerIndex)) {
        CloseDialogToState(*this, kStateLayers);
        return;
    }
    const int remaining = LayerCount();
    // Selects the layer below the deleted one: deleting index 2 of three selects 1. Deleting index
    // 0 gives -1, which is raised to 0 while layers remain and stays -1 when none do.
    --mLayerIndex;
    if (remaining > 0 && mLayerIndex < 0)
        mLayerIndex = 0;
    session.ReleaseInstalledRide();
    session.RequestRebuild(true);
    DeleteLayerPart();
    CarChanged();
    FE::MoxMenuTree* tree = Tree();
    if (remaining > 0) {
        CloseDialogToState(*this, kStateLayers);
        // The remaining layers have new indices, so the list's ids must be rebuilt before a row is
        // used again.
        BuildLayerListMenu(true, 0);
        if (tree != nullptr)
            tree->Refresh();
        CallValues(kPanelScreen, "ShowVinylControls", {1, remaining > 1 ? 1 : 0});
        ReloadLayerPart();
        ShowLayerThumbnail();
        return;
    }
    CloseDialogToState(*this, kStateMain);
    // With the last layer gone, the main menu under the list is cut back to its add row first, and
    // then the empty list above it is popped.
    BuildMainMenu(true, 1);
    if (tree != nullptr)
        tree->PopTreeLevel();
    Call(kTreeScreen, "ForceLeft");
}

// mState still holds the state given to PushChildManager, which tells which flow has ended. A
// pause flow is pushed with the menu's own state, so it reaches the default case and leaves the
// tree as it was.
void FEVinylStateManager::OnChildExited(int32_t exitCode)
{
    FECarHeaven* scene = FECarHeaven::Get();
    if (scene != nullptr)
        scene->SetCustomizing(false);
    CustomizationSession& session = CustomizationSession::Get();
    FE::MoxMenuTree* tree = Tree();
    switch (mState) {
    case kStateCatalogue:
        session.ClearPreviewStack(0);
        session.SetEditedLayer(-1, false);
        session.ReleaseInstalledRide(); // a bought vinyl is a layer of the stored car now
        // A cancelled choice leaves the car: the previewed vinyl goes.
        if (exitCode != 0)
            session.RequestRebuild(true);
        SetState(kStateMain);
        // A purchase may have added the first layer, so the main menu is rebuilt under the
        // placeholder before that is popped.
        BuildMainMenu(true, 1);
        if (tree != nullptr)
            tree->PopTreeLevel();
        return;
    case kStateTransform:
    case kStatePaint:
        session.ClearPreviewStack(0);
        session.SetEditedLayer(-1, false);
        session.ReleaseInstalledRide();
        // Rebuilds for either exit code: the preview is gone, so the car has to be shown from its
        // stored layers, whether the edit was kept or dropped.
        session.RequestRebuild(true);
        if (scene != nullptr)
            scene->SetCustomizing(false);
        SetState(kStateLayerEdit);
        if (tree != nullptr)
            tree->PopTreeLevel();
        // StartEditFlow gave the old part away, and the edit menu now on top needs one for its
        // next choice.
        ReloadLayerPart();
        return;
    default: return;
    }
}

// Steps back one level, changing the state before popping so that the uncovered rows are read
// under their own state. Dialog and child states ignore the button.
void FEVinylStateManager::OnPadBack()
{
    FE::MoxMenuTree* tree = Tree();
    switch (mState) {
    case kStateMain:
        // The flow cannot be left while the session is still working.
        if (CustomizationSession::Get().IsBusy())
            return;
        if (tree != nullptr)
            tree->PopTreeLevel();
        ExitToParent();
        return;
    case kStateLayers:
        DeleteLayerPart();
        SetState(kStateMain);
        if (tree != nullptr)
            tree->PopTreeLevel();
        return;
    case kStateLayerEdit:
        // The layer part is kept, because the list underneath still stands on that layer.
        SetState(kStateLayers);
        if (tree != nullptr)
            tree->PopTreeLevel();
        return;
    case kStateOption:
        SetState(kStateMain);
        if (tree != nullptr)
            tree->PopTreeLevel();
        return;
    default: return;
    }
}

void FEVinylStateManager::OnPadStart()
{
    // From the menus only: a running child or an open dialog keeps the pad.
    const bool menu = mState == kStateMain || mState == kStateLayers || mState == kStateLayerEdit ||
                      mState == kStateOption;
    if (menu && !FEIsPauseFlowUp())
        PushChildManager(FECreatePauseFlow(1), mState);
}

void FEVinylStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

// Undoes Start: thumbnails are released before their pack is unloaded, the layer part is deleted
// before the session ends, and the showroom render mode returns to 0.
void FEVinylStateManager::OnExited()
{
    HideLayerThumbnail();
    ReleaseThumbnails();
    Seam<IThumbnailPacks>::Get().UnloadPack(IThumbnailPacks::kThumbnailPack);
    DeleteLayerPart();
    Seam<IRenderer>::Get().SetShowroomRenderMode(0);
    CustomizationSession::Get().End();
    if (Find(kTreeScreen) != nullptr)
        Call(kTreeScreen, "HideRotateCamera");
}

void FEVinylStateManager::EnterState()
{
    switch (mState) {
    case kStateDeleteConfirm: {
        char text[1024];
        const char* name = FELocalizer::GetString(CustomizationSession::Get().GetInstalledVinylNameHash(mLayerIndex));
        FEFormatStringN(text, sizeof text, FELocalizer::GetString(kDeleteMessageKey), name);
        // Cancel is passed first and delete second; OnDialogButton relies on this, taking button 0
        // as cancel and any other as delete.
        FE::FEDialogConfig::Create(text, FEDialogText(kCancelButtonKey), FEDialogText(kDeleteButtonKey));
        FEDialogShow(1);
        return;
    }
    case kStateLayerLimit: FEDialogOneButton(kLayerLimitKey, 1, 0); return;
    case kStateCannotEdit: FEDialogOneButton(kCannotEditKey, 1, 0); return;
    case kStateOnlineWarning: FEDialogOneButton(kOnlineWarningKey, 1, 0); return;
    default: return;
    }
}

// Each answer returns to the menu the dialog was opened from, except that the online warning
// continues into the catalogue.
void FEVinylStateManager::OnDialogButton(int32_t button)
{
    switch (mState) {
    case kStateDeleteConfirm:
        if (button == 0)
            CloseDialogToState(*this, kStateLayers);
        else
            DeleteLayer();
        return;
    case kStateLayerLimit: CloseDialogToState(*this, kStateMain); return;
    case kStateCannotEdit: CloseDialogToState(*this, kStateLayers); return;
    case kStateOnlineWarning: StartSelectFlow(); return;
    default: return;
    }
}
