#pragma once
// CNISChooser turns a cut-scene request (the intro of this race, the finish camera, an arrest
// here) into one concrete cut-scene name. Its table has one row per cut-scene kind, each of at most
// 64 {attribute collection key, scene name} pairs, built once from the catalogue and the scenes'
// `nis` attribute collections. Candidates are picked with the program's seeded generator, so a
// replay chooses the same scenes.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <string>
#include <vector>

// What the chooser reads of a cut-scene's `nis` collection (absent fields: zero, false, empty).
struct NISAttributes {
    bool enabled = false;
    int kind = 0;
    int onlineAvailability = 2; // 0 online only, 1 offline only, any other value both
    int finishOutcome = 0;      // 0 a won race, 1 otherwise
    int raceType = 0;
    int arrestLocation = 0;
    int placementMode = 0;
    std::string placementName;
    bool sceneHeight = false;
    bool neverEnds = false;
    int carCount = 0;
    bool noAnimation = false;
    int context = 0; // the cinematic context of the scene's takes
};

// The game state the chooser asks about. The defaults answer for a game with no race, no online
// mode, no attribute database and no arrest locations.
class NISChooserServices {
public:
    virtual ~NISChooserServices() = default;
    // The `nis` collection of the lower-case attribute key; false when it does not exist.
    virtual bool ReadAttributes(uint32_t collectionKey, NISAttributes* out)
    {
        (void)collectionKey, (void)out;
        return false;
    }
    virtual bool IsOnline() { return false; }
    virtual int GameMode() { return 0; }
    // The race result: true when the local player won (a race status exists).
    virtual bool HasRaceStatus() { return false; }
    virtual bool PlayerWon() { return false; }
    // The data layer's integer 1032.
    virtual int DataValue1032() { return 0; }
    // The current race: its type and secondary type; false without one.
    virtual bool GetRace(int* type, int* secondaryType)
    {
        (void)type, (void)secondaryType;
        return false;
    }
    // The first player's racer is on the lap after the event's lap total.
    virtual bool PlayerOnFinalLapPlusOne() { return false; }
    // The type name of the nearest arrest location to the first player's car ("BustedAlley",
    // "BustedCity", "BustedHwy"), or "" when none.
    virtual std::string NearestArrestLocation() { return {}; }
};

class CNISChooser {
public:
    static constexpr int kRowCapacity = 64;
    // Rows exist for kinds 0-12 at least, and one per cinematic context beyond that.
    static constexpr int kMinimumRows = 13;

    struct Entry {
        uint32_t collectionKey = 0;
        std::string name;
    };

    CNISChooser();
    static CNISChooser& Get();
    // Null puts the default (no game) back.
    void SetServices(NISChooserServices* services);
    NISChooserServices& Services() { return *mServices; }

    // Builds the table once from the catalogue (only when it does not exist yet).
    void Build();
    void Reset();
    bool Built() const { return !mRows.empty(); }
    int RowCount() const { return int(mRows.size()); }
    const std::vector<Entry>& Row(int kind) const;
    // Entries refused because their kind's row was full or their kind is outside the table.
    int RefusedCount() const { return mRefused; }

    // The index of the cinematic context of that name; else 2 for "Intro", 1 for "FinishCam",
    // 10 for anything else.
    static int CategoryIndex(const char* name);
    // Never null: the choice, the given name, "auto" or "<NULL>".
    std::string Choose(int kind, const char* defaultName);
    std::string ChooseByCategory(const char* category, const char* defaultName)
    {
        return Choose(CategoryIndex(category), defaultName);
    }
    // The arrest choice (none: an empty string).
    std::string ChooseArrestScene();
    void SetArrestLocationKey(int key) { mArrestLocation = key; }
    int ArrestLocationKey() const { return mArrestLocation; }
    // The pick stream's seed.
    void SetSeed(uint32_t seed) { mSeed = seed; }

private:
    bool Pick(const std::vector<const Entry*>& candidates, std::string* out);
    std::string ChooseFinish();
    std::string ChooseIntro();
    std::string FirstEnabled(int kind);
    static bool AllowsMode(int availability, bool online);

    NISChooserServices* mServices;
    std::vector<std::vector<Entry>> mRows;
    int mArrestLocation = 5;
    int mRefused = 0;
    uint32_t mSeed;
};
