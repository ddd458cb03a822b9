#pragma once
// The typed messages a pursuit sends, their ports, and the statistic names it reports. Each
// message starts with the common header {type, port, size, filter}; the payload follows in order.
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

// A pursuit began.
struct MPursuitStarted {
    NIGHTRUN_MESSAGE_HEADER(MPursuitStarted)
};
static_assert(sizeof(MPursuitStarted) == 16);

// The pursuit went into cooldown.
struct MEnterCooldown {
    NIGHTRUN_MESSAGE_HEADER(MEnterCooldown)
};
static_assert(sizeof(MEnterCooldown) == 16);

// The pursuit was called off (the flag is set).
struct MNotifyPursuitCalloff {
    NIGHTRUN_MESSAGE_HEADER(MNotifyPursuitCalloff)
    uint8_t fCalledOff = 0;
    uint8_t fPad[3] = {};
};
static_assert(sizeof(MNotifyPursuitCalloff) == 20);

// A helicopter joined; the flag is set when it is the pursuit's first vehicle.
struct MHeliJoinedPursuit {
    NIGHTRUN_MESSAGE_HEADER(MHeliJoinedPursuit)
    uint8_t fHeliInitiated = 0;
    uint8_t fPad[3] = {};
};
static_assert(sizeof(MHeliJoinedPursuit) == 20);

// The suspect (its simable handle) was caught; the level's busted value.
struct MPerpBusted {
    NIGHTRUN_MESSAGE_HEADER(MPerpBusted)
    uint32_t fPerpetrator = 0;
    int32_t fBustedLevel = 0;
};
static_assert(sizeof(MPerpBusted) == 24);

// A police car (its simable handle) left the pursuit destroyed.
struct MUnspawnCop {
    NIGHTRUN_MESSAGE_HEADER(MUnspawnCop)
    uint32_t fCop = 0;
    int32_t fParam = 0;
};
static_assert(sizeof(MUnspawnCop) == 24);

namespace AIPursuitStats {
constexpr const char* kPursuitLength = "pursuit_length";
constexpr const char* kTotalCops = "total_cops_in_pursuit";
constexpr const char* kCopsInPursuit = "cops_in_pursuit";
constexpr const char* kHelisInPursuit = "helis_in_pursuit";
constexpr const char* kCopsDestroyed = "cops_destroyed_in_pursuit";
constexpr const char* kRhinosDestroyed = "rhinos_destroyed";
constexpr const char* kCopsDamaged = "cops_damaged";
} // namespace AIPursuitStats
