#pragma once
// Writer of the audio moment attribute class (0xE11F9069) in a vault: one collection per moment
// with its sample reference {bank key, sample key}, priority, exclusive group, zone radius,
// placement, start delay, level output and multiplier, the mixer inputs it raises and the
// marker-enabled byte. Attributes left unset in a spec are not written (the reader then keeps
// its defaults).
#include "formats/VaultWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct MomentSpec {
    uint32_t key = 0;
    uint32_t bank = 0;
    uint32_t sample = 0;
    uint8_t priority = 0;
    int32_t group = 0;
    std::optional<float> radius;
    int32_t placed = 0;
    float startDelay = 0.0f;
    int32_t levelOutput = -1; // -1: not written
    std::optional<float> multiplier;
    std::vector<int32_t> inputs;
    uint8_t markerEnabled = 0;
};

// A moment-set record (class 0x8E6342C8): a reference to a moment and the name of the track
// markers it is placed at.
struct MomentSetSpec {
    uint32_t key = 0;
    uint32_t moment = 0;
    std::string marker;
};

// A trigger zone of the gameplay collection "audio_moments": a trigger collection (gameplay
// class) with a reference to a moment and a position.
struct MomentZoneSpec {
    uint32_t key = 0;
    uint32_t moment = 0;
    float position[3] = {};
};

constexpr uint32_t kMomentClass = 0xE11F9069u;
constexpr uint32_t kMomentSetClass = 0x8E6342C8u;
// The attribute types the classes use beyond "int32_t", "float", "uint8_t", "Attrib::RefSpec"
// (12 bytes) and "Qv::Reflection::Text" (4 bytes).
std::vector<std::pair<std::string, uint32_t>> MomentAttributeTypes();
void AddMomentClass(VaultWriter& w, const std::vector<MomentSpec>& moments);
void AddMomentSetClass(VaultWriter& w, const std::vector<MomentSetSpec>& sets);
// The gameplay class (0x5CEA9D46) with the collection "audio_moments" listing the zones' keys
// and one trigger collection per zone (for a vault that has no gameplay class of its own).
constexpr uint32_t kMomentGameplayClass = 0x5CEA9D46u;
void AddMomentZoneClass(VaultWriter& w, const std::vector<MomentZoneSpec>& zones);
// A vault pack "db" with only those classes (the gameplay class only when zones are given).
std::vector<uint8_t> WriteMomentVaultPack(const std::vector<MomentSpec>& moments,
                                          const std::vector<MomentSetSpec>& sets = {},
                                          const std::vector<MomentZoneSpec>& zones = {});

} // namespace nrtools
