#pragma once
// Everything the renderer needs to draw one car, built once from a fully loaded ride: the model of
// every renderable part at every level of detail (103 parts x 5 LODs), the car's texture-name table
// (the textures it needs, and the fixed words naming its skin, wheel, light, badging and shadow
// textures), the wheel paint kinds, the per-frame values the render connection copies into it, and
// the per-view preparation (level of detail, per-frame matrices) and draw.
//
// Models and draws go through CarRenderDrawHooks, so the car render side works the same whether
// the renderer's solids are loaded or a test records what would be drawn.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/cars/CarAttachments.h"
#include "game/render/device/assets/eModel.h"
#include "game/world/public/WWorldRay.h"

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>

class IAttachmentSystem;
class RideInfo;
class eView;
struct eLocalLight;
struct CarBeamQuad;
struct CarLightFlare;
struct CarShadow;
struct CarTypeRecord;

// How the car render side reaches the renderer's models and draws. A null entry uses the default:
// a model is an eModel of the key, kept only when its solid exists; a draw is the view's queued
// model draw. Tests install recorders through SetCarRenderDrawHooks (and put the defaults back by
// installing an empty struct).
struct CarRenderDrawHooks {
    eModel* (*acquireModel)(uint32_t modelKey) = nullptr;
    void (*releaseModel)(eModel* model) = nullptr;
    // `world` and `light` (the car's light in the model's own axes, null for none) live in the
    // frame's transient memory until the frame is drawn.
    void (*drawModel)(eView* view, eModel* model, uint32_t modelKey, const bMatrix4* world, uint32_t flags,
                      const eLocalLight* light) = nullptr;
    // A car light's glow (default: the renderer's light flare) and a headlight beam on the road
    // (default: not drawn), both placed by `world`.
    void (*drawFlare)(eView* view, const CarLightFlare& entry, float level, int mode) = nullptr;
    void (*drawBeam)(eView* view, const CarBeamQuad& beam, const bMatrix4* world) = nullptr;
    // The ground shadow under a car (default: not drawn).
    void (*drawShadow)(eView* view, const CarShadow& shadow) = nullptr;
    // Text in the world facing the camera (the driver's name label): the font's bStringHash, the
    // placement (rows: side, up, forward; translation: the text's place), its scale and colour
    // (default: not drawn, no font reaches the car render side).
    void (*drawText)(eView* view, uint32_t fontKey, const char* text, const bMatrix4& placement, float scale,
                     uint32_t colour) = nullptr;
};
void SetCarRenderDrawHooks(const CarRenderDrawHooks& hooks);
const CarRenderDrawHooks& GetCarRenderDrawHooks();
// The hooks' operations with their defaults.
eModel* AcquireCarModel(uint32_t modelKey);
void ReleaseCarModel(eModel* model);
void DrawCarModel(eView* view, eModel* model, uint32_t modelKey, const bMatrix4* world, uint32_t flags,
                  const eLocalLight* light = nullptr);

// What the car render side reads of the game each frame; the program fills it, tests set it.
struct CarRenderSettings {
    int32_t gameState = 6;        // 3 front end, 6 in the race
    int32_t detailLevel = 0;      // the global detail level (0..3)
    bool highDetail = false;      // the renderer's detail switch
    bool cinematic = false;       // an in-game cinematic runs
    int32_t forcedLod = -1;       // debug: the model LOD every car uses (-1: off)
    int32_t forcedSecondaryLod = -1;
    bool damageSkins = true;      // the global damage-skin switch
    bool carDrawing = true;       // the global car drawing switch
    bool regionAmericas = true;   // the user's region lies in the Americas
    float effectDistanceScale = 1.0f;
    int32_t damageEffects = 0;    // the global damage-effect count (above 0: shadows take the damaged shape)
    bool class2DamageSkins = false; // damage skins for render class 2 cars too
    // Projected sizes of a car (view, position, radius) when set; else the view's pixel size.
    float (*projectedSize)(const eView* view, const bVector3& position, float radius) = nullptr;
    // Whether a texture of that key exists (null: none does).
    bool (*textureExists)(uint32_t key) = nullptr;
};
CarRenderSettings& GetCarRenderSettings();

// The render frame counter: advanced once per render frame by the car render's update.
uint32_t CarRenderFrame();
void AdvanceCarRenderFrame();

class CarRenderInfo {
public:
    static constexpr int kParts = 103;
    static constexpr int kLods = 5;
    static constexpr int kTextureNameWords = 249;
    static constexpr int kMaxTextureKeys = 101;
    static constexpr uint8_t kHidden = 1;

    // Texture-name table words with a fixed meaning.
    enum TextureWord : int {
        kFirstCount = 202,
        kSecondCount = 203,
        kSkin1 = 204,
        kWheelFrontName = 205,
        kWheelRearName = 206,
        kBadging = 207,
        kRideSkin = 227,
        kShadow = 248,
    };

    // LOD threshold tables (projected sizes; 0 ends each).
    static const float kHighDetailThresholds[5];
    static const float kNormalThresholds[5];
    static const float kClass2Thresholds[5];

    struct PartModel {
        uint32_t key = 0;
        eModel* model = nullptr;
        uint8_t bits = 0; // bit 0: hidden (skipped when drawing)
    };

    explicit CarRenderInfo(RideInfo* ride);
    ~CarRenderInfo();
    CarRenderInfo(const CarRenderInfo&) = delete;
    CarRenderInfo& operator=(const CarRenderInfo&) = delete;

    // ---- texture names ----
    // Fills a 249-word table from the ride (the front-end flag picks "FE" over "IG" for the shadow
    // word; `inRace` leaves "AUDIO_SKIN" out).
    static void BuildTextureNames(uint32_t* table, const RideInfo& ride, bool frontEnd, bool inRace);
    // Appends a key to the first list: not 0, not present, and while fewer than 101 are held.
    static bool AppendTextureKey(uint32_t* table, uint32_t key);
    const uint32_t* TextureNames() const { return mTextureNames.data(); }

    // ---- replacement texture tables ----
    enum Table : int { kWheelTable, kPaintTable, kSecondPaintTable, kWindowTable, kLightTable, kBrakeTable,
                       kSecondBrakeTable, kDamageTable, kTableCount };
    static constexpr int kTableSizes[kTableCount] = {9, 2, 2, 14, 11, 1, 1, 25};
    // Sets every table's source keys from the texture names, then the replacements.
    void SetupReplacementTables();
    // Takes the ride's skin and wheel keys into the tables (every "%s_SKIN1" binds the ride's skin).
    void RefreshReplacements(RideInfo* ride);
    const eTextureReplacementEntry& TableEntry(int table, int i) const { return mTableEntries[size_t(table)][size_t(i)]; }
    // The light textures: headlight and brake-light sets A (the lamp) and B (its glass), each
    // {off, on, damaged}, chosen for entries 1..10 of the light table from the light masks. A
    // render class 2 car shows every state; the others only the off (broken) state over their
    // set's first texture. In the front end the brake lights show state 0.
    struct LightTextureChoice {
        uint32_t entry[11] = {}; // entries 1..10 used
        uint32_t flags = 0;      // 0x200000: the glass lit over unlit lamps
        bool flagsChanged = false;
    };
    static LightTextureChoice ChooseLightTextures(const uint32_t headA[3], const uint32_t headB[3],
                                                  const uint32_t brakeA[3], const uint32_t brakeB[3], uint32_t onMask,
                                                  uint32_t offMask, uint32_t damagedMask, int renderClass,
                                                  bool frontEnd, int previousAStates[2]);
    // The same over this car's texture names, into its light table.
    void SelectLightTextures(uint32_t onMask, uint32_t offMask, uint32_t damagedMask);
    // The glass textures of the window table (entries 1..13) from the glass masks: a pane whose bit
    // is in the shattered mask wears the shattered glass, else in the cracked mask the cracked
    // glass, else its intact glass. The windscreen's entry 1 has no shattered look (it cracks
    // only); entry 2 is the same texture in every state.
    static constexpr uint32_t kCrackedGlass = 0x0A155545u, kShatteredGlass = 0x0A155546u;
    static constexpr uint32_t kClearGlass = 0xF90C215Au;
    void SetGlassTextures(uint32_t shatteredMask, uint32_t crackedMask);
    uint32_t LightTableFlags = 0;
    eTextureReplacementTable* GetTable(int table) { return &mTables[size_t(table)]; }

    // ---- parts ----
    // The wheel paint kind of a wheel part's kit base material value (no entry: 0).
    static int WheelPaintKind(uint32_t baseMaterialValue);
    int PaintKind(int slot) const { return slot >= 0 && slot < kParts ? mPaintKind[size_t(slot)] : 0; }
    const PartModel& Part(int slot, int lod) const { return mParts[size_t(slot * kLods + lod)]; }
    void LoadPartModels();
    void ReleasePartModels();
    // The connection's part-state changes: hides or shows the slot's models at every LOD.
    void SetPartVisible(int slot, bool visible);
    // False for the brake calipers and rotors (10..13) and the two wheels (95, 96).
    static bool IsBodyPart(int slot);
    // The texture whose mesh entries take the damage look.
    static constexpr uint32_t kDamageTextureKey = 0x90E719EBu;
    // Sets the vertex masks of every part model's solid that is not yet marked (0 in the mesh
    // entries that sample the damage texture of the solid's texture table, 32767 elsewhere) and
    // marks it, so each solid is treated once. Returns the number of solids marked.
    int MarkPartVertices();
    // For each of `count` part solids: one that is not a clone is replaced with a clone of its own
    // geometry (the clone goes to solids[i] and models[i] is bound to it; a failed clone leaves
    // both); a clone whose source carries flag 0x2000 and which does not takes the source's flags.
    static void ClonePartSolids(eSolid** solids, eModel** models, int count);

    // ---- damage skins ----
    static constexpr int kMaxDamageSkinModels = 1000;
    // The part transform palette holds at most this many zones beyond the fixed ones.
    static constexpr int kMaxDamageZone = 300;
    // Whether this car wears damage skins: not in the front end, and the global switch on.
    static bool DamageSkinsEnabled();
    // While the ride's damage-skin state is 0 and its damage system is ready: the model keys of
    // every part model at every LOD (at most 1000, each once) with their slots go to the damage
    // model's builder and the state becomes 1. Returns the number of models handed over.
    int BuildDamageSkinModels();
    // The per-view step: builds the skin models when due and follows the build to state 2.
    void ApplyDamage(eView* view);
    // Skin builds started over every render info (for the run's report and the tests).
    static int DamageSkinBuildsStarted();
    // Tells the damage model to forget this car's skins (the destructor does).
    void ReleaseDamageSkins();

    // The damage zone of each part (0: none; 1..13 fixed by slot, from 14 on the damage part's
    // number + 14) and the highest, and per LOD the damage skin record: the parts that take part in
    // it (body parts with a loaded, shown model whose ride slot changed), their count, and the two
    // texture tables it is bound to (the light table's 11 entries and the window table's 14). Built
    // at construction while damage skins are enabled (not for render class 2).
    struct DamageSkinRecord {
        int32_t lod = -1;
        int32_t count = 0;
        std::array<uint8_t, kParts> takes{};
        const eTextureReplacementTable* textures[2] = {};
        bool registered = false;
    };
    // The fixed zone of a slot, -1 for a slot that keeps the damage model's zone.
    static int FixedDamageZone(int slot);
    void BuildDamageSkinRecords();
    const DamageSkinRecord& DamageSkin(int lod) const { return mDamageSkins[size_t(lod < 0 || lod >= kLods ? 0 : lod)]; }
    uint16_t DamageZone(int slot) const { return slot >= 0 && slot < kParts ? mDamageZones[size_t(slot)] : 0; }
    int HighestDamageZone() const { return mHighestZone; }
    // Whether the car's models follow its damage model (skins enabled, not render class 2, a record
    // with entries).
    bool HasDamageSkins() const;
    // The part transform palette of the frame (one world matrix per zone, highest zone + 2 of them):
    // each taking part's model placed where its damage part has taken it; zone 0 and the zones
    // whose damage part gives no matrix keep the car's placement, a zero matrix collapses (hides)
    // its parts. Built by the preparation once the skins are built; null otherwise.
    const bMatrix4* PartPalette() const { return mPalettePrepared == CarRenderFrame() ? mPalette : nullptr; }
    int PartPaletteCount() const { return mPaletteCount; }
    // Builds the palette into the frame's transient memory (false: no palette this frame).
    bool BuildPartPalette(int modelLod);
    // The shadow uses the damaged body's shape (views 1 and 2 while the global damage-effect count is
    // positive).
    bool ShadowDamaged = false;

    // ---- level of detail and drawing ----
    // The number of leading thresholds the size is below.
    static int CountLodThresholds(const float* thresholds, float size);
    // The threshold table of a car: by render class, its detail rating, the detail switch and usage.
    static const float* ThresholdsFor(int renderClass, int detailRating, bool highDetail, uint32_t usage);
    // LODs chosen for a size: min(count + MinLod, MaxLod) for the model and the secondary LOD
    // (-1 below the secondary threshold or with flag bit 0); the model LOD, or -1 when culled.
    int SelectLod(eView* view, const bVector3& position, const bMatrix4& matrix, bool reflection, int* modelLod,
                  int* secondaryLod, uint32_t flags);
    // Once per frame for the first player view: LODs and the frame's matrices; false when no LOD was
    // chosen or the frame's transient memory ran out (the car is then not drawn this frame).
    bool PrepareForView(eView* view, const bVector3& position, const bMatrix4& bodyState, const bMatrix4& matrix,
                        bool reflection, const int16_t steering[2]);
    // Whether the first player's camera stands inside the car placed at `position` with `axes` (the
    // car's own box, the eye raised by 0.5 in the car's space): only at model LOD 0, with the eye
    // within 4 of the car as the last preparation measured it, in view 1 and outside a cinematic.
    // Render draws nothing then.
    bool CameraInsideCar(const eView* view, const bVector3& position, const bMatrix4& axes) const;
    // Draws the car in a view with the LODs of the last preparation, placed by the matrix's axes at
    // the position; true when something was drawn. `wheels` holds the four wheel matrices in car
    // space (null: the wheels sit at the body). Every part is lit by the car's light for the view:
    // the first light of the active light setup at the car (the front end's look, or the race's
    // sun), handed with each draw in the part's own axes; without frame memory for it nothing is
    // drawn.
    bool Render(eView* view, const bVector3& position, const bMatrix4& matrix, const bMatrix4* wheels,
                uint32_t drawFlags, bool reflection, int lodLow, int lodHigh);

    // What the part pass of a draw knows: its pass flags, the flags of transparent parts, the two
    // suppress flags (the first keeps the attached extras away, the second every ordinary part),
    // the fading flag, whether the windshield is cracked and whether the front end draws.
    struct PartPass {
        uint32_t passFlags = 0;
        uint32_t transparentFlags = 0;
        bool suppressExtras = false, suppressParts = false;
        bool fading = false, windshieldCracked = false, frontEnd = false;
    };
    // The flags slot `slot` is drawn with in the part pass, or -1 when the pass leaves it out: the
    // brakes, wheels, licence plate, roof scoop, seats and spoiler are drawn by their own steps; the
    // roll cage and side mirrors only without either suppress flag; every other part not under the
    // second suppress flag, the driver not in the front end. Windows take the transparent flags
    // (the windshield 0x80 more while cracked) and 0x400000; the painted body panels 0x10000000
    // while fading.
    static int64_t PartDrawFlags(int slot, const PartPass& pass);
    // Whether the part pass leaves a slot to a step of its own.
    static bool DrawnBySlotStep(int slot);

    // ---- attached parts ----
    // The exhaust tips, plates, roof scoop and spoiler mounts found on the part models at MinLod.
    const CarAttachmentSet& Attachments() const { return mAttachments; }
    // Finds them again (the constructor does, after the models are loaded).
    void FindAttachments();
    // Where a slot's part is drawn, in the frame's transient memory (null when it has run out):
    // part offset x (marker x car matrix) for the exhaust, plate, roof scoop and spoiler (the
    // damage model's marker while it has one), part offset x car matrix for the others.
    const bMatrix4* GetAttachedPartMatrix(const bMatrix4& partOffset, int slot, const bMatrix4& car) const;
    // The licence plate's model at each plate marker the car has, stood up by CarPlateStand and
    // following the damage model's plate markers while it has them; a car without plate markers
    // shows no plate. The number drawn (each takes a matrix of the frame's memory; none left, no
    // more are drawn).
    int DrawPlates(eView* view, eModel* model, uint32_t key, const bMatrix4& car, uint32_t flags) const;
    // Whether the part pass leaves the exhaust to its tips at that level: an exhaust-tip model is
    // loaded there and the exhaust part is drawn at its tips (collection kind 1).
    bool ExhaustLeftToTips(int lod) const;
    // The exhaust drawn at each exhaust tip (the second mirrored in its own space) while the
    // exhaust part is drawn at its tips; the number drawn. The matrices are kept per tip.
    int DrawExhaustPieces(eView* view, uint32_t flags, int lod, const bMatrix4& car);
    const bMatrix4* ExhaustMatrix(int tip) const { return tip >= 0 && tip < 3 ? mExhaustMatrices[size_t(tip)] : nullptr; }
    // The exhaust pieces that follow the car's moving body parts, while the exhaust is drawn at its
    // tips and at least two tips were bound: every present tip after the first, at the pose the
    // car's active damage system gives its node (S x inverse(parent) x car), or, without an active
    // one, at the stored tip (tip x car) when the body is one merged solid; the number drawn. Stops
    // when the frame's transient memory runs out.
    int DrawPosedExhaustPieces(eView* view, const bMatrix4& parent, uint32_t flags, int lod, const bMatrix4& car);
    // The spoiler of that level at its mount (GetAttachedPartMatrix), skipped when its model is
    // empty or hidden; with "USEMARKER2" the mount's matrix x car is first kept as the spoiler
    // mount matrix. True when drawn.
    bool DrawSpoiler(eView* view, uint32_t flags, int lod, const bMatrix4& car);
    // The spoiler mount matrix kept by the last draw with "USEMARKER2" (null before one).
    const bMatrix4* SpoilerMountMatrix() const { return mSpoilerMountKept ? &mSpoilerMount : nullptr; }
    // Once the damage model is loaded: its markers are reset, the exhaust tips and the spoiler
    // mounts bound as markers of their slots' letters, and every other attached part (plates, roof
    // scoop) bound to the damage model's own marker of its key nearest to the part's place. The
    // number of markers bound; 0 when the damage model is not loaded.
    int BindDamageMarkers();
    // The body is drawn as one merged solid (the posed exhaust then keeps its stored tips).
    uint8_t MergedBodyOption = 0;

    // ---- what the connection and tests read ----
    RideInfo* Ride() const { return mRide; }
    const CarTypeRecord* CarType() const { return mCarType; }
    int MinLod() const { return mMinLod; }
    int MaxLod() const { return mMaxLod; }
    int ModelLod() const { return mModelLod; }
    int SecondaryLod() const { return mSecondaryLod; }
    uint32_t PreparedFrame() const { return mPreparedFrame; }
    float RandomPhase() const { return mRandomPhase; }
    float TyreWidth(int axle) const { return mTyreWidth[axle]; }
    float WheelRadius(int axle) const { return mWheelRadius[axle]; }
    const bVector3& ModelPivot() const { return mModelPivot; }
    const bVector3& BoundsMin() const { return mBoundsMin; }
    const bVector3& BoundsMax() const { return mBoundsMax; }
    // Whether any of the body's models gave the box its corners.
    bool BoundsKnown() const { return mBoundsMax.x >= mBoundsMin.x; }
    int RenderClass() const;
    // The car's projected size in a view at that position (its bounding radius); 0 when the view
    // does not see it.
    float ProjectedSizeIn(const eView* view, const bVector3& position) const;

    float BoundingRadius = 3.0f;
    float ShadowOpacity = 1.0f;
    // The height of the ground under the car (render z): where its shadow lies, what its shadow's
    // fade measures the car against and the plane its reflection mirrors it in. Kept from the last
    // update that found ground.
    float GroundHeight = 0.0f;

    // ---- the ground under the car ----
    // Moves the shadow's ground query under the car's position (render axes) and, when it finds a
    // ground face there, takes GroundHeight from it; false (GroundHeight kept) when no ground is
    // found. The face is cast for again only once the car leaves it.
    bool UpdateGround(const bVector3& position);
    // The height of the ground face under (x, y): the plane of the face the last update found, so a
    // shadow's points lie on it; false while no face is known.
    bool GroundAt(float x, float y, float* height) const;
    // The query itself (simulation axes; tests set its face).
    WWorldPos& GroundQuery() { return mGround; }
    // The query is cast from this far above the car's position (the car's anchor sits at the
    // bottom of its body, near the road).
    static constexpr float kGroundQueryLift = 1.0f;
    float CycleTime = 0.0f;
    float FrameTime = 0.0f;
    float BlinkTimer = 0.0f;
    uint8_t Flashing = 0;
    uint8_t AttachmentsActive = 0;
    uint8_t ModeByte = 0;
    int16_t Steering[2] = {};
    float WheelValues[4] = {};
    uint32_t PartStates[5] = {};     // lights on, broken, damaged; windows broken, damaged
    uint32_t PreviousPartStates[5] = {};
    bVector3 LinearVelocity{}, AngularVelocity{}, PreviousPosition{};

    // The number of render infos alive (for the balance checks of the tests and the run).
    static int LiveCount();

private:
    void SetupMaterials();
    void MeasureWheels();
    void GrowBounds();

    RideInfo* mRide;
    const CarTypeRecord* mCarType = nullptr;
    std::array<uint32_t, kTextureNameWords> mTextureNames{};
    std::array<PartModel, kParts * kLods> mParts{};
    std::array<uint8_t, kParts> mPaintKind{};
    std::array<std::array<eTextureReplacementEntry, 25>, kTableCount> mTableEntries{};
    std::array<eTextureReplacementTable, kTableCount> mTables;
    int mMinLod = 0, mMaxLod = 0;
    int mModelLod = -1, mSecondaryLod = -1;
    uint32_t mPreparedFrame = 0;
    float mRandomPhase = 0.0f;
    float mTyreWidth[2] = {0.225f, 0.225f};
    float mWheelRadius[2] = {0.32f, 0.32f};
    // Grown by the body's models as they load; a corner at the largest float: not yet known.
    bVector3 mBoundsMin{FLT_MAX, FLT_MAX, FLT_MAX}, mBoundsMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bVector3 mModelPivot{};
    int mLightAStates[2] = {-1, -1};
    CarAttachmentSet mAttachments;
    bool mExhaustAtTips = false;
    std::array<const bMatrix4*, 3> mExhaustMatrices{};
    bMatrix4 mSpoilerMount{};
    bool mSpoilerMountKept = false;
    std::array<DamageSkinRecord, kLods> mDamageSkins{};
    std::array<uint16_t, kParts> mDamageZones{};
    int mHighestZone = 0;
    bMatrix4* mPalette = nullptr;
    int mPaletteCount = 0;
    uint32_t mPalettePrepared = 0;
    // The damage system whose skins this car had built (the key the damage model keeps them by).
    IAttachmentSystem* mDamageSkinSystem = nullptr;
    WWorldPos mGround{kGroundQueryLift};
    // The frame's blocks: the eye distance and the world matrix.
    float* mEyeDistance = nullptr;
    bMatrix4* mWorld = nullptr;
    // The car's light of the view being drawn (world axes): colour and the direction towards it.
    bool mLit = false;
    bVector4 mLightColour{};
    bVector3 mLightDirection{};
    // The body's placement of the draw and its light.
    const bMatrix4* mBodyWorld = nullptr;
    const eLocalLight* mBodyLight = nullptr;
    // The car's light for a part placed by `world`, in the part's axes, in the frame's transient
    // memory (null when it has run out or the car has no light).
    const eLocalLight* LightFor(const bMatrix4* world) const;
    // Builds the car's light for the view at the position from the active light setup.
    void LightForView(const eView* view, const bVector3& position);
    // The draw's light forgotten at its end.
    void EndLight();
    // One part drawn with its light; false (nothing drawn) without room for the light.
    bool DrawPart(eView* view, eModel* model, uint32_t key, const bMatrix4* world, uint32_t flags) const;
};
