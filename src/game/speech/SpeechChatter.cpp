#include "game/speech/SpeechChatter.h"

#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

namespace Speech {

int SayLocationReport(PursuitRadio& radio, RadioVoice* speaker)
{
    int area = 0, bit = 0;
    if (!speaker || !radio.OnNamedRoadWithDirection() || !SplitRoadId(radio.RoadId(), &area, &bit))
        return kPostRefused;
    IRadio& r = radio.Radio();
    const int said = r.HistoryCount(kIdLocationReport);
    return r.Say(speaker, "LocationReport",
                 {radio.HasFlag(kFlagNear) ? 2u : 1u, uint32_t(radio.Direction()), said < 2 ? 1u : 2u,
                  uint32_t(area), uint32_t(bit)});
}

namespace {

// The location report when the suspect's road and direction are known and a draw allows it,
// else a plain pursuit update.
int ReportOrUpdate(PursuitRadio& radio, RadioVoice* speaker)
{
    IRadio& r = radio.Radio();
    if (radio.OnNamedRoadWithDirection() && r.Draw() <= 0.5f && SayLocationReport(radio, speaker) == kPosted)
        return 1;
    return r.Say(speaker, "PursuitUpdateRep", {}) == kPosted ? 1 : 0;
}

} // namespace

int UpdateChatter(PursuitRadio& radio)
{
    CopVoiceActor* lead = radio.LeadUnit();
    if (radio.SubState() != kEngaged || !lead || radio.Mode() == kModeOpening)
        return 0;
    IRadio& r = radio.Radio();
    int said = 0;
    const uint32_t e = radio.Hot() ? 2u : 1u;
    if (!r.IsQueued(kIdDispatchPursuitUpdate) && radio.PursuitTime() > 60.0f)
        said += r.Say(&radio.Dispatcher(), "DispPursuitUpdate", {}) == kPosted ? 1 : 0;
    if (radio.SecondsSinceEngaged() >= radio.Tuning().lostVisualSeconds) {
        CopVoiceActor* heli = radio.Helicopter();
        if (!heli) {
            said += r.Say(lead, "LostVisual", {e}) == kPosted ? 1 : 0;
        } else if (!heli->IsInContact()) {
            said += r.Say(heli, "LostVisualHeli", {e}) == kPosted ? 1 : 0;
            said += SayLocationReport(radio, heli) == kPosted ? 1 : 0;
        } else {
            said += ReportOrUpdate(radio, heli);
        }
    } else if (!r.IsQueued(kIdCallForEVQueued) && !r.IsQueued(kIdLocationReport) && radio.PursuitTime() > 60.0f) {
        said += ReportOrUpdate(radio, lead);
    }
    if (r.IsQueued(kIdLocationReport) && r.IsRecent(kIdDispatchPursuitUpdate))
        said += r.Say(lead, "PursuitUpdateRep", {}) == kPosted ? 1 : 0;
    return said;
}

} // namespace Speech
