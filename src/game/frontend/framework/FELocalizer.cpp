/*
 * Resolves a text key by remapping it once and then scanning a short, ordered array of borrowed
 * tables. FindString is the one path to the tables: HasString and both GetString forms go through
 * it, so they agree on the key searched. The tables, hook and fallback are shared by all callers.
 */
#include "game/frontend/framework/FELocalizer.h"

#include "game/frontend/framework/FELanguage.h"

#include <string>

namespace FELocalizer {
namespace {

// The first gTableCount slots are non-null and the rest null; Lookup dereferences them unchecked.
const FELanguageTableData* gTables[kMaxTables] = {};
int gTableCount = 0;
RemapHook gRemap = nullptr;
std::string gFallback;
bool gHasFallback = false;

uint32_t Remapped(uint32_t key) { return gRemap != nullptr ? gRemap(key) : key; }

const char* Lookup(uint32_t key)
{
    for (int i = 0; i < gTableCount; ++i)
        if (const char* text = gTables[i]->Find(key))
            return text;
    return nullptr;
}

} // namespace

const char* FindString(uint32_t key) { return Lookup(Remapped(key)); }

bool HasString(uint32_t key) { return FindString(key) != nullptr; }

const char* GetString(uint32_t key)
{
    if (const char* text = FindString(key))
        return text;
    // The fallback pointer lasts only until SetFallbackText next changes the string.
    return gHasFallback ? gFallback.c_str() : kMissingStringText;
}

size_t GetString(uint32_t key, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const char* text = GetString(key);
    size_t n = 0;
    // Stops one byte early for the terminator. With size 3, "aé" (61 C3 A9) gives n = 2; text[2]
    // is a continuation byte, so n drops to 1 and only "a" is copied.
    while (n + 1 < size && text[n] != '\0')
        ++n;
    // Never end inside a UTF-8 sequence.
    if (text[n] != '\0')
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = text[i];
    buffer[n] = '\0';
    return n;
}

RemapHook SetRemapHook(RemapHook hook)
{
    RemapHook previous = gRemap;
    gRemap = hook;
    return previous;
}

void SetFallbackText(const char* text)
{
    gHasFallback = text != nullptr && text[0] != '\0';
    gFallback = gHasFallback ? text : "";
}

const char* GetFallbackText() { return gHasFallback ? gFallback.c_str() : nullptr; }

bool AddTable(const FELanguageTableData* table)
{
    if (table == nullptr)
        return false;
    // Checked before capacity, so re-adding a held table succeeds even when full.
    for (int i = 0; i < gTableCount; ++i)
        if (gTables[i] == table)
            return true;
    if (gTableCount == kMaxTables)
        return false;
    gTables[gTableCount++] = table;
    return true;
}

void RemoveTable(const FELanguageTableData* table)
{
    for (int i = 0; i < gTableCount; ++i) {
        if (gTables[i] != table)
            continue;
        // Closes the gap by shifting, because slot order decides which table wins.
        for (int j = i + 1; j < gTableCount; ++j)
            gTables[j - 1] = gTables[j];
        gTables[--gTableCount] = nullptr;
        return;
    }
}

void RemoveAllTables()
{
    for (auto& t : gTables)
        t = nullptr;
    gTableCount = 0;
}

int TableCount() { return gTableCount; }

} // namespace FELocalizer
