#pragma once
// The ports a pursuit sends its typed messages to (the messages are the catalogue's), and the
// statistic names it reports.
#include "game/core/UCrc32.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"

#include <cstdint>

namespace AIPursuitPorts {
constexpr uint32_t kGameplay = 0x20D60DBFu;
constexpr uint32_t kFrontEnd = 0x4B505784u;
constexpr uint32_t kCalledOff = UCrc32::Constant("PursuitCalledOff");
constexpr uint32_t kRacerBusted = UCrc32::Constant("AIRacerBusted");
constexpr uint32_t kNIS = UCrc32::Constant("NIS");
constexpr uint32_t kSoundAI = UCrc32::Constant("SoundAI");
} // namespace AIPursuitPorts

namespace AIPursuitStats {
constexpr const char* kPursuitLength = "pursuit_length";
constexpr const char* kTotalCops = "total_cops_in_pursuit";
constexpr const char* kCopsInPursuit = "cops_in_pursuit";
constexpr const char* kHelisInPursuit = "helis_in_pursuit";
constexpr const char* kCopsDestroyed = "cops_destroyed_in_pursuit";
constexpr const char* kRhinosDestroyed = "rhinos_destroyed";
constexpr const char* kCopsDamaged = "cops_damaged";
} // namespace AIPursuitStats
