/*
 * Builds a sound object graph out of test classes and records what happens to it. The fixture's
 * Add makes a record, picks its create function and appends it to a registration list; when the
 * game creates from that record, the new node keeps a pointer to it and answers type and
 * controller questions from it. The create functions and nodes take no context argument, so they
 * reach the running test's World through gWorld, which must be set before creates are to be logged
 * or made to fail. The fixture's SetUp swaps in the world, the queue and an empty manager table,
 * and its TearDown undoes this in an order that keeps the world reachable until the end.
 */
#pragma once
// Test classes for the sound object graph: records made at run time (slot, type index or key,
// create flag, parent), one object, controller and state class that serve any record, name the
// controllers a table gives them and log what the graph calls; and an asset queue that records.
#include "game/audio/QvXSound.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndAssetQueue.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace objmodeltest {

struct World {
    // The other maps here use a record's address as their key and nodes keep it too; a deque's
    // push_back does not move earlier elements, where a vector's could.
    std::deque<SndTypeInfo> records;                    // stable addresses
    // Controller types by record, each list ended by -1 when it comes from Add; a record without
    // an entry needs no controllers.
    std::map<const SndTypeInfo*, std::vector<int>> needs;
    std::map<const SndTypeInfo*, int> failCreates;      // this many creates of the record give null
    std::vector<std::string> log;
    // Flags of object and controller creates, in call order, including creates that then give
    // null; state creates add nothing here.
    std::vector<int> createFlags;
    // While this is false Log drops its lines, so a test can build its graph first and log just
    // the calls it is about.
    bool logging = false;
};
inline World* gWorld = nullptr;

inline void Log(const std::string& line)
{
    if (gWorld != nullptr && gWorld->logging)
        gWorld->log.push_back(line);
}

// Gives -1 for no world, no list and an index outside the list alike. With {4, 9} passed to Add
// the stored list is {4, 9, -1}: index 2 reads the stored -1, index 3 gets the same answer from
// the range check.
inline int NeedOf(const SndTypeInfo* record, int i)
{
    if (gWorld == nullptr)
        return -1;
    auto it = gWorld->needs.find(record);
    if (it == gWorld->needs.end() || i < 0 || i >= int(it->second.size()))
        return -1;
    return it->second[i];
}

// RequestAssets and InitSFX log and then run the base version, so the base's walk still happens;
// the other logged updates and StopAll replace the base version. The record is not owned and must
// outlive the node, because the destructor still reads its name.
template <class Base>
class Node final : public Base {
public:
    explicit Node(const SndTypeInfo* record) : record(record) {}
    ~Node() override { Log(std::string("delete ") + record->name); }
    const SndTypeInfo& GetStaticTypeInfo() const override { return *record; }
    int GetControllerType(int i) override { return NeedOf(record, i); }
    // Keeps the pointer for the test to look at and does not call the base version.
    void AttachController(SndBase* c) override { attachedControllers.push_back(c); }
    void RequestAssets() override
    {
        Log(std::string("request ") + record->name);
        Base::RequestAssets();
    }
    void InitSFX() override
    {
        Log(std::string("init ") + record->name);
        Base::InitSFX();
    }
    void UpdateParams(float dt) override { Log(std::string("params ") + record->name + " " + std::to_string(dt)); }
    void UpdateMixInputs() override { Log(std::string("inputs ") + record->name); }
    void ProcessUpdate() override { Log(std::string("process ") + record->name); }
    void StopAll() override { Log(std::string("stop ") + record->name); }

    const SndTypeInfo* record;
    std::vector<SndBase*> attachedControllers;
};
using TestObject = Node<SFX_Base>;
using TestController = Node<SFXCTL>;

class TestState final : public CSTATE_Base {
public:
    explicit TestState(const SndTypeInfo* record) : record(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *record; }
    const SndTypeInfo* record;
};

// Counts a record's failures down as they are used: a value of 2 makes two creates give null and
// the third succeed. The entry then stays at 0, which means no failure.
inline bool ShouldFail(const SndTypeInfo* record)
{
    if (gWorld == nullptr)
        return false;
    auto it = gWorld->failCreates.find(record);
    if (it == gWorld->failCreates.end() || it->second == 0)
        return false;
    --it->second;
    return true;
}

inline AudioMemBase* CreateTestObject(int flag, const SndTypeInfo* record)
{
    // Recorded before the failure check, so a create that gives null still shows its flag.
    if (gWorld != nullptr)
        gWorld->createFlags.push_back(flag);
    if (ShouldFail(record))
        return nullptr;
    // The name and the flag go to an overloaded operator new; a nonzero flag of whatever value
    // arrives there as true.
    return new (record->name, flag != 0) TestObject(record);
}
inline AudioMemBase* CreateTestController(int flag, const SndTypeInfo* record)
{
    if (gWorld != nullptr)
        gWorld->createFlags.push_back(flag);
    if (ShouldFail(record))
        return nullptr;
    return new (record->name, flag != 0) TestController(record);
}
inline AudioMemBase* CreateTestState(int flag, const SndTypeInfo* record)
{
    if (ShouldFail(record))
        return nullptr;
    return new (record->name, flag != 0) TestState(record);
}

class RecordingAssetQueue : public SndAssetQueue {
public:
    int32_t QueueAsset(const SndAssetRequest& request, int32_t category) override
    {
        requests.push_back(request);
        categories.push_back(category);
        return answer;
    }
    void RemoveRequestsOf(const SndBase* object) override { removed.push_back(object); }
    // Compares with one pointer set by the test, so with the default null no real state counts as
    // pending; the manager question below works the same way.
    bool HasPendingForState(const CSTATE_Base* state) override { return state == pendingState; }
    bool HasPendingForManager(const CSTATEMGR_Base* manager) override { return manager == pendingManager; }

    std::vector<SndAssetRequest> requests;
    std::vector<int32_t> categories;
    std::vector<const SndBase*> removed;
    const CSTATE_Base* pendingState = nullptr;
    const CSTATEMGR_Base* pendingManager = nullptr;
    // Returned from QueueAsset for every request until a test sets another value.
    int32_t answer = 7;
};

// The class names of a child list, in list order.
inline std::vector<std::string> NodeNames(SndBase* list)
{
    std::vector<std::string> names;
    for (SndBase* n = list; n != nullptr; n = n->next)
        names.push_back(n->GetClassName());
    return names;
}

// Empties the game's registration lists and installs the recording queue; puts both back after.
class ObjectModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWorld = &world;
        SndTypeRegistry::ClearAll();
        previousQueue = SetSndAssetQueue(&queue);
        // The copy must be taken before the loop below clears the manager table, or TearDown would
        // restore nulls.
        savedGlobals = gSoundGlobals;
        for (CSTATEMGR_Base*& m : gSoundGlobals.stateManagers)
            m = nullptr;
        gSoundGlobals.gameStateFlags = 0;
    }
    void TearDown() override
    {
        // Managers go first, while the world, the recording queue and the test's records still
        // exist for whatever their destructors reach. Restoring the globals then also drops the
        // table's pointers to them.
        for (CSTATEMGR_Base* m : owned)
            delete m;
        owned.clear();
        gSoundGlobals = savedGlobals;
        SetSndAssetQueue(previousQueue);
        ReloadSoundTypes();
        // Cleared last, so that Log and NeedOf work throughout the steps above.
        gWorld = nullptr;
    }
    const SndTypeInfo* Add(SndTypeRegistry::List list, uint32_t code, const char* name, const SndTypeInfo* parent,
                           std::vector<int> controllers = {})
    {
        // A list other than states or objects gets the controller create function.
        SndCreateFunc create = list == SndTypeRegistry::kStates    ? &CreateTestState
                               : list == SndTypeRegistry::kObjects ? &CreateTestObject
                                                                   : &CreateTestController;
        world.records.push_back(SndTypeInfo{code, name, parent, create});
        const SndTypeInfo* r = &world.records.back();
        if (!controllers.empty()) {
            // The terminator is added just for a list with entries; an empty one is not stored,
            // and NeedOf answers -1 for it anyway.
            controllers.push_back(-1);
            world.needs[r] = controllers;
        }
        SndTypeRegistry::Append(list, r);
        return r;
    }
    const SndTypeInfo* Obj(int slot, int index, const char* name, std::vector<int> controllers = {}, int flag = 0)
    {
        return Add(SndTypeRegistry::kObjects, SndObjectCode(slot, index, flag), name, &SndBase::kTypeInfo,
                   std::move(controllers));
    }
    const SndTypeInfo* Ctl(int slot, int index, const char* name, const SndTypeInfo* parent = &SFXCTL::kTypeInfo,
                           std::vector<int> controllers = {})
    {
        return Add(SndTypeRegistry::kControllers, SndObjectCode(slot, index), name, parent, std::move(controllers));
    }
    const SndTypeInfo* State(int slot, int key, const char* name, const SndTypeInfo* parent = &CSTATE_Base::kTypeInfo)
    {
        return Add(SndTypeRegistry::kStates, SndStateCode(slot, key), name, parent);
    }
    // A base manager of that slot, owned by the fixture and placed in the sound globals' table.
    CSTATEMGR_Base* Manager(int slot)
    {
        // The slot indexes the globals' table directly, so it must lie within it. A second manager
        // for the same slot replaces the first in the table, but both stay in owned and are
        // deleted.
        CSTATEMGR_Base* m = new CSTATEMGR_Base();
        m->Init(slot);
        owned.push_back(m);
        gSoundGlobals.stateManagers[slot] = m;
        return m;
    }
    static std::vector<std::string> Names(SndBase* list) { return NodeNames(list); }

    World world;
    RecordingAssetQueue queue;
    SndAssetQueue* previousQueue = nullptr;
    SoundGlobals savedGlobals;
    std::vector<CSTATEMGR_Base*> owned;
};

} // namespace objmodeltest
