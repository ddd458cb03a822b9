#pragma once
// A car's complete visual and tuning configuration: its car type, the part of each of the 115
// slots, twelve paints, two ordered lists of vinyl layers (the primary vinyls and the livery
// layers), the editing state of the customisation screens, the radazevidi zones, 32 tuning values
// and the level-of-detail limits. Live ride infos are kept in a table of 64 entries.
//
// The keys computed here identify a car's skin composition, so a skin is rebuilt only when the
// layers that make it up change. They hash each part's fixed 16-byte image (CarPart::Image), never
// raw memory.
#include "game/physics/UpgradeChain.h"
#include "game/render/cars/CarPaint.h"
#include "game/render/cars/CarPart.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/Radazevidi.h"
#include "game/engine/Seam.h"

#include <array>
#include <cstdint>
#include <vector>

class IAttachmentSystem;
class eLightMaterial;
struct VinylRasterParams;

constexpr int kMaxVinylLayers = 20;
constexpr int kMaxLiveRideInfos = 64;
constexpr int kNumRideLods = 17;
constexpr int kNumRideTuning = 32;
constexpr int kNumRenderHandles = 19;
constexpr uint32_t kNoCarType = 0xFFFFFFFFu;

// An 8-byte packed layer transform (two i16 and four u8, copied verbatim).
using PackedTransform = std::array<uint8_t, 8>;

struct RideVinylLayer {
    CarPart Part;                         // a VECTORVINYL part; valid 0 = empty layer
    std::array<uint8_t, 12> Colours{};    // four colours {swatch (255 unused), shade a, shade b}
    PackedTransform Placement{};
};

struct RideLiveryLayer {
    CarPart Part;
    PackedTransform Placement{};
    std::array<uint8_t, 3> Colour{};      // {swatch (255 none), two shade bytes}
    uint8_t Spare = 0;
};

// A tuning value and the attribute reference that names it (zero unless a caller fills it).
struct RideTuning {
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
    float value = 0.0f;
};

// One entry of a car type's stock paint list.
struct RideStockPaint {
    int32_t slot = 0;
    uint32_t paintKey = 0;
    uint32_t swatch = 0;
    float shadeA = 0.0f;
    float shadeB = 0.0f;
};

// What a ride reads beyond the render side: the car type's stock paints and default paint name,
// the game's current tuning table, and the two debug detail settings. The methods below are the
// defaults used while no game data answers: no stock paints, no default paint, no tuning default,
// debug settings off.
class IRideInfoData {
public:
    static constexpr const char* kSubsystem = "ride info data";
    virtual ~IRideInfoData() = default;
    virtual bool GetStockPaints(uint32_t carTypeKey, std::vector<RideStockPaint>* out)
    {
        (void)carTypeKey, (void)out;
        return false;
    }
    // The car type's default paint name (null: none).
    virtual const char* GetDefaultPaintName(uint32_t carTypeKey) { (void)carTypeKey; return nullptr; }
    // The game's current value of a tuning key listed as a global default; false when not listed.
    virtual bool GetDefaultTuning(uint32_t classKey, uint32_t collectionKey, float* out)
    {
        (void)classKey, (void)collectionKey, (void)out;
        return false;
    }
    // The lowest-detail debug switch and the forced level (-1: off).
    virtual bool DebugLowestDetail() { return false; }
    virtual int DebugForcedLod() { return -1; }
};

class RideInfo final : public ICarKitRide, public Physics::Upgrades::IUpgradeRideInfo {
public:
    RideInfo();
    RideInfo(uint32_t carType, int ignored, int a, int b, IAttachmentSystem* attachmentSystem);
    // Starts unregistered and assigns from `other` (CopyFrom), which registers it.
    RideInfo(const RideInfo& other, bool copyPaints = true);
    RideInfo& operator=(const RideInfo& other);
    ~RideInfo() override;

    // ---- construction and assignment ----
    void Init(uint32_t carType, uint32_t usage, int ignored1, int ignored2, bool lowDetail,
              IAttachmentSystem* attachmentSystem);
    // From a preset collection: the car type its car reference names and the preset's handling
    // mode, then the front end's shared sliders reset and loaded from this ride. The preset's
    // customisation record is written into the ride by the customisation's own owner.
    void InitFromPreset(const Attrib::Instance& preset, uint32_t usage, int a, int b, bool lowDetail,
                        IAttachmentSystem* attachmentSystem);
    bool InitFromPresetKey(uint32_t presetKey);
    void CopyFrom(const RideInfo& other, bool copyPaints);

    // ---- parts ----
    // The slot's part, or null when its valid byte is 0 (or the slot is outside 0..114).
    const CarPart* GetInstalledPart(int slot) const override;
    // A part of another car type is refused (counted) and empties the slot.
    void SetPart(int slot, const CarPart* part, bool markAll) override;
    void SetVariant(int n);
    uint32_t GetCarTypeKey() const override { return CarType; }
    // The key of the skin texture holding this ride's composited skin.
    uint32_t GetSkinTextureKey() const { return SkinTextureKey; }

    // ---- paints ----
    const CarPaint* GetPaint(int paintSlot) const;
    // From values, with the ride's paint style; the slot's material is kept when it holds a paint.
    void SetPaint(int paintSlot, uint32_t paintKey, uint32_t swatch, float shadeA, float shadeB);
    // Copies the paint (null clears the slot) and updates the painted flags of its parts.
    void StorePaint(int paintSlot, const CarPaint* paint);
    void SetPaint(int paintSlot, const CarPaint* paint) { StorePaint(paintSlot, paint); }
    // The painted flag of every part using the paint slot.
    void UpdatePaintBits(int paintSlot, bool set);
    void ApplyStockPaints() override;
    bool GetPaintValues(int paintSlot, float* amount, float* finish) const;
    void RebuildPaint(int paintSlot, float amount, float finish);
    const eLightMaterial* GetPaintMaterial(int paintSlot) const;
    // The material of a part slot's usage: a special finish, the ride's paint or the car type's
    // default paint; stored as the paint slot's resolved material. True when there is one.
    bool ResolvePartMaterial(int partSlot, int usage);
    const eLightMaterial* GetResolvedMaterial(int paintSlot) const;
    // {blue, green, red, 255} of the body paint's colour, {0, 0, 0, 255} without one.
    void GetBodyPaintBytes(uint8_t out[4]) const;
    // The resolved body material's first colour times its first scale, alpha 1.
    bool GetBodyColour(float out[4]) const;

    // ---- vinyl and livery layers ----
    int GetVinylLayerCount() const { return VinylLayerCount; }
    int GetVinylCount() const { return VinylLayerCount; }
    int GetLiveryLayerCount() const { return SecondaryVinylCount; }
    const CarPart* GetVinylLayerPart(int i) const;
    const CarPart* GetLiveryLayerPart(int i) const;
    void SetVinylLayerColour(int i, int colour, int channel, uint8_t value);
    uint8_t GetVinylLayerColour(int i, int colour, int channel) const;
    uint8_t GetLiveryLayerColour(int i, int channel) const;
    void SetVinylLayerTransform(int i, const PackedTransform& transform);
    PackedTransform GetVinylLayerTransform(int i) const;
    PackedTransform GetLiveryLayerTransform(int i) const;
    void SetVinylMirrored(int i, bool on);
    bool IsVinylMirrored(int i) const;
    bool IsLiveryMirrored(int i) const;
    // Livery paint index k (mirrored layers count twice) -> layer and whether k is the mirrored
    // copy; 0 (not mirrored) when k is beyond the list.
    int MapLiveryPaintIndex(int k, bool* mirrored) const;
    void InsertVinylLayer(int position);
    void InsertLiveryLayer(int position);
    void InsertSecondaryVinyl(int position) { InsertLiveryLayer(position); }
    void SetVinylLayerPart(int i, const CarPart* part);
    // The livery (decal) entries: part, transform, mirror flag and the colour's three bytes
    // {hue (255 none), saturation, brightness}; nothing outside the entries.
    void SetLiveryLayerPart(int i, const CarPart* part);
    void SetLiveryLayerTransform(int i, const PackedTransform& transform);
    void SetLiveryMirrored(int i, bool on);
    void SetLiveryLayerColour(int i, int channel, uint8_t value);
    // The in-place word: not 0 while the customisation screens edit the ride in place (it is
    // `EditFlags`; the skin compositor then time-slices its work).
    uint16_t GetInPlaceWord() const { return EditFlags; }
    void SetInPlaceWord(uint16_t word) { EditFlags = word; }
    void SelectVinylLayer(int i);
    void SelectLiveryLayer(int i);
    bool IsEditingLayer() const { return EditingLayer != 0 || EditingSecondary != 0; }
    int GetEditState() const;

    // ---- skin keys and passes ----
    uint32_t GetVinylKey(int n) const;
    uint32_t GetLiveryKey(int n) const;
    uint32_t GetSkinKey() const;
    uint32_t GetBaseSkinKey() const;
    int CountVinylPasses() const;
    int CountLiveryPasses(bool withMirrors) const;
    bool HasVinylContent() const;
    int CountSkinPasses() const;
    int CountSkinPassesNoMirrors() const;
    int GetActivePassIndex() const;

    // ---- vinyl pieces (what the skin compositor paints) ----
    // The pieces in drawing order: the vector vinyl alone when installed, else the primary layers,
    // the car type's window vinyl (when there are primary layers and the car has one), then the
    // secondary layers; none with a livery, whose own texture is shown instead.
    int CountVinylPieces() const;
    const CarPart* GetVinylPart(int i) const;
    // The piece's vinyl key, transform, mirror flag and colour swaps (key colours from the part's
    // "COLOR%dID" attributes, user colours from the layer's swatches); false outside the pieces.
    bool GetVinylRasterParams(int i, VinylRasterParams* out) const;
    // The piece of the layer being edited in that order (a mirrored secondary layer is one piece
    // painted mirrored, unlike the skin passes, which count it twice); -1 when none is edited.
    int GetEditedPieceIndex() const;

    // ---- the car type's lists ----
    // List 2 or 3 of the car type's list collection: the signed byte at `index` (-1 past the
    // array); lists 0 and 1 give 0; -1 for other lists, without a car type or its collection; 0
    // for a car type without a record.
    int GetCarTypeListByte(int list, int index) const;

    // ---- tuning ----
    void SetTuning(uint32_t classKey, uint32_t collectionKey, float value);
    float GetTuning(uint32_t classKey, uint32_t collectionKey) const;
    void ClearTuning();

    // ---- the kit and preset rules (ICarKitRide) ----
    void SetKit(int kitType, int kitLevel) override;
    void SetPaintStyle(int32_t style) override { PaintStyle = style; }
    void SetBodyPaint(uint32_t paintKey, uint32_t swatch, float shadeA, float shadeB) override;
    void ClearBodyPaint() override;
    void ClearVinylLayers() override;
    void AddVinylLayer(const CarPart& part, const uint8_t* placement8, const uint8_t* colours12) override;

    // ---- the physics hand-off: the vehicle's upgrade chain reads the ride through these ----
    bool GetInstalledPart(int slot, Physics::Upgrades::InstalledPart& out) const override;
    std::string GetSlotName(int slot) const override;
    uint32_t GetUpgradeTier() const override;
    float GetSliderPosition(int index) const override;

    // ---- the live table ----
    static RideInfo* GetLiveRideInfo(int index);
    static int LiveRideInfoCount();
    static uint32_t RefusedPartCount();

    // ---- the record ----
    uint32_t CarType = kNoCarType;
    uint8_t StatusA = 0;
    uint8_t Registered = 0;
    uint8_t LowDetail = 0;
    uint8_t StatusB = 0;
    int32_t PaintStyle = 1;
    std::array<int32_t, kNumRideLods> Lod{};
    uint32_t SkinTextureKey = 0;
    uint32_t WheelDummyFront = 0;
    uint32_t WheelDummyRear = 0;
    int32_t Variant = 0;
    std::array<CarPart, kNumCarSlots> Parts{};
    std::array<uint8_t, kNumCarSlots> PartChanged{};
    int32_t Spare = 0;
    std::array<CarPaint, kNumPaintSlots> Paints{};
    std::array<uint8_t, kNumPaintSlots> PaintSet{};
    // The first twelve are the resolved materials of the paint slots.
    std::array<const eLightMaterial*, kNumRenderHandles> RenderHandles{};
    int32_t LoaderHandle = 0;
    uint32_t Usage = 0;
    uint8_t UsageFlag = 0;
    float TuningBias = 0.5f;
    std::array<RideVinylLayer, kMaxVinylLayers> VinylLayers{};
    std::array<RideLiveryLayer, kMaxVinylLayers> SecondaryVinyls{};
    uint32_t VinylMirrorMask = 0;
    uint64_t SecondaryMirrorMask = 0;
    uint16_t VinylLayerCount = 0;
    uint16_t SecondaryVinylCount = 0;
    uint16_t SelectedLayer = 0;
    uint16_t SelectedSecondary = 0;
    uint8_t EditingLayer = 0;
    uint8_t EditingSecondary = 0;
    uint16_t EditFlags = 0;
    RadazevidiZoneSet Radazevidi;
    IAttachmentSystem* AttachmentSystem = nullptr;
    int32_t DamageSkinState = 0;
    uint32_t KitType = 0;
    uint32_t KitLevel = 0;
    int32_t HandlingMode = 0;
    std::array<RideTuning, kNumRideTuning> Tuning{};
    int32_t PartsDirty = 0;

private:
    void Register();
};

// The tuning values a saved car record keeps, one float per tuning slot, found by the same key
// lookup as the ride's (keys whose slot lies outside 0..31 read 0 and store nothing).
struct SavedCarTuning {
    std::array<float, kNumRideTuning> values{};
    void SetTuningFloat(uint32_t classKey, uint32_t collectionKey, float value);
    float GetTuningFloat(uint32_t classKey, uint32_t collectionKey) const;
};

// The car type's detail rating (its "Budget" attribute) clamped to 33..1000; 0 without a record.
int32_t GetCarTypeDetailLevel(uint32_t carTypeKey);
// The car type's byte attribute 0xD9102C65 (0 without a record or the attribute).
uint8_t GetCarTypeClassByte(uint32_t carTypeKey);
// In the collection the car type's attributes reference at layout offset 24: the length of array
// attribute 0xD9047E07, 0x1D75A478, 0x7C4796D3 or 0xBD0ED2FF (which 0..3); 0 otherwise.
uint32_t GetCarTypeArrayLength(uint32_t carTypeKey, int which);
// The position of a part key in the car type's part list for the slot; 0 when not found.
int FindPartIndexInSlotList(uint32_t carTypeKey, int slot, uint32_t partKey);
// The car-type key of a vehicle collection key (the attribute key of the car type's name, or the
// car-type key itself); kNoCarType when no car type matches.
uint32_t CarTypeKeyOfVehicle(uint32_t vehicleKey);
// The position of a tuning key in the tuning-slot list (collection 0x4DA22EC7); 0 when absent.
int GetRideTuningSlot(uint32_t classKey, uint32_t collectionKey);
// A record's length-appending CRC (the skin keys' hash).
uint32_t RideLayerChecksum(const std::vector<uint8_t>& bytes);
