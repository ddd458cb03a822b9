/*
 * Turns the parts installed on a ride into models, texture replacements and attachment points for
 * one car and draws it view by view. Construction runs in a fixed order, since paint kinds pick
 * the models' tables and the loaded models give the box, wheel sizes and markers. For each view
 * PrepareForView chooses the LODs and stamps the frame, and Render draws at the LOD stored last,
 * refusing a stale stamp. Placements and lights made while drawing live in the frame's transient
 * memory; running out drops a part or the car. Hooks, settings and frame counter serve all cars.
 */
#include "game/render/cars/CarRenderInfo.h"

#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/IDamageSkins.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/device/lighting/eObjectLighting.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/views/eRenderViews.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

CarRenderDrawHooks gDrawHooks;
CarRenderSettings gSettings;
// PrepareForView stores this number in the car and Render compares it with the current one, so
// advancing it bars the transient pointers of earlier frames from use until the car is prepared
// again.
uint32_t gFrame = 1;
int gLiveInfos = 0;

eModel* DefaultAcquire(uint32_t key)
{
    // A key without a solid would leave a model object with nothing to draw; deleting it here lets
    // callers test for null alone.
    auto* model = new eModel(key);
    if (model->GetSolid() == nullptr) {
        delete model;
        return nullptr;
    }
    return model;
}

void DefaultRelease(eModel* model) { delete model; }

void DefaultDraw(eView* view, eModel* model, uint32_t, const bMatrix4* world, uint32_t, const eLocalLight* light)
{
    if (view != nullptr && model != nullptr)
        view->Render(model, world, light);
}

// The hooks are looked up at the moment of the call. A model acquired under one set and released
// after another is installed goes to the new release function, so the hooks have to be in place
// before the first car loads and stay until its models are released.
eModel* Acquire(uint32_t key) { return (gDrawHooks.acquireModel != nullptr ? gDrawHooks.acquireModel : DefaultAcquire)(key); }
void Release(eModel* model)
{
    if (model != nullptr)
        (gDrawHooks.releaseModel != nullptr ? gDrawHooks.releaseModel : DefaultRelease)(model);
}

const CarTypeRecord* FindRecord(uint32_t carType)
{
    // The same number is tried in both lookups, the second time as a signed id. When neither knows
    // it the result is null, and callers here fall back to an empty car name or to class 0.
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeInfo(carType);
    return record != nullptr ? record : CarPartDatabase::FindCarTypeById(int32_t(carType));
}

uint32_t Hashf(const char* format, const char* name)
{
    // Text beyond 95 characters is cut by snprintf, and the key is then that of the shortened
    // text.
    char text[96];
    std::snprintf(text, sizeof text, format, name);
    return bStringHash(text);
}

// Extends a name known only by its hash. Zero stands for no name and stays zero, so an empty wheel
// slot does not produce a key made from the bare suffix, and AppendTextureKey can drop it.
uint32_t Continue(uint32_t base, const char* suffix) { return base != 0 ? bStringHashContinue(suffix, base) : 0; }

// The light texture base of a slot: the part's name key when it names its own texture, else the
// kit-0 texture of the car.
uint32_t LightBase(const RideInfo& ride, const char* slotName, const char* fallbackFormat, const char* car)
{
    // An unknown slot name, an empty slot and a zero attribute all end at the fallback. For a car
    // named ABC the headlight base is then the key of ABC_KIT00_HEADLIGHT, to which
    // BuildTextureNames adds the state suffixes.
    const int slot = FindCarSlotByName(slotName);
    const CarPart* part = slot >= 0 ? ride.GetInstalledPart(slot) : nullptr;
    if (part != nullptr && part->GetAttributeInt(0x10C98090u, 0) != 0)
        return part->GetPartNameHash();
    return Hashf(fallbackFormat, car);
}

uint32_t WheelNameKey(const RideInfo& ride, int slot)
{
    const CarPart* part = ride.GetInstalledPart(slot);
    return part != nullptr ? Continue(part->GetPartNameHash(), "_WHEEL") : 0u;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

} // namespace

void SetCarRenderDrawHooks(const CarRenderDrawHooks& hooks) { gDrawHooks = hooks; }
eModel* AcquireCarModel(uint32_t modelKey) { return Acquire(modelKey); }
void ReleaseCarModel(eModel* model) { Release(model); }
void DrawCarModel(eView* view, eModel* model, uint32_t modelKey, const bMatrix4* world, uint32_t flags,
                  const eLocalLight* light)
{
    (gDrawHooks.drawModel != nullptr ? gDrawHooks.drawModel : DefaultDraw)(view, model, modelKey, world, flags, light);
}
const CarRenderDrawHooks& GetCarRenderDrawHooks() { return gDrawHooks; }
// Callers get the live settings to change. SelectLod and Render read them anew on each call, but
// the LOD range is fixed from gameState in the constructor and the loaded models reflect forcedLod
// as it was in LoadPartModels, so a later change of those does not reach an existing car's range
// or models.
CarRenderSettings& GetCarRenderSettings() { return gSettings; }
uint32_t CarRenderFrame() { return gFrame; }
void AdvanceCarRenderFrame() { ++gFrame; }

// Each row falls from large to small projected sizes and ends in a zero that stops
// CountLodThresholds. The smaller the numbers, the longer a car keeps its fine models: at size 50
// this row gives step 1, the normal row step 2.
const float CarRenderInfo::kHighDetailThresholds[5] = {100.0f, 42.0f, 20.0f, 10.0f, 0.0f};
const float CarRenderInfo::kNormalThresholds[5] = {200.0f, 100.0f, 30.0f, 20.0f, 0.0f};
const float CarRenderInfo::kClass2Thresholds[5] = {200.0f, 75.0f, 40.0f, 10.0f, 0.0f};

int CarRenderInfo::LiveCount() { return gLiveInfos; }

CarRenderInfo::CarRenderInfo(RideInfo* ride) : mRide(ride)
{
    ++gLiveInfos;
    mCarType = FindRecord(ride->CarType);
    const bool frontEnd = gSettings.gameState == 3;
    // The front end reads the second pair of the ride's LOD limits, other states the first. The
    // maximum is clamped from the minimum upwards, so the range holds at least one level even when
    // the ride's pair is reversed.
    mMinLod = Clamp(ride->Lod[frontEnd ? 2 : 0], 0, kLods - 1);
    mMaxLod = Clamp(ride->Lod[frontEnd ? 3 : 1], mMinLod, kLods - 1);
    mRandomPhase = bRandomFloat(1.0f);
    // The tables need their entry arrays before SetupReplacementTables writes the first pair into
    // them.
    for (int t = 0; t < kTableCount; ++t)
        mTables[size_t(t)].Init(mTableEntries[size_t(t)].data(), kTableSizes[t]);
    // SetupMaterials has to come before LoadPartModels, which reads the paint kinds. MeasureWheels
    // and FindAttachments have to come after it, because they look at the models it loaded and at
    // the box it grew.
    SetupReplacementTables();
    SetupMaterials();
    LoadPartModels();
    MarkPartVertices();
    MeasureWheels();
    FindAttachments();
    BuildDamageSkinRecords();
}

CarRenderInfo::~CarRenderInfo()
{
    // The models were given addresses of this object's tables. Releasing them in the destructor's
    // body means they go while those members still exist.
    ReleaseDamageSkins();
    ReleasePartModels();
    --gLiveInfos;
}

// An unknown car type counts as class 0, which gives it the high-detail thresholds and leaves out
// the class flag in Render.
int CarRenderInfo::RenderClass() const { return mCarType != nullptr ? mCarType->typeClass : 0; }

bool CarRenderInfo::IsBodyPart(int slot) { return !(slot >= 10 && slot <= 13) && slot != 95 && slot != 96; }

// Maps 1 to 2 and 2 to 5. Everything else becomes 3, including the 0 that SetupMaterials passes
// when the part has no such attribute.
int CarRenderInfo::WheelPaintKind(uint32_t value)
{
    switch (value) {
    case 1: return 2;
    case 2: return 5;
    default: return 3;
    }
}

void CarRenderInfo::SetupMaterials()
{
    for (int slot : {CarSlot::kWheelFront, CarSlot::kWheelRear}) {
        const CarPart* part = mRide->GetInstalledPart(slot);
        if (part == nullptr)
            continue;
        char name[32];
        // The level is padded with a space, not a zero: level 1 asks for "BASEMAT_KIT 1" and level
        // 12 for "BASEMAT_KIT12". The padding is part of the hashed name, so changing the format
        // changes the attribute found.
        std::snprintf(name, sizeof name, "BASEMAT_KIT%2d", int(part->upgradeLevel));
        const CarPartAttribute* entry = part->FindAttribute(bStringHash(name));
        mPaintKind[size_t(slot)] = uint8_t(WheelPaintKind(entry != nullptr ? entry->value : 0u));
    }
    // LoadPartModels sends these slots to the window table by their number, whatever kind is
    // stored here.
    for (int slot = 97; slot <= 102; ++slot)
        if (mRide->GetInstalledPart(slot) != nullptr)
            mPaintKind[size_t(slot)] = 4;
}

bool CarRenderInfo::AppendTextureKey(uint32_t* table, uint32_t key)
{
    // The key list grows from index 0 while its length sits in the same array at kFirstCount, so
    // the array must have been cleared before the first append. Zero keys, repeats and keys past
    // the limit are turned away; for a repeat the earlier position stands, which keeps the order
    // of the list meaningful.
    uint32_t& count = table[kFirstCount];
    if (key == 0 || count >= uint32_t(kMaxTextureKeys))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (table[i] == key)
            return false;
    table[count++] = key;
    return true;
}

void CarRenderInfo::BuildTextureNames(uint32_t* t, const RideInfo& ride, bool frontEnd, bool inRace)
{
    // Clearing everything also resets the list's count, so the function can run again over the
    // same array, as RefreshReplacements makes it do.
    std::fill(t, t + kTextureNameWords, 0u);
    const CarTypeRecord* record = FindRecord(ride.CarType);
    const char* car = record != nullptr ? record->name : "";
    const uint32_t head = LightBase(ride, "HEADLIGHT_LEFT", "%s_KIT00_HEADLIGHT", car);
    const uint32_t brake = LightBase(ride, "BRAKELIGHT_LEFT", "%s_KIT00_BRAKELIGHT", car);

    t[kSkin1] = Hashf("%s_SKIN1", car);
    t[kWheelFrontName] = WheelNameKey(ride, CarSlot::kWheelFront);
    t[kWheelRearName] = WheelNameKey(ride, CarSlot::kWheelRear);
    t[kBadging] = Hashf("%s_BADGING", car);
    t[208] = bStringHash("SPOILER_SKIN1");
    t[209] = bStringHash("ROOF_SKIN");
    t[210] = t[211] = Continue(head, "_ON");
    t[212] = t[213] = t[214] = Continue(brake, "_OFF");
    t[215] = t[216] = Continue(head, "_GLASS_ON");
    t[217] = t[218] = t[219] = Continue(brake, "_GLASS_OFF");
    t[221] = t[222] = Hashf("%s_WHEEL", car);
    t[223] = Hashf("%s_RIM", car);
    t[224] = Hashf("%s_RIM_BLUR", car);
    t[225] = Hashf("%s_LICENSE_PLATE", car);
    // The ride's own skin: a livery's, else the composited skin when it has vinyl layers.
    uint32_t skin = 0;
    // An installed livery rules out the vinyl branch even if its skin key is 0; in that case the
    // car ends up with its plain SKIN1 texture through the fallback below.
    if (ride.GetInstalledPart(CarSlot::kLivery) != nullptr)
        skin = ride.GetSkinKey();
    else if (ride.GetVinylLayerCount() > 0)
        skin = ride.SkinTextureKey;
    // The skin is stored three times because RefreshReplacements hands words 230 and 231 to the
    // wheel table's spoiler and roof entries, and kRideSkin to entry 0 of the others.
    t[kRideSkin] = t[230] = t[231] = skin != 0 ? skin : t[kSkin1];
    t[228] = t[kWheelFrontName];
    t[229] = t[kWheelRearName];
    // The order of the suffixes is relied on by SelectLightTextures: off, on, damaged, then the
    // same three for glass. With i = 4 the "_GLASS_ON" keys land in word 237 for the headlights
    // and word 243 for the brake lights.
    static const char* const kLightSuffixes[6] = {"_OFF", "_ON", "_DAMAGE0", "_GLASS_OFF", "_GLASS_ON", "_GLASS_DAMAGE0"};
    for (int i = 0; i < 6; ++i) {
        t[233 + i] = Continue(head, kLightSuffixes[i]);
        t[239 + i] = Continue(brake, kLightSuffixes[i]);
    }
    char shadow[64];
    // SetupReplacementTables and RefreshReplacements both pass false for frontEnd, so the names a
    // car keeps for itself hold the "IG" shadow.
    std::snprintf(shadow, sizeof shadow, "%s_SHADOW%s", car, frontEnd ? "FE" : "IG");
    t[kShadow] = bStringHash(shadow);

    // The first list: the skin, then the car's textures in their fixed order.
    const uint32_t first = skin != 0 ? skin : t[kRideSkin];
    AppendTextureKey(t, first);
    // Both axles often wear the same wheel and an empty slot gives 0; AppendTextureKey absorbs
    // either case, so no test is needed here.
    AppendTextureKey(t, t[228]);
    AppendTextureKey(t, t[229]);
    for (const char* f : {"%s_SKIN2", "%s_SKIN3", "%s_SKIN4"})
        AppendTextureKey(t, Hashf(f, car));
    // Words 233 to 244 are the twelve light textures SelectLightTextures chooses from, so the list
    // names each state a lamp can switch to and not just the current one.
    for (int w = 233; w <= 244; ++w)
        AppendTextureKey(t, t[w]);
    for (const char* f : {"%s_MISC", "%s_MISC_N", "%s_INTERIOR", "%s_INTERIOR_N", "%s_DRIVER", "%s_ENGINE",
                          "%s_ENGINE_N", "%s_BADGING", "%s_BADGING_N", "%s_BADGING_EU", "%s_SIDELIGHT",
                          "%s_DOOR_HANDLE", "%s_LOGO"})
        AppendTextureKey(t, Hashf(f, car));
    if (!inRace)
        AppendTextureKey(t, bStringHash("AUDIO_SKIN"));
    AppendTextureKey(t, t[kShadow]);
    AppendTextureKey(t, Hashf("%s_NEON", car));
    // Words 221 and 222 hold the same key, so the second append adds nothing.
    AppendTextureKey(t, t[221]);
    AppendTextureKey(t, t[222]);
    for (const char* f : {"%s_RIM", "%s_RIM_BLUR", "%s_WHEEL_N", "%s_TREAD", "%s_TREAD_N"})
        AppendTextureKey(t, Hashf(f, car));
}

void CarRenderInfo::SetupReplacementTables()
{
    BuildTextureNames(mTextureNames.data(), *mRide, false, gSettings.gameState == 6);
    // This pointer stays good across the RefreshReplacements call below, which rebuilds the same
    // array in place; the badging read after it sees the rebuilt names.
    const uint32_t* w = mTextureNames.data();
    eTextureReplacementTable& wheel = mTables[kWheelTable];
    // The position in this list is the entry number. RefreshReplacements fills the replacements of
    // entries 1, 2, 7 and 8 by number and the end of this method those of 0 and 3, so reordering
    // the list would pair sources with the wrong textures.
    const uint32_t wheelSources[9] = {w[kBadging], w[kWheelFrontName], w[kWheelRearName], bStringHash("DRIVER"),
                                      w[221], w[222], 0, bStringHash("SPOILER_SKIN1"), bStringHash("ROOF_SKIN")};
    for (int i = 0; i < 9; ++i)
        wheel.SetFrom(i, wheelSources[i]);
    mTables[kPaintTable].SetFrom(0, w[kSkin1]);
    mTables[kPaintTable].SetFrom(1, 0);
    mTables[kSecondPaintTable].SetFrom(0, w[kSkin1]);
    mTables[kSecondPaintTable].SetFrom(1, 0x65FF171Eu);
    // The window table: the intact-glass textures of every pane.
    const uint32_t front = bStringHash("WINDOW_FRONT");
    const uint32_t windowPairs[14][2] = {{w[kSkin1], 0},       {front, front},           {0xBA48C33D, 0xF90C215A},
                                         {bStringHash("WINDOW_REAR"), front}, {0xDFDDF5DE, 0xF90C215A},
                                         {0xD195BE56, 0xD195BE56}, {0xE7E4EF49, front}, {0xA826A967, 0xF90C215A},
                                         {0x4CDEBFCA, front},      {0x2522BEC8, 0xF90C215A}, {0x60F8B13C, front},
                                         {0xB1D45BFA, 0xF90C215A}, {0x0AB88F5D, front},   {0x99CAEAFB, 0xF90C215A}};
    for (int i = 0; i < 14; ++i) {
        mTables[kWindowTable].SetFrom(i, windowPairs[i][0]);
        // Entry 0 is the car's skin and gets its replacement from RefreshReplacements, so the zero
        // beside it in the list is not written.
        if (i > 0)
            mTables[kWindowTable].SetTo(i, windowPairs[i][1]);
    }
    // Entries 1 to 10 must keep the order of LightTextureChoice::entry: two headlights, two
    // headlight glasses, three brake lights, three brake glasses. Their replacements are not set
    // here but come from SelectLightTextures.
    const uint32_t lightSources[11] = {w[kSkin1], w[210], w[211], w[215], w[216], w[212],
                                       w[213],    w[214], w[217], w[218], w[219]};
    for (int i = 0; i < 11; ++i)
        mTables[kLightTable].SetFrom(i, lightSources[i]);
    mTables[kBrakeTable].SetFrom(0, 0x17F9F794u);
    mTables[kBrakeTable].SetTo(0, 0x85E9C79Eu);
    // This table maps the key to itself, leaving the texture as it is where the first brake table
    // swaps it.
    mTables[kSecondBrakeTable].SetFrom(0, 0x17F9F794u);
    mTables[kSecondBrakeTable].SetTo(0, 0x17F9F794u);
    // Fills the replacements that depend on the ride. Badging and entry 3 are set after it and are
    // not touched by later refreshes.
    RefreshReplacements(mRide);
    // Outside the Americas the car wears its European badging when it has one.
    const uint32_t eu = Hashf("%s_BADGING_EU", mCarType != nullptr ? mCarType->name : "");
    uint32_t badging = w[kBadging];
    // Without a textureExists hook there is no way to tell whether the European texture is there,
    // so the ordinary badging stays.
    if (!gSettings.regionAmericas && gSettings.textureExists != nullptr && gSettings.textureExists(eu))
        badging = eu;
    wheel.SetTo(0, badging);
    wheel.SetTo(3, 0xA244D489u);
}

// Each array of three is indexed by state: 0 off, 1 on, 2 damaged, as SelectLightTextures fills
// them. The result depends only on the arguments, and previousAStates is the memory between calls
// that the caller must keep for each car.
CarRenderInfo::LightTextureChoice CarRenderInfo::ChooseLightTextures(const uint32_t headA[3], const uint32_t headB[3],
                                                                     const uint32_t brakeA[3], const uint32_t brakeB[3],
                                                                     uint32_t on, uint32_t off, uint32_t damaged,
                                                                     int renderClass, bool frontEnd,
                                                                     int previousAStates[2])
{
    LightTextureChoice c;
    auto bit = [](uint32_t mask, int b) { return ((mask >> b) & 1u) != 0; };
    // Headlights: each lamp off or on, the shared glass damaged when either is off or damaged.
    const int left = bit(off, 0) ? 2 : 1, right = bit(off, 1) ? 2 : 1;
    // An off bit selects index 2, the damaged texture, and index 0 is not used for headlights.
    // With off = 0x1 and damaged = 0 the left lamp takes headA[2], the right headA[1], and both
    // glasses headB[2].
    const int glass = bit(off, 0) || bit(off, 1) || bit(damaged, 0) || bit(damaged, 1) ? 2 : 1;
    c.entry[1] = headA[left];
    c.entry[2] = headA[right];
    c.entry[3] = c.entry[4] = headB[glass];
    // Brake lights: bits 3 left, 4 right, 5 centre.
    int aState[2], bState[2];
    // The A state knows only 0 and 2, the B state also 1 for lit. With on = 0x18, off = 0 and
    // damaged = 0x08 both A states are 0, the left B state is 2 and the right is 1. The damaged
    // bit counts only for a lamp that is on.
    for (int i = 0; i < 2; ++i) {
        const int b = 3 + i;
        aState[i] = bit(off, b) ? 2 : 0;
        bState[i] = bit(off, b) ? 2 : bit(on, b) ? (bit(damaged, b) ? 2 : 1) : 0;
    }
    int centre = bit(off, 5) ? 2 : bit(on, 5) ? 1 : 0;
    // In the front end the brake lights are forced to the off state, whatever the masks say.
    if (frontEnd)
        aState[0] = aState[1] = bState[0] = bState[1] = centre = 0;
    // Class 2 shows the lit textures themselves. It returns before the flag step, so flagsChanged
    // keeps its default and the remembered states are not updated.
    if (renderClass == 2) {
        c.entry[5] = brakeA[aState[0]];
        c.entry[6] = brakeA[aState[1]];
        c.entry[7] = brakeA[centre];
        c.entry[8] = brakeB[bState[0]];
        c.entry[9] = brakeB[bState[1]];
        c.entry[10] = brakeA[centre];
        return c;
    }
    // For the other classes a lit lamp, state 1, gets the off texture; being lit shows only in the
    // flags worked out below.
    c.entry[5] = aState[0] == 2 ? brakeA[2] : brakeA[0];
    c.entry[6] = aState[1] == 2 ? brakeA[2] : brakeA[0];
    c.entry[7] = centre == 2 ? brakeA[2] : brakeA[0];
    c.entry[8] = bState[0] == 2 ? brakeB[2] : brakeB[0];
    c.entry[9] = bState[1] == 2 ? brakeB[2] : brakeB[0];
    c.entry[10] = centre == 2 ? brakeA[2] : brakeB[0];
    // The flags are worked out afresh only when an A state differs from the last call, or in the
    // front end, where the forced zero states make them 0. Otherwise the caller keeps the flags it
    // has. The bit is set when neither lamp is off and both are lit or damaged.
    if (aState[0] != previousAStates[0] || aState[1] != previousAStates[1] || frontEnd) {
        c.flagsChanged = true;
        c.flags = aState[0] != 2 && aState[1] != 2 && bState[0] != 0 && bState[1] != 0 ? 0x200000u : 0u;
        previousAStates[0] = aState[0];
        previousAStates[1] = aState[1];
    }
    return c;
}

void CarRenderInfo::SelectLightTextures(uint32_t onMask, uint32_t offMask, uint32_t damagedMask)
{
    // Words 233 to 238 are the headlight keys and 239 to 244 the brake light keys, three for the
    // lamp and three for its glass, as laid out by BuildTextureNames.
    const uint32_t* w = mTextureNames.data();
    const uint32_t headA[3] = {w[233], w[234], w[235]}, headB[3] = {w[236], w[237], w[238]};
    const uint32_t brakeA[3] = {w[239], w[240], w[241]}, brakeB[3] = {w[242], w[243], w[244]};
    const LightTextureChoice c = ChooseLightTextures(headA, headB, brakeA, brakeB, onMask, offMask, damagedMask,
                                                     RenderClass(), gSettings.gameState == 3, mLightAStates);
    for (int i = 1; i <= 10; ++i)
        mTables[kLightTable].SetTo(i, c.entry[i]);
    if (c.flagsChanged)
        LightTableFlags = c.flags;
}

void CarRenderInfo::SetGlassTextures(uint32_t shattered, uint32_t cracked)
{
    const uint32_t front = bStringHash("WINDOW_FRONT");
    eTextureReplacementTable& table = mTables[kWindowTable];
    // Each pane's entries in its three states: shattered, cracked, intact.
    struct Pane {
        int first, count;
        uint32_t bit;
        uint32_t keys[3][3];
    };
    // The panes cover entries 3 to 13 without gap or overlap, and entries 1 and 2 are set after
    // the loop. Panes with two entries leave the third column zero; the loop stops at count, so it
    // is not read.
    static const Pane kPanes[] = {
        {3, 3, 0x20, {{kShatteredGlass, kShatteredGlass, kClearGlass}, {kCrackedGlass, kCrackedGlass, kClearGlass},
                      {0, kClearGlass, 0xD195BE56u}}},
        {6, 2, 0x02, {{kShatteredGlass, kShatteredGlass}, {kCrackedGlass, kCrackedGlass}, {0, kClearGlass}}},
        {8, 2, 0x04, {{kShatteredGlass, kShatteredGlass}, {kCrackedGlass, kCrackedGlass}, {0, kClearGlass}}},
        {10, 2, 0x08, {{kShatteredGlass, kShatteredGlass}, {kCrackedGlass, kCrackedGlass}, {0, kClearGlass}}},
        {12, 2, 0x10, {{kShatteredGlass, kShatteredGlass}, {kCrackedGlass, kCrackedGlass}, {0, kClearGlass}}},
    };
    for (const Pane& pane : kPanes) {
        // Shattered wins when both bits are set. With shattered = 0x02 and cracked = 0x20, entries
        // 6 and 7 become shattered, 3 and 4 cracked, 5 clear, and the remaining panes intact.
        const int state = (shattered & pane.bit) != 0 ? 0 : (cracked & pane.bit) != 0 ? 1 : 2;
        for (int i = 0; i < pane.count; ++i) {
            // A zero in the intact row stands for the "WINDOW_FRONT" glass.
            const uint32_t key = pane.keys[state][i];
            table.SetTo(pane.first + i, key == 0 && state == 2 ? front : key);
        }
    }
    // This entry knows only cracked and intact; the shattered mask is not asked. Entry 2 is clear
    // in every state.
    table.SetTo(1, (cracked & 0x01u) != 0 ? kCrackedGlass : front);
    table.SetTo(2, kClearGlass);
}

void CarRenderInfo::RefreshReplacements(RideInfo* ride)
{
    // The ride is kept as a plain pointer that this object does not delete, so it must outlive the
    // car or be replaced by another refresh. Models already loaded stay as they are; changed parts
    // need LoadPartModels.
    mRide = ride;
    BuildTextureNames(mTextureNames.data(), *ride, false, gSettings.gameState == 6);
    const uint32_t* w = mTextureNames.data();
    eTextureReplacementTable& wheel = mTables[kWheelTable];
    wheel.SetTo(1, w[228]);
    wheel.SetTo(2, w[229]);
    wheel.SetTo(7, w[230]);
    wheel.SetTo(8, w[231]);
    // The wheel table is left out because its entry 0 is the badging, not the skin.
    for (int t : {kPaintTable, kSecondPaintTable, kWindowTable, kLightTable})
        mTables[size_t(t)].SetTo(0, w[kRideSkin]);
    mTables[kPaintTable].SetTo(1, 0);
    mTables[kSecondPaintTable].SetTo(1, 0x721AFF7Cu);
}

void CarRenderInfo::ReleasePartModels()
{
    // Clearing the pointer and key makes a second call find nothing to release. The bits are left
    // alone, so a hidden part is still hidden after its model is loaded again.
    for (PartModel& entry : mParts) {
        Release(entry.model);
        entry.model = nullptr;
        entry.key = 0;
    }
}

void CarRenderInfo::LoadPartModels()
{
    const int forced = gSettings.forcedLod;
    for (int slot = 0; slot < kParts; ++slot) {
        const CarPart* part = mRide->GetInstalledPart(slot);
        for (int lod = mMinLod; lod <= mMaxLod; ++lod) {
            // Entries are laid out slot by slot with all LODs of a slot together. The old model
            // goes before the test for a part, so loading again after a part was removed also
            // empties its entries.
            PartModel& entry = mParts[size_t(slot * kLods + lod)];
            Release(entry.model);
            entry.model = nullptr;
            entry.key = 0;
            if (part == nullptr)
                continue;
            // A forced LOD changes which model is loaded, not which entry holds it: with a range
            // of 0 to 2 and a forced level of 1, all three entries hold the level 1 model.
            int used = forced != -1 ? Clamp(forced, 0, kLods - 1) : lod;
            // The driver uses one model for the whole range, picked by the ride's first LOD limit:
            // level 2 when it is above 1, else level 0.
            if (slot == CarSlot::kDriver && forced == -1)
                used = mRide->Lod[0] > 1 ? 2 : 0;
            // The dummy keys below override this one only for a slot that holds a part, since
            // empty slots have already been passed over.
            uint32_t key = part->GetModelNameHash(0, used, 0);
            // Numbered dummy wheels replace the wheel models.
            if (slot == CarSlot::kWheelFront && mRide->WheelDummyFront != 0)
                key = mRide->WheelDummyFront;
            if (slot == CarSlot::kWheelRear && mRide->WheelDummyRear != 0)
                key = mRide->WheelDummyRear;
            if (key == 0)
                continue;
            entry.model = Acquire(key);
            if (entry.model == nullptr)
                continue;
            // The key is stored only once the model exists, so a non-zero key goes with a non-null
            // model. The borrowing of front models below keeps to the same rule.
            entry.key = key;
            // Light parts wear the light table, windows the window table, the rest their paint's.
            int table = mPaintKind[size_t(slot)] == 1 ? kSecondPaintTable : kPaintTable;
            if ((slot >= 14 && slot <= 17) || (slot >= 74 && slot <= 77) || slot == 93)
                table = kLightTable;
            else if (slot >= 97 && slot <= 102)
                table = kWindowTable;
            entry.model->SetReplacementTable(&mTables[size_t(table)]);
        }
    }
    GrowBounds();
    // A missing rear wheel or rear caliper draws the front one's model.
    for (int lod = mMinLod; lod <= mMaxLod; ++lod)
        for (auto [front, rear] : {std::pair{CarSlot::kWheelFront, CarSlot::kWheelRear}, std::pair{10, 11}}) {
            const PartModel& f = mParts[size_t(front * kLods + lod)];
            PartModel& r = mParts[size_t(rear * kLods + lod)];
            if (f.model != nullptr && r.model == nullptr) {
                // The front model's key is acquired a second time instead of sharing the pointer,
                // because ReleasePartModels releases each entry; a shared pointer would be
                // released twice.
                r.model = Acquire(f.key);
                r.key = r.model != nullptr ? f.key : 0;
                if (r.model != nullptr)
                    r.model->SetReplacementTable(&mTables[kWheelTable]);
            }
        }
    // The universal spoiler base shows only under a universal spoiler.
    if (mRide->GetInstalledPart(94) != nullptr) {
        const CarPart* spoiler = mRide->GetInstalledPart(CarSlot::kSpoiler);
        // A missing spoiler counts as not universal and hides the base as well. Only the hidden
        // bit changes, the other bits of the entry are kept.
        const bool universal = spoiler != nullptr && spoiler->GetCollectionKind() == 1;
        for (int lod = mMinLod; lod <= mMaxLod; ++lod) {
            uint8_t& bits = mParts[size_t(94 * kLods + lod)].bits;
            bits = universal ? uint8_t(bits & ~kHidden) : uint8_t(bits | kHidden);
        }
    }
}

void CarRenderInfo::GrowBounds()
{
    // The car's box grows by the models, at the finest loaded level, of the body and the panels
    // fitted to it; wheels, brakes and the cabin's inside stay out of it.
    static constexpr int kOutlineSlots[] = {7, 8, 23, 26, 27, 32, 33, 36, 39, 78, 82, 84, 87, 88, 91, 93};
    for (int slot : kOutlineSlots) {
        const eModel* model = mParts[size_t(slot * kLods + mMinLod)].model;
        bVector3 low, high;
        if (model == nullptr || !model->GetBounds(&low, &high))
            continue;
        // The box is only ever widened here and not reset, so loading other models into the same
        // object extends the old box instead of measuring a new one.
        mBoundsMin = bVector3{std::min(mBoundsMin.x, low.x), std::min(mBoundsMin.y, low.y), std::min(mBoundsMin.z, low.z)};
        mBoundsMax = bVector3{std::max(mBoundsMax.x, high.x), std::max(mBoundsMax.y, high.y), std::max(mBoundsMax.z, high.z)};
    }
}

void CarRenderInfo::MeasureWheels()
{
    // Each axle's wheel model gives its tyre width (its extent across the car) and its radius
    // (half its extent along the car); an axle without a measurable model keeps the defaults.
    for (int axle = 0; axle < 2; ++axle) {
        // The rear entry may be the front model borrowed by LoadPartModels, in which case both
        // axles measure the same.
        const int slot = axle == 0 ? CarSlot::kWheelFront : CarSlot::kWheelRear;
        const eModel* model = mParts[size_t(slot * kLods + mMinLod)].model;
        bVector3 low, high;
        if (model == nullptr || !model->GetBounds(&low, &high))
            continue;
        // A model reaching from -0.33 to 0.33 in x and from -0.10 to 0.12 in y gives a radius of
        // 0.33 and a tyre width of 0.22.
        mTyreWidth[axle] = std::fabs(high.y - low.y);
        mWheelRadius[axle] = std::fabs(high.x - low.x) * 0.5f;
    }
    // The pivot is the centre of the car's box (the origin while no model gave it one).
    mModelPivot = BoundsKnown() ? bVector3{(mBoundsMin.x + mBoundsMax.x) * 0.5f, (mBoundsMin.y + mBoundsMax.y) * 0.5f,
                                           (mBoundsMin.z + mBoundsMax.z) * 0.5f}
                                : bVector3{};
}

namespace {
// The world's queries work in the simulation's axes: x, y, z there are -y, z, x of the renderer's.
bVector3 SimulationAxes(const bVector3& p) { return bVector3{-p.y, p.z, p.x}; }
} // namespace

bool CarRenderInfo::UpdateGround(const bVector3& position)
{
    // NaN or infinite positions are turned away before they reach the world query; the face found
    // earlier and GroundHeight stay as they were.
    if (!(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)))
        return false;
    // A render position of (1, 2, 3) is asked for as (-2, 3, 1).
    mGround.UpdateFace(SimulationAxes(position), true);
    return GroundAt(position.x, position.y, &GroundHeight);
}

bool CarRenderInfo::GroundAt(float x, float y, float* height) const
{
    if (!mGround.FaceValid() || !mGround.Hit())
        return false;
    // Uses the face that the last UpdateGround found and does not search for a new one, so the
    // answer belongs to that face even if x and y lie beyond it. The output is written only on
    // success.
    const float h = mGround.HeightAtPoint(SimulationAxes(bVector3{x, y, 0.0f}));
    if (!std::isfinite(h))
        return false;
    *height = h;
    return true;
}

void CarRenderInfo::SetPartVisible(int slot, bool visible)
{
    if (slot < 0 || slot >= kParts)
        return;
    // Covers every LOD, loaded or not, so the choice holds when the car changes level and for
    // models loaded later.
    for (int lod = 0; lod < kLods; ++lod) {
        uint8_t& bits = mParts[size_t(slot * kLods + lod)].bits;
        bits = visible ? uint8_t(bits & ~kHidden) : uint8_t(bits | kHidden);
    }
}

int CarRenderInfo::CountLodThresholds(const float* thresholds, float size)
{
    // Because the thresholds fall, the count is the number of steps down from the finest level.
    // With the normal row, size 25 is below 200, 100 and 30 but not below 20 and gives 3; size 250
    // gives 0. A size equal to a threshold does not count as below it.
    int count = 0;
    for (int i = 0; i < 5 && thresholds[i] != 0.0f; ++i)
        if (size < thresholds[i])
            ++count;
    return count;
}

const float* CarRenderInfo::ThresholdsFor(int renderClass, int detailRating, bool highDetail, uint32_t usage)
{
    // Class 2 is decided first, whatever its rating or usage. Class 1 needs a rating above 50, so
    // 50 itself gets the normal row, and classes other than 0, 1 and 2 need both the setting and a
    // non-zero usage.
    if (renderClass == 2)
        return kClass2Thresholds;
    if (renderClass == 0 || (renderClass == 1 && detailRating > 50))
        return kHighDetailThresholds;
    if (renderClass != 1 && highDetail && usage != 0)
        return kHighDetailThresholds;
    return kNormalThresholds;
}

namespace {
float ProjectedSize(const eView* view, const bVector3& position, float radius)
{
    // A shadow cascade sees the car from the sun: its size is the one the first player's view sees.
    if (view != nullptr && view->IsShadowMapView())
        if (const eView* player = eGetView(EVIEW_PLAYER1))
            view = player;
    // The hook sees the view after the swap for shadow cascades. Without a hook and without a view
    // the size is 0, which SelectLod and Render take as not drawn.
    if (gSettings.projectedSize != nullptr)
        return gSettings.projectedSize(view, position, radius);
    return view != nullptr ? float(view->GetPixelSize(position, radius)) : 0.0f;
}

bVector3 EyeOf(const eView* view)
{
    if (view == nullptr)
        return bVector3{};
    // The last row of the inverse view matrix is the camera's place in the world.
    const bVector4& t = view->Matrices().inverseView.v3;
    return bVector3{t.x, t.y, t.z};
}

float Distance(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

float CarRenderInfo::ProjectedSizeIn(const eView* view, const bVector3& position) const
{
    return ProjectedSize(view, position, BoundingRadius);
}

int CarRenderInfo::SelectLod(eView* view, const bVector3& position, const bMatrix4& matrix, bool reflection,
                             int* modelLod, int* secondaryLod, uint32_t flags)
{
    (void)matrix;
    const bool frontEnd = gSettings.gameState == 3;
    // Detail level 3 and reflections each scale the size by 0.7, so together a size of 100 counts
    // as 49. In the normal row that moves the car from step 1 to step 2. The front end uses
    // neither.
    float size = ProjectedSize(view, position, BoundingRadius);
    if (gSettings.detailLevel == 3 && !frontEnd)
        size *= 0.7f;
    if (reflection && !frontEnd) {
        size *= 0.7f;
        // In a reflection a car more than 10 below the eye is dropped outright, however large it
        // would appear.
        if (position.z < EyeOf(view).z - 10.0f) {
            *modelLod = *secondaryLod = -1;
            return -1;
        }
    }
    if (size <= 0.0f) {
        *modelLod = *secondaryLod = -1;
        return -1;
    }
    const float* table = ThresholdsFor(RenderClass(), GetCarTypeDetailLevel(mRide->CarType), gSettings.highDetail,
                                       mRide->Usage);
    const int count = CountLodThresholds(table, size);
    // A cinematic keeps the secondary level within one step of the finest, while the model's own
    // level still follows the size.
    int secondaryCount = count;
    if (gSettings.cinematic)
        secondaryCount = std::min(secondaryCount, 1);
    // The steps count from the car's finest loaded level and stop at its coarsest, so the index
    // always points into the range LoadPartModels filled. Forced levels are clamped to the same
    // range.
    int model = std::min(count + mMinLod, mMaxLod);
    int secondary = std::min(secondaryCount + mMinLod, mMaxLod);
    if (gSettings.forcedLod != -1)
        model = Clamp(gSettings.forcedLod, mMinLod, mMaxLod);
    // The limit shrinks by the same 0.7 as the size at detail level 3, so the two cancel: an
    // unscaled size of 30 is compared as 21 against 21. The reflection's factor has no such
    // counterpart.
    float secondaryThreshold = 30.0f;
    if (gSettings.detailLevel == 3 && !frontEnd)
        secondaryThreshold *= 0.7f;
    if ((flags & 1u) != 0 || size < secondaryThreshold)
        secondary = -1;
    // Comes last so that a forced secondary level also overrides the cases that switched it off.
    if (gSettings.forcedSecondaryLod != -1)
        secondary = Clamp(gSettings.forcedSecondaryLod, mMinLod, mMaxLod);
    *modelLod = model;
    *secondaryLod = secondary;
    return model;
}

bool CarRenderInfo::PrepareForView(eView* view, const bVector3& position, const bMatrix4& bodyState,
                                   const bMatrix4& matrix, bool reflection, const int16_t steering[2])
{
    (void)bodyState;
    int model = -1, secondary = -1;
    SelectLod(view, position, matrix, reflection, &model, &secondary, 0);
    // The frame's blocks: the eye distance and the world matrix. When the frame's transient memory
    // has run out the car is skipped for this frame.
    auto* distance = static_cast<float*>(eFrameMalloc(16));
    // Both blocks are needed before anything is stored. On failure the pointers are cleared, and
    // the null world matrix makes Render refuse the car.
    bMatrix4* world = distance != nullptr ? eFrameMallocMatrices(1) : nullptr;
    if (world == nullptr) {
        mEyeDistance = nullptr;
        mWorld = nullptr;
        return false;
    }
    *distance = Distance(EyeOf(view), position);
    *world = matrix;
    // The car is lifted by 0.014 except in reflections. Render repeats the same lift in its own
    // matrix, so the two places have to change together.
    world->v3 = bVector4{position.x, position.y, position.z + (reflection ? 0.0f : 0.014f), 1.0f};
    mEyeDistance = distance;
    mWorld = world;
    // Without new angles the last ones stay in force.
    if (steering != nullptr)
        Steering[0] = steering[0], Steering[1] = steering[1];
    // The levels are stored even when they are -1, so that Render also refuses the car. A later
    // call for another view overwrites them, so each Render should follow the PrepareForView of
    // its own view.
    mModelLod = model;
    mSecondaryLod = secondary;
    mPreparedFrame = CarRenderFrame();
    if (model != -1)
        BuildPartPalette(model);
    return model != -1;
}

// Names the slots that Render places itself and PartDrawFlags therefore turns away. Those without
// a placement step of their own in Render are drawn at the body with the plain flags.
bool CarRenderInfo::DrawnBySlotStep(int slot)
{
    return (slot >= 10 && slot <= 13) || slot == 79 || (slot >= 84 && slot <= 86) || slot == CarSlot::kSpoiler ||
           slot == CarSlot::kWheelFront || slot == CarSlot::kWheelRear;
}

// Returns -1 for a part that is not drawn and otherwise the 32-bit flags; the wider type keeps a
// set top bit from looking negative. Slots 81, 87 and 88 leave early with the pass flags alone, so
// no later rule, such as fading, reaches them.
int64_t CarRenderInfo::PartDrawFlags(int slot, const PartPass& pass)
{
    if (slot < 0 || slot >= kParts || DrawnBySlotStep(slot))
        return -1;
    // The roll cage and the side mirrors.
    if (slot == 81 || slot == 87 || slot == 88)
        return pass.suppressExtras || pass.suppressParts ? -1 : int64_t(pass.passFlags);
    if (pass.suppressParts)
        return -1;
    if (slot == CarSlot::kDriver && pass.frontEnd)
        return -1;
    uint32_t flags = pass.passFlags;
    if ((slot >= 50 && slot <= 52) || slot == 54 || slot == 55 || (slot >= 98 && slot <= 102))
        flags |= pass.transparentFlags;
    if (slot == 97)
        flags |= pass.transparentFlags | (pass.windshieldCracked ? 0x80u : 0u);
    // Slot 97 passes this rule as well as the one above. With pass flags of 0x8000000, no
    // transparent flags and a cracked windshield it ends at 0x8400080.
    if (slot >= 97 && slot <= 102)
        flags |= 0x400000u;
    if (pass.fading) {
        // The painted body panels fade with the car.
        static const std::array<bool, kParts> fadingSlots = [] {
            // Built once, on the first fading draw, and then shared by all cars. Names without a
            // slot are left out, and the range test keeps the index inside the array.
            std::array<bool, kParts> slots{};
            for (const char* name : {"BADGING_BUMPER_SET_FRONT", "BADGING_BUMPER_SET_REAR", "BODY", "BUMPER_FRONT",
                                     "BUMPER_REAR", "DOOR_LEFT", "DOOR_REAR_LEFT", "DOOR_REAR_RIGHT", "DOOR_RIGHT", "HOOD",
                                     "ROOF", "SKIRT_LEFT", "SKIRT_RIGHT", "TRUNK", "UNIVERSAL_SPOILER_BASE"}) {
                const int at = FindCarSlotByName(name);
                if (at >= 0 && at < kParts)
                    slots[size_t(at)] = true;
            }
            return slots;
        }();
        if (fadingSlots[size_t(slot)])
            flags |= 0x10000000u;
    }
    return int64_t(flags);
}

void CarRenderInfo::FindAttachments()
{
    const eModel* models[kParts] = {};
    // The markers are looked for in the finest loaded level, and slots without a model pass null.
    for (int slot = 0; slot < kParts; ++slot)
        models[slot] = mParts[size_t(slot * kLods + mMinLod)].model;
    const CarPart* spoiler = mRide->GetInstalledPart(CarSlot::kSpoiler);
    const bool second = spoiler != nullptr && spoiler->GetAttributeInt(bStringHash("USEMARKER2"), 0) != 0;
    mAttachments.Find(models, kParts, second);
    // The ride's parts do not change while its render info lives: whether the exhaust is one drawn
    // at its tips is read once.
    const CarPart* exhaust = mRide->GetInstalledPart(CarAttachmentSet::kExhaustSlot);
    mExhaustAtTips = exhaust != nullptr && exhaust->IsKind1();
}

namespace {
// The damage model's markers of a car's attached parts, through the damage skins' owner.
struct SeamDamageMarkers final : CarDamageMarkers {
    IAttachmentSystem* system = nullptr;
    bool Find(uint32_t letter, int index, bMatrix4* out) const override
    {
        // The sixteen floats are copied over the matrix as they are, so both must use the same row
        // order. Without a marker the output is left untouched.
        float m[16];
        if (!Seam<IDamageSkins>::Get().FindDamageMarker(system, letter, index, m))
            return false;
        std::memcpy(out, m, sizeof m);
        return true;
    }
};
} // namespace

const bMatrix4* CarRenderInfo::GetAttachedPartMatrix(const bMatrix4& partOffset, int slot, const bMatrix4& car) const
{
    // The result lives in frame memory: it must not be kept beyond the frame, and null means there
    // was no room, on which the callers skip the part. Without a damage system the markers are
    // passed as null.
    bMatrix4* out = eFrameMallocMatrices(1);
    if (out == nullptr)
        return nullptr;
    SeamDamageMarkers damage;
    damage.system = mRide != nullptr ? mRide->AttachmentSystem : nullptr;
    mAttachments.AttachedPartMatrix(damage.system != nullptr ? &damage : nullptr, partOffset, slot, car, out);
    return out;
}

int CarRenderInfo::DrawPlates(eView* view, eModel* model, uint32_t key, const bMatrix4& car, uint32_t flags) const
{
    SeamDamageMarkers damage;
    damage.system = mRide != nullptr ? mRide->AttachmentSystem : nullptr;
    int drawn = 0;
    for (int index = 0; index < 2; ++index) {
        if (!mAttachments.plate[index].present)
            continue;
        bMatrix4* m = eFrameMallocMatrices(1);
        // When the frame memory is used up the remaining plate is given up too, while the count
        // still reports the one already placed.
        if (m == nullptr)
            break;
        mAttachments.PlateMatrix(damage.system != nullptr ? &damage : nullptr, index, car, m);
        DrawPart(view, model, key, m, flags);
        ++drawn;
    }
    return drawn;
}

bool CarRenderInfo::ExhaustLeftToTips(int lod) const
{
    if (lod < 0 || lod >= kLods)
        return false;
    // One tip model at this level is enough; the test looks at the level drawn, so the answer can
    // differ between LODs.
    bool tips = false;
    for (int slot : {CarSlot::kExhaustTipsCenter, CarSlot::kExhaustTipsLeft, CarSlot::kExhaustTipsRight})
        tips = tips || mParts[size_t(slot * kLods + lod)].model != nullptr;
    return ExhaustReplacedByTips(tips, mExhaustAtTips);
}

int CarRenderInfo::DrawExhaustPieces(eView* view, uint32_t flags, int lod, const bMatrix4& car)
{
    // Cleared before the early return, so no matrix of an earlier frame can be mistaken for a
    // current one.
    mExhaustMatrices = {};
    if (lod < 0 || lod >= kLods || !mExhaustAtTips)
        return 0;
    const PartModel& entry = mParts[size_t(CarAttachmentSet::kExhaustSlot * kLods + lod)];
    int drawn = 0;
    for (int tip = 0; tip < 3; ++tip) {
        const CarAttachment& a = mAttachments.exhaust[tip];
        bMatrix4* m = a.present ? eFrameMallocMatrices(1) : nullptr;
        if (m == nullptr)
            continue;
        uint32_t extra = 0;
        if (tip == 1) {
            // The second tip's piece is mirrored in its own space, with mirrored winding.
            bMatrix4 mirror;
            bIdentityMatrix(&mirror);
            // Negating y in the piece's own space turns a point (1, 2, 3) into (1, -2, 3) before
            // the tip's matrix is applied. A mirror reverses the order of the triangles' corners,
            // hence the extra flag.
            mirror.v1.y = -1.0f;
            bMatrix4 mirrored;
            bMulMatrix4(&mirror, &a.matrix, &mirrored);
            bMulMatrix4(&mirrored, &car, m);
            extra = 0x40000u;
        } else {
            bMulMatrix4(&a.matrix, &car, m);
        }
        // Kept even when the model is missing or hidden, so the tip's placement does not depend on
        // the piece being drawn.
        mExhaustMatrices[size_t(tip)] = m;
        if (entry.model != nullptr && (entry.bits & kHidden) == 0) {
            if (DrawPart(view, entry.model, entry.key, m, flags | extra))
                ++drawn;
        }
    }
    return drawn;
}

int CarRenderInfo::DrawPosedExhaustPieces(eView* view, const bMatrix4& parent, uint32_t flags, int lod,
                                          const bMatrix4& car)
{
    // With fewer than two bound tips nothing is left for this method, because the first belongs to
    // the body's exhaust.
    if (lod < 0 || lod >= kLods || !mExhaustAtTips || mAttachments.BoundExhaustTips() < 2)
        return 0;
    const PartModel& entry = mParts[size_t(CarAttachmentSet::kExhaustSlot * kLods + lod)];
    IAttachmentSystem* system = mRide != nullptr ? mRide->AttachmentSystem : nullptr;
    IDamageSkins& skins = Seam<IDamageSkins>::Get();
    const bool active = system != nullptr && skins.IsAttachmentActive(system);
    bMatrix4 inverseParent;
    bool haveInverse = false;
    int drawn = 0;
    bool first = true;
    for (const CarAttachment& a : mAttachments.exhaust) {
        if (!a.present)
            continue;
        // The first tip's piece goes with the body.
        if (first) {
            // The first tip that is present is passed over, which need not be the one at index 0.
            first = false;
            continue;
        }
        bMatrix4* m = eFrameMallocMatrices(1);
        if (m == nullptr)
            break;
        if (active) {
            float pose[16];
            // A tip without a pose is skipped rather than drawn at its rest place.
            if (!skins.AttachmentNodePose(system, a.key, a.index, pose))
                continue;
            // The pose is in the physics axes (x, y, z); render x, y, z = physics z, -x, y.
            const bMatrix4 toPhysics{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
            const bMatrix4 toRender{{0, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
            bMatrix4 physics, half, posed;
            std::memcpy(&physics, pose, sizeof pose);
            // The pose is wrapped between the two axis changes, so it takes and gives render
            // coordinates. A point (1, 2, 3) becomes (-2, 3, 1) for the pose, and the second
            // matrix turns that back; an identity pose therefore stays an identity.
            bMulMatrix4(&toPhysics, &physics, &half);
            bMulMatrix4(&half, &toRender, &posed);
            // The parent is the same for all tips, so its inverse is made once and only if a pose
            // is found. Render passes the same matrix as parent and car, in which case the two
            // products cancel up to rounding and leave the pose itself.
            if (!haveInverse) {
                bInvertMatrix(&inverseParent, &parent);
                haveInverse = true;
            }
            bMatrix4 relative;
            bMulMatrix4(&posed, &inverseParent, &relative);
            bMulMatrix4(&relative, &car, m);
        } else if (MergedBodyOption != 0) {
            // Without an active damage system the tip keeps its rest place on the car, and only
            // when MergedBodyOption asks for it.
            bMulMatrix4(&a.matrix, &car, m);
        } else {
            continue;
        }
        if (entry.model != nullptr && (entry.bits & kHidden) == 0) {
            if (DrawPart(view, entry.model, entry.key, m, flags))
                ++drawn;
        }
    }
    return drawn;
}

bool CarRenderInfo::DrawSpoiler(eView* view, uint32_t flags, int lod, const bMatrix4& car)
{
    if (lod < 0 || lod >= kLods)
        return false;
    const PartModel& entry = mParts[size_t(CarAttachmentSet::kSpoilerSlot * kLods + lod)];
    if (entry.model == nullptr || (entry.bits & kHidden) != 0)
        return false;
    if (mAttachments.useSecondSpoiler) {
        if (const CarAttachment* mount = mAttachments.SpoilerMount()) {
            // The mount is stored before the frame memory is asked for, so it is known even if the
            // spoiler itself then finds no room.
            bMulMatrix4(&mount->matrix, &car, &mSpoilerMount);
            mSpoilerMountKept = true;
        }
    }
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    const bMatrix4* m = GetAttachedPartMatrix(identity, CarAttachmentSet::kSpoilerSlot, car);
    if (m == nullptr)
        return false;
    return DrawPart(view, entry.model, entry.key, m, flags);
}

void CarRenderInfo::LightForView(const eView* view, const bVector3& position)
{
    // Reset first, so that a view for which no lighting can be built does not inherit the light of
    // the one before.
    mLit = false;
    // The active setup's lights at the car, kept in world axes (the record is built with the car's
    // place and no turn): each part takes the first light into its own axes.
    bMatrix4 at;
    bIdentityMatrix(&at);
    at.v3 = bVector4{position.x, position.y, position.z, 1.0f};
    eLightingView camera;
    bIdentityMatrix(&camera.camera);
    camera.cameraPosition = EyeOf(view);
    if (view != nullptr) {
        // Only the camera's turn goes into this matrix; its place is passed separately in
        // cameraPosition and is taken out here.
        camera.camera = view->Matrices().inverseView;
        camera.camera.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    eObjectLighting record;
    if (BuildObjectLighting(&record, CurrentLightSetup(), &at, GetSunInfo().direction, nullptr, &camera) == 0)
        return;
    // The record stores colours by light and then component, but directions by component and then
    // light, so the second index is the one that stays 0 for the first light's direction.
    mLightColour = bVector4{record.colours[0][0], record.colours[0][1], record.colours[0][2], 1.0f};
    mLightDirection = bVector3{record.directions[0][0], record.directions[1][0], record.directions[2][0]};
    mLit = true;
}

void CarRenderInfo::EndLight()
{
    // Render calls this once its parts are drawn. A light left on would make a later DrawPart use
    // a body light from memory of a past frame.
    mLit = false;
    mBodyWorld = nullptr;
    mBodyLight = nullptr;
}

const eLocalLight* CarRenderInfo::LightFor(const bMatrix4* world) const
{
    if (!mLit)
        return nullptr;
    // Taken from frame memory, so nothing deletes it and it must not be kept beyond the frame.
    void* block = eFrameMalloc(uint32_t(sizeof(eLocalLight)));
    if (block == nullptr)
        return nullptr;
    auto* light = new (block) eLocalLight();
    light->kind = 0;
    light->colour = mLightColour;
    // Into the part's axes through the transpose of its turn (row vectors), kept of unit length.
    bVector3 d = mLightDirection;
    if (world != nullptr) {
        const bMatrix4& m = *world;
        // Each component is the light's direction measured along one of the part's axes. For a
        // part turned so that v0 = (0, 1, 0) and v1 = (-1, 0, 0), a world direction of (0, 1, 0)
        // becomes (1, 0, 0).
        const bVector3 turned{d.x * m.v0.x + d.y * m.v0.y + d.z * m.v0.z, d.x * m.v1.x + d.y * m.v1.y + d.z * m.v1.z,
                              d.x * m.v2.x + d.y * m.v2.y + d.z * m.v2.z};
        // The rows may carry scale, which would change the length. A direction that comes out as
        // zero is passed on unscaled to avoid dividing by zero.
        const float l = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
        d = l > 0.0f ? bVector3{turned.x / l, turned.y / l, turned.z / l} : turned;
    }
    light->direction = bVector4{d.x, d.y, d.z, 0.0f};
    return light;
}

bool CarRenderInfo::DrawPart(eView* view, eModel* model, uint32_t key, const bMatrix4* world, uint32_t flags) const
{
    // Outside a car's draw (no light built for a view) the part goes without one.
    const eLocalLight* light = nullptr;
    if (mLit) {
        // The match is by address, not by content: a part handed the body's own matrix reuses its
        // light, while a copy of that matrix would take another block. When no block is left the
        // part is not drawn at all.
        light = world == mBodyWorld ? mBodyLight : LightFor(world);
        if (light == nullptr)
            return false;
    }
    DrawCarModel(view, model, key, world, flags, light);
    return true;
}

// Render checks the frame stamp before calling this, which matters because the eye distance is
// read through a pointer into frame memory. The negated comparison also turns a NaN distance into
// false.
bool CarRenderInfo::CameraInsideCar(const eView* view, const bVector3& position, const bMatrix4& axes) const
{
    // Only the first player's view, outside a cinematic, with the car at its finest LOD and the
    // eye within 4 of it: the eye in the car's space, raised by 0.5, inside the car's box.
    if (view == nullptr || view->GetId() != 1 || mModelLod != 0 || gSettings.cinematic || mEyeDistance == nullptr ||
        !(*mEyeDistance < 4.0f) || !BoundsKnown())
        return false;
    const bVector3 eye = EyeOf(view);
    const bVector3 d{eye.x - position.x, eye.y - position.y, eye.z - position.z};
    // The axes are the rows of the car's matrix. An eye 1 along the car's x axis and 0.4 above its
    // origin is tested as (1, 0, 0.9). The faces of the box count as inside.
    const bVector3 local{d.x * axes.v0.x + d.y * axes.v0.y + d.z * axes.v0.z,
                         d.x * axes.v1.x + d.y * axes.v1.y + d.z * axes.v1.z,
                         d.x * axes.v2.x + d.y * axes.v2.y + d.z * axes.v2.z + 0.5f};
    return local.x >= mBoundsMin.x && local.x <= mBoundsMax.x && local.y >= mBoundsMin.y && local.y <= mBoundsMax.y &&
           local.z >= mBoundsMin.z && local.z <= mBoundsMax.z;
}

bool CarRenderInfo::Render(eView* view, const bVector3& position, const bMatrix4& matrix, const bMatrix4* wheels,
                           uint32_t drawFlags, bool reflection, int lodLow, int lodHigh)
{
    // These two levels serve only as a way to call the drawing off; the level drawn is the one
    // PrepareForView stored.
    if (lodLow == -1 && lodHigh == -1)
        return false;
    // The farthest cascade takes no cars, but while a cinematic frames them.
    if (view != nullptr && view->GetId() == EVIEW_SHADOWMAP12 && !gSettings.cinematic)
        return false;
    // Only a car prepared in this frame is drawn.
    if (mPreparedFrame != CarRenderFrame() || mWorld == nullptr || mModelLod < 0)
        return false;
    const bool frontEnd = gSettings.gameState == 3;
    // Measured again for the view given here, but only to see that it is positive; the LOD is not
    // chosen anew.
    float size = ProjectedSize(view, position, BoundingRadius);
    if (gSettings.detailLevel == 3 && !frontEnd)
        size *= 0.7f;
    if (reflection && !frontEnd)
        size *= 0.7f;
    if (size <= 0.0f)
        return false;
    // Switched-off drawing returns true, as blinking does below, so true does not prove that a
    // model was submitted.
    if (!gSettings.carDrawing)
        return true;
    // From inside the car its body would fill the view: not drawn.
    if (CameraInsideCar(view, position, matrix))
        return false;
    // Blinking: hidden for part of every blink cycle, yet counted as drawn.
    if (Flashing == 1 && BlinkTimer > 0.0f)
        return true;
    uint32_t flags = drawFlags | 0x8000000u;
    if (RenderClass() != 0)
        flags |= 0x800u;
    if (!frontEnd) {
        // This adds to the class flag above and does not replace it. A class 1 car with usage 4
        // outside the front end carries 0x8000C00 on top of the flags passed in.
        if (mRide->Usage == 1 || mRide->Usage == 2)
            flags |= 0x800u;
        else if (mRide->Usage >= 3 && mRide->Usage <= 5)
            flags |= 0x400u;
    }
    // Each view draw gets its own placement matrices from the frame's memory.
    bMatrix4* world = eFrameMallocMatrices(5);
    if (world == nullptr)
        return false;
    // Block 0 is the body and blocks 1 to 4 the wheels. The body's must be complete, lift
    // included, before the wheels are multiplied by it.
    world[0] = matrix;
    world[0].v3 = bVector4{position.x, position.y, position.z + (reflection ? 0.0f : 0.014f), 1.0f};
    for (int w = 0; w < 4; ++w) {
        // Wheel matrices are relative to the car. Without them each wheel is drawn at the car's
        // own origin.
        if (wheels != nullptr)
            bMulMatrix4(&wheels[w], &world[0], &world[1 + w]);
        else
            world[1 + w] = world[0];
    }
    // The car's light for the view; the parts at the body share the body's. Without room for it
    // the car is not drawn.
    LightForView(view, position);
    mBodyWorld = &world[0];
    mBodyLight = LightFor(mBodyWorld);
    // Null also comes back when the scene gave the car no light at all, so such a view skips the
    // car as well.
    if (mBodyLight == nullptr) {
        EndLight();
        return false;
    }
    const int lod = mModelLod;
    PartPass pass;
    pass.passFlags = flags;
    pass.frontEnd = frontEnd;
    pass.windshieldCracked = ((PartStates[3] | PartStates[4]) & 0x1u) != 0;
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    const bool exhaustLeftToTips = ExhaustLeftToTips(lod);
    // Reflections take no palette, so there the parts stand at their undamaged places and the
    // exhaust pieces at their resting tips.
    const bMatrix4* palette = reflection ? nullptr : PartPalette();
    const DamageSkinRecord& skin = mDamageSkins[size_t(lod)];
    for (int slot = 0; slot < kParts; ++slot) {
        const PartModel& entry = mParts[size_t(slot * kLods + lod)];
        if (entry.model == nullptr || (entry.bits & kHidden) != 0)
            continue;
        if (slot == CarSlot::kWheelFront || slot == CarSlot::kWheelRear || (slot >= 10 && slot <= 13)) {
            // A front slot's model is drawn at wheels 0 and 1, a rear one's at 2 and 3. Slots 10
            // and 12 belong to the front, 11 and 13 to the rear.
            const bool front = slot == CarSlot::kWheelFront || slot == 10 || slot == 12;
            for (int w = front ? 0 : 2; w < (front ? 2 : 4); ++w)
                DrawPart(view, entry.model, entry.key, &world[1 + w], flags);
            continue;
        }
        // The licence plate at each of its markers, the roof scoop and the spoiler at theirs (or
        // at the body without one); a seat only at its seat marker.
        if (slot == 85 || slot == 86) {
            // Seats have to be handled before the DrawnBySlotStep test below, which also names
            // them and would draw them at the body. The same holds for the spoiler.
            const CarAttachment& seat = mAttachments.seat[slot - 85];
            bMatrix4* m = seat.present ? eFrameMallocMatrices(1) : nullptr;
            if (m != nullptr) {
                bMulMatrix4(&seat.matrix, &world[0], m);
                DrawPart(view, entry.model, entry.key, m, flags);
            }
            continue;
        }
        if (slot == CarAttachmentSet::kPlateSlot) {
            DrawPlates(view, entry.model, entry.key, world[0], flags);
            continue;
        }
        if (slot == CarAttachmentSet::kSpoilerSlot) {
            DrawSpoiler(view, flags, lod, world[0]);
            continue;
        }
        if (slot == CarAttachmentSet::kRoofScoopSlot) {
            if (const bMatrix4* m = GetAttachedPartMatrix(identity, slot, world[0]))
                DrawPart(view, entry.model, entry.key, m, flags);
            continue;
        }
        if (DrawnBySlotStep(slot)) {
            DrawPart(view, entry.model, entry.key, &world[0], flags);
            continue;
        }
        const int64_t partFlags = PartDrawFlags(slot, pass);
        if (partFlags < 0)
            continue;
        // A part of the damage skin goes where its damage part has taken it (not in reflections);
        // a collapsed one is not drawn.
        if (palette != nullptr && skin.takes[size_t(slot)] != 0) {
            // Zone 0 and zones beyond the palette fall through to the ordinary placement. This
            // step stands before the exhaust's, so an exhaust that follows a damage part is not
            // placed at its tip.
            const int zone = mDamageZones[size_t(slot)];
            if (zone > 0 && zone < mPaletteCount) {
                // Collapsed means that all three turn rows are exactly zero; the position is not
                // looked at. Such a part is skipped altogether instead of being drawn at the body.
                const bMatrix4& placed = palette[zone];
                if (placed.v0.x == 0.0f && placed.v0.y == 0.0f && placed.v0.z == 0.0f && placed.v1.x == 0.0f &&
                    placed.v1.y == 0.0f && placed.v1.z == 0.0f && placed.v2.x == 0.0f && placed.v2.y == 0.0f &&
                    placed.v2.z == 0.0f)
                    continue;
                DrawPart(view, entry.model, entry.key, &placed, uint32_t(partFlags));
                continue;
            }
        }
        if (slot == CarAttachmentSet::kExhaustSlot) {
            // The exhaust sits at its first tip, unless the tips stand in for it.
            if (exhaustLeftToTips)
                continue;
            if (const bMatrix4* m = GetAttachedPartMatrix(identity, slot, world[0]))
                DrawPart(view, entry.model, entry.key, m, uint32_t(partFlags));
            continue;
        }
        DrawPart(view, entry.model, entry.key, &world[0], uint32_t(partFlags));
    }
    // While the parts follow the damage model, the exhaust goes with its damage part and the
    // further exhaust pieces where the damage system has taken their tips; otherwise one piece at
    // each tip.
    if (palette != nullptr)
        DrawPosedExhaustPieces(view, world[0], flags, lod, world[0]);
    else
        DrawExhaustPieces(view, flags, lod, world[0]);
    // Has to come after the exhaust pieces, which still draw with the car's light.
    EndLight();
    return true;
}
