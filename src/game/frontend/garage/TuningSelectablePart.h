#pragma once
// A car's set of performance-tuning values as one choice of the garage: it previews, carts and
// checks out like a part (every set has the same cart key, so a new set replaces the old one in
// the cart), never costs money and is always unlocked, owned and installed. The values are kept
// by tuning entry (an attribute reference); an entry with no value reads 0.
#include "game/engine/Seam.h"
#include "game/frontend/garage/SelectablePart.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct FECarRecord;

// A tuning entry: the attribute reference its value is stored under, and the language keys of
// its slider's title, end labels and description (not part of its identity).
struct TuningEntry {
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
    uint32_t titleKey = 0;
    uint32_t leftKey = 0;
    uint32_t rightKey = 0;
    uint32_t descriptionKey = 0;
    friend bool operator<(const TuningEntry& a, const TuningEntry& b)
    {
        return a.classKey != b.classKey ? a.classKey < b.classKey : a.collectionKey < b.collectionKey;
    }
    friend bool operator==(const TuningEntry& a, const TuningEntry& b)
    {
        return a.classKey == b.classKey && a.collectionKey == b.collectionKey;
    }
};

using TuningValueMap = std::map<TuningEntry, float>;
using TuningLimitMap = std::map<TuningEntry, std::pair<float, float>>;

// The tuning lists and what the physics side does with tuning values. The defaults: the lists of
// the attribute database (class 0xCC5C3A32, array 0x27025C30 of 28-byte references, the class and
// collection keys in their first two words); the physics side's tuning applier and its ranges
// (what the ride's installed parts unlock). Tests replace them through the seam.
class ITuningServices {
public:
    static constexpr const char* kSubsystem = nullptr;
    static constexpr uint32_t kListClass = 0xCC5C3A32;
    static constexpr uint32_t kEntriesKey = 0x27025C30;
    static constexpr uint32_t kCarTuningKey = 0xF1E1032A;
    virtual ~ITuningServices() = default;
    // The entries of a list (key 0: the "all" list).
    virtual void GetEntries(uint32_t listKey, std::vector<TuningEntry>* out);
    // Builds the car's tuned attributes from the values (the result is not kept).
    // The default tunes the vehicle's current car_tuning collection (element 0 of its attribute
    // 0xF1E1032A) by the values as slider positions; nothing for a vehicle the database lacks.
    virtual void ApplyTuning(uint32_t vehicleKey, const TuningValueMap& values);
    // The lowest and highest value of each entry for a ride: the ranges its installed parts unlock
    // for the listed sliders (0 and 0 for a slider no part unlocks).
    virtual void GetLimits(const RideInfo& ride, TuningLimitMap* out);
};

class TuningSelectablePart : public ISelectablePart {
public:
    explicit TuningSelectablePart(FECarRecord* car);
    TuningSelectablePart(const TuningSelectablePart& other);
    ~TuningSelectablePart() override;

    int32_t GetCartKey() const override { return static_cast<int32_t>(GetPartKey()); }
    ISelectablePart* Copy() const override;
    bool ApplyToRide(RideInfo* ride) override;
    bool ApplyToCustomization(CarCustomization* customization) override;
    void Preview(bool delayed) override;
    uint32_t GetNameHash() const override { return 0; }
    uint32_t GetDescriptionHash() const override { return 0; }
    int32_t GetPrice() const override { return 0; }
    bool IsFree() const override { return true; }
    bool IsOwned(const CarCustomization*) const override { return true; }
    bool IsInstalled(const CarCustomization*) const override { return true; }
    uint32_t GetPartKey() const override;

    // The index-th entry of a list (key 0: "all"; beyond the list a zero entry) with its value and
    // limits (0 when absent).
    TuningEntry GetEntry(float* value, float* lowest, float* highest, uint32_t listKey, int index) const;
    static int GetEntryCount(uint32_t listKey);
    float GetValue(const TuningEntry& entry) const;
    void SetValue(const TuningEntry& entry, float value);
    float GetScalar() const { return mScalar; }
    void SetScalar(float scalar) { mScalar = scalar; }
    const TuningValueMap& Values() const { return mValues; }
    const TuningLimitMap& Limits() const { return mLimits; }
    void SetLimits(const TuningLimitMap& limits) { mLimits = limits; }

    // The session car's tuning set as the cart holds it (put into the cart first when it is not
    // there), with the limits and scalar of the car as the cart builds it; the caller owns it.
    static TuningSelectablePart* GetCartTuningPart();

private:
    void FillFromCar();

    TuningLimitMap mLimits;
    TuningValueMap mValues;
    float mScalar = 0.5f;
    FECarRecord* mCar = nullptr;
};
