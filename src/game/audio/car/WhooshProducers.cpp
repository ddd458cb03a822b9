/*
 * Turns two situations around a car into whoosh requests for the drive-by manager: entering or
 * leaving a tunnel-like zone, and a barrier close in front. The tunnel controller polls a
 * replaceable zone source on every update, testing the car's own position and a point ahead of it.
 * The pre-collision object is armed by a barrier message and asks for its whoosh in the next
 * update; a hit message ends it. Both also raise mixer inputs while their condition holds. The
 * current zone type, the whoosh counts and the request tag counter are file-wide, so all instances
 * share them.
 */
#include "game/audio/car/WhooshProducers.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/car/Wind.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/world/DriveBy.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/render/public/IRenderWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

TunnelSource gBuiltInTunnelSource;
// Never null: SetTunnelSource puts the built-in source back when it is given null, so
// GetTunnelSource can dereference this unchecked.
TunnelSource* gTunnelSource = &gBuiltInTunnelSource;
int32_t gCurrentZoneType = 0;
int gTunnelWhooshes = 0;
int gPreCollisionWhooshes = 0;
uint32_t gPreCollisionCounter = 0;

// Zones of one type that contain one point, at most (the walk over the world's zones is bounded).
constexpr int kMaxZonesAtPoint = 64;
// The order is the priority: where zones of several types overlap, the first type listed here
// wins.
constexpr int32_t kTunnelZoneTypes[] = {3, 4, 5, 7, 10};
constexpr int32_t kAheadZoneTypes[] = {3, 4, 5};

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void SetIn(SndBase* o, int word, int32_t value)
{
    if (o->mixIO != nullptr)
        o->mixIO->SetInput(word, value);
}

// The first zone of the type at the point whose height is 0 or not below the point's.
bool QualifyingZone(TunnelSource& source, const bVector3& p, int32_t type, TunnelSource::Zone* out)
{
    // A zone that is too low does not end the search. With the point at height 15, a zone of
    // height 12 is passed over and the next index is tried, while a height of 0 accepts any point.
    for (int i = 0; i < kMaxZonesAtPoint; ++i) {
        TunnelSource::Zone z;
        if (!source.ZoneAt(p.x, p.y, type, i, &z))
            return false;
        if (z.height == 0.0f || z.height >= p.z) {
            *out = z;
            return true;
        }
    }
    return false;
}

// Hands a whoosh to the drive-by manager; the state that took it, or null.
CSTATE_DriveBy* RequestWhoosh(const DriveByRequest& request)
{
    // Null covers both a missing manager and no free state, so callers must treat a refused whoosh
    // as normal.
    CSTATEMGR_Base* m = SoundObjectModel::Manager(SM_DRIVE_BY);
    if (m == nullptr)
        return nullptr;
    CSTATE_Base* s = m->GetFreeState(const_cast<DriveByRequest*>(&request));
    if (s == nullptr)
        return nullptr;
    s->Attach(const_cast<DriveByRequest*>(&request));
    return DriveByStateOf(s);
}

AudioMemBase* CreateTunnel(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXCTL_Tunnel(record);
}
AudioMemBase* CreatePreColWoosh(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) CARSFX_PreColWoosh(record);
}

} // namespace

bool TunnelSource::ZoneAt(float x, float y, int32_t type, int index, Zone* out)
{
    const IRenderWorld::WorldZone* z = nullptr;
    // The walk restarts for every call, each lookup continuing from the zone before it: index 2
    // costs three lookups. A negative index makes none and fails at the null test below.
    for (int i = 0; i <= index && i < kMaxZonesAtPoint; ++i) {
        z = Seam<IRenderWorld>::Get().FindZone(x, y, type, z);
        if (z == nullptr)
            return false;
    }
    if (z == nullptr)
        return false;
    // The zone's name identifies it; an unnamed zone by its type and place in the walk.
    out->id = z->nameKey != 0 ? z->nameKey : (uint32_t(type) << 24) | uint32_t(index + 1);
    out->height = z->height;
    // Zones from this source never carry flag 1, so the type 10 exclusion in ZoneTypeAt does not
    // affect them.
    out->flag = 0;
    return true;
}

bool TunnelSource::RaceSetUp()
{
    IRaceStatus* status = Seam<IGameplay>::Get().RaceStatus();
    return status != nullptr && status->GetEventParameters() != nullptr;
}

// ---- the tunnel ----

SFXCTL_Tunnel::SFXCTL_Tunnel(const SndTypeInfo* record) : mRecord(record) { gCurrentZoneType = 0; }

void SFXCTL_Tunnel::InitSFX() { InZone = InZoneCopy = 0; }

// Returns 0 when no zone qualifies and then leaves the output zone untouched.
int32_t SFXCTL_Tunnel::ZoneTypeAt(TunnelSource& source, const bVector3& point, TunnelSource::Zone* zone)
{
    for (int32_t type : kTunnelZoneTypes) {
        TunnelSource::Zone z;
        if (!QualifyingZone(source, point, type, &z))
            continue;
        if (type == 10 && z.flag == 1)
            continue;
        if (zone != nullptr)
            *zone = z;
        return type;
    }
    return 0;
}

// Types 7 and 10 count as nothing ahead, so a car in a type 3 zone heading for a type 7 zone meets
// the leaving condition in Follow.
int32_t SFXCTL_Tunnel::AheadZoneAt(TunnelSource& source, const bVector3& point, TunnelSource::Zone* zone)
{
    for (int32_t type : kAheadZoneTypes) {
        TunnelSource::Zone z;
        if (QualifyingZone(source, point, type, &z)) {
            if (zone != nullptr)
                *zone = z;
            return type;
        }
    }
    return 0;
}

QvX_CarState* SFXCTL_Tunnel::FollowedCar(TunnelSource& source, int* player)
{
    QvX_CarState* first = CarSoundStates::PlayerCar(0);
    QvX_CarState* second = CarSoundStates::PlayerCar(1);
    *player = 0;
    // Without a second car, or when the first has a non-zero SoundKind, the first is returned even
    // if it is null; UpdateParams checks for that.
    if (second == nullptr || first == nullptr || first->SoundKind != 0)
        return first;
    bool followSecond = true;
    if (source.RaceSetUp()) {
        // The defaults decide when positions are unavailable: 200 < 201 picks the second car. With
        // known positions 1 and 3 the second is followed, with 3 and 1 the first. Without a race
        // the second is followed too.
        int32_t a = 200, b = 201;
        if (!source.RacePosition(first->Owner, &a))
            a = 200;
        if (!source.RacePosition(second->Owner, &b))
            b = 201;
        followSecond = a < b;
    }
    if (!followSecond)
        return first;
    *player = 1;
    return second;
}

void SFXCTL_Tunnel::UpdateParams(float dt)
{
    TunnelSource& source = WhooshSound::GetTunnelSource();
    int player = 0;
    QvX_CarState* car = FollowedCar(source, &player);
    if (car != nullptr)
        Follow(dt, *car, CarSoundStates::PlayerCarState(player));
}

void SFXCTL_Tunnel::Follow(float dt, QvX_CarState& car, CSTATE_Base* carState)
{
    TunnelSource& source = WhooshSound::GetTunnelSource();
    const bVector3 position = car.Position();

    // 1. The zone the car is in.
    ZoneType = ZoneTypeAt(source, position, nullptr);
    InZone = ZoneType != 0 ? 1 : 0;
    InZoneCopy = InZone;
    // A car of another kind leaves the shared zone type at its last value.
    if (car.SoundKind == 0)
        gCurrentZoneType = ZoneType;

    // 2.
    EntryCooldown = std::max(0.0f, EntryCooldown - dt);
    ExitCooldown = std::max(0.0f, ExitCooldown - dt);
    // The request flags last for one update; they are set again below only if a whoosh is asked
    // for.
    EntryRequested = ExitRequested = 0;

    // 3. The point the car reaches in 0.4 s, at its height.
    const bVector3 forward = car.Forward();
    // The heading is flattened and normalised so that a slope does not shorten the look-ahead. A
    // car pointing straight up or down has no flat heading and falls back to +x.
    const float flat = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    const float fx = flat > 0.0f ? forward.x / flat : 1.0f, fy = flat > 0.0f ? forward.y / flat : 0.0f;
    // At a speed of 50 the point lies 20 units ahead.
    const float reach = car.Speed * kLookAhead;
    const bVector3 ahead{position.x + fx * reach, position.y + fy * reach, position.z};
    TunnelSource::Zone aheadZone;
    AheadZoneType = AheadZoneAt(source, ahead, &aheadZone);

    const float speed = Length(car.Velocity);
    // 4. Entering.
    if (!InZone && AheadZoneType != 0 && (aheadZone.id != EntryZone || EntryCooldown < 0.01f)) {
        // A zone other than the last one entered gets here even during the cooldown; the same zone
        // must wait it out. At 0.01 or below nothing is recorded, so a slow car can still trigger
        // the whoosh once it speeds up.
        const float f = WindSound::WhooshSpeedMap()(speed);
        if (f > 0.01f) {
            EntryCooldown = kCooldown;
            EntryRequested = 1;
            EntryZone = aheadZone.id;
            RequestPosition = bVector3{ahead.x, ahead.y, ahead.z + 10.0f};
            EntrySpeedFactor = f;
            // The cooldown and zone are already stored, so a refused request is not retried on the
            // next update; only the count depends on success.
            if (RequestWhoosh({kEntryKind, carState, speed, RequestPosition, aheadZone.id, 0}) != nullptr)
                ++gTunnelWhooshes;
        }
    }
    // 5. Leaving a tunnel.
    if (InZone && AheadZoneType == 0 && ZoneType == 3 && ExitCooldown < 0.01f) {
        // Entry needs the car outside a zone and exit needs it inside, so one update never asks
        // for both and they can share RequestPosition.
        const float f = WindSound::WhooshSpeedMap()(speed);
        if (f > 0.01f) {
            ExitCooldown = kCooldown;
            ExitRequested = 1;
            RequestPosition = bVector3{ahead.x, ahead.y, ahead.z + 10.0f};
            ExitSpeedFactor = f;
            if (RequestWhoosh({kExitKind, carState, speed, RequestPosition, 0, 0}) != nullptr)
                ++gTunnelWhooshes;
        }
    }
}

void SFXCTL_Tunnel::UpdateMixInputs()
{
    // All four words are cleared first, so a change of zone type cannot leave the old type's word
    // raised.
    for (int w = 0; w < 4; ++w)
        SetIn(this, w, 0);
    if (!InZone)
        return;
    // Types 3 and 10 raise word 0, types 4 and 5 word 1, type 7 word 2. Word 3 is raised for any
    // zone.
    const int word = ZoneType < 4 ? 0 : ZoneType <= 5 ? 1 : ZoneType == 7 ? 2 : 0;
    SetIn(this, word, 32767);
    SetIn(this, 3, 32767);
}

// ---- the pre-collision whoosh ----

CARSFX_PreColWoosh::CARSFX_PreColWoosh(const SndTypeInfo* record) : mRecord(record)
{
    if (Pellian::System::Get() == nullptr)
        return;
    mHandlers[0] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &CARSFX_PreColWoosh::OnBarrier, kBarrierMessage, 0, true),
        UCrc32::Constant("FRONT_BARRIER"));
    mHandlers[1] = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &CARSFX_PreColWoosh::OnBarrierHit, kBarrierMessage, 0, true),
        UCrc32::Constant("FRONT_BARRIER_HIT"));
}

CARSFX_PreColWoosh::~CARSFX_PreColWoosh()
{
    // The handlers hold a pointer to this object, so they must go before it does.
    if (Pellian::System::Get() != nullptr)
        for (uint32_t& h : mHandlers)
            Pellian::Handler::Unregister(&h);
}

QvX_CarState* CARSFX_PreColWoosh::Car() const
{
    const auto* s = CarStateOf(state);
    return s != nullptr ? s->Car : nullptr;
}

void CARSFX_PreColWoosh::OnBarrier(const Pellian::Message& message)
{
    // The size is checked before the cast, so that distance is not read beyond a shorter message.
    if (state == nullptr || message.size < sizeof(FrontBarrierMessage))
        return;
    const auto& m = reinterpret_cast<const FrontBarrierMessage&>(message);
    // Messages for another state, or during the cooldown after a release, are ignored. Repeats
    // while armed only refresh the distance.
    if (int32_t(m.header.filter) != state->stateIndex || Cooldown > 0.0f)
        return;
    Armed = 1;
    Distance = std::isnan(m.distance) ? kDefaultDistance : m.distance;
}

void CARSFX_PreColWoosh::Release()
{
    Armed = 0;
    // Blocks re-arming until UpdateParams has counted it down, even if no whoosh was playing.
    Cooldown = kHitCooldown;
    // The drive-by state may have been given to another request since; the tag shows whether it
    // still plays this object's whoosh, and only then is it detached.
    if (DriveByState != nullptr && DriveByState->attached && DriveByState->Request.RequestTag == RequestTag)
        DriveByState->Detach();
    DriveByState = nullptr;
}

void CARSFX_PreColWoosh::OnBarrierHit(const Pellian::Message& message)
{
    const QvX_CarState* car = Car();
    if (car == nullptr || message.size < sizeof(FrontBarrierMessage))
        return;
    // The hit is matched by the car's key, whereas OnBarrier matches by state index.
    if (message.filter != car->Key)
        return;
    Release();
}

void CARSFX_PreColWoosh::InitSFX()
{
    SndBase::InitSFX();
    Armed = 0;
}

void CARSFX_PreColWoosh::UpdateParams(float dt)
{
    QvX_CarState* car = Car();
    if (state == nullptr || !state->attached || car == nullptr)
        return;
    Cooldown = std::max(0.0f, Cooldown - dt);
    SetIn(this, 2, 0);
    // The whoosh this object asked for, while its drive-by state still plays it.
    const bool playing = DriveByState != nullptr && DriveByState->attached && DriveByState->Request.RequestTag == RequestTag;
    if (Armed) {
        SetIn(this, 2, 32767);
        // While armed, a refused or finished whoosh is asked for again on each update, under a new
        // tag each time.
        if (!playing) {
            const bVector3 p = car->Position(), f = car->Forward();
            // Uses the full forward vector, height included, unlike the flattened look-ahead of
            // the tunnel.
            const bVector3 at{p.x + f.x * Distance, p.y + f.y * Distance, p.z + f.z * Distance};
            const uint32_t tag = gPreCollisionCounter++;
            DriveByState = RequestWhoosh({kKind, CarSoundStates::PlayerCarState(0), Length(car->Velocity), at, tag, 0});
            RequestTag = tag;
            if (DriveByState != nullptr)
                ++gPreCollisionWhooshes;
        }
    } else if (DriveByState != nullptr) {
        // Reached when a state is still held but Armed was cleared without Release, as InitSFX
        // does.
        Release();
    }
}

namespace WhooshSound {

TunnelSource& GetTunnelSource() { return *gTunnelSource; }
// Returns the previous source so that the caller can restore it. The pointer is only borrowed and
// must outlive its use here.
TunnelSource* SetTunnelSource(TunnelSource* source)
{
    TunnelSource* previous = gTunnelSource;
    gTunnelSource = source != nullptr ? source : &gBuiltInTunnelSource;
    return previous;
}

int32_t CurrentZoneType() { return gCurrentZoneType; }
int TunnelWhooshes() { return gTunnelWhooshes; }
int PreCollisionWhooshes() { return gPreCollisionWhooshes; }

SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_Tunnel") == 0)
        return &CreateTunnel;
    if (std::strcmp(className, "CARSFX_PreColWoosh") == 0)
        return &CreatePreColWoosh;
    return nullptr;
}

} // namespace WhooshSound
