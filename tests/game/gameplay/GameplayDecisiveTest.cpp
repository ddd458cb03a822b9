// The gameplay foundation driven as a whole: a written "GLOBAL\GAMEPLAY.BIN" with the resident
// pack "gpcore" and streamed packs of different sizes and slot flags, booted by the real
// GManager; seeded random sequences of pack loads and unloads, entering and leaving gameplay,
// state changes (direct, queued, and from Lua handlers that keep script state), timers,
// statistics, flags, zone keys, object-state spans, saves and restores, and corrupted blocks.
// After every step the manager is compared with a plain model of what it must hold: every live
// instance found by its key (and nothing else), its connections inside its pack's block and
// pointing at the live instances its record names, each activity's state and table, the trigger
// that activities switch on, the timers, statistics, challenges, flags, zone keys and spans; each
// saved block is parsed against the model; a restored block (also into a freshly made manager)
// gives back the saved state and saves to an equal block; a corrupted block is refused and changes
// nothing.
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/crypto/MD5.h"
#include "game/core/file/bFile.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/manager/GStateBlock.h"
#include "game/script/LuaHeap.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessages.h"
#include "game/script/TablePacking.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using nrtools::GameplayRecord;

// The same function keys records and attributes: CheckConnections passes link attribute names
// through it as well.
uint32_t GdKey(const std::string& name) { return nrtools::GameplayRecordKey(name); }

// ---------------------------------------------------------------- the data set

GameplayRecord GdRecord(const std::string& name, const std::string& parent, uint8_t kind, bool isTemplate = false)
{
    // The kind decides whether a record can become an instance: kind 0 and templates make none
    // (see GdModel::MakesInstance). The parent is given by name and may be empty.
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    r.kind = kind;
    r.isTemplate = isTemplate;
    return r;
}

GameplayRecord GdState(const std::string& name, const std::string& stateName, const std::string& templateRef)
{
    // The "Name" text is what the state reports as its name, and it must match the entry in
    // kGdActivities. The template reference ties the state to the activity's template, not to the
    // activity itself.
    GameplayRecord r = GdRecord(name, "state", 3);
    r.texts.push_back({"Name", stateName});
    r.keyLinks.push_back({"templateref", {templateRef}, false});
    return r;
}

GameplayRecord GdHandler(const std::string& name, const std::string& state, const std::string& owner,
                         const char* messageType, const std::string& body)
{
    // Ties a Lua body to one state, one owning template and one message type. The message type is
    // a 32-bit hash kept in a signed attribute, so the cast keeps the bits and the value may come
    // out negative.
    GameplayRecord r = GdRecord(name, "messagehandler", 2);
    r.keyLinks.push_back({"stateref", {state}, false});
    r.keyLinks.push_back({"handler_owner", {owner}, false});
    r.ints.push_back({"MessageType", int32_t(UCrc32::HashString(messageType))});
    char function[16];
    // The function is named after the record's key, which keeps the handlers' global names apart.
    // The name takes ten characters and its terminator, so it fits the sixteen bytes.
    std::snprintf(function, sizeof function, "h_%08X", GdKey(name));
    std::string error;
    // The chunk defines the function and does not run its body. The body finds the activity's kept
    // table in its third parameter, t.
    r.bytes.push_back({"bytecode", nrtools::CompileLuaChunk(std::string("function ") + function +
                                                                 "(instance, message, t) " + body + " end",
                                                             name, &error)});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a record.
    EXPECT_TRUE(error.empty()) << error;
    return r;
}

// One pack of the data set with the slot flags the race database would give it.
struct GdPackDef {
    // The pack's name is also the prefix of its records' names by convention, but the model looks
    // a record's pack up in these lists and does not parse the name.
    std::string name;
    uint32_t slotFlags;
    std::vector<GameplayRecord> records;
};

// The activities the model knows, with what their Lua handlers do.
enum GdActivityId { kGdRoam = 0, kGdRace = 1, kGdPatrol = 2, kGdActivityCount = 3 };

// The data set in three forms: by pack for the model, as one flat list for the attribute class and
// for record lookups, and as the file image that the manager boots from.
struct GdData {
    std::vector<GdPackDef> packs;
    std::vector<GameplayRecord> all;
    std::vector<uint8_t> image;

    GdData()
    {
        // ---- gpcore: the templates, a marker, the gate, the persistent auto-started roam activity
        // with three states and four handlers, the milestone records, other kinds.
        std::vector<GameplayRecord> core;
        // The base templates carry no pack prefix. They serve as parents, and being templates they
        // must not be found as instances.
        for (const char* t : {"activity", "messagehandler", "state", "character", "trigger", "marker",
                              "mission_constraint", "track_layout"})
            core.push_back(GdRecord(t, "", 0, true));
        GameplayRecord grid = GdRecord("markers/grid_template", "marker", 0, true);
        // The link sits on the template, so every grid marker below it inherits a connection to
        // the home marker. CheckConnections finds it by walking up the parents.
        grid.keyLinks.push_back({"Anchor", {"gpcore/markers/home"}, false});
        core.push_back(grid);
        core.push_back(GdRecord("gpcore/markers/home", "marker", 5));
        GameplayRecord gate = GdRecord("gpcore/triggers/gate", "trigger", 6);
        gate.keyLinks.push_back({"Target", {"gpcore/markers/home"}, false});
        core.push_back(gate);
        core.push_back(GdRecord("gpcore/acts/roam_t", "activity", 0, true));
        GameplayRecord roam = GdRecord("gpcore/acts/roam", "gpcore/acts/roam_t", 1);
        roam.bools.push_back({"0x883C65E3", true}); // AutoStart
        roam.bools.push_back({"Persistent", true});
        // A child link to the gate is what makes the activity switch the trigger on while it runs.
        // The race in ev_b has the same child, so the gate's count can reach 2.
        roam.children = {"gpcore/triggers/gate"};
        core.push_back(roam);
        core.push_back(GdState("gpcore/roam/initial", "initial", "gpcore/acts/roam_t"));
        core.push_back(GdState("gpcore/roam/cruise", "cruise", "gpcore/acts/roam_t"));
        core.push_back(GdState("gpcore/roam/done", "done", "gpcore/acts/roam_t"));
        // The handler bodies are mirrored by hand in GdModel::Dispatch. A change to a field name,
        // a modulus or a target state here needs the same change there.
        core.push_back(GdHandler("gpcore/roam/h_init", "gpcore/roam/initial", "gpcore/acts/roam_t", "MStateEnter",
                                 "t.inits = (t.inits or 0) + 1"));
        // Laps 3, 6 and so on ask for "done" from inside the handler. The model queues that
        // change, so it takes effect when the events are drained and not in the middle of this
        // handler.
        core.push_back(GdHandler("gpcore/roam/h_cruise", "gpcore/roam/cruise", "gpcore/acts/roam_t", "MStateEnter",
                                 "t.laps = (t.laps or 0) + 1 if t.laps % 3 == 0 then ChangeState('done') end"));
        core.push_back(GdHandler("gpcore/roam/h_leave", "gpcore/roam/cruise", "gpcore/acts/roam_t", "MStateExit",
                                 "t.exits = (t.exits or 0) + 1"));
        core.push_back(GdHandler("gpcore/roam/h_done", "gpcore/roam/done", "gpcore/acts/roam_t", "MStateEnter",
                                 "t.dones = (t.dones or 0) + 1"));
        GameplayRecord milestones = GdRecord("0x1D975142", "", 0); // "milestones"
        milestones.children = {"gpcore/ms/cops", "gpcore/ms/evade", "gpcore/ms/bounty"};
        core.push_back(milestones);
        core.push_back(GdRecord("0xA3D34781", "", 0, true)); // "milestone"
        const std::pair<const char*, const char*> challenges[] = {
            {"gpcore/ms/cops", "cops_destroyed"}, {"gpcore/ms/evade", "pursuit_evasion_time"}, {"gpcore/ms/bounty", "bounty_in_pursuit"}};
        // The groups run 3, 4, 5 in the order of this table. GdModel::ResetSaved counts the same
        // way, so the two lists must keep the same order.
        int group = 3;
        for (const auto& [name, stat] : challenges) {
            GameplayRecord c = GdRecord(name, "0xA3D34781", 0);
            c.texts.push_back({"0x704F72E8", stat});
            c.ints.push_back({"0x6CE23062", group++});
            core.push_back(c);
        }
        core.push_back(GdRecord("gpcore/chars/driver", "character", 4));
        core.push_back(GdRecord("gpcore/mission/keep", "mission_constraint", 7));
        core.push_back(GdRecord("gpcore/layouts/loop", "track_layout", 8));

        // ---- ev_a (slot 0): characters and a trigger naming gpcore's marker and ev_b's marker.
        std::vector<GameplayRecord> a;
        a.push_back(GdRecord("ev_a/chars/rival", "character", 4));
        a.push_back(GdRecord("ev_a/chars/boss", "character", 4));
        GameplayRecord start = GdRecord("ev_a/triggers/start", "trigger", 6);
        start.keyLinks.push_back({"Target", {"gpcore/markers/home"}, false});
        // A list across three packs. A target whose pack is not loaded makes no connection, but
        // the others keep their index: with ev_b absent the rival stays at index 1 and the roam
        // activity at 2.
        start.keyLinks.push_back({"Finish", {"ev_b/grid/m1", "ev_a/chars/rival", "gpcore/acts/roam"}, true});
        a.push_back(start);
        a.push_back(GdRecord("ev_a/chars/unused", "character", 4, true));

        // ---- ev_b (slot 2): grid markers linked to each other and to other packs, the
        // non-persistent race activity (its own template, states and handlers) that also switches
        // the gate.
        std::vector<GameplayRecord> b;
        GameplayRecord m1 = GdRecord("ev_b/grid/m1", "markers/grid_template", 5);
        m1.keyLinks.push_back({"NextMarker", {"ev_b/grid/m2"}, false});
        // Targets in ev_b itself, in ev_a and in ev_c, so that loading or evicting any of those
        // packs has to relink a marker that was already there.
        m1.keyLinks.push_back({"Waypoints", {"ev_b/grid/m2", "ev_b/grid/m3", "ev_a/chars/rival", "ev_c/route/p3"}, true});
        // The second child uses a backslash. A child's connection is keyed by the last part of its
        // path after either separator, here "m3x".
        m1.children = {"ev_b/grid/m2", "ev_b/grid/sub\\m3x", "ev_a/chars/boss"};
        b.push_back(m1);
        b.push_back(GdRecord("ev_b/grid/m2", "markers/grid_template", 5));
        b.push_back(GdRecord("ev_b/grid/m3", "markers/grid_template", 5));
        b.push_back(GdRecord("ev_b/grid/sub\\m3x", "marker", 5));
        b.push_back(GdRecord("ev_b/race_t", "activity", 0, true));
        GameplayRecord race = GdRecord("ev_b/race", "ev_b/race_t", 1);
        // The activity names the gate in another pack and a marker in its own, so its connections
        // cross the pack border in the direction of the resident pack.
        race.children = {"gpcore/triggers/gate", "ev_b/grid/m1"};
        b.push_back(race);
        b.push_back(GdState("ev_b/s/initial", "initial", "ev_b/race_t"));
        b.push_back(GdState("ev_b/s/lap", "lap", "ev_b/race_t"));
        b.push_back(GdState("ev_b/s/done", "done", "ev_b/race_t"));
        b.push_back(GdHandler("ev_b/h/init", "ev_b/s/initial", "ev_b/race_t", "MStateEnter",
                              "t.n = (t.n or 0) + 1 ChangeState('lap')"));
        b.push_back(GdHandler("ev_b/h/lap", "ev_b/s/lap", "ev_b/race_t", "MStateEnter",
                              "t.laps = (t.laps or 0) + 1 if t.laps % 2 == 0 then ChangeState('done') end"));

        // ---- ev_c (slot 3, the largest): a route of markers with long key lists.
        std::vector<GameplayRecord> c;
        // Each marker names the next twelve around the ring of 24: p20 lists p21, p22, p23 and
        // then p0 to p8. With twelve steps at most, no marker reaches itself.
        for (int i = 0; i < 24; ++i) {
            GameplayRecord m = GdRecord("ev_c/route/p" + std::to_string(i), "marker", 5);
            GameplayRecord::KeyLink list{"Route", {}, true};
            for (int j = 0; j < 12; ++j)
                list.targets.push_back("ev_c/route/p" + std::to_string((i + j + 1) % 24));
            m.keyLinks.push_back(list);
            // Texts of 40 to 63 characters, so the records differ in size.
            m.texts.push_back({"Description", std::string(40 + i, 'd')});
            c.push_back(m);
        }
        c.push_back(GdRecord("ev_c/layout", "track_layout", 8));

        // ---- ev_d (flags 8 and 0x10: slot 3, competing with ev_c): a small layout.
        std::vector<GameplayRecord> d;
        GameplayRecord dm = GdRecord("ev_d/m", "marker", 5);
        // The first target lies in ev_c, which shares slot 3 with this pack, so the two are not
        // loaded together. The link is left with its second target, still under index 1.
        dm.keyLinks.push_back({"Target", {"ev_c/route/p0", "gpcore/markers/home"}, true});
        d.push_back(dm);
        d.push_back(GdRecord("ev_d/keep", "mission_constraint", 7));

        // ---- ev_e (slot 0, competing with ev_a): an auto-started non-persistent patrol.
        std::vector<GameplayRecord> e;
        e.push_back(GdRecord("ev_e/patrol_t", "activity", 0, true));
        GameplayRecord patrol = GdRecord("ev_e/patrol", "ev_e/patrol_t", 1);
        // AutoStart takes effect when gameplay is entered. If this pack is streamed in while
        // gameplay runs, the patrol is built but stays stopped until something starts it.
        patrol.bools.push_back({"0x883C65E3", true});
        e.push_back(patrol);
        e.push_back(GdState("ev_e/s/initial", "initial", "ev_e/patrol_t"));
        e.push_back(GdState("ev_e/s/alert", "alert", "ev_e/patrol_t"));
        e.push_back(GdHandler("ev_e/h/init", "ev_e/s/initial", "ev_e/patrol_t", "MStateEnter",
                              "t.seen = (t.seen or 0) + 1"));

        // ---- ev_z: no slot flag, never streamed.
        std::vector<GameplayRecord> z;
        // With flags of 0 no slot is found for the pack, so each request to load it must change
        // nothing.
        z.push_back(GdRecord("ev_z/m", "marker", 5));

        // The order of the packs is the order in which the model builds and destroys them on
        // entering and leaving gameplay.
        packs = {{"gpcore", GVaultPack::kResident, core}, {"ev_a", GVaultPack::kSlot0, a},
                 {"ev_b", GVaultPack::kSlot2, b},         {"ev_c", GVaultPack::kSlot3, c},
                 {"ev_d", GVaultPack::kSlot3 | GVaultPack::kSlot2, d},
                 {"ev_e", GVaultPack::kSlot0, e},         {"ev_z", 0, z}};
        std::vector<nrtools::GameplayPack> written;
        for (const GdPackDef& p : packs) {
            all.insert(all.end(), p.records.begin(), p.records.end());
            written.push_back({p.name, nrtools::WriteGameplayVault(p.name, p.records)});
        }
        // Must come after every vault is written, since the image holds them all.
        image = nrtools::WriteGameplayImage(written);
    }
};

// ---------------------------------------------------------------- the model

using GdTable = std::map<std::string, double>;

// An activity's saved record as the store keeps it.
struct GdSavedRecord {
    // An empty string means that no state was saved. "?" from DecodeRecord marks a hash that
    // matches none of the activity's states, so a comparison with the model fails.
    std::string state; // "" none
    bool active = false;
    bool done = false;
    GdTable table; // empty for a "done" record
};

// The live side of one activity. "ready" says that its Lua table exists in the registry, which is
// separate from "active": a stopped activity keeps its table and its state, and a rebuilt one can
// hold a state without a table.
struct GdActivityModel {
    bool live = false;
    bool active = false;
    bool ready = false;
    std::string state;
    GdTable table;
};

// The defaults are those of a slot not used so far, with a period of 1. A killed timer differs
// from it: its period is 0 and its name, key and elapsed time stay. CheckSaved compares idle slots
// too, so this matters.
struct GdTimerModel {
    float period = 1.0f;
    bool active = false;
    float elapsed = 0.0f;
    uint32_t key = 0;
    std::string name;
};

// A value of -1 means nothing was reported yet. Bit 0 of the flags says that a higher value is
// better, bit 1 that the statistic can be reset.
struct GdStatModel {
    float value = -1.0f;
    float best = -1.0f;
    uint32_t flags = 0;
};

// State 2 is a challenge that can still be met and 3 one that has been met. Report moves it from 2
// to 3 and does not move it back.
struct GdChallengeModel {
    uint32_t statKey = 0;
    uint8_t state = 2;
    uint8_t flags = 0;
    uint16_t group = 0;
    float target = 0.0f;
    float achieved = 0.0f;
};

// Everything the manager keeps that a state block carries, plus the live side.
struct GdSaved {
    // Saved spans and temporary ones are kept apart: those here travel in the state block, while
    // GdModel::tempSpans and tempRecords are dropped by a restore and on leaving gameplay.
    std::map<uint32_t, std::vector<uint8_t>> userSpans; // saved user spans
    std::map<int, GdSavedRecord> records;                // saved activity records (persistent)
    GdTimerModel timers[8];
    std::map<uint32_t, GdStatModel> stats;
    std::map<uint32_t, GdChallengeModel> challenges;
    uint8_t flags[64] = {};
    // The default start key first, then the alternate one.
    uint32_t zone[2] = {0, 0};
};

struct GdStatDef {
    const char* name;
    int32_t mode;
    uint8_t resettable;
    int32_t hud;
};
// The evasion time is the one statistic of mode 2, for which a lower value is better.
const GdStatDef kGdStats[] = {
    {"cops_destroyed", 0, 1, 3}, {"pursuit_evasion_time", 2, 0, 5}, {"bounty_in_pursuit", 0, 1, 0}, {"speedtrap_speed", 0, 0, 1}};

// Ten different timers compete for eight slots, so SetTimer can run out of room. The two long
// names agree in their first 18 characters, "a_very_long_timer_", which is all that is kept, so
// they name the same timer.
const char* const kGdTimerNames[] = {"lap", "split", "hurry", "countdown", "a_very_long_timer_name_indeed",
                                     "a_very_long_timer_name_again", "t6", "t7", "t8", "t9", "t10"};

// The states and their records are parallel lists: entry i of one belongs to entry i of the other,
// and StateRecord relies on it.
struct GdActivityDef {
    const char* record;
    const char* pack;
    bool persistent;
    bool autoStart;
    std::vector<std::string> states; // state names
    std::vector<std::string> stateRecords;
};
// The rows must follow the order of GdActivityId, since the activity ids are used as indices here
// and in GdModel::acts.
const GdActivityDef kGdActivities[kGdActivityCount] = {
    {"gpcore/acts/roam", "gpcore", true, true, {"initial", "cruise", "done"},
     {"gpcore/roam/initial", "gpcore/roam/cruise", "gpcore/roam/done"}},
    {"ev_b/race", "ev_b", false, false, {"initial", "lap", "done"}, {"ev_b/s/initial", "ev_b/s/lap", "ev_b/s/done"}},
    {"ev_e/patrol", "ev_e", false, true, {"initial", "alert"}, {"ev_e/s/initial", "ev_e/s/alert"}},
};

class GdModel {
public:
    // The defaults must be filled before ResetSaved copies them. Mode 0 and resettable give flags
    // 3 for "cops_destroyed"; mode 2 and not resettable give 0 for "pursuit_evasion_time".
    explicit GdModel(const GdData& data) : mDataSet(&data)
    {
        for (const GdStatDef& d : kGdStats) {
            GdStatModel s;
            s.flags = (d.mode != 2 ? 1u : 0u) | (d.resettable ? 2u : 0u);
            mStatDefaults[Attrib::StringToKey(d.name)] = s;
        }
        ResetSaved();
        loaded.insert("gpcore");
    }

    const GdData* mDataSet;
    // The names of the loaded packs. The resident pack is in it from the constructor on and takes
    // no slot.
    std::set<std::string> loaded;
    // Empty for a free slot. Index 1 stays empty, as SlotFor gives out 0, 2 and 3.
    std::string slotOccupant[4];
    bool inGameplay = false;
    GdActivityModel acts[kGdActivityCount];
    // How many running activities hold the gate on. The trigger is expected to be enabled while
    // this is above 0.
    int gateCount = 0;
    GdSaved saved;
    std::map<uint32_t, std::vector<uint8_t>> tempSpans; // temporary user spans
    std::map<int, GdSavedRecord> tempRecords;             // temporary activity records
    // Not part of a state block: neither a reset nor a restore changes it, and it starts again
    // from 0 with a new model.
    uint32_t timerExpiries = 0;
    // Stands for the event queue. Order matters: changes fire first in, first out, and those asked
    // for by a handler go to the end.
    std::deque<std::pair<int, std::string>> pending; // queued state changes
    std::map<uint32_t, GdStatModel> mStatDefaults;
    std::map<std::string, int> tally; // what the run went through

    static uint32_t StatFlags(uint32_t key, const std::map<uint32_t, GdStatModel>& defs)
    {
        auto it = defs.find(key);
        return it != defs.end() ? it->second.flags : 0;
    }

    // The manager's Reset as far as the block carries it.
    void ResetSaved()
    {
        // Brings back the state of a newly booted manager. The live activities and the packs are
        // left alone.
        saved.userSpans.clear();
        saved.records.clear();
        tempSpans.clear();
        tempRecords.clear();
        for (GdTimerModel& t : saved.timers)
            t = GdTimerModel{};
        saved.stats = mStatDefaults;
        saved.challenges.clear();
        int group = 3;
        for (const char* c : {"gpcore/ms/cops", "gpcore/ms/evade", "gpcore/ms/bounty"}) {
            GdChallengeModel m;
            const char* stat = c == std::string("gpcore/ms/cops")    ? "cops_destroyed"
                               : c == std::string("gpcore/ms/evade") ? "pursuit_evasion_time"
                                                                     : "bounty_in_pursuit";
            m.statKey = Attrib::StringToKey(stat);
            m.group = uint16_t(group++);
            // A challenge copies just the direction bit of its statistic: 1 for "cops_destroyed"
            // with flags 3, and 0 for the evasion time.
            m.flags = uint8_t(StatFlags(m.statKey, mStatDefaults) & 1u);
            saved.challenges[GdKey(c)] = m;
        }
        std::memset(saved.flags, 0, sizeof saved.flags);
        saved.zone[0] = saved.zone[1] = 0;
    }

    // ---- packs and instances ----
    const GdPackDef* Pack(const std::string& name) const
    {
        for (const GdPackDef& p : mDataSet->packs)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    const GameplayRecord* Record(const std::string& name) const
    {
        for (const GameplayRecord& r : mDataSet->all)
            if (r.name == name)
                return &r;
        return nullptr;
    }
    std::string PackOf(const std::string& record) const
    {
        for (const GdPackDef& p : mDataSet->packs)
            for (const GameplayRecord& r : p.records)
                if (r.name == record)
                    return p.name;
        return "";
    }
    // Kinds and instance types are numbered differently. Kinds 1 to 8 are mostly one above the
    // type, but 5 and 6 are crossed: a marker of kind 5 is type 5 and a trigger of kind 6 is type
    // 4.
    static int TypeOfKind(uint8_t kind)
    {
        static const int types[9] = {-1, 0, 1, 2, 3, 5, 4, 6, 7};
        return kind <= 8 ? types[kind] : -1;
    }
    // A record becomes an instance: its kind is set and it is no template.
    static bool MakesInstance(const GameplayRecord& r) { return r.kind != 0 && !r.isTemplate; }
    // Being loaded is not enough: outside gameplay no record has an instance. An unknown name
    // gives an empty pack name, which is not among the loaded ones.
    bool IsLive(const std::string& record) const
    {
        if (!inGameplay)
            return false;
        const GameplayRecord* r = Record(record);
        return r != nullptr && MakesInstance(*r) && loaded.count(PackOf(record)) != 0;
    }
    // A collection of the gameplay class exists (any record of a loaded pack).
    bool CollectionExists(uint32_t key) const
    {
        // Unlike IsLive this counts templates and does not ask for gameplay, because a start key
        // names a collection and not an instance.
        for (const GdPackDef& p : mDataSet->packs)
            if (loaded.count(p.name))
                for (const GameplayRecord& r : p.records)
                    if (GdKey(r.name) == key)
                        return true;
        return false;
    }

    // ---- activities ----
    int ActivityOfPack(const std::string& pack, int from) const
    {
        for (int i = from; i < kGdActivityCount; ++i)
            if (pack == kGdActivities[i].pack)
                return i;
        return -1;
    }
    // The choice decides what survives: a persistent activity's record goes into the state block,
    // another's into the temporary store.
    std::map<int, GdSavedRecord>& StoreOf(int a) { return kGdActivities[a].persistent ? saved.records : tempRecords; }
    const GdSavedRecord* FindRecord(int a) const
    {
        // Save frees the old record before it writes a new one, so at most one of the two stores
        // has an entry for an activity.
        auto s = saved.records.find(a);
        if (s != saved.records.end())
            return &s->second;
        auto t = tempRecords.find(a);
        return t != tempRecords.end() ? &t->second : nullptr;
    }
    void FreeRecord(int a)
    {
        saved.records.erase(a);
        tempRecords.erase(a);
    }
    // Brings back what a record holds. Callers that run inside a handler pass false, because the
    // activity is then already in its new state and the record would put the old one back.
    void Restore(int a, bool takeState)
    {
        const GdSavedRecord* r = FindRecord(a);
        if (r == nullptr)
            return;
        GdActivityModel& m = acts[a];
        if (takeState && !r->state.empty())
            m.state = r->state;
        // A record in "done" has no table, so the activity gets its state back but stays not
        // ready. Its next handler starts with an empty table.
        if (!r->done && !r->table.empty()) {
            m.table = r->table;
            m.ready = true;
        }
    }
    // Writes nothing when there is no table, so an older record stays as it is. SaveState keeps
    // the live table (drop false); destroying the activity drops it.
    void Save(int a, bool drop)
    {
        GdActivityModel& m = acts[a];
        if (!m.ready)
            return;
        GdSavedRecord r;
        r.state = m.state;
        r.active = m.active;
        r.done = m.state == "done";
        if (!r.done)
            r.table = m.table;
        FreeRecord(a);
        StoreOf(a)[a] = r;
        if (drop) {
            m.ready = false;
            m.table.clear();
        }
    }
    // The record gives back state and table but not the running flag: a rebuilt activity is
    // stopped until Start is called on it.
    void Construct(int a)
    {
        acts[a] = GdActivityModel{};
        acts[a].live = true;
        Restore(a, true);
    }
    void Destroy(int a)
    {
        // The save comes before the stop so that the record still says the activity was running.
        // The other order would save it as stopped.
        if (kGdActivities[a].persistent)
            Save(a, true);
        Stop(a);
        acts[a].ready = false;
        acts[a].table.clear();
        // A non-persistent activity may have a record from an earlier SaveState. It must go, or a
        // later load of the pack would bring the old state back.
        if (!kGdActivities[a].persistent)
            FreeRecord(a);
        acts[a] = GdActivityModel{};
    }
    bool ConnectsGate(int a) const { return a == kGdRoam || a == kGdRace; }
    // A second start does nothing, so an activity adds to the gate's count once.
    void Start(int a)
    {
        GdActivityModel& m = acts[a];
        if (m.active)
            return;
        m.active = true;
        if (ConnectsGate(a) && IsLive("gpcore/triggers/gate"))
            ++gateCount;
        // An activity that already has a state goes on in it, without its enter handler running
        // again. One without a state asks for "initial" through the queue, so it has none until
        // the queue is drained.
        if (!m.state.empty())
            return;
        pending.push_back({a, "initial"});
    }
    void Stop(int a)
    {
        // State, table and record stay, so a later start goes on from here. While stopped the
        // activity can still change state, but Dispatch runs no handler for it.
        GdActivityModel& m = acts[a];
        if (!m.active)
            return;
        m.active = false;
        // The test for a count above 0 is needed on leaving gameplay. The resident pack is
        // destroyed first and zeroes the count; the race in ev_b is stopped after that, while
        // IsLive still reports the gate as live.
        if (ConnectsGate(a) && IsLive("gpcore/triggers/gate") && gateCount > 0)
            --gateCount;
    }
    // Goes further than Stop: table, record and state are dropped, so the next start begins again
    // from "initial". The instance itself stays.
    void Release(int a)
    {
        Stop(a);
        acts[a].ready = false;
        acts[a].table.clear();
        FreeRecord(a);
        acts[a].state.clear();
    }
    // What the handlers of the state do on entering or leaving it (only while the activity runs).
    void Dispatch(int a, bool enter)
    {
        GdActivityModel& m = acts[a];
        if (!m.active)
            return;
        const std::string& s = m.state;
        // What the first use of the table does: read it from the record if there is one, and count
        // as ready from then on even if the record gave nothing. The tally notes when the record
        // names another state, the case in which taking its state would undo the change under way.
        auto touch = [&]() {
            if (!m.ready) {
                const GdSavedRecord* r = FindRecord(a);
                if (r != nullptr && !r->state.empty() && r->state != m.state)
                    ++tally["handler runs while a saved record names another state"];
                Restore(a, false);
            }
            m.ready = true;
        };
        // A missing field starts at 0 in the map and becomes 1, just as "(t.x or 0) + 1" does in
        // Lua.
        auto bump = [&](const char* field) { return m.table[field] += 1.0; };
        if (a == kGdRoam) {
            if (enter && s == "initial") {
                touch();
                bump("inits");
            } else if (enter && s == "cruise") {
                touch();
                if (int(bump("laps")) % 3 == 0)
                    pending.push_back({a, "done"});
            } else if (!enter && s == "cruise") {
                // The exit handler runs before the new state is set, so the state name tested here
                // is still the old one.
                touch();
                bump("exits");
            } else if (enter && s == "done") {
                touch();
                bump("dones");
            }
        } else if (a == kGdRace) {
            if (enter && s == "initial") {
                touch();
                bump("n");
                pending.push_back({a, "lap"});
            } else if (enter && s == "lap") {
                touch();
                if (int(bump("laps")) % 2 == 0)
                    pending.push_back({a, "done"});
            }
        } else if (a == kGdPatrol && enter && s == "initial") {
            touch();
            bump("seen");
        }
    }
    // Brings a table-less activity up to date before comparing: if its record already names the
    // state asked for, no handler runs. Otherwise the old state is left, then the new one entered.
    void ChangeState(int a, const std::string& s)
    {
        GdActivityModel& m = acts[a];
        if (!m.ready)
            Restore(a, true);
        if (s == m.state)
            return;
        if (!m.state.empty())
            Dispatch(a, false);
        // The exit handler may have made no table, so the record is tried again. This must come
        // before the new state is set. For a roam rebuilt in "done" and sent to "cruise", both
        // restores give "done", and the assignment below then makes it "cruise".
        if (!m.ready)
            Restore(a, true);
        m.state = s;
        Dispatch(a, true);
    }
    // Fires queued changes, including those that handlers add on the way. A change whose activity
    // or state is gone is dropped. The bound ends the loop should two handlers keep asking for
    // each other's state.
    void Drain()
    {
        for (int guard = 0; !pending.empty() && guard < 1000; ++guard) {
            const auto [a, s] = pending.front();
            pending.pop_front();
            if (acts[a].live && IsLive(StateRecord(a, s)))
                ChangeState(a, s);
        }
    }
    static std::string StateRecord(int a, const std::string& s)
    {
        const GdActivityDef& d = kGdActivities[a];
        for (size_t i = 0; i < d.states.size(); ++i)
            if (d.states[i] == s)
                return d.stateRecords[i];
        return "";
    }

    // ---- packs ----
    void BuildPack(const std::string& pack)
    {
        // Builds the pack's activities without starting them. AutoStart is applied in Enter, after
        // all packs are built.
        for (int a = ActivityOfPack(pack, 0); a >= 0; a = ActivityOfPack(pack, a + 1))
            Construct(a);
    }
    void DestroyPack(const std::string& pack)
    {
        for (int a = ActivityOfPack(pack, 0); a >= 0; a = ActivityOfPack(pack, a + 1))
            if (acts[a].live)
                Destroy(a);
        // The gate goes with the resident pack, so its count goes too.
        if (pack == "gpcore")
            gateCount = 0;
    }
    // The order of the tests settles packs with several flags: ev_d has both 8 and 0x10 and goes
    // to slot 3.
    static int SlotFor(uint32_t flags)
    {
        if (flags & 8)
            return 3;
        if (flags & 0x10)
            return 2;
        if (flags & 4)
            return 0;
        return -1;
    }
    void UnloadPack(const std::string& pack)
    {
        if (!loaded.count(pack))
            return;
        // The activities are destroyed while the pack still counts as loaded, so IsLive answers
        // for the pack's own instances until they are gone.
        if (inGameplay)
            DestroyPack(pack);
        loaded.erase(pack);
        for (std::string& o : slotOccupant)
            if (o == pack)
                o.clear();
    }
    // The packs are taken in order, each evicting what it finds in its slot. A list of ev_a and
    // ev_e therefore ends with ev_e, both using slot 0. A pack that is loaded already is skipped
    // and keeps its activities as they are.
    void LoadPacks(const std::vector<std::string>& list)
    {
        for (const std::string& name : list) {
            if (loaded.count(name))
                continue;
            const int slot = SlotFor(Pack(name)->slotFlags);
            if (slot < 0)
                continue;
            if (!slotOccupant[slot].empty() && slotOccupant[slot] != name)
                UnloadPack(slotOccupant[slot]);
            slotOccupant[slot] = name;
            loaded.insert(name);
            if (inGameplay)
                BuildPack(name);
        }
    }
    void UnloadStreamedSlots(const std::vector<std::string>& pinned, uint32_t mask)
    {
        // Pairs each bit of the mask with its slot: a mask of 0x0C looks at slots 3 and 0 and
        // leaves slot 2. A pinned occupant stays even if its bit is set.
        const std::pair<uint32_t, int> order[] = {{0x10, 2}, {8, 3}, {4, 0}};
        for (const auto& [bit, slot] : order) {
            if ((mask & bit) == 0 || slotOccupant[slot].empty())
                continue;
            if (std::find(pinned.begin(), pinned.end(), slotOccupant[slot]) != pinned.end())
                continue;
            UnloadPack(slotOccupant[slot]);
            slotOccupant[slot].clear();
        }
    }
    void Enter()
    {
        inGameplay = true;
        gateCount = 0;
        // Every pack is built before the first activity starts. Starting in between would make the
        // result depend on the order of the packs.
        for (const GdPackDef& p : mDataSet->packs)
            if (loaded.count(p.name))
                BuildPack(p.name);
        for (int a = 0; a < kGdActivityCount; ++a)
            if (acts[a].live && kGdActivities[a].autoStart)
                Start(a);
    }
    // Persistent activities leave their record in the saved store as they are destroyed, and the
    // next Enter builds them from it. The temporary store is emptied last, taking user spans along
    // with it.
    void Exit()
    {
        for (const GdPackDef& p : mDataSet->packs)
            if (loaded.count(p.name))
                DestroyPack(p.name);
        tempSpans.clear();
        tempRecords.clear();
        inGameplay = false;
        gateCount = 0;
    }

    // ---- timers ----
    static std::string Cut(const char* name) { return std::string(name).substr(0, 18); }
    // A running timer of the same name starts over in its own slot. Otherwise the first idle slot
    // is taken, and with eight timers running the call fails and changes nothing.
    bool SetTimer(const char* name, float period)
    {
        const std::string cut = Cut(name);
        const uint32_t key = bStringHash(cut.c_str());
        for (GdTimerModel& t : saved.timers)
            if (t.active && t.key == key) {
                t.period = period;
                t.elapsed = 0.0f;
                return true;
            }
        for (GdTimerModel& t : saved.timers)
            if (!t.active) {
                t.name = cut;
                t.key = key;
                t.period = period;
                t.elapsed = 0.0f;
                t.active = true;
                return true;
            }
        return false;
    }
    // The name must be cut as in SetTimer, or a long one would hash to a different key and the
    // timer would not be found.
    void KillTimer(const char* name)
    {
        const uint32_t key = bStringHash(Cut(name).c_str());
        for (GdTimerModel& t : saved.timers)
            if (t.active && t.key == key) {
                t.active = false;
                t.period = 0.0f;
            }
    }
    void UpdateTimers(float dt)
    {
        for (GdTimerModel& t : saved.timers) {
            if (!t.active)
                continue;
            t.elapsed += dt;
            if (t.elapsed >= t.period) {
                // At most one expiry is counted for each update, and the rest is carried over.
                // With a period of 0.25 and a step of 1.0 the elapsed time becomes 1.0, then 0.75
                // after one expiry, and the next update starts from there.
                t.elapsed -= t.period;
                ++timerExpiries;
            }
        }
    }

    // ---- statistics ----
    void Report(const char* name, float value)
    {
        const uint32_t key = Attrib::StringToKey(name);
        auto it = saved.stats.find(key);
        if (it == saved.stats.end())
            return;
        GdStatModel& s = it->second;
        s.value = value;
        const bool hib = (s.flags & 1u) != 0;
        // The first report sets the best whatever its value; after that the direction bit decides.
        // A lower evasion time replaces the best, a lower count of cops does not.
        if (s.best == -1.0f || (hib ? value > s.best : value < s.best))
            s.best = value;
        for (auto& [ck, c] : saved.challenges) {
            (void)ck;
            if (c.statKey != key || c.state != 2)
                continue;
            // The difference is turned round where lower is better. With a target of 5 and a
            // report of 10, the cops challenge gets -5 and is met, while the evasion challenge
            // gets 5 and is not. Meeting the target exactly counts.
            float d = c.target - value;
            if ((c.flags & 1u) == 0)
                d = -d;
            if (d <= 0.0f)
                c.state = 3;
        }
    }
    void Increment(const char* name)
    {
        auto it = saved.stats.find(Attrib::StringToKey(name));
        if (it == saved.stats.end())
            return;
        // The first increment gives 1 and not 0, since -1 stands for no value. Going through
        // Report keeps the best value and the challenges in step.
        Report(name, it->second.value == -1.0f ? 1.0f : it->second.value + 1.0f);
    }

    // ---- spans ----
    uint32_t UserBytes() const
    {
        uint32_t n = 0;
        for (const auto* m : {&saved.userSpans, &tempSpans})
            for (const auto& [k, v] : *m) {
                (void)k;
                n += GObjectStateStore::SpanLength(uint32_t(v.size()));
            }
        return n;
    }
    // A key lives in one of the two stores, and the caller need not know which.
    void FreeSpan(uint32_t key)
    {
        saved.userSpans.erase(key);
        tempSpans.erase(key);
    }
};

// ---------------------------------------------------------------- the fixture

constexpr uint32_t kGdBlockBytes = GStateBlockLayout::kSaveGameBlockBytes;
constexpr const char* kGdFile = "GLOBAL\\GAMEPLAY.BIN";
// Few enough keys that a run comes back to the same one, so replacing, freeing and moving a span
// between the saved and the temporary store all happen.
const uint32_t kGdUserKeys[] = {0xD0000001u, 0xD0000002u, 0xD0000003u, 0xD0000004u, 0xD0000005u, 0xD0000006u,
                                0xD0000007u, 0xD0000008u, 0xD0000009u, 0xD000000Au, 0xD000000Bu, 0xD000000Cu};

uint32_t GdGetU32(const uint8_t* p)
{
    // Copied and not read through a cast pointer, since an offset into the bytes need not be
    // aligned for the type.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float GdGetF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
void GdPutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void GdRedigest(std::vector<uint8_t>& block, uint32_t length)
{
    // The digest fills the first 16 bytes and covers the rest up to the given length, which may be
    // shorter than the vector.
    MD5::Digest(block.data() + 16, length - 16, block.data());
}
// Where the first zone-menu key lies in a well-formed block (from its counts, as the layout
// says).
uint32_t GdZoneOffset(const std::vector<uint8_t>& b)
{
    // Follows the sections from the counts in the header. Without spans, and with 4 statistics, 3
    // challenges and no speed traps: 128 + 256 + 64 + 60 = 508, rounded up to 512, then 64 bytes
    // of flags, so the first key lies at 576 and the second at 592. A span of 20 bytes would add
    // 32, its 8-byte head and padding included.
    uint32_t pos = 128;
    for (uint32_t i = 0, n = GdGetU32(&b[24]); i < n; ++i)
        pos += (8 + GdGetU32(&b[pos + 4]) + 15) & ~15u;
    pos = (pos + 15) & ~15u;
    pos += 8 * 32 + GdGetU32(&b[32]) * 16 + GdGetU32(&b[36]) * 20;
    pos = (pos + 15) & ~15u;
    pos += GdGetU32(&b[40]) * 20;
    pos = (pos + 15) & ~15u;
    pos += 64;
    return (pos + 15) & ~15u;
}
// The block as a restore of it must save again: zone keys naming no collection are not taken.
std::vector<uint8_t> GdWithZoneKeys(std::vector<uint8_t> b, const uint32_t zone[2])
{
    // Works on its own copy of the block. The digest has to be made again, because the keys lie in
    // the part that it covers.
    const uint32_t at = GdZoneOffset(b);
    GdPutU32(&b[at], zone[0]);
    GdPutU32(&b[at + 16], zone[1]);
    GdRedigest(b, uint32_t(b.size()));
    return b;
}

// Holds what the manager needs around it: the files on disk, the event system, the attribute
// database and the script policy. The manager itself is made by each test.
class GameplayDecisiveTest : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        EventSys::Config config;
        config.allocator = &mEventAllocator;
        config.queueSize[0] = 0x10000;
        config.queueSize[1] = 1024;
        config.queueSize[2] = 1024;
        config.queueSize[3] = 1024;
        config.postOffice = 1;
        config.sequencerCapacity = 8;
        EventSequencer::Install();
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
        GameCore::Lua::RegisterScriptMessageTypes();
        mPrevious = Seam<IGameplay>::Install(&mGameplay);

        bFlushHandleCache();
        Write("GLOBAL/GAMEPLAY.BIN", mData.image);
        Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(mData.image));
        bFlushHandleCache();
        mDb = std::make_unique<attribtest::OwnDatabaseScope>();
        // The class is made from the records of all packs, not just the resident one, since the
        // streamed packs' records belong to the same class.
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 256, nrtools::GameplayAttributeTypes());
        nrtools::AddGameplayClass(w, mData.all);
        ASSERT_TRUE(mDb->Load(nrtools::WriteVaultPack({{"db", w.Build()}}))) << Attrib::GetLastVaultError();
    }

    void TearDown() override
    {
        // The manager goes first, while the database and the event system it works with still
        // exist. This also covers tests that end early or do not destroy it themselves.
        GManager::Destroy();
        mDb.reset();
        Seam<IGameplay>::Install(mPrevious);
        EventSys::Shutdown();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }

    // Boots a manager as the game does (file, loading buffers) with the statistics defined and a
    // script runtime; the race database's slot flags set on the packs.
    GManager* Boot()
    {
        // Gives back null when the file did not load; each caller asserts on it.
        GManager* m = GManager::Create(kGdFile);
        if (m == nullptr || !m->IsDataLoaded())
            return nullptr;
        std::vector<GStatDefinition> defs;
        for (const GdStatDef& d : kGdStats) {
            GStatDefinition s;
            s.key = Attrib::StringToKey(d.name);
            s.mode = d.mode;
            s.resettable = d.resettable;
            s.hudIndex = d.hud;
            defs.push_back(s);
        }
        m->GetStatTable().SetDefinitions(defs);
        m->Reset(); // the challenges take their statistics' flags
        m->AllocateLoadingBuffers();
        // The flags are added and not assigned, so those the manager has set stay. The resident
        // pack is left out, as it uses no slot.
        for (const GdPackDef& p : mData.packs)
            if (GVaultPack* pack = m->GetPacks().FindPack(p.name.c_str()))
                if (!pack->IsResident())
                    pack->flags |= p.slotFlags;
        // The runtime gets the address of a fixture member, which outlives the manager that
        // TearDown destroys.
        m->CreateScriptRuntime(&mPolicy);
        return m;
    }

    static void Drain()
    {
        // Pumps until nothing is left, so changes asked for by handlers fire too. The bound stops
        // a chain that would not end, and the comparison that follows would then show the
        // difference.
        for (int fired = 0; EventSys::Pump(3) && fired < 10000; ++fired) {
        }
    }

    GVaultPack* PackOf(GManager* m, const std::string& name) { return m->GetPacks().FindPack(name.c_str()); }

    // The activity's table as the registry holds it (read without creating it); nullopt when none.
    std::optional<GdTable> RegistryTable(GManager* m, const char* recordName)
    {
        // The table is stored in the registry under the activity's record name. Reading the field
        // does not create it, so a missing table can be told from an empty one. The stack height
        // is put back in both cases.
        lua_State* L = m->GetScriptRuntime()->GetState();
        const int top = lua_gettop(L);
        lua_getfield(L, LUA_REGISTRYINDEX, recordName);
        std::optional<GdTable> out;
        if (lua_istable(L, -1))
            out = ReadTable(L);
        lua_settop(L, top);
        return out;
    }
    static GdTable ReadTable(lua_State* L)
    {
        // Expects the table on top of the stack.
        GdTable t;
        const int at = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, at) != 0) {
            // The key's type is tested before lua_tostring, which would turn a number key into a
            // string in place and confuse lua_next. A key that is no string leaves a "?" entry,
            // which matches no model table.
            if (lua_type(L, -2) == LUA_TSTRING)
                t[lua_tostring(L, -2)] = lua_tonumber(L, -1);
            else
                t["?"] = -1.0;
            // Removes the value and leaves the key, which lua_next needs for its next step.
            lua_pop(L, 1);
        }
        return t;
    }
    // A saved activity record decoded (the table read back by the script bridge).
    std::optional<GdSavedRecord> DecodeRecord(GManager* m, const uint8_t* data, uint32_t size, bool persistent,
                                              const GdActivityDef& def)
    {
        // A record is a 4-byte hash of the state's name, 2 bytes of flags (1 running, 2 done), 2
        // bytes of table length, then the packed table. Too few bytes for the head or for the
        // stated length give no result.
        if (size < 8)
            return std::nullopt;
        GdSavedRecord r;
        const uint32_t hash = GdGetU32(data);
        uint16_t flags, length;
        std::memcpy(&flags, data + 4, 2);
        std::memcpy(&length, data + 6, 2);
        if (8u + length > size)
            return std::nullopt;
        r.active = (flags & 1u) != 0;
        r.done = (flags & 2u) != 0;
        // The name itself is not stored, so it is looked up by hashing the activity's own state
        // names. A hash of 0 means no state.
        if (hash != 0) {
            r.state = "?";
            for (const std::string& s : def.states)
                if (UCrc32::HashString(s.c_str()) == hash)
                    r.state = s;
        }
        if (length != 0) {
            lua_State* L = m->GetScriptRuntime()->GetState();
            const int top = lua_gettop(L);
            if (GameCore::Lua::UnpackTable(L, data + 8, length, !persistent) == 0)
                return std::nullopt;
            r.table = ReadTable(L);
            lua_settop(L, top);
        }
        return r;
    }

    // ---- the comparison after every step ----
    void Check(GManager* m, const GdModel& model, const std::string& step)
    {
        // An ASSERT that fails inside one of these calls ends that call alone, and the others
        // still run. The run loop therefore looks at HasFailure after each step.
        SCOPED_TRACE(step);
        CheckPacks(m, model);
        CheckInstances(m, model);
        CheckActivities(m, model);
        CheckSaved(m, model);
    }

    void CheckPacks(GManager* m, const GdModel& model)
    {
        ASSERT_EQ(m->IsInGameplay(), model.inGameplay);
        for (const GdPackDef& p : mData.packs) {
            GVaultPack* pack = PackOf(m, p.name);
            ASSERT_NE(pack, nullptr) << p.name;
            EXPECT_EQ(pack->IsLoaded(), model.loaded.count(p.name) != 0) << p.name;
            // The pin is a mark for the length of one UnloadStreamedSlots call. Left behind, it
            // would keep the pack from being unloaded by later calls.
            EXPECT_EQ(pack->flags & GVaultPack::kPinned, 0u) << p.name;
        }
        for (int s = 0; s < 4; ++s) {
            const GVaultPack* o = m->GetPacks().GetSlot(s).occupant;
            // A slot may still name an occupant that is not loaded; for the model that slot is
            // empty.
            const std::string name = o != nullptr && o->IsLoaded() ? o->name : "";
            EXPECT_EQ(name, model.slotOccupant[s]) << "slot " << s;
        }
    }

    // Whether the instance lies in its pack's block.
    static bool InBlock(const GVaultPack* pack, const void* p, size_t bytes)
    {
        // A pack without a block holds no instance. Otherwise the whole object has to lie inside,
        // not just its first byte.
        if (pack == nullptr || pack->instanceBlock == nullptr)
            return false;
        const uint8_t* b = pack->instanceBlock;
        const uint8_t* q = static_cast<const uint8_t*>(p);
        return q >= b && q + bytes <= b + pack->instanceBytes;
    }

    void CheckInstances(GManager* m, const GdModel& model)
    {
        const uint32_t shift = GInstanceShifts::GetConnectionShift();
        size_t live = 0;
        size_t perType[GRuntimeInstance::kNumTypes] = {};
        for (const GdPackDef& p : mData.packs) {
            const GVaultPack* pack = PackOf(m, p.name);
            for (const GameplayRecord& r : p.records) {
                const uint32_t key = GdKey(r.name);
                // Looks up every record of every pack, loaded or not. Templates, records without a
                // kind and records of unloaded packs must give null.
                GRuntimeInstance* in = m->FindInstance(key);
                if (!model.IsLive(r.name)) {
                    EXPECT_EQ(in, nullptr) << r.name << " is found but should not be";
                    continue;
                }
                ++live;
                const int type = GdModel::TypeOfKind(r.kind);
                ++perType[type];
                ASSERT_NE(in, nullptr) << r.name << " is not found by its key";
                EXPECT_EQ(in->GetKey(), key) << r.name;
                EXPECT_EQ(in->GetType(), type) << r.name;
                EXPECT_TRUE(in->IsRegistered()) << r.name;
                EXPECT_TRUE(in->IsLinked()) << r.name;
                EXPECT_EQ(GRuntimeInstance::Find(key, type), in) << r.name;
                EXPECT_TRUE(InBlock(pack, in, sizeof(GRuntimeInstance))) << r.name << " lies outside its pack's block";
                CheckConnections(m, model, r, in, pack, shift);
            }
        }
        // The lookups above prove that each expected instance is there; the equal count proves
        // that the table holds nothing more.
        EXPECT_EQ(m->GetInstanceTable().GetCount(), live);
        for (int t = 0; t < GRuntimeInstance::kNumTypes; ++t) {
            size_t n = 0;
            GRuntimeInstance* head = GRuntimeInstance::GetRingHead(t);
            // Walks the ring once and checks that each neighbour points back. The bound on n ends
            // the walk if a broken ring does not return to its head.
            for (GRuntimeInstance* at = head; at != nullptr && n <= live + 1;) {
                ++n;
                EXPECT_EQ(at->GetNext()->GetPrevious(), at);
                EXPECT_EQ(at->GetType(), t);
                at = at->GetNext();
                if (at == head)
                    break;
            }
            EXPECT_EQ(n, perType[t]) << "ring of type " << t;
        }
        // The gate: switched on while an activity that connects it runs.
        if (model.IsLive("gpcore/triggers/gate")) {
            // Compares the count as well as the switch, because with two activities running a
            // wrong count of 1 would still look enabled.
            auto* gate = static_cast<GTrigger*>(m->FindInstance(GdKey("gpcore/triggers/gate")));
            ASSERT_NE(gate, nullptr);
            EXPECT_EQ(gate->GetActivationCount(), model.gateCount);
            EXPECT_EQ(gate->IsEnabled(), model.gateCount > 0);
        }
    }

    // The connections the record must have: its key links (own, then ancestors') whose targets
    // live, and its children that live; each inside the block and pointing at the live instance.
    void CheckConnections(GManager* m, const GdModel& model, const GameplayRecord& r, GRuntimeInstance* in,
                          const GVaultPack* pack, uint32_t shift)
    {
        struct Want {
            uint32_t key;
            std::string target;
            uint32_t attribute;
            uint32_t index;
        };
        std::vector<Want> want;
        // The record's own links come first, then those of each ancestor: ev_b/grid/m1 adds the
        // Anchor of its template to its own. Children are read from the record itself and are not
        // inherited.
        for (const GameplayRecord* at = &r; at != nullptr; at = at->parent.empty() ? nullptr : model.Record(at->parent)) {
            for (const GameplayRecord::KeyLink& link : at->keyLinks) {
                const uint32_t attribute = GdKey(link.attribute);
                for (uint32_t i = 0; i < link.targets.size(); ++i)
                    if (model.IsLive(link.targets[i]))
                        want.push_back({((attribute >> shift) << 8) | (i & 0xFFu), link.targets[i], attribute, i});
            }
        }
        for (const std::string& child : r.children) {
            if (!model.IsLive(child))
                continue;
            // The child's key is made from its short name, as "gate" for "gpcore/triggers/gate",
            // with index 0.
            const size_t cut = child.find_last_of("/\\");
            const std::string shortName = cut == std::string::npos ? child : child.substr(cut + 1);
            const uint32_t hash = UCrc32::HashString(shortName.c_str());
            want.push_back({(hash >> shift) << 8, child, hash, 0});
        }
        // The exact count catches a connection left over from an unloaded pack, which the search
        // for wanted ones below would miss.
        ASSERT_EQ(in->GetConnectionCount(), want.size()) << r.name;
        const GConnection* list = in->GetConnections();
        if (want.empty())
            return;
        ASSERT_NE(list, nullptr) << r.name;
        EXPECT_TRUE(InBlock(pack, list, sizeof(GConnection) * want.size())) << r.name << ": its list lies outside its block";
        for (uint32_t i = 0; i + 1 < in->GetConnectionCount(); ++i)
            EXPECT_LE(list[i].key, list[i + 1].key) << r.name;
        // Each connection is tested twice: through the lookup by attribute and index, and by
        // scanning the list for the stored key and target.
        for (const Want& w : want) {
            GRuntimeInstance* target = m->FindInstance(GdKey(w.target));
            EXPECT_EQ(in->GetConnection(w.attribute, w.index), target) << r.name << " -> " << w.target;
            bool present = false;
            for (uint32_t i = 0; i < in->GetConnectionCount(); ++i)
                present = present || (list[i].key == w.key && list[i].target == target);
            EXPECT_TRUE(present) << r.name << " -> " << w.target;
            // The target is tested against the block of its own pack, which need not be the one
            // holding the list.
            EXPECT_TRUE(InBlock(PackOf(m, model.PackOf(w.target)), target, sizeof(GRuntimeInstance)))
                << r.name << " -> " << w.target << " points outside the target's block";
        }
    }

    void CheckActivities(GManager* m, const GdModel& model)
    {
        // Compares state, running flag and table. An activity that is not ready must have no table
        // in the registry at all, not merely an empty one.
        for (int a = 0; a < kGdActivityCount; ++a) {
            const GdActivityDef& def = kGdActivities[a];
            const GdActivityModel& want = model.acts[a];
            SCOPED_TRACE(def.record);
            auto* act = static_cast<GActivity*>(m->FindInstance(GdKey(def.record)));
            ASSERT_EQ(act != nullptr, want.live);
            if (act == nullptr)
                continue;
            EXPECT_EQ(act->IsActive(), want.active);
            EXPECT_EQ(act->IsScriptReady(), want.ready);
            const std::string state = act->GetCurrentState() != nullptr ? act->GetCurrentState()->GetName() : "";
            EXPECT_EQ(state, want.state);
            const std::optional<GdTable> table = RegistryTable(m, def.record);
            if (want.ready) {
                ASSERT_TRUE(table.has_value());
                EXPECT_EQ(*table, want.table);
            } else {
                EXPECT_FALSE(table.has_value());
            }
        }
    }

    // The saved side: spans (user and activity records), timers, statistics, challenges, flags.
    void CheckSaved(GManager* m, const GdModel& model)
    {
        GObjectStateStore& store = m->GetStateStore();
        for (bool savedIndex : {true, false}) {
            const auto& user = savedIndex ? model.saved.userSpans : model.tempSpans;
            const auto& records = savedIndex ? model.saved.records : model.tempRecords;
            // User spans and activity records share each index, so their sum must be its whole
            // count. A record left behind for an unloaded activity would show here.
            EXPECT_EQ(store.Count(savedIndex), user.size() + records.size()) << (savedIndex ? "saved" : "temporary");
            for (const auto& [key, bytes] : user) {
                uint32_t size = 0;
                const uint8_t* data = store.FindSpan(key, savedIndex, &size);
                ASSERT_NE(data, nullptr) << std::hex << key;
                ASSERT_EQ(size, bytes.size()) << std::hex << key;
                // The test for empty comes first, since an empty vector's data pointer may be null
                // and must not go to memcmp.
                EXPECT_TRUE(bytes.empty() || std::memcmp(data, bytes.data(), size) == 0) << std::hex << key;
            }
            for (const auto& [a, want] : records) {
                uint32_t size = 0;
                const uint8_t* data = store.FindSpan(GdKey(kGdActivities[a].record), savedIndex, &size);
                ASSERT_NE(data, nullptr) << kGdActivities[a].record;
                const std::optional<GdSavedRecord> got = DecodeRecord(m, data, size, kGdActivities[a].persistent, kGdActivities[a]);
                ASSERT_TRUE(got.has_value()) << kGdActivities[a].record;
                EXPECT_EQ(got->state, want.state) << kGdActivities[a].record;
                EXPECT_EQ(got->active, want.active) << kGdActivities[a].record;
                EXPECT_EQ(got->done, want.done) << kGdActivities[a].record;
                EXPECT_EQ(got->table, want.table) << kGdActivities[a].record;
            }
        }
        // All eight slots are compared, idle ones too, and the times exactly. That works because
        // the model makes the same float operations in the same order.
        for (int i = 0; i < 8; ++i) {
            const GScriptTimer& t = m->GetTimer(i);
            const GdTimerModel& w = model.saved.timers[i];
            EXPECT_EQ(t.active != 0, w.active) << "timer " << i;
            EXPECT_EQ(t.period, w.period) << "timer " << i;
            EXPECT_EQ(t.elapsed, w.elapsed) << "timer " << i;
            EXPECT_EQ(t.key, w.key) << "timer " << i;
            EXPECT_EQ(std::string(t.name), w.name) << "timer " << i;
        }
        EXPECT_EQ(m->GetTimerExpiryCount(), model.timerExpiries);
        const auto& stats = m->GetStatTable().Stats();
        EXPECT_EQ(stats.size(), model.saved.stats.size());
        for (const auto& [key, want] : model.saved.stats) {
            auto it = stats.find(key);
            ASSERT_NE(it, stats.end());
            EXPECT_EQ(it->second.value, want.value);
            EXPECT_EQ(it->second.best, want.best);
            EXPECT_EQ(it->second.flags, want.flags);
        }
        const auto& challenges = m->GetStatTable().Challenges();
        EXPECT_EQ(challenges.size(), model.saved.challenges.size());
        for (const MilestoneChallenge& c : challenges) {
            auto it = model.saved.challenges.find(c.challengeKey);
            ASSERT_NE(it, model.saved.challenges.end());
            EXPECT_EQ(c.statKey, it->second.statKey);
            EXPECT_EQ(c.state, it->second.state);
            EXPECT_EQ(c.flags, it->second.flags);
            EXPECT_EQ(c.group, it->second.group);
            EXPECT_EQ(c.target, it->second.target);
            EXPECT_EQ(c.achieved, it->second.achieved);
        }
        EXPECT_EQ(std::memcmp(m->GetFlagBytes(), model.saved.flags, 64), 0);
        EXPECT_EQ(m->GetDefaultStartKey(), model.saved.zone[0]);
        EXPECT_EQ(m->GetAlternateStartKey(), model.saved.zone[1]);
    }

    // A saved block read as its layout says, against the model.
    void CheckBlock(GManager* m, const std::vector<uint8_t>& b, const GdModel& model)
    {
        // The head takes 128 bytes: the digest at 0, the magic at 16, the version at 20, then the
        // counts of spans, timers, statistics, challenges and speed traps from 24 on, and the
        // number of flag bits at 48. The rest of it must be zero.
        ASSERT_EQ(b.size(), kGdBlockBytes);
        uint8_t digest[16];
        MD5::Digest(b.data() + 16, b.size() - 16, digest);
        EXPECT_EQ(std::memcmp(digest, b.data(), 16), 0);
        EXPECT_EQ(std::memcmp(b.data() + 16, "Game", 4), 0);
        EXPECT_EQ(GdGetU32(&b[20]), 12u);
        const uint32_t spans = GdGetU32(&b[24]);
        EXPECT_EQ(spans, model.saved.userSpans.size() + model.saved.records.size());
        EXPECT_EQ(GdGetU32(&b[28]), 8u);
        EXPECT_EQ(GdGetU32(&b[32]), model.saved.stats.size());
        EXPECT_EQ(GdGetU32(&b[36]), model.saved.challenges.size());
        EXPECT_EQ(GdGetU32(&b[40]), 0u);
        EXPECT_EQ(GdGetU32(&b[44]), 0u);
        EXPECT_EQ(GdGetU32(&b[48]), 512u);
        for (uint32_t i = 52; i < 128; ++i)
            EXPECT_EQ(b[i], 0) << i;
        uint32_t pos = 128;
        uint32_t previous = 0;
        for (uint32_t i = 0; i < spans; ++i) {
            ASSERT_LE(pos + 8, b.size());
            const uint32_t key = GdGetU32(&b[pos]);
            const uint32_t size = GdGetU32(&b[pos + 4]);
            if (i != 0) {
                // Keys rise strictly, so no key appears twice and the order does not depend on the
                // history of the store. The comparison of two saved blocks as bytes needs that.
                EXPECT_GT(key, previous);
            }
            previous = key;
            auto user = model.saved.userSpans.find(key);
            if (user != model.saved.userSpans.end()) {
                ASSERT_EQ(size, user->second.size());
                EXPECT_TRUE(size == 0 || std::memcmp(&b[pos + 8], user->second.data(), size) == 0);
            } else {
                bool isActivity = false;
                for (const auto& [a, r] : model.saved.records)
                    if (GdKey(kGdActivities[a].record) == key) {
                        isActivity = true;
                        const std::optional<GdSavedRecord> got =
                            DecodeRecord(m, &b[pos + 8], size, kGdActivities[a].persistent, kGdActivities[a]);
                        ASSERT_TRUE(got.has_value());
                        EXPECT_EQ(got->state, r.state);
                        EXPECT_EQ(got->table, r.table);
                    }
                EXPECT_TRUE(isActivity) << "a span the model does not know: " << std::hex << key;
            }
            // Head, data and padding to a multiple of 16: a span of 5 bytes takes 16, one of 9
            // takes 32. The padding must be zero, or equal states would save to different blocks.
            const uint32_t length = (8 + size + 15) & ~15u;
            for (uint32_t j = pos + 8 + size; j < pos + length; ++j)
                EXPECT_EQ(b[j], 0) << "span padding at " << j;
            pos += length;
        }
        pos = (pos + 15) & ~15u;
        // Each timer takes 32 bytes: period, running flag, three zero bytes, elapsed time, and 20
        // bytes for the name. The key has no place among them, although CheckSaved compares it
        // after a restore.
        for (int i = 0; i < 8; ++i, pos += 32) {
            const GdTimerModel& t = model.saved.timers[i];
            EXPECT_EQ(GdGetF32(&b[pos]), t.period) << i;
            EXPECT_EQ(b[pos + 4], t.active ? 1 : 0) << i;
            EXPECT_EQ(b[pos + 5] | b[pos + 6] | b[pos + 7], 0) << i;
            EXPECT_EQ(GdGetF32(&b[pos + 8]), t.elapsed) << i;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[pos + 12])), t.name) << i;
            // A name has 18 characters at most, so the last two of its 20 bytes are zero and it is
            // always terminated.
            EXPECT_EQ(b[pos + 12 + 18] | b[pos + 12 + 19], 0) << i;
        }
        uint32_t previousStat = 0;
        for (size_t i = 0; i < model.saved.stats.size(); ++i, pos += 16) {
            const uint32_t key = GdGetU32(&b[pos]);
            if (i != 0) {
                EXPECT_GT(key, previousStat);
            }
            previousStat = key;
            auto it = model.saved.stats.find(key);
            ASSERT_NE(it, model.saved.stats.end());
            EXPECT_EQ(GdGetF32(&b[pos + 4]), it->second.value);
            EXPECT_EQ(GdGetF32(&b[pos + 8]), it->second.best);
            EXPECT_EQ(GdGetU32(&b[pos + 12]), it->second.flags);
        }
        // A challenge has its statistic's key first and its own key second. Their order in the
        // block is not checked; each is looked up by its own key.
        for (size_t i = 0; i < model.saved.challenges.size(); ++i, pos += 20) {
            auto it = model.saved.challenges.find(GdGetU32(&b[pos + 4]));
            ASSERT_NE(it, model.saved.challenges.end());
            EXPECT_EQ(GdGetU32(&b[pos]), it->second.statKey);
            EXPECT_EQ(b[pos + 8], it->second.state);
            EXPECT_EQ(b[pos + 9], it->second.flags);
            uint16_t group;
            std::memcpy(&group, &b[pos + 10], 2);
            EXPECT_EQ(group, it->second.group);
            EXPECT_EQ(GdGetF32(&b[pos + 12]), it->second.target);
            EXPECT_EQ(GdGetF32(&b[pos + 16]), it->second.achieved);
        }
        pos = (pos + 15) & ~15u; // no speed traps
        pos = (pos + 15) & ~15u;
        EXPECT_EQ(std::memcmp(&b[pos], model.saved.flags, 64), 0);
        pos = (pos + 64 + 15) & ~15u;
        EXPECT_EQ(GdGetU32(&b[pos]), model.saved.zone[0]);
        EXPECT_EQ(GdGetU32(&b[pos + 16]), model.saved.zone[1]);
        // Everything after the second start key must be zero. One report is enough, so the loop
        // stops at the first byte that is not.
        for (uint32_t j = pos + 20; j < b.size(); ++j)
            if (b[j] != 0) {
                ADD_FAILURE() << "a byte past the sections at " << j;
                break;
            }
    }

    // The blocks a corruption makes; each must be refused.
    struct GdCorrupt {
        // The length is kept apart from the bytes, because a truncated case passes a smaller
        // length over the same buffer.
        std::vector<uint8_t> bytes;
        uint32_t length;
        std::string what;
    };
    std::vector<GdCorrupt> Corruptions(const std::vector<uint8_t>& good, std::mt19937& rng)
    {
        std::vector<GdCorrupt> out;
        const uint32_t n = uint32_t(good.size());
        auto add = [&](std::vector<uint8_t> b, uint32_t length, std::string what) { out.push_back({std::move(b), length, std::move(what)}); };
        {
            std::vector<uint8_t> b = good;
            const uint32_t at = 16 + rng() % (n - 16);
            // The value xored in lies between 1 and 255, so the byte does change.
            b[at] ^= uint8_t(1u + rng() % 255u);
            add(b, n, "a random byte changed at " + std::to_string(at));
        }
        {
            std::vector<uint8_t> b = good;
            b[rng() % 16] ^= 0x40;
            add(b, n, "the digest changed");
        }
        // Shorter by 1 to 200 bytes with the digest left alone, which was made over the full
        // length.
        add(good, n - 1 - rng() % 200, "truncated");
        add(good, 127, "shorter than its header");
        // Forged: the digest made over the changed bytes; the checks against the tables refuse.
        auto forged = [&](uint32_t offset, uint32_t value, const char* what) {
            // With a digest that fits, the digest test passes, and the refusal has to come from
            // the check of the changed field itself.
            std::vector<uint8_t> b = good;
            GdPutU32(&b[offset], value);
            GdRedigest(b, n);
            add(b, n, what);
        };
        forged(20, 11, "version 11");
        forged(16, 0x656D6148u, "wrong magic");
        forged(24, 0x7FFFFFFFu, "span count raised past the store");
        forged(24, 1025, "span count beyond what the store can hold");
        forged(28, 9, "nine timers");
        forged(32, GdGetU32(&good[32]) + 1, "more statistics than defined");
        forged(36, GdGetU32(&good[36]) + 1, "more challenges than loaded");
        forged(40, 1, "a speed trap");
        forged(48, 513, "513 flag bits");
        // Offset 132 is the size of the first span, so these two cases need a block with at least
        // one span.
        if (GdGetU32(&good[24]) != 0) {
            forged(132, 16385, "a span larger than the store");
            // The size wraps when its padded length is worked out in 32 bits: 8 + 0xFFFFFFF0 + 15
            // leaves 7, which rounds down to 0.
            forged(132, 0xFFFFFFF0u, "a span size that wraps");
        }
        {
            // Truncated with a valid digest over the shorter length: the sections run past it.
            std::vector<uint8_t> b = good;
            // Finds the end of the last byte that is not zero. The cut falls before that end, so
            // real content is lost and not just the zero tail, but the 128-byte head stays whole.
            uint32_t end = n;
            while (end > 128 && b[end - 1] == 0)
                --end;
            const uint32_t cut = std::max<uint32_t>(128, end - 1 - rng() % 64);
            GdRedigest(b, cut);
            add(b, cut, "truncated with a forged digest");
        }
        return out;
    }

    GdData mData;
    EventSys::EventAllocator mEventAllocator;
    GameCore::GPolicy mPolicy{0x60000, 0x3000};
    Gameplay mGameplay;
    IGameplay* mPrevious = nullptr;
    std::unique_ptr<attribtest::OwnDatabaseScope> mDb;
};

// ---------------------------------------------------------------- the run

struct GdHistory {
    // A saved block and what a restore of it must give. The start keys are kept as they were
    // written, since which of them are taken depends on the packs loaded at the time of the
    // restore.
    std::vector<uint8_t> block;
    GdSaved saved;
};

// Each step does one random operation on the manager and on the model, drains both queues and
// compares. Five seeds of 260 steps each start from a fresh manager and an empty history.
TEST_F(GameplayDecisiveTest, SeededRunsKeepTheManagerEqualToItsModel)
{
    constexpr int kSteps = 260;
    const uint32_t seeds[] = {1u, 7u, 42u, 2024u, 90210u};
    std::map<std::string, int> seen;
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The sequence of mt19937 is fixed by the C++ standard, so a seed replays the same run.
        // One draw more or less anywhere changes all the later steps of that seed.
        std::mt19937 rng(seed);
        GManager* m = Boot();
        ASSERT_NE(m, nullptr);
        GdModel model(mData);
        // The resident pack stays; every other pack starts unloaded (after the boot's measuring).
        Check(m, model, "boot");
        std::vector<GdHistory> history;
        const std::vector<std::string> streamed = {"ev_a", "ev_b", "ev_c", "ev_d", "ev_e", "ev_z"};
        auto pick = [&](size_t n) { return size_t(rng() % n); };
        auto randomPacks = [&]() {
            std::vector<std::string> list;
            // One or two names, which may be the same pack twice or two packs for one slot.
            const size_t n = 1 + pick(2);
            for (size_t i = 0; i < n; ++i)
                list.push_back(streamed[pick(streamed.size())]);
            return list;
        };
        // Captures m by reference, so after the step that replaces the manager it finds the packs
        // of the new one.
        auto toPacks = [&](const std::vector<std::string>& names) {
            std::vector<GVaultPack*> v;
            for (const std::string& n : names)
                v.push_back(PackOf(m, n));
            return v;
        };

        for (int step = 0; step < kSteps && !HasFatalFailure(); ++step) {
            std::string what;
            const int op = int(pick(25));
            switch (op) {
            case 0:
            case 1: {
                const std::vector<std::string> list = randomPacks();
                what = "LoadPacks";
                for (const std::string& n : list)
                    what += " " + n;
                const std::vector<GVaultPack*> packs = toPacks(list);
                m->GetPacks().LoadPacks(packs.data(), int(packs.size()));
                model.LoadPacks(list);
                break;
            }
            case 2: {
                const std::string name = streamed[pick(streamed.size())];
                what = "LoadPack " + name;
                m->GetPacks().LoadPack(PackOf(m, name));
                model.LoadPacks({name});
                break;
            }
            case 3:
            case 4: {
                const uint32_t masks[] = {4, 8, 0x10, 0x1C, 0x14, 0x0C};
                const uint32_t mask = masks[pick(6)];
                std::vector<std::string> pinned;
                // In one case out of three a pack is pinned. It may be one that is not loaded, and
                // then the pin must have no effect.
                if (pick(3) == 0)
                    pinned.push_back(streamed[pick(streamed.size())]);
                what = "UnloadStreamedSlots mask " + std::to_string(mask) + (pinned.empty() ? "" : " pin " + pinned[0]);
                const std::vector<GVaultPack*> packs = toPacks(pinned);
                m->GetPacks().UnloadStreamedSlots(packs.data(), int(packs.size()), mask);
                model.UnloadStreamedSlots(pinned, mask);
                break;
            }
            case 5:
                if (model.inGameplay) {
                    what = "ExitGameplay";
                    if (!model.tempSpans.empty())
                        ++seen["ExitGameplay with temporary spans"];
                    m->ExitGameplay();
                    model.Exit();
                } else {
                    what = "EnterGameplay";
                    m->EnterGameplay();
                    model.Enter();
                }
                break;
            case 6:
            case 7: {
                const int a = int(pick(kGdActivityCount));
                const GdActivityDef& def = kGdActivities[a];
                const std::string& s = def.states[pick(def.states.size())];
                what = std::string("ChangeState ") + def.record + " " + s;
                auto* act = static_cast<GActivity*>(m->FindInstance(GdKey(def.record)));
                auto* state = static_cast<GState*>(m->FindInstance(GdKey(GdModel::StateRecord(a, s))));
                if (act == nullptr || state == nullptr)
                    break;
                if (pick(2) == 0) {
                    // A direct change runs the handlers inside the call; the queued one below runs
                    // them when the events are drained. Both must end in the same place.
                    act->ChangeState(state);
                    model.ChangeState(a, s);
                } else {
                    what += " (queued)";
                    // The event carries keys and not pointers, so it can outlive the instances.
                    // When it fires after gameplay was left, the lookup finds nothing.
                    EventSys::Post<EChangeState>(0, act->GetKey(), state->GetKey());
                    model.pending.push_back({a, s});
                    if (pick(4) == 0) {
                        // Gameplay is left before the change fires: it finds nothing and does nothing.
                        what += " then ExitGameplay";
                        m->ExitGameplay();
                        model.Exit();
                    }
                }
                break;
            }
            case 8:
            case 20:
            case 21: {
                const int a = int(pick(kGdActivityCount));
                auto* act = static_cast<GActivity*>(m->FindInstance(GdKey(kGdActivities[a].record)));
                if (act == nullptr)
                    break;
                const int which = int(pick(3));
                what = std::string(which == 0 ? "Start " : which == 1 ? "Stop " : "Release ") + kGdActivities[a].record;
                if (which == 0) {
                    act->Start();
                    model.Start(a);
                } else if (which == 1) {
                    act->Stop();
                    model.Stop(a);
                } else {
                    act->Release();
                    model.Release(a);
                }
                break;
            }
            case 9: {
                const char* name = kGdTimerNames[pick(std::size(kGdTimerNames))];
                if (pick(3) == 0) {
                    what = std::string("KillTimer ") + name;
                    m->KillTimer(name);
                    model.KillTimer(name);
                } else {
                    const float periods[] = {0.25f, 0.5f, 1.0f, 2.0f};
                    const float period = periods[pick(4)];
                    what = std::string("SetTimer ") + name;
                    // Compares the answers as well: with eight other timers running both sides
                    // must refuse.
                    EXPECT_EQ(m->SetTimer(name, period), model.SetTimer(name, period)) << what;
                }
                break;
            }
            case 10: {
                const float dts[] = {1.0f / 60.0f, 0.1f, 0.5f, 1.0f};
                // Steps longer than the shortest period are included, which tests how the rest of
                // the time is carried over.
                const float dt = dts[pick(4)];
                what = "Update " + std::to_string(dt);
                m->Update(dt);
                model.UpdateTimers(dt);
                break;
            }
            case 11: {
                const char* names[] = {"cops_destroyed", "pursuit_evasion_time", "bounty_in_pursuit", "speedtrap_speed",
                                       "not_a_statistic"};
                // Includes values on both sides of the targets, one equal to them, and a negative
                // one.
                const float values[] = {0.0f, 1.0f, 2.5f, 5.0f, 10.0f, 60.0f, 60.5f, -3.0f};
                const char* name = names[pick(5)];
                if (pick(3) == 0) {
                    what = std::string("IncrementStat ") + name;
                    m->IncrementStat(name);
                    model.Increment(name);
                } else {
                    const float v = values[pick(8)];
                    what = std::string("ReportStat ") + name + " " + std::to_string(v);
                    m->ReportStat(name, v);
                    model.Report(name, v);
                }
                break;
            }
            case 12: {
                // A challenge's target (the loader leaves it at 0; a test sets it as a career would).
                auto& list = m->GetStatTable().Challenges();
                MilestoneChallenge& c = list[pick(list.size())];
                const float targets[] = {0.0f, 5.0f, 10.0f, 60.0f};
                // Setting the target does not judge the challenge again. Its state can change at
                // the next report of its statistic.
                c.target = targets[pick(4)];
                model.saved.challenges[c.challengeKey].target = c.target;
                what = "challenge target " + std::to_string(c.target);
                break;
            }
            case 13: {
                // Half the time one of the bits at the ends of the bytes and of the block.
                const uint32_t edges[] = {0, 7, 8, 255, 256, 504, 511};
                const uint32_t index = pick(2) == 0 ? edges[pick(std::size(edges))] : uint32_t(pick(512));
                const bool on = pick(2) == 0;
                what = "SetFlag " + std::to_string(index);
                m->SetFlag(index, on);
                // Flag 511 is bit 7 of byte 63 and flag 8 is bit 0 of byte 1. The model changes
                // that one bit, so a write that touches its neighbours shows in the comparison.
                const uint8_t bit = uint8_t(1u << (index & 7u));
                model.saved.flags[index >> 3] = on ? uint8_t(model.saved.flags[index >> 3] | bit)
                                                   : uint8_t(model.saved.flags[index >> 3] & ~bit);
                break;
            }
            case 14: {
                // No key, one whose record is always loaded, one that exists while ev_b is loaded,
                // and one that names nothing. The manager takes all of them here; a restore is
                // where they are sorted out.
                const uint32_t choices[] = {0u, GdKey("gpcore/markers/home"), GdKey("ev_b/grid/m2"), 0x12345678u};
                const uint32_t d = choices[pick(4)], a = choices[pick(4)];
                what = "SetStartKeys";
                m->SetStartKeys(d, a);
                model.saved.zone[0] = d;
                model.saved.zone[1] = a;
                break;
            }
            case 15:
            case 23:
            case 24: {
                const uint32_t key = kGdUserKeys[pick(std::size(kGdUserKeys))];
                const int kind = int(pick(6));
                if (kind == 0) {
                    what = "FreeSpan";
                    m->FreeSpan(key);
                    model.FreeSpan(key);
                } else if (kind == 1) {
                    // Larger than the whole buffer: refused, and the key's old span is gone.
                    what = "AllocSpan too large";
                    EXPECT_EQ(m->AllocSpan(key, GManagerBase::kScratchBytes, pick(2) == 0), nullptr);
                    model.FreeSpan(key);
                } else if (kind == 2) {
                    what = "CompactSpans";
                    // Compacting has no counterpart in the model: it may move the spans, but each
                    // must still be found with the same bytes.
                    m->CompactSpans();
                } else {
                    const bool saved = pick(2) == 0;
                    // From 0 to 399 bytes. An empty span is a valid one: it is found by its key
                    // and has a size of 0.
                    const uint32_t size = uint32_t(pick(400));
                    what = "AllocSpan " + std::to_string(size) + (saved ? " saved" : " temporary");
                    uint8_t* data = m->AllocSpan(key, size, saved);
                    ASSERT_NE(data, nullptr) << what;
                    std::vector<uint8_t> bytes(size);
                    for (uint8_t& b : bytes)
                        b = uint8_t(rng());
                    if (size != 0)
                        std::memcpy(data, bytes.data(), size);
                    // The new span replaces the key's old one in whichever store that was, so a
                    // key can move from saved to temporary and back.
                    model.FreeSpan(key);
                    (saved ? model.saved.userSpans : model.tempSpans)[key] = bytes;
                }
                break;
            }
            case 16:
            case 17: {
                // Save, check the block, restore it, save again: an equal block.
                what = "SaveState / RestoreState";
                std::vector<uint8_t> block(kGdBlockBytes);
                ASSERT_TRUE(m->SaveState(block.data(), kGdBlockBytes));
                // Saving first writes the record of each live activity that has a table. The table
                // stays in use, so the live side does not change.
                for (int a = 0; a < kGdActivityCount; ++a)
                    if (model.acts[a].live)
                        model.Save(a, false);
                Check(m, model, "after save at step " + std::to_string(step));
                CheckBlock(m, block, model);
                ASSERT_TRUE(m->RestoreState(block.data(), kGdBlockBytes));
                // A restore replaces the saved side and drops the temporary one. The live
                // activities go on with the state and table they have, which the check below
                // confirms.
                model.tempSpans.clear();
                model.tempRecords.clear();
                // Kept before the filter below, because the block in the history still holds these
                // raw keys.
                const uint32_t rawZone[2] = {model.saved.zone[0], model.saved.zone[1]};
                for (uint32_t& z : model.saved.zone)
                    if (!model.CollectionExists(z))
                        z = 0;
                Check(m, model, "after restore at step " + std::to_string(step));
                std::vector<uint8_t> again(kGdBlockBytes);
                ASSERT_TRUE(m->SaveState(again.data(), kGdBlockBytes));
                // The second block may differ from the first in the start keys that were not
                // taken, and therefore in the digest. Everything else must be equal byte for byte.
                EXPECT_EQ(again, GdWithZoneKeys(block, model.saved.zone)) << "save, restore, save gave another block";
                // The restore dropped the temporary records, and the second save wrote them again
                // for the live activities that have a table.
                for (int a = 0; a < kGdActivityCount; ++a)
                    if (model.acts[a].live)
                        model.Save(a, false);
                history.push_back({block, model.saved});
                history.back().saved.zone[0] = rawZone[0];
                history.back().saved.zone[1] = rawZone[1];
                break;
            }
            case 18: {
                if (history.empty())
                    break;
                // Corrupted copies of a saved block are refused and change nothing; then an
                // older block is taken back.
                const GdHistory& h = history[pick(history.size())];
                for (const GdCorrupt& c : Corruptions(h.block, rng)) {
                    // The full comparison after each refusal shows that the block is judged before
                    // anything is taken from it.
                    EXPECT_FALSE(m->RestoreState(c.bytes.data(), c.length)) << c.what;
                    Check(m, model, "after refusing: " + c.what);
                }
                what = "RestoreState of an older block";
                ASSERT_TRUE(m->RestoreState(h.block.data(), kGdBlockBytes));
                // The live activities are now ahead of their records. An activity without a table
                // takes its state from the older record at its next change.
                model.saved = h.saved;
                // Zone keys are taken only when they name a collection that exists now.
                for (uint32_t& z : model.saved.zone)
                    if (!model.CollectionExists(z))
                        z = 0;
                model.tempSpans.clear();
                model.tempRecords.clear();
                break;
            }
            case 22: {
                // A block one byte shorter than its sections need is refused (and left zeroed); one
                // of exactly that length is written and restores.
                std::vector<uint8_t> full(kGdBlockBytes);
                ASSERT_TRUE(m->SaveState(full.data(), kGdBlockBytes));
                for (int a = 0; a < kGdActivityCount; ++a)
                    if (model.acts[a].live)
                        model.Save(a, false);
                // The last section ends with the second start key, which lies 16 bytes after the
                // first and is 4 bytes long, hence 20.
                const uint32_t need = GdZoneOffset(full) + 20;
                const uint32_t shorter[] = {0u, 100u, 127u, 128u, need - 1};
                const uint32_t length = shorter[pick(std::size(shorter))];
                what = "SaveState into " + std::to_string(length) + " bytes (" + std::to_string(need) + " needed)";
                // Filled with a pattern so that a byte left untouched shows. At least one byte is
                // allocated, which gives a real pointer for the length of 0.
                std::vector<uint8_t> small(std::max<uint32_t>(length, 1), 0xCD);
                EXPECT_FALSE(m->SaveState(small.data(), length)) << what;
                for (uint32_t i = 0; i < length; ++i)
                    if (small[i] != 0) {
                        ADD_FAILURE() << what << ": byte " << i << " left as it was";
                        break;
                    }
                std::vector<uint8_t> exact(need);
                ASSERT_TRUE(m->SaveState(exact.data(), need)) << what;
                // Compared from byte 16 on, because the digests cover different lengths and so
                // differ.
                EXPECT_TRUE(std::equal(exact.begin() + 16, exact.end(), full.begin() + 16)) << what;
                ASSERT_TRUE(m->RestoreState(exact.data(), need)) << what;
                model.tempSpans.clear();
                model.tempRecords.clear();
                for (uint32_t& z : model.saved.zone)
                    if (!model.CollectionExists(z))
                        z = 0;
                break;
            }
            case 19: {
                // This step boots a whole manager, so it runs in about one step of a hundred.
                if (pick(4) != 0)
                    break;
                // Save, then restore into a freshly made manager that loads the same packs and
                // enters gameplay as the old one had.
                what = "restore into a fresh manager";
                std::vector<uint8_t> block(kGdBlockBytes);
                ASSERT_TRUE(m->SaveState(block.data(), kGdBlockBytes));
                for (int a = 0; a < kGdActivityCount; ++a)
                    if (model.acts[a].live)
                        model.Save(a, false);
                // Must happen before the manager is destroyed, since reading the tables back needs
                // its script runtime.
                CheckBlock(m, block, model);
                std::vector<std::string> packs;
                for (const std::string& n : streamed)
                    if (model.loaded.count(n))
                        packs.push_back(n);
                const bool wasIn = model.inGameplay;
                for (const auto& [k, v] : model.tally)
                    seen[k] += v;
                GManager::Destroy();
                // Empties the queue between the two managers, so that no event meant for the old
                // one reaches the new one.
                Drain();
                m = Boot();
                ASSERT_NE(m, nullptr);
                GdSaved saved = model.saved;
                // A new model like a new manager: no streamed pack, no gameplay, no queued change
                // and an expiry count of 0.
                model = GdModel(mData);
                ASSERT_TRUE(m->RestoreState(block.data(), kGdBlockBytes));
                model.saved = saved;
                // Only the resident pack is loaded at this point. A start key naming a record of
                // ev_b is therefore lost, and loading ev_b afterwards does not bring it back.
                for (uint32_t& z : model.saved.zone)
                    if (!model.CollectionExists(z))
                        z = 0;
                std::vector<uint8_t> again(kGdBlockBytes);
                ASSERT_TRUE(m->SaveState(again.data(), kGdBlockBytes));
                EXPECT_EQ(again, GdWithZoneKeys(block, model.saved.zone)) << "the fresh manager saves another block";
                Check(m, model, "fresh manager restored");
                const std::vector<GVaultPack*> list = toPacks(packs);
                m->GetPacks().LoadPacks(list.data(), int(list.size()));
                // With the packs loaded again, entering gameplay builds the roam activity from its
                // restored record. The race and the patrol begin without one, as theirs are not in
                // the block.
                model.LoadPacks(packs);
                if (wasIn) {
                    m->EnterGameplay();
                    model.Enter();
                }
                break;
            }
            }
            // Both queues must be empty before the comparison, or a change waiting on one side
            // would look like a difference.
            Drain();
            model.Drain();
            Check(m, model, "step " + std::to_string(step) + ": " + what);
            if (HasFailure())
                return; // the first divergence is the one to read
            // Counted by the first word, which is what the list of required entries at the end
            // names: "SaveState / RestoreState" counts as SaveState, and "restore into a fresh
            // manager" as restore.
            if (!what.empty())
                ++seen[what.substr(0, what.find(' '))];
            for (int a = 0; a < kGdActivityCount; ++a)
                if (model.acts[a].live)
                    ++seen[std::string(kGdActivities[a].record) + " in " + (model.acts[a].state.empty() ? "-" : model.acts[a].state)];
            // The resident pack is one of the four, so this means that slots 0, 2 and 3 are all
            // taken.
            if (model.inGameplay && model.loaded.size() >= 4)
                ++seen["gameplay with three streamed packs"];
        }
        for (const auto& [k, v] : model.tally)
            seen[k] += v;
        GManager::Destroy();
        Drain();
    }
    // The runs went where they must to decide anything.
    for (const char* must : {"LoadPacks", "LoadPack", "UnloadStreamedSlots", "EnterGameplay", "ExitGameplay", "ChangeState",
                             "Start", "Stop", "Release", "SetTimer", "KillTimer", "Update", "ReportStat", "IncrementStat",
                             "SetFlag", "AllocSpan", "FreeSpan", "SaveState", "RestoreState", "restore",
                             "gpcore/acts/roam in done", "gpcore/acts/roam in cruise", "ev_b/race in lap", "ev_b/race in done",
                             "ev_e/patrol in initial", "gameplay with three streamed packs", "ExitGameplay with temporary spans"})
        EXPECT_GT(seen[must], 0) << must;
    // With GD_TALLY set the counts are printed, which shows how often each thing was met. That
    // helps after a change to the operations or seeds, since the list above asks for just one of
    // each.
    if (std::getenv("GD_TALLY") != nullptr)
        for (const auto& [k, v] : seen)
            std::printf("%6d  %s\n", v, k.c_str());
}

// A persistent activity saved in "done" keeps no table; rebuilt, it is in "done" without a
// script. A state change then ends in the state asked for, even though its handler makes the
// table afresh (the record is not read back over the new state).
TEST_F(GameplayDecisiveTest, ActivityRebuiltInDoneChangesToTheStateAskedFor)
{
    GManager* m = Boot();
    ASSERT_NE(m, nullptr);
    m->EnterGameplay();
    Drain();
    // Looks the activity up anew at each use, because leaving gameplay destroys the instance and a
    // kept pointer would dangle.
    auto roam = [&] { return static_cast<GActivity*>(m->FindInstance(GdKey("gpcore/acts/roam"))); };
    auto state = [&](const char* record) { return static_cast<GState*>(m->FindInstance(GdKey(record))); };
    ASSERT_NE(roam(), nullptr);
    ASSERT_STREQ(roam()->GetCurrentState()->GetName(), "initial");
    // Cruise is entered three times with "initial" in between, as asking for the current state
    // would do nothing. The laps go 1, 2, 3, and the third asks for "done", which fires in the
    // drain.
    for (int i = 0; i < 3; ++i) {
        roam()->ChangeState(state("gpcore/roam/cruise"));
        Drain();
        if (i < 2)
            roam()->ChangeState(state("gpcore/roam/initial"));
    }
    ASSERT_STREQ(roam()->GetCurrentState()->GetName(), "done");
    m->ExitGameplay();
    m->EnterGameplay();
    Drain();
    ASSERT_NE(roam(), nullptr);
    ASSERT_STREQ(roam()->GetCurrentState()->GetName(), "done");
    // The auto-start does run on entering gameplay, but with a state already in place no enter
    // handler is called, so no table is made.
    EXPECT_FALSE(roam()->IsScriptReady());
    roam()->ChangeState(state("gpcore/roam/cruise"));
    Drain();
    ASSERT_NE(roam()->GetCurrentState(), nullptr);
    EXPECT_STREQ(roam()->GetCurrentState()->GetName(), "cruise");
    const std::optional<GdTable> table = RegistryTable(m, "gpcore/acts/roam");
    ASSERT_TRUE(table.has_value());
    // One lap and nothing else: the counts from before were dropped with "done", so the handler
    // began with an empty table.
    EXPECT_EQ(*table, (GdTable{{"laps", 1.0}}));
}

// A pack that evicts a slot's occupant and then does not fit leaves no instance connected to the
// evicted pack's instances; a single pack streamed in during gameplay is linked at once.
TEST_F(GameplayDecisiveTest, EvictionByAPackThatDoesNotFitLeavesNoStaleConnection)
{
    // Does by hand what Boot leaves to the manager, because slot 0 has to be sized from ev_a
    // alone.
    GManager* m = GManager::Create(kGdFile);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->IsDataLoaded());
    GVaultPacks& packs = m->GetPacks();
    GVaultPack* a = packs.FindPack("ev_a");
    GVaultPack* b = packs.FindPack("ev_b");
    GVaultPack* e = packs.FindPack("ev_e");
    ASSERT_TRUE(a && b && e);
    // Slot 0 is sized for ev_a only; ev_e (its handler's chunk makes it larger) does not fit it.
    ASSERT_LT(GVaultPacks::SlotBytes(*a), GVaultPacks::SlotBytes(*e));
    GInstanceTable::SetActive(&m->GetInstanceTable());
    packs.AllocateLoadingBuffers({a}, {b}, {});
    ASSERT_TRUE(m->GetInstanceTable().Allocate(packs.GetInstanceCapacity() + 64));
    // Both packs get the flag for slot 0, so each has to evict the other.
    a->flags |= GVaultPack::kSlot0;
    e->flags |= GVaultPack::kSlot0;
    b->flags |= GVaultPack::kSlot2;
    m->CreateScriptRuntime(&mPolicy);
    m->EnterGameplay();
    Drain();
    ASSERT_TRUE(packs.LoadPack(b));
    GRuntimeInstance* m1 = m->FindInstance(GdKey("ev_b/grid/m1"));
    ASSERT_NE(m1, nullptr);
    EXPECT_TRUE(m1->IsLinked());
    // Six connections by the rules of CheckConnections: the inherited Anchor, NextMarker, two of
    // the Waypoints and two children. With ev_a loaded the rival and the boss make it eight.
    const uint16_t alone = m1->GetConnectionCount();
    EXPECT_GT(alone, 0u);
    // After the failed load both packs of slot 0 are gone and the marker is the same instance as
    // before, with its first count. Each target must be what the table finds under the target's
    // key, which a pointer into the evicted pack would not be.
    auto noStale = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_FALSE(a->IsLoaded());
        EXPECT_FALSE(e->IsLoaded());
        ASSERT_EQ(m->FindInstance(GdKey("ev_b/grid/m1")), m1);
        EXPECT_EQ(m1->GetConnectionCount(), alone);
        for (uint16_t i = 0; i < m1->GetConnectionCount(); ++i) {
            GRuntimeInstance* target = m1->GetConnections()[i].target;
            EXPECT_EQ(m->FindInstance(target->GetKey()), target) << i;
        }
    };
    ASSERT_TRUE(packs.LoadPack(a));
    // rival (a waypoint) and boss (a child) are connected now.
    EXPECT_EQ(m1->GetConnectionCount(), alone + 2);
    // The eviction is not undone when the load fails, so slot 0 ends up empty.
    EXPECT_FALSE(packs.LoadPack(e)); // evicts ev_a, then does not fit
    noStale("LoadPack");
    // Loading ev_a again shows that the slot can still be used after the failure, and sets up the
    // same situation for the batch.
    ASSERT_TRUE(packs.LoadPack(a));
    EXPECT_EQ(m1->GetConnectionCount(), alone + 2);
    GVaultPack* batch[] = {e};
    EXPECT_EQ(packs.LoadPacks(batch, 1), 0); // the same through a batch
    noStale("LoadPacks");
}

} // namespace
