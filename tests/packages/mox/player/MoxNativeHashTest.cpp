/*
 * Exercises the hash that maps names to counted script values: its sizing and growth, case-blind
 * keys, the two special slots, event flags and reference reporting. Values made through the
 * fixture carry one reference of the test's own, so a count of 2 means that the hash holds the
 * value too. A hash with entries has to go through DestroyGCPointers() before it is deleted, or
 * the host records an assert. The last test drops the fixture's values and compares a long random
 * run with a std::map.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"

#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using moxtest::MoxMemoryScope;
using moxtest::RecordingHost;

namespace {

class MoxNativeHashTest : public ::testing::Test {
protected:
    // Declared before memory, which is built on it; members are destroyed in reverse order, so the
    // host is still there when the memory scope ends.
    RecordingHost host;
    MoxMemoryScope memory{host};

    // A counted value the test keeps until the end (the hash adds its own references).
    MoxValue* Value(int32_t n)
    {
        MoxInteger* v = MoxInteger::Create(n);
        v->AddRef();
        mKept.push_back(v);
        return v;
    }
    void TearDown() override
    {
        // Runs while the memory scope is still alive, since TearDown comes before the fixture's
        // destructor. The flush after the loop recycles what these releases let go.
        for (MoxValue* v : mKept)
            v->Release();
        MoxReleaseAtEndFlush();
    }

    // Keys whose home slot in a table of `size` slots is `home`.
    static std::vector<std::string> KeysWithHome(int32_t size, int32_t home, size_t count)
    {
        std::vector<std::string> keys;
        for (int i = 0; keys.size() < count; ++i) {
            const std::string k = "key" + std::to_string(i);
            // The mask stands for a modulo because size is a power of two: with 32 slots a hash of
            // 52 gives 52 & 31 = 20. The search has no upper bound, so home has to lie below size
            // or the loop never ends.
            if ((HashText(k.c_str()) & (size - 1)) == uint32_t(home))
                keys.push_back(k);
        }
        return keys;
    }

    // Holds one reference for each value that Value() made, given back in TearDown.
    std::vector<MoxValue*> mKept;
};

std::string Fold(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEST_F(MoxNativeHashTest, SizeHintsBecomePowersOfTwo)
{
    // A hint that is already a power of two stays as it is; the others round up, so 11 gives 16
    // and 17 gives 32.
    const struct {
        int32_t hint, slots;
    } table[] = {{11, 16}, {16, 16}, {1, 1}, {17, 32}, {8, 8}};
    for (const auto& row : table) {
        MoxNativeHash* h = new MoxNativeHash(row.hint);
        EXPECT_EQ(h->GetTotalSize(), row.slots) << row.hint;
        EXPECT_TRUE(h->IsEmpty());
        delete h;
    }
}

TEST_F(MoxNativeHashTest, KeysDifferingInCaseAreOneEntry)
{
    MoxNativeHash hash(8);
    hash.Set(QvString("Foo"), Value(1));
    // Replaces the value stored under "Foo" rather than adding an entry, so the count stays 1 and
    // any spelling finds 2.
    hash.Set(QvString("foo"), Value(2));
    EXPECT_EQ(hash.GetCount(), 1);
    EXPECT_EQ(static_cast<MoxInteger*>(hash.Get(QvString("FOO")))->GetValue(), 2);
    hash.Remove(QvString("fOO"));
    EXPECT_EQ(hash.Get(QvString("Foo")), nullptr);
    EXPECT_EQ(hash.GetCount(), 0);
    hash.DestroyGCPointers();
}

TEST_F(MoxNativeHashTest, ProtoAndPrototypeHaveTheirOwnSlots)
{
    MoxNativeHash hash(4);
    MoxValue* p = Value(1);
    MoxValue* q = Value(2);
    hash.Set(QvString("prototype"), p);
    // The special names are matched without regard to case as well, so this lands in the same slot
    // that GetProto() reads.
    hash.Set(QvString("__PROTO__"), q);
    EXPECT_TRUE(hash.IsEmpty()); // no table entry, not even a slot array
    EXPECT_EQ(hash.First(), nullptr);
    EXPECT_EQ(hash.GetPrototype(), p);
    EXPECT_EQ(hash.GetProto(), q);
    EXPECT_EQ(hash.Get(QvString("PROTOTYPE")), p);
    // One reference is the test's, the other the slot's: special slots count their values just as
    // table entries do.
    EXPECT_EQ(p->getRefCount(), 2u);
    hash.Set(QvString("x"), Value(3));
    int visited = 0;
    // Iteration walks the table only, so "x" is visited while the two special slots, both still
    // filled, are not.
    for (auto* it = hash.First(); it; it = hash.Next(it)) {
        EXPECT_EQ(it->key, "x");
        ++visited;
    }
    EXPECT_EQ(visited, 1);
    hash.Remove(QvString("prototype"));
    EXPECT_EQ(hash.GetPrototype(), nullptr);
    EXPECT_EQ(p->getRefCount(), 1u);
    hash.DestroyGCPointers();
    // DestroyGCPointers() empties the special slots too, which leaves q with the test's reference
    // alone.
    EXPECT_EQ(hash.GetProto(), nullptr);
    EXPECT_EQ(q->getRefCount(), 1u);
}

TEST_F(MoxNativeHashTest, DeletedSlotIsReusedOnlyWhenTheWindowHasNoFreeSlot)
{
    MoxNativeHash hash(32); // windows of 17 slots
    // The keys share home slot 20, so removing the first leaves its deleted slot exactly where the
    // search for the second begins.
    const auto keys = KeysWithHome(32, 20, 3);
    hash.Set(QvString(keys[0].c_str()), Value(0));
    hash.Remove(QvString(keys[0].c_str()));
    hash.Set(QvString(keys[1].c_str()), Value(1));
    // The free slot above the home slot wins over the deleted home slot.
    auto* first = hash.First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, keys[1].c_str());
    EXPECT_EQ(hash.GetCount(), 1);

    // A 16-slot table: every window is the whole table.
    MoxNativeHash full(16);
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back("n" + std::to_string(i));
        full.Set(QvString(names.back().c_str()), Value(i));
    }
    EXPECT_EQ(full.GetTotalSize(), 16);
    full.Remove(QvString(names[5].c_str()));
    full.Set(QvString("newcomer"), Value(99)); // takes the deleted slot: no growth
    EXPECT_EQ(full.GetTotalSize(), 16);
    full.Set(QvString("onemore"), Value(100)); // all 16 used: grows
    EXPECT_EQ(full.GetTotalSize(), 32);
    // 16 names, less the removed one, plus the two late ones: 16 - 1 + 2 = 17.
    EXPECT_EQ(full.GetCount(), 17);
    // The removed key must not come back when the entries move to the larger table.
    EXPECT_EQ(full.Get(QvString(names[5].c_str())), nullptr);
    for (int i = 0; i < 16; ++i) {
        if (i != 5) {
            EXPECT_EQ(static_cast<MoxInteger*>(full.Get(QvString(names[i].c_str())))->GetValue(), i);
        }
    }
    // Both hashes still hold entries, and their destructors run at the end of this scope.
    hash.DestroyGCPointers();
    full.DestroyGCPointers();
}

TEST_F(MoxNativeHashTest, EventFlagsFollowHandlerMembers)
{
    MoxNativeHash hash(8);
    hash.UpdateEventFlags(nullptr, QvString("onEnterFrame"), false);
    hash.UpdateEventFlags(nullptr, QvString("onMouseWheel"), false);
    hash.UpdateEventFlags(nullptr, QvString("onKillFocus"), false);
    hash.UpdateEventFlags(nullptr, QvString("onenterframe"), false); // names match exactly
    hash.UpdateEventFlags(nullptr, QvString("x"), false);
    // 0x80002 is 0x80000 for onMouseWheel and 0x2 for onEnterFrame; the other three names add no
    // bit. Passing true as the last argument takes a member's bit out again, as the next steps
    // show.
    EXPECT_EQ(hash.GetEventMask(), 0x80002u);
    hash.UpdateEventFlags(nullptr, QvString("onEnterFrame"), true);
    EXPECT_EQ(hash.GetEventMask(), 0x80000u);
    hash.UpdateEventFlags(nullptr, QvString("onMouseWheel"), true);
    EXPECT_EQ(hash.GetEventMask(), 0u);

    // On a movie clip's own hash (its owner a live instance handle) nothing changes.
    struct Handle : MoxValueGC {
        Handle() : MoxValueGC(MoxVFT_CharacterInstHandle, 0) {}
        // The handle refers to no other values, so it has none to report.
        void MarkReferences() override {}
    };
    MoxSetKindSize(MoxVFT_CharacterInstHandle, sizeof(Handle));
    Handle* clip = new Handle();
    MoxNativeHash own(8);
    own.UpdateEventFlags(clip, QvString("onEnterFrame"), false);
    EXPECT_EQ(own.GetEventMask(), 0u);
    clip->SetValid(false); // an instance that has gone counts like any other owner
    own.UpdateEventFlags(clip, QvString("onEnterFrame"), false);
    EXPECT_EQ(own.GetEventMask(), 0x2u);
    clip->Finalize();
}

TEST_F(MoxNativeHashTest, MarkReferencesReportsSpecialSlotsThenEntries)
{
    // The visitor is a lambda without captures, assigned to a global pointer, so it reaches the
    // test's list through this static.
    static std::vector<std::string>* seen = nullptr;
    std::vector<std::string> names;
    seen = &names;
    gpfnMoxReferenceVisitor = [](MoxValue*, const char* name, MoxValue*, uint32_t flags) {
        // A nonzero flags value would add "!" to the name, so the plain names expected below also
        // demand flags of 0.
        seen->push_back(std::string(name) + (flags ? "!" : ""));
    };
    MoxNativeHash hash(8);
    hash.SetProto(Value(1));
    hash.Set(QvString("a"), Value(2));
    hash.MarkReferences(nullptr);
    hash.MarkReferencesWithPrefix(nullptr, "clip.");
    // Cleared before names goes out of scope, as the visitor writes through a pointer to it.
    gpfnMoxReferenceVisitor = nullptr;
    // The prefix goes on table entries but not on the special slot, and the unset prototype slot
    // is not reported at all.
    EXPECT_EQ(names, (std::vector<std::string>{"__proto__", "a", "__proto__", "clip.a"}));
    hash.DestroyGCPointers();
}

TEST_F(MoxNativeHashTest, DeletionWithEntriesLeftIsReportedAndReleasesThem)
{
    MoxValue* v = Value(1);
    MoxNativeHash* hash = new MoxNativeHash(2);
    hash->Set(QvString("k"), v);
    EXPECT_EQ(v->getRefCount(), 2u);
    delete hash;
    // The destructor reports the leftover entry but still gives its reference back.
    EXPECT_EQ(v->getRefCount(), 1u);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"false && \"Mox GC Pointers were not destroyed before deletion. \""}));
}

// Decisive: a seeded run of sets, removes and gets on keys of mixed letter case against a model
// keyed by the case-folded text. After every growth, iteration visits every key exactly once.
TEST_F(MoxNativeHashTest, RandomOperationsMatchACaseFoldedModel)
{
    // The fixed seed makes a failing run repeat step for step.
    std::mt19937 rng(61);
    std::vector<std::string> pool;
    for (int i = 0; i < 400; ++i)
        pool.push_back("Name" + std::to_string(i * 7919 % 100003));
    pool.push_back("prototype");
    pool.push_back("__proto__");
    auto randomCase = [&](std::string s) {
        for (char& c : s)
            if (std::isalpha(static_cast<unsigned char>(c)) && rng() % 2)
                c = char(c ^ 0x20);
        return s;
    };
    // Starting from a single slot makes the run pass through many growths.
    MoxNativeHash* hash = new MoxNativeHash(1);
    std::map<std::string, MoxValue*> model;
    // Kept apart from model because the special names never show up in the hash's iteration or
    // count, which are compared with model alone.
    std::map<std::string, MoxValue*> special;
    int32_t size = hash->GetTotalSize();
    int growths = 0;
    for (int step = 0; step < 6000; ++step) {
        const std::string key = randomCase(pool[rng() % pool.size()]);
        const std::string folded = Fold(key);
        auto& target = (folded == "prototype" || folded == "__proto__") ? special : model;
        // Out of ten steps about five set, two remove and three look up.
        const uint32_t op = rng() % 10;
        if (op < 5) {
            MoxValue* v = MoxInteger::Create(step);
            hash->Set(QvString(key.c_str()), v);
            // The model keeps a bare pointer and the hash the only reference. Set and Remove
            // update both sides within the step, before the flush below can recycle a dropped
            // value, so the model never keeps a stale pointer.
            target[folded] = v;
        } else if (op < 7) {
            hash->Remove(QvString(key.c_str()));
            target.erase(folded);
        } else {
            auto it = target.find(folded);
            ASSERT_EQ(hash->Get(QvString(key.c_str())), it == target.end() ? nullptr : it->second) << key;
        }
        MoxReleaseAtEndFlush(); // values the hash no longer holds are recycled
        if (hash->GetTotalSize() != size) {
            ++growths;
            size = hash->GetTotalSize();
            // A multiset, because a plain set would hide a key that is visited twice.
            std::multiset<std::string> iterated;
            for (auto* it = hash->First(); it; it = hash->Next(it))
                iterated.insert(Fold(it->key.CStr()));
            std::multiset<std::string> expected;
            for (auto& [k, v] : model)
                expected.insert(k);
            ASSERT_EQ(iterated, expected) << "after growth to " << size;
        }
    }
    EXPECT_GE(growths, 5);
    for (auto& [k, v] : model)
        ASSERT_EQ(hash->Get(QvString(k.c_str())), v) << k;
    EXPECT_EQ(hash->GetCount(), int32_t(model.size()));
    hash->DestroyGCPointers();
    delete hash;
    EXPECT_TRUE(host.TakeAsserts().empty());
}
