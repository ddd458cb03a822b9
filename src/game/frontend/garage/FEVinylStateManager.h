#pragma once
// The vinyl editor's menu: levels of the customise tree menu that offer adding a layer (the
// catalogue flow), editing the layers (the layer list, then a layer's edit menu: transform, flip,
// mirror and recolour) and the car-wide vinyl option. It keeps the thumbnails of the layer list
// loaded while that list is shown. A car holds at most 20 layers; asking to add one more shows the
// layer-limit message instead of the catalogue.
#include "game/frontend/public/FEStateManager.h"

#include <cstdint>
#include <vector>

class VinylSelectablePart;

class FEVinylStateManager : public FEStateManager {
public:
    enum State : int32_t {
        kStateMain = 0,
        kStateCatalogue = 1,
        kStateLayers = 2,
        kStateLayerEdit = 3,
        kStateTransform = 4,
        kStatePaint = 5,
        kStateOption = 6,
        kStateDeleteConfirm = 7,
        kStateLayerLimit = 8,
        kStateCannotEdit = 9,
        kStateOnlineWarning = 10,
    };
    static constexpr int kMaxLayers = 20;
    static constexpr int32_t kMenuWithLayers = 153;
    static constexpr int32_t kMenuNoLayers = 154;
    static constexpr int32_t kMenuOption = 157;
    static constexpr int32_t kItemAddLayer = 155;
    static constexpr int32_t kItemEditLayers = 156;
    static constexpr int32_t kItemOption = 157;
    enum EditItem : int32_t {
        kItemMove = 158,
        kItemScale = 159,
        kItemRotate = 160,
        kItemSkew = 161,
        kItemFlip = 162,
        kItemMirror = 163,
        kItemPaint = 164,
        kItemOption1 = 165,
        kItemOption0 = 166,
        kItemOption2 = 167,
    };
    static constexpr uint32_t kLayerLimitKey = 0x662E0D07;
    static constexpr uint32_t kCannotEditKey = 0xCDF3FF99;
    static constexpr uint32_t kOnlineWarningKey = 0x19DCC554;
    static constexpr uint32_t kDeleteMessageKey = 0xDCC7CA9D;
    static constexpr uint32_t kDeleteButtonKey = 0xEFD42E01;
    static constexpr uint32_t kCancelButtonKey = 0x1A294DAD;
    static constexpr uint32_t kSelectHelpKey = 0x3FC32947; // "COMMON_SELECT"
    static constexpr const char* kWarningShownName = "ONLINE_VINYL_WARNING_SHOWN";

    // Type 1: the car shown in the showroom; any other type: the player's current car.
    explicit FEVinylStateManager(int32_t type);
    ~FEVinylStateManager() override;
    FEVinylStateManager(const FEVinylStateManager&) = delete;
    FEVinylStateManager& operator=(const FEVinylStateManager&) = delete;
    static FEVinylStateManager* Get();

    void Start() override;
    void OnOptionHighlighted(int32_t id, int32_t b) override;
    void OnOptionSelected(int32_t id, int32_t b, int32_t c) override;
    void OnChildExited(int32_t exitCode) override;
    void OnPadBack() override;
    void OnPadLeft() override { OnPadBack(); }
    void OnPadStart() override;
    // The shoulder buttons move the highlighted layer down (left) or up (right); button 4 deletes it.
    void OnPadLTrigger() override { MoveLayer(false); }
    void OnPadRTrigger() override { MoveLayer(true); }
    void OnPadButton4() override { RequestDeleteLayer(); }
    void OnCommand(int32_t code) override;
    void OnExited() override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;
    void OnStateChanged() override;

    // In the layer list: the layer swapped with its upper or lower neighbour; nothing at the ends.
    void MoveLayer(bool up);
    // In the layer list: the delete confirmation for the highlighted layer.
    void RequestDeleteLayer();

    int LayerCount() const;
    int32_t CurrentLayer() const { return mLayerIndex; }
    const VinylSelectablePart* CurrentLayerPart() const { return mLayerPart; }
    const std::vector<uint32_t>& Thumbnails() const { return mThumbs; }
    int32_t LastCatalogueGroup() const { return mLastGroup; }
    int32_t LastCatalogueItem() const { return mLastItem; }
    void SetLastCatalogue(int32_t group, int32_t item)
    {
        mLastGroup = group;
        mLastItem = item;
    }

private:
    void BuildMainMenu(bool replace, int32_t level);
    void BuildLayerListMenu(bool replace, int32_t level);
    void BuildLayerEditMenu();
    void SelectLayer(int32_t index);
    void ReloadLayerPart() { SelectLayer(mLayerIndex); }
    void DeleteLayerPart();
    void ShowLayerThumbnail();
    void HideLayerThumbnail();
    void LoadLayerThumbnails();
    void ReleaseThumbnails();
    void StartSelectFlow();
    void StartEditFlow(FEStateManager* child, int32_t state);
    void FlipLayer();
    void ToggleLayerMirror();
    void SetVinylOption(int32_t id);
    void DeleteLayer();
    void CarChanged();

    int32_t mLayerIndex = 0;
    VinylSelectablePart* mLayerPart = nullptr;
    std::vector<uint32_t> mThumbs;
    int32_t mLastGroup = -1;
    int32_t mLastItem = -1;
};

FEStateManager* CreateVinylStateManager(int32_t type);
