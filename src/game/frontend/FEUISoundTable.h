#pragma once
// The front end's user-interface sounds by name: the key of a sound is the string hash of its
// name, which the current screens' sound tables (else the global table) map to a sound.
//
// The tables come from a UI sound table file ("FRONTEND\UISOUNDS.BIN", little-endian):
//   header (16 bytes): magic "NRUS", version (u32, 1), table count (u32), reserved (u32)
//   per table: context key (u32; 0 is the global table), entry count (u32), then entry count
//     records of 8 bytes {trigger key (u32), sound (u32)}, trigger keys strictly ascending; the
//     sound is the number of a front-end sound of the sound system (0..127).
// Screens push their sound context (the key of their table) while they are up: a stack of 10
// contexts, never popped below empty. Triggers play a sound again and again at an interval.
#include "game/core/string/bStringHash.h"
#include "game/frontend/public/IFrontEnd.h"

#include <cstddef>
#include <cstdint>

namespace FEUISoundTable {

// Plays the sound the front end's tables map `soundKey` to; false when none maps it.
inline bool PlaySound(uint32_t soundKey) { return Seam<IFrontEnd>::Get().PlayUISound(soundKey); }

// PlaySound with the string hash of `name`; false for a null name.
inline bool PlaySoundByName(const char* name) { return name != nullptr && PlaySound(bStringHash(name)); }

// ---- the front end's own tables (built in the front-end framework) ----

inline constexpr uint32_t kMagic = 0x5355524Eu; // "NRUS"
inline constexpr uint32_t kVersion = 1;
inline constexpr int kMaxContexts = 10;
inline constexpr int kMaxTriggers = 32;
inline constexpr const char* kTablePath = "FRONTEND\\UISOUNDS.BIN";

enum class LoadResult { Ok, TooSmall, BadMagic, BadVersion, Truncated, UnsortedKeys, TooManyTables };
// Replaces the tables with those of a table image; on a fault nothing changes.
LoadResult LoadTables(const void* data, size_t size);
bool LoadTablesFile(const char* path = kTablePath);
void ClearTables();
size_t TableCount();

// Screen tables (the pushed contexts, top first), then the global table; false when unmapped.
bool PlayMapped(uint32_t key);
// The global table only.
bool PlayGlobalSound(uint32_t key);
// The top context's table only.
bool PlayScreenSound(uint32_t key);
// The sound a key maps to in the screen tables or the global one (0 when none).
uint32_t Lookup(uint32_t key);

// Pushes a context (false with a report when 10 are pushed already); Pop does nothing when empty.
bool PushContext(uint32_t contextKey);
void PopContext();
int ContextDepth();

// Where a mapped sound goes: the sound system's front-end sound (set by the front end's services at
// start-up). Null: played sounds are only counted. Returns the player it replaces.
using Player = void (*)(uint32_t soundKey);
Player SetPlayer(Player player);
uint32_t PlayedCount();
uint32_t LastPlayed();

} // namespace FEUISoundTable

// A repeating sound: counts down by the UI frame time and plays its sound (through the tables)
// when it runs out, then restarts.
struct FESoundTrigger {
    uint32_t soundKey = 0;
    float interval = 1.0f; // seconds
    float remaining = 1.0f;
};

namespace FEUISoundTable {
// Adds a trigger once (a trigger already added is not added again; false when full).
bool AddTrigger(FESoundTrigger* trigger);
void RemoveTrigger(FESoundTrigger* trigger);
int TriggerCount();
// Counts every trigger down (the UI host calls it each frame).
void UpdateTriggers(float seconds);
} // namespace FEUISoundTable
