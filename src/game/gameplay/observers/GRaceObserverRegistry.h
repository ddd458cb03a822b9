#pragma once
// The race-observer registry: one object for the run, made when gameplay is initialised. When an
// event begins it creates the observer of the event's race type (cops and robbers 3, outrun 4,
// highway battle 5) unless one of that type is still held, then forwards the race status's
// notifications to every observer it holds, in ascending pointer order. When the scripts declare
// the race done every observer hears OnRaceDone, then OnEventEnd, and all are deleted.
#include <cstdint>
#include <cstddef>
#include <set>

class IRaceObserver;
class IEventParameters;

class GRaceObserverRegistry {
public:
    // Makes the registry once and publishes it; later calls return the same one.
    static GRaceObserverRegistry* Create();
    static GRaceObserverRegistry* Get() { return sInstance; }
    // Tests: deletes the registry with its observers.
    static void DestroyForTests();

    // The event of race type `raceType` begins: creates its observer when none is cached, then
    // every held observer gets OnEventBegin.
    void BeginEvent(int raceType);
    void BeginRace();
    void Update(float seconds);
    void FinalizeScores();
    // OnRaceDone to every observer, then OnEventEnd; the set is emptied and every observer deleted.
    void RaceDone();

    // The cached observers (null when none).
    IRaceObserver* GetHighwayBattle() const { return mHighwayBattle; }
    IRaceObserver* GetOutRun() const { return mOutRun; }
    IRaceObserver* GetCopsAndRobbers() const { return mCopsAndRobbers; }
    size_t GetCount() const { return mObservers.size(); }

    ~GRaceObserverRegistry();
    GRaceObserverRegistry(const GRaceObserverRegistry&) = delete;
    GRaceObserverRegistry& operator=(const GRaceObserverRegistry&) = delete;

private:
    GRaceObserverRegistry() = default;
    void Hold(IRaceObserver** cache, IRaceObserver* made);

    std::set<IRaceObserver*> mObservers; // ordered by pointer value
    IRaceObserver* mReserved = nullptr;  // always null
    IRaceObserver* mHighwayBattle = nullptr;
    IRaceObserver* mOutRun = nullptr;
    IRaceObserver* mCopsAndRobbers = nullptr;

    static inline GRaceObserverRegistry* sInstance = nullptr;
};
