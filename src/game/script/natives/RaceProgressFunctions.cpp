// Script functions that report a race's progress: checkpoints, laps, challenge outcomes and the
// questions whether everyone is done. Racer indexes, laps and checkpoints that come from scripts
// are checked against the racer count and the timing tables before anything is written.
#include "game/audio/IAudio.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/IGameplay.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

namespace {

constexpr uint32_t kFinished = 2;
constexpr int kReasonChallengeCompleted = 258;

// The racer record index of `object` (from 0), or -1 when it is not a racer or lies beyond the
// timing tables.
int RacerIndexOf(IRaceStatus* race, ISimable* object)
{
    const int n = GetRacerIndex(object);
    return n >= 1 && n <= kMaxRacers && n <= race->GetRacerCount() ? n - 1 : -1;
}

void SendRacerFinished(uint32_t handle, int reason)
{
    Messages::MNotifyRacerFinished m;
    m.fRacer = handle;
    m.fReason = reason;
    Pellian::PortMessage::Send(&m.header, PostOffice::kGameplayPort, 0);
}

} // namespace

void NotifyCheckpointReached(ISimable* object, int checkpoint)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    GRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer == nullptr)
        return;
    const int lap = racer->GetCurrentLap();
    if (lap < 0 || lap >= kMaxLaps || checkpoint < 0 || checkpoint >= kMaxCheckpoints)
        return;
    race->SetCheckpointTime(lap, checkpoint, index, racer->GetSplitTime());
    racer->RecordCheckpoint(checkpoint);
}

void NotifyLapFinished(ISimable* object, int lap)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    GRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer == nullptr)
        return;
    const int current = racer->GetCurrentLap();
    if (current < 0 || current >= kMaxLaps || lap < 0 || lap >= kMaxLaps)
        return;
    if (object->IsPlayer()) {
        GRaceParameters* parameters = race->GetRaceParameters();
        const int lastLap = (parameters != nullptr ? parameters->GetLapCount() : 0) - 1;
        Seam<IAudio>::Get().ForwardToController(current == lastLap ? 5 : 9);
    }
    race->SetLapTime(current, index, racer->GetLapTime());
    racer->StartLap(lap);
    racer->RecordCheckpoint(0);
    race->CalculateRankings();
}

void KnockoutRaceUpdate(float dt) { (void)dt; }

void ChallengeCompleted()
{
    Messages::MNotifyChallengePassed m;
    m.fChallengeName = "";
    Pellian::PortMessage::Send(&m.header, PostOffice::kGameplayPort, 0);
}

void ChallengeComplete(ISimable* object)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (object == nullptr || race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    GRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer != nullptr)
        SendRacerFinished(racer->GetSimableHandle(), kReasonChallengeCompleted);
}

bool AllRacersDone()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return true;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        GRacerInfo* racer = race->GetRacer(i);
        if (racer != nullptr && !racer->HasFlags(kFinished))
            return false;
    }
    return true;
}

bool PlayerWon()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr && race->LocalPlayerWon();
}

} // namespace GameCore::Lua::Natives
