// Seeded random registries (slots, keys, type indices, parents, list orders, controller needs)
// and random masks: every graph the managers build equals what a plain model of the selection
// rules, the ids and the controller order gives.
#include "SoundObjectTestSupport.h"

#include <algorithm>
#include <random>

namespace objmodeltest {

// Refers to other records by position instead of by pointer, so the model works on plain data and
// shares no state with the registry it is compared to.
struct ObjRandRecord {
    int slot;
    int index; // type index, or key for states
    int parent; // index into the same list (creation order), -1 for the base
    std::vector<int> needs;
    std::string name;
};

// The first index of both arrays is 0 for states, 1 for objects and 2 for controllers. Parents and
// chosen records are positions in lists, while selection scans in the sequence of order.
struct ObjRandWorld {
    std::vector<ObjRandRecord> lists[3]; // creation order
    std::vector<int> order[3];           // registration order: indices into lists
};

// Strict test: a record is not its own ancestor. The walk ends because a parent must have a
// smaller index than its child, which the generator guarantees.
bool ObjRandIsAncestor(const std::vector<ObjRandRecord>& list, int a, int b)
{
    for (int p = list[size_t(b)].parent; p >= 0; p = list[size_t(p)].parent)
        if (p == a)
            return true;
    return false;
}

// The first record of the slot is the fallback even if its key differs. A key match replaces a
// non-match, and after that only a match derived from the current choice does. With key 0 and
// unrelated records keyed 1, 0, 0, the second one is chosen and kept. Returns -1 if the slot has
// no state.
int ObjRandChooseState(const ObjRandWorld& w, int slot, int key)
{
    const auto& list = w.lists[0];
    int choice = -1;
    for (int r : w.order[0]) {
        if (list[size_t(r)].slot != slot)
            continue;
        if (choice < 0)
            choice = r;
        else if (list[size_t(r)].index == key &&
                 (list[size_t(choice)].index != key || ObjRandIsAncestor(list, choice, r)))
            choice = r;
    }
    return choice;
}

// Unlike states, a child has no fallback: the type index must match exactly, otherwise the result
// is -1.
int ObjRandChooseChild(const ObjRandWorld& w, int which, int slot, int type)
{
    const auto& list = w.lists[which];
    int choice = -1;
    for (int r : w.order[which]) {
        const ObjRandRecord& rec = list[size_t(r)];
        if (rec.index != type)
            continue;
        const bool own = rec.slot == slot;
        // Slot 2 may also use classes of slot 1; no other slot borrows.
        if (!own && !(slot == 2 && rec.slot == 1))
            continue;
        if (choice < 0) {
            choice = r;
            continue;
        }
        // An own class replaces a borrowed one without being related to it, but replaces another
        // own class only if derived from it. A borrowed class can only be the first choice.
        const bool choiceOwn = list[size_t(choice)].slot == slot;
        if (own && (!choiceOwn || ObjRandIsAncestor(list, choice, r)))
            choice = r;
    }
    return choice;
}

struct ObjRandNode {
    int record;
    uint32_t id;
    std::vector<std::string> attached; // names of the controllers handed to AttachController
};

// With stateRecord at -1 both lists stay empty.
struct ObjRandGraph {
    int stateRecord = -1;
    std::vector<ObjRandNode> objects, controllers;
};

// stateIndex must be the manager's state count before the state is created, because it goes into
// every id.
ObjRandGraph ObjRandModel(const ObjRandWorld& w, int slot, int stateIndex, int key, uint32_t mask, uint32_t addMask)
{
    ObjRandGraph g;
    g.stateRecord = ObjRandChooseState(w, slot, key);
    if (g.stateRecord < 0)
        return g;
    // Objects come in ascending bit order, and a bit without a class leaves no gap.
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        const int r = ObjRandChooseChild(w, 1, slot, bit);
        if (r >= 0)
            g.objects.push_back({r, SoundId::Make(slot, stateIndex, bit), {}});
    }
    // Finds a controller by type index before making one, so each type exists once per state. It
    // returns an index because push_back may move the nodes.
    auto getOrCreate = [&](int type) -> int {
        for (size_t i = 0; i < g.controllers.size(); ++i)
            if (w.lists[2][size_t(g.controllers[i].record)].index == type)
                return int(i);
        const int r = ObjRandChooseChild(w, 2, slot, type);
        if (r < 0)
            return -1;
        g.controllers.push_back({r, SoundId::Make(slot, stateIndex, type), {}});
        return int(g.controllers.size()) - 1;
    };
    // A type named twice by an object is attached twice but created once.
    for (ObjRandNode& o : g.objects)
        for (int need : w.lists[1][size_t(o.record)].needs) {
            const int c = getOrCreate(need);
            if (c >= 0)
                o.attached.push_back(w.lists[2][size_t(g.controllers[size_t(c)].record)].name);
        }
    // The size is read again each round, so controllers appended here have their own needs
    // followed too. Cyclic needs end because an existing type is only looked up.
    for (size_t i = 0; i < g.controllers.size(); ++i) {
        const std::vector<int> needs = w.lists[2][size_t(g.controllers[i].record)].needs;
        for (int need : needs) {
            const int c = getOrCreate(need);
            if (c >= 0)
                g.controllers[i].attached.push_back(w.lists[2][size_t(g.controllers[size_t(c)].record)].name);
        }
    }
    // Sorting must wait until all needs are resolved, since the loops above use indices. The
    // attached lists hold names and survive the move.
    std::stable_sort(g.controllers.begin(), g.controllers.end(), [&](const ObjRandNode& a, const ObjRandNode& b) {
        return w.lists[2][size_t(a.record)].index < w.lists[2][size_t(b.record)].index;
    });
    // These go behind the sorted part and are not sorted again. Their own needs are not followed,
    // so their attached lists stay empty.
    for (int bit = 0; bit < 32; ++bit)
        if (addMask & (1u << bit))
            getOrCreate(bit);
    return g;
}

class SoundObjectModelRandomTest : public ObjectModelFixture {
protected:
    // Builds the registry of `w` with the test classes, in its registration order.
    void Register(ObjRandWorld& w)
    {
        static const SndTypeRegistry::List kLists[3] = {SndTypeRegistry::kStates, SndTypeRegistry::kObjects,
                                                        SndTypeRegistry::kControllers};
        // The registry is emptied before the records, because it holds pointers to them.
        SndTypeRegistry::ClearAll();
        world.records.clear();
        world.needs.clear();
        for (int l = 0; l < 3; ++l) {
            std::vector<SndTypeInfo*> made;
            for (const ObjRandRecord& r : w.lists[l]) {
                const uint32_t code = l == 0 ? SndStateCode(r.slot, r.index) : SndObjectCode(r.slot, r.index);
                const SndTypeInfo* base = l == 0 ? &CSTATE_Base::kTypeInfo
                                          : l == 1 ? &SndBase::kTypeInfo
                                                   : &SFXCTL::kTypeInfo;
                SndCreateFunc create = l == 0 ? &CreateTestState : l == 1 ? &CreateTestObject : &CreateTestController;
                world.records.push_back(SndTypeInfo{code, r.name.c_str(), base, create});
                made.push_back(&world.records.back());
                if (!r.needs.empty()) {
                    std::vector<int> needs = r.needs;
                    // The list of needs ends with -1.
                    needs.push_back(-1);
                    world.needs[made.back()] = needs;
                }
            }
            // Parents are linked once all records of the list exist; a record with parent -1 keeps
            // the base class set above.
            for (size_t i = 0; i < made.size(); ++i)
                if (w.lists[l][i].parent >= 0)
                    made[i]->parent = made[size_t(w.lists[l][i].parent)];
            for (int i : w.order[l])
                SndTypeRegistry::Append(kLists[l], made[size_t(i)]);
        }
    }
};

TEST_F(SoundObjectModelRandomTest, EveryRandomGraphEqualsThePlainModel)
{
    int built = 0, borrowed = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // Each seed starts its own generator, so a failing world can be rebuilt without running
        // the earlier seeds. Adding or moving a draw changes everything drawn after it.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        ObjRandWorld w;
        const int counts[3] = {2 + pick(6), 4 + pick(16), 4 + pick(20)};
        // The ranges are small so that several records often compete for the same slot and index.
        const int indexRange[3] = {3, 8, 10};
        for (int l = 0; l < 3; ++l) {
            for (int i = 0; i < counts[l]; ++i) {
                ObjRandRecord r;
                r.slot = pick(4);
                r.index = pick(indexRange[l]);
                // Choosing from 0 to i - 1 rules out cycles, and the check for i > 0 keeps pick
                // from dividing by zero.
                r.parent = (i > 0 && pick(2) == 0) ? pick(i) : -1;
                const int needCount = l == 1 ? pick(5) : l == 2 ? pick(3) : 0;
                for (int k = 0; k < needCount; ++k)
                    r.needs.push_back(pick(12)); // 10 and 11 never have a class
                r.name = "R" + std::to_string(l) + "_" + std::to_string(i);
                w.lists[l].push_back(r);
            }
            for (int i = 0; i < counts[l]; ++i)
                w.order[l].push_back(i);
            std::shuffle(w.order[l].begin(), w.order[l].end(), rng);
        }
        Register(w);
        const int slot = pick(4);
        CSTATEMGR_Base* m = Manager(slot);
        for (int stateIndex = 0; stateIndex < 2; ++stateIndex) {
            const int key = pick(3);
            const uint32_t mask = rng() & 0xFFu;
            const uint32_t addMask = pick(3) == 0 ? (rng() & 0x3FFu) : 0u;
            // The model runs before CreateState, while stateCount is still the index the new state
            // will get.
            const ObjRandGraph expect = ObjRandModel(w, slot, m->stateCount, key, mask, addMask);
            CSTATE_Base* s = m->CreateState(key);
            SCOPED_TRACE("seed " + std::to_string(seed) + " state " + std::to_string(stateIndex));
            if (expect.stateRecord < 0) {
                EXPECT_EQ(s, nullptr);
                continue;
            }
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->GetClassName(), w.lists[0][size_t(expect.stateRecord)].name);
            s->Init(mask);
            if (addMask != 0)
                s->AddControllers(addMask);
            ++built;
            borrowed += slot == 2;

            std::vector<std::string> gotObjects, wantObjects;
            SndBase* o = s->objects;
            for (const ObjRandNode& n : expect.objects) {
                // The name is added before the null check, so a list that ends too early still
                // fails the comparison after the loop.
                wantObjects.push_back(w.lists[1][size_t(n.record)].name);
                if (o == nullptr)
                    break;
                EXPECT_EQ(o->id, n.id);
                EXPECT_EQ(static_cast<TestObject*>(o)->attachedControllers.size(), n.attached.size());
                std::vector<std::string> got;
                for (SndBase* c : static_cast<TestObject*>(o)->attachedControllers)
                    got.push_back(c->GetClassName());
                EXPECT_EQ(got, n.attached);
                o = o->next;
            }
            gotObjects = NodeNames(s->objects);
            EXPECT_EQ(gotObjects, wantObjects);
            EXPECT_EQ(s->objectCount, int(wantObjects.size()));

            std::vector<std::string> wantControllers;
            SndBase* c = s->controllers;
            for (const ObjRandNode& n : expect.controllers) {
                wantControllers.push_back(w.lists[2][size_t(n.record)].name);
                if (c == nullptr)
                    break;
                EXPECT_EQ(c->id, n.id);
                std::vector<std::string> got;
                for (SndBase* a : static_cast<TestController*>(c)->attachedControllers)
                    got.push_back(a->GetClassName());
                EXPECT_EQ(got, n.attached);
                c = c->next;
            }
            EXPECT_EQ(NodeNames(s->controllers), wantControllers);
            EXPECT_EQ(s->controllerCount, int(wantControllers.size()));
        }
        // The managers go before the next seed's Register clears the records their objects were
        // made from.
        for (CSTATEMGR_Base* owned_ : owned)
            delete owned_;
        owned.clear();
        gSoundGlobals.stateManagers[slot] = nullptr;
        if (HasFailure())
            break;
    }
    // These floors show that the loop did not skip most of its work: at most 800 graphs can be
    // built, and borrowed counts those on slot 2, where borrowing is possible.
    EXPECT_GT(built, 300);
    EXPECT_GT(borrowed, 50);
}

} // namespace objmodeltest
