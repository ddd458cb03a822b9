#pragma once
// The radio's chatter while a pursuit runs quietly: the speech activity's fast task calls it when
// speech is on and the radio has been silent for a while. In an engaged pursuit with a lead unit
// (and past the opening), the dispatcher asks for a pursuit update after a minute, the units
// report a lost visual once nobody has been engaged for the tuning's lost-visual seconds, and
// otherwise report the suspect's location (or a plain pursuit update) after a minute, and answer
// a pending location report once the dispatcher's update was said.
namespace Speech {

class PursuitRadio;
class CopVoiceActor;

// "LocationReport" of `speaker`: id, V, direction, (history count of id 158 below 2 ? 1 : 2),
// area code and bit of the suspect's road. Nothing is said (the post's refusal code) off the
// numbered roads, without a direction or without a speaker.
int SayLocationReport(PursuitRadio& radio, CopVoiceActor* speaker);

// One chatter pass: the number of lines it posted.
int UpdateChatter(PursuitRadio& radio);

// The speech ids the chatter watches: each update is asked for only while no update of its own
// kind is queued, so a long pursuit does not post one every task.
constexpr int kIdDispatchPursuitUpdate = 379;
constexpr int kIdPursuitUpdateRep = 100;
constexpr int kIdLocationReport = 158;

} // namespace Speech
