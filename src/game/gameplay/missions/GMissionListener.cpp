/*
 * Watches mission conditions and reports to a client when one is met. Timer, distance and speed
 * listeners are polled through Update; damage, trigger, bounty and collision listeners are driven
 * by messages, with handlers registered in their constructors and unregistered in their
 * destructors. Those that watch a vehicle look it up through the shared services at each use, so
 * no handle is kept between calls. Each path ends in Fire with no member touched afterwards, so
 * new readings must be stored before that call.
 */
#include "game/gameplay/missions/GMissionListener.h"

#include "game/core/UCrc32.h"
#include "game/core/format/bPrintf.h"
#include "game/core/math/bVector.h"
#include "game/damage/public/DamageMessages.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/missions/GMissionListenerServices.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

GMissionListenerServices* sListenerServices = nullptr;

// The name "cop_heli" as its key: the distance listener's police helicopter.
constexpr uint32_t kCopHeliKey = UCrc32::Constant("cop_heli");

using TriggerEnter = GameCore::Lua::Messages::MTriggerEnter;
using TriggerExit = GameCore::Lua::Messages::MTriggerExit;
// The encounter racer posts its own form of the trigger message: the same record (the 16-byte
// header, then the instance key and the object's handle).
static_assert(sizeof(::MTriggerEnter) == sizeof(TriggerEnter) && ::MTriggerEnter::kType == TriggerEnter::kType &&
              offsetof(TriggerEnter, fSender) == sizeof(Pellian::Message) &&
              offsetof(TriggerEnter, fElement) == sizeof(Pellian::Message) + 4);
using BountyPointUp = ::MBountyPointUp;

// The message as a record of type M when it carries at least M's bytes; null otherwise.
template <class M>
const M* MessageAs(const Pellian::Message& message)
{
    // Only the size is tested, not the type: a caller must name the record that matches the
    // message type its handler was registered for.
    return message.size >= sizeof(M) ? reinterpret_cast<const M*>(&message) : nullptr;
}

template <class T>
uint32_t ListenOnGameplay(T* listener, void (T::*method)(const Pellian::Message&), uint32_t type)
{
    // The handler is bound to this very object, so the returned id has to be kept and unregistered
    // before the object dies.
    return Pellian::Handler::Register(Pellian::Handler::ForMember(listener, method, type),
                                      GameCore::Lua::PostOffice::kGameplayPort);
}

// Finishes a description: the last byte is NUL; the printed count.
int Finish(char* buffer, int length, int printed)
{
    // The text is printed while the arguments are evaluated, so this terminator is written last
    // and also covers output that filled the buffer.
    if (buffer != nullptr && length > 0)
        buffer[length - 1] = '\0';
    return printed;
}

const char* OrPlayer(const char* name) { return name[0] != '\0' ? name : "Player"; }

} // namespace

// ---- the base ----

GListener::~GListener()
{
    mClient = nullptr;
    mActive = false;
}

void GListener::SetServices(GMissionListenerServices* services) { sListenerServices = services; }

GMissionListenerServices& GListener::Services()
{
    // The default set is built on the first call and then kept. The installed pointer is read on
    // each call, so SetServices also affects listeners that already exist; the installed object is
    // not owned and must live until it is replaced.
    static GMissionListenerServices defaults;
    return sListenerServices != nullptr ? *sListenerServices : defaults;
}

void GListener::CopyName(char (&field)[kNameLength], const char* name)
{
    std::memset(field, 0, sizeof field);
    // At most 31 characters are kept. The constructors hash the stored field and not their
    // argument, so a 40-character name is looked up by the hash of its first 31.
    if (name != nullptr)
        std::strncpy(field, name, kNameLength - 1);
    field[kNameLength - 1] = '\0';
}

uint32_t GListener::HashName(const char* name)
{
    return name != nullptr && name[0] != '\0' ? UCrc32::HashString(name) : 0;
}

HSIMABLE GListener::PlayerObject() { return Services().GetPlayerObject(); }
HSIMABLE GListener::PlayerVehicle() { return Services().GetPlayerVehicle(); }

HSIMABLE GListener::ResolveVehicle(const char* name, uint32_t nameHash, HSIMABLE player, bool allowHeli)
{
    // The name decides, not the hash: an empty name returns the player's handle as passed, which
    // may itself be 0. Callers choose that handle: PlayerObject where it is compared with a
    // message's handle, PlayerVehicle where position or speed is read.
    if (name == nullptr || name[0] == '\0')
        return player;
    // Without `allowHeli` the name "cop_heli" gets no special treatment and is searched among the
    // encounter vehicles like any other.
    if (allowHeli && nameHash == kCopHeliKey)
        return Services().GetCopHelicopter();
    return Services().FindEncounterVehicle(nameHash);
}

void GListener::Fire()
{
    if (mClient != nullptr)
        mClient->OnListenerFired();
}

// ---- timer ----

void GTimerListener::Update(float seconds)
{
    if (!mActive)
        return;
    // Time counts only while active, and deactivating does not reset it. With a limit of 10,
    // updates of 4, 4 and 4 seconds fire on the third, at 12; a listener left active fires again
    // on each later update.
    mElapsed += seconds;
    if (mElapsed >= mLimit)
        Fire();
}

int GTimerListener::Describe(char* buffer, int length) const
{
    return Finish(buffer, length,
                  bSNPrintf(buffer, length, "Timer Listener: Time Limit = %f, Time Elapsed = %f", double(mLimit),
                            double(mElapsed)));
}

// ---- damage ----

GDamageListener::GDamageListener(IListenerClient* client, const char* vehicle, float carDamageLimit,
                                 float hitDamageLimit)
    : GListener(client), mCarDamageLimit(carDamageLimit), mHitDamageLimit(hitDamageLimit)
{
    CopyName(mVehicle, vehicle);
    mVehicleHash = HashName(mVehicle);
    mCarDamageHandler = ListenOnGameplay(this, &GDamageListener::OnCarDamage, MNotifyCarDamage::kType);
    mVehicleDamagedHandler = ListenOnGameplay(this, &GDamageListener::OnVehicleDamaged, MVehicleDamaged::kType);
}

GDamageListener::~GDamageListener()
{
    // Runs before the base destructor clears the client, so no handler stays registered for a
    // partly destroyed listener.
    Pellian::Handler::Unregister(&mCarDamageHandler);
    Pellian::Handler::Unregister(&mVehicleDamagedHandler);
}

void GDamageListener::OnCarDamage(const Pellian::Message& message)
{
    const auto* m = MessageAs<MNotifyCarDamage>(message);
    if (!mActive || m == nullptr || m->fVehicle == 0)
        return;
    const HSIMABLE vehicle = ResolveVehicle(mVehicle, mVehicleHash, PlayerObject(), false);
    float damage = 0.0f;
    // The message only tells that the damage changed; the amount is read from the services. A
    // failed read leaves the previous value in place.
    if (vehicle == 0 || vehicle != m->fVehicle || !Services().GetCarDamage(vehicle, &damage))
        return;
    mCarDamage = damage;
    // The first test switches off a limit of 0, which any damage would otherwise reach. The second
    // allows for rounding: a limit of 0.5 is met from about 0.499999 upwards.
    if (mCarDamageLimit > kEpsilon && mCarDamage >= mCarDamageLimit - kEpsilon)
        Fire();
}

void GDamageListener::OnVehicleDamaged(const Pellian::Message& message)
{
    const auto* m = MessageAs<MVehicleDamaged>(message);
    if (!mActive || m == nullptr)
        return;
    const HSIMABLE vehicle = ResolveVehicle(mVehicle, mVehicleHash, PlayerObject(), false);
    if (vehicle == 0 || vehicle != m->fVehicle)
        return;
    // Here the amount comes from the message itself and replaces the last one; hits are not summed
    // by this listener.
    mHitDamage = m->fDamage;
    if (mHitDamageLimit > kEpsilon && mHitDamage >= mHitDamageLimit - kEpsilon)
        Fire();
}

int GDamageListener::Describe(char* buffer, int length) const
{
    // One line shows one pair of values: when both limits are on, the car damage pair is printed
    // and the hit damage pair is left out.
    const bool car = mCarDamageLimit > kEpsilon;
    return Finish(buffer, length,
                  bSNPrintf(buffer, length, "Damage Listener: Vehicle: %s, Damage Limit = %f, Current Damage = %f",
                            OrPlayer(mVehicle), double(car ? mCarDamageLimit : mHitDamageLimit),
                            double(car ? mCarDamage : mHitDamage)));
}

// ---- trigger ----

GTriggerListener::GTriggerListener(IListenerClient* client, const char* vehicle, GRuntimeInstance* target, int mode)
    : GListener(client), mTarget(target), mMode(mode)
{
    CopyName(mVehicle, vehicle);
    mVehicleHash = HashName(mVehicle);
    // Any other mode registers nothing and leaves the handler id at 0, so such a listener never
    // fires.
    if (mode == kEnter)
        mHandler = ListenOnGameplay(this, &GTriggerListener::OnTriggerMessage, TriggerEnter::kType);
    else if (mode == kExit)
        mHandler = ListenOnGameplay(this, &GTriggerListener::OnTriggerMessage, TriggerExit::kType);
}

GTriggerListener::~GTriggerListener() { Pellian::Handler::Unregister(&mHandler); }

void GTriggerListener::OnTriggerMessage(const Pellian::Message& message)
{
    // Exit messages are read through the enter record as well, so the two must keep the same
    // layout; the assertion checks only their size.
    static_assert(sizeof(TriggerEnter) == sizeof(TriggerExit));
    const auto* m = MessageAs<TriggerEnter>(message);
    if (!mActive || m == nullptr || mTarget == nullptr)
        return;
    const HSIMABLE vehicle = ResolveVehicle(mVehicle, mVehicleHash, PlayerObject(), false);
    if (vehicle == 0 || vehicle != HSIMABLE(m->fElement))
        return;
    // The sender is an instance key. It is resolved to a trigger instance and compared by
    // identity, so another trigger that the vehicle touches does not count.
    if (GRuntimeInstance::Find(uint32_t(m->fSender), GRuntimeInstance::kTrigger) == mTarget)
        Fire();
}

int GTriggerListener::Describe(char* buffer, int length) const
{
    // Zeroed first, so a listener without a target prints zeros instead of indeterminate values.
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    if (mTarget != nullptr) {
        mTarget->QueryPosition(&position);
        mTarget->QueryDirection(&direction);
    }
    return Finish(buffer, length,
                  bSNPrintf(buffer, length, "Trigger Listener (%s): Vehicle: %s, Pos=(%f,%f,%f) Dir=(%f,%f,%f)",
                            mMode == kEnter ? "ENTER" : "EXIT", OrPlayer(mVehicle), double(position.x),
                            double(position.y), double(position.z), double(direction.x), double(direction.y),
                            double(direction.z)));
}

// ---- bounty ----

GBountyListener::GBountyListener(IListenerClient* client, int target) : GListener(client), mTarget(target)
{
    mHandler = ListenOnGameplay(this, &GBountyListener::OnBounty, BountyPointUp::kType);
}

GBountyListener::~GBountyListener() { Pellian::Handler::Unregister(&mHandler); }

void GBountyListener::OnBounty(const Pellian::Message& message)
{
    const auto* m = MessageAs<BountyPointUp>(message);
    if (!mActive || m == nullptr)
        return;
    // Amounts arriving while inactive are not added. With a target of 5000, payments of 3000 and
    // 2000 fire on the second; if still active, later messages that keep the total there fire
    // again.
    mCollected += m->fAmount;
    if (mCollected >= float(mTarget))
        Fire();
}

int GBountyListener::Describe(char* buffer, int length) const
{
    return Finish(buffer, length,
                  bSNPrintf(buffer, length, "Bounty Listener: Bounty Target = %f, Current Bounty = %f",
                            double(float(mTarget)), double(mCollected)));
}

// ---- distance ----

GDistanceListener::GDistanceListener(IListenerClient* client, const char* target, const char* origin, int mode,
                                     float limit)
    : GListener(client), mMode(mode), mLimit(limit)
{
    CopyName(mTarget, target);
    CopyName(mOrigin, origin);
    mTargetHash = HashName(mTarget);
    mOriginHash = HashName(mOrigin);
    float distance = 0.0f;
    // Needs working services already during construction. If an end is missing, Measure leaves
    // `distance` untouched, so the stored distance is 0 and only the measured flag tells that it
    // is no real reading.
    mMeasured = Measure(&distance);
    mLastDistance = distance;
}

bool GDistanceListener::Measure(float* distance) const
{
    const HSIMABLE player = PlayerVehicle();
    const HSIMABLE origin = ResolveVehicle(mOrigin, mOriginHash, player, true);
    const HSIMABLE target = ResolveVehicle(mTarget, mTargetHash, player, true);
    bVector3 a{0.0f, 0.0f, 0.0f};
    bVector3 b{0.0f, 0.0f, 0.0f};
    if (origin == 0 || target == 0 || !Services().GetPosition(origin, &a) || !Services().GetPosition(target, &b))
        return false;
    // Horizontal: the vertical axis (y) is ignored.
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    *distance = std::sqrt(dx * dx + dz * dz);
    return true;
}

void GDistanceListener::Update(float seconds)
{
    (void)seconds;
    if (!mActive)
        return;
    float d = 0.0f;
    if (!Measure(&d))
        return;
    // The first successful reading only sets the baseline. Comparing it with the placeholder 0
    // would make an exit listener fire at once for vehicles that were far apart from the start.
    if (!mMeasured) {
        mMeasured = true;
        mLastDistance = d;
        return;
    }
    const float p = mLastDistance;
    mLastDistance = d;
    // Being on the limit counts as inside. With a limit of 100, going from 120 to 100 fires an
    // enter listener, and going from 100 to 101 fires an exit one. A pair that starts at 80 must
    // first move beyond 100 before an enter listener can fire.
    if ((mMode == kEnter && p > mLimit && mLimit >= d) || (mMode == kExit && p <= mLimit && mLimit < d))
        Fire();
}

int GDistanceListener::Describe(char* buffer, int length) const
{
    return Finish(buffer, length,
                  bSNPrintf(buffer, length,
                            "Distance Listener - %s: From %s to %s, Distance Limit = %f, Current Distance = %f",
                            mMode != 0 ? "EXIT" : "ENTRY", OrPlayer(mOrigin), mTarget[0] != '\0' ? mTarget : "Invalid",
                            double(mLimit), double(mLastDistance)));
}

// ---- collision ----

GCollisionListener::GCollisionListener(IListenerClient* client, const char* vehicle, const char* target,
                                       float threshold, bool worldCollision)
    : GListener(client), mThreshold(threshold), mWorldCollision(worldCollision)
{
    CopyName(mVehicle, vehicle);
    CopyName(mTarget, target);
    mHandler = ListenOnGameplay(this, &GCollisionListener::OnVehicleDamaged, MVehicleDamaged::kType);
}

GCollisionListener::~GCollisionListener() { Pellian::Handler::Unregister(&mHandler); }

void GCollisionListener::OnVehicleDamaged(const Pellian::Message& message)
{
    // The active flag is not consulted: arming and disarming create and delete this listener.
    const auto* m = MessageAs<MVehicleDamaged>(message);
    if (m == nullptr)
        return;
    // No hash is stored in this class, so the names are hashed again for each message.
    const HSIMABLE vehicle = ResolveVehicle(mVehicle, HashName(mVehicle), PlayerObject(), false);
    if (vehicle == 0 || vehicle != m->fVehicle)
        return;
    // A threshold of 0 rejects every hit instead of accepting all. Otherwise the product is
    // compared: 0.25 added with a divisor of 100 gives 25, which meets a threshold of 25.
    if (!(mThreshold > kEpsilon && m->fDamageAdded * m->fDivisor >= mThreshold - kEpsilon))
        return;
    // A nonzero other vehicle is checked against the target name, and an empty name accepts any. A
    // zero handle is treated as a world hit, which passes only when allowed; the target name is
    // not consulted then.
    if (m->fOtherVehicle != 0) {
        if (mTarget[0] != '\0') {
            const HSIMABLE other = ResolveVehicle(mTarget, HashName(mTarget), PlayerObject(), false);
            if (other == 0 || other != m->fOtherVehicle)
                return;
        }
    } else if (!mWorldCollision) {
        return;
    }
    Fire();
}

int GCollisionListener::Describe(char* buffer, int length) const
{
    return Finish(buffer, length,
                  bSNPrintf(buffer, length,
                            "Collision Listener: Vehicle: %s, Hitpoint Threshold = %f, Target Vehicle: %s, World "
                            "Collision: %s",
                            OrPlayer(mVehicle), double(mThreshold), mTarget[0] != '\0' ? mTarget : "Any Vehicle",
                            mWorldCollision ? "True" : "False"));
}

// ---- speed ----

GSpeedListener::GSpeedListener(IListenerClient* client, const char* vehicle, int mode, float limitMph)
    : GListener(client), mLimit(limitMph), mMode(mode)
{
    CopyName(mVehicle, vehicle);
    mVehicleHash = HashName(mVehicle);
}

void GSpeedListener::Update(float seconds)
{
    (void)seconds;
    if (!mActive)
        return;
    const HSIMABLE vehicle = ResolveVehicle(mVehicle, mVehicleHash, PlayerVehicle(), false);
    float metresPerSecond = 0.0f;
    // A missing vehicle or failed read keeps the last speed, so the next good reading is compared
    // with the one from before the gap.
    if (vehicle == 0 || !Services().GetSpeed(vehicle, &metresPerSecond))
        return;
    const float speed = metresPerSecond * kMphPerMetrePerSecond;
    const float last = mLastSpeed;
    mLastSpeed = speed;
    // The initial -1 marks that there is no earlier reading. Without this test a vehicle already
    // above the limit would fire an over listener on its first update.
    if (last < 0.0f)
        return;
    // Only a crossing between two readings fires, not staying beyond the limit. With a limit of
    // 60, 26 m/s is about 58.2 mph and 27 m/s about 60.4, so that step fires an over listener and
    // the reverse step an under listener.
    if ((mMode == kOver && last < mLimit - kEpsilon && speed > mLimit + kEpsilon) ||
        (mMode == kUnder && last > mLimit + kEpsilon && speed < mLimit - kEpsilon))
        Fire();
}

int GSpeedListener::Describe(char* buffer, int length) const
{
    return Finish(buffer, length,
                  bSNPrintf(buffer, length, "Speed Listener: Vehicle: %s, Speed Limit = %f, Current Speed = %f",
                            OrPlayer(mVehicle), double(mLimit), double(mLastSpeed)));
}
