#include "game/frontend/garage/FEVinylStateManager.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GarageScreens.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <vector>

using namespace GarageScreens;

namespace {

FEVinylStateManager* gVinyls = nullptr;

struct MenuItem {
    int32_t id;
    uint32_t labelKey;
};
constexpr MenuItem kMainItems[] = {
    {FEVinylStateManager::kItemAddLayer, 0x11A35074},
    {FEVinylStateManager::kItemEditLayers, 0x34FFCE64},
    {FEVinylStateManager::kItemOption, 0x253ECB7B},
};

} // namespace

FEStateManager* CreateVinylStateManager(int32_t type) { return new FEVinylStateManager(type); }

FEVinylStateManager::FEVinylStateManager(int32_t type) : FEStateManager(type) { gVinyls = this; }

FEVinylStateManager::~FEVinylStateManager()
{
    if (gVinyls == this)
        gVinyls = nullptr;
}

FEVinylStateManager* FEVinylStateManager::Get() { return gVinyls; }

int FEVinylStateManager::LayerCount() const { return CustomizationSession::Get().GetVinylLayerCount(false); }

void FEVinylStateManager::Start()
{
    if (FECarHeaven* scene = FECarHeaven::Get()) {
        const int32_t car = mType == 1 ? scene->GetChosenCarHandle() : GetInt(kValueCurrentCar, -1);
        CustomizationSession::Get().Begin(car);
    }
    Call(kTreeScreen, "ShowRotateCamera");
    BuildMainMenu(false, 0);
}

void FEVinylStateManager::BuildMainMenu(bool replace, int32_t level)
{
    FE::MoxMenuTree* tree = Tree();
    if (tree == nullptr)
        return;
    const bool hasLayers = LayerCount() > 0;
    std::vector<FE::FETreeDataNode> items;
    if (FEAddStandardTreeNodes(hasLayers ? kMenuWithLayers : kMenuNoLayers, items) == 0) {
        // Without the front end's item table the rows are named by their localisation entries.
        for (const MenuItem& m : kMainItems) {
            if (!hasLayers && m.id != kItemAddLayer)
                continue;
            FE::FETreeDataNode node;
            node.id = m.id;
            char key[16];
            std::snprintf(key, sizeof key, "~%08X", unsigned(m.labelKey));
            node.text = key;
            items.push_back(node);
        }
    }
    if (replace)
        tree->ReplaceTreeLevel(level, items, 0);
    else
        tree->AddTreeLevel(items, 0);
}

void FEVinylStateManager::OnOptionHighlighted(int32_t id, int32_t)
{
    if (FE::MoxMenuTree* tree = Tree())
        tree->HighlightItem(id);
}

void FEVinylStateManager::OnOptionSelected(int32_t id, int32_t, int32_t)
{
    if (mState != kStateMain)
        return;
    if (id == kItemAddLayer) {
        if (LayerCount() >= kMaxLayers) {
            SetStateAndEnter(kStateLayerLimit);
            return;
        }
        // The catalogue, layer editing and the vinyl option open here once the game has them.
        host::DebugOutput("garage: the vinyl catalogue is not available\n");
        return;
    }
    if (id == kItemEditLayers || id == kItemOption)
        host::DebugOutput("garage: this vinyl flow is not available\n");
}

void FEVinylStateManager::OnPadBack()
{
    if (mState != kStateMain || CustomizationSession::Get().IsBusy())
        return;
    if (FE::MoxMenuTree* tree = Tree())
        tree->PopTreeLevel();
    ExitToParent();
}

void FEVinylStateManager::OnPadStart()
{
    if (mState == kStateMain && !FEIsPauseFlowUp())
        PushChildManager(FECreatePauseFlow(1), mState);
}

void FEVinylStateManager::OnCommand(int32_t code)
{
    if (code == kCommandEsc)
        OnPadStart();
}

void FEVinylStateManager::OnExited()
{
    CustomizationSession::Get().End();
    if (GarageScreens::Find(kTreeScreen) != nullptr)
        Call(kTreeScreen, "HideRotateCamera");
}

void FEVinylStateManager::EnterState()
{
    if (mState == kStateLayerLimit)
        FEDialogOneButton(kLayerLimitKey, 1, 0);
}

void FEVinylStateManager::OnDialogButton(int32_t)
{
    if (mState == kStateLayerLimit)
        CloseDialogToState(*this, kStateMain);
}
