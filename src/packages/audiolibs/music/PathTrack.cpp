// Music tracks walking their map's node graph: branch choice, resolution through selector,
// counter, random and event nodes, playing segments, fades, status and the service pass.
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamImp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace raru {

namespace {

// Six words of generator state shared by all tracks and maps: the first five hold the running sum,
// the last is a counter added in on each draw. A draw for one track therefore shifts the numbers
// the others get.
uint32_t g_random[6];

PathMapState* Current() { return State().current; }

int Variable(const PathTrack* t) { return static_cast<int>(t->flags & kFlagVariable); }

// The counter is a signed five-bit field inside flags, so it ranges from -16 to 15: stored 31
// reads back as -1, stored 15 as 15.
int RepeatCounter(const PathTrack* t)
{
    const int raw = (t->flags >> kRepeatShift) & 0x1F;
    return raw >= 16 ? raw - 32 : raw;
}

// Masking to five bits keeps a negative value from spilling into the neighbouring flags; -1 is
// stored as 31.
void SetRepeatCounter(PathTrack* t, int value)
{
    t->flags = (t->flags & ~(0x1Fu << kRepeatShift)) | (uint32_t(value) & 0x1Fu) << kRepeatShift;
}

// The track that owns node n in the current map, or null.
PathTrack* NodeOwner(int n, PathNode* node)
{
    if (!Current()->map.Node(n, node) || node->trackSlot >= kMaxTrackSlots)
        return nullptr;
    return Current()->tracks[node->trackSlot];
}

// Besides releasing the slot this drops its old curve, which matters because StartFade leaves the
// curve alone when it is given a negative one.
void FreeFade(PathFade& f) { f = PathFade{kFadeFree, -1, -1, -1, -1, 0, 0}; }

// Returns true when there is a value to apply. Rising fades use u = 1 - t and falling ones u = t,
// so one formula serves both directions, scaled up from the lower end. Halfway from 100 to 20,
// curve 1 gives g = 0.5 and 20 + 80 * 0.5 = 60, while curve 2 gives g = 0.75 and 80.
bool EvaluateFade(PathFade& f, uint32_t now, int* value)
{
    // A zero duration has reached its end at once.
    const float t = f.duration ? float(now - f.startTime) / float(f.duration) : 1.0f;
    if (t >= 1.0f) {
        *value = f.target;
        // The target is reported once; afterwards the slot is free and can be taken by another
        // fade.
        FreeFade(f);
        return true;
    }
    const int d = f.target - f.startValue;
    const float u = d >= 0 ? 1.0f - t : t;
    float g;
    switch (f.curve) {
    case 1: g = 1.0f - u; break;
    case 2: g = 1.0f - u * u; break;
    case 3: g = 1.0f / (25.0f * u); break;
    default: g = -1.0f; break;
    }
    // Written as a negated range test so that infinity fails too: curve 3 divides by zero at the
    // start of a falling fade and exceeds 1 while u is below 0.04. The value is then left alone,
    // and an unknown curve does nothing until its end, where the target is still set.
    if (!(g >= 0.0f && g <= 1.0f))
        return false;
    const int low = f.startValue < f.target ? f.startValue : f.target;
    *value = static_cast<int>(std::trunc(float(low) + float(std::abs(d)) * g));
    return true;
}

} // namespace

void ResetRandom()
{
    const uint32_t seed[6] = {0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu, 0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u};
    std::memcpy(g_random, seed, sizeof seed);
}

// Adds the words from the last to the first, passing a carry upwards when a sum comes out smaller
// than its old value, then steps the counter word. The first call seeds the state, so the sequence
// is the same in every run.
uint32_t Random()
{
    static bool seeded = (ResetRandom(), true);
    (void)seeded;
    uint32_t* s = g_random;
    uint32_t old = s[4];
    s[4] += s[5];
    uint32_t k = s[4] < old;
    for (int i = 3; i >= 0; --i) {
        old = s[i];
        s[i] = s[i + 1] + s[i] + k;
        k = s[i] < old;
    }
    // When the counter word wraps to zero the increment ripples into the words before it, stopping
    // at the first that does not wrap.
    if (++s[5] == 0)
        for (int i = 4; i >= 0 && ++s[i] == 0; --i) {
        }
    return s[0];
}

// Returns the slot taken, or an error code. The low 24 bits of the id select the slot by their
// lowest set bit, and both upper nibbles must be non-zero: 0x11000004 gives slot 2 and display
// digit 1.
int CreateTrack(uint32_t id, const char* path)
{
    PathMapState* map = Current();
    const uint32_t tracks = id & 0xFFFFFFu;
    if (!map || !tracks || !(id & 0x0F000000u) || !(id & 0xF0000000u))
        return PATH_BADARG;
    const int slot = __builtin_ctz(tracks);
    if (map->tracks[slot])
        return PATH_EXISTS;
    void* memory = PathAlloc(sizeof(PathTrack));
    if (!memory)
        return PATH_NOMEMORY;
    // Zeroing comes first because later steps rely on it: the path stays terminated when none is
    // given, and unused display name characters read as zero. Fields whose empty value is -1 are
    // set one by one below.
    std::memset(memory, 0, sizeof(PathTrack));
    PathTrack* t = static_cast<PathTrack*>(memory);
    t->slot = static_cast<uint8_t>(slot);
    t->volume = 127;
    t->gain = State().defaultGain;
    t->currentNode = -1;
    t->counterNode = -1;
    t->flags = kFlagOnes;
    for (PathFade& f : t->fades)
        FreeFade(f);
    t->referenceNode = -1;
    t->lastPlayResult = -1;
    t->pendingLoad = -1;
    t->pendingRead = kNoRead;
    t->status = 1;
    if ((id & 0xF0000000u) == 0x10000000u)
        t->flags |= kFlagActiveInstance;
    if (path) {
        std::strncpy(t->path, path, sizeof t->path - 1);
        t->path[sizeof t->path - 1] = 0;
    }
    // Display name: instance digit, then the file name, blanked from its first character that
    // is not a letter or digit, always 11 characters.
    const char* file = t->path;
    for (const char* p = t->path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            file = p + 1;
    t->displayName[0] = static_cast<char>('1' + __builtin_ctz(id >> 28));
    for (int i = 0; i < 10 && file[i]; ++i)
        t->displayName[1 + i] = file[i];
    bool blank = false;
    // The zeros after a short name are not letters or digits either, so they become spaces:
    // "battle_1.x" in instance 1 yields "1battle" and four spaces.
    for (int i = 1; i < 11; ++i) {
        const char c = t->displayName[i];
        if (!blank && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            blank = true;
        if (blank)
            t->displayName[i] = ' ';
    }
    t->displayName[11] = 0;
    map->tracks[slot] = t;
    return slot;
}

// Picks the target of one node for a value: the first range holding it wins, otherwise the branch
// with the nearest range end. For value 50 and ranges 0-40 and 64-127 the distances are 10 and 14,
// so the first is taken. A negative result means there is no way on.
int Branch(int index, int value, bool commit)
{
    PathNode node{};
    PathTrack* t = NodeOwner(index, &node);
    if (!t)
        return -1;
    // While the track counts at this node, the count replaces the caller's value. With repeat 2,
    // committed visits see 2, 1 and 0; the visit that sees 0 also releases the counter, so the
    // next arrival through Resolve loads it afresh.
    if (t->counterNode == index) {
        const int before = RepeatCounter(t);
        value = before & 0x7F;
        if (commit && node.repeat >= 1 && node.repeat <= 15) {
            SetRepeatCounter(t, before - 1);
            if (before == 0)
                t->counterNode = -1;
        }
    }
    const PathMap& map = Current()->map;
    for (int i = 0; i < node.branchCount; ++i) {
        const PathBranch b = map.Branch(index, i);
        if (b.low <= value && value <= b.high) {
            if (b.target >= 0)
                return b.target;
            break;
        }
    }
    if (node.branchCount == 0)
        return -1;
    // Strict comparison gives ties to the earlier branch, and branch 0 stands when no end is
    // closer than 127.
    int best = 0, bestDistance = 127;
    for (int i = 0; i < node.branchCount; ++i) {
        const PathBranch b = map.Branch(index, i);
        const int distance = std::min(std::abs(b.low - value), std::abs(b.high - value));
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return map.Branch(index, best).target;
}

// Follows non-segment nodes from target until it reaches a segment node (type above 0) and returns
// that, or -1. Without commit it is a dry run: no random draws, events, callbacks or counter
// changes.
int Resolve(int from, int target, int value, bool commit)
{
    if (target < 0)
        return -1;
    PathMapState* map = Current();
    int n = map->map.Remap(from, target);
    PathNode node{};
    PathTrack* t = NodeOwner(n, &node);
    if (!t)
        return -1;
    if (node.type > 0)
        return map->map.Remap(from, n);
    const int given = value;
    // Non-segment nodes may form a cycle in a damaged map. An acyclic walk visits every node at
    // most once, and counter nodes bring it back through a node a few times at most; a walk that
    // takes sixteen rounds of the whole map leads nowhere and ends, rather than holding the
    // library lock for ever.
    const int64_t stepLimit = 16 * (int64_t(map->map.NodeCount()) + 1);
    for (int64_t step = 0;; ++step) {
        if (step >= stepLimit)
            return -1;
        if (commit) {
            switch (node.type) {
            case kNodeSelector:
                t->referenceNode = n;
                if (node.selectorMode == 1)
                    value = static_cast<int>(Random() & 0x7F);
                if (State().nodeCallback)
                    State().nodeCallback(map->id, n);
                break;
            case kNodeCounter:
                // A track has one counter. It is loaded only on arrival from elsewhere, since
                // reloading on each pass would keep the loop from ever running out; entering a
                // different counter node replaces the count.
                if (node.repeat != 0 && t->counterNode != n) {
                    t->counterNode = static_cast<int16_t>(n);
                    SetRepeatCounter(t, node.repeat);
                }
                break;
            case kNodeRandom: value = static_cast<int>(Random() & 0x7F); break;
            case kNodeEvent: PostNodeEvent(node.eventId); break;
            default: break;
            }
        }
        const int next = Branch(n, value, commit);
        if (next < 0) {
            if (commit && State().nodeCallback && from >= 0)
                State().nodeCallback(map->id, next);
            return -1;
        }
        n = map->map.Remap(from, next);
        if (n < 0) {
            if (commit && State().nodeCallback && from >= 0)
                State().nodeCallback(map->id, n);
            return -1;
        }
        if (!map->map.Node(n, &node))
            return -1;
        // A random draw is good for its own node only; the next one is judged by the caller's
        // value again.
        value = given;
        if (node.type > 0)
            return map->map.Remap(from, n);
    }
}

// Sends the current node's segment to the player. Having no current node is a normal end, not an
// error, and returns 0, which callers take as success.
int Play(PathTrack* t)
{
    if (t->currentNode < 0) {
        t->currentNode = -1;
        t->referenceNode = -1;
        t->lastPlayResult = -1;
        return 0;
    }
    const PathMap& map = Current()->map;
    PathNode node{};
    map.Node(t->currentNode, &node);
    t->referenceNode = map.ValidNode(node.referenceIndex) ? node.referenceIndex : -1;
    PathSegment segment{0, 0};
    // A positive type doubles as the index of the node's segment.
    if (node.type > 0)
        map.Segment(node.type, &segment);
    if (!t->player)
        return PATH_NOPLAYER;
    t->lastPlayResult = t->player->Play(t->currentNode, node.type > 0 ? segment.position : 0, -1, 0, segment.lengthMs);
    return t->lastPlayResult;
}

// Moves to the next segment and queues it. A dead end leaves currentNode at -1, so the track ends.
void Advance(PathTrack* t)
{
    const PathTrack saved = *t;
    const int savedActive = Current()->activeCount;
    int next = Branch(t->currentNode, Variable(t), true);
    if (next < 0) {
        if (State().nodeCallback)
            State().nodeCallback(Current()->id, next);
    } else {
        next = Resolve(t->currentNode, next, Variable(t), true);
    }
    t->currentNode = static_cast<int16_t>(next);
    const int result = Play(t);
    // A failed Play puts the track back, counter and reference node included, so a later pass can
    // retry from the same node. PATH_BUSY keeps the new position. Random draws, posted events and
    // callbacks made on the way are not undone.
    if (result < 0 && result != PATH_BUSY) {
        *t = saved;
        Current()->activeCount = savedActive;
    }
}

// The track must already have a player. Any negative Play result, busy included, counts as failure
// and restores the track's fields, but a Stop already sent to the player stays in effect.
bool JumpTrack(PathTrack* t, int target, bool stopFirst)
{
    const PathTrack saved = *t;
    const int savedActive = Current()->activeCount;
    if (t->flags & kFlagHold)
        return false;
    if (stopFirst) {
        t->player->Stop();
        // With no current node, Resolve starts from -1 rather than from the node just stopped.
        t->currentNode = -1;
    }
    if (t->pendingLoad < 0 && t->player->AcceptsSegment()) {
        t->currentNode = static_cast<int16_t>(Resolve(t->currentNode, target, Variable(t), true));
        if (Play(t) >= 0)
            return true;
    }
    *t = saved;
    Current()->activeCount = savedActive;
    return false;
}

// A fade of the same type and key is replaced in its slot and starts from the player's present
// level, so restarting one midway causes no jump. When every slot is taken the request is dropped.
void StartFade(PathTrack* t, uint32_t type, int key, int target, uint32_t duration, int curve)
{
    PathFade* slot = nullptr;
    for (PathFade& f : t->fades)
        if (f.type == type && f.key == key) {
            slot = &f;
            break;
        }
    if (!slot)
        for (PathFade& f : t->fades)
            if (f.type == kFadeFree) {
                slot = &f;
                break;
            }
    if (!slot)
        return;
    slot->type = type;
    slot->key = static_cast<int16_t>(key);
    // The shared clock is moved along with the start time. Were it left behind, the unsigned now -
    // startTime in EvaluateFade would wrap to a huge value and finish the fade at once.
    slot->startTime = State().now = PathTime();
    slot->duration = duration;
    if (curve >= 0)
        slot->curve = static_cast<int16_t>(curve);
    if (type == kFadeVolume) {
        slot->startValue = static_cast<int16_t>(t->player ? t->player->GetVolume() : t->volume);
        t->volume = static_cast<int8_t>(target);
    } else {
        slot->startValue = static_cast<int16_t>(t->player ? t->player->GetSendLevel() : t->sendLevel);
    }
    slot->target = static_cast<int16_t>(target < 0 ? 0 : target > 127 ? 127 : target);
}

void ApplyFade(PathTrack* t, int index)
{
    PathFade& f = t->fades[index];
    // Copied first because EvaluateFade frees the slot, type included, when the fade ends, and the
    // last value must still go to the right control.
    const uint32_t type = f.type;
    int value = 0;
    if (type == kFadeFree || !t->player || !EvaluateFade(f, State().now, &value))
        return;
    if (type == kFadeVolume) {
        if (value != t->player->GetVolume())
            t->player->SetVolume(value);
    } else if (value != t->player->GetSendLevel()) {
        t->player->SetSend(static_cast<int>((t->flags >> kSendKeyShift) & 7), value);
    }
}

// Setting a volume directly cancels volume fades with key -1, which would otherwise overwrite it
// on the next pass; those with other keys keep running.
void SetTrackVolume(PathTrack* t, int volume)
{
    t->volume = static_cast<int8_t>(volume);
    if (t->player)
        t->player->SetVolume(volume);
    for (PathFade& f : t->fades)
        if (f.type == kFadeVolume && f.key == -1)
            FreeFade(f);
}

bool VolumeFadeRunning(const PathTrack* t)
{
    for (const PathFade& f : t->fades)
        if (f.type == kFadeVolume)
            return true;
    return false;
}

// Paused wins over everything, then no current node; a running volume fade overrides the rest.
// With lookahead 500 and 300 queued the code is 4 if the player accepts a segment and 2 if not;
// with nothing queued and no room it is 5.
int TrackStatus(PathTrack* t)
{
    int code;
    if (t->flags & kFlagPaused) {
        code = 3;
    } else if (t->currentNode < 0) {
        code = 1;
    } else {
        const int32_t queued = t->player ? t->player->QueuedMs() : 0;
        if (t->pendingLoad < 0 && t->player && t->player->AcceptsSegment() && queued <= int32_t(t->lookahead))
            code = 4;
        else
            code = queued > 0 ? 2 : 5;
        if (VolumeFadeRunning(t))
            code = 6;
    }
    t->status = code;
    return code;
}

// The timer pass handles only fades and due pauses and resumes. The other pass also processes
// events and advances tracks.
void Service(bool timer)
{
    PathState& s = State();
    s.timerPass = timer;
    s.now = PathTime();
    for (PathMapState* map : s.maps)
        if (map && (map->id & 0xF0000000u) && (map->id & 0x0F000000u))
            for (PathTrack* t : map->tracks)
                if (t && t->player)
                    t->player->RefreshTiming();
    for (PathMapState* map : s.maps) {
        if (!map || !(map->id & 0xF0000000u) || !(map->id & 0x0F000000u))
            continue;
        // Branch, Resolve and Play look nodes up in the current map, so it must be set before any
        // track is touched.
        s.current = map;
        const uint32_t period = timer ? 10 : 50;
        if (!timer)
            ProcessEvents();
        for (PathTrack* t : map->tracks) {
            if (!t || !t->player)
                continue;
            // A track whose node has no valid reference node gets neither fades nor new segments
            // here.
            const bool active = t->currentNode >= 0 && t->referenceNode >= 0;
            if (active)
                for (int i = 0; i < kFadeSlots; ++i)
                    if (t->fades[i].curve >= 0)
                        ApplyFade(t, i);
            // Looking half a period ahead picks the pass nearest to the requested time: at 1000
            // with period 50, a pause set for 1020 happens now instead of at 1050. Zero means
            // nothing is scheduled. If both are due, the pause runs first and the resume wins.
            const uint32_t horizon = s.now + period / 2;
            if (t->pauseTime && t->pauseTime <= horizon) {
                t->player->Pause(1);
                t->flags |= kFlagPaused;
                t->pauseTime = 0;
            }
            if (t->resumeTime && t->resumeTime <= horizon) {
                t->player->Pause(0);
                t->flags &= ~kFlagPaused;
                t->resumeTime = 0;
            }
            // Tested after the pause handling, so a track paused in this pass queues nothing more.
            if (!timer && active && !(t->flags & kFlagPaused) && t->pendingLoad < 0 && t->player->AcceptsSegment() &&
                t->player->QueuedMs() < int32_t(t->lookahead))
                Advance(t);
        }
        // Events may post events (an event node on a jump's path); the repetition is bounded so
        // that such a chain ends within the pass instead of holding the library lock.
        if (!timer)
            for (int pass = 0; pass < kMaxEventPasses && ProcessEvents() > 0; ++pass) {
            }
    }
    for (PathMapState* map : s.maps)
        if (map)
            for (PathTrack* t : map->tracks)
                if (t && t->player)
                    t->player->MarkTimingDirty();
}

} // namespace raru
