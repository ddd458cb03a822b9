/*
 * Decodes scenery groups and barrier segments from chunks into one shared store, then switches
 * groups on and off by key. Switching rewrites the flags of a group's toggles, applies them to the
 * sections that can be found, records a state byte and calls the installed hooks. A group that
 * owns a section skips the toggles; enabling or disabling it by key asks the streamer to choose
 * again. The list stays sorted by key, which the lookup and the batch enable both depend on.
 * Enabling by name or as a set also marks matching barrier segments.
 */
#include "game/render/world/SceneryGroup.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/ScenerySection.h"
#include "game/render/world/TrackStreamer.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>

namespace {

void SceneryGroupWarn(const char* text, long a, long b)
{
    char line[200];
    std::snprintf(line, sizeof line, "scenery groups: %s (%ld, %ld)\n", text, a, b);
    host::DebugOutput(line);
}

// Copies the bytes because a record field may not be aligned for T. The caller checks the bounds
// first.
template <class T>
T SceneryGroupRead(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void SceneryGroupDefaultRestart()
{
    // A streamer whose memory is lent out or not yet given makes its choice when it gets it back.
    TrackStreamer* s = TrackStreamer::Current();
    if (s != nullptr && !s->IsMemoryBorrowed() && s->Pool() != nullptr)
        s->RestartStreaming();
}

// byChunk owns the groups under the address of the chunk they came from; list only borrows them,
// so a group must leave list before its owner is erased.
struct SceneryGroupWorld {
    std::map<const uint8_t*, std::vector<std::unique_ptr<SceneryGroup>>> byChunk;
    std::vector<SceneryGroup*> list;
    uint8_t states[kSceneryGroupStateCount] = {1};
    std::vector<SceneryBarrierSegment> barriers;
    SceneryGroupHooks hooks{nullptr, nullptr, nullptr, nullptr, &SceneryGroupDefaultRestart};
};

// Built on first use, so static initialisers in other files can reach it whatever their order.
SceneryGroupWorld& Groups()
{
    static SceneryGroupWorld state;
    return state;
}

void SceneryGroupResetStates()
{
    auto& s = Groups().states;
    std::memset(s, 0, sizeof s);
    // Index 0 reads as enabled from the start and after each reset, matching the initial value of
    // the array.
    s[0] = 1;
}

void SceneryGroupRefresh()
{
    if (auto f = Groups().hooks.refreshWorldProps)
        f();
}

void SceneryGroupRestartStreamer()
{
    if (auto f = Groups().hooks.restartStreamerChoice)
        f();
}

// Does not refresh the props; callers do that once, after one group or a whole set.
void SceneryGroupEnableInstances(SceneryGroup& g, bool alternative)
{
    if (g.OwnsSection())
        return;
    for (uint16_t index : g.toggles) {
        SceneryGroupToggle* t = GetGroupToggle(index);
        if (t == nullptr)
            continue;
        // The mask 0xf7e7 clears 0x800 and 0x18, the two bits that disabling sets. Flags 0x0818
        // become 0x0800 for the alternative and 0 otherwise. They are stored even when the section
        // is not found.
        t->flags = static_cast<uint16_t>((t->flags & 0xf7e7) | (alternative ? 0x800 : 0));
        if (ScenerySection* s = GetScenerySection(t->sectionNumber))
            ApplyGroupToggle(s, *t);
    }
}

void SceneryGroupDisableInstances(SceneryGroup& g)
{
    if (!g.OwnsSection()) {
        for (uint16_t index : g.toggles) {
            SceneryGroupToggle* t = GetGroupToggle(index);
            if (t == nullptr)
                continue;
            // Bit 0x800 stays as it was; the next enable rewrites it.
            t->flags = static_cast<uint16_t>(t->flags | 0x18);
            if (ScenerySection* s = GetScenerySection(t->sectionNumber))
                ApplyGroupToggle(s, *t);
        }
    }
    SceneryGroupRefresh();
}

uint8_t SceneryGroupEnabledState(const SceneryGroup& g, bool alternative)
{
    // A plain group gives 1, the alternative 3, and the alternative of a group with its flag set
    // 7.
    return static_cast<uint8_t>((alternative ? 3 : 1) | (g.groupFlag != 0 ? 4 : 0));
}

void SceneryGroupMarkBarriers(uint32_t key, uint8_t flag)
{
    for (SceneryBarrierSegment& b : Groups().barriers)
        if (b.key == key) {
            b.enabled = 1;
            b.flag = flag;
        }
}

int SceneryGroupLoadChunk(bChunk* chunk)
{
    // A malformed chunk is reported and its good records kept; the bundle goes on.
    LoadSceneryGroupBytes(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}
int SceneryGroupUnloadChunk(bChunk* chunk)
{
    UnloadSceneryGroupBytes(reinterpret_cast<const uint8_t*>(chunk), 8u + chunk->GetSize());
    return 1;
}

bChunkLoader gSceneryGroupLoader(kSceneryGroupChunk, &SceneryGroupLoadChunk, &SceneryGroupUnloadChunk);

} // namespace

// Replaces all the hooks together, so a null restartStreamerChoice also drops the default restart.
// To change one hook, start from a copy of GetSceneryGroupHooks.
void SetSceneryGroupHooks(const SceneryGroupHooks& hooks) { Groups().hooks = hooks; }
const SceneryGroupHooks& GetSceneryGroupHooks() { return Groups().hooks; }

int LoadSceneryGroups(bChunk* chunk) { return SceneryGroupLoadChunk(chunk); }
int UnloadSceneryGroups(bChunk* chunk) { return SceneryGroupUnloadChunk(chunk); }

bool LoadSceneryGroupBytes(const uint8_t* chunk, std::size_t size)
{
    if (chunk == nullptr || size < 8 || SceneryGroupRead<uint32_t>(chunk) != kSceneryGroupChunk)
        return false;
    const std::size_t body = SceneryGroupRead<uint32_t>(chunk + 4);
    // The size was checked to be at least 8, so this subtraction cannot wrap.
    if (body > size - 8) {
        SceneryGroupWarn("group chunk longer than its buffer", static_cast<long>(body), static_cast<long>(size));
        return false;
    }
    SceneryGroupWorld& s = Groups();
    auto& owned = s.byChunk[chunk];
    // Loading a chunk address that already has groups adds nothing, so they are not listed twice.
    if (!owned.empty())
        return true;
    const uint8_t* p = chunk + 8;
    bool ok = true;
    for (std::size_t at = 0; at + 20 <= body;) {
        const uint8_t* r = p + at;
        int16_t count = SceneryGroupRead<int16_t>(r + 14);
        // A 20-byte header plus two bytes per toggle, padded to a multiple of four: 3 toggles give
        // 31 & ~3 = 28 bytes, of which 26 are used, and no toggles give 24.
        long recordSize = (2L * count + 25) & ~3L;
        if (count < 0 || recordSize <= 0 || at + static_cast<std::size_t>(recordSize) > body ||
            20 + 2 * static_cast<std::size_t>(count) > static_cast<std::size_t>(recordSize)) {
            SceneryGroupWarn("group record size out of range", static_cast<long>(at), recordSize);
            ok = false;
            // With a bad size the start of the next record is unknown, so reading stops; the
            // groups read so far are still sorted in below.
            break;
        }
        auto g = std::make_unique<SceneryGroup>();
        g->key = SceneryGroupRead<uint32_t>(r + 8);
        g->groupIndex = SceneryGroupRead<int16_t>(r + 12);
        g->groupFlag = r[17];
        g->ownSection = SceneryGroupRead<int16_t>(r + 18);
        g->source = r;
        for (int i = 0; i < count; ++i) {
            uint16_t t = SceneryGroupRead<uint16_t>(r + 20 + 2 * i);
            // With no toggles loaded there is no range to check against, so the index is kept and
            // the null test at each use covers it.
            if (GroupToggleCount() > 0 && t >= GroupToggleCount()) {
                SceneryGroupWarn("group toggle index out of range", g->key, t);
                continue;
            }
            g->toggles.push_back(t);
        }
        // Advance before the checks below, so that a refused record is stepped over and not read
        // again.
        at += static_cast<std::size_t>(recordSize);
        if (g->groupIndex < 0 || g->groupIndex >= kSceneryGroupStateCount) {
            SceneryGroupWarn("group index outside the state array", g->key, g->groupIndex);
            ok = false;
            continue;
        }
        if (g->ownSection != 0 && !g->OwnsSection()) {
            SceneryGroupWarn("group section number out of range", g->key, g->ownSection);
            // The group is kept and from here on works through its toggles like one without a
            // section.
            g->ownSection = 0;
        }
        s.list.push_back(g.get());
        owned.push_back(std::move(g));
    }
    // Groups from other chunks are in the list too, so all of it is sorted again. Equal keys keep
    // their load order, and FindSceneryGroup returns the first of them.
    std::stable_sort(s.list.begin(), s.list.end(), [](const SceneryGroup* a, const SceneryGroup* b) { return a->key < b->key; });
    return ok;
}

// Uses the chunk pointer only as a lookup key and never reads its bytes. An unknown chunk returns
// before the states are reset; a known one resets the whole state array.
bool UnloadSceneryGroupBytes(const uint8_t* chunk, std::size_t size)
{
    (void)size;
    SceneryGroupWorld& s = Groups();
    auto it = s.byChunk.find(chunk);
    if (it == s.byChunk.end())
        return false;
    SceneryGroupResetStates();
    for (auto& g : it->second)
        s.list.erase(std::remove(s.list.begin(), s.list.end(), g.get()), s.list.end());
    s.byChunk.erase(it);
    return true;
}

const std::vector<SceneryGroup*>& SceneryGroups() { return Groups().list; }

SceneryGroup* FindSceneryGroup(uint32_t key)
{
    auto& l = Groups().list;
    auto it = std::lower_bound(l.begin(), l.end(), key, [](const SceneryGroup* g, uint32_t k) { return g->key < k; });
    return it != l.end() && (*it)->key == key ? *it : nullptr;
}

uint8_t SceneryGroupState(int groupIndex)
{
    return groupIndex >= 0 && groupIndex < kSceneryGroupStateCount ? Groups().states[groupIndex] : 0;
}

const char* IsSceneryGroupName(const char* name)
{
    static const char* const kPrefixes[] = {"BARRIER_", "BARRIERS_", "PLAYER_BARRIERS_", "SCENERY_GROUP_", "FREE_ROAM"};
    if (name == nullptr)
        return nullptr;
    for (const char* prefix : kPrefixes)
        if (strncasecmp(name, prefix, std::strlen(prefix)) == 0)
            return prefix;
    return nullptr;
}

void EnableSceneryGroup(uint32_t key, bool alternative)
{
    SceneryGroup* g = FindSceneryGroup(key);
    if (g == nullptr)
        return;
    SceneryGroupWorld& s = Groups();
    SceneryGroupEnableInstances(*g, alternative);
    SceneryGroupRefresh();
    if (s.hooks.resetWorldState != nullptr)
        s.hooks.resetWorldState();
    // Written before the restart below, so that ListEnabledGroupSections already counts this
    // group's section when the streamer chooses.
    s.states[g->groupIndex] = SceneryGroupEnabledState(*g, alternative);
    if (s.hooks.addPhysics != nullptr)
        s.hooks.addPhysics(&g->groupIndex, 1);
    if (g->OwnsSection())
        SceneryGroupRestartStreamer();
}

void DisableSceneryGroup(uint32_t key)
{
    SceneryGroup* g = FindSceneryGroup(key);
    if (g == nullptr)
        return;
    SceneryGroupWorld& s = Groups();
    SceneryGroupDisableInstances(*g);
    s.states[g->groupIndex] = 0;
    if (s.hooks.removePhysics != nullptr)
        s.hooks.removePhysics(g->groupIndex);
    if (g->OwnsSection())
        SceneryGroupRestartStreamer();
}

void DisableAllSceneryGroups(bool force)
{
    SceneryGroupWorld& s = Groups();
    const uint32_t smokeable = bStringHash("SMOKEABLE");
    bool restart = false;
    for (SceneryGroup* g : s.list) {
        // This group stays as it is even when force is set.
        if (g->key == smokeable)
            continue;
        if (s.states[g->groupIndex] == 0 && !force)
            continue;
        SceneryGroupDisableInstances(*g);
        if (s.hooks.removePhysics != nullptr)
            s.hooks.removePhysics(g->groupIndex);
        s.states[g->groupIndex] = 0;
        // Restarts are gathered into a single one after the loop, however many sections were
        // switched off.
        restart = restart || g->OwnsSection();
    }
    if (restart)
        SceneryGroupRestartStreamer();
}

void EnableSceneryGroupByName(const char* name, bool alternative)
{
    if (IsSceneryGroupName(name) == nullptr)
        return;
    const uint32_t key = bStringHash(name);
    EnableSceneryGroup(key, alternative);
    const SceneryGroup* g = FindSceneryGroup(key);
    // Segments are matched by key alone, so they are marked even when no group has that key; their
    // flag is then 0.
    SceneryGroupMarkBarriers(key, g != nullptr ? g->groupFlag : 0);
}

// Walks the list and the set side by side, so both must ascend by key. j stays put on a match,
// letting several groups share an entry: with set 5, 9 and list 3, 5, 5, 9, key 3 is passed over
// and the other three are enabled. Groups outside the set keep their state.
void ApplySceneryGroupSet(const std::vector<SceneryGroupSetEntry>& set)
{
    SceneryGroupWorld& s = Groups();
    std::vector<int16_t> indices;
    std::vector<const SceneryGroup*> collected;
    std::size_t j = 0;
    for (SceneryGroup* g : s.list) {
        while (j < set.size() && set[j].key < g->key)
            ++j;
        if (j == set.size())
            break;
        if (set[j].key != g->key)
            continue;
        SceneryGroupEnableInstances(*g, set[j].alternative);
        s.states[g->groupIndex] = SceneryGroupEnabledState(*g, set[j].alternative);
        indices.push_back(g->groupIndex);
        collected.push_back(g);
    }
    SceneryGroupRefresh();
    if (s.hooks.resetWorldState != nullptr)
        s.hooks.resetWorldState();
    for (const SceneryGroup* g : collected)
        SceneryGroupMarkBarriers(g->key, g->groupFlag);
    // The groups were collected in key order, while the hook expects ascending group indices.
    std::sort(indices.begin(), indices.end());
    if (s.hooks.addPhysics != nullptr && !indices.empty())
        s.hooks.addPhysics(indices.data(), static_cast<int>(indices.size()));
}

void EnableDoorGroup()
{
    // Tested first because enabling by name would mark the barriers even without the group.
    if (FindSceneryGroup(bStringHash("SCENERY_GROUP_DOOR")) != nullptr)
        EnableSceneryGroupByName("SCENERY_GROUP_DOOR", false);
}

void ResetSceneryGroups()
{
    // Disabling groups does not touch the barriers, so they are switched off here.
    for (SceneryBarrierSegment& b : Groups().barriers)
        b.enabled = 0;
    DisableAllSceneryGroups(false);
}

void ResetSceneryGroupsAndDoor()
{
    ResetSceneryGroups();
    EnableDoorGroup();
}

int ListEnabledGroupSections(int16_t* out, int limit)
{
    int n = 0;
    for (const SceneryGroup* g : Groups().list) {
        if (n >= limit)
            break;
        if (g->OwnsSection() && (Groups().states[g->groupIndex] & 1) != 0)
            out[n++] = g->ownSection;
    }
    return n;
}

// A malformed chunk leaves the present segments alone; a good one replaces them all, each starting
// disabled. A tail shorter than 24 bytes is ignored, so a body of 50 bytes gives two segments.
bool LoadBarrierSegments(const uint8_t* chunk, std::size_t size)
{
    if (chunk == nullptr || size < 8)
        return false;
    std::size_t body = SceneryGroupRead<uint32_t>(chunk + 4);
    if (body > size - 8)
        return false;
    auto& list = Groups().barriers;
    list.clear();
    for (std::size_t at = 0; at + kSceneryBarrierBytes <= body; at += kSceneryBarrierBytes) {
        const uint8_t* r = chunk + 8 + at;
        SceneryBarrierSegment b;
        b.x0 = SceneryGroupRead<float>(r);
        b.y0 = SceneryGroupRead<float>(r + 4);
        b.x1 = SceneryGroupRead<float>(r + 8);
        b.y1 = SceneryGroupRead<float>(r + 12);
        b.key = SceneryGroupRead<uint32_t>(r + 20);
        list.push_back(b);
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return true;
}

bool UnloadBarrierSegments(const uint8_t* chunk, std::size_t size)
{
    (void)chunk, (void)size;
    ClearBarrierSegments();
    return true;
}

void ClearBarrierSegments() { Groups().barriers.clear(); }
const std::vector<SceneryBarrierSegment>& BarrierSegments() { return Groups().barriers; }

// Solves for the crossing point as a fraction s along a-b and t along c-d; touching at an end
// counts. For (0,0)-(2,2) and (0,2)-(2,0), den is -8 and both fractions are -4 / -8 = 0.5, so they
// cross.
bool SegmentsCross(const SceneryPoint2& a, const SceneryPoint2& b, const SceneryPoint2& c, const SceneryPoint2& d)
{
    // Zero also for a segment of no length and for overlapping segments on one line; these return
    // false before the division.
    const float den = (d.y - c.y) * (b.x - a.x) - (b.y - a.y) * (d.x - c.x);
    if (den == 0.0f)
        return false;
    const float s = ((a.y - c.y) * (d.x - c.x) - (d.y - c.y) * (a.x - c.x)) / den;
    const float t = ((a.y - c.y) * (b.x - a.x) - (b.y - a.y) * (a.x - c.x)) / den;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}
