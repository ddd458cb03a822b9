/*
 * Chooses which radio lines to post during a quiet stretch of an engaged pursuit. UpdateChatter
 * runs the dispatcher's request, then either the lost-visual branch or the ordinary report, then
 * the lead's answer. Each step looks at the queue first or depends on elapsed time, and adds its
 * accepted posts to the total.
 */
#include "game/speech/SpeechChatter.h"

#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

namespace Speech {

int SayLocationReport(PursuitRadio& radio, CopVoiceActor* speaker)
{
    return speaker ? speaker->LocationReport(radio) : kPostRefused;
}

namespace {

// The location report when the suspect's road and direction are known and a draw allows it,
// else a plain pursuit update.
int ReportOrUpdate(PursuitRadio& radio, CopVoiceActor* speaker)
{
    IRadio& r = radio.Radio();
    // The draw is made only when road and direction are known. A refused location report falls
    // through to the plain update.
    if (radio.OnNamedRoadWithDirection() && r.Draw() <= 0.5f && SayLocationReport(radio, speaker) == kPosted)
        return 1;
    return speaker->SayPlain(radio, "PursuitUpdateRep") == kPosted ? 1 : 0;
}

} // namespace

int UpdateChatter(PursuitRadio& radio)
{
    CopVoiceActor* lead = radio.LeadUnit();
    if (radio.SubState() != kEngaged || !lead || radio.Mode() == kModeOpening)
        return 0;
    IRadio& r = radio.Radio();
    // One pass can count up to four: the dispatcher's line, the helicopter's two and the lead's
    // answer.
    int said = 0;
    if (!r.IsQueued(kIdDispatchPursuitUpdate) && radio.PursuitTime() > 60.0f)
        said += r.Say(&radio.Dispatcher(), "DispPursuitUpdate", {}) == kPosted ? 1 : 0;
    if (radio.SecondsSinceEngaged() >= radio.Tuning().lostVisualSeconds) {
        CopVoiceActor* heli = radio.Helicopter();
        if (!heli) {
            said += lead->SayPlain(radio, "LostVisual") == kPosted ? 1 : 0;
        } else if (!heli->IsInContact()) {
            said += heli->SayPlain(radio, "LostVisualHeli") == kPosted ? 1 : 0;
            said += SayLocationReport(radio, heli) == kPosted ? 1 : 0;
        } else {
            said += ReportOrUpdate(radio, heli);
        }
    } else if (!r.IsQueued(kIdPursuitUpdateRep) && !r.IsQueued(kIdLocationReport) && radio.PursuitTime() > 60.0f) {
        said += ReportOrUpdate(radio, lead);
    }
    // Checked after the posts above, so it sees the queue as they left it.
    if (r.IsQueued(kIdLocationReport) && r.IsRecent(kIdDispatchPursuitUpdate))
        said += lead->SayPlain(radio, "PursuitUpdateRep") == kPosted ? 1 : 0;
    return said;
}

} // namespace Speech
