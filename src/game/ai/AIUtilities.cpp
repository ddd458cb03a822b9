/*
 * Builds each message on the stack and hands it to a named port within the same call, so the
 * senders keep no state between calls.
 */
#include "game/ai/AIUtilities.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"

namespace {
constexpr uint32_t kUtilitiesPortVehicleCache = UCrc32::Constant("VehicleCache");
constexpr uint32_t kUtilitiesPortAIAction = UCrc32::Constant("AIAction");
} // namespace

void AISendFlushVehicles(uint32_t flags)
{
    MFlushVehicles message(flags);
    Pellian::PortMessage::SendNow(&message, kUtilitiesPortVehicleCache);
}

void AISendTrafficSpeedLock(uint32_t vehicleHandle, float metresPerSecond)
{
    // 10 m/s becomes about 22.37 mph; the message carries that one value as both speeds.
    const float mph = metresPerSecond * kAIMetresPerSecondToMph;
    MSetTrafficSpeed message(mph, mph, 1);
    message.header.filter = vehicleHandle;
    Pellian::PortMessage::SendNow(&message.header, kUtilitiesPortAIAction);
}
