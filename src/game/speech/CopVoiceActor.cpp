// The police car's typed lines: each reads what its block needs of the pursuit radio (escalation,
// variant, infraction, the suspect's road and speed, the cop list) and posts on the radio.
#include "game/speech/SpeechFlow.h"

#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"

#include <cstring>

namespace Speech {

namespace {

uint32_t EscalationOf(const PursuitRadio& ai) { return ai.Hot() ? 2u : 1u; }
uint32_t VariantOf(const PursuitRadio& ai) { return ai.HasFlag(kFlagNear) ? 2u : 1u; }
constexpr uint32_t kUnitCode = 2;

// The infraction class of the last infraction bits: 1, 2 or 16 → 1; 4 → 4; 8 → 2; else 0.
uint32_t InfractionOf(const PursuitRadio& ai)
{
    switch (ai.LastInfraction()) {
    case 1:
    case 2:
    case 16: return 1;
    case 4: return 4;
    case 8: return 2;
    default: return 0;
    }
}

// The lines whose block is the voice type and then E, V or nothing.
enum class Plain : uint8_t { Id, E, V };
struct PlainLine {
    const char* event;
    Plain words;
};
// SayPlain refuses a name that has no row here, so a new plain line needs one. Names are compared
// whole and by case.
constexpr PlainLine kPlainLines[] = {
    {"UnitBUReply", Plain::Id},      {"StrategyExecute", Plain::E},  {"AnticipateSuccess", Plain::Id},
    {"AnticipateFail", Plain::Id},   {"SuspectBehaviour", Plain::V}, {"SuspectOutrun", Plain::E},
    {"SuspectUTurn", Plain::E},      {"LostSuspect", Plain::E},      {"LostVisual", Plain::E},
    {"LostVisualHeli", Plain::E},    {"RegainVisual", Plain::E},     {"Arrest", Plain::E},
    {"PursuitUpdateRep", Plain::Id}, {"NegativeBUReply", Plain::Id}, {"IntentToRam", Plain::E},
    {"Spotter", Plain::V},           {"SpotterReply", Plain::V},     {"Unit911Reply", Plain::Id},
    {"BailoutDeny", Plain::Id},      {"BullhornPrefix", Plain::Id},  {"SuspectConfirmed", Plain::V},
    {"FocusChange", Plain::E},       {"CallForSwarming", Plain::Id}, {"SpotterWanted", Plain::Id},
    {"FBIHandoffRep", Plain::Id},    {"NegFBIHandoffRep", Plain::Id}, {"FBIEngage", Plain::Id},
    {"FBINoComply", Plain::Id},      {"FBIPursuitLength", Plain::Id}, {"FBIPursuitLengthRep", Plain::Id},
    {"PursuitLength", Plain::Id},    {"PursuitLengthRep", Plain::Id}, {"PrstBrkOff", Plain::Id},
    {"WrongWay", Plain::Id},         {"NegativeRBReply", Plain::Id}, {"PursuitApproaching", Plain::V},
    {"RBAverted", Plain::Id},        {"CallForRB_sub", Plain::Id},   {"SuspectBrake", Plain::Id},
};

} // namespace

// The lines of this actor reach the radio through this call, with the actor itself as the speaker.
// What Say returns is handed back unchanged; kPostRefused from the callers means that the radio
// was not asked at all.
int CopVoiceActor::Post(PursuitRadio& ai, const char* event, std::initializer_list<uint32_t> words)
{
    return ai.Radio().Say(this, event, words);
}

int CopVoiceActor::SayPlain(PursuitRadio& ai, const char* event)
{
    if (!event)
        return kPostRefused;
    if (IsHelicopter()) {
        // The helicopter has its own spotter line and never answers a road-block call.
        if (!std::strcmp(event, "NegativeRBReply"))
            return kPostRefused;
        // This has to come before the table search: the table also holds "Spotter" and would post
        // it with the variant word.
        if (!std::strcmp(event, "Spotter"))
            return Post(ai, "HeliSpotter", {});
    }
    for (const PlainLine& l : kPlainLines) {
        if (std::strcmp(l.event, event) != 0)
            continue;
        switch (l.words) {
        case Plain::E: return Post(ai, event, {EscalationOf(ai)});
        case Plain::V: return Post(ai, event, {VariantOf(ai)});
        default: return Post(ai, event, {});
        }
    }
    return kPostRefused;
}

int CopVoiceActor::VehicleReportNoClearance(PursuitRadio& ai)
{
    if (!VoiceTypeIn(GetVoiceType(), 3, 5) || !ai.Tuning().generalAttributesBound)
        return kPostRefused;
    return Post(ai, "VehRepNoClr", {ai.Tuning().reportAttribute});
}

// A recent ram outranks the last infraction, and the general guesses serve only when there is no
// infraction. A ram 3 s ago gives 16 even if the last infraction is 4, which by itself gives 8.
uint32_t CopVoiceActor::VehicleStopReason(PursuitRadio& ai)
{
    IRadio& radio = ai.Radio();
    const int32_t now = radio.Now();
    // Stands for "no ram": with an empty cop list, or when no cop has rammed, the 5-second test
    // below fails.
    float sinceRam = 65535.0f;
    // The most recent ram by any cop on the list counts, not just one by this speaker.
    for (const CopList::Pair& p : ai.Cops().Pairs())
        if (p.actor->GetRamCount() > 0 && p.actor->GetTimeSinceRam(now) < sinceRam)
            sinceRam = p.actor->GetTimeSinceRam(now);
    if (sinceRam < 5.0f)
        return 16;
    const int bits = ai.LastInfraction();
    if (bits <= 0) {
        if (EscalationOf(ai) == 2)
            return 2;
        // A draw of 0.5 or less skips both counters, and so does a higher one that finds neither
        // counter high enough; either way the choice falls to the history below.
        if (radio.Draw() > 0.5f) {
            if (ai.FirstCounter() > 0)
                return 4;
            if (ai.DistanceCounter() > 1000.0f)
                return 8;
        }
        // One earlier use of any of these three lines is enough for 2.
        for (int id : {154, 58, 178})
            if (radio.HistoryCount(id) > 0)
                return 2;
        return 1;
    }
    // The value is compared whole, not bit by bit: 4 gives 8, but 5 (4 and 1 together) matches no
    // case and gives 0.
    switch (bits) {
    case 1:
    case 2: return EscalationOf(ai);
    case 4:
    case 128: return 8;
    case 8: return 16;
    case 16:
    case 32: return 4;
    case 64: return 2;
    default: return 0;
    }
}

int CopVoiceActor::AttemptVehicleStop(PursuitRadio& ai)
{
    const uint32_t reason = VehicleStopReason(ai);
    const RadioWorld* world = ai.World();
    // The variant is held at 1 while the world refuses the gameplay event; with no world the near
    // flag decides as usual.
    const uint32_t variant = world && world->refusingGameplayEvent ? 1u : VariantOf(ai);
    return Post(ai, "AttmptVehStp", {reason, variant, uint32_t(AreaCode()), uint32_t(UnitNumber())});
}

int CopVoiceActor::VehicleReport(PursuitRadio& ai)
{
    const CarDescription* description = ai.Description();
    const uint32_t attribute = ai.Tuning().reportAttribute;
    if (!description || attribute == 0)
        return kPostRefused;
    const RadioWorld* world = ai.World();
    int unit = 1;
    // Drawn only after the refusals above, so a refused report uses up no random number.
    const float draw = ai.Radio().Draw();
    const int cls = VehicleSpeedClass(ai.SpeedMph(), world && world->metricSpeech, draw, &unit);
    return Post(ai, "VehicleReport", {description->colour, attribute, uint32_t(cls), uint32_t(unit)});
}

int CopVoiceActor::InitPursuit(PursuitRadio& ai) { return Post(ai, "InitPursuit", {VariantOf(ai)}); }

int CopVoiceActor::LocationReport(PursuitRadio& ai)
{
    int area = 0, bit = 0;
    // SplitRoadId fills area and bit, so it must succeed before they are used; it is asked only
    // for a named road with a known direction.
    if (!ai.OnNamedRoadWithDirection() || !SplitRoadId(ai.RoadId(), &area, &bit))
        return kPostRefused;
    const uint32_t heard = ai.Radio().HistoryCount(158) < 2 ? 1u : 2u;
    // The last word is a mask with one bit set: bit 3 is posted as 8.
    return Post(ai, "LocationReport",
                {VariantOf(ai), uint32_t(ai.Direction()), heard, uint32_t(area), 1u << bit});
}

int CopVoiceActor::CallForEV(PursuitRadio& ai, int n)
{
    if (ai.SubState() != kEngaged || ai.Mode() == kModeOpening)
        return kPostRefused;
    uint32_t value = uint32_t(n);
    // An n of 0 leaves the choice to this method: a helicopter posts 4, a car posts 1 once the
    // current pursuit has at least two cops destroyed, and otherwise the line is refused. Any
    // other n is posted as given.
    if (n == 0) {
        const RadioPursuit* pursuit = ai.CurrentPursuit();
        if (IsHelicopter())
            value = 4;
        else if (pursuit && pursuit->copsDestroyed >= 2)
            value = 1;
        else
            return kPostRefused;
    }
    return Post(ai, "CallForEV", {value});
}

int CopVoiceActor::Bailout(PursuitRadio& ai, int slot)
{
    static constexpr uint32_t kValues[] = {8, 1, 16, 2, 4}; // slots 68 to 72
    // The range test also guards the table index below. Slot 71, for example, reads kValues[3] and
    // posts 2. No slot is accepted before the pursuit has lasted bailoutSeconds.
    if (slot < 68 || slot > 72 || ai.PursuitTime() < ai.Tuning().bailoutSeconds)
        return kPostRefused;
    return Post(ai, "Bailout", {kValues[slot - 68]});
}

int CopVoiceActor::PrimaryEngage(PursuitRadio& ai)
{
    return Post(ai, "PrimaryEngage", {uint32_t(AreaCode()), uint32_t(UnitNumber())});
}

int CopVoiceActor::BUArrives(PursuitRadio& ai)
{
    return Post(ai, "BUArrives", {uint32_t(AreaCode()), uint32_t(UnitNumber())});
}

int CopVoiceActor::UnitBUReply(PursuitRadio& ai) { return Post(ai, "UnitBUReply", {}); }

int CopVoiceActor::Spotted(PursuitRadio& ai) { return Post(ai, "Spotted", {ai.SpeedMph() > 80.0f ? 2u : 1u}); }

int CopVoiceActor::RegainVisual(PursuitRadio& ai) { return Post(ai, "RegainVisual", {EscalationOf(ai)}); }

// A gap shorter than searchBase counts as the same chase going on and gets a short sighting line.
// A longer one opens the pursuit again, with first word 1 below a gap of 30 and 2 from 30 up.
int CopVoiceActor::ReInitPursuit(PursuitRadio& ai)
{
    const float gap = ai.ReengagementGap();
    if (gap < ai.Tuning().searchBase)
        return Spare() == 0 ? RegainVisual(ai) : Spotted(ai);
    return Post(ai, "ReInitPursuit", {gap < 30.0f ? 1u : 2u, VariantOf(ai)});
}

int CopVoiceActor::DriverHistoryLine(PursuitRadio& ai)
{
    return Post(ai, "DriverHistory", {ai.RecordClass()});
}

int CopVoiceActor::BailoutDeny(PursuitRadio& ai) { return Post(ai, "BailoutDeny", {}); }

// Takes the new contact count and acts only when it falls from above zero to zero. Calls with 2,
// 0, 0 return false, true, false. The result tells of that change, not of whether the radio took
// the line.
bool CopVoiceActor::FirstEngagement(PursuitRadio& ai, int n)
{
    bool engaged = false;
    if (n == 0 && mContacts > 0) {
        PrimaryEngage(ai);
        Reset();
        engaged = true;
    }
    // Stored after Reset, so the new count stands whatever Reset does to the actor's state.
    mContacts = n;
    return engaged;
}

// Speaks only when the engaged state changes. Joining may give a sighting or an arrival line;
// leaving drops the actor's queued lines and may give a bail-out.
void CopVoiceActor::Engage(PursuitRadio& ai, bool engaged)
{
    if (engaged == IsEngaged())
        return;
    SetEngaged(engaged);
    IRadio& radio = ai.Radio();
    const int mode = ai.Mode();
    if (engaged) {
        if (mode != kModeSearch && mode != kModeStrategy)
            return;
        if (IsInContact()) {
            if (radio.Draw() > 0.5f)
                Spotted(ai);
            else
                RegainVisual(ai);
            return;
        }
        const RadioWorld* world = ai.World();
        // What follows is the arrival of a unit called to a road-block strategy. Cars that belong
        // to the road block itself stay silent, whether known by their own flag or found in the
        // block's vehicle list below.
        if (mode != kModeStrategy || ai.SubState() == kNoPursuit || !world || !world->roadBlock.exists ||
            IsRoadBlockUnit())
            return;
        for (uint32_t v : world->roadBlock.vehicles)
            if (v == GetVehicle())
                return;
        if (radio.Draw() > 0.5f)
            UnitBUReply(ai);
        else
            BUArrives(ai);
        return;
    }
    const int32_t now = radio.Now();
    // A tick is 0.00025 s, so 2 s are 8000 ticks. Leaving again within that time says nothing and
    // also keeps the queued lines. mRetired tells that mLastRetire holds a real time.
    if (mRetired && float(now - mLastRetire) * 0.00025f < 2.0f)
        return;
    // Done before the role test, so an actor without a role also loses its queued lines.
    mQueues.ForgetSpeaker(this);
    if (!mRole[0] && !mRole[1])
        return;
    mLastRetire = now;
    mRetired = true;
    int said;
    // Repeated civilian hits come first, ahead of the helicopter and damage cases. Clearing the
    // count means two new hits are needed before this reason is used again.
    if (mCollisions >= 2) {
        said = 71;
        mCollisions = 0;
    } else if (IsHelicopter()) {
        // This case and the disabled one return at once, so only slots 69 and 71 can go on to the
        // denial at the end.
        Bailout(ai, 68);
        return;
    } else if (IsDamaged()) {
        return;
    } else if (Health() < ai.Tuning().disabledHealth) {
        Bailout(ai, 70);
        return;
    } else {
        said = 69;
    }
    Bailout(ai, said);
    // Asked for whether or not the radio took the bail-out line, since Bailout's result is not
    // looked at.
    if (ai.SubState() == kEngaged || ai.SubState() == kNotEngaged)
        ai.DenyBailout(*this);
}

int CopVoiceActor::SelfStrategy(PursuitRadio& ai, int kind)
{
    if (kind < 6 || kind > 9 || ai.SubState() != kEngaged)
        return kPostRefused;
    uint32_t choice;
    if (kind == 7) {
        static constexpr uint32_t kChoices[4] = {32, 64, 16, 8};
        // A draw of 0.6 gives 2.4, so index 2 and the word 16. The clamp below keeps a draw of
        // exactly 1.0, which gives 4, inside the table.
        int i = int(ai.Radio().Draw() * 4.0f);
        choice = kChoices[i < 0 ? 0 : i > 3 ? 3 : i];
    } else {
        choice = ai.Radio().Draw() > 0.5f ? 2u : 4u;
    }
    return Post(ai, "SelfStrategy", {kUnitCode, choice});
}

int CopVoiceActor::InitStrategy(PursuitRadio& ai, int kind)
{
    if (kind < 6 || kind > 9)
        return kPostRefused;
    // Kind 6 posts 4, kind 7 posts 32, and kinds 8 and 9 post 2. Unlike SelfStrategy this asks for
    // no engaged sub-state and draws nothing.
    return Post(ai, "InitStrategy", {kUnitCode, kind == 6 ? 4u : kind == 7 ? 32u : 2u});
}

int CopVoiceActor::Bullhorn(PursuitRadio& ai)
{
    // The attribute only decides whether the line may be said; it is not posted.
    if (ai.Tuning().reportAttribute == 0)
        return kPostRefused;
    return Post(ai, "Bullhorn", {});
}

int CopVoiceActor::StrategyReset(PursuitRadio& ai, bool flag)
{
    return Post(ai, "StrategyReset", {EscalationOf(ai), flag ? 2u : 1u});
}

int CopVoiceActor::InitialCallForBU(PursuitRadio& ai)
{
    // With the near flag set a separate event is used, and it takes no unit word.
    if (ai.HasFlag(kFlagNear))
        return Post(ai, "InitialCallForBU_MS", {});
    return Post(ai, "InitialCallForBU", {kUnitCode});
}

int CopVoiceActor::CallForBU(PursuitRadio& ai) { return Post(ai, "CallForBU", {kUnitCode, InfractionOf(ai)}); }
int CopVoiceActor::BUReminder(PursuitRadio& ai) { return Post(ai, "BUReminder", {kUnitCode, InfractionOf(ai)}); }

int CopVoiceActor::CallForRB(PursuitRadio& ai)
{
    return Post(ai, "CallForRB", {kUnitCode, ai.HasFlag(kFlagSpikeStripsAllowed) ? 2u : 1u});
}

int CopVoiceActor::RBReminder(PursuitRadio& ai) { return Post(ai, "RBReminder", {kUnitCode}); }

int CopVoiceActor::RBApproach(PursuitRadio& ai)
{
    const RadioWorld* world = ai.World();
    if (!world || !world->roadBlock.exists)
        return kPostRefused;
    return Post(ai, "RBApproach", {ai.Roadblock().CountedVehicles() > 0 ? 2u : 1u});
}

int CopVoiceActor::RBEngage(PursuitRadio& ai, bool flag) { return Post(ai, "RBEngage", {flag ? 2u : 1u}); }

// Bit 0x8000 in n asks for the current escalation in place of a fixed word: 0x8000 in a hot
// pursuit posts 2, while 3 posts 3.
int CopVoiceActor::OutcomeFail(PursuitRadio& ai, uint32_t n)
{
    return Post(ai, "OutcomeFail", {(n & 0x8000u) ? EscalationOf(ai) : n});
}

// The message a civilian car's hit on a police car posts: the header, then the police car's
// vehicle handle.
struct Civi2CopCollisionMessage : Pellian::Message {
    uint32_t vehicle = 0;
};
// Holds the layout at a 16-byte header and the 4-byte handle; a field added to either stops the
// build here.
static_assert(sizeof(Civi2CopCollisionMessage) == 20);

void CopVoiceActor::CountCivilianCollision(uint32_t owner)
{
    // Counted before the message system is looked for, so the hit counts towards Engage's bail-out
    // even when no message can be posted.
    ++mCollisions;
    if (Pellian::System::Get() == nullptr)
        return;
    Civi2CopCollisionMessage m;
    m.type = UCrc32::Constant("MCivi2CopCollision");
    m.port = 0;
    m.size = sizeof(Civi2CopCollisionMessage);
    m.filter = 0;
    m.vehicle = owner;
    Pellian::PortMessage::Post(&m, 0x20D60DBFu);
}

} // namespace Speech
