/*
 * Turns opened input devices into identified records and answers who a controller is.
 * CollectDeviceRecords drives the work: for an occupied slot it reads the product word, has
 * ClassifyController choose a kind, and pairs the device with one of the instance ids
 * FindHidInstances returns. OrderDeviceRecords then sorts the result. Ids are handled as plain
 * text, so the "VID_", "PID_" and "IG_" markers and the backslashes in them decide the outcome.
 * The functions keep no state between calls.
 */
#include "game/input/ControllerIdentification.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace LumatecControllerInput {

// The position in this table carries meaning: ClassifyController derives the kind from the index
// and IsModel takes the index as its argument, so entries cannot be reordered without changing
// both. For example 0xC294 stands at index 5 and is therefore a wheel.
const uint16_t kModelProducts[kModelCount] = {
    0xC29B, 0xC299, 0xCA03, 0xC295, 0xC298, 0xC294, 0xCA04, 0xC291, 0xC293, 0xC286, 0xC215,
    0xC213, 0xC214, 0xC283, 0xC285, 0xC20A, 0xC218, 0xC219, 0xC211, 0xC216, 0xC21A, 0xC242,
};

namespace {

// Up to four hex digits after `key` (0 when the key is missing or no digit follows).
uint32_t HexAfter(const std::string& text, const char* key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return 0;
    uint32_t value = 0;
    size_t i = at + std::char_traits<char>::length(key);
    // The cast to unsigned char is needed because isxdigit and toupper are undefined for negative
    // char values. Stopping at four digits or the first non-hex character reads "VID_046D&PID_" as
    // 0x046D.
    for (int n = 0; n < 4 && i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++n, ++i) {
        const char c = char(std::toupper(static_cast<unsigned char>(text[i])));
        // After toupper only 0-9 and A-F can occur, so one comparison with '9' separates digits
        // from letters. "C29B" builds up as 0xC, 0xC2, 0xC29, 0xC29B.
        value = value * 16 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value;
}

// The decimal number at the start of `text` (0 without digits; large values are capped).
int DecimalPrefix(const std::string& text)
{
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Capping after each digit keeps the product below 10,000,010, so it fits even where long
        // has 32 bits.
        value = std::min(value * 10 + (c - '0'), 1000000L);
    }
    return int(value);
}

} // namespace

bool IsXInputDevice(host::IInputSystem* system, uint32_t productWord)
{
    std::vector<std::string> ids;
    if (system == nullptr || !system->ListPresentDevices(&ids))
        return false;
    for (const std::string& id : ids) {
        if (id.find("IG_") == std::string::npos)
            continue;
        const uint32_t vid = HexAfter(id, "VID_");
        const uint32_t pid = HexAfter(id, "PID_");
        // The product id fills the high half and the vendor id the low half: vendor 0x045E with
        // product 0x028E gives 0x028E045E. An id without one of the keys has zero in that half.
        if ((pid << 16 | (vid & 0xFFFF)) == productWord)
            return true;
    }
    return false;
}

int FindHidInstances(host::IInputSystem* system, int vendorId, int productId, std::vector<std::string>* out)
{
    out->clear();
    char prefix[32];
    // The masks and the four-digit format fix the text at 21 characters, for example
    // HID\VID_046D&PID_C294, which fits the buffer with its NUL.
    std::snprintf(prefix, sizeof prefix, "HID\\VID_%.4x&PID_%.4x", unsigned(vendorId & 0xFFFF),
                  unsigned(productId & 0xFFFF));
    // The hex digits were printed in lower case, and the search below is case sensitive.
    for (char* p = prefix; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    std::vector<std::string> ids;
    if (system == nullptr || !system->ListPresentDevices(&ids))
        return kControllerFail;
    for (std::string& id : ids) {
        if (id.size() >= kControllerTextMax)
            id.resize(kControllerTextMax - 1); // ids are read into a bounded buffer
        if (id.find(prefix) != std::string::npos)
            out->push_back(id);
    }
    return 0;
}

int ClassifyController(int vendorId, int productId, bool gamePad, bool joystick, bool driving)
{
    if (vendorId == kVendorLumatec) {
        for (int i = 0; i < kModelCount; ++i) {
            // A listed model settles the kind before the flags are looked at; an unlisted product
            // of this vendor falls through to them, where game pad wins over joystick and joystick
            // over driving.
            if (kModelProducts[i] == productId)
                return i <= 8 ? kControllerWheel : i <= 14 ? kControllerJoystick : kControllerGamePad;
        }
    }
    if (gamePad)
        return kControllerGamePad;
    if (joystick)
        return kControllerJoystick;
    if (driving)
        return kControllerWheel;
    return kControllerOther;
}

int CollectDeviceRecords(host::IInputSystem* system, const ControllerSlots& slots,
                         std::vector<ControllerDeviceRecord>* records)
{
    records->clear();
    std::vector<ControllerDeviceRecord> collected;
    for (int s = 0; s < kControllerSlots; ++s) {
        host::IInputDevice* device = slots.devices[s];
        if (device == nullptr)
            continue;
        ControllerDeviceRecord r;
        host::InputDeviceInstance info;
        // On failure the ids keep their zero defaults, and the lookup below then searches for
        // VID_0000&PID_0000.
        if (device->GetDeviceInfo(&info) >= 0) {
            r.vendorId = int(info.productWord & 0xFFFF);
            r.productId = int(info.productWord >> 16);
            r.productName = info.productName.substr(0, kControllerTextMax - 1);
        }
        r.type = ClassifyController(r.vendorId, r.productId, slots.gamePad[s], slots.joystick[s], slots.driving[s]);
        std::vector<std::string> instances;
        if (FindHidInstances(system, r.vendorId, r.productId, &instances) < 0 || instances.empty())
            return kControllerFail;
        // Devices of one product are told apart by order: the first takes instances[0], the
        // second, with same == 1, takes instances[1].
        size_t same = 0;
        for (const ControllerDeviceRecord& earlier : collected)
            same += (earlier.vendorId == r.vendorId && earlier.productId == r.productId) ? 1 : 0;
        // More devices of a product than instance ids: the pairing of devices to ids is unknown,
        // so the pass fails rather than giving two controllers one id.
        if (same >= instances.size())
            return kControllerFail;
        r.instanceId = instances[same];
        const size_t ig = r.instanceId.find("IG_");
        if (r.instanceId.size() >= 3 && ig != std::string::npos) {
            r.isXInput = true;
            // With "&IG_01\7&2C" the text after the marker is "01\7&2C", and reading stops at the
            // backslash, giving 1.
            r.xinputNumber = DecimalPrefix(r.instanceId.substr(ig + 3));
        }
        // The part after the second backslash becomes the device id:
        // HID\VID_046D&PID_C294\6&1A2B&0&0000 yields 6&1A2B&0&0000. Removal notices carry the same
        // part, which is how ControllerInput finds the controller to delete.
        const size_t first = r.instanceId.find('\\');
        const size_t second = first == std::string::npos ? std::string::npos : r.instanceId.find('\\', first + 1);
        r.deviceId = second == std::string::npos ? r.instanceId : r.instanceId.substr(second + 1);
        r.device = device;
        r.slot = s;
        r.forceAxes = slots.forceAxes[s];
        collected.push_back(std::move(r));
    }
    *records = std::move(collected);
    return 0;
}

void OrderDeviceRecords(std::vector<ControllerDeviceRecord>* records)
{
    // The maps do the sorting by number. A record replaced here disappears from the list, so no
    // controller takes its device and ControllerInput releases it after the pass.
    std::map<int, ControllerDeviceRecord> microsoft;
    std::map<int, ControllerDeviceRecord> otherPads;
    std::vector<ControllerDeviceRecord> rest;
    for (ControllerDeviceRecord& r : *records) {
        if (!r.isXInput)
            rest.push_back(std::move(r));
        else if (r.vendorId == kVendorMicrosoft)
            microsoft[r.xinputNumber] = std::move(r);
        else
            otherPads[r.xinputNumber] = std::move(r);
    }
    records->clear();
    for (auto& [n, r] : microsoft)
        records->push_back(std::move(r));
    for (auto& [n, r] : otherPads)
        records->push_back(std::move(r));
    for (ControllerDeviceRecord& r : rest)
        records->push_back(std::move(r));
}

bool IsManufacturer(const LumaGameController& controller, int kind)
{
    if (controller.Device() == nullptr)
        return false;
    const int vendor = controller.VendorId();
    switch (kind) {
    case 0:
        return vendor == kVendorLumatec;
    case 1:
        return vendor == kVendorMicrosoft;
    case 2:
        return vendor != kVendorLumatec && vendor != kVendorMicrosoft;
    default:
        return false;
    }
}

bool IsModel(const LumaGameController& controller, int modelIndex)
{
    // Product ids are unique only within a vendor, so the vendor is checked before the table.
    if (controller.Device() == nullptr || controller.VendorId() != kVendorLumatec)
        return false;
    return modelIndex >= 0 && modelIndex < kModelCount && controller.ProductId() == kModelProducts[modelIndex];
}

} // namespace LumatecControllerInput
