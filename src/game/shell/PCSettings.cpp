/*
 * Reads the product's registry key into the display configuration's first-time option and a
 * file-level language index. ReadStartupSettings must run before GetLanguageIndex can reflect a
 * stored language. An unknown name is held as -1, which GetLanguageIndex turns into 0.
 */
#include "game/shell/PCSettings.h"

#include <cstring>

#include "game/core/string/bString.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Registry.h"

namespace {

using namespace host::registry;

int g_languageIndex = 0;

struct Language {
    const char* name;
    int index;
};

// The first two names are spelled as the installer writes them.
constexpr Language kLanguages[] = {
    {"Engish (US)", 0}, {"Engish (UK)", 0}, {"French", 1}, {"German", 2}, {"Italian", 3}, {"Spanish", 4},
    {"Mexican Spanish", 10}, {"Swedish", 6}, {"Danish", 7}, {"Russian", 15}, {"Czech", 9}, {"Hungarian", 8},
    {"Dutch", 5}, {"Korean", 11}, {"Chinese (Traditional)", 12}, {"Chinese (Simplified)", 13}, {"Japanese", 14},
    {"Thai", 16}, {"Polish", 17}, {"Finnish", 18},
};

} // namespace

const char* GetProductRegistryKeyPath() { return "Software\\Qv Games\\Skarda Nightrun"; }

int LanguageIndexFromName(const char* name)
{
    // A null name matches no entry and falls through to -1.
    for (const Language& l : kLanguages)
        if (name && bStrICmp(name, l.name) == 0)
            return l.index;
    return -1;
}

void ReadStartupSettings()
{
    PCDisplayConfig& config = GetDisplayConfig();
    // Stays 0 when the key cannot be opened or holds no language value.
    g_languageIndex = 0;
    KeyHandle key;
    if (OpenKey(Root::LocalMachine, GetProductRegistryKeyPath(), false, &key) != kSuccess) {
        config.SetOption(kOptFirstTime, 1);
        return;
    }
    uint32_t size = 0, type = 0;
    // Passing no data buffer asks only whether the value exists; its content plays no part.
    config.SetOption(kOptFirstTime, QueryValue(key, "FirstTime", &type, nullptr, &size) == kSuccess ? 0 : 1);

    // The value is read into a 256-byte buffer and always terminated, whatever was stored.
    char language[257] = {};
    size = 256;
    const long r = QueryValue(key, "Language", &type, language, &size);
    if (r == kSuccess) {
        // Six stored bytes "French" without a terminator are closed at index 6; a full 256 bytes
        // are closed at index 256, the buffer's extra element.
        language[size < 256 ? size : 256] = 0;
        g_languageIndex = LanguageIndexFromName(language);
    } else if (r == kMoreData) {
        g_languageIndex = -1; // longer than any name in the table
    }
    CloseKey(key);
}

int GetLanguageIndex() { return g_languageIndex < 0 ? 0 : g_languageIndex; }
