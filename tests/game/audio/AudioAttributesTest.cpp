// What game audio registers at start-up: the audio class keys, the audio chunk loader (which takes
// the chunk and keeps nothing), the collision-audio handler keys, and the small helpers.
#include "game/audio/AudioAttributes.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(AudioAttributes, ClassKeysAreTheNameKeysInRegistrationOrder)
{
    const Sound::AudioClassKey* keys = Sound::AudioClassKeys();
    const char* names[] = {"EngineAudio", "AudioSystem", "Duskfall", "Drivetrain", "SkidParams", "TurboSFX", "AccelTrans",
                           "ShiftPattern", "Sweetener", "English", "CarHitWall", "LicensedMusic", "Music"};
    for (int i = 0; i < Sound::kAudioClassCount; ++i) {
        EXPECT_STREQ(keys[i].name, names[i]);
        EXPECT_EQ(keys[i].key, Attrib::StringToKey(names[i]));
        EXPECT_EQ(Sound::FindAudioClassKey(names[i]), keys[i].key);
    }
    EXPECT_EQ(Sound::FindAudioClassKey("Speech"), 0u);
    EXPECT_EQ(Sound::FindAudioClassKey(nullptr), 0u);
}

TEST(AudioAttributes, ABundleWithTheAudioChunkLoadsAndUnloadsWithoutATrace)
{
    // Two chunks: the audio chunk (12 bytes of body) and an empty null chunk.
    std::vector<uint8_t> stream(8 + 12 + 8, 0);
    const uint32_t header[2] = {Sound::kAudioChunkId, 12};
    std::memcpy(stream.data(), header, sizeof(header));
    std::memset(stream.data() + 8, 0xAB, 12);
    const std::vector<uint8_t> before = stream;
    const int seen = Sound::AudioChunksSeen();
    bLoadChunks(stream.data(), stream.size(), "audio chunk test");
    EXPECT_EQ(Sound::AudioChunksSeen(), seen + 1);
    bUnloadChunks(stream.data(), stream.size(), "audio chunk test", false);
    EXPECT_EQ(Sound::AudioChunksSeen(), seen + 2);
    EXPECT_EQ(stream, before);
    ASSERT_NE(bFindChunkLoader(Sound::kAudioChunkId), nullptr);
    // The loader accepts only its own id.
    uint32_t other[2] = {0x3d001, 0};
    EXPECT_EQ(Sound::LoadAudioChunk(other), 0);
}

TEST(AudioAttributes, CollisionAudioHandlersAreFoundOnlyByTheirSixKeys)
{
    const int expected[Sound::kCollisionHandlerKeyCount] = {0, 1, 1, 1, 1, 2};
    for (int i = 0; i < Sound::kCollisionHandlerKeyCount; ++i)
        EXPECT_EQ(Sound::FindCollisionAudioHandler(Sound::kCollisionHandlerKeys[i]), expected[i]);
    EXPECT_EQ(Sound::FindCollisionAudioHandler(0x12345678), -1);
    EXPECT_EQ(Sound::FindCollisionAudioHandler(0), -1);
}

TEST(AudioAttributes, HashedNameKeepsTheTextAndItsKey)
{
    Sound::HashedName n;
    n.Init("FX_SKID_NG");
    EXPECT_STREQ(n.text, "FX_SKID_NG");
    EXPECT_EQ(n.key, Attrib::StringToKey("FX_SKID_NG"));
    n.Init(nullptr);
    EXPECT_STREQ(n.text, "");
    // The lock guard works with or without an audio core.
    { Sound::AudioCoreLockGuard guard; }
}

} // namespace
