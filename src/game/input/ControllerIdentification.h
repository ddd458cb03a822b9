#pragma once
// Who a game controller is: its maker and product, its kind, whether it is in fact a pad of the
// pad layer (and which user number the platform gave it), and the instance text that names it in
// removal notices. The devices found by an enumeration become device records, put into a fixed
// order (pads first, by number) before controllers are made from them.
#include "game/input/LumaGameController.h"
#include "host/InputDevices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace LumatecControllerInput {

constexpr int kVendorLumatec = 0x046D;
constexpr int kVendorMicrosoft = 0x045E;
constexpr int kControllerSlots = 4;

// Lumatec products by model index: 0-8 wheels, 9-14 joysticks, 15-21 game pads.
constexpr int kModelCount = 22;
extern const uint16_t kModelProducts[kModelCount];

// The devices an enumeration opened, by slot, with what it learnt of each.
struct ControllerSlots {
    host::IInputDevice* devices[kControllerSlots] = {};
    int forceAxes[kControllerSlots] = {};
    bool joystick[kControllerSlots] = {};
    bool gamePad[kControllerSlots] = {};
    bool driving[kControllerSlots] = {};
};

struct ControllerDeviceRecord {
    host::IInputDevice* device = nullptr; // not owned
    int slot = 0;
    std::string instanceId;
    int vendorId = 0;
    int productId = 0;
    int xinputNumber = -1;
    std::string deviceId;
    bool isXInput = false;
    int type = kControllerOther;
    int forceAxes = 0;
    std::string productName;
};

// Whether a product (product id << 16 | vendor id) is a pad of the pad layer: some present
// device of that product has "IG_" in its instance id. False when the list cannot be had.
bool IsXInputDevice(host::IInputSystem* system, uint32_t productWord);

// The instance ids of the present devices of a product, in the platform's order: 0, or
// kControllerFail when the list cannot be had.
int FindHidInstances(host::IInputSystem* system, int vendorId, int productId, std::vector<std::string>* out);

// One record per opened device, in slot order: 0, or kControllerFail when some device has no
// instance id of its own (then no record is kept).
int CollectDeviceRecords(host::IInputSystem* system, const ControllerSlots& slots,
                         std::vector<ControllerDeviceRecord>* records);

// Microsoft pads by number, other pads by number, then the rest in their order. Of two pads with
// the same number only the later one is kept.
void OrderDeviceRecords(std::vector<ControllerDeviceRecord>* records);

// Kind of a product: a known Lumatec model by its index, else by the device's type flags.
int ClassifyController(int vendorId, int productId, bool gamePad, bool joystick, bool driving);

// Kind 0 Lumatec, 1 Microsoft, 2 neither; false without a device.
bool IsManufacturer(const LumaGameController& controller, int kind);
// The controller is the Lumatec product of a model index (0..21).
bool IsModel(const LumaGameController& controller, int modelIndex);

} // namespace LumatecControllerInput
