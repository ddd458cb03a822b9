#pragma once
// Settings the installer and earlier runs leave in the registry: the first-run flag and the
// language, read once at start-up under the product key.

// "Software\Qv Games\Skarda Nightrun" (under the local machine's root).
const char* GetProductRegistryKeyPath();

// Reads "FirstTime" (option 15 := 1 when absent, 0 when present) and "Language".
void ReadStartupSettings();

// The language index found by name (ignoring case) in the language table, 0 when the name was
// not in the table or absent.
int GetLanguageIndex();
// The table lookup alone: -1 for a name not in the table.
int LanguageIndexFromName(const char* name);
