// Music events: queued copies of the map's event records, their registration per map, the
// priority rule, and the interpreter that runs their actions one at a time across passes.
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamImp.h"

#include <cstring>

namespace raru {

namespace {

// Event record fields.
constexpr uint32_t kPostTime = 0x00, kLifetime = 0x04, kLastStep = 0x08, kIdWord = 0x0C, kControl = 0x10;
// Twenty header bytes are followed by 12-byte actions, each made of a target id, a control word
// and an operand.
constexpr uint32_t kActions = 0x14, kActionSize = 12;

// Copies the bytes because a record in the image need not be aligned for a 32-bit read.
uint32_t Get(const uint8_t* p, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
void Put(uint8_t* p, uint32_t at, uint32_t v) { std::memcpy(p + at, &v, 4); }

// The count is the top byte of the id word, so an event has at most 255 actions.
int ActionCount(const uint8_t* e) { return e[kIdWord + 3]; }
uint32_t EventBytes(const uint8_t* e) { return 20 + kActionSize * ActionCount(e); }
// The low control byte is the event's program counter. It lives in the copy, which is how an event
// resumes where it stopped on the next pass.
int NextAction(const uint8_t* e) { return Get(e, kControl) & 0xFF; }
void SetNextAction(uint8_t* e, int n) { Put(e, kControl, (Get(e, kControl) & ~0xFFu) | (uint32_t(n) & 0xFF)); }
// A signed four-bit field: raw 13 reads as -3.
int Priority(const uint8_t* e)
{
    const int raw = (Get(e, kControl) >> 12) & 0xF;
    return raw >= 8 ? raw - 16 : raw;
}
void SetPriority(uint8_t* e, int p)
{
    Put(e, kControl, (Get(e, kControl) & ~0xF000u) | (uint32_t(p) & 0xF) << 12);
}

uint8_t* Action(uint8_t* e, int i) { return e + kActions + kActionSize * i; }
// Bit layout of an action's control word: 8 to 14 opcode, 15 done, 16 and 17 source A, 18 and 19
// source B, 20 to 22 kind, 23 to 25 comparison, 26 to 28 nesting level.
uint32_t Control(const uint8_t* a) { return Get(a, 4); }
int Opcode(const uint8_t* a) { return (Control(a) >> 8) & 0x7F; }
bool Done(const uint8_t* a) { return (Control(a) >> 15) & 1; }
void SetDone(uint8_t* a, bool done) { Put(a, 4, done ? Control(a) | 0x8000u : Control(a) & ~0x8000u); }
int SourceA(const uint8_t* a) { return (Control(a) >> 16) & 3; }
int SourceB(const uint8_t* a) { return (Control(a) >> 18) & 3; }
int Kind(const uint8_t* a) { return (Control(a) >> 20) & 7; }
int Comparison(const uint8_t* a) { return (Control(a) >> 23) & 7; }
int Level(const uint8_t* a) { return (Control(a) >> 26) & 7; }
void SetLevel(uint8_t* a, int level) { Put(a, 4, (Control(a) & ~(7u << 26)) | (uint32_t(level) & 7) << 26); }
uint32_t Operand(const uint8_t* a) { return Get(a, 8); }
void SetOperand(uint8_t* a, uint32_t v) { Put(a, 8, v); }

enum Kind : int { kWhile = 0, kIf = 1, kElseIf = 2, kElse = 3, kEnd = 4 };

PathMapState* Current() { return State().current; }
uint32_t Now() { return State().now; }
// Compares through the signed difference, so it survives a wrap of the millisecond counter:
// 0xFFFFFFF0 is before 0x10 (difference -32). The two times must lie less than 2^31 apart.
bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// A copy lies in the area of one map but can be active in several, so an active pointer may lead
// outside its own map's area.
bool InArea(const PathMapState* map, const uint8_t* p)
{
    return p >= map->eventArea && p < map->eventArea + kEventArea;
}

// Keeps the remaining events in order, which the priority rule depends on because it compares a
// slot with the later ones.
void TakeOut(PathMapState* map, int slot)
{
    for (int k = slot; k + 1 < kMaxActiveEvents; ++k)
        map->active[k] = map->active[k + 1];
    map->active[kMaxActiveEvents - 1] = nullptr;
    --map->activeCount;
}

// The node is all zero when `valid` is false, for example after a stop has set the current node to
// -1.
PathNode CurrentNode(const PathTrack* t, bool* valid)
{
    PathNode node{};
    *valid = Current()->map.Node(t->currentNode, &node);
    return node;
}

// Without a player each status word reads 0.
int32_t StatusWord(PathTrack* t, int word)
{
    int32_t status[kStatusWords] = {};
    if (t->player)
        t->player->GetStatus(status);
    return status[word];
}

int Marker(int node)
{
    PathNode n{};
    if (!Current()->map.Node(node, &n) || !n.markerValid)
        return -1;
    return n.marker;
}

int Clamp127(int v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

// Reads the track or event property behind a code. A code not listed comes back as its own value,
// as if it were a literal.
int32_t Query(int code, PathTrack* t, uint8_t* e)
{
    bool valid = false;
    const PathNode node = CurrentNode(t, &valid);
    switch (code) {
    case 1: return int32_t(t->flags & kFlagVariable);
    case 2: return t->currentNode;
    case 3: return valid ? int32_t(node.word8 & 0xFFFF) : -1;
    case 4: return valid ? node.nodeClass : -1;
    case 5: return int32_t(Get(e, kLifetime));
    case 6: return Priority(e);
    case 7: return int32_t((t->flags >> kSendKeyShift) & 7);
    case 8: return t->outputLevel;
    case 9: return t->sendLevel;
    case 10: return (t->flags & kFlagActiveInstance) ? 1 : 0;
    case 11: {
        const int next = Branch(t->currentNode, int(t->flags & kFlagVariable), false);
        return Resolve(t->currentNode, next, int(t->flags & kFlagVariable), false);
    }
    case 12: return (t->flags & kFlagHold) ? 1 : 0;
    case 13: return StatusWord(t, kStatusNewestLength);
    case 14: return (t->flags & kFlagPaused) ? 1 : 0;
    case 15: return t->player ? t->player->GetRate() : 4096;
    case 16: return StatusWord(t, kStatusPlayingNode);
    case 17: return TrackStatus(t);
    case 18: return int32_t((Random() / 23) & 0xFFFF);
    case 19: return int32_t(PathTime());
    case 20: return StatusWord(t, kStatusToNextBeat);
    case 21: return StatusWord(t, kStatusToNextBar);
    case 22: return StatusWord(t, kStatusRemaining);
    case 23: return t->player ? t->player->GetVolume() : t->volume;
    case 24: return t->player ? t->player->GetTimeScale() : 4096;
    case 25: return StatusWord(t, kStatusBarLength);
    case 26: return StatusWord(t, kStatusBeatLength);
    case 27: return Marker(t->currentNode);
    case 28: return Marker(StatusWord(t, kStatusPlayingNode));
    default: return code;
    }
}

// Decides which instance of a slot carries the active flag. A positive value gives it to this
// track and clears it on the same slot of all other maps. Zero passes it to the first other map
// that has the slot filled; if there is none, this track keeps it, so the flag is not lost.
void SetActiveInstance(PathTrack* t, int32_t v)
{
    t->flags = v != 0 ? t->flags | kFlagActiveInstance : t->flags & ~kFlagActiveInstance;
    bool first = true;
    for (PathMapState* map : State().maps) {
        PathTrack* other = map ? map->tracks[t->slot] : nullptr;
        if (!other || other == t)
            continue;
        const bool set = first && v <= 0;
        other->flags = set ? other->flags | kFlagActiveInstance : other->flags & ~kFlagActiveInstance;
        first = false;
    }
    if (v <= 0 && first)
        t->flags |= kFlagActiveInstance;
}

// Counterpart of Query for the codes that can be written. Values are clamped or masked to their
// field before they are stored, and levels are passed on to the player if there is one.
void Write(int code, int32_t v, PathTrack* t, uint8_t* e)
{
    switch (code) {
    case 1: t->flags = (t->flags & ~kFlagVariable) | (uint32_t(v) & 0x7F); break;
    case 5: Put(e, kLifetime, uint32_t(v)); break;
    case 6: SetPriority(e, v < -7 ? -7 : v > 7 ? 7 : v); break;
    // Changes only the key. The player learns of it with the next send level, written by code 9.
    case 7: t->flags = (t->flags & ~(7u << kSendKeyShift)) | (uint32_t(v) & 7) << kSendKeyShift; break;
    case 8:
        t->outputLevel = uint16_t(Clamp127(v));
        if (t->player)
            t->player->SetOutputLevel(t->outputLevel);
        break;
    case 9:
        t->sendLevel = uint16_t(Clamp127(v));
        if (t->player)
            t->player->SetSend(int((t->flags >> kSendKeyShift) & 7), t->sendLevel);
        break;
    case 10: SetActiveInstance(t, v); break;
    case 12: t->flags = v ? t->flags | kFlagHold : t->flags & ~kFlagHold; break;
    case 14:
        t->flags = v ? t->flags | kFlagPaused : t->flags & ~kFlagPaused;
        if (t->player)
            t->player->Pause(v ? 1 : 0);
        break;
    case 15:
        if (t->player)
            t->player->SetRate(v);
        break;
    case 23: SetTrackVolume(t, Clamp127(v)); break;
    case 24:
        if (t->player)
            t->player->SetTimeScale(v);
        break;
    default: break; // read-only codes
    }
}

// Source 1 treats the code as a property to query and source 2 as an index into the map's named
// values; otherwise the code is the value itself.
int32_t Value(int32_t code, int source, PathTrack* t, uint8_t* e)
{
    if (source == 2) {
        const PathMap& map = Current()->map;
        // An index past the table reads 0 instead of memory outside it.
        return (code >= 0 && code < map.NamedCount()) ? map.NamedValue(code) : 0;
    }
    if (source == 1)
        return Query(code, t, e);
    return code;
}

// A named value is written to every loaded map of the group, so its instances keep seeing the same
// number. A literal destination, or an index outside the table, is ignored.
void Store(int32_t code, int source, int32_t v, PathTrack* t, uint8_t* e)
{
    if (source == 2) {
        const int group = Current()->map.Group();
        for (PathMapState* map : State().maps)
            if (map && map->map.Group() == group && code >= 0 && code < map->map.NamedCount())
                map->map.SetNamedValue(code, v);
    } else if (source == 1) {
        Write(code, v, t, e);
    }
}

bool Compare(int cmp, int32_t a, int32_t b)
{
    switch (cmp) {
    case 0: return true;
    case 1: return a == b;
    case 2: return a != b;
    case 3: return a > b;
    case 4: return a < b;
    case 5: return a >= b;
    case 6: return a <= b;
    default: return false;
    }
}

// The index of the next action after k at the same level, or the action count.
int NextSameLevel(uint8_t* e, int k)
{
    // Bodies sit one level deeper than their control actions, so the next action at the same level
    // is the else-if, else or end that follows the branch.
    const int level = Level(Action(e, k));
    for (int j = k + 1; j < ActionCount(e); ++j)
        if (Level(Action(e, j)) == level)
            return j;
    return ActionCount(e);
}

bool IsEnd(uint8_t* a) { return Opcode(a) == 1 && Kind(a) == kEnd; }

// Marks the body done so that RunEvent steps over it. An else-if or else found next stays open to
// be tried, but an end is marked too: otherwise the end of a false while would send the event back
// to its start.
void SkipFalseBranch(uint8_t* e, int k)
{
    const int j = NextSameLevel(e, k);
    for (int i = k + 1; i < j; ++i)
        SetDone(Action(e, i), true);
    if (j < ActionCount(e) && IsEnd(Action(e, j)))
        SetDone(Action(e, j), true);
}

// Used when a branch is taken: its own body stays open and all that follows up to the matching end
// is marked done. With if, A, else, B, end at indices 0 to 4, a true if closes 2, 3 and 4.
void SkipOtherBranches(uint8_t* e, int k)
{
    const int level = Level(Action(e, k));
    for (int i = NextSameLevel(e, k); i < ActionCount(e); ++i) {
        SetDone(Action(e, i), true);
        if (Level(Action(e, i)) == level && IsEnd(Action(e, i)))
            break;
    }
}

// Results of one opcode for one track.
enum class Step { Continue, EndCompleted, EndPending };

// Moves the event through its while and if blocks by setting done flags and, for a loop, the
// next-action index. The levels written by RegisterEvent have to be in place, since blocks are
// matched by level alone.
Step ControlFlow(uint8_t* e, int k, PathTrack* t)
{
    uint8_t* a = Action(e, k);
    const int kind = Kind(a);
    if (kind == kElse) {
        SetDone(a, true);
        return Step::EndCompleted;
    }
    if (kind == kEnd) {
        SetDone(a, true);
        // Walks back to the nearest control action of the same level. A while there makes this the
        // end of a loop; any other kind closes an if chain and needs no jump.
        for (int j = k - 1; j >= 0; --j) {
            uint8_t* w = Action(e, j);
            if (Opcode(w) != 1 || Level(w) != Level(a))
                continue;
            if (Kind(w) != kWhile)
                break;
            SetNextAction(e, j);
            // The loop's actions are opened again, including those that a nested branch closed in
            // this round.
            for (int i = j; i <= k; ++i)
                SetDone(Action(e, i), false);
            // Moving the step time past the present makes RunEvent wait for a later time, so a
            // loop without any wait runs at most once per time value.
            if (Get(e, kLastStep) == Now())
                Put(e, kLastStep, Now() + 1);
            return Step::EndPending;
        }
        return Step::Continue;
    }
    if (kind > kEnd)
        return Step::Continue;
    const uint32_t op = Operand(a);
    // Both codes are signed 16-bit halves of the operand, so 0xFFFF reads as -1.
    const int32_t codeA = int16_t(op & 0xFFFF), codeB = int16_t(op >> 16);
    const int32_t va = Value(codeA, SourceA(a), t, e), vb = Value(codeB, SourceB(a), t, e);
    bool truth = Compare(Comparison(a), va, vb);
    // Compare yields false for comparison 7. This is the one combination where it counts as true:
    // the queried track status (code 17) against 4 while the track's stored status is 1.
    if (Comparison(a) == 7 && SourceA(a) == 1 && codeA == 17 && vb == 4 && t->status == 1)
        truth = true;
    if (kind == kWhile) {
        if (!truth) {
            SkipFalseBranch(e, k);
            SetDone(a, true);
        }
        // A true while is not marked done, yet counts as completed, so the event goes on into the
        // body. The first track that runs the action decides for the event.
        return Step::EndCompleted;
    }
    if (truth)
        SkipOtherBranches(e, k);
    else
        SkipFalseBranch(e, k);
    SetDone(a, true);
    return Step::Continue;
}

// Works in two stages. While the operand's low half is zero, the distance to the wanted position
// in the bar is worked out and stored there. Later passes compare it with the time since the last
// step, so the action does not complete in the pass that computes it.
Step WaitForPosition(uint8_t* e, uint8_t* a, PathTrack* t)
{
    uint32_t op = Operand(a);
    if ((op & 0xFFFF) == 0) {
        if (!t->player)
            return Step::Continue;
        // The timing is marked stale and refreshed before it is read, since the distance is only
        // as exact as the position it starts from.
        t->player->MarkTimingDirty();
        TrackStatus(t);
        int32_t status[kStatusWords] = {};
        t->player->GetStatus(status);
        // Without a beat there is no position to wait for, so the wait is dropped.
        if (status[kStatusBeat] < 0) {
            SetDone(a, true);
            return Step::Continue;
        }
        bool valid = false;
        const PathNode node = CurrentNode(t, &valid);
        const int unitCount = valid ? node.beatUnit : 0;
        const int aa = (op >> 16) & 0xF, x = (op >> 20) & 0xF, c = (op >> 24) & 0xF;
        // With a beat length of 500, a beat unit of 4 and x = 4, one unit is 500 * 4 / 16 = 125.
        // For c = 0 and aa = 2 the targets are 0, 250, 500 and so on; in a bar of 2000 with 1300
        // to go the position is 700, the search stops at 750 and 50 is stored.
        const float unit = float(status[kStatusBeatLength]) * float(unitCount) / float(1u << x);
        const int64_t first = int64_t(unit * float(c)), step = int64_t(unit * float(aa));
        const int64_t bar = status[kStatusBarLength];
        const int64_t position = bar - status[kStatusToNextBar];
        int64_t p = first;
        // A zero step can never pass the position: the search ends where it starts.
        if (first < position && first < bar && step > 0)
            while (p <= position && p < bar)
                p += step;
        // Past the end of the bar the target becomes the first position of the next one.
        if (p > bar)
            p = bar + first;
        SetOperand(a, (op & 0xFFFF0000u) | uint16_t(int16_t(p - position)));
        return Step::Continue;
    }
    if (int32_t(Now() - Get(e, kLastStep)) >= int32_t(int16_t(op & 0xFFFF))) {
        SetOperand(a, op | 0xFFFF);
        SetDone(a, true);
    }
    return Step::Continue;
}

// The operand holds a signed 16-bit node number, a signed 8-bit class and a flag for JumpTrack in
// bit 24. A return without the done flag leaves the action in place, so the jump is tried again on
// the next pass.
Step Jump(uint8_t* e, uint8_t* a, PathTrack* t)
{
    const uint32_t op = Operand(a);
    int32_t n = Value(int16_t(op & 0xFFFF), SourceA(a), t, e);
    const int32_t m = Value(int8_t((op >> 16) & 0xFF), SourceB(a), t, e);
    const PathMap& map = Current()->map;
    // A number outside the map becomes -1 and goes to JumpTrack without a node lookup.
    if (n < -1 || n >= map.NodeCount())
        n = -1;
    int target = n;
    if (n >= 0) {
        // With a class, the number is an ordinal counted from 1 among nodes of type 0: n = 2 and m
        // = 5 picks the second such node of class 5.
        if (m >= 0) {
            target = -1;
            int seen = 0;
            for (int i = 0; i < map.NodeCount() && target < 0; ++i) {
                PathNode node{};
                map.Node(i, &node);
                if (node.type == 0 && node.nodeClass == m && ++seen == n)
                    target = i;
            }
            if (target < 0)
                return Step::Continue;
        }
        PathNode node{};
        // A node that belongs to another track slot is refused, so a track only enters its own
        // nodes.
        if (!map.Node(target, &node) || node.trackSlot != t->slot)
            return Step::Continue;
    }
    if (JumpTrack(t, target, (op >> 24) & 1))
        SetDone(a, true);
    return Step::Continue;
}

// Sums and products wrap in unsigned arithmetic, where signed overflow would be undefined.
// Division runs in 64 bits because the lowest 32-bit value divided by -1 does not fit in 32.
int32_t Arithmetic(int32_t d, int op, int32_t r)
{
    const int64_t wide_d = d, wide_r = r;
    switch (op) {
    case 1: return int32_t(uint32_t(d) + uint32_t(r));
    case 2: return int32_t(uint32_t(d) - uint32_t(r));
    case 3: return int32_t(uint32_t(d) * uint32_t(r));
    // Division by zero leaves the destination as it was.
    case 4: return r == 0 ? d : int32_t(wide_d / wide_r);
    case 5: return r == 0 ? d : int32_t(wide_d % wide_r);
    default: return d;
    }
}

// Posts an event of the current map to all loaded instances of its group, which is why the
// instance bits of the mask are all set. If no record matches or the copy finds no room, nothing
// is posted.
void PostById(uint32_t id, uint32_t mask)
{
    PathMapState* map = Current();
    uint32_t record = 0;
    if (!map->map.FindEvent(id, mask, &record))
        return;
    if (uint8_t* copy = CopyEvent(map->map.Image() + record))
        RegisterEvent(map->id | 0xF0000000u, copy);
}

// Runs one action for one track. An opcode that has finished sets the done flag in the copy; one
// that has to wait leaves it clear and is called again on the next pass.
Step RunOpcode(uint8_t* e, int k, PathTrack* t, uint32_t targetId)
{
    uint8_t* a = Action(e, k);
    const uint32_t op = Operand(a);
    switch (Opcode(a)) {
    case 1: return ControlFlow(e, k, t);
    case 2: {
        int32_t w = Value(int16_t(op & 0xFFFF), SourceB(a), t, e);
        const int32_t limit = int16_t(op >> 16);
        // A wait longer than its positive limit counts as no wait: with a limit of 1000, a value
        // of 1200 completes at once.
        if (limit > 0 && w > limit)
            w = 0;
        if (int32_t(Now() - Get(e, kLastStep)) >= w) {
            SetOperand(a, op & 0xFFFF);
            SetDone(a, true);
        }
        return Step::Continue;
    }
    case 3: return WaitForPosition(e, a, t);
    case 4: return Jump(e, a, t);
    case 5: {
        // Sign-extends a seven-bit field by way of the top of a byte: 0x7F becomes 0xFE, which is
        // -2, and shifts down to -1.
        const int curve = int8_t(uint8_t(((op >> 8) & 0x7F) << 1)) >> 1;
        StartFade(t, kFadeVolume, -1, int(op & 0xFF), uint32_t(Value(int32_t(op >> 16), SourceB(a), t, e)), curve);
        SetDone(a, true);
        return Step::Continue;
    }
    case 6:
    case 7: {
        const int curve = int8_t(uint8_t(((op >> 8) & 0x7F) << 1)) >> 1;
        StartFade(t, kFadeSend, int((t->flags >> kSendKeyShift) & 7), int(op & 0xFF),
                  uint32_t(Value(int32_t(op >> 16), SourceB(a), t, e)), curve);
        SetDone(a, true);
        return Step::Continue;
    }
    // The same send fade as above with another split of the operand: 14 bits of level, three bits
    // of signed curve and 14 bits of duration, against 8, 7 and 16.
    case 17:
    case 18: {
        const int curve = int8_t(uint8_t(((op >> 14) & 7) << 5)) >> 5;
        StartFade(t, kFadeSend, int((t->flags >> kSendKeyShift) & 7), int(op & 0x3FFF),
                  uint32_t(Value(int32_t(op >> 18), SourceB(a), t, e)), curve);
        SetDone(a, true);
        return Step::Continue;
    }
    case 8:
        Store(int32_t((op >> 16) & 0xFF), SourceA(a), Value(int16_t(op & 0xFFFF), SourceB(a), t, e), t, e);
        SetDone(a, true);
        return Step::Continue;
    case 9: {
        const int32_t literal = int32_t(op & 0xFFFFFF);
        const int32_t v = Value(literal, SourceA(a), t, e);
        // An id given as a literal must match in full. One that came from a property or a named
        // value is matched on its low 16 bits only.
        PostById(uint32_t(v), v == literal ? 0xFFFFFFFFu : 0xFFFFu);
        SetDone(a, true);
        return Step::Continue;
    }
    case 13:
        if (State().actionCallback)
            State().actionCallback(targetId, Value(int32_t(op >> 16), SourceB(a), t, e),
                                   Value(int16_t(op & 0xFFFF), SourceA(a), t, e));
        SetDone(a, true);
        return Step::Continue;
    case 14: {
        const int32_t code = int32_t(op & 0xFF);
        // Reads, combines and writes back through the same code and source, so the destination may
        // be a property or a named value. A literal destination is computed and then dropped by
        // Store.
        const int32_t d = Value(code, SourceA(a), t, e);
        const int32_t r = Value(int16_t(op >> 16), SourceB(a), t, e);
        Store(code, SourceA(a), Arithmetic(d, int((op >> 8) & 0xFF), r), t, e);
        SetDone(a, true);
        return Step::Continue;
    }
    case 15: {
        const int32_t w = Value(int16_t(op & 0xFFFF), SourceB(a), t, e);
        const bool pause = (op >> 16) & 1;
        // A positive value only notes the time at which the track is to be paused or resumed. Zero
        // or less acts at once.
        if (w > 0) {
            (pause ? t->pauseTime : t->resumeTime) = PathTime() + uint32_t(w);
        } else {
            t->flags = pause ? t->flags | kFlagPaused : t->flags & ~kFlagPaused;
            // Execute skips tracks without a player, so the pointer needs no test here.
            t->player->Pause(pause ? 1 : 0);
        }
        SetDone(a, true);
        return Step::Continue;
    }
    case 16:
        t->player->LoadStream(int(Value(int32_t(op & 0xFF), SourceB(a), t, e)), ((op >> 8) & 0xFF) != 0);
        SetDone(a, true);
        return Step::Continue;
    // An unknown opcode counts as done, since the event would otherwise stay on it for good.
    default: SetDone(a, true); return Step::Continue;
    }
}

// Executes action k of event e for every selected track: true when it completed.
bool Execute(uint8_t* e, int k)
{
    uint8_t* a = Action(e, k);
    const uint32_t target = Get(a, 0);
    const uint32_t mapId = Current()->id;
    PathMapState* running = Current();
    for (int i = 0; i < kMaxTrackSlots; ++i) {
        if (!((target >> i) & 1u))
            continue;
        // Keeps the group bits shared by target and running map and takes the instance from that
        // map: target 0x01000002 run in map 0x21000000 becomes 0x21000002.
        const uint32_t id = (((target & 0xFF000000u) | 0xF0000000u) & mapId) | (1u << i);
        PathMapState* map = nullptr;
        PathTrack* t = nullptr;
        if (!FindTrack(id, &map, &t) || !t || !t->player)
            continue;
        const bool active = t->flags & kFlagActiveInstance;
        // Bit 28 of the target limits the action to the active instance and bits 29 to 31 to
        // inactive ones. With none of them set, both kinds run it.
        if ((target & 0x10000000u) ? !active : ((target & 0xE0000000u) && active))
            continue;
        const Step step = RunOpcode(e, k, t, id);
        // An opcode may have changed the current map, while the event's later actions still belong
        // to the one that runs it.
        State().current = running;
        if (step == Step::EndCompleted)
            return true;
        if (step == Step::EndPending)
            return false;
    }
    // If no track was eligible the flag is still clear, so the event waits on this action until
    // one is, or until it is removed.
    return Done(a);
}

// Runs event e from its next action: the number of actions completed.
int RunEvent(uint8_t* e)
{
    // The step time can lie ahead of the present after a loop has turned round.
    if (Before(Now(), Get(e, kLastStep)))
        return 0;
    int completed = 0;
    // Several actions may complete in one pass. Those closed by a branch are stepped over without
    // running, and the first unfinished one ends the pass.
    while (NextAction(e) < ActionCount(e)) {
        const int k = NextAction(e);
        if (!Done(Action(e, k)) && !Execute(e, k))
            break;
        SetNextAction(e, NextAction(e) + 1);
        // Waits count from the completion of the action before them, not from the time the event
        // was posted.
        Put(e, kLastStep, Now());
        ++completed;
    }
    return completed;
}

// The priority rule for slot i: true when the event there is superseded.
bool Superseded(int i)
{
    // Compares sizes after rounding an odd priority up to the next even number, so 3 is strong
    // enough against another 3, but 2 is not against another 2. A positive priority removes weaker
    // later events; a later event that is stronger or negative supersedes this one. For example, 3
    // followed by 2 removes the 2, 2 followed by 3 is superseded, and two events of 2 run side by
    // side. Zero takes no part.
    PathMapState* map = Current();
    const int p = Priority(map->active[i]);
    const int P = p < 0 ? -p : p;
    for (int j = i + 1; j < map->activeCount;) {
        const int q = Priority(map->active[j]);
        const int Q = q < 0 ? -q : q;
        if (q == 0) {
            ++j;
            continue;
        }
        if (p > 0 && Q < P + (P % 2)) {
            RemoveEvent(j);
            // The slots after j have moved down, so the same index is looked at again.
            continue;
        }
        if ((q < 0 || Q > P) && P < Q + (Q % 2))
            return true;
        ++j;
    }
    return false;
}

} // namespace

// Places the copy behind the highest one that the current map has active in its own area. Null
// means that the area has no room left.
uint8_t* CopyEvent(const uint8_t* record)
{
    PathMapState* map = Current();
    uint8_t* position = map->eventArea;
    for (uint8_t* e : map->active)
        if (e && e >= position && InArea(map, e))
            position = e + EventBytes(e);
    const uint32_t size = 20 + kActionSize * record[kIdWord + 3];
    if (position + size >= map->eventArea + kEventArea)
        return nullptr;
    std::memcpy(position, record, size);
    Put(position, kControl, Get(position, kControl) & ~(7u << 18));
    return position;
}

// First gives every action its nesting level, then enters the one copy into each map whose id bits
// all lie in the mask. For if, wait, else, wait, end the levels are 0, 1, 0, 1, 0. The field has
// three bits, so blocks can be nested up to level 7.
int RegisterEvent(uint32_t mask, uint8_t* copy)
{
    int level = 0;
    for (int i = 0; i < ActionCount(copy); ++i) {
        uint8_t* a = Action(copy, i);
        if (Opcode(a) != 1) {
            SetLevel(a, level);
            continue;
        }
        switch (Kind(a)) {
        case kWhile:
        case kIf: SetLevel(a, level++); break;
        case kElseIf:
        case kElse: SetLevel(a, level - 1); break;
        case kEnd: SetLevel(a, --level); break;
        default: break;
        }
    }
    const uint32_t top = mask & 0xFF000000u;
    bool taken = false;
    for (PathMapState* map : State().maps) {
        if (!map || (map->id & ~top))
            continue;
        // Maps entered before the full one keep the event.
        if (map->activeCount >= kMaxActiveEvents)
            return PATH_EXISTS;
        Put(copy, kPostTime, PathTime());
        Put(copy, kLastStep, Get(copy, kPostTime));
        // The maps share the copy and not just its contents, so a step completed through one of
        // them is completed for all.
        map->active[map->activeCount++] = copy;
        taken = true;
    }
    return taken ? 0 : PATH_BADARG;
}

void RemoveEvent(int slot)
{
    PathMapState* map = Current();
    uint8_t* e = map->active[slot];
    if (InArea(map, e)) {
        const uint32_t size = EventBytes(e);
        uint8_t* end = map->eventArea + kEventArea;
        std::memmove(e, e + size, size_t(end - (e + size)));
        for (PathMapState* other : State().maps)
            if (other)
                for (int k = 0; k < other->activeCount; ++k)
                    if (other->active[k] > e && InArea(map, other->active[k]))
                        other->active[k] -= size;
    }
    for (PathMapState* other : State().maps) {
        if (!other)
            continue;
        for (int k = 0; k < other->activeCount;) {
            if (other->active[k] == e)
                TakeOut(other, k);
            else
                ++k;
        }
    }
}

// Runs each active event of the current map once and returns the number of actions completed. An
// event that completes its last action is removed on the following pass, so until then it still
// counts in the priority rule.
int ProcessEvents()
{
    PathMapState* map = Current();
    int completed = 0;
    for (int i = 0; i < kMaxActiveEvents; ++i) {
        for (;;) {
            if (i >= map->activeCount) {
                map->active[i] = nullptr;
                break;
            }
            uint8_t* e = map->active[i];
            const bool finished = NextAction(e) >= ActionCount(e);
            const uint32_t lifetime = Get(e, kLifetime);
            // A lifetime of 0 never expires. An event posted at 1000 with a lifetime of 500 may
            // still run at 1500 and is removed from 1501 on.
            const bool expired = lifetime && Before(Get(e, kPostTime) + lifetime, Now());
            const bool superseded = Priority(e) != 0 && Superseded(i);
            if (superseded || finished || expired) {
                RemoveEvent(i);
                // The slot now holds whatever followed, so it is examined again before moving on.
                continue;
            }
            completed += RunEvent(e);
            break;
        }
    }
    return completed;
}

void PostNodeEvent(uint32_t eventId) { PostById(eventId, 0xFFFFFFFFu); }

} // namespace raru

using namespace raru;

int PATH_event(uint32_t id, uint32_t eventId)
{
    if (!PathLock("PATH_event"))
        return PATH_NOLOCK;
    // Set here because this call comes from outside a service pass and would otherwise leave an
    // older time in the state.
    State().now = PathTime();
    int result = PATH_BADARG;
    uint8_t* copy = nullptr;
    bool copied = false;
    for (PathMapState* map : State().maps) {
        if (!MapMatches(map, id) || !((eventId >> 24) & 0xF & (map->id >> 24)))
            continue;
        State().current = map;
        uint32_t record = 0;
        if (!map->map.FindEvent(eventId, 0xFFFFFFFFu, &record))
            continue;
        // Records with control bit 17 set cannot be posted through this function.
        if (Get(map->map.Image(), record + kControl) & (1u << 17)) {
            result = PATH_BADARG;
            continue;
        }
        // One copy serves all matching maps. A failed copy is not tried again for the next map,
        // since `copied` is set either way.
        if (!copied) {
            copy = CopyEvent(map->map.Image() + record);
            copied = true;
        }
        if (copy)
            result = RegisterEvent(map->id, copy);
    }
    PathUnlock();
    return result;
}

// Does not jump at once: it queues an event with a single jump action, which the event pass
// carries out. Its lifetime is 0, so it keeps trying until the jump is accepted or the event is
// removed.
int PATH_jump(uint32_t id, int node)
{
    if (!PathLock("PATH_jump"))
        return PATH_NOLOCK;
    State().now = PathTime();
    uint8_t scratch[20 + 12] = {};
    Put(scratch, kIdWord, 1u << 24);
    Put(scratch, kActions, id);
    Put(scratch, kActions + 4, 4u << 8);
    // The class byte 0xFF reads as -1, which makes the number a plain node index: node 7 gives
    // 0x00FF0007.
    Put(scratch, kActions + 8, (uint32_t(node) & 0xFFFF) | 0xFF0000u);
    int result = PATH_BADARG;
    uint8_t* copy = nullptr;
    bool copied = false;
    for (PathMapState* map : State().maps) {
        if (!MapMatches(map, id))
            continue;
        State().current = map;
        if (!copied) {
            copy = CopyEvent(scratch);
            copied = true;
        }
        if (copy) {
            const int r = RegisterEvent(map->id, copy);
            // One successful registration is enough; a later failure does not replace the 0.
            if (result != 0)
                result = r;
        }
    }
    PathUnlock();
    return result;
}

int PATH_clearallevents(uint32_t id)
{
    if (!PathLock("PATH_clearallevents"))
        return PATH_NOLOCK;
    bool any = false;
    for (PathMapState* map : State().maps) {
        if (!MapMatches(map, id))
            continue;
        any = true;
        State().current = map;
        // Slot 0 is taken out each time and the rest move up, so the count falls to zero.
        while (map->activeCount > 0)
            RemoveEvent(0);
    }
    PathUnlock();
    return any ? 0 : PATH_BADARG;
}
