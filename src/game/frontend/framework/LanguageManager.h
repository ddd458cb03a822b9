#pragma once
// The language manager: made on first use, it loads the current language's packs from the file
// system into the localiser: "LANGUAGES\<NAME>_GLOBAL.BIN" at once, then either
// "LANGUAGES\<NAME>_FRONTEND.BIN" or "LANGUAGES\<NAME>_INGAME.BIN" on Load. A pack that is missing
// or fails its checks is reported and left out; the other texts stay.
#include <cstdint>

class FELanguageTableData;

class LanguageManager {
public:
    // The manager, made (and its global pack loaded) on the first call.
    static LanguageManager* Create();
    // The manager or null before Create.
    static LanguageManager* Get();
    // Drops the manager and its tables (tests and shutdown).
    static void Destroy();

    // Loads the front end's (inGame false) or the game's (true) texts in place of the other ones
    // (the pack loaded already stays). Returns whether the pack is loaded.
    bool Load(bool inGame);
    // True while a load runs (loads complete within Load: false afterwards).
    bool IsBusy() const { return mBusy; }
    int32_t Language() const { return mLanguage; }
    // The number of texts in the loaded tables.
    int32_t TextCount() const;
    // Loads the packs again for the current language (after FESetCurrentLanguage).
    void Reload();

    // The path of a pack: "LANGUAGES\<NAME>_<PART>.BIN"; false when the language is unknown or the
    // path does not fit.
    static bool PackPath(int32_t language, const char* part, char* out, int size);

private:
    LanguageManager();
    ~LanguageManager();
    bool LoadPack(const char* part, FELanguageTableData*& slot);

    FELanguageTableData* mGlobal = nullptr;
    FELanguageTableData* mPart = nullptr;
    int32_t mLanguage = 0;
    bool mInGame = false;
    bool mBusy = false;
};
