#pragma once
// The front end's localised strings. Texts live in language tables (loaded from language packs by
// the language manager); a text is found by its key, the bStringHash of its name. An optional
// remap hook may turn a key into another before the lookup. GetString never fails: a key that no
// table holds gives the configured fallback text, else the missing-string text. FindString gives
// null for a missing key.
#include <cstddef>
#include <cstdint>

class FELanguageTableData;

namespace FELocalizer {

// The text shown for a key that no table holds while no fallback text is configured.
inline constexpr const char* kMissingStringText = "<missing string>";
// At most this many language tables are loaded at once (the global texts, the front end's or the
// game's, and one spare).
inline constexpr int kMaxTables = 4;

// A key remap: returns the key to look up instead of `key` (return `key` to keep it).
using RemapHook = uint32_t (*)(uint32_t key);

// The localised text of `key` after the remap hook; the fallback text, else the missing-string
// text, when no loaded table holds it. Never null.
const char* GetString(uint32_t key);
// The same text copied into `buffer` (`size` bytes, always terminated when size > 0); returns the
// characters copied.
size_t GetString(uint32_t key, char* buffer, size_t size);
// The localised text of `key` after the remap hook, or null when no loaded table holds it.
const char* FindString(uint32_t key);
// True when some loaded table holds `key` (after the remap hook).
bool HasString(uint32_t key);

// The remap hook (null: none). Returns the previous one.
RemapHook SetRemapHook(RemapHook hook);
// The text GetString gives for missing keys (copied; null or "" clears it).
void SetFallbackText(const char* text);
const char* GetFallbackText(); // null when none is configured

// The tables the lookups search, in the order added (the first that holds a key wins). The
// localiser does not own them; a table must stay alive until removed.
bool AddTable(const FELanguageTableData* table);
void RemoveTable(const FELanguageTableData* table);
void RemoveAllTables();
int TableCount();

} // namespace FELocalizer
