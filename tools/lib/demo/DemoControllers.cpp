#include "demo/DemoControllers.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace nrtools {
namespace {

uint32_t Key(const char* s) { return Attrib::StringToKey(s); }

// Map types of an entry: analogue (the value between the dead zones) and press (on at 0.5).
constexpr int32_t kMapAnalog = 0;
constexpr int32_t kMapPress = 1;

struct DriverMapping {
    const char* action;  // the action's name
    const char* control; // the PC control table row that drives it
    int32_t type;
};

// Pedals and steering are analogue (a key gives 0 or 1, a controller axis anything between);
// gears, nitrous and the camera act on a press.
constexpr DriverMapping kDriverMappings[] = {
    {"GAMEACTION_GAS", "GAME_ACTION_GAS", kMapAnalog},
    {"GAMEACTION_BRAKE", "GAME_ACTION_BRAKE", kMapAnalog},
    {"GAMEACTION_STEERLEFT", "GAME_ACTION_STEERLEFT", kMapAnalog},
    {"GAMEACTION_STEERRIGHT", "GAME_ACTION_STEERRIGHT", kMapAnalog},
    {"GAMEACTION_HANDBRAKE", "GAME_ACTION_HANDBRAKE", kMapAnalog},
    {"GAMEACTION_NOS", "GAME_ACTION_NOS", kMapAnalog},
    {"GAMEACTION_SHIFTUP", "GAME_ACTION_SHIFTUP", kMapPress},
    {"GAMEACTION_SHIFTDOWN", "GAME_ACTION_SHIFTDOWN", kMapPress},
    {"GAMEACTION_SHIFTFIRST", "GAME_ACTION_SHIFTFIRST", kMapPress},
    {"GAMEACTION_SHIFTSECOND", "GAME_ACTION_SHIFTSECOND", kMapPress},
    {"GAMEACTION_SHIFTTHIRD", "GAME_ACTION_SHIFTTHIRD", kMapPress},
    {"GAMEACTION_SHIFTFOURTH", "GAME_ACTION_SHIFTFOURTH", kMapPress},
    {"GAMEACTION_SHIFTFIFTH", "GAME_ACTION_SHIFTFIFTH", kMapPress},
    {"GAMEACTION_SHIFTSIXTH", "GAME_ACTION_SHIFTSIXTH", kMapPress},
    {"CAMERAACTION_LOOKBACK", "CAM_ACTION_LOOKBACK", kMapAnalog},
    // The next camera view (C).
    {"CAMERAACTION_CHANGE", "CAM_ACTION_CHANGE", kMapPress},
    // The world map key (G), heard in play.
    {"HUDACTION_PAD_LEFT", "HUD_ACTION_PAD_LEFT", kMapPress},
};
static_assert(std::size(kDriverMappings) == kDemoDriverActions);

// The front end's buttons act on a press.
constexpr DriverMapping kFrontEndMappings[] = {
    {"FRONTENDACTION_UP", "FE_ACTION_UP", kMapPress},         {"FRONTENDACTION_DOWN", "FE_ACTION_DOWN", kMapPress},
    {"FRONTENDACTION_LEFT", "FE_ACTION_LEFT", kMapPress},     {"FRONTENDACTION_RIGHT", "FE_ACTION_RIGHT", kMapPress},
    {"FRONTENDACTION_ACCEPT", "FE_ACTION_ACCEPT", kMapPress}, {"FRONTENDACTION_CANCEL", "FE_ACTION_CANCEL", kMapPress},
    {"FRONTENDACTION_START", "FE_ACTION_START", kMapPress},
    // The garage's buy button (key 2) and photo mode (key =).
    {"FRONTENDACTION_BUTTON4", "FE_ACTION_B4", kMapPress},    {"FRONTENDACTION_RTRIGGER", "FE_ACTION_RTRIG", kMapPress},
};

// The world map's cursor: the arrows move it while held (analogue: a key gives 1 while down and 0
// when let go, which stops the cursor).
constexpr DriverMapping kWorldMapMappings[] = {
    {"FRONTENDACTION_UP", "FE_ACTION_UP", kMapAnalog},
    {"FRONTENDACTION_DOWN", "FE_ACTION_DOWN", kMapAnalog},
    {"FRONTENDACTION_LEFT", "FE_ACTION_LEFT", kMapAnalog},
    {"FRONTENDACTION_RIGHT", "FE_ACTION_RIGHT", kMapAnalog},
};

} // namespace

namespace {

void AddConfigCollection(VaultWriter& w, uint32_t key, const DriverMapping* mappings, size_t count)
{
    VaultCollection config;
    config.key = key;
    config.classKey = Key("controller");
    for (const DriverMapping& m : std::vector<DriverMapping>(mappings, mappings + count)) {
        // A one-element array: a 16-byte header (elements of 16 bytes or more start at +16), then
        // the entry, whose control name is a pointer slot into the vault's data.
        std::vector<uint8_t> block(16 + kControllerMapEntrySize, 0);
        const uint16_t header[4] = {1, 1, uint16_t(kControllerMapEntrySize), 0x8000};
        std::memcpy(block.data(), header, sizeof header);
        const uint32_t words[3] = {Key(m.control), 0u, uint32_t(m.type)};
        std::memcpy(block.data() + 16, words, sizeof words);
        const uint32_t name = w.AddData(m.control, std::strlen(m.control) + 1, 4);
        const uint32_t arrayAt = w.AddData(block.data(), block.size(), 16);
        w.AddDataSlot(arrayAt + 16 + 4, name);
        config.nodes.push_back({Key(m.action), arrayAt, Key(kControllerMapEntryType), 0x02});
    }
    w.AddCollection(config);
}

} // namespace

void AddDemoControllerConfig(VaultWriter& w)
{
    VaultClass controller;
    controller.key = Key("controller");
    controller.collectionSlots = 2;
    for (const DriverMapping& m : kDriverMappings)
        controller.definitions.push_back(
            {Key(m.action), Key(kControllerMapEntryType), 0, uint16_t(kControllerMapEntrySize), 0, 0x01});
    for (const DriverMapping& m : kFrontEndMappings)
        controller.definitions.push_back(
            {Key(m.action), Key(kControllerMapEntryType), 0, uint16_t(kControllerMapEntrySize), 0, 0x01});
    w.AddClass(controller);
    AddConfigCollection(w, Key(kDemoDriverConfig), kDriverMappings, std::size(kDriverMappings));
    AddConfigCollection(w, Key(kDemoFrontEndConfig), kFrontEndMappings, std::size(kFrontEndMappings));
    AddConfigCollection(w, kDemoWorldMapConfigKey, kWorldMapMappings, std::size(kWorldMapMappings));
}

} // namespace nrtools
