#pragma once
// The vinyl editor's three screens and their script natives: the catalogue (68, its groups and
// vinyls, the thumbnail window, cash and heat), the transform screen (69, one step of the edited
// layer per call in the direction the camera's view gives) and the colour screen (70, the colour
// areas of the edited layer and the colour wheel). Each registers its command object with the
// running UI host once; every native does nothing while its screen does not exist.
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/VinylScreens.h"

#include <cstdint>
#include <string>
#include <vector>

class VinylSelectablePart;

namespace FE {

class FEVinylSelectScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 68;
    static constexpr const char* kMovie = "VinylSelectMenu";
    static constexpr const char* kCommandName = "CmdVinylSelectScreen";
    static constexpr uint32_t kHeatFactorKey = 0x55B9418B;

    FEVinylSelectScreen(int32_t screenId, const char* movieName);
    ~FEVinylSelectScreen() override;
    static FEVinylSelectScreen* Get();
    void RegisterScreenCommands() override;

    // "GetGroups": the catalogue rebuilt for the car's next layer; the display groups in order.
    const std::vector<int>& BuildCatalogue();
    const std::vector<int>& GroupOrder() const { return mCatalogue.order; }
    // "SelectGroup": a group outside 0..39 is ignored. The loaded thumbnails are released.
    void SelectGroup(int32_t group);
    int32_t SelectedGroup() const { return mGroup; }
    // "GetVinyls": the selected group's vinyls; their thumbnail keys become the shown keys.
    const std::vector<VinylSelectablePart*>& ShowGroup();
    // "HighlightVinyl": the item, remembered by the vinyl flow as its last catalogue choice.
    void HighlightVinyl(int32_t item);
    int32_t SelectedItem() const { return mItem; }
    // The highlighted vinyl, or null when the group or item names none.
    VinylSelectablePart* Highlighted() const;
    // "PreviewVinyl": the highlighted vinyl on the showroom car at once.
    void PreviewHighlighted();
    void LoadThumbs(int32_t first) { mThumbs.LoadThumbs(first); }
    const VinylThumbWindow& Thumbs() const { return mThumbs; }
    int NewLayer() const { return mNewLayer; }
    // "GetHeat": the car's heat now (1..5.999, 0 without a heat record) and after buying.
    void GetHeat(float* heat, float* delta) const;

private:
    SelectablePartList mParts;
    VinylCatalogue::Catalogue mCatalogue;
    int32_t mGroup = 0;
    int32_t mItem = 0;
    int mNewLayer = 0;
    VinylThumbWindow mThumbs;
};

class FEVinylTransformScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 69;
    static constexpr const char* kMovie = "VinylTransformMenu";
    static constexpr const char* kCommandName = "CmdVinylTransformScreen";
    static constexpr float kStickThreshold = 0.4f;

    FEVinylTransformScreen(int32_t screenId, const char* movieName);
    ~FEVinylTransformScreen() override;
    static FEVinylTransformScreen* Get();
    void RegisterScreenCommands() override;

    // "SelectTransform": the mode of a name ("move", "scale", "rotate", "skew"; others: move).
    void SelectTransform(const char* name) { mMode = VinylSteps::ModeIndex(name); }
    int Mode() const { return mMode; }
    int View() const { return mView; }
    // "StepTransform": one step of the edited layer for the direction in the camera's view; the
    // showroom car shows it at once.
    void StepTransform(const char* direction);
    // "CancelFastMode": the layer out of in-place editing, shown on the showroom car.
    void CancelFastMode();
    // Per frame: "Update" with the stick's direction (x, y each -1, 0 or +1).
    void Update();
    float LastX() const { return mLastX; }
    float LastY() const { return mLastY; }
    FEAnalogInput& Input() { return mInput; }

private:
    int mMode = 0;
    int mView = 3;
    FEAnalogInput mInput{0};
    float mLastX = 0.0f, mLastY = 0.0f;
};

class FEVinylPaintScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 70;
    static constexpr const char* kMovie = "VinylPaintMenu";
    static constexpr const char* kCommandName = "CmdVinylPaintScreen";
    static constexpr uint32_t kBlackKey = 0x27885DA4;
    static constexpr uint32_t kWhiteKey = 0x290252E8;

    FEVinylPaintScreen(int32_t screenId, const char* movieName);
    ~FEVinylPaintScreen() override;
    static FEVinylPaintScreen* Get();
    void RegisterScreenCommands() override;

    // "GetAreas": the rows the movie lists.
    struct Area {
        int32_t id;
        std::string text;
        const char* type;
        bool selected;
    };
    std::vector<Area> GetAreas() const;
    // "SelectArea": an area outside the layer's areas is ignored.
    void SelectArea(int32_t area);
    int32_t SelectedArea() const { return mArea; }
    // "GetAreaColour": the selected area's colour as the movie's wheel and sliders show it
    // (1 - hue, 1 - saturation, 1 - brightness).
    bool GetAreaColour(float* h, float* s, float* v) const;
    // "PreviewHue": the colour into the selected area and the wheel's preview; the car is not
    // touched.
    void PreviewHue(float h, float s, float v);
    // "ApplyAreaColour" / "SelectBlackWhite".
    void ApplyAreaColour();
    void SelectBlackWhite(bool white);
    // Per frame: "Update" with the stick scaled by the frame time and the wheel from the triggers.
    void Update();
    float LastX() const { return mLastX; }
    float LastY() const { return mLastY; }
    float LastWheel() const { return mLastWheel; }
    FEAnalogInput& Input() { return mInput; }

private:
    int AreaCount() const;

    FEAnalogInput mInput{0};
    int32_t mArea = 0;
    float mLastX = 0.0f, mLastY = 0.0f, mLastWheel = 0.0f;
};

// Enters the three screens' classes in the front end's screen table.
void RegisterVinylScreens();

} // namespace FE
