// Car sound states and the managers that bind them to the nearest cars; the pass-by checks; the
// engine-to-car list of the commit.
#include "game/audio/CarSoundState.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/world/DriveBy.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Hands a small pool of sound states to cars and raises requests when cars pass each other
// closely. Each manager's Update gathers the opened connections of its sound kinds, releases
// states from cars that no longer qualify and attaches free or recycled states to the others, then
// runs the base update. An attached state works from its car's record until Detach clears the
// pointer, so DetachCar has to run before a car record goes away. Cars whose connection is not
// opened yet take another path: CollectWaitingEngines binds player cars and lists AI engines for
// the force-load hook. Pass-by checks go through HandToDriveBy, which logs each request in a ring
// before passing it on.
CarSoundStates::EnginePair gCarEnginePairs[CarSoundStates::kMaxEnginePairs];
int gCarEnginePairCount = 0;
CarSoundStates::ForceLoadHook gCarForceLoadHook = nullptr;

// The ring keeps the last eight requests. The counter is never reset and doubles as the next
// request number, so the ninth request, number 8, lands in slot 8 % 8 = 0 and overwrites the
// first.
constexpr int kCarDriveByRing = 8;
CarDriveByRequest gCarDriveByRing[kCarDriveByRing];
uint32_t gCarDriveByCount = 0;

// The result is squared to avoid a root, so callers compare it with squared limits, such as 144
// for 12 units.
float CarStateDistanceSquare(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The owner is an untyped pointer and the cast checks nothing, so this may be used only on states
// that were attached to a QvX_CarState.
QvX_CarState* CarOfState(const CSTATE_Base* state) { return static_cast<QvX_CarState*>(state->owner); }

bool CarStateScenePlaying() { return GetSoundSystemNeighbours().IsScenePlaying(); }

} // namespace

// ---- QvXCar ----

void QvXCar::Attach(void* newOwner)
{
    Car = static_cast<QvX_CarState*>(newOwner);
    if (Car != nullptr) {
        // The records are copied at bind time, so a later change to the car's record pointers does
        // not reach an attached state. Attaching null leaves the previous copies in place.
        AudioRecord = Car->AudioRecord;
        EngineRecord = Car->EngineRecord;
        ExhaustRecord = Car->ExhaustRecord;
    }
    carContext = newOwner;
    CSTATE_Base::Attach(newOwner);
}

void QvXCar::Update(float dt)
{
    if (Car != nullptr)
        CSTATE_Base::Update(dt);
}

void QvXCar::ProcessObjects()
{
    if (Car != nullptr)
        CSTATE_Base::ProcessObjects();
}

void QvXCar::Detach()
{
    // With Car null, Update and ProcessObjects do nothing until the next Attach. The copied
    // attribute records are not cleared here.
    Car = nullptr;
    CSTATE_Base::Detach();
}

int32_t QvXCar::OnNotify(int32_t, int32_t, int32_t) { return 0; }

void QvXCar::UpdateCameraView() { DrivingCameraActive = false; }

void QvXTunerCar::Update(float dt)
{
    QvXCar::Update(dt);
    if (Car != nullptr) {
        // Cleared after the base update, so code running inside that update still sees the flag's
        // earlier value.
        FirstUpdate = false;
        UpdateCameraView();
    }
}

// Notes 5 and 6 are only stored here, as a flag plus the latest value; a second note of the same
// type overwrites the first.
int32_t QvXTunerCar::OnNotify(int32_t type, int32_t a, int32_t b)
{
    switch (type) {
    case 1:
        return 0;
    case 5:
        Note5Received = true;
        // The payload sits above the low eight bits: 0x1234 gives 0x12.
        Note5Value = a >> 8;
        return 0;
    case 6: {
        Note6Received = true;
        float value;
        static_assert(sizeof(value) == sizeof(a));
        // The integer carries the bit pattern of a float, so it is copied rather than converted:
        // 0x3F800000 becomes 1.0, where a numeric cast would give about a billion.
        std::memcpy(&value, &a, sizeof(value));
        Note6Value = value;
        return 0;
    }
    default:
        return QvXCar::OnNotify(type, a, b);
    }
}

void QvXTunerCar::UpdateCameraView()
{
    int type = 0, viewIndex = 0;
    if (!Sound::GetListenerCameraSource().FirstViewMover(&type, &viewIndex)) {
        // Without a view mover only the active flag changes; DrivingCameraView keeps its last
        // value.
        DrivingCameraActive = false;
        return;
    }
    DrivingCameraActive = type == 1;
    // The index is narrowed to a signed 16-bit value, so 0xFFFF becomes -1. A camera of any type
    // other than 1 gives view 9.
    DrivingCameraView = DrivingCameraActive ? int32_t(int16_t(viewIndex)) : 9;
}

void QvXAITunerCar::Update(float dt)
{
    if (Car == nullptr)
        return;
    // The AI pass-by check.
    int player = 0;
    const bVector3 here = Car->Position();
    if (QvX_CarState* p = CarSoundStates::NearestPlayerCar(here, false, &player, CarSoundStates::PlayerCount())) {
        const bVector3 there = p->Position();
        const float dx = here.x - there.x, dy = here.y - there.y;
        // The horizontal box is a cheap first test, and the full distance including height then
        // has to be under 12 units. A car at dx = 9, dy = 9 passes the box but fails the second
        // test, since 81 + 81 = 162 is not below 144.
        if (dx >= -12.0f && dx <= 12.0f && dy >= -12.0f && dy <= 12.0f && CarStateDistanceSquare(here, there) < 144.0f) {
            const bVector3 v = Car->Velocity - p->Velocity;
            const float r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // The relative speed includes the vertical part, and 15 itself qualifies: a velocity
            // difference of (9, 12, 0) gives exactly 15. There is no waiting time here, so a
            // request goes out on each update that meets the conditions.
            if (r >= 15.0f) {
                if (Car->SoundKind == 2)
                    CarSoundStates::SendBlewByCop(Car->Key);
                CarDriveByRequest request;
                request.type = 8;
                // For type 8, HandToDriveBy forwards this state and ignores playerState, which is
                // therefore left unset.
                request.state = this;
                request.relativeSpeed = r;
                request.position = here;
                CarSoundStates::HandToDriveBy(request);
            }
        }
    }
    QvXCar::Update(dt);
    // Cleared after the base update so that a note received since the last update is still visible
    // during this one.
    Note1Received = false;
}

int32_t QvXAITunerCar::OnNotify(int32_t type, int32_t a, int32_t b)
{
    if (type == 1) {
        Note1Received = true;
        return 0;
    }
    return QvXCar::OnNotify(type, a, b);
}

// ---- traffic and helicopter states ----

void CSTATE_TrafficCar::Attach(void* newOwner)
{
    Car = static_cast<QvX_CarState*>(newOwner);
    carContext = newOwner;
    CSTATE_Base::Attach(newOwner);
}

void CSTATE_TrafficCar::Detach()
{
    Car = nullptr;
    CSTATE_Base::Detach();
}

// Height is ignored: a velocity difference of 12 and 16 on the two horizontal axes gives 20. A
// null argument means the nearest player's car, and the result is 0 when either car is absent.
float CSTATE_TrafficCar::HorizontalRelativeSpeed(const QvX_CarState* other) const
{
    if (Car == nullptr)
        return 0.0f;
    if (other == nullptr) {
        int player = 0;
        other = CarSoundStates::NearestPlayerCar(Car->Position(), false, &player, CarSoundStates::PlayerCount());
        if (other == nullptr)
            return 0.0f;
    }
    const float x = other->Velocity.x - Car->Velocity.x, y = other->Velocity.y - Car->Velocity.y;
    return std::sqrt(x * x + y * y);
}

void CSTATE_TrafficCar::Update(float dt)
{
    CSTATE_Base::Update(dt);
    // Tested after the base update, so the pass-by check works on the binding as that update left
    // it.
    if (!attached || Car == nullptr || !Car->Serviced)
        return;
    // The traffic pass-by check.
    const bVector3 here = Car->Position();
    // Capped by the number of listener records because the loop uses the player number as a
    // listener index.
    const int players = std::min(CarSoundStates::PlayerCount(), Sound::kListenerCount);
    int player = -1;
    // Stops at the first player whose car is within 10 units (100 squared), which need not be the
    // nearest one.
    for (int i = 0; i < players && player < 0; ++i)
        if (CarStateDistanceSquare(Sound::Listener(i).CarPosition, here) <= 100.0f)
            player = i;
    if (player < 0)
        return;
    const QvX_CarState* p = CarSoundStates::PlayerCar(player);
    if (p == nullptr)
        return;
    const float r = HorizontalRelativeSpeed(p);
    // The negated comparisons also reject a speed or height that is not a number. The relative
    // speed must exceed 10, the height difference must be under 2, and 3 seconds of the state's
    // own time must have passed: after a request at 5.0 the next is possible from 8.0.
    if (!(r > 10.0f) || elapsed < LastDriveByTime + 3.0f || !(std::fabs(here.z - p->Position().z) < 2.0f))
        return;
    // Set only when a request is really made, so rejected passes do not restart the wait.
    LastDriveByTime = elapsed;
    CarDriveByRequest request;
    request.type = 2;
    request.collection = Car->Attributes;
    request.playerState = CarSoundStates::PlayerCarState(0);
    request.relativeSpeed = r;
    request.position = here;
    CarSoundStates::HandToDriveBy(request);
}

void CSTATE_Helicopter::Attach(void* newOwner)
{
    Car = static_cast<QvX_CarState*>(newOwner);
    carContext = newOwner;
    CSTATE_Base::Attach(newOwner);
}

void CSTATE_Helicopter::Detach()
{
    Car = nullptr;
    CSTATE_Base::Detach();
}

// ---- managers ----

void CSTATEMGR_PlayerCar::Start(int)
{
    if (CSTATE_Base* s = CreateState(0))
        s->Init(kObjectMask);
    active = 1;
}

void CSTATEMGR_AICar::Start(int)
{
    // These states form the pool GetFreeState draws from, so at most four AI cars can be bound at
    // a time unless more states are created elsewhere.
    for (int i = 0; i < 4; ++i) {
        if (CSTATE_Base* s = CreateState(0)) {
            s->Init(kObjectMask);
            s->GetOrCreateController(3);
            s->GetOrCreateController(4);
            // Sorting comes last so that it covers both controllers just added.
            s->SortControllers();
        }
    }
    active = 1;
}

int CSTATEMGR_AICar::GetStateBudget() { return 4; }

void CSTATEMGR_TrafficCar::Start(int)
{
    for (int i = 0; i < 6; ++i)
        if (CSTATE_Base* s = CreateState(0))
            s->Init(kObjectMask);
    active = 1;
}

void CSTATEMGR_Helicopter::Start(int)
{
    if (CSTATE_Base* s = CreateState(0))
        s->Init(kObjectMask);
    active = 1;
}

// Returns an unattached state if there is one; otherwise it takes the state of the bound car
// farthest from listener 0's camera, provided that car is strictly farther than the new owner.
// With bound cars at squared distances 400 and 900, a new car at 500 gets the state of the one at
// 900, while a new car at 900 gets null. The caller must attach the returned state.
CSTATE_Base* CSTATEMGR_CarState::GetFreeState(void* owner)
{
    for (CSTATE_Base* s = states; s != nullptr; s = s->next)
        if (!s->attached)
            return s;
    // Recycling is refused while the asset queue is busy, and also without an owner, whose
    // position is needed for the comparison. Free states are handed out in both cases.
    if (GetSoundSystemNeighbours().IsAssetQueueBusy() || owner == nullptr)
        return nullptr;
    const bVector3 listener = Sound::Listener(0).CameraPosition;
    const float d = CarStateDistanceSquare(static_cast<const QvX_CarState*>(owner)->Position(), listener);
    CSTATE_Base* farthest = nullptr;
    float farthestDistance = 0.0f;
    int seen = 0;
    for (CSTATE_Base* s = states; s != nullptr && seen < 32; s = s->next, ++seen) {
        const QvX_CarState* car = CarOfState(s);
        if (!s->attached || car == nullptr)
            continue;
        const float e = CarStateDistanceSquare(car->Position(), listener);
        if (farthest == nullptr || e > farthestDistance)
            farthest = s, farthestDistance = e;
    }
    if (farthest == nullptr || !(farthestDistance > d))
        return nullptr;
    // Detached here because the state still belongs to the farther car, which loses its sound
    // until it is bound again.
    farthest->Detach();
    return farthest;
}

// Decides both whether a bound car loses its state and whether an unbound one may get one. During
// a scene an unserviced car is kept, but the height test still applies: with the player at z = 10,
// a car at z = 16 is released. Without a bound player car the height test is skipped.
bool CSTATEMGR_CarState::ShouldRelease(const QvX_CarState* car)
{
    if (!CarStateScenePlaying() && !car->Serviced)
        return true;
    const QvX_CarState* player = CarSoundStates::PlayerCar(0);
    if (player == nullptr)
        return false;
    return std::fabs(player->Position().z - car->Position().z) > 5.0f;
}

// Has no height test, so a helicopter high above the player keeps its state as long as it is
// serviced.
bool CSTATEMGR_Helicopter::ShouldRelease(const QvX_CarState* car)
{
    if (CarStateScenePlaying())
        return false;
    return !car->Serviced;
}

void CSTATEMGR_CarState::Update(float dt)
{
    QvX_CarState* cars[kMaxPairs];
    int n = 0;
    for (int i = 0; i < CarSoundLists::ConnectionCount() && n < kMaxPairs; ++i) {
        const CarSoundConn* c = CarSoundLists::Connection(i);
        const QvX_CarState* car = c->CarState;
        // The range check on SoundKind keeps the mask shift below within 0 to 31, outside which it
        // would be undefined.
        if (c->Opened && car != nullptr && car->SoundKind >= 0 && car->SoundKind < 32 &&
            ((KindMask >> car->SoundKind) & 1u) != 0)
            cars[n++] = c->CarState;
    }
    (void)GetStateBudget(); // asked once per pass; no limit is applied from it
    // Cars come in the order of the connection list, so when that is sorted the nearer ones get
    // the first chance at a state.
    for (int i = 0; i < n; ++i) {
        QvX_CarState* car = cars[i];
        // Looked up per car: recycling may have moved a state since the list was built.
        CSTATE_Base* bound = FindStateByOwner(car);
        if (ShouldRelease(car)) {
            if (bound != nullptr)
                bound->Detach();
        } else if (bound == nullptr) {
            CSTATE_Base* s = GetFreeState(car);
            // No state for this car ends the pass: the cars after it are neither released nor
            // bound until the next Update.
            if (s == nullptr)
                break;
            s->Attach(car);
            ++binds;
        }
    }
    // Runs after the binding so that newly attached states are already in place for the base
    // update.
    CSTATEMGR_Base::Update(dt);
}

// ---- the lists and the commit ----

namespace CarSoundStates {

// Drops the references that the managers' states and the engine list hold to this car; they are
// plain pointers and would dangle if the car were deleted first.
void DetachCar(QvX_CarState* car)
{
    static constexpr int kSlots[] = {SM_PLAYER_CAR, SM_AI_CAR, SM_TRAFFIC_CAR, SM_SIREN, SM_HELICOPTER};
    for (int slot : kSlots)
        if (CSTATEMGR_Base* m = SoundObjectModel::Manager(slot))
            if (CSTATE_Base* s = m->FindStateByOwner(car))
                s->Detach();
    int kept = 0;
    // Compacts the list in place and keeps its order: with pairs for A, B, A, removing A leaves B
    // alone and a count of 1.
    for (int i = 0; i < gCarEnginePairCount; ++i)
        if (gCarEnginePairs[i].car != car)
            gCarEnginePairs[kept++] = gCarEnginePairs[i];
    gCarEnginePairCount = kept;
}

// Rebuilds the list from connections that are not opened yet, so it has to run before the commit
// marks them opened; afterwards it would find none of them.
void CollectWaitingEngines()
{
    gCarEnginePairCount = 0;
    bool playerWaits = false;
    for (int i = 0; i < CarSoundLists::ConnectionCount(); ++i) {
        const CarSoundConn* c = CarSoundLists::Connection(i);
        QvX_CarState* car = c->CarState;
        if (car == nullptr || c->Opened || car->SoundKind < 0 || car->SoundKind > 2)
            continue;
        // A player car waits with or without engine data of its own: it is bound now either way
        // (its sound objects find their data when they load); only AI engines are force-loaded.
        if (car->SoundKind == 0)
            playerWaits = true;
        else if (car->EngineRecord != nullptr && gCarEnginePairCount < kMaxEnginePairs)
            gCarEnginePairs[gCarEnginePairCount++] = EnginePair{car->EngineRecord, car};
    }
    // Called once after the loop, however many player cars are waiting, because BindPlayerCars
    // walks the whole car list itself.
    if (playerWaits && QvXSound::Get() != nullptr)
        QvXSound::Get()->BindPlayerCars();
    if (gCarEnginePairCount >= 1 && gCarEnginePairCount <= 8 && gCarForceLoadHook != nullptr)
        gCarForceLoadHook(gCarEnginePairs, gCarEnginePairCount);
}

int EnginePairCount() { return gCarEnginePairCount; }
// The clamp protects the array bounds, not the filled part: an index at or beyond EnginePairCount
// returns an entry outside the current list.
const EnginePair& EnginePairAt(int i) { return gCarEnginePairs[std::clamp(i, 0, kMaxEnginePairs - 1)]; }
void SetForceLoadHook(ForceLoadHook hook) { gCarForceLoadHook = hook; }

int BindPlayerCars(int players)
{
    CSTATEMGR_Base* m = SoundObjectModel::Manager(SM_PLAYER_CAR);
    if (m == nullptr)
        return 0;
    int bound = 0;
    // Cars already bound count towards the limit, so repeated calls do not bind beyond the number
    // of players. With two players and one car bound, the second loop binds one more and the
    // result is 2.
    for (int i = 0; i < CarSoundLists::CarCount(); ++i)
        if (CarSoundLists::Car(i)->SoundKind == 0 && m->FindStateByOwner(CarSoundLists::Car(i)) != nullptr)
            ++bound;
    // Goes through the car states rather than the opened connections, so a car can be bound before
    // its connection is opened.
    for (int i = 0; i < CarSoundLists::CarCount() && bound < players; ++i) {
        QvX_CarState* car = CarSoundLists::Car(i);
        if (car->SoundKind != 0 || m->FindStateByOwner(car) != nullptr)
            continue;
        CSTATE_Base* s = m->GetFreeState(car);
        if (s == nullptr)
            break;
        s->Attach(car);
        ++bound;
    }
    return bound;
}

QvXCar* PlayerCarState(int player)
{
    CSTATEMGR_Base* m = SoundObjectModel::Manager(SM_PLAYER_CAR);
    return m != nullptr ? CarStateOf(m->GetState(player)) : nullptr;
}

QvX_CarState* PlayerCar(int player)
{
    QvXCar* s = PlayerCarState(player);
    // Null also when the player's state exists but has no car attached.
    return s != nullptr ? s->Car : nullptr;
}

// Compares only listeners 0 and 1, and a tie goes to player 0. The player number is written even
// when null is returned, and null is also possible when the nearer player has no bound car; the
// other player is not tried instead.
QvX_CarState* NearestPlayerCar(const bVector3& point, bool useCamera, int* player, int players)
{
    *player = 0;
    if (players <= 0)
        return nullptr;
    if (players >= 2) {
        auto position = [useCamera](int i) {
            return useCamera ? Sound::Listener(i).CameraPosition : Sound::Listener(i).CarPosition;
        };
        if (CarStateDistanceSquare(position(1), point) < CarStateDistanceSquare(position(0), point))
            *player = 1;
    }
    return PlayerCar(*player);
}

int PlayerCount() { return GetSoundSystemNeighbours().CountPlayers(); }

// The request is recorded before the drive-by manager sees it, so the count and the ring include
// requests for which the manager returns false.
bool HandToDriveBy(const CarDriveByRequest& request)
{
    CarDriveByRequest& stored = gCarDriveByRing[gCarDriveByCount % kCarDriveByRing];
    stored = request;
    stored.requestNumber = gCarDriveByCount++;
    // The drive-by manager takes requests of its own form: the kind is the pass-by's type, the
    // car state the player's (traffic) or the AI car's.
    DriveByRequest driveBy;
    driveBy.Kind = stored.type;
    driveBy.CarState = stored.type == 8 ? stored.state : stored.playerState;
    driveBy.Speed = stored.relativeSpeed;
    driveBy.Position = stored.position;
    return DriveBy::Request(driveBy);
}

const CarDriveByRequest* LastDriveByRequest()
{
    // The newest entry lies one before the counter: after nine requests that is (9 - 1) % 8 = 0.
    // The pointer refers to the ring slot itself, whose content is replaced eight requests later.
    return gCarDriveByCount == 0 ? nullptr : &gCarDriveByRing[(gCarDriveByCount - 1) % kCarDriveByRing];
}

uint32_t DriveByRequestCount() { return gCarDriveByCount; }

void SendBlewByCop(uint32_t carKey)
{
    MGamePlayMoment message;
    message.fObject = carKey;
    Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString("BlewByCop"));
}

std::string Describe()
{
    int opened = 0, ready = 0;
    for (int i = 0; i < CarSoundLists::ConnectionCount(); ++i) {
        CarSoundConn* c = CarSoundLists::Connection(i);
        opened += c->Opened;
        ready += c->IsReady();
    }
    auto bound = [](int slot) {
        int n = 0;
        if (CSTATEMGR_Base* m = SoundObjectModel::Manager(slot))
            for (CSTATE_Base* s = m->states; s != nullptr; s = s->next)
                n += s->attached != 0;
        return n;
    };
    auto binds = [](int slot) {
        // The checked cast gives null for an empty slot as well as for a manager of another type,
        // and both then report 0 binds.
        auto* m = dynamic_cast<CSTATEMGR_CarState*>(SoundObjectModel::Manager(slot));
        return m != nullptr ? m->binds : 0u;
    };
    char line[400];
    // The text is cut at 399 characters plus the terminator if it grows longer than the buffer.
    std::snprintf(line, sizeof(line),
                  "; cars: %d connection(s) (%d opened, %d ready), %u service(s) answered and %u refused; states "
                  "bound now: player %d, AI %d, traffic %d, helicopter %d (binds over the run: AI %u, traffic %u, "
                  "helicopter %u); %d listener(s) with a car, camera mode %d; %u drive-by request(s)",
                  CarSoundLists::ConnectionCount(), opened, ready, CarSounds::ServiceCount(),
                  CarSounds::RefusedServiceCount(), bound(SM_PLAYER_CAR), bound(SM_AI_CAR), bound(SM_TRAFFIC_CAR),
                  bound(SM_HELICOPTER), binds(SM_AI_CAR), binds(SM_TRAFFIC_CAR), binds(SM_HELICOPTER),
                  Sound::ListenersWithCar(), Sound::Listener(0).CameraMode, gCarDriveByCount);
    return line;
}

} // namespace CarSoundStates

int SoundSystemNeighbours::BindPlayerCars() { return CarSoundStates::BindPlayerCars(CountPlayers()); }

namespace {

// Gives each state class a creator with the same signature, so all of them fit in one table. The
// allocation is labelled with the type record's name.
template <class T>
AudioMemBase* CarStateCreate(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

} // namespace

// The match is exact and case-sensitive, and an unknown name gives null. The name itself must not
// be null, because strcmp reads it.
SndCreateFunc CarSoundStateCreateFor(const char* className)
{
    struct Entry {
        const char* name;
        SndCreateFunc create;
    };
    static const Entry kEntries[] = {
        {"QvXCar", &CarStateCreate<QvXCar>},
        {"QvXTunerCar", &CarStateCreate<QvXTunerCar>},
        {"QvXAITunerCar", &CarStateCreate<QvXAITunerCar>},
        {"CSTATE_TrafficCar", &CarStateCreate<CSTATE_TrafficCar>},
        {"CSTATE_Helicopter", &CarStateCreate<CSTATE_Helicopter>},
    };
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, className) == 0)
            return e.create;
    return nullptr;
}

// Slots without a manager class here, SM_SIREN among them, give null.
CSTATEMGR_Base* CreateCarSoundStateManager(int slot)
{
    switch (slot) {
    case SM_PLAYER_CAR:
        return new ("SND: CSTATEMGR_PlyrCar", false) CSTATEMGR_PlayerCar();
    case SM_AI_CAR:
        return new ("SND: CSTATEMGR_AICar", false) CSTATEMGR_AICar();
    case SM_TRAFFIC_CAR:
        return new ("SND: CSTATEMGR_TrafficCar", false) CSTATEMGR_TrafficCar();
    case SM_HELICOPTER:
        return new ("SND: CSTATEMGR_Helicopter", false) CSTATEMGR_Helicopter();
    default:
        return nullptr;
    }
}
