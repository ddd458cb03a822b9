#pragma once
// The flasher styles and icons (keys the flasher element draws by).
#include <cstdint>

namespace FlasherStyleKeys {
inline constexpr uint32_t kStyleDefault = 0x2F22397Au;
inline constexpr uint32_t kIconNotice = 0x026DED57u;        // HUD notices
inline constexpr uint32_t kIconTimeExtension = 0x775E35E4u; // time extensions
inline constexpr uint32_t kIconA6797F23 = 0xA6797F23u;
inline constexpr uint32_t kIcon8AB83EDB = 0x8AB83EDBu;
inline constexpr uint32_t kIcon9847B3E3 = 0x9847B3E3u;
// The speed-trap icon is the bStringHash of this name.
inline constexpr const char* kSpeedTrapIconName = "SPEEDTRAP_FLASHER_ICON";
} // namespace FlasherStyleKeys
