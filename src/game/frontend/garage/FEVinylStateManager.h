#pragma once
// The vinyl editor's menu: a level of the customise tree menu that offers adding a layer, editing
// the layers and the car-wide vinyl option. A car holds at most 20 layers; asking to add one more
// shows the layer-limit message instead of the catalogue.
#include "game/frontend/framework/FEStateManager.h"

#include <cstdint>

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
    static constexpr int32_t kItemAddLayer = 155;
    static constexpr int32_t kItemEditLayers = 156;
    static constexpr int32_t kItemOption = 157;
    static constexpr uint32_t kLayerLimitKey = 0x662E0D07;

    // Type 1: the car shown in the showroom; any other type: the player's current car.
    explicit FEVinylStateManager(int32_t type);
    ~FEVinylStateManager() override;
    FEVinylStateManager(const FEVinylStateManager&) = delete;
    FEVinylStateManager& operator=(const FEVinylStateManager&) = delete;
    static FEVinylStateManager* Get();

    void Start() override;
    void OnOptionHighlighted(int32_t id, int32_t b) override;
    void OnOptionSelected(int32_t id, int32_t b, int32_t c) override;
    void OnPadBack() override;
    void OnPadLeft() override { OnPadBack(); }
    void OnPadStart() override;
    void OnCommand(int32_t code) override;
    void OnExited() override;
    void OnDialogButton(int32_t button) override;
    void EnterState() override;

    int LayerCount() const;
    int32_t LastCatalogueGroup() const { return mLastGroup; }
    int32_t LastCatalogueItem() const { return mLastItem; }
    void SetLastCatalogue(int32_t group, int32_t item)
    {
        mLastGroup = group;
        mLastItem = item;
    }

private:
    void BuildMainMenu(bool replace, int32_t level);

    int32_t mLastGroup = -1;
    int32_t mLastItem = -1;
};

FEStateManager* CreateVinylStateManager(int32_t type);
