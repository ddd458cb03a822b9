/*
 * Connects the script movies of three vinyl screens (catalogue, transform and colour) to the car
 * being customized. Each screen puts itself in a file-level pointer when constructed, and natives
 * that need a screen reach it through Get() and answer undefined when there is none. On the
 * catalogue, fetching the groups builds the lists that the vinyl, highlight, preview, price and
 * heat natives then read. The transform and colour screens hold no vinyl of their own: they edit
 * the one FEVinylLayerFlow::Part() gives and apply it to the showroom car. Choosing, accepting and
 * going back are handed to the flow state managers, while the Update methods of the last two
 * screens send stick and trigger input to their movies.
 */
#include "game/frontend/garage/VinylScreenNatives.h"

#include "game/data/commands/CarData.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/ColourGradientCustomControl.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/framework/ScreenCommandObject.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FEVinylEditFlows.h"
#include "game/frontend/garage/FEVinylStateManager.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace GarageScreens;

namespace FE {

namespace {

// The current screen of each kind, or null. These pointers own nothing: the constructors set them
// and the destructors clear them, so a caller must test the result of Get() each time and not keep
// it.
FEVinylSelectScreen* gVinylSelectScreen = nullptr;
FEVinylTransformScreen* gVinylTransformScreen = nullptr;
FEVinylPaintScreen* gVinylPaintScreen = nullptr;

// Limits for the heat shown on the catalogue. The top stays just below 6, so the whole part of a
// clamped level runs from 1 to 5.
constexpr float kHeatMin = 1.0f;
constexpr float kHeatMax = 5.999f;

uint8_t ToByte(float value, float scale)
{
    const float v = value * scale;
    // Written as a negated comparison so that NaN also lands here and gives 0; converting NaN to
    // an integer is undefined.
    if (!(v > 0.0f))
        return 0;
    return static_cast<uint8_t>(std::min(v, scale));
}

// Applies the part to the session's showroom car first, then marks the scene as customizing. The
// scene may be absent, in which case only the apply happens.
void ShowOnShowroomCar(VinylSelectablePart& part)
{
    CustomizationSession::Get().ApplyToShowroomCar(part);
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetCustomizing(true);
}

// The movie's "Update" with the values as its arguments.
void CallUpdate(MoxMenuScreen& screen, std::initializer_list<float> values)
{
    // Three slots of text, one for each argument the movie can receive; args points into them, so
    // they have to live until the call below returns.
    char texts[3][32];
    const char* args[3] = {};
    int32_t n = 0;
    for (float v : values) {
        // Further values are dropped here, since a fourth would write past both arrays.
        if (n == 3)
            break;
        std::snprintf(texts[n], sizeof texts[n], "%g", static_cast<double>(v));
        args[n] = texts[n];
        ++n;
    }
    screen.CallScreenFunctionV("Update", nullptr, 0, n, args);
}

} // namespace

// ---- the catalogue ----

FEVinylSelectScreen::FEVinylSelectScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    // The newest screen becomes the current one, even if an older one of the same kind still
    // exists.
    gVinylSelectScreen = this;
    mNewLayer = CustomizationSession::Get().GetVinylLayerCount(false);
}

FEVinylSelectScreen::~FEVinylSelectScreen()
{
    // Resets the thumbnails before the members are destroyed.
    mThumbs.Reset();
    // Clears the pointer only if it is still this screen's. When a replacement was constructed
    // before this one is destroyed, the pointer already names the replacement and must survive.
    if (gVinylSelectScreen == this)
        gVinylSelectScreen = nullptr;
}

FEVinylSelectScreen* FEVinylSelectScreen::Get() { return gVinylSelectScreen; }

// Refills the parts list for the session's car and sorts it into groups, returning the group
// order. The result refers to a member, so the next call changes it under anyone still holding the
// reference; SelectGetGroups takes a copy.
const std::vector<int>& FEVinylSelectScreen::BuildCatalogue()
{
    mParts.Clear();
    // Both keys stay 0 when there is no car record or its names can't be found; a name that is
    // null is hashed as empty text, so the hash function never receives a null pointer.
    uint32_t makeKey = 0, carKey = 0;
    if (const FECarRecord* car = CustomizationSession::Get().GetCarRecord()) {
        DALCarNames names;
        if (Seam<IDALCarData>::Get().Names(*car, &names)) {
            makeKey = FEngHashUpper(names.manufacturer != nullptr ? names.manufacturer : "");
            carKey = FEngHashUpper(names.vehicleName != nullptr ? names.vehicleName : "");
        }
    }
    // Counted again because layers may have been added or removed since the constructor ran. The
    // count serves as the layer number of the new vinyl: with layers 0 to 2 in use it is 3.
    mNewLayer = CustomizationSession::Get().GetVinylLayerCount(false);
    VinylSelectablePart::GetPartsList(mNewLayer, mParts, makeKey, carKey, -1);
    VinylCatalogue::Build(mParts, &mCatalogue);
    return mCatalogue.order;
}

// Changes the group and empties the shown thumbnail keys, which belonged to the old group;
// ShowGroup fills them again.
void FEVinylSelectScreen::SelectGroup(int32_t group)
{
    // This check keeps mGroup a valid index, which ShowGroup and Highlighted rely on without
    // testing it. It also swallows the -1 that the native passes when the script gives no number.
    if (group < 0 || group >= VinylCatalogue::kGroups)
        return;
    mGroup = group;
    mThumbs.SetShownKeys({});
}

// Hands the thumbnails one key for each vinyl of the group, in the same order, and returns the
// vinyls.
const std::vector<VinylSelectablePart*>& FEVinylSelectScreen::ShowGroup()
{
    const std::vector<VinylSelectablePart*>& vinyls = mCatalogue.groups[mGroup];
    std::vector<uint32_t> keys;
    keys.reserve(vinyls.size());
    for (const VinylSelectablePart* vinyl : vinyls) {
        const CarPart* part = vinyl->GetCarPart();
        // A vinyl without a car part still gets an entry, 0, because SelectGetVinyls pairs keys
        // and vinyls by position; skipping it would shift the thumbnails of all that follow.
        keys.push_back(part != nullptr ? VinylThumbnailKey(part->GetPartNameHash()) : 0);
    }
    mThumbs.SetShownKeys(std::move(keys));
    return vinyls;
}

// Stores the item as given and tells the flow the group and item, from which SelectGetGroups and
// SelectGetVinyls later mark the selected rows.
void FEVinylSelectScreen::HighlightVinyl(int32_t item)
{
    mItem = item;
    if (FEVinylStateManager* flow = FEVinylStateManager::Get())
        flow->SetLastCatalogue(mGroup, item);
}

// The vinyl under the cursor, or null. The range is tested here because HighlightVinyl stores
// whatever it gets, including -1, and a change of group leaves mItem as it was, possibly beyond
// the end of a shorter group.
VinylSelectablePart* FEVinylSelectScreen::Highlighted() const
{
    const std::vector<VinylSelectablePart*>& vinyls = mCatalogue.groups[mGroup];
    if (mItem < 0 || static_cast<size_t>(mItem) >= vinyls.size())
        return nullptr;
    return vinyls[static_cast<size_t>(mItem)];
}

void FEVinylSelectScreen::PreviewHighlighted()
{
    if (VinylSelectablePart* vinyl = Highlighted())
        vinyl->Preview(false);
}

// Gives the car's heat and, in delta, the heat it would have with the highlighted vinyl: a level,
// not a difference. Without a heat record the heat is 0.
void FEVinylSelectScreen::GetHeat(float* heat, float* delta) const
{
    const FECareerRecord* record = CustomizationSession::Get().GetHeatRecord();
    *heat = record != nullptr ? std::clamp(record->level, kHeatMin, kHeatMax) : 0.0f;
    // A vinyl that costs money multiplies the heat by the factor, but never to less than 1: heat 4
    // with a factor of 0.5 gives 2, with 0.2 it gives 1 instead of 0.8. With a free vinyl or none,
    // delta equals the heat.
    const VinylSelectablePart* vinyl = Highlighted();
    *delta = vinyl != nullptr && vinyl->GetPrice() > 0
                 ? std::max(1.0f, *heat * Seam<IVinylData>::Get().GetVinylHeatFactor())
                 : *heat;
}

// ---- the transform screen ----

FEVinylTransformScreen::FEVinylTransformScreen(int32_t screenId, const char* movieName)
    : MoxMenuScreen(screenId, movieName)
{
    gVinylTransformScreen = this;
}

FEVinylTransformScreen::~FEVinylTransformScreen()
{
    if (gVinylTransformScreen == this)
        gVinylTransformScreen = nullptr;
}

FEVinylTransformScreen* FEVinylTransformScreen::Get() { return gVinylTransformScreen; }

// Moves the vinyl one step in the direction named by the movie. Which component changes, and with
// what sign, depends on the side the camera looks from as well as on the mode, so the view is
// worked out anew before the lookup.
void FEVinylTransformScreen::StepTransform(const char* direction)
{
    VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return;
    // Without a scene there is no camera angle, and the view of the last step stays in use.
    if (const FECarHeaven* scene = FECarHeaven::Get())
        mView = VinylSteps::ViewOfAngle(scene->GetCameraOrbitAngle());
    const VinylSteps::Step step = VinylSteps::Lookup(mView, mMode, VinylSteps::DirectionIndex(direction));
    // Set before the part goes onto the car, so that it is applied with the word already 1. The
    // word keeps that value over repeated steps until CancelFastMode puts it back to 0.
    part->SetInPlaceWord(1);
    part->AdjustTransform(step.component, step.sign);
    ShowOnShowroomCar(*part);
}

// Ends a run of steps: clears the word StepTransform set and applies the part once more, so the
// car gets it with the word at 0. The transform itself is not changed.
void FEVinylTransformScreen::CancelFastMode()
{
    VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return;
    part->SetInPlaceWord(0);
    CustomizationSession::Get().ApplyToShowroomCar(*part);
}

void FEVinylTransformScreen::Update()
{
    mInput.Poll();
    // Reduces a stick axis to -1, 0 or 1. A deflection of exactly the threshold still counts as 0,
    // so the movie sees only clear directions and no drift around the centre.
    auto direction = [](float v) { return std::fabs(v) > kStickThreshold ? (v > 0.0f ? 1.0f : -1.0f) : 0.0f; };
    mLastX = direction(mInput.stickX);
    mLastY = direction(mInput.stickY);
    CallUpdate(*this, {mLastX, mLastY});
}

// ---- the colour screen ----

FEVinylPaintScreen::FEVinylPaintScreen(int32_t screenId, const char* movieName) : MoxMenuScreen(screenId, movieName)
{
    gVinylPaintScreen = this;
}

FEVinylPaintScreen::~FEVinylPaintScreen()
{
    if (gVinylPaintScreen == this)
        gVinylPaintScreen = nullptr;
}

FEVinylPaintScreen* FEVinylPaintScreen::Get() { return gVinylPaintScreen; }

// The number of areas SelectArea accepts; 0 without a part, so that every selection is then
// refused.
int FEVinylPaintScreen::AreaCount() const
{
    const VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return 0;
    // A black-and-white vinyl has one area; its two rows are that area's two colours.
    return part->IsBlackAndWhite() ? 1 : part->ColourCount();
}

// Builds the rows of the area list. For a black-and-white vinyl the ids 0 and 1 mean the colours
// black and white, not areas, and one row is marked selected; for other vinyls the id is the area
// index and no row is marked.
std::vector<FEVinylPaintScreen::Area> FEVinylPaintScreen::GetAreas() const
{
    std::vector<Area> areas;
    const VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return areas;
    if (part->IsBlackAndWhite()) {
        // The area's brightness says which of the two it is.
        const bool white = part->GetColour(mArea).brightness != 0;
        areas.push_back({0, std::string("^") + FELocalizer::GetString(kBlackKey), "black_white", !white});
        areas.push_back({1, std::string("^") + FELocalizer::GetString(kWhiteKey), "black_white", white});
        return areas;
    }
    const int count = part->ColourCount();
    // With a single area there is nothing to choose between, so the list stays empty.
    if (count < 2)
        return areas;
    for (int i = 0; i < count; ++i) {
        // A long name is cut to fit: 98 characters remain after the leading mark and the final
        // zero.
        char text[100];
        std::snprintf(text, sizeof text, "^%s", FELocalizer::GetString(part->GetColourNameHash(i)));
        areas.push_back({i, text, "area", false});
    }
    return areas;
}

void FEVinylPaintScreen::SelectArea(int32_t area)
{
    // Keeps mArea within the current part's areas, since the colour methods use it as an index
    // without a test of their own.
    if (area < 0 || area >= AreaCount())
        return;
    mArea = area;
}

// Reads the selected area's colour as fractions turned round (1 minus the value), the form
// PreviewHue takes back. Without a part it returns false and leaves the outputs untouched.
bool FEVinylPaintScreen::GetAreaColour(float* h, float* s, float* v) const
{
    const VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return false;
    const VinylColour colour = part->GetColour(mArea);
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    // A hue byte of 255 marks an area with no colour of its own, so the part's default is read
    // instead. Colours set by this screen never collide with it, because their hue is at most 69.
    if (colour.hue == 255) {
        part->GetDefaultColourHSV(mArea, &hue, &saturation, &brightness);
    } else {
        // Hue is stored in steps of 0 to 69, the other two in 0 to 255. A saturation byte of 51 is
        // 0.2 here and leaves as 0.8 after the inversion below.
        hue = float(colour.hue) / 69.0f;
        saturation = float(colour.saturation) / 255.0f;
        brightness = float(colour.brightness) / 255.0f;
    }
    *h = 1.0f - hue;
    *s = 1.0f - saturation;
    *v = 1.0f - brightness;
    return true;
}

// Stores the movie's colour in the part and in the colour wheel's preview, but does not apply it
// to the car; that waits for ApplyAreaColour.
void FEVinylPaintScreen::PreviewHue(float h, float s, float v)
{
    VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return;
    // Undoes the inversion of GetAreaColour. The absolute value folds an input just above 1 back
    // into range: 1.2 gives 0.2, not -0.2.
    const float hue = std::fabs(1.0f - h), saturation = std::fabs(1.0f - s), brightness = std::fabs(1.0f - v);
    // The fields of VinylColour come in the order saturation, brightness, hue, so the values must
    // not be passed in the usual HSV order.
    const VinylColour colour{ToByte(saturation, 255.0f), ToByte(brightness, 255.0f), ToByte(hue, 69.0f)};
    part->SetColour(mArea, colour);
    ColourWheelPreview& preview = VinylColourWheel().preview;
    // The wheel takes the hue as the stored step (0 to 69) but saturation and brightness as
    // fractions, so the three are not on one scale. Clamp runs last, once all of them are set.
    preview.hue = colour.hue;
    preview.saturation = saturation;
    preview.brightness = brightness;
    preview.Clamp();
}

void FEVinylPaintScreen::ApplyAreaColour()
{
    if (VinylSelectablePart* part = FEVinylLayerFlow::Part())
        ShowOnShowroomCar(*part);
}

// Stores white or black in the selected area. Only the brightness differs, and GetAreas reads it
// back to mark the row.
void FEVinylPaintScreen::SelectBlackWhite(bool white)
{
    VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (part == nullptr)
        return;
    // Saturation 0, brightness 255 or 0, hue 0. The hue must not be 255, or GetAreaColour would
    // report the default colour instead of this one.
    part->SetColour(mArea, VinylColour{0, static_cast<uint8_t>(white ? 255 : 0), 0});
    // While the session is busy the car is not updated, but the colour is already in the part and
    // goes along with the next apply.
    if (!CustomizationSession::Get().IsBusy())
        CustomizationSession::Get().ApplyToShowroomCar(*part);
    if (FECarHeaven* scene = FECarHeaven::Get())
        scene->SetCustomizing(true);
}

// Sends the movie stick and trigger movement scaled by the frame time, so that speed does not
// depend on the frame rate: a stick value of 1 over a frame of 0.02 gives 2, a trigger value of 1
// gives 3. Triggers pressed equally cancel out.
void FEVinylPaintScreen::Update()
{
    mInput.Poll();
    const float frame = FrameSeconds();
    mLastX = mInput.stickX * 100.0f * frame;
    mLastY = mInput.stickY * 100.0f * frame;
    mLastWheel = (mInput.rightTrigger - mInput.leftTrigger) * 150.0f * frame;
    CallUpdate(*this, {mLastX, mLastY, mLastWheel});
}

// ---- the natives ----

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }
MoxObject* NewObject() { return new MoxObject(MoxVFT_Object, 8); }

// An integer script argument, or the fallback when it can't be read. Callers pass -1 where the
// screen then treats the index as out of range.
int32_t IntArg(int32_t n, int32_t fallback)
{
    int32_t value = fallback;
    return MoxGetArgInt(n, &value) ? value : fallback;
}

// A text argument as a copy, empty when it can't be read, so the result outlives the local buffer.
std::string TextArg(int32_t n)
{
    char text[64] = {};
    return MoxGetArgText(n, text, sizeof text) ? std::string(text) : std::string();
}

// {"0": item, ..., "length": n}.
template <typename Item, typename Fill>
MoxValue* MakeList(const std::vector<Item>& items, Fill fill)
{
    MoxObject* list = NewObject();
    for (size_t i = 0; i < items.size(); ++i) {
        MoxObject* item = NewObject();
        // The index is passed along so that a caller can look up data kept in a parallel list, as
        // SelectGetVinyls does with the thumbnail keys.
        fill(item, items[i], i);
        MoxSetMember(list, std::to_string(i).c_str(), item);
    }
    MoxSetMemberInt(list, "length", static_cast<int32_t>(items.size()));
    return list;
}

// Reports the highlighted vinyl's price against the player's cash. With 500 in cash and a price of
// 300 the text for afterwards shows 200; a price equal to the cash is still affordable and leaves
// 0.
MoxValue* SelectGetCashInfo(MoxValue*, int32_t)
{
    FEVinylSelectScreen* screen = FEVinylSelectScreen::Get();
    const VinylSelectablePart* vinyl = screen != nullptr ? screen->Highlighted() : nullptr;
    if (vinyl == nullptr)
        return Undefined();
    const int32_t price = vinyl->GetPrice();
    const int32_t cash = GetInt(kValueCash, 0);
    const bool affordable = price <= cash;
    char cashText[64], priceText[64], afterText[64];
    MoneyText(cashText, sizeof cashText, cash);
    MoneyText(priceText, sizeof priceText, price);
    if (affordable) {
        MoneyText(afterText, sizeof afterText, cash - price);
    } else {
        // The mark takes the first byte, so the message is formatted one byte further on and into
        // a buffer one byte smaller.
        afterText[0] = '^';
        FEFormatStringN(afterText + 1, sizeof afterText - 1, FELocalizer::GetString(kNotEnoughKey),
                        static_cast<float>(cash));
    }
    MoxObject* out = NewObject();
    MoxSetMemberBool(out, "career_mode", CustomizationSession::Get().IsPricingActive());
    MoxSetMemberBool(out, "affordable", affordable);
    MoxSetMemberBool(out, "locked", !vinyl->IsUnlocked());
    MoxSetMemberText(out, "cash", cashText);
    MoxSetMemberText(out, "price", priceText);
    MoxSetMemberText(out, "after", afterText);
    return out;
}

MoxValue* SelectGetHeat(MoxValue*, int32_t)
{
    FEVinylSelectScreen* screen = FEVinylSelectScreen::Get();
    if (screen == nullptr)
        return Undefined();
    float heat = 0.0f, delta = 0.0f;
    screen->GetHeat(&heat, &delta);
    MoxObject* out = NewObject();
    MoxSetMemberFloat(out, "heat", heat);
    MoxSetMemberFloat(out, "delta", delta);
    return out;
}

// Rebuilds the catalogue on each call, so it has to run before the natives that list, highlight or
// preview vinyls, and again when the car's layers change.
MoxValue* SelectGetGroups(MoxValue*, int32_t)
{
    FEVinylSelectScreen* screen = FEVinylSelectScreen::Get();
    if (screen == nullptr)
        return Undefined();
    const std::vector<int> order = screen->BuildCatalogue();
    const FEVinylStateManager* flow = FEVinylStateManager::Get();
    // Without a flow this is -1, which is meant to match no group, so no row is selected.
    const int32_t last = flow != nullptr ? flow->LastCatalogueGroup() : -1;
    return MakeList(order, [last](MoxValue* item, int group, size_t) {
        VinylGroupRecord record{};
        VinylSelectablePart::GetVinylGroupRecord(group, &record);
        MoxSetMemberInt(item, "id", group);
        MoxSetMemberText(item, "text", (std::string("^") + FELocalizer::GetString(record.labelKey)).c_str());
        MoxSetMemberText(item, "type", "group");
        MoxSetMemberBool(item, "selected", group == last);
    });
}

MoxValue* SelectSelectGroup(MoxValue*, int32_t)
{
    if (FEVinylSelectScreen* screen = FEVinylSelectScreen::Get())
        screen->SelectGroup(IntArg(0, -1));
    return Undefined();
}

// Lists the vinyls of the current group. The id is the thumbnail key, while index is the position
// that HighlightVinyl expects.
MoxValue* SelectGetVinyls(MoxValue*, int32_t)
{
    FEVinylSelectScreen* screen = FEVinylSelectScreen::Get();
    if (screen == nullptr)
        return Undefined();
    // ShowGroup must come before the keys are read below, since it is what sets them for this
    // group.
    const std::vector<VinylSelectablePart*> vinyls = screen->ShowGroup();
    const FEVinylStateManager* flow = FEVinylStateManager::Get();
    // The remembered item only means something in the group it was chosen in; in any other group
    // the first row is selected. A null flow makes this false, which also guards the use of flow
    // in the next line.
    const bool sameGroup = flow != nullptr && flow->LastCatalogueGroup() == screen->SelectedGroup();
    const int32_t selected = sameGroup ? flow->LastCatalogueItem() : 0;
    const std::vector<uint32_t>& keys = screen->Thumbs().Shown();
    return MakeList(vinyls, [&](MoxValue* item, VinylSelectablePart* vinyl, size_t i) {
        MoxSetMemberInt(item, "id", static_cast<int32_t>(i < keys.size() ? keys[i] : 0));
        MoxSetMemberInt(item, "index", static_cast<int32_t>(i));
        MoxSetMemberText(item, "text", (std::string("^") + FELocalizer::GetString(vinyl->GetVinylNameHash())).c_str());
        MoxSetMemberText(item, "type", "vinyl");
        MoxSetMemberBool(item, "selected", static_cast<int32_t>(i) == selected);
    });
}

MoxValue* SelectHighlightVinyl(MoxValue*, int32_t)
{
    if (FEVinylSelectScreen* screen = FEVinylSelectScreen::Get())
        screen->HighlightVinyl(IntArg(0, -1));
    return Undefined();
}

MoxValue* SelectPreviewVinyl(MoxValue*, int32_t)
{
    FEVinylSelectScreen* screen = FEVinylSelectScreen::Get();
    if (screen == nullptr)
        return Undefined();
    screen->PreviewHighlighted();
    // Said each time a catalogue shows its choice on the car: the movie of every push runs.
    if (const VinylSelectablePart* vinyl = screen->Highlighted()) {
        std::printf("garage: vinyl catalogue: %zu group(s); vinyl %08X (group %d, item %d) previewed on layer %d\n",
                    screen->GroupOrder().size(), unsigned(vinyl->GetPartKey()), int(screen->SelectedGroup()),
                    int(screen->SelectedItem()), screen->NewLayer());
        std::fflush(stdout);
    }
    return Undefined();
}

MoxValue* SelectSelectVinyl(MoxValue*, int32_t)
{
    if (FEVinylSelectStateManager* flow = FEVinylSelectStateManager::Get())
        flow->ChooseVinyl();
    return Undefined();
}

// Needs a readable first index; without one nothing is loaded, rather than loading from 0.
MoxValue* SelectLoadThumbs(MoxValue*, int32_t)
{
    FEVinylSelectScreen* screen = FEVinylSelectScreen::Get();
    int32_t first = 0;
    if (screen != nullptr && MoxGetArgInt(0, &first))
        screen->LoadThumbs(first);
    return Undefined();
}

MoxValue* SelectBack(MoxValue*, int32_t)
{
    if (FEVinylSelectStateManager* flow = FEVinylSelectStateManager::Get())
        flow->Back();
    return Undefined();
}

// The member names registered here are what the movie's script calls, so renaming one breaks the
// movie, not the build.
class VinylSelectCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEVinylSelectScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetCashInfo", MoxNativeFunction::Create(&SelectGetCashInfo));
        SetMember("GetHeat", MoxNativeFunction::Create(&SelectGetHeat));
        SetMember("GetGroups", MoxNativeFunction::Create(&SelectGetGroups));
        SetMember("SelectGroup", MoxNativeFunction::Create(&SelectSelectGroup));
        SetMember("GetVinyls", MoxNativeFunction::Create(&SelectGetVinyls));
        SetMember("HighlightVinyl", MoxNativeFunction::Create(&SelectHighlightVinyl));
        SetMember("PreviewVinyl", MoxNativeFunction::Create(&SelectPreviewVinyl));
        SetMember("SelectVinyl", MoxNativeFunction::Create(&SelectSelectVinyl));
        SetMember("LoadThumbs", MoxNativeFunction::Create(&SelectLoadThumbs));
        SetMember("Back", MoxNativeFunction::Create(&SelectBack));
    }
};

// Tells the movie which transforms the current vinyl permits and which one is active. Skewing is
// offered only when the aspect is not locked. Without a flow, or for an item other than scale,
// rotate or skew, the mode is "move".
MoxValue* TransformGetVinylInfo(MoxValue*, int32_t)
{
    const VinylSelectablePart* part = FEVinylLayerFlow::Part();
    if (FEVinylTransformScreen::Get() == nullptr || part == nullptr)
        return Undefined();
    const FEVinylTransformStateManager* flow = FEVinylTransformStateManager::Get();
    const int32_t mode = flow != nullptr ? flow->Mode() : 0;
    MoxObject* out = NewObject();
    MoxSetMemberBool(out, "allow_skew", !part->IsAspectLocked());
    MoxSetMemberBool(out, "allow_mirror", part->IsMirrorAllowed());
    MoxSetMemberBool(out, "mirrored", part->GetMirror() != 0);
    MoxSetMemberText(out, "mode",
                     mode == FEVinylStateManager::kItemScale    ? "scale"
                     : mode == FEVinylStateManager::kItemRotate ? "rotate"
                     : mode == FEVinylStateManager::kItemSkew   ? "skew"
                                                                : "move");
    return out;
}

MoxValue* TransformSelectTransform(MoxValue*, int32_t)
{
    if (FEVinylTransformScreen* screen = FEVinylTransformScreen::Get())
        screen->SelectTransform(TextArg(0).c_str());
    return Undefined();
}

MoxValue* TransformStepTransform(MoxValue*, int32_t)
{
    if (FEVinylTransformScreen* screen = FEVinylTransformScreen::Get())
        screen->StepTransform(TextArg(0).c_str());
    return Undefined();
}

MoxValue* TransformCancelFastMode(MoxValue*, int32_t)
{
    if (FEVinylTransformScreen* screen = FEVinylTransformScreen::Get())
        screen->CancelFastMode();
    return Undefined();
}

MoxValue* TransformAccept(MoxValue*, int32_t)
{
    if (FEVinylTransformStateManager* flow = FEVinylTransformStateManager::Get())
        flow->Accept();
    return Undefined();
}

MoxValue* TransformBack(MoxValue*, int32_t)
{
    if (FEVinylTransformStateManager* flow = FEVinylTransformStateManager::Get())
        flow->Back();
    return Undefined();
}

class VinylTransformCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEVinylTransformScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetVinylInfo", MoxNativeFunction::Create(&TransformGetVinylInfo));
        SetMember("SelectTransform", MoxNativeFunction::Create(&TransformSelectTransform));
        SetMember("StepTransform", MoxNativeFunction::Create(&TransformStepTransform));
        SetMember("CancelFastMode", MoxNativeFunction::Create(&TransformCancelFastMode));
        SetMember("Accept", MoxNativeFunction::Create(&TransformAccept));
        SetMember("Back", MoxNativeFunction::Create(&TransformBack));
    }
};

MoxValue* PaintGetAreas(MoxValue*, int32_t)
{
    FEVinylPaintScreen* screen = FEVinylPaintScreen::Get();
    if (screen == nullptr)
        return Undefined();
    return MakeList(screen->GetAreas(), [](MoxValue* item, const FEVinylPaintScreen::Area& area, size_t) {
        MoxSetMemberInt(item, "id", area.id);
        MoxSetMemberText(item, "text", area.text.c_str());
        MoxSetMemberText(item, "type", area.type);
        MoxSetMemberBool(item, "selected", area.selected);
    });
}

MoxValue* PaintSelectArea(MoxValue*, int32_t)
{
    if (FEVinylPaintScreen* screen = FEVinylPaintScreen::Get())
        screen->SelectArea(IntArg(0, -1));
    return Undefined();
}

MoxValue* PaintGetAreaColour(MoxValue*, int32_t)
{
    FEVinylPaintScreen* screen = FEVinylPaintScreen::Get();
    float h = 0.0f, s = 0.0f, v = 0.0f;
    if (screen == nullptr || !screen->GetAreaColour(&h, &s, &v))
        return Undefined();
    MoxObject* out = NewObject();
    MoxSetMemberFloat(out, "h", h);
    MoxSetMemberFloat(out, "s", s);
    MoxSetMemberFloat(out, "v", v);
    return out;
}

// All three components must be readable; a partial colour is ignored instead of being filled up
// with zeros.
MoxValue* PaintPreviewHue(MoxValue*, int32_t)
{
    FEVinylPaintScreen* screen = FEVinylPaintScreen::Get();
    float h = 0.0f, s = 0.0f, v = 0.0f;
    if (screen != nullptr && MoxGetArgFloat(0, &h) && MoxGetArgFloat(1, &s) && MoxGetArgFloat(2, &v))
        screen->PreviewHue(h, s, v);
    return Undefined();
}

MoxValue* PaintApplyAreaColour(MoxValue*, int32_t)
{
    if (FEVinylPaintScreen* screen = FEVinylPaintScreen::Get())
        screen->ApplyAreaColour();
    return Undefined();
}

MoxValue* PaintSelectBlackWhite(MoxValue*, int32_t)
{
    FEVinylPaintScreen* screen = FEVinylPaintScreen::Get();
    bool white = false;
    // An unreadable argument does nothing here, as the initial false would otherwise select black.
    if (screen != nullptr && MoxGetArgBool(0, &white))
        screen->SelectBlackWhite(white);
    return Undefined();
}

// Works on the colour wheel shared through VinylColourWheel(), so unlike the colour natives above
// it needs no current paint screen.
MoxValue* PaintFadingFront(MoxValue*, int32_t)
{
    VinylColourWheel().StartFadeIn(0.25f);
    return Undefined();
}

MoxValue* PaintFadingBack(MoxValue*, int32_t)
{
    VinylColourWheel().StartFadeOut(0.25f);
    return Undefined();
}

MoxValue* PaintAccept(MoxValue*, int32_t)
{
    if (FEVinylPaintStateManager* flow = FEVinylPaintStateManager::Get())
        flow->Accept();
    return Undefined();
}

MoxValue* PaintBack(MoxValue*, int32_t)
{
    if (FEVinylPaintStateManager* flow = FEVinylPaintStateManager::Get())
        flow->Back();
    return Undefined();
}

class VinylPaintCommands final : public MoxExtObject {
public:
    const char* GetCommandName() override { return FEVinylPaintScreen::kCommandName; }
    void RegisterCommands() override
    {
        SetMember("GetAreas", MoxNativeFunction::Create(&PaintGetAreas));
        SetMember("SelectArea", MoxNativeFunction::Create(&PaintSelectArea));
        SetMember("GetAreaColour", MoxNativeFunction::Create(&PaintGetAreaColour));
        SetMember("PreviewHue", MoxNativeFunction::Create(&PaintPreviewHue));
        SetMember("ApplyAreaColour", MoxNativeFunction::Create(&PaintApplyAreaColour));
        SetMember("SelectBlackWhite", MoxNativeFunction::Create(&PaintSelectBlackWhite));
        SetMember("FadingFront", MoxNativeFunction::Create(&PaintFadingFront));
        SetMember("FadingBack", MoxNativeFunction::Create(&PaintFadingBack));
        SetMember("Accept", MoxNativeFunction::Create(&PaintAccept));
        SetMember("Back", MoxNativeFunction::Create(&PaintBack));
    }
};

// Registers the command object with the running UI host once per host.
template <typename Commands>
void RegisterVinylCommandsOnce(const char* name)
{
    FE::RegisterScreenCommands<Commands>(name);
}

// A factory for each screen class with one common signature, so that its address can be stored in
// the screen table. Each call makes a new screen, whose constructor makes it the current one.
template <typename Screen>
MoxMenuScreen* MakeVinylScreen(int32_t screenId, const char* movieName)
{
    return new Screen(screenId, movieName);
}

} // namespace

void FEVinylSelectScreen::RegisterScreenCommands()
{
    RegisterVinylCommandsOnce<VinylSelectCommands>(kCommandName);
}

void FEVinylTransformScreen::RegisterScreenCommands()
{
    RegisterVinylCommandsOnce<VinylTransformCommands>(kCommandName);
}

void FEVinylPaintScreen::RegisterScreenCommands()
{
    RegisterVinylCommandsOnce<VinylPaintCommands>(kCommandName);
}

// Ties each screen id and movie name to the factory that builds its screen. No screen is
// constructed here, so the Get() pointers stay unset until a factory runs.
void RegisterVinylScreens()
{
    FEScreenTable::Register(FEVinylSelectScreen::kScreenId, FEVinylSelectScreen::kMovie,
                            &MakeVinylScreen<FEVinylSelectScreen>);
    FEScreenTable::Register(FEVinylTransformScreen::kScreenId, FEVinylTransformScreen::kMovie,
                            &MakeVinylScreen<FEVinylTransformScreen>);
    FEScreenTable::Register(FEVinylPaintScreen::kScreenId, FEVinylPaintScreen::kMovie,
                            &MakeVinylScreen<FEVinylPaintScreen>);
}

} // namespace FE
