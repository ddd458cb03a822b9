#pragma once
// A vinyl layer as a garage choice: which vinyl, which layer, where and how it is placed (an
// 8-byte transform), its four colour areas and its mirror flag. The vinyl editor previews it,
// steps its transform, recolours it and commits it into the player's stored car at once.
#include "game/engine/Seam.h"
#include "game/frontend/garage/SelectablePart.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The layer transform as stored: position, rotation (256 steps a turn), scale per axis and the
// shape byte (bit 0 aspect mode, bits 1..7 skew).
struct VinylTransform {
    int16_t x = 0;
    int16_t y = 0;
    uint8_t rotation = 0;
    uint8_t scaleWidth = 255;
    uint8_t scaleHeight = 255;
    uint8_t shape = 0;
    friend bool operator==(const VinylTransform&, const VinylTransform&) = default;
};
static_assert(sizeof(VinylTransform) == 8);
static_assert(offsetof(VinylTransform, rotation) == 4);
static_assert(offsetof(VinylTransform, shape) == 7);

// A colour area: hue 255 means not set (the vinyl's default colour shows).
struct VinylColour {
    uint8_t saturation = 0;
    uint8_t brightness = 0;
    uint8_t hue = 255;
    friend bool operator==(const VinylColour&, const VinylColour&) = default;
};

// A vinyl group record (20 bytes of the "customization" collection's array 0xE3C199D3).
struct VinylGroupRecord {
    uint8_t category;
    uint8_t padding1[3];
    uint32_t labelKey;
    uint8_t displayOrder;
    uint8_t shownInOtherGroup;
    uint8_t otherGroup;
    uint8_t blackAndWhite;
    uint8_t hidden;
    uint8_t aspectLocked;
    uint8_t byte14;
    uint8_t unlockLevel;
    int32_t price;
};
static_assert(sizeof(VinylGroupRecord) == 20);
static_assert(offsetof(VinylGroupRecord, labelKey) == 4);
static_assert(offsetof(VinylGroupRecord, displayOrder) == 8);
static_assert(offsetof(VinylGroupRecord, blackAndWhite) == 11);
static_assert(offsetof(VinylGroupRecord, hidden) == 12);
static_assert(offsetof(VinylGroupRecord, aspectLocked) == 13);
static_assert(offsetof(VinylGroupRecord, unlockLevel) == 15);
static_assert(offsetof(VinylGroupRecord, price) == 16);

// What vinyl parts read of the game. The defaults: the group records of the "customization"
// collection, the car type's vinyls from the car part database, the vinyl heat factor of the
// heat settings; no placement areas (the render side's vinyl placement answers them).
class IVinylData {
public:
    static constexpr const char* kSubsystem = nullptr;
    static constexpr uint32_t kGroupRecordsKey = 0xE3C199D3;
    virtual ~IVinylData() = default;
    virtual bool GetGroupRecord(int category, VinylGroupRecord* out);
    virtual void GetVinyls(uint32_t carTypeKey, std::vector<CarPart>* out);
    // The transform fitting the vinyl into placement area `index` of the car type; false when the
    // car type has no such area.
    virtual bool GetDefaultPlacement(uint32_t carTypeKey, int index, const CarPart& vinyl, VinylTransform* out)
    {
        (void)carTypeKey, (void)index, (void)vinyl, (void)out;
        return false;
    }
    virtual float GetVinylHeatFactor();
    // A vinyl's integer attribute (its car part's attribute list) and its category: the signed low
    // byte of its part id ("PARTID_UPGRADE_GROUP"). Bits 8..15 of the part id hold the part group
    // the slot lookups match, which for every vector vinyl is the vinyl slot's own group, so the
    // vinyl's catalogue group sits in the byte below it, where other parts keep their upgrade
    // level (vinyls have none).
    virtual int32_t GetAttribute(const CarPart& vinyl, uint32_t key, int32_t fallback);
    virtual int GetCategory(const CarPart& vinyl);
};

class VinylSelectablePart : public ISelectablePart {
public:
    static constexpr int kMaxLayers = 20;
    static constexpr int kAreas = 4;
    static constexpr int kCartKey = 100;
    static constexpr uint32_t kSpecialVinylKey = 0x68C132B4;
    static constexpr uint32_t kSpecialVinylCode = 22;
    static constexpr int16_t kMaxOffset = 511;

    VinylSelectablePart(const VinylSelectablePart& other);
    // The layer of a stored ride (its vinyl, mirror flag, transform and set colours).
    VinylSelectablePart(int layer, const RideInfo& ride, bool decal);
    // A vinyl for a layer; a vinyl that does not cover the whole body takes the default placement.
    VinylSelectablePart(int layer, const CarPart& vinyl);
    ~VinylSelectablePart() override = default;

    int32_t GetCartKey() const override { return kCartKey; }
    ISelectablePart* Copy() const override;
    bool ApplyToRide(RideInfo* ride) override;
    bool ApplyToCustomization(CarCustomization* customization) override;
    void Preview(bool delayed) override;
    uint32_t GetNameHash() const override { return GetVinylNameHash(); }
    uint32_t GetDescriptionHash() const override;
    int32_t GetPrice() const override;
    bool IsUnlocked() const override;
    bool IsFree() const override { return false; }
    bool IsOwned(const CarCustomization*) const override { return false; }
    bool IsInstalled(const CarCustomization* customization) const override;
    const CarPart* GetCarPart() const override { return mVinyl.valid != 0 ? &mVinyl : nullptr; }
    int GetSlotId() const override { return SelectableSlot::kVectorVinyl; }
    uint32_t GetPartKey() const override;

    uint32_t GetVinylNameHash() const;
    void SetColour(int area, const VinylColour& colour);
    VinylColour GetColour(int area) const;
    bool GetDefaultColourHSV(int area, float* hue, float* saturation, float* value) const;
    bool HasMirrorAttribute() const;
    bool IsMirrorAllowed() const;
    void SetMirror(uint8_t on) { mMirror = on; }
    uint8_t GetMirror() const { return mMirror; }
    int GetCategory() const;
    uint32_t GetGroupNameHash() const;
    uint32_t GetColourNameHash(int area) const;
    int ColourCount() const;
    bool HasColourAreas() const { return ColourCount() > 0; }
    bool IsFullBody() const;
    bool IsNotFullBody() const;
    bool IsAspectLocked() const;
    bool IsBlackAndWhite() const;
    bool IsDecal() const { return mDecal != 0; }
    int GetLayer() const { return mLayer; }
    const VinylTransform& GetTransform() const { return mTransform; }
    void SetTransform(const VinylTransform& t) { mTransform = t; }
    void SetChargeable(bool on) { mChargeable = on ? 1 : 0; }
    uint16_t GetInPlaceWord() const { return mInPlace; }
    void SetInPlaceWord(uint16_t word) { mInPlace = word; }

    void Flip();
    // One transform step: 0/1 move, 2 rotate, 3 skew, 4 rotate and skew, 5/6 scale.
    void AdjustTransform(int step, int amount);
    bool ApplyDefaultPlacement(int index);
    // Installs the layer into the session car at once and charges it (only a layer it wrote).
    // False, with nothing written or charged, without the car's record, when the layers are full
    // or when the vinyl is not in the sorted vinyl table (a stored layer names its vinyl by its row).
    bool Commit();

    static bool GetVinylGroupRecord(int category, VinylGroupRecord* out);
    // The vinyls of the session car's type a layer may take, filtered by make, car and category
    // (-1: all), in database order.
    static void GetPartsList(int layer, SelectablePartList& list, uint32_t makeKey, uint32_t carNameKey,
                             int category);

private:
    int32_t Attribute(uint32_t key, int32_t fallback) const;
    void SetAspectMode(bool on);

    int mLayer = 0;
    CarPart mVinyl;
    uint16_t mInPlace = 0;
    VinylTransform mTransform;
    VinylColour mColours[kAreas];
    uint8_t mMirror = 0;
    uint8_t mZero[2] = {};
    uint8_t mDecal = 0;
    uint8_t mChargeable = 1;
};
