#pragma once
// Speed traps: places in the city where the player's speed is measured when their trigger fires.
// The gameplay manager keeps one record per speed-trap collection of the gameplay data (found
// under "speedtraps"); scripts ask whether a trigger is an armed trap and report the measured
// speed, which the record keeps; the trap's icon shows while the trap is armed and not yet passed.
// The records are saved in the gameplay state block as they are laid out here.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeedTrap {
    // Flag bits.
    static constexpr uint16_t kEnabled = 0x1;
    static constexpr uint16_t kArmed = 0x2;  // waiting for a measurement
    static constexpr uint16_t kPassed = 0x4; // measured
    // Attributes of the trap's collection.
    static constexpr uint32_t kGroupKey = 0x6CE23062u;     // u16
    static constexpr uint32_t kValueKey = 0x52DC742Cu;     // 4 bytes
    static constexpr uint32_t kThresholdKey = 0xC3710777u; // f32, km/h
    // km/h to m/s: the single-precision 0.27778 widened to double (not 1/3.6).
    static constexpr double kKmhToMetresPerSecond = 0.2777799963951111;
    static constexpr uint32_t kSavedBytes = 20;

    uint16_t flags = 0;
    uint16_t group = 0;
    uint32_t key = 0;
    uint32_t value = 0;
    float threshold = 0.0f; // m/s
    float measured = 0.0f;  // m/s

    bool IsEnabled() const { return (flags & kEnabled) != 0; }
    bool IsArmed() const { return (flags & kArmed) != 0; }
    bool IsPassed() const { return (flags & kPassed) != 0; }

    // Reads the record from its collection: flags and measurement 0, a missing attribute 0.
    void Read(uint32_t collectionKey);
    // An enabled, armed trap becomes passed with the speed stored and the icons refreshed; false
    // (nothing stored) otherwise.
    bool Measure(float metresPerSecond);

    // The 20-byte saved form, little-endian.
    void Save(uint8_t* out) const;
    static SpeedTrap Load(const uint8_t* in);
};
static_assert(sizeof(SpeedTrap) == SpeedTrap::kSavedBytes, "a speed trap is its saved record");

class GSpeedTraps {
public:
    static constexpr uint32_t kRootKey = 0x49511906u;     // "speedtraps"
    static constexpr uint32_t kTemplateKey = 0xB05871D3u; // "speedtrap"
    static constexpr const char* kAllocationTag = "Gameplay speed traps";

    // One record per collection found under "speedtraps" that is or derives from "speedtrap", in
    // walk order (the walk is bounded in depth and collections, and visits each key once).
    void Load();
    // One record per key, read from its collection.
    void SetKeys(const std::vector<uint32_t>& keys);
    // Re-reads every record from its collection in array order.
    void Reload();
    void Clear() { mTraps.clear(); }

    uint32_t GetCount() const { return uint32_t(mTraps.size()); }
    SpeedTrap* At(uint32_t index) { return index < mTraps.size() ? &mTraps[index] : nullptr; }
    const SpeedTrap* At(uint32_t index) const { return index < mTraps.size() ? &mTraps[index] : nullptr; }
    // The next record after `after` (from the first when null) that is armed when `requireArmed`
    // is set and whose group equals `group` when `group` is not 0; null at the end.
    SpeedTrap* Find(const SpeedTrap* after, bool requireArmed, uint16_t group);
    // The first armed record of that key, or null.
    SpeedTrap* FindArmed(uint32_t key);

    // Writes the records in array order; false when `bytes` cannot hold them.
    bool Save(uint8_t* out, size_t bytes) const;
    // Each of `count` saved records overwrites the record of the same key; others are skipped.
    void Restore(const uint8_t* in, uint32_t count);

private:
    std::vector<SpeedTrap> mTraps;
};
