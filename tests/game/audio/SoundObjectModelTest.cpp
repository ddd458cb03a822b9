// The sound object graph: class choice by slot, key and ancestry, the AI car's borrowed classes,
// ids, shared and sorted controllers, per-frame order, attach and detach, failed creates, the
// mixer blocks, asset requests, and the game's main state as the registration lists build it.
#include "SoundObjectTestSupport.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>

namespace objmodeltest {

class SoundObjectModelTest : public ObjectModelFixture {};

// Runs one object mask on slots 1 and 2. Slot 2 registers only a state and a class for controller
// type 4, so everything else in its graph has to come from slot 1.
TEST_F(SoundObjectModelTest, AIStateTakesItsRearPositionAndThePlayerCarClassesForTheRest)
{
    State(1, 0, "Player");
    State(2, 0, "AI");
    Obj(1, 0, "PlayerObj0", {3, 4});
    Obj(1, 10, "PlayerEngine", {4, 1});
    const SndTypeInfo* carPos = Ctl(1, 3, "CarPos");
    const SndTypeInfo* rearPos = Ctl(1, 4, "RearPos", carPos);
    Ctl(1, 1, "Engine", &SFXCTL::kTypeInfo, {3, 4});
    // For slot 2 this own class beats the borrowed RearPos although it is registered later. Slot 1
    // does not consider it at all.
    Ctl(2, 4, "AIRearPos", rearPos);
    const uint32_t mask = (1u << 0) | (1u << 10);

    for (int slot : {1, 2}) {
        CSTATEMGR_Base* m = Manager(slot);
        CSTATE_Base* s = m->CreateState(0);
        ASSERT_NE(s, nullptr);
        s->Init(mask);
        EXPECT_EQ(Names(s->objects), (std::vector<std::string>{"PlayerObj0", "PlayerEngine"})) << slot;
        // The objects ask for types 3, 4, 4, 1, and the finished list is sorted to 1, 3, 4.
        EXPECT_EQ(Names(s->controllers),
                  (std::vector<std::string>{"Engine", "CarPos", slot == 2 ? "AIRearPos" : "RearPos"}))
            << slot;
        // Borrowed controllers are checked as well: a class registered for slot 1 still gets an id
        // of slot 2 here.
        for (SndBase* c = s->controllers; c != nullptr; c = c->next)
            EXPECT_EQ(c->ManagerSlot(), slot) << "ids carry the manager's slot";
        EXPECT_EQ(s->objects->carState, s) << "car slots bind the car state";
    }
}

// A parent index may point to a later record, which lets a case register a derived class before
// its base.
struct ObjModelChoiceCase {
    const char* what;
    std::vector<std::pair<int, int>> records; // {key, parent index or -1} in list order
    int key;
    int chosen; // index into records
};

TEST_F(SoundObjectModelTest, StateChoiceFollowsKeyThenAncestry)
{
    // In the last case record 0 is the fallback and record 1 replaces it by key. Record 2 is
    // unrelated, and record 3 is the base of record 1 and not derived from it, so neither replaces
    // it. In the grandchild case the choice moves from 0 to 1 to 2, since each is derived from the
    // one before.
    const ObjModelChoiceCase cases[] = {
        {"derived after base", {{0, -1}, {0, 0}}, 0, 1},
        {"derived before base", {{0, 1}, {0, -1}}, 0, 0},
        {"unrelated same key: first stays", {{0, -1}, {0, -1}}, 0, 0},
        {"no key match: first of the slot", {{1, -1}, {2, -1}}, 0, 0},
        {"key match replaces", {{1, -1}, {0, -1}, {0, -1}}, 0, 1},
        {"grandchild wins", {{0, -1}, {0, 0}, {0, 1}}, 0, 2},
        {"key match then its base", {{3, -1}, {0, 3}, {0, -1}, {0, -1}}, 0, 1},
    };
    // One name per record index, so a case can hold at most five records.
    static const char* kNames[] = {"S0", "S1", "S2", "S3", "S4"};
    for (const ObjModelChoiceCase& c : cases) {
        // Each case starts from an empty registry, which is cleared first because it points into
        // the records.
        SndTypeRegistry::ClearAll();
        world.records.clear();
        // Records are made first so that parents may come later in the list.
        std::vector<SndTypeInfo*> made;
        for (size_t i = 0; i < c.records.size(); ++i) {
            world.records.push_back(
                SndTypeInfo{SndStateCode(4, c.records[i].first), kNames[i], &CSTATE_Base::kTypeInfo, &CreateTestState});
            made.push_back(&world.records.back());
        }
        // A second pass is needed because a parent can come later: in the second case record 0 is
        // derived from record 1.
        for (size_t i = 0; i < c.records.size(); ++i) {
            if (c.records[i].second >= 0)
                made[i]->parent = made[size_t(c.records[i].second)];
            SndTypeRegistry::Append(SndTypeRegistry::kStates, made[i]);
        }
        // A record of another slot never counts.
        Add(SndTypeRegistry::kStates, SndStateCode(3, 0), "Other", &CSTATE_Base::kTypeInfo);
        CSTATEMGR_Base* m = Manager(4);
        CSTATE_Base* s = m->CreateState(c.key);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_STREQ(s->GetClassName(), kNames[c.chosen]) << c.what;
        // The state keeps the key that was asked for, even when the fallback class has another
        // one: the fourth case asks for 0 and gets a class registered under 1.
        EXPECT_EQ(s->key, c.key);
    }
}

// For type 5 the choice starts at OwnBase, ignores Borrowed, moves to OwnDerived and then ignores
// OwnUnrelated. Type 6 exists only in slot 1 and is borrowed. Type 7 exists only in slot 3, which
// slot 2 does not use.
TEST_F(SoundObjectModelTest, ChildChoicePrefersOwnSlotAndTheMostDerivedClass)
{
    State(2, 0, "AI");
    const SndTypeInfo* base = Obj(2, 5, "OwnBase");
    Obj(1, 5, "Borrowed");                                    // borrowed never replaces
    Add(SndTypeRegistry::kObjects, SndObjectCode(2, 5), "OwnDerived", base); // derived own wins
    Obj(2, 5, "OwnUnrelated");                                // not derived from the choice
    Obj(1, 6, "BorrowedOnly");
    Obj(3, 7, "OtherSlot");
    CSTATEMGR_Base* m = Manager(2);
    CSTATE_Base* s = m->CreateState(0);
    s->Init((1u << 5) | (1u << 6) | (1u << 7));
    EXPECT_EQ(Names(s->objects), (std::vector<std::string>{"OwnDerived", "BorrowedOnly"}));
    EXPECT_EQ(s->objectCount, 2) << "bit 7 has no class of slots 2 or 1";
}

// An id is ((slot * 32 + state index) * 128 + type index) * 16, which leaves the low four bits
// zero. Slot 5, state 2, type 1 gives (162 * 128 + 1) * 16 = 331792, or 0x51010.
TEST_F(SoundObjectModelTest, IdsComposeSlotStateIndexAndTypeIndex)
{
    State(5, 0, "Col");
    Obj(5, 0, "ColObj", {1});
    Ctl(5, 1, "Scrape");
    Obj(5, 13, "Late");
    CSTATEMGR_Base* m = Manager(5);
    // Three states are made so that the last has index 2 and the state part of the id is not zero.
    for (int i = 0; i < 3; ++i)
        m->CreateState(0)->Init((1u << 0) | (1u << 13));
    CSTATE_Base* third = m->GetState(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->stateIndex, 2);
    EXPECT_EQ(third->objects->id, uint32_t(((5 * 32 + 2) * 128 + 0) * 16));
    EXPECT_EQ(third->objects->next->id, uint32_t(((5 * 32 + 2) * 128 + 13) * 16));
    EXPECT_EQ(third->controllers->id, 0x51010u);
    EXPECT_EQ(m->stateCount, 3);
    EXPECT_EQ(third->previous, m->GetState(1));
    // The sound system's lookups find them through the table (kind bits added).
    EXPECT_EQ(QvXSound::FindObjectById(SoundId::WithKind(third->objects->next->id, 2)), third->objects->next);
    // Kinds 3 and 4 both lead to the controllers, while FindObjectById does not return a
    // controller even for a valid controller id.
    EXPECT_EQ(QvXSound::FindNodeById(SoundId::WithKind(0x51010u, 3)), third->controllers);
    EXPECT_EQ(QvXSound::FindNodeById(SoundId::WithKind(0x51010u, 4)), third->controllers);
    EXPECT_EQ(QvXSound::FindObjectById(SoundId::WithKind(0x51010u, 3)), nullptr);
    // Kind 2 is left out because it is the object kind used above.
    for (uint32_t kind : {0u, 1u, 5u, 6u, 7u})
        EXPECT_EQ(QvXSound::FindNodeById(SoundId::WithKind(0x51010u, kind)), nullptr) << kind;
    // The slot and type exist, but only states 0 to 2 were created, so the lookup has to give null
    // instead of the nearest state.
    EXPECT_EQ(QvXSound::FindNodeById(SoundId::WithKind(SoundId::Make(5, 3, 1), 3)), nullptr) << "no state 3";
}

// The objects create types 9, 2 and 5 in that order. Following the needs of C9 then adds 0 and 7,
// and those of C7 add 1, so the creation order is 9, 2, 5, 0, 7, 1 before sorting. C3 is
// registered but nothing asks for it.
TEST_F(SoundObjectModelTest, ControllersAreSharedOnceAndSortedWhateverTheCreationOrder)
{
    State(0, 0, "Main");
    Obj(0, 0, "A", {9, 2, 9});
    Obj(0, 1, "B", {5, 2});
    Ctl(0, 9, "C9", &SFXCTL::kTypeInfo, {0, 7});
    Ctl(0, 7, "C7", &SFXCTL::kTypeInfo, {1});
    Ctl(0, 5, "C5");
    Ctl(0, 2, "C2");
    Ctl(0, 1, "C1", &SFXCTL::kTypeInfo, {1});
    Ctl(0, 0, "C0");
    Ctl(0, 3, "C3");
    CSTATEMGR_Base* m = Manager(0);
    CSTATE_Base* s = m->CreateState(0);
    s->Init(0x3);
    EXPECT_EQ(Names(s->controllers), (std::vector<std::string>{"C0", "C1", "C2", "C5", "C7", "C9"}));
    EXPECT_EQ(s->controllerCount, 6);
    auto* a = static_cast<TestObject*>(s->objects);
    auto* b = static_cast<TestObject*>(s->objects->next);
    ASSERT_EQ(a->attachedControllers.size(), 3u);
    // Compares pointers and not names, so two separate controllers of the same class would fail.
    EXPECT_EQ(a->attachedControllers[0], a->attachedControllers[2]) << "the same type twice is one controller";
    EXPECT_EQ(a->attachedControllers[1], b->attachedControllers[1]) << "shared between objects";
    // C1 asks for its own type. It must find itself in the list, since creating a new one each
    // time would never end.
    auto* c1 = static_cast<TestController*>(s->FindController(1));
    ASSERT_EQ(c1->attachedControllers.size(), 1u);
    EXPECT_EQ(c1->attachedControllers[0], c1) << "a controller naming its own type gets itself";

    // A later AddControllers appends the missing ones behind the sorted part, in bit order.
    s->AddControllers((1u << 3) | (1u << 0) | (1u << 6));
    // Bit 0 already has a controller, bit 6 has no class, and only bit 3 adds one. C3 lands behind
    // C9 because the list is not sorted a second time.
    EXPECT_EQ(Names(s->controllers), (std::vector<std::string>{"C0", "C1", "C2", "C5", "C7", "C9", "C3"}));
    EXPECT_EQ(s->controllerCount, 7);
}

// The needs run from 99 down to 0, so the controllers are created in exactly the reverse of the
// order they must end up in.
TEST_F(SoundObjectModelTest, SortControllersKeepsEveryControllerBeyondSixtyFour)
{
    // One object asks for 100 controllers, highest type index first.
    State(0, 0, "Main");
    std::vector<int> needs;
    for (int i = 99; i >= 0; --i)
        needs.push_back(i);
    Obj(0, 0, "Many", needs);
    static char names[100][8];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(names[i], sizeof(names[i]), "K%d", i);
        Ctl(0, i, names[i]);
    }
    CSTATE_Base* s = Manager(0)->CreateState(0);
    s->Init(0x1);
    EXPECT_EQ(s->controllerCount, 100);
    int expect = 0;
    // Walks the links as well as checking controllerCount, because a node lost while sorting would
    // leave that count unchanged. The type index must equal the position, which also catches
    // duplicates.
    for (SndBase* c = s->controllers; c != nullptr; c = c->next, ++expect)
        EXPECT_EQ(c->TypeIndex(), expect);
    EXPECT_EQ(expect, 100);
}

// A create function that fails must leave no gap in the lists, no count and no null pointer among
// the attached controllers.
TEST_F(SoundObjectModelTest, AFailedCreateIsSkipped)
{
    State(0, 0, "Main");
    const SndTypeInfo* lost = Obj(0, 1, "Lost");
    Obj(0, 2, "Kept", {4, 5});
    const SndTypeInfo* lostCtl = Ctl(0, 4, "LostCtl");
    Ctl(0, 5, "C5");
    world.failCreates[lost] = 1;
    world.failCreates[lostCtl] = 1;
    CSTATE_Base* s = Manager(0)->CreateState(0);
    // Bits 1 and 2: the first object fails and the second must still be linked as the head of the
    // list.
    s->Init(0x6);
    EXPECT_EQ(Names(s->objects), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(s->objectCount, 1);
    EXPECT_EQ(Names(s->controllers), (std::vector<std::string>{"C5"}));
    // Kept asks for types 4 and 5, but only 5 could be created.
    EXPECT_EQ(static_cast<TestObject*>(s->objects)->attachedControllers.size(), 1u) << "no null controller attached";
    // A state whose create fails is not added either.
    world.failCreates[&world.records.front()] = 1;
    EXPECT_EQ(s->manager->CreateState(0), nullptr);
    EXPECT_EQ(s->manager->stateCount, 1);
}

// The flag is the last argument of both registrations. One entry is logged for the object and one
// for the controller it needs, in creation order; the state adds none.
TEST_F(SoundObjectModelTest, CreateFlagsReachTheCreateFunctions)
{
    State(0, 0, "Main");
    Obj(0, 0, "Music", {6}, 1);
    Add(SndTypeRegistry::kControllers, SndObjectCode(0, 6, 1), "Playback", &SFXCTL::kTypeInfo);
    Manager(0)->CreateState(0)->Init(0x1);
    EXPECT_EQ(world.createFlags, (std::vector<int>{1, 1}));
}

TEST_F(SoundObjectModelTest, FrameOrderFreeStatesAndBlockedTime)
{
    State(3, 0, "Traffic");
    Obj(3, 0, "O0", {1});
    Obj(3, 2, "O2");
    Ctl(3, 1, "K1");
    CSTATEMGR_Base* m = Manager(3);
    m->Start(0);
    CSTATE_Base* s = m->CreateState(0);
    s->Init(0x5);
    // Logging starts after Init, so the log holds only the calls made from here on.
    world.logging = true;

    // A state that is not attached still counts its time, but none of its children run.
    m->Update(0.5f);
    EXPECT_TRUE(world.log.empty()) << "a free state calls no child";
    EXPECT_FLOAT_EQ(s->elapsed, 0.5f);
    EXPECT_FLOAT_EQ(m->elapsed, 0.5f);

    s->Attach(&world);
    // Controllers are initialised before objects, so an object can rely on its controllers when
    // its own turn comes. Each object requests its assets right before its own init.
    EXPECT_EQ(world.log, (std::vector<std::string>{"init K1", "request O0", "init O0", "request O2", "init O2"}));
    EXPECT_EQ(s->owner, &world);
    EXPECT_EQ(s->waitingForAssets, 0) << "nothing pending: the default InitSFX clears the wait";
    world.log.clear();
    m->Update(0.25f);
    m->ProcessStates();
    // Update calls params and then inputs on one child before moving to the next, controllers
    // first. The process step comes from ProcessStates and reaches only the objects, so K1 has no
    // such entry.
    EXPECT_EQ(world.log, (std::vector<std::string>{"params K1 0.250000", "inputs K1", "params O0 0.250000",
                                                   "inputs O0", "params O2 0.250000", "inputs O2", "process O0",
                                                   "process O2"}));
    // Pause menu (flag 1) blocks: time stands still, frame time 0; the children still run.
    gSoundGlobals.gameStateFlags = 1u << 1;
    m->Update(0.25f);
    // The clock stood at 0.5 + 0.25 = 0.75 before this update and must not reach 1.0. State and
    // manager hold their time separately, so both are checked.
    EXPECT_FLOAT_EQ(s->elapsed, 0.75f);
    EXPECT_FLOAT_EQ(s->frameTime, 0.0f);
    EXPECT_FLOAT_EQ(m->frameTime, 0.0f);
    EXPECT_FLOAT_EQ(m->elapsed, 0.75f);
    gSoundGlobals.gameStateFlags = 0;

    // Reset: detached, deleted, inactive.
    world.log.clear();
    // Deletes the state, so s must not be read after this call.
    m->Reset();
    EXPECT_EQ(m->states, nullptr);
    EXPECT_EQ(m->stateCount, 0);
    EXPECT_FALSE(m->active);
    // Stopping goes through the objects first and then the controllers, while deletion takes the
    // controllers first.
    EXPECT_EQ(world.log, (std::vector<std::string>{"stop O0", "stop O2", "stop K1", "delete K1", "delete O0",
                                                   "delete O2"}));
}

TEST_F(SoundObjectModelTest, DetachStopsChildrenAndClearsTheirMixerBlocks)
{
    State(1, 0, "Car");
    Obj(1, 0, "O", {3});
    Ctl(1, 3, "K");
    CSTATEMGR_Base* m = Manager(1);
    CSTATE_Base* s = m->CreateState(0);
    s->Init(0x1);
    int32_t objIn[16], ctlIn[16];
    uint32_t objOut[16] = {};
    // 99 stands for old mixer input; a zero afterwards can only come from the clearing in Detach.
    std::fill(objIn, objIn + 16, 99);
    std::fill(ctlIn, ctlIn + 16, 99);
    Tabrel::DMixIO objIO{SoundId::WithKind(s->objects->id, 2), objIn, objOut};
    // The controller block has no output array, so Detach has to clear its inputs without writing
    // any output.
    Tabrel::DMixIO ctlIO{SoundId::WithKind(s->controllers->id, 3), ctlIn, nullptr};
    s->objects->mixIO = &objIO;
    s->controllers->mixIO = &ctlIO;
    // Only the address matters: it marks the state as having a car until Detach resets it.
    int context = 0;
    s->carContext = &context;
    s->Attach(&world);
    EXPECT_EQ(objOut[15], 1u) << "InitSFX sets the ready word";
    s->Detach();
    EXPECT_EQ(objOut[15], 0u);
    EXPECT_TRUE(std::all_of(objIn, objIn + 16, [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(ctlIn, ctlIn + 16, [](int32_t v) { return v == 0; }));
    // Only the object is withdrawn from the request queue; the controller is not in the list.
    EXPECT_EQ(queue.removed, (std::vector<const SndBase*>{s->objects}));
    EXPECT_EQ(s->carContext, nullptr);
    EXPECT_EQ(s->owner, nullptr);
    EXPECT_FALSE(s->attached);
    // With owner and attached cleared, the manager offers this same state for reuse instead of
    // needing a new one.
    EXPECT_EQ(m->GetFreeState(nullptr), s);

    // The mixer's network goes: no object keeps a pointer into it.
    s->objects->mixIO = &objIO;
    SoundObjectModel::DropAllMixIO();
    EXPECT_EQ(s->objects->mixIO, nullptr);
    EXPECT_EQ(s->controllers->mixIO, nullptr);
}

// The same call is made for a car state without a car, a car state with one, and a state of
// another slot, because the requester and the extra pointer depend on these.
TEST_F(SoundObjectModelTest, AssetRequestsNameTheirObjectAndTheCarContext)
{
    State(1, 0, "Car");
    State(5, 0, "Col");
    Obj(1, 0, "CarObj");
    Obj(5, 0, "ColObj");
    CSTATE_Base* car = Manager(1)->CreateState(0);
    car->Init(0x1);
    CSTATE_Base* col = Manager(5)->CreateState(0);
    col->Init(0x1);
    EXPECT_EQ(car->objects->QueueAsset("ENGINE_A", 3, 6, -1, true), 7);
    int context = 0;
    car->carContext = &context;
    car->objects->QueueAsset("ENGINE_B", 3, 6, 2, false);
    // Folder, type and category differ from each other across the calls, so swapped arguments
    // would show in the checks below.
    col->objects->QueueAsset("HIT", 9, 7, -1, false);
    ASSERT_EQ(queue.requests.size(), 3u);
    EXPECT_EQ(queue.requests[0].requester, nullptr) << "slot 1 without a car: no requester";
    EXPECT_EQ(queue.requests[0].bankIndex, -1);
    EXPECT_EQ(queue.requests[0].nameKey, bStringHash("ENGINE_A"));
    EXPECT_EQ(queue.requests[0].fromTop, 1);
    EXPECT_EQ(queue.requests[1].requester, car->objects);
    EXPECT_EQ(queue.requests[1].extra, &context);
    // The category is recorded beside the request and not in it; the 2 is the fourth argument of
    // the second call.
    EXPECT_EQ(queue.categories[1], 2);
    EXPECT_EQ(queue.requests[2].requester, col->objects) << "other slots name the object even without a car";
    EXPECT_EQ(queue.requests[2].folder, 9);
    EXPECT_EQ(queue.requests[2].type, 7);

    // Pending requests keep the state waiting and the manager busy.
    queue.pendingState = car;
    queue.pendingManager = car->manager;
    car->Attach(nullptr);
    EXPECT_EQ(car->waitingForAssets, 1);
    // Only the car's manager is marked as pending, so the collision manager must still report
    // idle.
    EXPECT_FALSE(car->manager->IsAssetQueueIdle());
    EXPECT_TRUE(col->manager->IsAssetQueueIdle());
    // Deleting an object withdraws its requests.
    queue.removed.clear();
    // Kept for comparing the address only; the object is gone after DestroyChildren.
    const SndBase* obj = col->objects;
    col->DestroyChildren();
    EXPECT_EQ(queue.removed, (std::vector<const SndBase*>{obj}));
}

// The game's own registration: the main manager's state as the main manager builds it.
class SoundObjectModelGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the whole set of globals, including manager pointers that this test does not own.
        // They are set to null without being deleted, because TearDown puts them back.
        saved = gSoundGlobals;
        for (CSTATEMGR_Base*& m : gSoundGlobals.stateManagers)
            m = nullptr;
        gSoundGlobals.gameStateFlags = 0;
        // The tests above empty the registry and fill it with their own classes, so the game's
        // types have to be registered again.
        ReloadSoundTypes();
    }
    void TearDown() override
    {
        // The managers made by the test must be deleted before the saved globals overwrite the
        // only pointers to them. Slots left null by a failed assertion do no harm, since deleting
        // null does nothing.
        for (CSTATEMGR_Base*& m : gSoundGlobals.stateManagers) {
            delete m;
            m = nullptr;
        }
        gSoundGlobals = saved;
    }
    SoundGlobals saved;
};

TEST_F(SoundObjectModelGameTest, MainStateHasTheMainObjectsAndControllersInRunOrder)
{
    // Goes through the same create, init and start steps for every slot. Init has to come before
    // start, as it tells the manager which slot it serves.
    for (int slot = 0; slot < SM_NUM_SLOTS; ++slot) {
        gSoundGlobals.stateManagers[slot] = GetStateManagerCreate(slot)();
        ASSERT_NE(gSoundGlobals.stateManagers[slot], nullptr);
        GetStateManagerOps()->init(gSoundGlobals.stateManagers[slot], slot);
        GetStateManagerOps()->start(gSoundGlobals.stateManagers[slot], 3);
    }
    CSTATE_Base* main = gSoundGlobals.stateManagers[0]->GetState(0);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetClassName(), "CSTATE_Main");
    EXPECT_TRUE(main->attached);
    EXPECT_EQ(NodeNames(main->objects),
              (std::vector<std::string>{"SFXOBJ_MusicPlayer", "SFXObj_Speech", "SFXOBJ_Ambience", "SFX_Common",
                                        "SFXObj_WallReverb", "SFXObj_WorldReverb", "SFXObj_FrontEnd", "SFXObj_Lfe",
                                        "SFXOBJ_LoadMusic"}));
    EXPECT_EQ(NodeNames(main->controllers),
              (std::vector<std::string>{"SFXCTL_3DVoiceActorPos", "SFXCTL_Reverb", "SFXCTL_Tunnel",
                                        "SFXCTL_MusicPlayback", "SFXCTL_StreamingArbitrator", "SFXCTL_MasterVol",
                                        "SFXCTL_GameState", "SFXCTL_GameFlow", "SFXCTL_GeoSFX", "SFXCTL_Jitter"}));
    // The top three bits are the kind and the rest is the plain id: 0x60000060 is kind 3, slot 0,
    // state 0 and type 6.
    SndBase* playback = QvXSound::FindNodeById(0x60000060);
    ASSERT_NE(playback, nullptr);
    EXPECT_STREQ(playback->GetClassName(), "SFXCTL_MusicPlayback");
    // Type 6 is a controller here, so the object lookup must reject the very id that the node
    // lookup accepted.
    EXPECT_EQ(QvXSound::FindObjectById(0x60000060), nullptr);
    ASSERT_NE(QvXSound::FindObjectById(0x400000a0), nullptr);
    EXPECT_STREQ(QvXSound::FindObjectById(0x400000a0)->GetClassName(), "SFXObj_FrontEnd");
    EXPECT_STREQ(QvXSound::FindObjectById(0x40000000)->GetClassName(), "SFXOBJ_MusicPlayer");
    EXPECT_STREQ(QvXSound::FindObjectById(0x40000010)->GetClassName(), "SFXObj_Speech");
    // Differs from the front end's id only in the slot part: type 10 is SFXObj_FrontEnd in slot 0
    // and SFXObj_Engine in slot 1.
    EXPECT_STREQ(QvXSound::FindObjectById(0x400100a0)->GetClassName(), "SFXObj_Engine");
    // The player car's one state and the six traffic states.
    EXPECT_EQ(gSoundGlobals.stateManagers[1]->stateCount, 1);
    EXPECT_EQ(gSoundGlobals.stateManagers[1]->GetState(0)->objectCount, 12);
    EXPECT_STREQ(gSoundGlobals.stateManagers[1]->GetState(0)->GetClassName(), "QvXTunerCar");
    EXPECT_EQ(gSoundGlobals.stateManagers[3]->stateCount, 6);
    // Index 5 is the last of the six states, so this also shows that the later ones were filled.
    EXPECT_EQ(gSoundGlobals.stateManagers[3]->GetState(5)->objectCount, 3);

    // Main 1, player car 1, AI cars 4 (three objects and the two car position controllers each),
    // traffic 6, helicopter 1, collisions 7 (the output runs at 48000 Hz). The engine objects of
    // the player car and the AI cars bring the engine controller with the controllers it needs;
    // each traffic engine its position controller; each collision object its two. The skid objects
    // of the player car and the AI cars bring the wheel controller and four wheel positions; the
    // player car's roll and body objects the two side-wheel positions; the induction objects of
    // both the induction controller.
    EXPECT_EQ(gSoundGlobals.stateManagers[2]->stateCount, 4);
    EXPECT_EQ(gSoundGlobals.stateManagers[8]->stateCount, 1);
    EXPECT_NE(gSoundGlobals.stateManagers[2]->GetState(0)->FindControllerByIndex(1), nullptr);
    // The drive-by manager's four states each bring the whoosh object and its position controller.
    EXPECT_EQ(gSoundGlobals.stateManagers[6]->stateCount, 4);
    // The siren manager's six states each bring the siren object, its position controller and
    // the siren controller; the helicopter's rotor object brings its position controller.
    EXPECT_EQ(gSoundGlobals.stateManagers[7]->stateCount, 6);
    EXPECT_NE(gSoundGlobals.stateManagers[8]->GetState(0)->FindControllerByIndex(1), nullptr);
    // The moment manager's eight states each bring the moment object and its position controller.
    EXPECT_EQ(gSoundGlobals.stateManagers[4]->stateCount, 8);
    EXPECT_NE(gSoundGlobals.stateManagers[4]->GetState(7)->FindControllerByIndex(0), nullptr);
    // The states add up over slots 0 to 8 as 1 + 1 + 4 + 6 + 8 + 7 + 4 + 6 + 1 = 38. Only the main
    // state is attached after start. Any class added to or removed from the registration changes
    // these totals.
    EXPECT_EQ(SoundObjectModel::Describe(), "sound graph: 9 of 9 managers, 9 active, 38 state(s) (1 attached), "
                                            "77 object(s), 107 controller(s)");

    // The frame time reaches the objects before the first manager runs.
    gSoundGlobals.frameTime = 0.125f;
    for (CSTATEMGR_Base* m : gSoundGlobals.stateManagers)
        GetStateManagerOps()->update(m, 0.125f);
    EXPECT_FLOAT_EQ(SndBase::FrameTime, 0.125f);
    EXPECT_FLOAT_EQ(main->elapsed, 0.125f);
}

// Registration order is part of the behaviour: between unrelated classes that match equally well,
// the earlier one is chosen. The sizes are asserted first so that front and back are valid to
// read.
TEST_F(SoundObjectModelGameTest, RegistrationListsHoldTheGameClassesInOrder)
{
    const auto& states = SndTypeRegistry::Records(SndTypeRegistry::kStates);
    const auto& objects = SndTypeRegistry::Records(SndTypeRegistry::kObjects);
    const auto& controllers = SndTypeRegistry::Records(SndTypeRegistry::kControllers);
    ASSERT_EQ(states.size(), 9u);
    ASSERT_EQ(objects.size(), 30u);
    ASSERT_EQ(controllers.size(), 33u);
    EXPECT_STREQ(states.front()->name, "QvXAITunerCar");
    EXPECT_STREQ(objects.back()->name, "SFXOBJ_LoadMusic");
    EXPECT_STREQ(controllers.front()->name, "SFXCTL_StreamingArbitrator");
    EXPECT_EQ(controllers.front()->code, 0x80u);
    EXPECT_STREQ(controllers.back()->name, "SFXCTL_3DHelicopterPos");
    for (const SndTypeInfo* r : controllers)
        if (std::string(r->name) == "SFXCTL_3DAIRearPos") {
            // Read like an id with state 0, 0x20040 is slot 2 and type 4, the AI car's own class
            // for a type it could otherwise borrow.
            EXPECT_EQ(r->code, 0x20040u);
            // Asserted because the next line reads through the pointer.
            ASSERT_NE(r->parent, nullptr);
            EXPECT_STREQ(r->parent->name, "SFXCTL_3DRearPos");
        }
    // The class must be absent from all three lists, so a registration under the wrong list would
    // be noticed too.
    for (const auto* list : {&states, &objects, &controllers})
        for (const SndTypeInfo* r : *list)
            EXPECT_NE(std::string(r->name), "SFXObj_Movies");
}

} // namespace objmodeltest
