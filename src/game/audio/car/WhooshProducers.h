#pragma once
// The two producers of whoosh drive-bys that live with the player's car: the tunnel controller
// (a whoosh on entering a tunnel-like zone ahead and on leaving a tunnel, each at most every 3 s,
// and mixer inputs naming the zone the car is in) and the pre-collision object (a whoosh toward a
// barrier ahead, ended by the hit, then held off for 0.4 s).
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class QvX_CarState;
class CSTATE_Base;
class CSTATE_DriveBy;
namespace Pellian {
struct Message;
}

// What the tunnel controller sees of the world's zones and the race.
class TunnelSource {
public:
    struct Zone {
        uint32_t id = 0;     // non-zero, the same for the same zone
        float height = 0.0f; // 0: any height
        int32_t flag = 0;
    };
    virtual ~TunnelSource() = default;
    // Zone `index` (0, 1, ... in the zone manager's order) among those of `type` whose polygon
    // contains the horizontal point (x, y); false when there are no more.
    virtual bool ZoneAt(float x, float y, int32_t type, int index, Zone* out);
    // A race is set up (the race status returns its event parameters). The built-in source asks
    // the gameplay's race status.
    virtual bool RaceSetUp();
    // The race position of the vehicle's racer record; false when it has none.
    virtual bool RacePosition(uint32_t owner, int32_t* position) { (void)owner, (void)position; return false; }
};

class SFXCTL_Tunnel : public SFXCTL {
public:
    static constexpr float kCooldown = 3.0f;
    static constexpr float kLookAhead = 0.4f;
    static constexpr int32_t kEntryKind = 4;
    static constexpr int32_t kExitKind = 5;

    explicit SFXCTL_Tunnel(const SndTypeInfo* record);
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void UpdateMixInputs() override;
    // One frame following `car` (whose sound state is `carState`, named in the whoosh requests).
    void Follow(float dt, QvX_CarState& car, CSTATE_Base* carState);

    // The zone type found at a point (types 3, 4, 5, 7, then 10 unless its flag is 1), 0 when none.
    static int32_t ZoneTypeAt(TunnelSource& source, const bVector3& point, TunnelSource::Zone* zone);
    // The first of zone types 3, 4, 5 found at a point, 0 when none.
    static int32_t AheadZoneAt(TunnelSource& source, const bVector3& point, TunnelSource::Zone* zone);
    // The player car the tunnel follows, or null.
    static QvX_CarState* FollowedCar(TunnelSource& source, int* player);

    uint8_t InZone = 0;
    uint8_t InZoneCopy = 0;
    int32_t AheadZoneType = 0;
    int32_t ZoneType = 0;
    bVector3 RequestPosition{};
    float EntrySpeedFactor = 0.0f;
    float EntryCooldown = 0.0f;
    uint32_t EntryZone = 0;
    uint8_t ExitRequested = 0;
    float ExitSpeedFactor = 0.0f;
    float ExitCooldown = 0.0f;
    uint8_t EntryRequested = 0;

private:
    const SndTypeInfo* mRecord;
};

class CARSFX_PreColWoosh : public CARSFX {
public:
    static constexpr uint32_t kBarrierMessage = 0x307CA021u;
    static constexpr float kHitCooldown = 0.4f;
    static constexpr float kDefaultDistance = 10.0f;
    static constexpr int32_t kKind = 11;

    explicit CARSFX_PreColWoosh(const SndTypeInfo* record);
    ~CARSFX_PreColWoosh() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;

    void OnBarrier(const Pellian::Message& message);
    void OnBarrierHit(const Pellian::Message& message);

    uint8_t Armed = 0;
    float Cooldown = 0.0f;
    float Distance = 0.0f;
    CSTATE_DriveBy* DriveByState = nullptr;
    uint32_t RequestTag = 0;

private:
    QvX_CarState* Car() const;
    // Ends the whoosh (when the state is still the one requested), then holds off for 0.4 s.
    void Release();
    const SndTypeInfo* mRecord;
    uint32_t mHandlers[2] = {};
};

namespace WhooshSound {
TunnelSource& GetTunnelSource();
// Installs the source (null: the built-in one, which asks the world's zones); returns the previous.
TunnelSource* SetTunnelSource(TunnelSource* source);
// The zone type the player's racer was last found in (0: none).
int32_t CurrentZoneType();
// Tunnel entries and exits requested, pre-collision whooshes requested (run report).
int TunnelWhooshes();
int PreCollisionWhooshes();
SndCreateFunc CreateFor(const char* className);
} // namespace WhooshSound
