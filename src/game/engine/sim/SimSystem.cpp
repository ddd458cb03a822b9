/*
 * Turns frame times into fixed simulation ticks, runs the tasks on them and records how the
 * player's car drove. Start builds the one SimSystem behind gSystem, which starts the listed
 * systems and adds its own four tasks; Stop deletes it. Time flows from ScheduleFrame's
 * accumulator through posted events to BeginFrame, Tick and RunPhase, which reaches
 * SimSystem::OnTask by way of the task lists. BeginTick asks the game state whether a tick may
 * run, so a paused tick moves no clock. The run counters and the drive record are globals, so
 * reports still work after the system has gone.
 */
#include "game/engine/sim/SimSystem.h"

#include "game/ai/public/IAISystem.h"
#include "game/camera/public/ICameras.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/SimFrameEvents.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/engine/sim/GameState.h"
#include "game/engine/sim/SimModel.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/public/IPhysics.h"
#include "game/world/public/IWorld.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Sim {
namespace {

constexpr uint32_t kSystemClassKey = 0x4E8DCE05;      // attribute class "system"
constexpr uint32_t kDefaultCollectionKey = 0xEEC2271A; // collection "default"
constexpr uint32_t kSystemListKey = 0x0DFC2418;        // its array of system name keys
constexpr uint32_t kRandomSeed = 123456789;

// Null while SimSystem's constructor runs, since Start stores it once `new` has returned, and
// still set during the destructor.
SimSystem* gSystem = nullptr;

// The clock and frame bookkeeping, kept across a system's life (the tick counter and the previous
// frame time keep their values until the next start).
float gSimSeconds = 0.0f;
uint64_t gSimMicroseconds = 0;
uint32_t gTickCounter = 0;
float gAccumulator = 0.0f;
float gPreviousFrameTime = 0.0f;
int32_t gStartMode = 0;
uint32_t gStarts = 0;
uint32_t gTicksEver = 0;  // ticks run by every simulation of the process
uint32_t gFramesEver = 0; // frames that ran ticks
uint32_t gGameStateKey = 0;

SystemRegistration* gSystemHead = nullptr;
DriveRecord gDrive;

IPauseable* gPauseListeners[kMaxPauseListeners] = {};
int32_t gPauseListenerCount = 0;

SimRandom& RandomState()
{
    static SimRandom random;
    return random;
}

// Puts the generator at the same point for each run. The multiplier gives the number of warm-up
// rounds: with 123456789, the value GetRandom installs, 123456789 % 50 is 39. Each round keeps the
// low 16 bits of the product as the next seed.
void ResetRandom()
{
    SimRandom& r = GetRandom();
    const uint32_t k = r.multiplier % 50u;
    r.seed = 0xF874AF01u;
    r.product = 0;
    r.calls = 0;
    uint32_t product = 0;
    for (uint32_t i = 0; i < k; ++i) {
        product = r.multiplier * r.seed;
        r.seed = product & 0xFFFFu;
    }
    r.product = product;
    r.calls = k;
}

float SimulationSeconds()
{
    return gSimSeconds;
}

// The system list of the "system" settings: the name keys of the systems to start, in order.
int32_t SystemListLength(const Attrib::Instance& settings)
{
    if (settings.GetCollection() == nullptr)
        return 0;
    const Attrib::Attribute list = settings.Get(kSystemListKey);
    return list.IsValid() ? int32_t(list.GetLength()) : 0;
}

uint32_t SystemListEntry(const Attrib::Instance& settings, int32_t index)
{
    uint32_t key = 0;
    settings.Get(kSystemListKey).ReadElement(uint32_t(index), &key);
    return key;
}

// For each key of the settings list, calls the first registration that has that key and a start
// function. The chain holds the latest registration first, so it wins over an older one with the
// same key; a key without a match is passed over.
void StartSystems()
{
    const Attrib::Instance settings(Attrib::FindCollection(kSystemClassKey, kDefaultCollectionKey), nullptr);
    const int32_t n = SystemListLength(settings);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t key = SystemListEntry(settings, i);
        for (SystemRegistration* r = gSystemHead; r != nullptr; r = r->next) {
            if (r->key == key && r->start != nullptr) {
                r->start();
                break;
            }
        }
    }
}

// Walks the settings list backwards, so a system that relies on an earlier one stops before it: A,
// B, C stops as C, B, A.
void StopSystems()
{
    const Attrib::Instance settings(Attrib::FindCollection(kSystemClassKey, kDefaultCollectionKey), nullptr);
    for (int32_t i = SystemListLength(settings) - 1; i >= 0; --i) {
        const uint32_t key = SystemListEntry(settings, i);
        for (SystemRegistration* r = gSystemHead; r != nullptr; r = r->next) {
            if (r->key == key && r->stop != nullptr) {
                r->stop(key);
                break;
            }
        }
    }
}

// The garbage of every kind, then the removed task nodes.
void FlushGarbage()
{
    Seam<IPhysics>::Get().FlushPhysicsObjects();
    Activity::Garbage().Flush();
    Model::Garbage().Flush();
    Entity::Garbage().Flush();
    PurgeAllRemovedTasks();
}

template <class T>
T* FindOnGameState(IActivity* gameState)
{
    return gameState != nullptr ? FindOn<T>(gameState->GetOwner()) : nullptr;
}

} // namespace

// ---- pause listeners ----

IPauseable::IPauseable()
{
    if (gPauseListenerCount >= kMaxPauseListeners) {
        host::DebugOutput("nightrun: 20 pause listeners exist; one more is not told about pauses\n");
        return;
    }
    gPauseListeners[gPauseListenerCount++] = this;
    mListening = true;
}

IPauseable::~IPauseable()
{
    // Closes the gap in place and keeps the order of the others. A listener that was never listed
    // matches nothing, so the count stays as it was.
    int32_t kept = 0;
    for (int32_t i = 0; i < gPauseListenerCount; ++i)
        if (gPauseListeners[i] != this)
            gPauseListeners[kept++] = gPauseListeners[i];
    gPauseListenerCount = kept;
}

int32_t IPauseable::Count()
{
    return gPauseListenerCount;
}

// ---- simulation systems ----

SystemRegistration::SystemRegistration(const char* name, StartFn start, StopFn stop)
    : start(start), stop(stop), next(gSystemHead), key(UCrc32::HashString(name)), name(name)
{
    gSystemHead = this;
}

SystemRegistration::~SystemRegistration()
{
    for (SystemRegistration** link = &gSystemHead; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

// ---- the system ----

SimSystem::SimSystem() : UCOM::Object(3)
{
    StartSystems();
    physicsTask = AddTask(4, 1.0f, this, 0.0f, TASK_PER_TICK);
    worldTask = AddTask(0, 1.0f, this, 0.0f, TASK_PER_TICK);
    // Both remaining tasks run in phase 17, the sequencer first because it is added first. The
    // model task is per frame, so it is driven by frame time, which only a frame's first tick
    // carries.
    sequencerTask = AddTask(17, 1.0f, this, 0.0f, TASK_PER_TICK);
    modelTask = AddTask(17, 1.0f, this, 0.0f, TASK_PER_FRAME);
}

SimSystem::~SimSystem()
{
    if (gameState != nullptr) {
        // The member is cleared before the release, so code that the release runs cannot reach the
        // dying game state through this system.
        IActivity* state = gameState;
        gameState = nullptr;
        state->Release();
    }
    // These calls only mark the nodes; the purge at the end of FlushGarbage takes them off the
    // lists.
    RemoveTask(physicsTask);
    RemoveTask(worldTask);
    RemoveTask(sequencerTask);
    RemoveTask(modelTask);
    FlushGarbage();
    // Activities first: they release their cars and models before those collectors run; the
    // physical objects go before the models they may still hold.
    Activity::Garbage().DestroyAll();
    Entity::Garbage().DestroyAll();
    Seam<IPhysics>::Get().DestroyPhysicsObjects();
    Model::Garbage().DestroyAll();
    // Comes after the collectors, whose objects may still remove tasks as they die; whatever is
    // left on the lists is then freed without being run.
    FreeAllTasks();
    StopSystems();
}

void SimSystem::CreateGameState(uint32_t startKey)
{
    // Start stores gSystem before this call, so an activity can query the simulation while it is
    // being created. A null result puts BeginTick on its branch without a game state: scale 1,
    // state none, no time.
    gameState = CreateActivity(startKey, Param{});
}

float SimSystem::BeginTick()
{
    FlushGarbage();
    if (gameState != nullptr) {
        // A game state without a time manager leaves the scale as it was; one without a state
        // manager leaves the state and the input block as they were.
        if (ITimeManager* time = FindOnGameState<ITimeManager>(gameState))
            timeScale = time->UpdateTimeScale(kTickStep, timeScale);
        if (IStateManager* manager = FindOnGameState<IStateManager>(gameState)) {
            const int32_t previous = state;
            state = manager->UpdateState(state);
            // True only when the paused state is entered or left: 3 to 4 calls OnPause, 4 to 1
            // calls OnUnPause, 1 to 3 calls nobody. The new state is already stored, so a listener
            // that asks GetState sees it.
            if ((previous == kStatePaused) != (state == kStatePaused)) {
                // A listener may go away while the others are told: walk a copy.
                IPauseable* listeners[kMaxPauseListeners];
                const int32_t n = gPauseListenerCount;
                for (int32_t i = 0; i < n; ++i)
                    listeners[i] = gPauseListeners[i];
                for (int32_t i = 0; i < n; ++i) {
                    // Finds the copied pointer in the live array before using it, since an earlier
                    // callback may have destroyed this listener. One added during the walk first
                    // hears of the next change.
                    bool still = false;
                    for (int32_t j = 0; j < gPauseListenerCount && !still; ++j)
                        still = gPauseListeners[j] == listeners[i];
                    if (!still)
                        continue;
                    if (state == kStatePaused)
                        listeners[i]->OnPause();
                    else
                        listeners[i]->OnUnPause();
                }
            }
            // Asked on each tick, paused or not, so a block set through SuspendInput lasts only
            // until this answer replaces it.
            SetInputBlocked(manager->IsInputBlocked());
        }
    } else {
        timeScale = 1.0f;
        state = kStateNone;
    }
    // Stored even when the tick will not run, so GetTickLength gives the scaled step during a
    // pause too. A scale of 0.5 gives 1/120 s; one below about 0.00006 falls under kMinTickTime
    // and counts as no time.
    tickLength = float(double(timeScale) * double(kTickStep));
    return state == kStateRunning && tickLength > kMinTickTime ? tickLength : 0.0f;
}

void SimSystem::SetInputBlocked(bool blocked)
{
    if (blocked == inputBlocked)
        return;
    inputBlocked = blocked;
    IInputBlocking& input = Seam<IInputBlocking>::Get();
    if (blocked)
        for (int32_t i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i)
            input.ResetFeedback(PlayerList::At(PLAYER_LOCAL, i));
    input.SetActionQueuesBlocked(blocked);
    // Done on blocking and on unblocking, so input held or queued before the switch does not carry
    // over it. A local player may have no car, hence the test of the simable.
    for (int32_t i = 0; i < PlayerList::Count(PLAYER_LOCAL); ++i) {
        IPlayer* player = PlayerList::At(PLAYER_LOCAL, i);
        if (player->IsLocal())
            if (ISimable* car = player->GetSimable())
                input.ClearDriverInput(car);
    }
}

void SimSystem::UpdateFocus()
{
    // The reset gives the first point weight 0, which stays when there is no first camera;
    // DistanceToFocus then answers 0 for a point anywhere.
    focus1 = FocusPoint{};
    focusObject1 = 0;
    focusObject2 = 0;
    ICameras& cameras = Seam<ICameras>::Get();
    bVector3 world{0.0f, 0.0f, 0.0f};
    uint32_t target = 0;
    if (cameras.GetCameraMover(0, &world, &target)) {
        // World (X, Y, Z) is simulation (-Y, Z, X).
        focus1 = FocusPoint{-world.y, world.z, world.x, 1.0f};
        focusObject1 = target;
    }
    world = bVector3{0.0f, 0.0f, 0.0f};
    target = 0;
    if (cameras.GetCameraMover(1, &world, &target)) {
        // The same turn of axes as above: world (10, 2, 1) becomes simulation (-2, 1, 10).
        focus2 = FocusPoint{-world.y, world.z, world.x, 1.0f};
        focusObject2 = target;
    } else {
        // With one camera the second point takes the first one's place, so the shorter of the two
        // distances is the distance to that camera.
        focus2.x = focus1.x;
        focus2.y = focus1.y;
        focus2.z = focus1.z;
    }
}

bool SimSystem::OnTask(int32_t task, float dt)
{
    // AddTask answers 0 when it fails and the task members start at 0, so a 0 must not match one
    // of them.
    if (task == 0)
        return false;
    if (task == worldTask) {
        Seam<IWorld>::Get().UpdateTriggers(dt);
        return true;
    }
    if (task == physicsTask) {
        // The focus is refreshed first, so distance queries made during the step use this tick's
        // camera places. The drive sample comes after the step, to read the body where the step
        // left it.
        UpdateFocus();
        Seam<IPhysics>::Get().StepPhysics(dt);
        SampleDrive();
        Seam<IAISystem>::Get().RefreshTargets();
        Seam<IPhysics>::Get().UpdateChassisList(dt);
        return true;
    }
    if (task == sequencerTask) {
        if (dt > 0.0f)
            EventSequencer::AdvanceClock(dt);
        InputPlayers::UpdateAll(); // the human drivers read their action queues
        return true;
    }
    if (task == modelTask) {
        UpdateModels(dt);
        return true;
    }
    return false;
}

// ---- process-wide operations ----

bool Start(uint32_t startKey, int32_t startMode)
{
    if (gSystem != nullptr)
        return false;
    // Cleared before the constructor runs, as the systems it starts may read the clock. The counts
    // kept for the whole process, such as gTicksEver, are left to grow.
    gPreviousFrameTime = 0.0f;
    gSimSeconds = 0.0f;
    gSimMicroseconds = 0;
    gTickCounter = 0;
    gAccumulator = 0.0f;
    gDrive = DriveRecord{};
    Collision::CreateTable();
    gStartMode = startMode;
    gGameStateKey = startKey;
    ++gStarts;
    // Seeded before the system is built, so numbers drawn by the systems' start functions already
    // belong to the repeatable sequence.
    ResetRandom();
    if (GameStateClassCount() == 0)
        host::DebugOutput("nightrun: no game state class is registered\n");
    gSystem = new SimSystem();
    SetSimulationTimeSource(&SimulationSeconds);
    gSystem->CreateGameState(startKey);
    EventSequencer::SetClock(gSimSeconds);
    return true;
}

void Stop()
{
    if (gSystem != nullptr) {
        SimSystem* system = gSystem;
        delete system;
        gSystem = nullptr;
    }
    // Runs even when there was no system. The tick counter and the drive record are left alone, so
    // the run can still be described afterwards.
    ResetRandom();
    Collision::FreeTable();
    gSimMicroseconds = 0;
    gSimSeconds = 0.0f;
}

SimSystem* GetSystem()
{
    return gSystem;
}

bool Exists()
{
    return gSystem != nullptr;
}

int GetStartMode()
{
    return gStartMode;
}

int32_t GetState()
{
    return gSystem != nullptr ? gSystem->state : kStateNone;
}

float GetTickLength()
{
    return gSystem != nullptr ? gSystem->tickLength : 0.0f;
}

float GetTickRate()
{
    const float length = GetTickLength();
    return length > 0.0f ? 1.0f / length : 0.0f;
}

float GetTickStep()
{
    return gSystem != nullptr ? kTickStep : 0.0f;
}

float GetTimeScale()
{
    return gSystem != nullptr ? gSystem->timeScale : 0.0f;
}

float GetTime()
{
    return gSimSeconds;
}

uint64_t GetTimeMicroseconds()
{
    return gSimMicroseconds;
}

uint32_t GetTickCount()
{
    return gTickCounter;
}

bool CanTakeInput()
{
    return gSystem != nullptr && !gSystem->inputBlocked;
}

void SuspendInput()
{
    if (gSystem != nullptr)
        gSystem->SetInputBlocked(true);
}

bool IsFocusObject(HSIMABLE handle)
{
    // The focus objects hold 0 when a camera has no target, so handle 0 must not match them.
    return gSystem != nullptr && handle != 0 && (handle == gSystem->focusObject1 || handle == gSystem->focusObject2);
}

float DistanceToFocus(const bVector3& point)
{
    if (gSystem == nullptr)
        return 0.0f;
    auto distance = [&](const FocusPoint& f) {
        const float dx = point.x - f.x, dy = point.y - f.y, dz = point.z - f.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    const float d1 = distance(gSystem->focus1) * gSystem->focus1.w;
    const float d2 = distance(gSystem->focus2);
    return d1 < d2 ? d1 : d2;
}

SimRandom& GetRandom()
{
    SimRandom& r = RandomState();
    if (r.multiplier == 0)
        r.multiplier = kRandomSeed;
    return r;
}

const Counters* GetCounters()
{
    return gSystem != nullptr ? &gSystem->counters : nullptr;
}

float ScheduleFrame(float frameTime)
{
    // The negated test refuses a NaN frame time along with zero and negative ones.
    if (gSystem == nullptr || !(frameTime > 0.0f))
        return 0.0f;
    // Time short of a tick waits here for later frames. With 0.04 s held, `whole` is 2 and about
    // 0.0067 s stays for the next frame.
    gAccumulator += frameTime;
    if (gAccumulator < kTickStep)
        return 0.0f;
    const double step = double(kTickStep);
    // Counted in double so that a long stall cannot overflow the tick count.
    double whole = std::floor(double(gAccumulator) / step);
    if (whole < 1.0)
        whole = 1.0;
    float remainder = float(double(gAccumulator) - whole * step);
    if (!(remainder > 0.0f))
        remainder = 0.0f;
    gAccumulator = remainder;
    float dropped = 0.0f;
    int32_t ticks;
    // A long stall gives up its excess, rest included, instead of being caught up later: 0.51 s
    // holds 30 ticks, of which 8 run, and 22 ticks plus the rest of 0.01 s, about 0.377 s, are
    // dropped.
    if (whole > double(kMaxTicksPerFrame)) {
        dropped = float((whole - kMaxTicksPerFrame) * step + double(remainder));
        ticks = kMaxTicksPerFrame;
        gAccumulator = 0.0f;
    } else {
        ticks = int32_t(whole);
    }
    gSystem->counters.droppedSeconds += dropped;
    SimFrameRecord record;
    record.tick = 0;
    record.tickCount = ticks;
    // Per-frame tasks get the previous frame's simulated time, because this frame's is known only
    // once its ticks have run.
    record.lastSimTime = gPreviousFrameTime;
    EventSys::Post<ESimFrameBegin>(1, record);
    return dropped;
}

void BeginFrame(const SimFrameRecord& record)
{
    if (gSystem != nullptr)
        ++gSystem->counters.frames;
    ++gFramesEver;
    EventSys::Post<ESimTick>(1, record);
}

float Tick(const SimFrameRecord& record)
{
    if (gSystem == nullptr)
        return 0.0f;
    // Counted before the game state is asked, so paused and loading ticks are included here but
    // not in gTickCounter.
    ++gSystem->counters.ticks;
    const float dt = gSystem->BeginTick();
    if (!(dt > 0.0f))
        return 0.0f;
    gSimSeconds += dt;
    gSimMicroseconds += uint64_t(double(dt) * 1000000.0);
    ++gTickCounter;
    ++gTicksEver;
    // Only the first tick of a frame carries a frame time, so per-frame tasks advance at most once
    // however many ticks the frame has.
    const float frameTime = record.tick == 0 ? record.lastSimTime : 0.0f;
    for (int32_t phase = 0; phase < kTaskPhaseCount; ++phase)
        EventSys::Post<ESimTask>(1, phase, dt, frameTime);
    return dt;
}

void RunPhase(int32_t phase, float dt, float frameTime)
{
    // Tested again for each phase, so once the state is no longer running, the phases still to
    // come do nothing.
    if (gSystem == nullptr || gSystem->state != kStateRunning)
        return;
    ++gSystem->counters.phases;
    RunTaskList(phase, dt, frameTime);
}

void EndFrame(const SimFrameRecord& record)
{
    gPreviousFrameTime = record.simTime;
}

const DriveRecord& GetDriveRecord()
{
    return gDrive;
}

void SampleDrive()
{
    if (VehicleList::Count(VEHICLE_PLAYERS) == 0)
        return;
    IRigidBody* body = FindSibling<IRigidBody>(VehicleList::At(VEHICLE_PLAYERS, 0));
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return;
    const float speed = body->GetSpeed();
    bVector3 forward{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&forward);
    // The first sample sets the reference place, height and heading. Later ones add the straight
    // distance from the last place, so the path starts at 0.
    if (gDrive.samples == 0) {
        gDrive.first = *at;
        gDrive.lowest = at->y;
        gDrive.firstForward = forward;
    } else {
        const float dx = at->x - gDrive.last.x, dy = at->y - gDrive.last.y, dz = at->z - gDrive.last.z;
        gDrive.path += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    gDrive.last = *at;
    if (at->y < gDrive.lowest)
        gDrive.lowest = at->y;
    if (speed > gDrive.topSpeed)
        gDrive.topSpeed = speed;
    if (const IVehicleInput* input = FindSibling<IVehicleInput>(VehicleList::At(VEHICLE_PLAYERS, 0))) {
        if (std::fabs(input->GetControlSteering()) > 0.1f)
            ++gDrive.steeringSamples;
        // Braking is measured against the sample before, so the first one cannot count. A drop
        // from 20 to 19.7 m/s adds 0.3; a gain adds 0, though the sample is still counted.
        if (gDrive.samples != 0 && input->GetControlBrake() > 0.1f && gDrive.lastSpeed > 0.5f) {
            ++gDrive.brakingSamples;
            gDrive.brakingSpeedLoss += std::max(gDrive.lastSpeed - speed, 0.0f);
        }
    }
    // The heading's turn over the ground: the angle between the first and the current forward
    // vectors projected on the ground plane.
    const bVector3& f0 = gDrive.firstForward;
    // A first heading of (0, 0, 1) and a current one of (1, 0, 0) give cross 1 and dot 0, a turn
    // of 90 degrees. Both are 0 when a heading has no part along the ground, and the turn is then
    // 0.
    const float cross = f0.z * forward.x - f0.x * forward.z, dot = f0.x * forward.x + f0.z * forward.z;
    gDrive.headingTurn = (cross != 0.0f || dot != 0.0f) ? std::atan2(cross, dot) * 57.29578f : 0.0f;
    gDrive.maxHeadingTurn = std::max(gDrive.maxHeadingTurn, std::fabs(gDrive.headingTurn));
    gDrive.lastSpeed = speed;
    gDrive.mass = body->GetMass();
    if (const ICollisionBody* collision = FindSibling<ICollisionBody>(VehicleList::At(VEHICLE_PLAYERS, 0)))
        gDrive.parkedSamples += collision->IsParked() ? 1 : 0;
    const IChassis* chassis = FindSibling<IChassis>(VehicleList::At(VEHICLE_PLAYERS, 0));
    gDrive.wheelsOnGround = chassis != nullptr ? chassis->GetNumWheelsOnGround() : -1;
    // Counted last, because the tests for the first sample above need to read 0 until here.
    ++gDrive.samples;
}

namespace {
uint32_t gContactPoints = 0;
uint32_t gVehicleResets = 0;
} // namespace

void NoteContactPoint() { ++gContactPoints; }
void NoteVehicleReset() { ++gVehicleResets; }
uint32_t ContactPointCount() { return gContactPoints; }
uint32_t VehicleResetCount() { return gVehicleResets; }

std::string DescribeRunSummary(uint32_t physicsSteps)
{
    // One buffer serves the parts in turn, so each is appended to the string before the next
    // overwrites it.
    char text[480];
    const DriveRecord& d = gDrive;
    const float dx = d.last.x - d.first.x, dz = d.last.z - d.first.z;
    std::snprintf(text, sizeof text,
                  "run: %u tick(s), %llu task run(s), %u physics step(s), %u contact point(s) made, %u "
                  "collision(s) handed to collision listeners, %u car reset(s); ",
                  gTicksEver, static_cast<unsigned long long>(TaskRunCount()), physicsSteps, gContactPoints,
                  Collision::DispatchCount(), gVehicleResets);
    std::string out = text;
    if (d.samples == 0) {
        out += "no player car was simulated";
        return out;
    }
    // The distance driven is measured over the ground (x and z); the path counts every movement.
    std::snprintf(text, sizeof text,
                  "the player's car drove %.2f m (path %.2f m) from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f), "
                  "lowest height %.2f m, top speed %.2f m/s, %.2f m/s at the end, over %u sample(s) of its body "
                  "(mass %.1f kg, parked in %u of them), %d wheel(s) on the ground at the end",
                  double(std::sqrt(dx * dx + dz * dz)), double(d.path), double(d.first.x), double(d.first.y),
                  double(d.first.z), double(d.last.x), double(d.last.y), double(d.last.z), double(d.lowest),
                  double(d.topSpeed), double(d.lastSpeed), d.samples, double(d.mass), d.parkedSamples,
                  int(d.wheelsOnGround));
    out += text;
    std::snprintf(text, sizeof text,
                  "; its driver steered in %u sample(s), the heading turning up to %.1f degrees (%.1f at the end), "
                  "and braked in %u, losing %.2f m/s",
                  d.steeringSamples, double(d.maxHeadingTurn), double(d.headingTurn), d.brakingSamples,
                  double(d.brakingSpeedLoss));
    return out + text;
}

std::string DescribeRun()
{
    char text[320];
    if (gStarts == 0) {
        std::snprintf(text, sizeof text,
                      "simulation: not started (no track was loaded); %d game-state class(es) registered",
                      int(GameStateClassCount()));
        return text;
    }
    const char* gameState = gGameStateKey == UCrc32::HashString("QuickGame")    ? "QuickGame"
                            : gGameStateKey == UCrc32::HashString("CareerGame") ? "CareerGame"
                                                                                : "another game state";
    std::snprintf(text, sizeof text,
                  "simulation: started %u time(s) with %s, %s; %u frame(s) ran %u tick(s) of 1/60 s and %llu task "
                  "run(s); %d task(s) and %d activit(ies) live",
                  gStarts, gameState, gSystem != nullptr ? "running" : "stopped", gFramesEver, gTicksEver,
                  static_cast<unsigned long long>(TaskRunCount()), int(LiveTaskCount()),
                  int(Activity::Garbage().Count()));
    if (gSystem != nullptr) {
        // Writes from the terminator on with only the room left, so the state follows the first
        // part in the same buffer.
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "; state %d", int(gSystem->state));
    }
    std::string described = text;
    const std::string skipped = DescribeSkippedStartWaits();
    if (!skipped.empty())
        described += "; the start did not wait for " + skipped;
    return described;
}

float GetAccumulator()
{
    return gAccumulator;
}

float GetPreviousFrameTime()
{
    return gPreviousFrameTime;
}

} // namespace Sim
