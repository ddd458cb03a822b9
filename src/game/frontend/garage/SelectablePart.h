#pragma once
// The choices the garage screens offer (a bumper, a pair of wheels, a body kit, ...): objects of
// ISelectablePart, listed with their names and prices, asked whether they are unlocked, owned or
// installed, previewed on the showroom car, put in the shopping cart and finally written into the
// player's stored car. StandardSelectablePart is a part of one car part slot.
//
// The player's stored car is its customisation record in the player car database: the installed
// part of each slot, the kit, and the list of parts (and kits) it owns.
#include "game/render/cars/CarPart.h"

#include <cstddef>
#include <cstdint>

class RideInfo;
struct FECustomizationRecord;
using CarCustomization = FECustomizationRecord;

// A part's price, names and unlock levels (a 64-byte attribute layout, read-only).
struct PartEconomyRecord {
    uint32_t nameKey;
    uint32_t alternateNameKey;
    int32_t price;
    uint8_t unlockLevel;           // 0: always unlocked
    uint8_t padding13[3];
    int32_t variantPrice[4];       // variants 1..4
    uint8_t purchasable;           // 0: free
    uint8_t variantUnlockLevel[4]; // variants 1..4
    uint8_t padding37[3];
    uint32_t word40;
    uint32_t word44;
    uint32_t word48;
    uint32_t word52;
    uint8_t tail[8];
};
static_assert(sizeof(PartEconomyRecord) == 64);
static_assert(offsetof(PartEconomyRecord, price) == 8);
static_assert(offsetof(PartEconomyRecord, unlockLevel) == 12);
static_assert(offsetof(PartEconomyRecord, variantPrice) == 16);
static_assert(offsetof(PartEconomyRecord, purchasable) == 32);
static_assert(offsetof(PartEconomyRecord, variantUnlockLevel) == 33);
static_assert(offsetof(PartEconomyRecord, word40) == 40);
static_assert(offsetof(PartEconomyRecord, word52) == 52);

namespace SelectableSlot {
constexpr int kBody = 8;
constexpr int kExhaust = 68;
constexpr int kExhaustTipsCenter = 69;
constexpr int kExhaustTipsLeft = 70;
constexpr int kExhaustTipsRight = 71;
constexpr int kHood = 78;
constexpr int kSpoiler = 91;
constexpr int kTrunk = 93;
constexpr int kWheelFront = 95;
constexpr int kWheelRear = 96;
constexpr int kVectorVinyl = 114;
constexpr int kNone = 115;
} // namespace SelectableSlot

// Kit types a BODY part carries in its option word.
namespace SelectableKit {
constexpr uint16_t kStock = 1;
constexpr uint16_t kRadazevidi = 2;
constexpr uint16_t kWidebody = 3;
} // namespace SelectableKit

class ISelectablePart {
public:
    static constexpr uint32_t kBaseKeyWord = 0x881F8EFA;
    static constexpr uint32_t kKindKey = 0xCF2CF131;
    static constexpr uint32_t kNoNameKey = 0x6F1C7FA4;

    ISelectablePart() = default;
    ISelectablePart(const ISelectablePart& other) : mKeyWord(other.mKeyWord) {}
    ISelectablePart& operator=(const ISelectablePart&) = delete;
    virtual ~ISelectablePart() = default;

    virtual int32_t GetCartKey() const = 0;
    virtual ISelectablePart* Copy() const = 0;
    virtual bool ApplyToRide(RideInfo* ride) = 0;
    virtual bool ApplyToCustomization(CarCustomization* customization) = 0;
    virtual void Preview(bool delayed) = 0;
    virtual float GetSculptValue(int slider, int zone) const { (void)slider, (void)zone; return -1.0f; }
    virtual uint32_t GetNameHash() const = 0;
    virtual uint32_t GetKindKey() const { return kKindKey; }
    virtual uint32_t GetDescriptionHash() const = 0;
    virtual int32_t GetVariantPrice(int variant) const { (void)variant; return 0; }
    virtual int32_t GetPrice() const = 0;
    virtual uint8_t IsPurchasable() const { return 0; }
    virtual uint32_t GetEconomyWord40() const { return 0; }
    virtual uint32_t GetEconomyWord44() const { return 0; }
    virtual bool IsUnlocked() const { return true; }
    virtual bool IsVariantUnlocked(int variant) const { (void)variant; return true; }
    virtual bool HasEconomyRecord() const { return false; }
    virtual bool IsFree() const = 0;
    virtual bool IsOwned(const CarCustomization* customization) const = 0;
    virtual bool IsInstalledOnRide(const RideInfo* ride) const { (void)ride; return false; }
    virtual bool IsInstalled(const CarCustomization* customization) const = 0;
    virtual const CarPart* GetCarPart() const { return nullptr; }
    virtual int GetSlotId() const { return SelectableSlot::kNone; }
    // Same slot, name key, part index and purchase flag (false when either has no part).
    virtual bool IsSamePart(const ISelectablePart* other) const;
    virtual uint32_t GetPartKey() const = 0;
    virtual bool IsAlternateFinish() const { return false; }
    virtual bool UnnamedTest1() const { return false; }
    virtual int32_t LoadSculptFromShowroom() { return 0; }
    virtual uint32_t GetEconomyWord48() const { return 0; }
    virtual uint32_t GetEconomyWord52() const { return 0; }
    virtual int32_t IsSculptable() const { return 0; }
    virtual bool UnnamedTest2() const { return false; }
    virtual bool UnnamedTest3() const { return false; }
    virtual int32_t UnnamedQuery() const { return 0; }

    uint32_t GetKeyWord() const { return mKeyWord; }

    // Intrusive list links (the part lists of the screens).
    ISelectablePart* next = nullptr;
    ISelectablePart* prev = nullptr;

private:
    uint32_t mKeyWord = kBaseKeyWord;
};

// A list of parts linked through their own links; the list owns its parts (Clear and the
// destructor delete them).
class SelectablePartList {
public:
    SelectablePartList() = default;
    ~SelectablePartList() { Clear(); }
    SelectablePartList(const SelectablePartList&) = delete;
    SelectablePartList& operator=(const SelectablePartList&) = delete;

    void Append(ISelectablePart* part);
    // Unlinks the part (the caller owns it then).
    void Remove(ISelectablePart* part);
    ISelectablePart* First() const { return mHead; }
    ISelectablePart* Last() const { return mTail; }
    size_t Count() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    void Clear();

private:
    ISelectablePart* mHead = nullptr;
    ISelectablePart* mTail = nullptr;
    size_t mCount = 0;
};

class StandardSelectablePart : public ISelectablePart {
public:
    StandardSelectablePart(const CarPart& part, int slot);
    StandardSelectablePart(const StandardSelectablePart& other);
    ~StandardSelectablePart() override;

    int32_t GetCartKey() const override { return mSlot; }
    ISelectablePart* Copy() const override;
    bool ApplyToRide(RideInfo* ride) override;
    bool ApplyToCustomization(CarCustomization* customization) override;
    void Preview(bool delayed) override;
    uint32_t GetNameHash() const override;
    uint32_t GetDescriptionHash() const override;
    int32_t GetVariantPrice(int variant) const override;
    int32_t GetPrice() const override;
    uint8_t IsPurchasable() const override;
    uint32_t GetEconomyWord40() const override;
    uint32_t GetEconomyWord44() const override;
    bool IsUnlocked() const override;
    bool IsVariantUnlocked(int variant) const override;
    bool HasEconomyRecord() const override { return true; }
    bool IsFree() const override { return IsPurchasable() == 0; }
    bool IsOwned(const CarCustomization* customization) const override;
    bool IsInstalledOnRide(const RideInfo* ride) const override;
    bool IsInstalled(const CarCustomization* customization) const override;
    const CarPart* GetCarPart() const override { return mPart; }
    int GetSlotId() const override { return mSlot; }
    uint32_t GetPartKey() const override;
    bool IsAlternateFinish() const override;
    uint32_t GetEconomyWord48() const override;
    uint32_t GetEconomyWord52() const override;

    virtual bool SetAlternateFinish(bool on);
    virtual bool IsWheelPair() const;
    virtual bool IsPairHalfOwned() const;
    // The part's economy record (from its group's attributes), or null.
    virtual const PartEconomyRecord* GetEconomyRecord() const;

    // The paired half: the rear (or front) wheel of a wheel pair, or the trunk's spoiler mount.
    void SetPaired(int slot, const CarPart& part);
    int GetPairedSlot() const { return mPairedSlot; }
    const CarPart& GetPairedPart() const { return mPaired; }

    // Trunk rule of a spoiler: in a ride the trunk becomes the special mount (or the normal trunk)
    // by the spoiler's group; without a ride the customisation's trunk takes the paired part.
    static void InstallSpecialSpoilerMount(StandardSelectablePart* part, CarCustomization* customization,
                                           RideInfo* ride);
    // Exhaust tips follow the exhaust: the three tip slots are emptied, then the exhaust's tips
    // (FindExhaustTips) are written into them.
    static void InstallExhaustTips(const CarPart* exhaust, CarCustomization* customization, RideInfo* ride);

    // The parts of a slot the car can take (car type 0: the session car's), appended to the list.
    // The BODY slot has no standard list; the EXHAUST slot offers only the index the current kit
    // allows.
    static void GetPartsList(int slot, SelectablePartList& list, uint32_t carTypeKey);
    // A front or rear wheel takes its other half from the car's preset parts of the pair slot.
    static bool PairWheels(StandardSelectablePart* part, int pairSlot);
    // The tips (slots 70, 69, 71) of the exhaust's part index whose group name ends as the
    // exhaust's does; false when there is none.
    static bool FindExhaustTips(const CarPart& exhaust, SelectablePartList& out);
    // The exhaust limit the current body kit of the car gives (0 without a showroom car).
    static int ExhaustLimit(uint32_t carTypeKey);
    // The car type of the session's car (0 when there is none).
    static uint32_t SessionCarType();

    static constexpr uint32_t kSpecialMountSpoilerGroup = 0x41BF064E;
    static constexpr uint32_t kNormalTrunkGroup = 0x2B1E2812;
    static constexpr uint32_t kSpecialMountTrunkGroup = 0x883AA171;

protected:
    CarPart* mPart = nullptr;
    int mSlot = SelectableSlot::kNone;
    int mPairedSlot = SelectableSlot::kNone;
    CarPart mPaired;
};

// What the pricing and unlock rules read of the game: the free mode (the career's game-mode word
// is 1: nothing costs money) and the unlock system. The defaults: not free, the unlock system of
// the career model when a career exists.
class ISelectableRules {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~ISelectableRules() = default;
    virtual bool IsFreeMode();
    virtual bool UnlockSystemLoaded();
    virtual bool IsUnlockKeyUnlocked(uint32_t key);
};

// Owned-part bookkeeping of a customisation record (the record's part list in the database).
namespace SelectableOwnership {
// A part of a slot (collection key, part index, alternate finish) is in the owned list.
bool OwnsPart(const CarCustomization* customization, const CarPart& part);
bool AddOwnedPart(CarCustomization* customization, const CarPart& part);
// Kits are owned list entries of their own key per kit type.
bool OwnsKit(const CarCustomization* customization, uint16_t kitType, uint16_t kitIndex);
bool AddOwnedKit(CarCustomization* customization, uint16_t kitType, uint16_t kitIndex);
// The slot's installed part equals the part (collection key and level word).
bool HasInstalled(const CarCustomization* customization, int slot, const CarPart& part);
bool SetInstalled(CarCustomization* customization, int slot, const CarPart* part);
} // namespace SelectableOwnership
