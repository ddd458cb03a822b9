/*
 * Finds what each player's car is passing and turns it into drive-by states. Update runs Detect
 * once per call while the manager is active; Detect asks the current source for vehicles and
 * roadside objects near each listener's car and hands the candidates to Request. GetFreeState
 * decides whether a candidate may play, and Attach copies it into the state that was chosen.
 * DriveBy::Request gives other code the same path through the sound graph's manager. Start has to
 * come first, since it creates the states and sets the active flag.
 */
#include "game/audio/world/DriveBy.h"

#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/main/GlobalConditions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

DriveBySource gBuiltInSource;
DriveBySource* gSource = &gBuiltInSource;
int gStarted = 0;

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float DistanceSquare(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

AudioMemBase* CreateDriveByState(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) CSTATE_DriveBy(record);
}

} // namespace

void CSTATE_DriveBy::Attach(void* request)
{
    // The request is copied because the caller's may be a temporary, as in Detect; the base gets
    // the member's address, which lives as long as the state. A null request attaches with
    // whatever the member already holds.
    if (request != nullptr)
        Request = *static_cast<const DriveByRequest*>(request);
    CSTATE_Base::Attach(&Request);
}

void CSTATEMGR_DriveBy::Start(int)
{
    const int count = Sound::GetGlobalConditions().AudioQuality() == 0 ? 3 : 4;
    for (int i = 0; i < count; ++i)
        if (CSTATE_Base* s = CreateState(0))
            s->Init(kStateMask);
    active = 1;
}

// Picks an unattached state for a request without changing anything; attaching is left to the
// caller. Null means refused: no request, blocked by the game state, a duplicate, a full or
// unknown kind, or no state left.
CSTATE_Base* CSTATEMGR_DriveBy::GetFreeState(void* owner)
{
    if (owner == nullptr || QvXSound::IsBlockedByGameState())
        return nullptr;
    const DriveByRequest& r = *static_cast<const DriveByRequest*>(owner);
    int perKind[kKinds] = {};
    for (CSTATE_Base* s = states; s != nullptr; s = s->next) {
        auto* d = DriveByStateOf(s);
        if (d == nullptr || !d->attached)
            continue;
        // The distance is squared, so 0.25 means closer than 0.5 units. Detect offers the same
        // object again on later frames, and this keeps it from taking a second state while the
        // first is attached.
        if (d->Request.Kind == r.Kind && DistanceSquare(d->Request.Position, r.Position) < 0.25f)
            return nullptr;
        // The clamp keeps the index inside the table even if an attached state carries a kind
        // outside 0-19.
        ++perKind[std::clamp(d->Request.Kind, 0, kKinds - 1)];
    }
    // A kind outside the table has no allowance: refused.
    if (r.Kind < 0 || r.Kind >= kKinds || perKind[r.Kind] + 1 > kMaxPerKind[r.Kind])
        return nullptr;
    // The allowances alone do not guarantee a state: with four states and four different kinds
    // attached, a fifth kind ends here with null.
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        if (!s->attached)
            return s;
    return nullptr;
}

bool CSTATEMGR_DriveBy::Request(const DriveByRequest& request)
{
    CSTATE_Base* s = GetFreeState(const_cast<DriveByRequest*>(&request));
    if (s == nullptr)
        return false;
    s->Attach(const_cast<DriveByRequest*>(&request));
    ++Started;
    // The member counts for this manager, the file's counter for all of them.
    ++gStarted;
    return true;
}

void CSTATEMGR_DriveBy::Detect(int players, DriveBySource& source)
{
    players = std::clamp(players, 0, Sound::kListenerCount);
    for (int i = 0; i < players; ++i) {
        const Sound::ListenerState& l = Sound::Listener(i);
        if (l.CarState == nullptr)
            continue;
        CSTATE_Base* car = l.CarState;
        // Vehicle requests carry this length of the velocity vector as their speed; roadside
        // requests carry the listener's CarSpeed.
        const float carVelocity = Length(l.CarVelocity);
        if (l.CarSpeed >= 10.0f && IsSoundOn()) {
            constexpr int kMaxVehicles = 32;
            DriveBySource::Vehicle found[kMaxVehicles];
            // The source can be replaced, so its count is held to the array size before the loop
            // trusts it.
            const int n = std::clamp(source.VehiclesNear(l.CarPosition, 20.0f, found, kMaxVehicles), 0, kMaxVehicles);
            for (int v = 0; v < n; ++v) {
                const DriveBySource::Vehicle& veh = found[v];
                if (veh.Excluded || !veh.DriveByFlag)
                    continue;
                // Kind 12 stands for vehicles at or below a speed value of 0.8; faster ones bring
                // their own kind.
                int32_t kind = 12;
                if (veh.SpeedValue > 0.8f) {
                    if (carVelocity < 3.0f)
                        continue;
                    // Only the horizontal distance counts here, with a limit of 12 units (144
                    // squared).
                    const float dx = veh.Position.x - l.CarPosition.x, dy = veh.Position.y - l.CarPosition.y;
                    if (dx * dx + dy * dy > 144.0f)
                        continue;
                    kind = veh.DriveByKind;
                } else {
                    // A slow vehicle must lie within 4 units of a point 2 units in front of the
                    // camera, so one beside or behind the view is mostly passed over.
                    const bVector3 ahead{l.CameraPosition.x + l.CameraFacing.x * 2.0f,
                                         l.CameraPosition.y + l.CameraFacing.y * 2.0f,
                                         l.CameraPosition.z + l.CameraFacing.z * 2.0f};
                    if (DistanceSquare(ahead, veh.Position) > 16.0f)
                        continue;
                }
                Request({kind, car, carVelocity, veh.Position, kVehicleTag, 0});
            }
        }
        if (l.CarSpeed >= 5.0f) {
            // Looks 0.15 s ahead along the velocity: at 40 units per second the point lies 6 units
            // in front of the car.
            const bVector3 point{l.CarPosition.x + l.CarVelocity.x * 0.15f, l.CarPosition.y + l.CarVelocity.y * 0.15f,
                                 -999.0f};
            constexpr int kMaxRoadside = 40;
            DriveBySource::Roadside found[kMaxRoadside];
            const int n = std::clamp(source.RoadsideAt(point, found, kMaxRoadside), 0, kMaxRoadside);
            for (int o = 0; o < n; ++o)
                if (found[o].Type == kRoadsideType)
                    Request({DriveBy::RoadsideKind(found[o].NameKey), car, l.CarSpeed, found[o].Centre, 0,
                             found[o].NameKey});
        }
    }
}

void CSTATEMGR_DriveBy::Update(float dt)
{
    // Detection goes first, so a state attached in this frame is already in the list when the base
    // update runs.
    if (active)
        Detect(Sound::ListenersWithCar(), *gSource);
    CSTATEMGR_Base::Update(dt);
}

namespace DriveBy {

int32_t RoadsideKind(uint32_t nameKey)
{
    switch (nameKey) {
    case 0x001d5d4f:
        return 1;
    case 0xf6d173d2:
        return 10;
    case 0x55e7408a:
        return 13;
    case 0xb69d246e:
        return 14;
    case 0xf33920ea:
        return 15;
    case 0xb941cd50:
        return 16;
    case 0xd1919b0c:
        return 17;
    default:
        // Each kind returned by this switch has an allowance of 1, so two unlisted objects share
        // kind 2 and cannot sound together.
        return 2; // 0x72f66b23, 0xb6bd9c95, 0xf3abe1c2, 0xf40a48ef and any other
    }
}

DriveBySource& GetSource() { return *gSource; }
DriveBySource* SetSource(DriveBySource* source)
{
    DriveBySource* previous = gSource;
    // Null brings the built-in source back, so the pointer is never null. The source is not owned:
    // it must outlive its use here.
    gSource = source != nullptr ? source : &gBuiltInSource;
    return previous;
}

bool Request(const DriveByRequest& request)
{
    CSTATEMGR_Base* m = SoundObjectModel::Manager(SM_DRIVE_BY);
    // The drive-by manager's own Request also keeps the counts; another manager type in this slot
    // gets the plain GetFreeState and Attach pair below.
    if (auto* driveBy = dynamic_cast<CSTATEMGR_DriveBy*>(m))
        return driveBy->Request(request);
    if (m == nullptr)
        return false;
    CSTATE_Base* s = m->GetFreeState(const_cast<DriveByRequest*>(&request));
    if (s == nullptr)
        return false;
    s->Attach(const_cast<DriveByRequest*>(&request));
    return true;
}

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "CSTATE_DriveBy") == 0 ? &CreateDriveByState : nullptr;
}

CSTATEMGR_Base* CreateManager() { return new ("SND: CSTATEMGR_DriveBy", false) CSTATEMGR_DriveBy(); }

int Started() { return gStarted; }

} // namespace DriveBy
