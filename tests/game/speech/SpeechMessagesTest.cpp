// The payloads of the game messages the police radio reads: the staging entry and the
// pursuit breaker.
#include "game/engine/events/PellianMessage.h"
#include "game/speech/SpeechMessages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct StagingEnteredBytes {
    Pellian::Message header;
    uint32_t vehicle;
    float seconds;
};
static_assert(sizeof(StagingEnteredBytes) == Speech::kStagingEnteredBytes);

TEST(SpeechMessagesTest, StagingEnteredCarriesTheRacerAndItsSeconds)
{
    StagingEnteredBytes m{{0, 0, sizeof(StagingEnteredBytes), 0}, 0x4242u, 2.5f};
    uint32_t vehicle = 0;
    float seconds = 0.0f;
    ASSERT_TRUE(Speech::DecodeStagingEntered(m.header, &vehicle, &seconds));
    EXPECT_EQ(vehicle, 0x4242u);
    EXPECT_FLOAT_EQ(seconds, 2.5f);
    // A message cut short is refused (its payload is not read).
    m.header.size = 20;
    vehicle = 7;
    EXPECT_FALSE(Speech::DecodeStagingEntered(m.header, &vehicle, &seconds));
    EXPECT_EQ(vehicle, 7u);
}

TEST(SpeechMessagesTest, APursuitBreakerWithoutItsSceneReportsValueZero)
{
    Pellian::Message m{Speech::kPursuitBreakerType, 0, sizeof(Pellian::Message), 0x12345678u};
    EXPECT_EQ(Speech::PursuitBreakerValue(m), 0u) << "no scene collection of that key";
    m.size = 12; // no first word
    EXPECT_EQ(Speech::PursuitBreakerValue(m), 0u);
}

} // namespace
