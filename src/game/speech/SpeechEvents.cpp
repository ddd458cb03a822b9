/*
 * Builds the table of speech event descriptors once, on first use, and answers lookups by name, by
 * pointer and by position. The table is filled in a fixed order: the head names, the numbered
 * names made with snprintf, then the tail names. Each entry gets the shared class key and the hash
 * of its name. The lookups all go through Table(), so they see the same array, and the pointers
 * they return stay valid until the program shuts down.
 */
#include "game/speech/SpeechEvents.h"

#include "game/audio/AudioAssetManager.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace Speech {
namespace {

// The order here is data: a name's place is the index SpeechEventIndex returns, so inserting or
// sorting names moves each entry behind the change.
const char* const kPlainNamesHead[] = {
    "Acknowledge", "Bailout", "BailoutDeny", "CallForEV", "CollisionWorld", "CollWorld_Air", "CollWorld_Civi",
    "CollWorld_Flip", "CollWorld_Spin", "DirectionHigh", "Disp911NoDescrip", "Disp911Report", "DispBreakAway",
    "DispEVReply", "DispPursEscGen", "DispPursuitEscalation", "DispPursuitUpdate", "DispTimeExpired",
    "DriverHistory", "FocusChange", "HeatJump", "IntentToRam", "LostSuspect", "LostVisual", "OffroadMoment",
    "PursuitUpdateRep", "RegainVisual", "Spotted", "SuspectBehaviour", "SuspectBrake", "SuspectOutrun",
    "SuspectUTurn", "Unit911Reply", "UnitDisabled", "WeatherReport", "Arrest", "BullhornArrest", "DispArrestReply",
    "BUArrives", "BUReminder", "CallForBU", "CallForSwarming", "DispBackupReply", "DispBackupUpdate",
    "NegativeBUReply", "UnitBUReply", "ExtraRBAverted", "ExtraRBEngage", "OtherLead", "PossibleSuspect",
    "QuadrentForming", "QuadrentMoving", "RBPosition", "RBWarning", "SuperPursuitReply", "SuspectGone",
    "SuspectPossiblyGone", "SwarmingReply", "SwarmingReplyFollow", "WrongSuspect", "HeliBailout",
    "HeliIntentToBail", "HeliQuadrent", "HeliQuadrentMoving", "HeliSpotter", "HeliSwarming", "Interrupt",
    "InterruptRam", "InterruptRamHigh", "InterruptRam_HO", "InterruptRam_RE", "InterruptRam_SS", "InterruptRam_TB",
    "RegainVisualInterrupt", "StaticInterrupt", "BackOnRoad", "BullhornTraffic", "CopCollConcern", "CopCollRep",
    "CopOnCop", "DamagedCar", "Disp911StlnCar", "Disp911WW", "DispatchOnCop", "DispDamagedCar", "DispExRadazevidi",
    "DispFBIHandoff", "DispFBIPursLenRep", "DispLocalLvl", "DispLocalNoComply", "DispNegHandoffRep",
    "DispNoFlyRep", "DispPrstBrkOff", "DispPurBreaker", "DispPurBreakerRep", "DispPursLenRep", "DispRadioRestored",
    "DispStlnCar", "ExRadazevidi", "FBICollConcern", "FBICollRep", "FBIEngage", "FBIHandoffRep", "FBINoComply",
    "FBIPursuitLength", "FBIPursuitLengthRep", "HeliExitNoFly", "HeliLostRep", "HeliNoFly", "LostVisualHeli",
    "MultiRBEvade", "MultiRBEvadeRep"};

const char* const kPlainNamesTail[] = {
    "NegFBIHandoffRep", "OneOff", "PartLoose", "PlayerCopConfirmed", "PlayerCopSpotted", "PlayerEarlyPullover",
    "PlayerTakeOff", "PrstBrkOff", "PursuitBreaker", "PursuitLength", "PursuitLengthRep", "StolenCarConfirmed",
    "VehRepNoClr", "WrongWay", "WrongWayStill", "AnticipateFail", "AnticipateSuccess", "OutcomeFail",
    "StrategyReset", "InitStrategy", "StrategyExecute", "AttmptVehStp", "Bullhorn", "BullhornPrefix",
    "DispGoAhead", "DispNoVehDescrip", "DispVehDescrip", "InitialCallForBU", "InitialCallForBU_MS", "InitPursuit",
    "LocationReport", "MoreDetails", "PrimaryEngage", "ReInitPursuit", "SelfStrategy", "Spotter", "SpotterReply",
    "SpotterWanted", "SuspectConfirmed", "VehicleReport", "CallForRB", "CallForRB_sub", "DispRBReply",
    "DispRBUpdate", "DispSubRB", "NegativeRBReply", "PursuitApproaching", "RBApproach", "RBAverted", "RBEngage",
    "RBReminder"};

constexpr int kHeadCount = int(sizeof(kPlainNamesHead) / sizeof(kPlainNamesHead[0]));
constexpr int kTailCount = int(sizeof(kPlainNamesTail) / sizeof(kPlainNamesTail[0]));
// Between the two runs of plain names: the moment lines "M00_A".."M00_P", "M01".."M40", the scene
// lines "SD00".."SD16" and the voice-overs "VO_A".."VO_F".
constexpr int kNumberedCount = 16 + 40 + 17 + 6;
// 112 head names, 79 numbered and 51 tail names make 242. Adding or dropping a name without
// adjusting the count stops the build; a change of order does not.
static_assert(kHeadCount + kNumberedCount + kTailCount == kSpeechEventCount);

// The numbered entries hold pointers into this object's own buffers. A copied table would still
// point at the buffers of its source, which is why Table() hands out a reference.
struct DescriptorTable {
    std::array<SpeechEventDescriptor, kSpeechEventCount> entries{};
    // Backing text for the generated names. The longest, such as "M00_A", takes six bytes with its
    // terminator, and the fixed arrays never move, so the stored pointers hold.
    std::array<std::array<char, 8>, kNumberedCount> numbered{};

    DescriptorTable()
    {
        int n = 0;
        for (const char* name : kPlainNamesHead)
            entries[n++] = {name, kSpeechEventClassKey, QvXUlmtManager::EventNameHash(name)};
        int k = 0;
        // Writes the text first, because both the name pointer and the hash are taken from the
        // buffer. n runs over the whole table while k counts generated names only: the first call
        // has n at 112 and k at 0.
        auto add = [&](const char* format, int value) {
            std::snprintf(numbered[k].data(), numbered[k].size(), format, value);
            entries[n] = {numbered[k].data(), kSpeechEventClassKey, QvXUlmtManager::EventNameHash(numbered[k].data())};
            ++n, ++k;
        };
        for (int i = 0; i < 16; ++i)
            add("M00_%c", 'A' + i);
        // Starts at 1 because the lettered run above stands in for number 0; these fill positions
        // 128 to 167.
        for (int i = 1; i <= 40; ++i)
            add("M%02d", i);
        for (int i = 0; i <= 16; ++i)
            add("SD%02d", i);
        for (int i = 0; i < 6; ++i)
            add("VO_%c", 'A' + i);
        for (const char* name : kPlainNamesTail)
            entries[n++] = {name, kSpeechEventClassKey, QvXUlmtManager::EventNameHash(name)};
    }
};

const DescriptorTable& Table()
{
    // A function-local static is constructed once, on the first call, even with several threads
    // calling.
    static const DescriptorTable table;
    return table;
}

} // namespace

const SpeechEventDescriptor* SpeechEventDescriptors() { return Table().entries.data(); }

const SpeechEventDescriptor* FindSpeechEvent(const char* name)
{
    if (!name)
        return nullptr;
    // A linear scan with a case-sensitive compare, so a caller that posts often gains by keeping
    // the descriptor.
    for (const SpeechEventDescriptor& d : Table().entries)
        if (std::strcmp(d.name, name) == 0)
            return &d;
    return nullptr;
}

int SpeechEventIndex(const SpeechEventDescriptor* descriptor)
{
    // The index is a pointer distance, so the argument must point into this table; a copy of a
    // descriptor has no position.
    const SpeechEventDescriptor* first = Table().entries.data();
    if (descriptor < first || descriptor >= first + kSpeechEventCount)
        return -1;
    return int(descriptor - first);
}

} // namespace Speech
