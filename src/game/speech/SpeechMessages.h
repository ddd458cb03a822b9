#pragma once
// The game messages the police radio reads beyond the typed ones: their payloads as the senders
// lay them out after the 16-byte message header.
#include <cstdint>

namespace Pellian {
struct Message;
}

namespace Speech {

// "MNotifyStagingEntered" on the gameplay port: {racer vehicle handle, staging seconds}.
constexpr uint32_t kStagingEnteredBytes = 24;
bool DecodeStagingEntered(const Pellian::Message& message, uint32_t* vehicle, float* seconds);

// "PursuitBreaker": the set-off scene's collection key is the message's first word. The scene's
// breaker value (attribute 0x88f81d6a of its "nis" collection), 0 without one.
constexpr uint32_t kPursuitBreakerType = 0xba8f9948u;
constexpr uint32_t kBreakerValueAttribute = 0x88f81d6au;
uint32_t PursuitBreakerValue(const Pellian::Message& message);

} // namespace Speech
