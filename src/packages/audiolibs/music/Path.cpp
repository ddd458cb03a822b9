/*
 * Keeps one process-wide library state and lets the client register map images, fill their track
 * slots, attach players and steer them. Ids select by bits: 28 to 31 pick map instances, 24 to 27
 * groups and 0 to 23 track slots, and the helpers here resolve them to maps and tracks. An
 * allocator has to be set before anything else, because the library lock itself is allocated from
 * it and functions that need the lock return PATH_NOLOCK without one. Locked functions leave the
 * map they work on in the state's current pointer, which the event code also reads, and the
 * outermost unlock clears it.
 */
#include "packages/audiolibs/music/Path.h"

#include "host/Clock.h"
#include "host/SoundClock.h"
#include "packages/audiolibs/music/PathAudioBinding.h"
#include "packages/audiolibs/music/PathFileReader.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamImp.h"
#include "packages/audiolibs/music/PathStreamingPlayer.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/thread/Mutex.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace raru {

// A function-local static is constructed on the first call, even when several threads arrive
// together, so no caller depends on the order of static initialisation.
PathState& State()
{
    static PathState state;
    return state;
}

// Returns raw memory, or null while no allocator is set. Objects are built in it with placement
// new, so their destructor has to be called by hand before PathFree.
void* PathAlloc(size_t size)
{
    PathState& s = State();
    return s.allocator ? s.allocator->Alloc(size, "Path", s.allocatorValue) : nullptr;
}

// The block goes to the allocator that is set now, so PATH_setallocator must not change it while
// library blocks are alive.
void PathFree(void* block)
{
    if (block && State().allocator)
        State().allocator->Free(block, 0);
}

namespace {

// The library lock, created on first use. The first use may come from the client, the service
// thread or the audio output thread at once, so the pointer is published atomically and made
// under a lock of its own.
zt::core::thread::Mutex* LibraryMutex()
{
    PathState& s = State();
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished mutex.
    zt::core::thread::Mutex* mutex = s.mutex.load(std::memory_order_acquire);
    if (mutex)
        return mutex;
    static std::mutex creation;
    std::lock_guard<std::mutex> guard(creation);
    // Another thread may have made the mutex while this one waited for the guard. A relaxed load
    // is enough here because the guard already orders the two.
    mutex = s.mutex.load(std::memory_order_relaxed);
    if (!mutex) {
        void* memory = PathAlloc(sizeof(zt::core::thread::Mutex));
        // Nothing has been published at this point, so a later call tries again, for example once
        // an allocator is set.
        if (!memory)
            return nullptr;
        mutex = new (memory) zt::core::thread::Mutex();
        s.mutex.store(mutex, std::memory_order_release);
    }
    return mutex;
}

} // namespace

// The lock counts its depth, so a holder may call other locking functions, and each true result
// needs one PathUnlock. Apart from the try (0) and the client's endless wait, a timeout below
// 10000 is relative and a larger one is already a deadline in ticks: at tick 200000, a timeout of
// 50 waits until 200050, while 250000 is passed on as it stands.
bool PathLock(const char* name, uint32_t timeout)
{
    PathState& s = State();
    zt::core::thread::Mutex* mutex = LibraryMutex();
    if (!mutex)
        return false;
    const uint32_t now = host::TickCountMs();
    uint32_t deadline;
    if (timeout == 0) {
        // A try fails while anyone holds the lock at any depth, this thread included: it takes
        // the lock without waiting and gives it back when this thread already held it.
        const int32_t depth = mutex->Lock(zt::core::thread::kDeadlineNow);
        if (depth <= 0)
            return false;
        if (depth > 1) {
            mutex->Unlock();
            return false;
        }
        // The depth is exactly 1 here, hence the fixed index.
        s.holders[1] = name;
        s.lockTime = now;
        return true;
    } else if (timeout == kClientTimeout) {
        // The client's wait is unbounded whatever the tick counter reads.
        deadline = zt::core::thread::kDeadlineForever;
    } else if (timeout < 10000) {
        deadline = now + timeout;
    } else {
        deadline = timeout;
    }
    const int32_t depth = mutex->Lock(deadline);
    if (depth <= 0)
        return false;
    // Names are kept by depth. A hold deeper than the array still counts, but its name is not
    // recorded.
    if (depth < static_cast<int32_t>(std::size(s.holders)))
        s.holders[depth] = name;
    // Only the outermost hold stamps the time, and `now` was read before the wait, so this is when
    // the lock was asked for and not when it was granted.
    if (depth == 1)
        s.lockTime = now;
    return true;
}

void PathUnlock()
{
    PathState& s = State();
    zt::core::thread::Mutex* mutex = s.mutex.load(std::memory_order_acquire);
    if (!mutex)
        return;
    // Read by the holder only: the count changes under the lock.
    const int32_t depth = mutex->GetLockCount();
    if (depth <= 0)
        return;
    // The records are cleared before the mutex is released, since the next holder may write them
    // at once.
    if (depth < static_cast<int32_t>(std::size(s.holders)))
        s.holders[depth] = nullptr;
    // A nested unlock leaves the current map alone because the outer holder is still working with
    // it.
    if (depth == 1) {
        s.current = nullptr;
        s.lockTime = 0;
    }
    mutex->Unlock();
}

// The reader's time when there is one, otherwise the sound clock. Event post times and delayed
// pauses are stored as values of this function, so they should be compared with nothing else.
uint32_t PathTime()
{
    PathFileReader* reader = State().reader;
    return reader ? reader->GetTime() : host::SoundClockTickCountMs();
}

// An id without instance bits matches every instance, but a group bit is required. For the map
// 0x11000000, the id 0x01000003 matches, while 0x21000003 (other instance) and 0x02000003 (other
// group) do not.
bool MapMatches(const PathMapState* map, uint32_t id)
{
    if (!map || !map->map.Image())
        return false;
    const uint32_t instance = id & 0xF0000000u;
    return (instance == 0 || (instance & map->id)) && (id & map->id & 0x0F000000u);
}

// Stricter than MapMatches: the id must carry instance bits as well. The first matching map
// decides, even if its slot is empty, so true can come with a null track and callers test both. Of
// several track bits the lowest counts: 0x11000014 has bits 2 and 4 set and yields slot 2. On
// false the outputs are untouched.
bool FindTrack(uint32_t id, PathMapState** outMap, PathTrack** outTrack)
{
    const uint32_t tracks = id & 0xFFFFFFu;
    for (PathMapState* map : State().maps) {
        if (!map || !(id & map->id & 0xF0000000u) || !(id & map->id & 0x0F000000u))
            continue;
        *outMap = map;
        *outTrack = tracks ? map->tracks[__builtin_ctz(tracks)] : nullptr;
        return true;
    }
    return false;
}

PathMapState* SelectFirstMap(uint32_t id)
{
    for (int i = 0; i < kMapSlots; ++i) {
        // Without group bits, slot i is tested with the bit of group i, so slot 2 is tried with
        // 0x04000000.
        const uint32_t tested = (id & 0x0F000000u) ? id : id | (0x1000000u << i);
        if (MapMatches(State().maps[i], tested))
            return State().maps[i];
    }
    return nullptr;
}

namespace {

// Calls f(map, track) for every existing track selected by id in every matching map; the
// number of tracks visited.
template <typename F>
int ForEachSelected(uint32_t id, F f)
{
    int count = 0;
    for (PathMapState* map : State().maps) {
        if (!MapMatches(map, id))
            continue;
        // Set before the calls so that whatever `f` reaches works on the right map. It stays at
        // the last matching map after the walk.
        State().current = map;
        for (int j = 0; j < kMaxTrackSlots; ++j)
            if ((id >> j) & 1u)
                if (PathTrack* t = map->tracks[j]) {
                    f(map, t);
                    ++count;
                }
    }
    return count;
}

// Destroys the attached player too, which must therefore come from the library allocator. A client
// that wants to keep a player detaches it first. The header buffer is freed only if the track owns
// it.
void DestroyTrack(PathMapState* map, int slot)
{
    PathTrack* t = map->tracks[slot];
    // The slot is emptied first, so a lookup made while the player shuts down no longer finds the
    // track.
    map->tracks[slot] = nullptr;
    if (t->player) {
        t->player->~PathStreamImp();
        PathFree(t->player);
    }
    if (t->clientOwned && t->clientBuffer)
        PathFree(t->clientBuffer);
    PathFree(t);
}

bool HasTracks(const PathMapState* map)
{
    return std::any_of(std::begin(map->tracks), std::end(map->tracks), [](PathTrack* t) { return t != nullptr; });
}

// Gives back only a lock it obtained, so every early return after a successful lock stays
// balanced.
struct Locked {
    explicit Locked(const char* name) : ok(PathLock(name)) {}
    ~Locked()
    {
        if (ok)
            PathUnlock();
    }
    bool ok;
};

} // namespace

} // namespace raru

using namespace raru;

int PATHI_init()
{
    Locked lock("PATHI_init");
    if (!lock.ok)
        return PATH_NOLOCK;
    PathState& s = State();
    // A second call changes nothing, so maps that are already registered survive it.
    if (s.initialised)
        return PATH_EXISTS;
    std::fill(std::begin(s.maps), std::end(s.maps), nullptr);
    s.initialised = true;
    s.current = nullptr;
    s.paused = false;
    return 0;
}

// The checks run from cheap to costly (header, group, free slot, full bind), and memory is taken
// last, so a refused image never occupies a slot.
int PATH_addmapfile(void* image, size_t size)
{
    Locked lock("PATH_addmapfile");
    if (!lock.ok)
        return PATH_NOLOCK;
    PathState& s = State();
    // Takes the lock a second time, which its depth count allows.
    if (!s.initialised)
        PATHI_init();
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    // The header must be accepted before the group and tag bytes are read from it.
    if (!PathMap::HeaderAccepted(bytes, size))
        return PATH_REFUSED;
    const uint8_t group = bytes[0x0C];
    const uint16_t tag = uint16_t(bytes[0x0A] | bytes[0x0B] << 8);
    // The group selects bit 24 + g of every id: a group above 3 has no bit to address it by.
    if (group > 3)
        return PATH_REFUSED;
    // `count` becomes the number of maps already loaded for this group and picks the new map's
    // instance bit.
    int count = 0, free = -1;
    for (int i = 0; i < kMapSlots; ++i) {
        PathMapState* m = s.maps[i];
        if (!m) {
            if (free < 0)
                free = i;
            continue;
        }
        if (m->map.Group() == group) {
            if (m->map.GroupTag() != tag)
                return PATH_REFUSED;
            ++count;
        }
    }
    if (free < 0)
        return PATH_REFUSED;
    PathMap checked;
    if (!checked.Bind(static_cast<uint8_t*>(image), size))
        return PATH_REFUSED;
    void* memory = PathAlloc(sizeof(PathMapState));
    if (!memory)
        return PATH_REFUSED;
    // Zeroed memory takes the place of a constructor: no tracks, no events. A new field must mean
    // "nothing" at zero or be set below.
    std::memset(memory, 0, sizeof(PathMapState));
    PathMapState* m = static_cast<PathMapState*>(memory);
    m->map = checked;
    // The second map of group 2 has count 1 and gets 0x20000000 | 0x04000000 = 0x24000000.
    m->id = (0x10000000u << count) | (0x1000000u << group);
    m->taskPeriod = 50;
    m->timerPeriod = 10;
    s.maps[free] = m;
    s.current = m;
    return group;
}

// Returns the number of tracks destroyed. A matching map left without tracks goes as well, so an
// id with no track bits still removes empty maps. The image stays with the client.
int PATH_destroy(uint32_t id)
{
    PathState& s = State();
    if (!s.initialised)
        return 0;
    Locked lock("PATH_destroy");
    if (!lock.ok)
        return PATH_NOLOCK;
    int destroyed = 0;
    for (PathMapState*& map : s.maps) {
        if (!MapMatches(map, id))
            continue;
        for (int j = 0; j < kMaxTrackSlots; ++j)
            if (((id >> j) & 1u) && map->tracks[j]) {
                DestroyTrack(map, j);
                ++destroyed;
            }
        if (!HasTracks(map)) {
            if (s.current == map)
                s.current = nullptr;
            PathFree(map);
            map = nullptr;
        }
    }
    // The remaining maps take the first slots, their ids ascending.
    PathMapState* kept[kMapSlots] = {};
    int n = 0;
    for (PathMapState* map : s.maps)
        if (map)
            kept[n++] = map;
    // Insertion sort on the unsigned id, where the instance bits weigh most: 0x11000000,
    // 0x12000000, 0x21000000. Lookups take the first match, so lower instances win.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && kept[j]->id < kept[j - 1]->id; --j)
            std::swap(kept[j], kept[j - 1]);
    for (int i = 0; i < kMapSlots; ++i)
        s.maps[i] = kept[i];
    return destroyed;
}

// Returns 1 when everything is gone and 0 when a map remains, in which case the reader, binding
// and lock stay in use.
int PATH_shutdown()
{
    if (!PathLock("PATH_shutdown"))
        return PATH_NOLOCK;
    PathState& s = State();
    // Every track of every map: an id without track bits would destroy none, and the maps
    // holding tracks, their tracks and players would outlive the library.
    if (s.initialised)
        PATH_destroy(0x0FFFFFFFu);
    for (PathMapState* map : s.maps)
        if (map) {
            PathUnlock();
            return 0;
        }
    // The pointer is cleared before the destructor runs, so PathTime falls back to the sound clock
    // instead of calling a reader that is being destroyed.
    if (s.reader) {
        PathFileReader* reader = s.reader;
        s.reader = nullptr;
        reader->~PathFileReader();
        PathFree(reader);
    }
    if (s.binding) {
        PathAudioBinding* binding = s.binding;
        s.binding = nullptr;
        binding->~PathAudioBinding();
        PathFree(binding);
    }
    PathUnlock();
    // Other users of the library must have finished by now, since the mutex they would lock is
    // destroyed here. With the pointer null, a later PathLock makes a new one.
    zt::core::thread::Mutex* mutex = s.mutex.exchange(nullptr, std::memory_order_acq_rel);
    mutex->~Mutex();
    PathFree(mutex);
    s.initialised = false;
    return 1;
}

int PATH_createstreamtrack(uint32_t id, const char* path, int lookaheadMs)
{
    Locked lock("PATH_createstreamtrack");
    if (!lock.ok)
        return PATH_NOLOCK;
    PathMapState* map = SelectFirstMap(id);
    if (!map)
        return PATH_BADARG;
    // CreateTrack is given no map, so the current one has to be set first.
    State().current = map;
    const int slot = CreateTrack(id, path);
    if (slot < 0)
        return slot;
    // Only 16 bits are kept: 70000 would be stored as 4464, so the value has to lie within 0 to
    // 65535.
    map->tracks[slot]->lookahead = static_cast<uint16_t>(lookaheadMs);
    return 0;
}

namespace {

// Attaches `player` to the track: it takes the track's name, path, record, gain, volume and a
// header the track kept.
void AttachPlayer(PathMapState* owner, PathTrack* track, PathStreamImp* player)
{
    State().current = owner;
    track->player = player;
    // A zero offset means that the map has no record for this slot. The player is then attached
    // but not set up.
    const uint32_t record = owner->map.TrackRecord(track->slot);
    if (player && record) {
        player->SetName(track->displayName);
        player->SetPath(track->path);
        player->SetTrackRecord(owner->map.Image() + record);
        player->SetGain(track->gain);
        player->SetVolume(track->volume);
        if (track->clientBuffer)
            player->SetHeaderBuffer(track->clientBuffer, static_cast<int32_t>(track->clientSize));
    }
}

} // namespace

// The id has to satisfy FindTrack too, so it needs an instance bit, a group bit and a track bit.
int PATH_attachstreamimp(uint32_t id, PathStreamImp* player)
{
    Locked lock("PATH_attachstreamimp");
    if (!lock.ok)
        return PATH_NOLOCK;
    PathMapState* map = SelectFirstMap(id);
    PathMapState* owner = nullptr;
    PathTrack* track = nullptr;
    if (!map || !FindTrack(id, &owner, &track) || !track)
        return PATH_BADARG;
    AttachPlayer(owner, track, player);
    return 0;
}

PathStreamImp* PATH_createstreamimp(uint32_t id, int queueLength, float seconds)
{
    Locked lock("PATH_createstreamimp");
    if (!lock.ok)
        return nullptr;
    PathMapState* map = SelectFirstMap(id);
    PathMapState* owner = nullptr;
    PathTrack* track = nullptr;
    PathAudioBinding* binding = State().binding;
    // Everything that can be refused is checked before the player is made, so there is nothing to
    // undo.
    if (!map || !FindTrack(id, &owner, &track) || !track || !binding)
        return nullptr;
    PathStreamingPlayer* player = nullptr;
    if (binding->CreateStreamingPlayer(&player, queueLength, seconds, owner->map.PeakRate(track->slot)) != 0)
        return nullptr;
    AttachPlayer(owner, track, player);
    return player;
}

// Hands the player back to the caller but keeps its stream header with the track, so the next
// player attached here starts with that header.
PathStreamImp* PATH_detachstreamimp(uint32_t id)
{
    Locked lock("PATH_detachstreamimp");
    if (!lock.ok)
        return nullptr;
    PathMapState* map = nullptr;
    PathTrack* track = nullptr;
    if (!FindTrack(id, &map, &track) || !track || !track->player)
        return nullptr;
    PathStreamImp* player = track->player;
    void* buffer = nullptr;
    int32_t size = 0;
    player->TakeHeaderBuffer(&buffer, &size, 1);
    // The track now owns the header; an earlier one it owned is released first.
    if (track->clientOwned && track->clientBuffer && track->clientBuffer != buffer)
        PathFree(track->clientBuffer);
    track->clientBuffer = buffer;
    track->clientSize = buffer ? static_cast<uint32_t>(size) : 0;
    track->clientOwned = buffer != nullptr;
    player->SetHeaderBuffer(nullptr, -1);
    player->MarkTimingDirty();
    track->player = nullptr;
    return player;
}

PathStreamImp* PATH_getstreamuserdata(uint32_t id)
{
    PathMapState* map = nullptr;
    PathTrack* track = nullptr;
    return FindTrack(id, &map, &track) && track ? track->player : nullptr;
}

int PATH_gain(uint32_t id, float gain)
{
    Locked lock("PATH_gain");
    if (!lock.ok)
        return PATH_NOLOCK;
    gain = std::clamp(gain, 0.0f, 1.0f);
    // This id also sets the default gain, and that holds even when no track exists and the result
    // is PATH_BADARG.
    if (id == 0xFFFFFFFFu)
        State().defaultGain = gain;
    const int n = ForEachSelected(id, [gain](PathMapState*, PathTrack* t) {
        t->gain = gain;
        if (t->player) {
            t->player->SetGain(gain);
            // The stored volume is sent again after a gain change unless a fade is running, which
            // drives the player's volume itself.
            if (!VolumeFadeRunning(t))
                t->player->SetVolume(t->volume);
        }
    });
    return n ? 0 : PATH_BADARG;
}

int PATH_pause(uint32_t id, int flag)
{
    Locked lock("PATH_pause");
    if (!lock.ok)
        return PATH_NOLOCK;
    // The library-wide pause also keeps PATHI_servicetimer from running its pass.
    if (id == 0xFFFFFFFFu)
        State().paused = flag != 0;
    const int n = ForEachSelected(id, [flag](PathMapState*, PathTrack* t) {
        if (t->player)
            t->player->Pause(flag);
        t->flags = (flag & 1) ? (t->flags | kFlagPaused) : (t->flags & ~kFlagPaused);
    });
    return n ? 0 : PATH_BADARG;
}

int PATH_stop(uint32_t id)
{
    Locked lock("PATH_stop");
    if (!lock.ok)
        return PATH_NOLOCK;
    const int n = ForEachSelected(id, [](PathMapState*, PathTrack* t) {
        if (t->player)
            t->player->Stop();
        t->currentNode = -1;
    });
    return n ? 0 : PATH_BADARG;
}

// `out` needs room for kStatusWords words, the size the event code uses for the same call.
int PATH_status(uint32_t id, int32_t* out)
{
    Locked lock("PATH_status");
    if (!lock.ok)
        return PATH_NOLOCK;
    PathMapState* map = nullptr;
    PathTrack* track = nullptr;
    if (!SelectFirstMap(id) || !FindTrack(id, &map, &track) || !track)
        return PATH_BADARG;
    if (!track->player)
        return PATH_NOPLAYER;
    State().current = map;
    return track->player->GetStatus(out);
}

int PATH_setnamedvalue(uint32_t id, const char* name, int32_t value)
{
    if (!name)
        return PATH_BADARG;
    int found = 0;
    // The group bits of the id are compared with 1 << group, so 0x04000000 reaches group 2. Each
    // loaded instance of the group is written, since each has its own image.
    for (PathMapState* map : State().maps)
        if (map && ((id >> 24) & 0xF & (1u << map->map.Group())))
            found += map->map.SetNamedByName(name, value);
    return found ? 0 : PATH_BADARG;
}

void PATH_setcallbacks(PathNodeCallback node, PathEventCallback event, PathActionCallback action)
{
    State().nodeCallback = node;
    State().eventCallback = event;
    State().actionCallback = action;
}

void PATH_setallocator(Qv::Allocator::ICoreAllocator* allocator, unsigned value)
{
    State().allocator = allocator;
    State().allocatorValue = value;
}

int PATH_vectortoztfilesystem(const zt::core::thread::ThreadParameters* parameters)
{
    PathState& s = State();
    // The reader is the time base of every pass: it is taken out under the lock (so no pass
    // still uses it) before it stops its service thread, and the new one goes in the same way.
    if (!PathLock("PATH_vectortoztfilesystem"))
        return PATH_NOLOCK;
    PathFileReader* old = s.reader;
    s.reader = nullptr;
    // The lock is released before the old reader goes: its service thread may be waiting for this
    // lock, and stopping it while holding the lock could wait forever.
    PathUnlock();
    if (old) {
        old->~PathFileReader();
        PathFree(old);
    }
    void* memory = PathAlloc(sizeof(PathFileReader));
    if (!memory)
        return PATH_NOMEMORY;
    PathFileReader* reader = new (memory) PathFileReader(parameters);
    if (!PathLock("PATH_vectortoztfilesystem")) {
        reader->~PathFileReader();
        PathFree(reader);
        return PATH_NOLOCK;
    }
    s.reader = reader;
    PathUnlock();
    return 0;
}

// Called from the audio frame, so it only tries the lock. When somebody holds it the pass is
// skipped and a later tick does the work.
void PATHI_servicetimer()
{
    if (PathLock("PATHI_servicetimer", 0)) {
        if (!State().paused)
            Service(true);
        PathUnlock();
    }
}
