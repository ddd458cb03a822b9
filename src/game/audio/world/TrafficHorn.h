#pragma once
// Traffic horns: each traffic car's horn object watches for a reason to honk (its own status, a
// hit, a player's car coming at it or running alongside it, the traffic AI's state 8), chooses a
// horn pattern (steps of on and off) at random when one rises, and plays the pattern through the
// "FX_Horn" sound event with the mixer's values, the car's horn type and whether the horn sounds.
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

class QvX_CarState;
class SFXCTL_3DObjPos;
namespace Pellian {
struct Message;
}

// One step of a horn pattern as stored: {on byte, 3 pad bytes, float seconds}.
struct HornStep {
    uint8_t on = 0;
    uint8_t pad[3] = {};
    float duration = 0.0f;
};
static_assert(sizeof(HornStep) == 8, "a stored horn step is 8 bytes");

// The horn patterns (attribute class 0x738BFB95, step array 0x39AFD49D) as the horn reads them.
class HornPatternData {
public:
    static constexpr uint32_t kClass = 0x738BFB95u;
    static constexpr uint32_t kSteps = 0x39AFD49Du;
    static constexpr uint32_t kMaxSteps = 64;
    virtual ~HornPatternData() = default;
    // The pattern's steps (at most kMaxSteps); false when the collection is missing.
    virtual bool Pattern(uint32_t key, std::vector<HornStep>* steps);
    // The variants of a pattern key: the class's collections whose parent is the key, in the
    // class's order (empty: the key is played itself).
    virtual void Variants(uint32_t key, std::vector<uint32_t>* out);
};

class SFXObj_TrafficHorn : public SFX_Base {
public:
    static constexpr int kWords = 11;
    static constexpr uint32_t kStatusPattern = 0xEF8D5BF3u;
    static constexpr uint32_t kOncomingPattern = 0xC1642BAAu;
    static constexpr uint32_t kAlongsidePattern = 0x35CD7790u;
    static constexpr uint32_t kTrafficStatePattern = 0x926230FAu;
    static constexpr uint32_t kHornTypeList = 0xA481F8FFu;

    explicit SFXObj_TrafficHorn(const SndTypeInfo* record);
    ~SFXObj_TrafficHorn() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 0 : -1; }
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void StopAll() override;

    // The nearest player car as the triggers see it.
    struct PlayerSnapshot {
        bVector3 position{}, forward{1.0f, 0.0f, 0.0f}, velocity{};
    };
    // The trigger bytes for the traffic car and the nearest player car (or null).
    void UpdateTriggers(const QvX_CarState& car, const PlayerSnapshot* player);
    // The decision when not honking, with `r` a random integer below 100: the pattern key, or 0.
    uint32_t Decide(int r) const;
    // The pattern a trigger's key plays as the horn pattern numbered `ordinal` in the game (from 0,
    // counted over every horn): of the key's variants the entry at ordinal modulo their number, or
    // the key itself when it has none.
    static uint32_t PatternVariant(uint32_t key, uint32_t ordinal);
    // HornOn and Honking `seconds` into the pattern.
    void Play(float seconds);
    // The proximity test (within r, heights less than h apart, relative horizontal speed >= s).
    static bool Near(const QvX_CarState& car, const PlayerSnapshot& player, float r, float h, float s);
    // Sound::MapRangeClamped: x clamped to a..b, then c + (d - c) * (x - a) / (b - a).
    static float MapRangeClamped(float a, float b, float c, float d, float x);
    void OnCollision(const Pellian::Message& message);

    SFXCTL_3DObjPos* PositionController = nullptr;
    int32_t HornType = 0;
    uint8_t Status = 0, PreviousStatus = 0, Hit = 0, PreviousHit = 0, Oncoming = 0, PreviousOncoming = 0;
    uint8_t Alongside = 0, PreviousAlongside = 0, TrafficState8 = 0, PreviousTrafficState8 = 0;
    uint8_t Honking = 0, WasHonking = 0, HornOn = 0, WasHornOn = 0;
    uint32_t PatternStart = 0;
    uint32_t PatternKey = 0;
    std::vector<HornStep> Steps;
    uint32_t Words[kWords + 1] = {};

private:
    QvX_CarState* Car() const;
    const SndTypeInfo* mRecord;
    Sound::SoundEvent mEvent;
    uint32_t mHandler = 0;
};

namespace TrafficHornSound {
HornPatternData& GetPatternData();
HornPatternData* SetPatternData(HornPatternData* data);
// The horn-type counter and the count of patterns started, shared by every horn (a new game,
// tests).
void ResetCounters();
SndCreateFunc CreateFor(const char* className);
// Horn patterns started (run report).
int PatternsStarted();
} // namespace TrafficHornSound
