/*
 * Turns an animation of a clip bank into timed, weighted tracks. A controller made from a
 * definition first runs Begin, which copies the clip list, binds entries to slots and arms the
 * expire event. Each Update then moves slot 0 through SetTime, the step that fires events, lets
 * the other slots follow it, and ends with the fade, whose result tells the caller to remove the
 * controller. CollectTracks reads the slots afterwards without changing them. Before Begin has
 * bound a clip the slots are inactive, so Update only fades.
 */
#include "game/camera/anim/AnimController.h"

#include "game/camera/anim/AnimBlendArray.h"
#include "game/core/math/bRandom.h"

#include <climits>
#include <cmath>

namespace {

AnimRandomSource gAnimRandomSource = nullptr;
// Slots whose final weight is below this write no track.
constexpr float kCtrlMinWeight = 0.03f;
// The range of the cycle index a fresh cycle state draws (reduced modulo the entry's count).
constexpr int kCtrlCycleDraw = 0x8000;

} // namespace

void SetAnimRandomSource(AnimRandomSource source) { gAnimRandomSource = source; }

// An empty range returns 0 without drawing, so it does not advance the generator. A result outside
// the range becomes 0, because callers use it as an index.
int AnimRandom(int range)
{
    if (range <= 0)
        return 0;
    const int r = gAnimRandomSource != nullptr ? gAnimRandomSource(range) : bRandom(range);
    return r < 0 || r >= range ? 0 : r;
}

// The caller owns the returned definition. It stores the driver's address, not its value, and
// controllers read through that address on every update, so the float must outlive them.
cAnimControllerDef* MakeControllerDefA(const float* timeDriver, int32_t loopWord)
{
    auto* d = new cAnimControllerDef();
    d->type = kAnimClipController;
    d->timeDriver = timeDriver;
    d->loopWord = loopWord;
    return d;
}

cAnimControllerDef* MakeControllerDefB(int32_t loopWord, const float* timeDriver)
{
    auto* d = new cAnimControllerDef();
    d->type = kAnimClipMergeController;
    d->loopWord = loopWord;
    d->timeDriver = timeDriver;
    return d;
}

// ---- the assembler ----

cAnimAssembler::~cAnimAssembler()
{
    while (events != nullptr) {
        cAnimEventNode* n = events->next;
        delete events;
        events = n;
    }
}

// Only an inactive slot gets the defaults. An active one keeps its time, rate, weight, mask and
// loop flag and just changes clip and duration. Without the bank singleton the duration is 0,
// which holds the slot at time 0.
void cAnimAssembler::SetClip(int i, uint32_t bank, int clip)
{
    cAnimSlot& s = slots[i];
    s.bankHash = bank;
    s.clipIndex = clip;
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    s.duration = bxa != nullptr ? bxa->GetClipDuration(bank, clip) : 0.0f;
    if (!s.active) {
        s.time = 0.0f;
        s.rate = 1.0f;
        s.weight = 1.0f;
        s.mirror = 0;
        s.mask = -1;
        s.loop = 0;
        s.active = 1;
        timeSet = 1;
    }
}

// Takes an unwrapped time in seconds. Only slot 0 clears and raises the event state, so newlyFired
// and ended describe the latest move of slot 0.
void cAnimAssembler::SetTime(int i, float x)
{
    cAnimSlot& s = slots[i];
    const float old = s.time;
    const float d = s.duration;
    if (i == 0) {
        newlyFired = 0;
        ended = 0;
        // FireEventsBetween leaves out the time it starts from, so after a time was set directly
        // an event lying exactly there has to be fired here.
        if (timeSet) {
            FireEventsAt(old);
            timeSet = 0;
        }
    }
    if (!std::isfinite(x))
        x = old;
    float t;
    if (!s.loop || !(d > 0.0f)) {
        // One-shot, or a clip without length (which stays at its only frame).
        t = x < 0.0f ? 0.0f : (x > d ? d : x);
        if (!(d > 0.0f))
            t = 0.0f;
        if (i == 0) {
            // A one-shot resting at an end comes through here on every call. ended is set each
            // time, but Fire reports an event bit as new only once.
            if (t == 0.0f || t == d)
                FireEndEvents();
            FireEventsBetween(old, t);
        }
    } else if (x >= 0.0f && x < d) {
        t = x;
        if (i == 0)
            FireEventsBetween(old, t);
    } else {
        // n counts the clip lengths to take off: with d = 2 and x = 4.5, n is 2 and t is 0.5. Here
        // n is never 0, as x is outside [0, d).
        const double n = std::floor(double(x) / double(d));
        t = float(double(x) - n * double(d));
        // Rounding to float can land on d itself, for example from a tiny negative x. The wrapped
        // time must stay below d.
        if (!(t >= 0.0f) || t >= d)
            t = 0.0f;
        if (i == 0) {
            FireEndEvents();
            if (n > 1.0) {
                FireEventsBetween(0.0f, d);
            } else if (n == 1.0) {
                // One wrap forward. With d = 2, going from 0.5 to 2.7 gives t = 0.7 and covers the
                // whole clip. Going from 1.5 to 2.3 gives t = 0.3 and fires only (1.5, 2] and (0,
                // 0.3].
                if (t >= old) {
                    FireEventsBetween(0.0f, d);
                } else {
                    FireEventsBetween(old, d);
                    FireEventsBetween(0.0f, t);
                }
            } else if (n == -1.0) {
                // The same backwards: from 0.3 to -0.2 with d = 2, t is 1.8 and the spans are [0,
                // 0.3) and [1.8, 2).
                if (t <= old) {
                    FireEventsBetween(d, 0.0f);
                } else {
                    FireEventsBetween(old, 0.0f);
                    FireEventsBetween(d, t);
                }
            } else {
                FireEventsBetween(d, 0.0f);
            }
        }
    }
    s.time = t;
}

// fired accumulates, and a bit already in it is not added to newlyFired again.
void cAnimAssembler::Fire(int bit)
{
    if (bit < 0 || bit > 63)
        return;
    const uint64_t b = uint64_t(1) << bit;
    newlyFired |= b & ~fired;
    fired |= b;
}

// The interval excludes a and includes b in both directions, so consecutive steps neither miss nor
// repeat an event on their shared boundary.
void cAnimAssembler::FireEventsBetween(float a, float b)
{
    if (a == b)
        return;
    for (cAnimEventNode* n = events; n != nullptr; n = n->next) {
        if (n->endEvent)
            continue;
        if (a < b ? (a < n->time && n->time <= b) : (b <= n->time && n->time < a))
            Fire(n->bit);
    }
}

void cAnimAssembler::FireEventsAt(float x)
{
    for (cAnimEventNode* n = events; n != nullptr; n = n->next)
        if (!n->endEvent && n->time == x)
            Fire(n->bit);
}

void cAnimAssembler::FireEndEvents()
{
    ended = 1;
    for (cAnimEventNode* n = events; n != nullptr; n = n->next)
        if (n->endEvent)
            Fire(n->bit);
}

void cAnimAssembler::AddEvent(int bit, bool endEvent, float time)
{
    events = new cAnimEventNode{bit, uint8_t(endEvent ? 1 : 0), time, events};
}

// Walks the links rather than the nodes, so removing the head needs no special case.
bool cAnimAssembler::RemoveEndEvent(int bit)
{
    for (cAnimEventNode** link = &events; *link != nullptr; link = &(*link)->next) {
        if ((*link)->endEvent && (*link)->bit == bit) {
            cAnimEventNode* n = *link;
            *link = n->next;
            delete n;
            return true;
        }
    }
    return false;
}

float cAnimAssembler::SlotWeight(int i) const
{
    const cAnimSlot& s = slots[i];
    float w = s.weight * weight;
    const float left = s.duration - s.time;
    // Near the clip's end the remaining time caps the weight instead of scaling it: with
    // blendOutSec 0.4 and 0.1 s left the cap is 0.25, and a weight already below that is kept.
    if (blendOutSec > left && blendOutSec > 0.0f) {
        const float fade = left / blendOutSec;
        if (fade < w)
            w = fade;
    }
    return w;
}

int cAnimAssembler::CollectTracks(cAnimTrack* buffer, int capacity) const
{
    int n = 0;
    for (int i = 0; i < kSlots && n < capacity; ++i) {
        const cAnimSlot& s = slots[i];
        if (!s.active)
            continue;
        const float w = SlotWeight(i);
        // Written as a negated test so that a NaN weight is dropped too.
        if (!(w >= kCtrlMinWeight))
            continue;
        cAnimTrack& t = buffer[n++];
        t.bankHash = s.bankHash;
        t.clipIndex = s.clipIndex;
        t.time = s.time;
        t.layerId = layerId;
        t.weight = w;
        t.maskA = maskA;
        t.maskB = s.mask;
        // Two mirrors cancel out: a mirrored clip on a mirrored controller plays unmirrored.
        t.mirror = uint8_t((mirror ^ s.mirror) != 0);
    }
    return n;
}

// Returns true only on the update that completes the fade. After that fadeTime is 0 and it returns
// false, so the caller must act on that one result.
bool cAnimAssembler::Fade(float dt)
{
    if (fadeTime == 0.0f)
        return false;
    if (!(dt > 0.0f))
        return false;
    if (dt >= fadeTime) {
        weight = targetWeight;
        fadeTime = 0.0f;
        return removeWhenFaded != 0;
    }
    // Dividing by the time still left keeps the fade linear: from 0 to 1 over 0.4 s in steps of
    // 0.1 s, the weight goes 0.25, then 0.25 + 0.75 * 0.1 / 0.3 = 0.5.
    weight = weight + (targetWeight - weight) * dt / fadeTime;
    fadeTime -= dt;
    return false;
}

// ---- cycles ----

void cAnimCycle::Init(const float* driver)
{
    entry = nullptr;
    // The entry is not known yet, so the draw is wide and Bind reduces it to the entry's cycle
    // count.
    index = AnimRandom(kCtrlCycleDraw);
    last = driver != nullptr ? *driver : 0.0f;
}

void cAnimCycle::Bind(const AnimClipEntry* e)
{
    entry = e;
    if (e != nullptr && e->cycleCount > 0)
        index %= e->cycleCount;
}

// A clip may store several cycles end to end. A jump of more than half in the driver counts as a
// wrap and selects the next one. With 4 cycles, phase 0.25, index 1 and last 0.9, x = 0.1 moves to
// index 2 and returns (0.35 + 2) / 4 = 0.5875.
float cAnimCycle::Map(float x)
{
    if (entry == nullptr || entry->cycleCount <= 1)
        return x;
    const int count = entry->cycleCount;
    if (std::fabs(last - x) > 0.5f)
        index = (index + 1) % count;
    last = x;
    const float y = entry->phase + x;
    return (y - std::floor(y) + float(index)) / float(count);
}

// ---- the base ----

cAnimControllerBase::cAnimControllerBase(uint32_t bank, uint32_t anim, const cAnimControllerDef& d)
    : bankHash(bank), animHash(anim), def(d)
{
}

bool cAnimControllerBase::LoadClipList(AnimClipSelection selection)
{
    clipCount = 0;
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    const AnimRecord* rec = bxa != nullptr ? bxa->FindAnim(bankHash, animHash) : nullptr;
    if (rec == nullptr)
        return false;
    const int n = int(rec->entries.size()) < kMaxClipEntries ? int(rec->entries.size()) : kMaxClipEntries;
    // The callback is asked only when there is a choice, and its count is clamped to the array.
    if (selection != nullptr && n > 1) {
        const int got = selection(rec->entries.data(), n, clips, kMaxClipEntries);
        clipCount = got < 0 ? 0 : (got > kMaxClipEntries ? kMaxClipEntries : got);
    } else {
        for (int i = 0; i < n; ++i)
            clips[i] = rec->entries[i];
        clipCount = n;
    }
    return clipCount > 0;
}

// Walks the running sum: with weights 1 and 3, r = 0 takes the first entry and r = 1 to 3 the
// second. A draw at or past the sum falls to the last entry.
const AnimClipEntry* cAnimControllerBase::ChooseRandomClip(int r) const
{
    if (clipCount <= 0)
        return nullptr;
    if (clipCount == 1)
        return &clips[0];
    int64_t sum = 0;
    for (int i = 0; i < clipCount; ++i)
        sum += clips[i].weight;
    if (sum == 0)
        return &clips[(r < 0 ? 0 : r) % clipCount];
    int64_t running = 0;
    for (int i = 0; i < clipCount; ++i) {
        running += clips[i].weight;
        if (running > r)
            return &clips[i];
    }
    return &clips[clipCount - 1];
}

const AnimClipEntry* cAnimControllerBase::ChooseRandomClip() const
{
    // A list of one entry or none uses up no random number.
    if (clipCount <= 1)
        return ChooseRandomClip(0);
    int64_t sum = 0;
    for (int i = 0; i < clipCount; ++i)
        sum += clips[i].weight;
    const int range = sum == 0 ? clipCount : int(sum > INT_MAX ? INT_MAX : sum);
    return ChooseRandomClip(AnimRandom(range));
}

// One-shots always get the expire event; other loop words need a nonzero attribute. The time
// passed is unused, since end events fire at the clip's ends.
void cAnimControllerBase::ArmExpireHook(int32_t loopWord)
{
    bool arm = loopWord == 0;
    if (!arm) {
        const cBxaSingleton* bxa = cBxaSingleton::Get();
        const AnimAttrEntry* e = bxa != nullptr ? bxa->FindAnimAttr(bankHash, animHash, "ExpireAnimHookHash") : nullptr;
        uint32_t word = 0;
        arm = e != nullptr && e->ReadWord(&word) && word != 0;
    }
    if (arm)
        AddEvent(kExpireBit, true, 0.0f);
}

bool cAnimControllerBase::IsSameAnim(const cAnimControllerBase& a, const cAnimControllerBase& b)
{
    return a.animHash == b.animHash && a.maskA == b.maskA &&
           ((a.mirror ^ a.slots[0].mirror) != 0) == ((b.mirror ^ b.slots[0].mirror) != 0);
}

// The entry must not be null. Bind comes before Map, which reads the entry, and SetClip before the
// time, which needs the duration; SetClip's defaults would also overwrite the loop, weight and
// mirror set below.
void cAnimControllerBase::BindSlot(int i, cAnimCycle& cycle, const AnimClipEntry* entry, float start, float slotWeight)
{
    cycle.Bind(entry);
    SetClip(i, bankHash, entry->clipIndex);
    cAnimSlot& s = slots[i];
    s.time = cycle.Map(start) * s.duration;
    timeSet = 1;
    s.loop = def.loopWord == 1 ? 1 : 0;
    s.weight = slotWeight;
    s.mirror = uint8_t(entry->mirror != 0);
}

// ---- the clip controllers ----

void cAnimClipController::Begin(float start, AnimClipSelection selection)
{
    LoadClipList(selection);
    const AnimClipEntry* entry = ChooseStartEntry();
    if (entry == nullptr)
        return;
    // Points into this controller's own clips array, so reloading the list changes what the cycle
    // sees.
    mCycle.entry = entry;
    mCycle.last = DriverValue(0.0f);
    mCycle.index = AnimRandom(entry->cycleCount);
    SetClip(0, bankHash, entry->clipIndex);
    cAnimSlot& s = slots[0];
    s.time = mCycle.Map(DriverValue(start)) * s.duration;
    timeSet = 1;
    s.mirror = uint8_t(entry->mirror != 0);
    s.loop = def.loopWord == 1 ? 1 : 0;
    ArmExpireHook(def.loopWord);
}

bool cAnimClipController::Update(float dt)
{
    cAnimSlot& s = slots[0];
    if (s.active) {
        if (def.timeDriver != nullptr)
            SetTime(0, mCycle.Map(*def.timeDriver) * s.duration);
        else
            SetTime(0, speed * s.rate * dt + s.time);
    }
    return Fade(dt);
}

// Ties keep the earlier entry, and a missing parameter counts as 0. Begin asks once; later
// parameter changes do not switch the playing clip.
const AnimClipEntry* cAnimSelectionClipController::NearestClipEntry() const
{
    if (clipCount <= 0)
        return nullptr;
    const float value = def.parameter != nullptr ? *def.parameter : 0.0f;
    int best = 0;
    for (int i = 1; i < clipCount; ++i)
        if (std::fabs(clips[i].x - value) < std::fabs(clips[best].x - value))
            best = i;
    return &clips[best];
}

void cAnimClipMergeController::Begin(float start, AnimClipSelection selection)
{
    LoadClipList(selection);
    if (clipCount == 0)
        return;
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    int longest = 0;
    float longestDuration = -1.0f;
    for (int i = 0; i < clipCount; ++i) {
        const float d = bxa != nullptr ? bxa->GetClipDuration(bankHash, clips[i].clipIndex) : 0.0f;
        if (d > longestDuration) {
            longestDuration = d;
            longest = i;
        }
    }
    // The longest clip goes to slot 0 to lead and the others follow in rotation: durations 1, 2.5
    // and 2 put clips 1, 2, 0 in the slots.
    const int n = clipCount < kSlots ? clipCount : kSlots;
    for (int i = 0; i < n; ++i) {
        mCycles[i].Init(def.timeDriver);
        BindSlot(i, mCycles[i], &clips[(longest + i) % clipCount], DriverValue(start), 1.0f);
    }
    ArmExpireHook(def.loopWord);
}

bool cAnimClipMergeController::Update(float dt)
{
    cAnimSlot& s0 = slots[0];
    if (s0.active) {
        float m;
        if (def.timeDriver != nullptr) {
            m = mCycles[0].Map(*def.timeDriver) * s0.duration;
            SetTime(0, m);
        } else {
            SetTime(0, speed * s0.rate * dt + s0.time);
            m = s0.time;
        }
        for (cAnimSlot& s : slots) {
            if (!s.active)
                continue;
            // Shorter clips hold their last frame while the lead plays on: at m = 2.2 a clip of 2
            // s stays at 2.
            s.time = m < s.duration ? m : s.duration;
            timeSet = 1;
        }
    }
    return Fade(dt);
}

void cAnimClipGraftController::Begin(float start, AnimClipSelection selection)
{
    LoadClipList(selection);
    const int n = clipCount < kSlots ? clipCount : kSlots;
    for (int i = 0; i < n; ++i) {
        mCycles[i].Init(def.timeDriver);
        BindSlot(i, mCycles[i], &clips[i], DriverValue(start), 1.0f);
        // Set after BindSlot, because SetClip resets the mask of a slot it activates.
        slots[i].mask = def.mask[i];
    }
    if (n > 0)
        ArmExpireHook(def.loopWord);
}

float cAnimControllerBase::AdvanceLeadSlot(float dt, cAnimCycle& cycle)
{
    cAnimSlot& s0 = slots[0];
    if (def.timeDriver != nullptr) {
        SetTime(0, cycle.Map(*def.timeDriver) * s0.duration);
        return *def.timeDriver;
    }
    SetTime(0, speed * s0.rate * dt + s0.time);
    return s0.duration > 0.0f ? s0.time / s0.duration : 0.0f;
}

bool cAnimClipGraftController::Update(float dt)
{
    cAnimSlot& s0 = slots[0];
    if (s0.active) {
        float b = AdvanceLeadSlot(dt, mCycles[0]);
        for (int i = 0; i < kSlots; ++i) {
            if (!slots[i].active)
                continue;
            // With a time driver, slot 0 is mapped a second time by the same value; the cycle sees
            // no jump, so its index does not advance twice.
            slots[i].time = mCycles[i].Map(b) * slots[i].duration;
            timeSet = 1;
        }
    }
    return Fade(dt);
}

// The caller owns the controller and still has to call Begin.
cAnimControllerBase* MakeAnimController(uint32_t bank, uint32_t anim, const cAnimControllerDef& def)
{
    switch (def.type) {
    case kAnimClipController: return new cAnimClipController(bank, anim, def);
    case kAnimClipGraftController: return new cAnimClipGraftController(bank, anim, def);
    case kAnimClipMergeController: return new cAnimClipMergeController(bank, anim, def);
    case kAnimBlendArrayController: return new cAnimBlendArrayController(bank, anim, def);
    case kAnimBlendArrayGraftController: return new cAnimBlendArrayGraftController(bank, anim, def);
    case kAnimBlendArray2DController: return new cAnimBlendArray2DController(bank, anim, def);
    case kAnimSelectionClipController: return new cAnimSelectionClipController(bank, anim, def);
    default: return nullptr;
    }
}
