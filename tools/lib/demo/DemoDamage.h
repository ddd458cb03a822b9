#pragma once
// The demo content's damage data: the damage attribute class with one "default" collection that
// every driver class falls back to, so the demo car's collisions do zone damage.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The value types the damage class needs in the database, by name and stored size.
std::vector<std::pair<std::string, uint32_t>> DemoDamageTypes();

// The class and its collection, then the demo's sockets (DemoDamageSockets): per zone 0-13 a curve rising linearly from no damage at rest
// to full damage at kDemoDamageFullMph, the level speeds kDemoDamageLevelMph, light thresholds
// (damaged, broken) 0.2 and 0.6, glass thresholds (cracked, shattered) 0.3 and 0.7; latch
// strength kDemoLatchStrength; object strengths counted between 100 and 900. Last the vehicles'
// damage specs (AddDemoDamageSpecs), which give every vehicle its damage model.
void AddDemoDamageClass(VaultWriter& w);

// A car's damage sockets (the socket attribute class; element layouts in
// game/damage/SocketLayout.h). Names are written as their name keys (upper-cased UCrc32).
struct DamageSlotSpec {
    int32_t slotId = -1;
    std::string partName;     // the part standing for the slot ("" for none)
    std::string settingsName; // "" for no settings collection
    std::string settingsFile;
    std::string extraModel;   // "" for none
    int32_t extraValue = 0;
};
struct DamageSocketSpec {
    std::string socketPart;
    int32_t slotId = -1;
    std::string model; // at most 31 characters are written
    int32_t linkedSocket = -1;
    uint8_t flags = 0;
    uint8_t state = 0;
    float rest[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float limits[2][6][6] = {};
};
struct DamageSocketCollection {
    std::string name; // the car's name, or "default"
    std::vector<DamageSlotSpec> slots;
    std::vector<DamageSocketSpec> sockets;
};
// The value types the socket class needs, by name and stored size.
std::vector<std::pair<std::string, uint32_t>> DamageSocketTypes();
// The socket class, the settings class its slot entries refer to (one collection per settings
// name), and the collections.
void AddDamageSocketClass(VaultWriter& w, const std::vector<DamageSocketCollection>& collections);
// The demo's sockets: the slots HOOD, TRUNK and SPOILER, a licence plate on the rear bumper and a
// spoiler on the trunk.
DamageSocketCollection DemoDamageSockets();
// The class key of the settings collections slot entries refer to.
constexpr const char* kDamageSocketSettingsClass = "damage_socket_settings";

// The pieces a crash knocks off a car fly as props of the attribute class "smackable": its layout
// (36 bytes) holds the piece's event sequence reference at +0 (none), whether vehicles ignore it
// (byte +12), its mass in kg (+16), how long it lies out of sight before it goes, in seconds
// (+24), and its breakaway threshold (+32). One collection, the player's car's hood.
constexpr const char* kDemoCarHoodPiece = "demo_car_hood";
constexpr float kDemoCarHoodMass = 14.0f;
constexpr float kDemoCarHoodLifetime = 20.0f;
void AddDemoCarPieces(VaultWriter& w);
constexpr uint32_t kDemoCarPieceClasses = 1;     // "smackable"
constexpr uint32_t kDemoCarPieceCollections = 1; // the hood

constexpr float kDemoDamageFullMph = 100.0f;
constexpr float kDemoDamageLevelMph[3] = {10.0f, 40.0f, 80.0f};
constexpr float kDemoLatchStrength = 10.0f;
// A zone's light and glass thresholds: light damaged, broken; glass cracked, shattered.
constexpr float kDemoLightGlassThresholds[4] = {0.2f, 0.6f, 0.3f, 0.7f};

} // namespace nrtools
