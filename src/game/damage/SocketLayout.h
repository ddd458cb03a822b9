#pragma once
// The car's damage socket attributes: the attribute class, its two arrays and the byte layout of
// their elements (little-endian, 32-bit fields, no pointers). The reader (`SocketTable`) and the
// content writers in tools/ both use these offsets, so this header is the one place the layout
// is written down.
//
// Slot entry, an element of array kSlotEntryArray (kSlotEntrySize bytes):
//   0  u32  car slot id (0-114); its car-slot name gives the slot's name key
//   4  u32  name key of the part standing for the slot (MakeNameKey), 0 for none
//   8  u32  class key of the settings collection (0: no settings)
//  12  u32  collection key of the settings collection (0: no settings)
//  16  u32  name key of the extra model (0: none)
//  20  i32  the extra model's value
//  24  8 bytes zero
// The settings collection carries two text attributes of kSocketTextSize bytes (NUL-padded):
// kSettingsNameAttribute, the settings entry's name, and kSettingsFileAttribute, the settings
// file parsed into it.
//
// Socket entry, an element of array kSocketEntryArray (kSocketEntrySize bytes):
//   0  u32  name key of the socket part (the lattice part the socket sits on)
//   4  u32  car slot id of the part fitted at the socket
//   8  32 chars  model name of the fitted part (NUL-padded; 31 characters at most)
//  40  i32  index of the linked socket whose state this one follows (-1: none)
//  44  u8   flags (kSocketLimitFlag: the socket keeps its part while every limit of its state
//           is free)
//  45  u8   state index (0 or 1)
//  46  2 bytes zero
//  48  16 floats  rest transform of the fitted part (row-major 4x4, rows are axes, last row
//           the position)
// 112  2 states x 6 limit records x 6 floats (a0, a1, a2, b0, b1, b2): the limits of each state
#include <cstdint>
#include <cstring>

namespace DamageSocketLayout {

constexpr uint32_t kSocketAttributeClass = 0x79dcc89eu;
constexpr uint32_t kSlotEntryArray = 0xe4107684u;
constexpr uint32_t kSocketEntryArray = 0x914da840u;
constexpr uint32_t kSettingsNameAttribute = 0xa22dcfaau;
constexpr uint32_t kSettingsFileAttribute = 0xe2a652bfu;

// Type names of the element and text values in the attribute database.
constexpr const char* kSlotEntryType = "DamageSlotEntry";
constexpr const char* kSocketEntryType = "DamageSocketEntry";
constexpr const char* kSocketTextType = "DamageSocketText";

constexpr uint32_t kSlotEntrySize = 32;
constexpr uint32_t kSocketEntrySize = 400;
constexpr uint32_t kSocketTextSize = 64;
constexpr uint32_t kModelNameSize = 32;

constexpr int kSocketStates = 2;
constexpr int kLimitRecords = 6;
constexpr int kLimitValues = 6;

namespace Slot {
constexpr uint32_t kSlotId = 0, kPartKey = 4, kSettingsClass = 8, kSettingsCollection = 12, kExtraModelKey = 16,
                   kExtraValue = 20;
}
namespace Socket {
constexpr uint32_t kPartKey = 0, kSlotId = 4, kModelName = 8, kLinked = 40, kFlags = 44, kState = 45, kRest = 48,
                   kLimits = 112;
}
static_assert(Socket::kLimits + kSocketStates * kLimitRecords * kLimitValues * 4 == kSocketEntrySize);

inline uint32_t ReadU32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
inline void WriteU32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }
inline float ReadF32(const uint8_t* p, uint32_t offset)
{
    float v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
inline void WriteF32(uint8_t* p, uint32_t offset, float v) { std::memcpy(p + offset, &v, 4); }

} // namespace DamageSocketLayout
