/*
 * Runs one car's siren as a state machine whose states are member functions taking entry, exit and
 * tick events plus the SR_ requests. A playing state's tick passes CommonTick, then turns speed
 * and time in state into requests, which the handlers answer with Go; the audible result is
 * mPattern, read through Pattern(). SirenData supplies thresholds and step lists from the
 * attribute database, and choosing a sequence replaces mRecord, so the thresholds in force depend
 * on the last sequence picked. Flags carry facts across states, such as a running sequence, a wish
 * from speech or a finished shut-down.
 */
#include "game/audio/siren/SirenLogic.h"

#include "game/core/attrib/Database.h"
#include "game/core/math/bRandom.h"

#include <cstring>

namespace Sound {

namespace {

// PatternPitch in the siren module lets the shut-down pitch fall over the same 2 seconds, so the
// two values belong together.
constexpr float kShutDownSeconds = 2.0f;
constexpr float kRecentCivilianHit = 1.0f;

SirenData gBuiltInSirenData;
SirenData* gSirenData = &gBuiltInSirenData;
int gSilencedByLimits = 0;

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The caller
// must already know that the value lies inside the layout.
template <class T>
T LayoutValue(const uint8_t* layout, uint32_t offset)
{
    T v;
    std::memcpy(&v, layout + offset, sizeof v);
    return v;
}
// On failure *out is left untouched, which lets a caller keep an earlier record as its fallback.
bool RecordOf(const Attrib::Collection* c, SirenRecord* out)
{
    if (c == nullptr || c->GetClass() == nullptr || c->GetLayout() == nullptr)
        return false;
    return out->FromLayout(static_cast<const uint8_t*>(c->GetLayout()), c->GetClass()->GetLayoutSize());
}

Attrib::Class* SirenClass()
{
    Attrib::Database* db = Attrib::Database::Get();
    return db != nullptr ? db->GetClass(kSirenClass) : nullptr;
}

// The collections of the siren class whose parent is `parentKey`, in the class's order; calls
// `visit(collection, ordinal)` and stops when it returns true. Bounded by the class's count.
template <class F>
int VisitSequences(uint32_t parentKey, F&& visit)
{
    Attrib::Class* cls = SirenClass();
    if (cls == nullptr)
        return 0;
    int found = 0;
    const uint32_t limit = cls->GetNumCollections();
    uint32_t key = cls->GetFirstCollection();
    for (uint32_t walked = 0; key != 0 && walked < limit; ++walked, key = cls->GetNextCollection(key)) {
        const Attrib::Collection* c = cls->GetCollection(key);
        // Collections with another parent are passed over without raising the ordinal: if the
        // class holds kinds A, B, A, then index 1 of A is the third collection.
        if (c == nullptr || Attrib::Collection::GetKey(c->GetParent()) != parentKey)
            continue;
        if (visit(c, found))
            return found + 1;
        ++found;
    }
    return found;
}

} // namespace

bool SirenRecord::FromLayout(const uint8_t* layout, size_t size)
{
    // The last field read starts at 0xA8 and takes four bytes, so kLayoutEnd must not be lower
    // than 0xAC. The check comes before the first write, so a short layout changes no field.
    if (layout == nullptr || size < kLayoutEnd)
        return false;
    closeStartDistance = LayoutValue<float>(layout, 0x68);
    audibleDistance = LayoutValue<float>(layout, 0x6C);
    wailSpeed = LayoutValue<float>(layout, 0x70);
    priority5MinTime = LayoutValue<float>(layout, 0x74);
    priority5MaxTime = LayoutValue<float>(layout, 0x78);
    priority4MinTime = LayoutValue<float>(layout, 0x7C);
    priority4MaxTime = LayoutValue<float>(layout, 0x80);
    wailMinTime = LayoutValue<float>(layout, 0x84);
    wailMaxTime = LayoutValue<float>(layout, 0x88);
    yelpMinTime = LayoutValue<float>(layout, 0x8C);
    yelpMaxTime = LayoutValue<float>(layout, 0x90);
    fadeNearDistance = LayoutValue<float>(layout, 0x94);
    fadeFarDistance = LayoutValue<float>(layout, 0x98);
    maxWailing = LayoutValue<int32_t>(layout, 0x9C);
    maxYelping = LayoutValue<int32_t>(layout, 0xA0);
    maxPriority = LayoutValue<int32_t>(layout, 0xA4);
    copsAndRobbersNearDistance = LayoutValue<float>(layout, 0xA8);
    return true;
}

bool SirenData::DefaultRecord(SirenRecord* out)
{
    Attrib::Class* cls = SirenClass();
    return cls != nullptr && RecordOf(cls->GetCollection(Attrib::kDefaultCollectionKey), out);
}

int SirenData::SequenceCount(uint32_t parentKey)
{
    // A visitor that never stops the walk makes its return value the full count.
    return VisitSequences(parentKey, [](const Attrib::Collection*, int) { return false; });
}

bool SirenData::Sequence(uint32_t parentKey, int index, SirenRecord* record, std::vector<SirenStep>* steps)
{
    const Attrib::Collection* chosen = nullptr;
    VisitSequences(parentKey, [&](const Attrib::Collection* c, int ordinal) {
        if (ordinal != index)
            return false;
        chosen = c;
        return true;
    });
    if (chosen == nullptr)
        return false;
    // The result is ignored on purpose of the fallback: if the layout cannot be read, the record
    // keeps what the caller put in it, which for ChooseSequence is the default record.
    RecordOf(chosen, record);
    steps->clear();
    for (uint32_t i = 0; i < kMaxSteps; ++i) {
        // A step shorter than a step's bytes ends the sequence there.
        const void* element = chosen->GetAttributePointerOfSize(kSirenStepArray, i, sizeof(SirenStep));
        if (element == nullptr)
            break;
        SirenStep s;
        std::memcpy(&s, element, sizeof s);
        steps->push_back(s);
    }
    return true;
}

SirenData& GetSirenData() { return *gSirenData; }
int SirensSilencedByLimits() { return gSilencedByLimits; }
SirenData* SetSirenData(SirenData* data)
{
    SirenData* previous = gSirenData;
    // Null brings the built-in source back, so the pointer is never null. The installed source is
    // not owned and must outlive its use here.
    gSirenData = data != nullptr ? data : &gBuiltInSirenData;
    return previous;
}

// ---- the machine ----

SirenLogic::SirenLogic(SirenContext& owner, const uint32_t& clock) : FSM(clock), mOwner(owner)
{
    // Loaded before the first event, since the range and speed tests read mRecord. If there is no
    // default collection, the built-in source leaves the record's initial values in place.
    GetSirenData().DefaultRecord(&mRecord);
    SetStateDirect(static_cast<Handler>(&SirenLogic::Initial), clock);
}

// Converts a SirenLogic member pointer to the base class's handler type; this is valid because the
// handler is called on a SirenLogic object.
void SirenLogic::Go(void (SirenLogic::*state)(int)) { FSM::Transition(static_cast<Handler>(state)); }

// In cops-and-robbers mode distance never silences the siren; otherwise the car must be nearer
// than audibleDistance, and a car exactly at it is out of range.
bool SirenLogic::InRange() const
{
    return mOwner.Distance() < mRecord.audibleDistance || mOwner.CopsAndRobbers();
}

bool SirenLogic::Slow() const { return mOwner.SpeedMph() < mRecord.wailSpeed; }

// Must run from a state's exit event, while mState still names the state being left. Initial does
// not call it, so mPrevious stays null until Off is first left.
void SirenLogic::StoreExit() { mPrevious = mState; }

// SR_OFF does not end the caller's tick. The tick runs on, and what it requests next falls away
// because Off answers only the two start requests. States that write mPattern in their tick must
// therefore check Current() first. With the range test leading, a wreck out of earshot goes to
// Off, which ignores SR_SHUTDOWN.
bool SirenLogic::CommonTick()
{
    if (!InRange())
        Dispatch(SR_OFF);
    if (mOwner.Destroyed()) {
        Dispatch(SR_SHUTDOWN);
        return true;
    }
    if (!mOwner.SirenSwitchedOn())
        Dispatch(SR_OFF);
    return false;
}

// The order decides: a civilian hit less than a second ago wins over everything, then
// cops-and-robbers goes by distance alone, and only after these do the wishes of speech count. A
// pending speech transition beats a speech priority.
bool SirenLogic::PriorityAllowed()
{
    if (mOwner.SecondsSinceCivilianHit() < kRecentCivilianHit)
        return true;
    if (mOwner.CopsAndRobbers())
        return mOwner.Distance() < mRecord.copsAndRobbersNearDistance;
    if ((mFlags & kSpeechTransition) != 0) {
        Dispatch(SR_TRANSITION);
        return false;
    }
    return mOwner.PursuitEngaged() || (mFlags & kSpeechPriority) != 0;
}

void SirenLogic::ChooseSequence(int kind)
{
    // Starts from the default record, so thresholds of an earlier sequence do not linger when no
    // sequence is found. A chosen sequence's record then stays in force for the following states
    // too.
    GetSirenData().DefaultRecord(&mRecord);
    const uint32_t parent = kind == kSequenceFarStart ? kSirenFarStartParent : kSirenTransitionParent;
    const int count = GetSirenData().SequenceCount(parent);
    // Cleared up front so that the choice is made once per entry, not on each tick.
    ClearFlags(kChooseSequence);
    mSteps.clear();
    if (count <= 0) {
        // Nothing to play: the sequence is over before it starts and the pattern stays.
        mSequenceLength = 0.0f;
        ClearFlags(kSequencePlaying);
        return;
    }
    const int pick = count == 1 ? 0 : bRandom(count);
    if (!GetSirenData().Sequence(parent, pick, &mRecord, &mSteps)) {
        mSequenceLength = 0.0f;
        ClearFlags(kSequencePlaying);
        return;
    }
    float length = 0.0f;
    for (const SirenStep& s : mSteps)
        length += s.duration;
    mSequenceLength = length;
}

void SirenLogic::PlaySequenceAt(float t)
{
    float sum = 0.0f;
    for (const SirenStep& s : mSteps) {
        sum += s.duration;
        if (sum > t) {
            mPattern = s.pattern;
            return;
        }
    }
    mPattern = 0;
}

void SirenLogic::PlaySequence(int kind)
{
    if ((mFlags & kSequencePlaying) == 0)
        return;
    if ((mFlags & kChooseSequence) != 0)
        ChooseSequence(kind);
    // Tested again because ChooseSequence clears the flag when it finds nothing to play.
    if ((mFlags & kSequencePlaying) == 0)
        return;
    // Time in state doubles as the sequence position, so a sequence has to start with the entry to
    // its state. Past the end only the flag is cleared; the state's next tick sees that and moves
    // on.
    const float t = TimeInState();
    if (t <= mSequenceLength)
        PlaySequenceAt(t);
    else
        ClearFlags(kSequencePlaying);
}

// ---- states ----

void SirenLogic::Initial(int event)
{
    // The first event other than entry or exit, whatever it is, leads to Off.
    if (event == kFsmEntry || event == kFsmExit)
        return;
    Go(&SirenLogic::Off);
}

void SirenLogic::Off(int event)
{
    switch (event) {
    case kFsmEntry: mPattern = kOff; return;
    case kFsmExit: StoreExit(); return;
    case SR_INIT_CLOSE: Go(&SirenLogic::InitClose); return;
    case SR_INIT_FAR: Go(&SirenLogic::InitFar); return;
    case kFsmTick:
        // A siren whose shut-down has run its course stays silent even while its car is in range,
        // because nothing in this class clears kFinished.
        if ((mFlags & kFinished) != 0 || mOwner.Destroyed())
            return;
        if (InRange())
            Dispatch(mOwner.Distance() < mRecord.closeStartDistance ? SR_INIT_CLOSE : SR_INIT_FAR);
        return;
    default: return;
    }
}

void SirenLogic::InitClose(int event)
{
    switch (event) {
    // This pattern lasts until the next tick, which already asks for yelp or wail.
    case kFsmEntry: mPattern = kCloseStart; return;
    case kFsmExit: StoreExit(); return;
    case SR_YELP: Go(&SirenLogic::Yelp); return;
    case SR_WAIL: Go(&SirenLogic::Wail); return;
    case SR_OFF: Go(&SirenLogic::Off); return;
    case SR_SHUTDOWN: Go(&SirenLogic::Death); return;
    case kFsmTick:
        if (CommonTick())
            return;
        Dispatch(Slow() ? SR_YELP : SR_WAIL);
        return;
    default: return;
    }
}

void SirenLogic::InitFar(int event)
{
    switch (event) {
    // The pattern is not set here: coming from Off, the siren stays silent until the first tick
    // chooses a sequence and plays its first step.
    case kFsmEntry: SetFlags(kSequencePlaying | kChooseSequence); return;
    case kFsmExit: StoreExit(); return;
    case SR_YELP: Go(&SirenLogic::Yelp); return;
    case SR_WAIL: Go(&SirenLogic::Wail); return;
    case SR_OFF: Go(&SirenLogic::Off); return;
    case SR_SHUTDOWN: Go(&SirenLogic::Death); return;
    case kFsmTick:
        if (CommonTick())
            return;
        // CommonTick may have moved the machine to Off and still returned false; playing on would
        // overwrite the off pattern with a sequence step.
        if (Current() != static_cast<Handler>(&SirenLogic::InitFar))
            return;
        if ((mFlags & kSequencePlaying) == 0)
            Dispatch(Slow() ? SR_YELP : SR_WAIL);
        else
            PlaySequence(kSequenceFarStart);
        return;
    default: return;
    }
}

void SirenLogic::Yelp(int event)
{
    switch (event) {
    case kFsmEntry:
        // The count is last frame's and does not yet include this siren. With maxYelping 2 and two
        // sirens yelping, 2 < 2 fails and this one shuts down instead.
        if (mOwner.SirensWith(kYelp) < mRecord.maxYelping) {
            SetFlags(kYelp);
            mPattern = kYelping;
        } else {
            ++gSilencedByLimits;
            Go(&SirenLogic::Death);
        }
        return;
    case kFsmExit: ClearFlags(kYelp); StoreExit(); return;
    case SR_WAIL: Go(&SirenLogic::Wail); return;
    case SR_PRIORITY: Go(&SirenLogic::Priority); return;
    case SR_OFF: Go(&SirenLogic::Off); return;
    case SR_YELP_DONE:
        // A near car restarts with the close-start sound; a farther one bridges with a transition
        // sequence, which then resumes yelping.
        if (mOwner.Distance() < mRecord.closeStartDistance)
            Go(&SirenLogic::InitClose);
        else
            Go(&SirenLogic::TransitionSequence);
        return;
    case SR_SHUTDOWN: Go(&SirenLogic::Death); return;
    case SR_TRANSITION: Go(&SirenLogic::TransitionSequence); return;
    case kFsmTick: {
        if (CommonTick())
            return;
        // The minimum time keeps a car near wailSpeed from flipping between patterns. With a
        // minimum of 3 seconds, a car that speeds up after 2 goes on yelping until the 3 have
        // passed.
        if (!Slow() && TimeInState() > mRecord.yelpMinTime)
            Dispatch(SR_WAIL);
        if (TimeInState() > mRecord.yelpMaxTime)
            Dispatch(SR_YELP_DONE);
        // Asked before the time test because the call itself may request a transition, which is
        // not bound to yelpMinTime.
        const bool allowed = PriorityAllowed();
        if (allowed && TimeInState() > mRecord.yelpMinTime && mOwner.SirensWith(kPriority) == 0)
            Dispatch(SR_PRIORITY);
        return;
    }
    default: return;
    }
}

void SirenLogic::Wail(int event)
{
    switch (event) {
    case kFsmEntry:
        // The same limit rule as for yelping, but a siren turned away here is not counted in
        // gSilencedByLimits.
        if (mOwner.SirensWith(kWail) < mRecord.maxWailing) {
            SetFlags(kWail);
            mPattern = kWailing;
        } else {
            Go(&SirenLogic::Death);
        }
        return;
    case kFsmExit: ClearFlags(kWail); StoreExit(); return;
    case SR_YELP: Go(&SirenLogic::Yelp); return;
    case SR_PRIORITY: Go(&SirenLogic::Priority); return;
    case SR_OFF: Go(&SirenLogic::Off); return;
    case SR_WAIL_DONE:
        // An even chance between a bridging sequence, which later resumes the wail, and going
        // straight to yelp.
        if (bRandomFloat(1.0f) > 0.5f)
            Go(&SirenLogic::TransitionSequence);
        else
            Go(&SirenLogic::Yelp);
        return;
    case SR_SHUTDOWN: Go(&SirenLogic::Death); return;
    case SR_TRANSITION: Go(&SirenLogic::TransitionSequence); return;
    case kFsmTick: {
        if (CommonTick())
            return;
        if (Slow() && TimeInState() > mRecord.wailMinTime)
            Dispatch(SR_YELP);
        if (TimeInState() > mRecord.wailMaxTime)
            Dispatch(SR_WAIL_DONE);
        const bool allowed = PriorityAllowed();
        if (allowed && TimeInState() > mRecord.wailMinTime && mOwner.SirensWith(kPriority) == 0)
            Dispatch(SR_PRIORITY);
        return;
    }
    default: return;
    }
}

void SirenLogic::Priority(int event)
{
    switch (event) {
    case kFsmEntry:
        // Yelp and Wail ask for priority only while no siren was counted with it, so a maxPriority
        // above 1 does not let them add a second one.
        if (mOwner.SirensWith(kPriority) < mRecord.maxPriority) {
            mPattern = bRandomFloat(1.0f) > 0.5f ? kPriority4 : kPriority5;
            // The speech wish is used up only when priority is granted.
            ClearFlags(kSpeechPriority);
            SetFlags(kPriority);
        } else {
            ++gSilencedByLimits;
            Go(&SirenLogic::Death);
        }
        return;
    case kFsmExit: ClearFlags(kPriority); StoreExit(); return;
    case SR_YELP: Go(&SirenLogic::Yelp); return;
    case SR_OFF: Go(&SirenLogic::Off); return;
    case SR_PRIORITY4_DONE:
    case SR_PRIORITY5_DONE: Go(&SirenLogic::TransitionSequence); return;
    case SR_SHUTDOWN: Go(&SirenLogic::Death); return;
    case kFsmTick: {
        if (CommonTick())
            return;
        // The pattern drawn on entry selects the time limits, so mPattern must not change while
        // this state runs.
        const bool five = mPattern == kPriority5;
        const float minTime = five ? mRecord.priority5MinTime : mRecord.priority4MinTime;
        const float maxTime = five ? mRecord.priority5MaxTime : mRecord.priority4MaxTime;
        if (Slow() && TimeInState() > minTime)
            Dispatch(SR_YELP);
        if (TimeInState() > maxTime)
            Dispatch(five ? SR_PRIORITY5_DONE : SR_PRIORITY4_DONE);
        return;
    }
    default: return;
    }
}

void SirenLogic::TransitionSequence(int event)
{
    switch (event) {
    case kFsmEntry:
        // Clears the speech wish this state serves; left set, it would request another transition
        // as soon as Yelp or Wail ticked again.
        ClearFlags(kSpeechTransition);
        SetFlags(kSequencePlaying | kChooseSequence);
        return;
    case kFsmExit: StoreExit(); return;
    case SR_YELP:
    case SR_OFF: Go(&SirenLogic::Off); return;
    case SR_RESUME: {
        // The state left before this one (its exit is about to overwrite the record of it).
        const Handler back = mPrevious;
        // Priority is not resumed directly; a coin toss picks wail or yelp instead. Other states
        // are entered afresh, so their limits are tested again and a siren may end in Death here.
        if (back == static_cast<Handler>(&SirenLogic::Priority))
            Go(bRandomFloat(1.0f) > 0.5f ? &SirenLogic::Wail : &SirenLogic::Yelp);
        else if (back != nullptr && back != static_cast<Handler>(&SirenLogic::TransitionSequence))
            FSM::Transition(back);
        else
            Go(&SirenLogic::Off);
        return;
    }
    case SR_SHUTDOWN: Go(&SirenLogic::Death); return;
    case kFsmTick:
        if (CommonTick())
            return;
        if (Current() != static_cast<Handler>(&SirenLogic::TransitionSequence))
            return;
        if ((mFlags & kSequencePlaying) == 0)
            Dispatch(SR_RESUME);
        else
            PlaySequence(kSequenceTransition);
        return;
    default: return;
    }
}

void SirenLogic::Death(int event)
{
    switch (event) {
    case kFsmEntry:
        SetFlags(kShutDown);
        mPattern = kShutDownPattern;
        // The mixer input is raised for exactly as long as this state lasts: the exit event sets
        // it back to 0.
        mOwner.SetMixInput(2, 32767);
        return;
    case kFsmExit: mOwner.SetMixInput(2, 0); StoreExit(); return;
    // Here the request means that the shut-down is over. SR_OFF is not answered, so leaving the
    // audible range does not cut it short.
    case SR_SHUTDOWN: Go(&SirenLogic::Off); return;
    case kFsmTick:
        if (TimeInState() > kShutDownSeconds) {
            // Set before the request, so that Off already finds it and does not start the siren
            // again.
            SetFlags(kFinished);
            Dispatch(SR_SHUTDOWN);
        }
        return;
    default: return;
    }
}

// Compares handlers, as a state has no other identity; a state added to the class needs a row here
// or its name comes back empty.
const char* SirenLogic::StateName() const
{
    struct Named {
        void (SirenLogic::*state)(int);
        const char* name;
    };
    static const Named kNames[] = {
        {&SirenLogic::Initial, "Sound::SirenLogic::Initial"},
        {&SirenLogic::Off, "Sound::SirenLogic::Off"},
        {&SirenLogic::InitClose, "Sound::SirenLogic::InitClose"},
        {&SirenLogic::InitFar, "Sound::SirenLogic::InitFar"},
        {&SirenLogic::Yelp, "Sound::SirenLogic::Yelp"},
        {&SirenLogic::Wail, "Sound::SirenLogic::Wail"},
        {&SirenLogic::Priority, "Sound::SirenLogic::Priority"},
        {&SirenLogic::TransitionSequence, "Sound::SirenLogic::Transition"},
        {&SirenLogic::Death, "Sound::SirenLogic::Death"},
    };
    for (const Named& n : kNames)
        if (static_cast<Handler>(n.state) == mState)
            return n.name;
    return "";
}

} // namespace Sound
