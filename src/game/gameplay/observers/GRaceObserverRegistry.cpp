/*
 * Creates, notifies and deletes the observers that follow a race. An observer sits in the set,
 * which drives the notifications, and in the cache pointer of its race type, which prevents a
 * second one of that type. BeginEvent fills both and RaceDone empties both, so observers live from
 * one to the other.
 */
#include "game/gameplay/observers/GRaceObserverRegistry.h"

#include "game/gameplay/observers/CopsAndRobbersObserver.h"
#include "game/gameplay/observers/IRaceObserver.h"
#include "game/gameplay/observers/OutRunObserver.h"

#include <new>
#include <vector>

namespace {
// The race types that have an observer.
constexpr int kObserverCopsAndRobbers = 3;
constexpr int kObserverOutRun = 4;
constexpr int kObserverHighwayBattle = 5;
} // namespace

GRaceObserverRegistry* GRaceObserverRegistry::Create()
{
    if (sInstance == nullptr)
        sInstance = new GRaceObserverRegistry();
    return sInstance;
}

void GRaceObserverRegistry::DestroyForTests()
{
    delete sInstance;
    sInstance = nullptr;
}

GRaceObserverRegistry::~GRaceObserverRegistry()
{
    // An observer is usually reachable through both the set and its cache pointer; collecting the
    // pointers in a set makes sure it is deleted once. The members are emptied before the first
    // delete.
    std::set<IRaceObserver*> held;
    held.swap(mObservers);
    for (IRaceObserver** cache : {&mReserved, &mHighwayBattle, &mOutRun, &mCopsAndRobbers}) {
        // Unused caches add a null here, which is harmless because deleting null does nothing.
        held.insert(*cache);
        *cache = nullptr;
    }
    for (IRaceObserver* observer : held)
        delete observer;
}

void GRaceObserverRegistry::Hold(IRaceObserver** cache, IRaceObserver* made)
{
    *cache = made;
    // A failed allocation arrives as null and stays out of the set, so the notification loops need
    // no null test. The cache stays null too, and the next BeginEvent of that type tries again.
    if (made != nullptr)
        mObservers.insert(made);
}

void GRaceObserverRegistry::BeginEvent(int raceType)
{
    switch (raceType) {
    case kObserverCopsAndRobbers:
        if (mCopsAndRobbers == nullptr)
            Hold(&mCopsAndRobbers, new (std::nothrow) CopsAndRobbersObserver());
        break;
    case kObserverOutRun:
        if (mOutRun == nullptr)
            Hold(&mOutRun, new (std::nothrow) OutRunObserver());
        break;
    case kObserverHighwayBattle:
        if (mHighwayBattle == nullptr)
            Hold(&mHighwayBattle, new (std::nothrow) HighwayBattleObserver());
        break;
    default:
        break;
    }
    // Runs over a copy, so an observer added during a callback cannot upset the iteration; it is
    // first called in a later pass.
    for (IRaceObserver* observer : std::vector<IRaceObserver*>(mObservers.begin(), mObservers.end()))
        observer->OnEventBegin();
}

void GRaceObserverRegistry::BeginRace()
{
    for (IRaceObserver* observer : std::vector<IRaceObserver*>(mObservers.begin(), mObservers.end()))
        observer->OnRaceStart();
}

void GRaceObserverRegistry::Update(float seconds)
{
    for (IRaceObserver* observer : std::vector<IRaceObserver*>(mObservers.begin(), mObservers.end()))
        observer->Update(seconds);
}

void GRaceObserverRegistry::FinalizeScores()
{
    for (IRaceObserver* observer : std::vector<IRaceObserver*>(mObservers.begin(), mObservers.end()))
        observer->OnFinalizeScores();
}

void GRaceObserverRegistry::RaceDone()
{
    const std::vector<IRaceObserver*> held(mObservers.begin(), mObservers.end());
    for (IRaceObserver* observer : held)
        observer->OnRaceDone();
    // A separate pass, so no observer gets OnEventEnd before all have had OnRaceDone.
    for (IRaceObserver* observer : held)
        observer->OnEventEnd();
    mObservers.clear();
    std::set<IRaceObserver*> owned(held.begin(), held.end());
    // The caches are gathered too, so an observer made during the callbacks above, and thus absent
    // from held, is also deleted.
    for (IRaceObserver** cache : {&mReserved, &mHighwayBattle, &mOutRun, &mCopsAndRobbers}) {
        owned.insert(*cache);
        *cache = nullptr;
    }
    owned.erase(nullptr);
    for (IRaceObserver* observer : owned)
        delete observer;
}
