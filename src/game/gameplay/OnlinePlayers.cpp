/*
 * Runs the cars of an online race through per-tick tasks: constructors add three tasks, OnTask
 * receives a task handle, PhaseOf turns it into phase 1, 5 or 18, and the phase picks the work.
 * Local entities record their car into their OnlineRacer in phase 18. Remote ones apply the peers'
 * state in phase 1, reset the body offset in phase 5 and store state in phase 18. The racer
 * arrives after construction through SetOnlineRacer, so every use allows for null. Destructors
 * take the tasks away before deleting the racer those tasks use.
 */
#include "game/gameplay/OnlinePlayers.h"
#include "game/online/public/IOnline.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimTask.h"

namespace {

constexpr uint32_t kPausedStateFlag = 16;

void AddOnlineTasks(Sim::Object* self, OnlineTasks& tasks)
{
    // Handles are stored in the order of kPhases because PhaseOf pairs the two by index: a match
    // on handle[1] answers phase 5.
    for (int i = 0; i < 3; ++i)
        tasks.handle[i] = self->AddTask(OnlineTasks::kPhases[i], 1.0f, 0.0f, Sim::TASK_PER_TICK);
}

void RemoveOnlineTasks(Sim::Object* self, OnlineTasks& tasks)
{
    for (int32_t& handle : tasks.handle) {
        self->RemoveTask(handle);
        // Zero is the empty value that PhaseOf refuses to match, so a removed handle cannot be
        // taken for a live task.
        handle = 0;
    }
}

void Record(OnlineRacer* racer, ISimable* car)
{
    if (racer != nullptr)
        racer->RecordState(car, Seam<IOnline>::Get().OnlineClockSeconds());
}

// The car's paused state follows the game's pause; answers the value now seen.
bool FollowPause(ISimable* car, bool lastPaused)
{
    const bool paused = GamePause::IsPausedForSim();
    // The flag is written only when the value flips: with lastPaused false and the game now paused
    // it is set once, and later paused ticks return here.
    if (paused == lastPaused)
        return lastPaused;
    if (IVehicle* vehicle = FindSibling<IVehicle>(car)) {
        if (paused)
            vehicle->SetStateFlags(kPausedStateFlag);
        else
            vehicle->ClearStateFlags(kPausedStateFlag);
    }
    return paused;
}

// The three tasks of a remote car.
void RunRemoteTask(int32_t phase, ISimable* car, OnlineRacer* racer, float dt)
{
    IOnline& online = Seam<IOnline>::Get();
    switch (phase) {
    case 1:
        // ApplyState is given the online time, so it also waits for the clock to be synced;
        // storing in phase 18 asks only whether states are being sent.
        if (racer != nullptr && car != nullptr && online.IsClockSynced() && online.IsReceivingStates())
            racer->ApplyState(car, online.OnlineClockSeconds(), dt);
        break;
    case 5:
        if (IRBVehicle* body = FindSibling<IRBVehicle>(car); body != nullptr && online.IsReceivingStates())
            body->ResetBodyOffset();
        break;
    case 18:
        if (racer != nullptr && car != nullptr && online.IsSendingStates())
            racer->StoreState(car, online.OnlineClockSeconds());
        break;
    default:
        break;
    }
}

// One instantiation serves each entity type below; it answers null when CanCreate refuses.
template <class T>
Sim::IEntity* Create(Sim::Param)
{
    if (!Sim::Entity::CanCreate())
        return nullptr;
    return new T;
}

const Sim::EntityFactory::Prototype gOnlineLocalAI("OnlineLocalAI", &Create<OnlineLocalAI>);
const Sim::EntityFactory::Prototype gOnlineRemoteAI("OnlineRemoteAI", &Create<OnlineRemoteAI>);
const Sim::EntityFactory::Prototype gOnlineLocalPlayer("OnlineLocalPlayer", &Create<OnlineLocalPlayer>);
const Sim::EntityFactory::Prototype gRecordablePlayer("RecordablePlayer", &Create<RecordablePlayer>);
const Sim::EntityFactory::Prototype gOnlineRemotePlayer("OnlineRemotePlayer", &Create<OnlineRemotePlayer>);

} // namespace

// ---- RecordablePlayer ----

RecordablePlayer::RecordablePlayer()
{
    AddOnlineTasks(this, mTasks);
}

RecordablePlayer::~RecordablePlayer()
{
    RemoveOnlineTasks(this, mTasks);
}

bool RecordablePlayer::OnTask(int32_t task, float dt)
{
    // A handle outside this class's own mTasks is passed on to LocalPlayer, which has to keep
    // receiving its own tasks.
    const int32_t phase = mTasks.PhaseOf(task);
    if (phase < 0)
        return LocalPlayer::OnTask(task, dt);
    // Phase 5 is claimed but does nothing. The last argument tells the two replay passes apart:
    // true in phase 1, false in phase 18.
    if (phase != 5) {
        IOnline& online = Seam<IOnline>::Get();
        if (online.IsReplayActive())
            online.ProcessReplay(&mExtrapolated, GetSimable(), dt, phase == 1);
    }
    return true;
}

// ---- OnlineLocalPlayer ----

OnlineLocalPlayer::OnlineLocalPlayer() : IOnlinePlayer(static_cast<Sim::Entity*>(this))
{
    // These come on top of the three tasks the RecordablePlayer constructor has already added.
    // This mTasks is a separate member from the base's private one, so the entity holds six online
    // tasks.
    AddOnlineTasks(this, mTasks);
}

OnlineLocalPlayer::~OnlineLocalPlayer()
{
    RemoveOnlineTasks(this, mTasks);
    // The entity owns the racer it was handed: its place among the live racers goes with it.
    delete mRacer;
    mRacer = nullptr;
}

bool OnlineLocalPlayer::OnTask(int32_t task, float dt)
{
    const int32_t phase = mTasks.PhaseOf(task);
    // The base's three replay handles are unknown to this mTasks and give -1 here; without the
    // call down, an online replay would not be processed.
    if (phase < 0)
        return RecordablePlayer::OnTask(task, dt);
    if (phase == 18) {
        // The pause is followed even without a racer, and before recording, so a state recorded on
        // the tick of a change is taken after the vehicle's flag was updated.
        mLastPaused = FollowPause(GetSimable(), mLastPaused);
        if (mRacer != nullptr && Seam<IOnline>::Get().IsSendingStates())
            Record(mRacer, GetSimable());
    }
    return true;
}

void OnlineLocalPlayer::SampleNow()
{
    // Records at once, outside the phase 18 task and without asking IsSendingStates.
    Record(mRacer, GetSimable());
}

void OnlineLocalPlayer::BumpSequence()
{
    if (mRacer != nullptr)
        mRacer->BumpSequence();
}

// ---- OnlineLocalAI ----

OnlineLocalAI::OnlineLocalAI() : IOnlinePlayer(static_cast<Sim::Entity*>(this))
{
    AddOnlineTasks(this, mTasks);
}

OnlineLocalAI::~OnlineLocalAI()
{
    RemoveOnlineTasks(this, mTasks);
    // The entity owns the racer it was handed: its place among the live racers goes with it.
    delete mRacer;
    mRacer = nullptr;
}

bool OnlineLocalAI::OnTask(int32_t task, float dt)
{
    (void)dt;
    const int32_t phase = mTasks.PhaseOf(task);
    // A foreign handle is answered with false and not passed to a base class, unlike in the player
    // classes above.
    if (phase < 0)
        return false;
    if (phase == 18) {
        mLastPaused = FollowPause(GetSimable(), mLastPaused);
        Record(mRacer, GetSimable());
    }
    return true;
}

void OnlineLocalAI::SampleNow()
{
    Record(mRacer, GetSimable());
}

void OnlineLocalAI::BumpSequence()
{
    if (mRacer != nullptr)
        mRacer->BumpSequence();
}

// ---- OnlineRemoteAI ----

OnlineRemoteAI::OnlineRemoteAI() : IOnlinePlayer(static_cast<Sim::Entity*>(this))
{
    Sim::AddEntity(this, 1);
    AddOnlineTasks(this, mTasks);
}

OnlineRemoteAI::~OnlineRemoteAI()
{
    RemoveOnlineTasks(this, mTasks);
    // The entity owns the racer it was handed: its place among the live racers goes with it.
    delete mRacer;
    mRacer = nullptr;
}

bool OnlineRemoteAI::OnTask(int32_t task, float dt)
{
    const int32_t phase = mTasks.PhaseOf(task);
    if (phase < 0)
        return false;
    RunRemoteTask(phase, GetSimable(), mRacer, dt);
    return true;
}

void OnlineRemoteAI::SampleNow()
{
    Record(mRacer, GetSimable());
}

// ---- OnlineRemotePlayer ----

OnlineRemotePlayer::OnlineRemotePlayer()
    : IOnlinePlayer(static_cast<Sim::Entity*>(this)), IPlayer(static_cast<Sim::Entity*>(this))
{
    Sim::AddEntity(this, 1);
    // Entered in two lists, remote and all; the destructor leaves both with the single
    // RemoveEverywhere call.
    PlayerList::Add(PLAYER_REMOTE, this);
    PlayerList::Add(PLAYER_ALL, this);
    AddOnlineTasks(this, mTasks);
}

OnlineRemotePlayer::~OnlineRemotePlayer()
{
    RemoveOnlineTasks(this, mTasks);
    // The entity owns the racer it was handed: its place among the live racers goes with it.
    delete mRacer;
    mRacer = nullptr;
    PlayerList::RemoveEverywhere(this);
}

bool OnlineRemotePlayer::OnTask(int32_t task, float dt)
{
    const int32_t phase = mTasks.PhaseOf(task);
    if (phase < 0)
        return false;
    RunRemoteTask(phase, GetSimable(), mRacer, dt);
    return true;
}

void OnlineRemotePlayer::SampleNow()
{
    Record(mRacer, GetSimable());
}

bVector3 OnlineRemotePlayer::GetPosition()
{
    // Any link may be missing: no car, no body or no position all give the origin, which a caller
    // cannot tell from a car standing there.
    ISimable* car = GetSimable();
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    return position != nullptr ? *position : bVector3{0.0f, 0.0f, 0.0f};
}
