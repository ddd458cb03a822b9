// Script functions that report a race's progress: checkpoints, laps, challenge outcomes and the
// questions whether everyone is done. Racer indexes, laps and checkpoints that come from scripts
// are checked against the racer count and the timing tables before anything is written.
#include "game/audio/IAudio.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/script/IScriptGameplay.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

namespace {

constexpr uint32_t kFinished = 2;
constexpr int kReasonChallengeCompleted = 258;

// The racer record index of `object` (from 0), or -1 when it is not a racer or lies beyond the
// timing tables.
int RacerIndexOf(IScriptRaceStatus* race, ISimable* object)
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
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    if (race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    IScriptRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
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
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    if (race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    IScriptRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer == nullptr)
        return;
    const int current = racer->GetCurrentLap();
    if (current < 0 || current >= kMaxLaps || lap < 0 || lap >= kMaxLaps)
        return;
    if (object->IsPlayer()) {
        IScriptRaceParameters* parameters = race->GetRaceParameters();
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
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    if (object == nullptr || race == nullptr)
        return;
    const int index = RacerIndexOf(race, object);
    IScriptRacerInfo* racer = index >= 0 ? race->GetRacer(index) : nullptr;
    if (racer != nullptr)
        SendRacerFinished(racer->GetSimableHandle(), kReasonChallengeCompleted);
}

bool AllRacersDone()
{
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    if (race == nullptr)
        return true;
    for (int i = 0; i < race->GetRacerCount(); ++i) {
        IScriptRacerInfo* racer = race->GetRacer(i);
        if (racer != nullptr && !racer->HasFinishFlags(kFinished))
            return false;
    }
    return true;
}

bool PlayerWon()
{
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    return race != nullptr && race->LocalPlayerWon();
}

} // namespace GameCore::Lua::Natives
