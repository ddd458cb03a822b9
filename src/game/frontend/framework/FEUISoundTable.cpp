/*
 * Maps UI event keys to sound numbers through tables chosen by context, and plays the result
 * through a settable player. Lookup searches the context stack from the top down and falls back to
 * the table of context 0. Timed triggers use the same lookup from UpdateTriggers. Tables, stack,
 * triggers and counters are file-level state, and a new image replaces the tables only once it has
 * parsed completely.
 */
#include "game/frontend/FEUISoundTable.h"

#include "game/frontend/framework/FETableImage.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <vector>

namespace FEUISoundTable {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr uint32_t kMaxTables = 256;

struct Entry {
    uint32_t trigger;
    uint32_t sound;
};
struct Table {
    uint32_t context;
    // Strictly ascending, which Find's binary search relies on and LoadTables enforces.
    std::vector<Entry> entries; // by trigger key
};

std::vector<Table> gTables;
uint32_t gContexts[kMaxContexts];
int gDepth = 0;
// Bare pointers, not owned: a trigger must be removed before it is destroyed.
FESoundTrigger* gTriggers[kMaxTriggers];
int gTriggerCount = 0;
Player gPlayer = nullptr;
uint32_t gPlayed = 0;
uint32_t gLastPlayed = 0;

using FETableImage::ReadU32;

const Table* FindTable(uint32_t context)
{
    // If two tables carry the same context, the one loaded first is used.
    for (const Table& t : gTables)
        if (t.context == context)
            return &t;
    return nullptr;
}

uint32_t Find(const Table* t, uint32_t key)
{
    if (t == nullptr)
        return 0;
    auto it = std::lower_bound(t->entries.begin(), t->entries.end(), key,
                               [](const Entry& e, uint32_t k) { return e.trigger < k; });
    // lower_bound gives the first entry not below the key, which may be a different key or the
    // end. 0 stands for no sound.
    return it != t->entries.end() && it->trigger == key ? it->sound : 0;
}

bool Play(uint32_t sound)
{
    if (sound == 0)
        return false;
    // Counted and reported as played even when no player is set.
    ++gPlayed;
    gLastPlayed = sound;
    if (gPlayer != nullptr)
        gPlayer(sound);
    return true;
}

uint32_t LookupScreens(uint32_t key)
{
    // A stored sound of 0 looks like a missing key, so an inner context cannot silence an outer
    // one with it.
    for (int i = gDepth - 1; i >= 0; --i)
        if (uint32_t sound = Find(FindTable(gContexts[i]), key))
            return sound;
    return 0;
}

} // namespace

LoadResult LoadTables(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    if (const LoadResult head = FETableImage::CheckHead<LoadResult>(p, size, kHeaderSize, kMagic, kVersion);
        head != LoadResult::Ok)
        return head;
    const uint32_t count = ReadU32(p + 8);
    if (count > kMaxTables)
        return LoadResult::TooManyTables;
    std::vector<Table> tables;
    size_t at = kHeaderSize;
    for (uint32_t t = 0; t < count; ++t) {
        // The offset never passes size, so this subtraction cannot wrap.
        if (size - at < 8)
            return LoadResult::Truncated;
        Table table;
        table.context = ReadU32(p + at);
        const uint32_t entries = ReadU32(p + at + 4);
        at += 8;
        // Dividing the remaining bytes avoids an overflow from multiplying the count. With 28
        // bytes left, 3 entries pass and 4 are refused.
        if (entries > (size - at) / 8)
            return LoadResult::Truncated;
        table.entries.resize(entries);
        for (uint32_t e = 0; e < entries; ++e, at += 8) {
            table.entries[e] = {ReadU32(p + at), ReadU32(p + at + 4)};
            // Equal keys are refused too, so a key has one sound per table.
            if (e > 0 && table.entries[e].trigger <= table.entries[e - 1].trigger)
                return LoadResult::UnsortedKeys;
        }
        tables.push_back(std::move(table));
    }
    // Refusals return before this point and leave the earlier tables in use.
    gTables = std::move(tables);
    return LoadResult::Ok;
}

bool LoadTablesFile(const char* path)
{
    return FETableImage::LoadFile(path, "nightrun: the UI sound tables are missing\n",
                                  "nightrun: the UI sound tables are malformed; none loaded\n",
                                  [](const void* data, size_t size) { return LoadTables(data, size) == LoadResult::Ok; });
}

void ClearTables()
{
    // Contexts and triggers go along with the tables, but the player stays set.
    gTables.clear();
    gDepth = 0;
    gTriggerCount = 0;
    gPlayed = 0;
    gLastPlayed = 0;
}

size_t TableCount() { return gTables.size(); }

uint32_t Lookup(uint32_t key)
{
    if (uint32_t sound = LookupScreens(key))
        return sound;
    return Find(FindTable(0), key);
}

bool PlayMapped(uint32_t key) { return Play(Lookup(key)); }
bool PlayGlobalSound(uint32_t key) { return Play(Find(FindTable(0), key)); }
// Looks only in the top context, without falling back to outer contexts or the global table.
bool PlayScreenSound(uint32_t key) { return gDepth > 0 && Play(Find(FindTable(gContexts[gDepth - 1]), key)); }

bool PushContext(uint32_t contextKey)
{
    if (gDepth == kMaxContexts) {
        host::DebugOutput("nightrun: UI sound context stack is full (10); context not pushed\n");
        return false;
    }
    // A key may be on the stack more than once; each push needs its own pop.
    gContexts[gDepth++] = contextKey;
    return true;
}

void PopContext()
{
    if (gDepth > 0)
        --gDepth;
}

int ContextDepth() { return gDepth; }

Player SetPlayer(Player player)
{
    const Player previous = gPlayer;
    gPlayer = player;
    // Returned so that the caller can put the earlier player back.
    return previous;
}
uint32_t PlayedCount() { return gPlayed; }
uint32_t LastPlayed() { return gLastPlayed; }

bool AddTrigger(FESoundTrigger* trigger)
{
    if (trigger == nullptr)
        return false;
    // Adding a trigger again succeeds without a second entry, so one removal is enough.
    for (int i = 0; i < gTriggerCount; ++i)
        if (gTriggers[i] == trigger)
            return true;
    if (gTriggerCount == kMaxTriggers)
        return false;
    gTriggers[gTriggerCount++] = trigger;
    return true;
}

void RemoveTrigger(FESoundTrigger* trigger)
{
    for (int i = 0; i < gTriggerCount; ++i) {
        if (gTriggers[i] != trigger)
            continue;
        // Closing the gap by shifting keeps the remaining triggers in the order they were added.
        for (int j = i + 1; j < gTriggerCount; ++j)
            gTriggers[j - 1] = gTriggers[j];
        --gTriggerCount;
        return;
    }
}

int TriggerCount() { return gTriggerCount; }

void UpdateTriggers(float seconds)
{
    // Written as a negation so that NaN is rejected along with zero and negative times.
    if (!(seconds > 0.0f))
        return;
    for (int i = 0; i < gTriggerCount; ++i) {
        FESoundTrigger* t = gTriggers[i];
        // With 0.1 remaining, an interval of 0.5 and a step of 0.25, the sound plays once and the
        // wait restarts at 0.5; the overshoot is dropped, so long frames do not cause a burst.
        t->remaining -= seconds;
        if (t->remaining <= 0.0f) {
            PlayMapped(t->soundKey);
            // Restart; an interval that is not positive plays once a frame at most.
            t->remaining = t->interval > 0.0f ? t->interval : 0.0f;
        }
    }
}

} // namespace FEUISoundTable
