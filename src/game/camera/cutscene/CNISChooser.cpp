/*
 * Turns a scene kind and an optional default name into one scene name. Build sorts the catalogue
 * into rows by kind and has to run before Choose, which with no rows can only hand back its
 * fallback text. Choose leaves a catalogued default alone and otherwise sends the kind to a
 * filter, which reads each scene's attributes again, so the current game state decides. Three of
 * the filters gather pointers into a row and let Pick draw one by advancing mSeed.
 */
#include "game/camera/cutscene/CNISChooser.h"

#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "host/DebugOutput.h"

#include <algorithm>

namespace {
NISChooserServices gDefaultServices;
const std::vector<CNISChooser::Entry> gEmptyRow;
} // namespace

CNISChooser::CNISChooser() : mServices(&gDefaultServices), mSeed(kRandomInitialSeed) {}

CNISChooser& CNISChooser::Get()
{
    static CNISChooser chooser;
    return chooser;
}

void CNISChooser::SetServices(NISChooserServices* services)
{
    mServices = services != nullptr ? services : &gDefaultServices;
}

void CNISChooser::Reset()
{
    // Build returns at once while rows exist, so clearing them is what allows a rebuild. The
    // services pointer is kept.
    mRows.clear();
    mArrestLocation = 5;
    mRefused = 0;
    mSeed = kRandomInitialSeed;
}

const std::vector<CNISChooser::Entry>& CNISChooser::Row(int kind) const
{
    // An out-of-range kind yields the shared empty row, so callers can loop over the result
    // without checking the kind first.
    return kind >= 0 && kind < int(mRows.size()) ? mRows[size_t(kind)] : gEmptyRow;
}

void CNISChooser::Build()
{
    if (!mRows.empty())
        return;
    // Sizing the rows even for an empty catalogue marks the table as built. 9 contexts give 13
    // rows, 20 give 20.
    mRows.resize(size_t(std::max(ICEContextList::Count(), kMinimumRows)));
    for (int i = 0; i < NISCatalogue::Count(); ++i) {
        const NISCatalogueRecord* r = NISCatalogue::At(i);
        const uint32_t key = Attrib::StringToLowerCaseKey(r->name.c_str());
        NISAttributes a;
        if (!mServices->ReadAttributes(key, &a))
            continue;
        // The range tests must come first because they guard the indexing. With 13 rows a kind of
        // 13 is refused, as is the 65th scene of any row.
        if (a.kind < 0 || a.kind >= int(mRows.size()) || mRows[size_t(a.kind)].size() >= size_t(kRowCapacity)) {
            ++mRefused;
            host::DebugOutput("nightrun: cut-scene chooser row full or kind outside the table; scene left out\n");
            continue;
        }
        mRows[size_t(a.kind)].push_back(Entry{key, r->name});
    }
}

int CNISChooser::CategoryIndex(const char* name)
{
    if (name == nullptr)
        return 10;
    // A context of the given name wins over the two fixed names below.
    const int number = ICEContextList::FindNumberByName(name);
    if (number >= 0)
        return number;
    if (std::string(name) == "Intro")
        return 2;
    if (std::string(name) == "FinishCam")
        return 1;
    return 10;
}

bool CNISChooser::AllowsMode(int availability, bool online)
{
    if (availability == 0)
        return online;
    if (availability == 1)
        return !online;
    return true;
}

bool CNISChooser::Pick(const std::vector<const Entry*>& candidates, std::string* out)
{
    if (candidates.empty())
        return false;
    // An empty list returns before this draw and leaves the seed untouched. The same picks come
    // out again only if the seed, the candidates and their order are the same.
    const int i = bRandomWithSeed(int(candidates.size()), &mSeed);
    *out = candidates[size_t(i)]->name;
    return true;
}

std::string CNISChooser::ChooseFinish()
{
    // Without a race status, data value 1032 decides, and only 1 counts as won.
    const bool won = mServices->HasRaceStatus() ? mServices->PlayerWon() : mServices->DataValue1032() == 1;
    const bool online = mServices->IsOnline();
    std::vector<const Entry*> candidates;
    for (const Entry& e : Row(1)) {
        NISAttributes a;
        if (!mServices->ReadAttributes(e.collectionKey, &a))
            continue;
        if (a.enabled && a.finishOutcome == (won ? 0 : 1) && AllowsMode(a.onlineAvailability, online))
            candidates.push_back(&e);
    }
    std::string out;
    return Pick(candidates, &out) ? out : std::string();
}

std::string CNISChooser::ChooseIntro()
{
    int t = 0, s = 0;
    if (!mServices->GetRace(&t, &s))
        return {};
    int w = 9;
    // w is the raceType an intro must carry. Type 3 asks for 7 on the lap after the last and 8
    // before it; a type without its own case goes by s, so t = 1 with s = 2 asks for 1.
    switch (t) {
    case 2: w = 3; break;
    case 3: w = mServices->PlayerOnFinalLapPlusOne() ? 7 : 8; break;
    case 4: w = 5; break;
    case 5: w = 4; break;
    case 6: case 7: case 8: case 9: w = 6; break;
    default: w = s == 1 ? 0 : s == 2 ? 1 : s == 3 ? 2 : 9; break;
    }
    const bool online = mServices->IsOnline();
    std::vector<const Entry*> candidates;
    for (const Entry& e : Row(2)) {
        NISAttributes a;
        if (!mServices->ReadAttributes(e.collectionKey, &a) || !a.enabled)
            continue;
        if (!online) {
            if (a.raceType == w && a.onlineAvailability != 0)
                candidates.push_back(&e);
        } else if (a.onlineAvailability != 1) {
            // Online only the first such entry counts.
            if (t != 3 || a.raceType == w)
                candidates.push_back(&e);
            // The loop ends here even if the entry was not taken, which leaves the list empty for
            // type 3 with another raceType.
            break;
        }
    }
    std::string out;
    return Pick(candidates, &out) ? out : std::string();
}

std::string CNISChooser::ChooseArrestScene()
{
    // Mode 5 has one fixed scene, so neither the table nor the seed is touched.
    if (mServices->GameMode() == 5)
        return "SUVCauseway01";
    const std::string nearest = mServices->NearestArrestLocation();
    const bool online = mServices->IsOnline();
    std::vector<const Entry*> candidates;
    for (const Entry& e : Row(3)) {
        NISAttributes a;
        if (!mServices->ReadAttributes(e.collectionKey, &a))
            continue;
        if (a.enabled && a.arrestLocation == mArrestLocation && AllowsMode(a.onlineAvailability, online) &&
            a.placementName == nearest)
            candidates.push_back(&e);
    }
    std::string out;
    return Pick(candidates, &out) ? out : std::string();
}

std::string CNISChooser::FirstEnabled(int kind)
{
    // The first enabled scene in catalogue order wins, with no draw and no check of the online
    // mode.
    for (const Entry& e : Row(kind)) {
        NISAttributes a;
        if (mServices->ReadAttributes(e.collectionKey, &a) && a.enabled)
            return e.name;
    }
    return {};
}

std::string CNISChooser::Choose(int kind, const char* defaultName)
{
    const bool online = mServices->IsOnline();
    // Online play ignores the default name and looks up "auto" instead.
    const std::string text = online ? std::string("auto") : std::string(defaultName != nullptr ? defaultName : "");
    std::string result = online ? std::string() : text;
    if (!NISCatalogue::Contains(text.c_str()) && !Row(kind).empty()) {
        switch (kind) {
        case 1: result = ChooseFinish(); break;
        case 2: result = ChooseIntro(); break;
        case 3: result = ChooseArrestScene(); break;
        default: result = FirstEnabled(kind); break;
        }
    }
    // An empty result falls back to the text: online without a candidate gives "auto", offline
    // without a candidate or a default name gives "<NULL>".
    if (!result.empty())
        return result;
    if (!text.empty())
        return text;
    return "<NULL>";
}
