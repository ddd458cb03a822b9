/*
 * Checks the life of a script value from creation to reuse or freeing, and the allocator that
 * holds the garbage-collected kinds. A new value has count 0 and waits on the release-at-end list;
 * a drain finalises it unless someone has added a reference, and finalised integers and floats go
 * to free lists for the next Create. The tests follow that path through counts, flags, free list
 * heads and the allocator's walk, and read the runtime's reports from RecordingHost. The lists,
 * flags and allocator are globals, so each test that changes one by hand puts it back before its
 * memory scope ends.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"

#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using moxtest::MoxMemoryScope;
using moxtest::RecordingHost;

namespace {

// A garbage-collected value for the tests, standing for an object kind of which the runtime
// makes no values itself (not even its shared ones at start-up); its size is registered under
// that kind.
template <int TheKind, size_t Extra>
class TestGC : public MoxValueGC {
public:
    TestGC() : MoxValueGC(TheKind) {}
    // Values made this way are ended in the tests by a direct Finalize or MemFree, not by Release
    // and a drain.
    explicit TestGC(int neverQueued) : MoxValueGC(TheKind, neverQueued) {}
    // Nothing to mark, since the payload is plain bytes and refers to no other value.
    void MarkReferences() override {}
    // Extra sets the size of the value, which lets one test put SmallGC in pools and force BigGC
    // into large blocks.
    uint8_t payload[Extra] = {};
};
using SmallGC = TestGC<MoxVFT_Extern, 8>;
using BigGC = TestGC<MoxVFT_Property, 40>;
using HandleGC = TestGC<MoxVFT_CharacterInstHandle, 8>;

void RegisterTestKinds()
{
    MoxSetKindSize(MoxVFT_Extern, sizeof(SmallGC));
    MoxSetKindSize(MoxVFT_Property, sizeof(BigGC));
    MoxSetKindSize(MoxVFT_CharacterInstHandle, sizeof(HandleGC));
    // TypeTestsReadKindAndValidity turns a HandleGC into this kind, so both kinds are registered
    // with the same size.
    MoxSetKindSize(MoxVFT_CIHNone, sizeof(HandleGC));
}

// Whether the garbage-collected allocator's walk of live values meets the value.
bool IsInLiveWalk(const MoxValue* value)
{
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v)) {
        if (v == value)
            return true;
    }
    return false;
}

} // namespace

TEST(MoxValue, HeaderWordSitsAfterTheTablePointer)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxInteger* n = MoxInteger::Create(5);
    uint32_t word;
    // Copying the bytes reads the word at its raw address without going through a pointer of the
    // wrong type.
    std::memcpy(&word, reinterpret_cast<uint8_t*>(n) + MoxValue::kHeaderOffset, 4);
    EXPECT_EQ(word, n->GetHeaderWord());
    EXPECT_EQ(n->getVtblIndex(), MoxVFT_Integer);
    EXPECT_TRUE(n->IsValid());
    EXPECT_TRUE(n->IsDeferRelease());
    EXPECT_TRUE(n->IsReleaseAtEnd());
    // Count 0 together with a place on the list is the normal state of a new value, not a dead
    // one.
    EXPECT_EQ(n->getRefCount(), 0u);
}

TEST(MoxValue, CountPinsAtTheFourThousandNinetySixthAddRef)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxInteger* n = MoxInteger::Create(1);
    // 4095 is the highest count shown. These calls reach it without pinning; the next AddRef
    // leaves the number at 4095 and sets the pinned state instead, after which Release no longer
    // lowers it.
    for (int i = 0; i < 4095; ++i)
        n->AddRef();
    EXPECT_EQ(n->getRefCount(), 4095u);
    EXPECT_FALSE(n->IsRefCountPinned());
    n->AddRef();
    EXPECT_TRUE(n->IsRefCountPinned());
    EXPECT_EQ(n->getRefCount(), 4095u);
    for (int i = 0; i < 10000; ++i)
        n->Release();
    MoxReleaseAtEndFlush();
    EXPECT_EQ(n->getRefCount(), 4095u);
    EXPECT_NE(MoxInteger::FreeListHead(), n); // never recycled
    EXPECT_EQ(n->GetValue(), 1);
    // A pinned value lives until the end: put it back so the teardown can purge it.
    n->DestroyGCPointers();
    n->Finalize();
}

TEST(MoxValue, ReleaseAtZeroIsReportedAndFreesNothing)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxInteger* n = MoxInteger::Create(3);
    n->Release();
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"nRefCount + 1 > 0"}));
    EXPECT_EQ(n->getRefCount(), 0u);
    // Had the extra Release finalised the integer, it would be the free list head here, and the
    // drain would later meet it a second time.
    EXPECT_EQ(MoxInteger::FreeListHead(), nullptr);
    EXPECT_TRUE(n->IsReleaseAtEnd()); // still waiting on the list
}

TEST(MoxValue, TemporaryIsFinalisedByTheDrainACountedOneSurvives)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxInteger* lost = MoxInteger::Create(1);
    MoxInteger* kept = MoxInteger::Create(2);
    kept->AddRef();
    MoxReleaseAtEndFlush();
    // The free list works last in, first out. Here it holds lost; the second drain puts kept in
    // front of it; Create(77) then takes kept, and lost is the head again.
    EXPECT_EQ(MoxInteger::FreeListHead(), lost);
    EXPECT_FALSE(kept->IsReleaseAtEnd());
    EXPECT_EQ(kept->GetValue(), 2);
    // The matching Release queues it again (a defer-release value); the next drain recycles it.
    kept->Release();
    EXPECT_TRUE(kept->IsReleaseAtEnd());
    EXPECT_EQ(gpMoxReleaseAtEnd->GetNumValues(), 1);
    MoxReleaseAtEndFlush();
    EXPECT_EQ(MoxInteger::FreeListHead(), kept);
    // Creation reuses the last finalised integer with the new number, queued again.
    MoxInteger* again = MoxInteger::Create(77);
    EXPECT_EQ(again, kept);
    EXPECT_EQ(again->GetValue(), 77);
    EXPECT_TRUE(again->IsReleaseAtEnd());
    EXPECT_EQ(MoxInteger::FreeListHead(), lost);
    MoxFloat* f = MoxFloat::Create(1.5f);
    MoxReleaseAtEndFlush();
    // Floats are recycled the same way from a list of their own: the drained 1.5 comes back as the
    // same object holding 2.5.
    EXPECT_EQ(MoxFloat::Create(2.5f), f);
    EXPECT_EQ(f->GetValue(), 2.5f);
}

TEST(MoxValue, FullReleaseAtEndListSkipsQueueingAndFinalisesAtOnce)
{
    RecordingHost host;
    MoxMemoryScope memory(host, 1);
    // Emptying the list first leaves its single place free, so that first takes it and second
    // finds it full.
    MoxReleaseAtEndFlush();
    MoxInteger* first = MoxInteger::Create(1);
    MoxInteger* second = MoxInteger::Create(2);
    EXPECT_TRUE(first->IsReleaseAtEnd());
    EXPECT_FALSE(second->IsReleaseAtEnd()); // the list was full
    EXPECT_EQ(gpMoxReleaseAtEnd->GetHighWater(), 1);
    second->AddRef();
    // Going from 1 to 0 would normally queue the value for the next drain. With no place left, it
    // reaches the free list inside Release itself, so the pointer must not be used as a live value
    // afterwards.
    second->Release(); // count 0 with the list full: finalised now
    EXPECT_EQ(MoxInteger::FreeListHead(), second);
}

TEST(MoxValue, GCRootsStayWithinZeroAndSixtyThree)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxInteger* n = MoxInteger::Create(1);
    n->SetGCRoot(63);
    // Adding at 63 and removing at 0 are reported and leave the count where it is, instead of
    // wrapping round.
    n->AddGCRoot();
    EXPECT_EQ(n->getGCRoot(), 63u);
    n->SetGCRoot(0);
    n->RemoveGCRoot();
    EXPECT_EQ(n->getGCRoot(), 0u);
    // 64 is one past the range and would need a seventh bit. It is refused as a whole, so the
    // count keeps the 0 set before.
    n->SetGCRoot(64);
    EXPECT_EQ(n->getGCRoot(), 0u);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"mValueBitfield.mnGCRootCount < MAX_GCROOT",
                                        "mValueBitfield.mnGCRootCount > 0",
                                        "(nRoot >= 0) && (nRoot <= MAX_GCROOT)"}));
    EXPECT_EQ(n->getRefCount(), 0u); // the neighbouring fields are untouched
    EXPECT_TRUE(n->IsValid());
}

TEST(MoxValue, KindNamesAndOutOfRangeKind)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxInteger* n = MoxInteger::Create(1);
    EXPECT_STREQ(MoxValue::GetKindName(n), "Integer");
    EXPECT_STREQ(MoxValue::GetKindName(MoxValue::GetUndefined()), "None");
    n->SetKind(40);
    EXPECT_STREQ(MoxValue::GetKindName(n), "INVALID");
    // An unknown kind has no size, and the answer is 0 rather than a read past the size table's
    // end.
    EXPECT_EQ(MoxGetSizeOfMoxValue(n), 0u);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"n < MoxVFT_NumVFTs", "eType < MoxVFT_NumVFTs",
                                                            "eType < MoxVFT_NumVFTs"}));
    // The integer is still queued, so its real kind must be back before the scope tears the
    // runtime down.
    n->SetKind(MoxVFT_Integer);
}

TEST(MoxValue, SharedScalarsArePermanent)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxValue* undefined = MoxValue::GetUndefined();
    ASSERT_NE(undefined, nullptr);
    EXPECT_TRUE(undefined->isNone());
    // Undefined answers isNone but not IsValid, so validity alone does not tell whether a pointer
    // leads to a usable shared value.
    EXPECT_FALSE(undefined->IsValid());
    EXPECT_EQ(undefined->getRefCount(), 4095u);
    EXPECT_EQ(MoxBoolean::Get(1), MoxBoolean::Get(1));
    EXPECT_EQ(MoxBoolean::Get(1)->GetValue(), 1);
    // Being non-zero is not enough for true: 2 gives the false object, while 0x101 gives the true
    // one.
    EXPECT_EQ(MoxBoolean::Get(0), MoxBoolean::Get(2));
    EXPECT_EQ(MoxBoolean::Get(0)->GetValue(), 0);
    EXPECT_EQ(MoxBoolean::Get(0x101), MoxBoolean::Get(1));
    MoxBoolean* t = MoxBoolean::Get(1);
    // More releases than the count of 4095 could absorb: if they counted at all, the shared
    // boolean would be finalised under everyone using it. It keeps 4095 without the pinned state
    // that ordinary values reach.
    for (int i = 0; i < 5000; ++i)
        t->Release();
    t->AddRef();
    EXPECT_EQ(t->getRefCount(), 4095u);
    EXPECT_FALSE(t->IsRefCountPinned());
    EXPECT_TRUE(t->isBoolean());
}

TEST(MoxValue, RegisterAndLookupArraysHoldTheirIndex)
{
    RecordingHost host;
    MoxMemoryScope memory(host); // 128 entries each
    EXPECT_EQ(MoxRegister::Get(5)->GetIndex(), 5);
    EXPECT_EQ(MoxLookup::Get(127)->GetIndex(), 127);
    EXPECT_TRUE(MoxRegister::Get(0)->isRegister());
    EXPECT_TRUE(MoxLookup::Get(0)->isLookup());
    // With 128 entries the valid indexes run from 0 to 127. Both 128 and -1 give null and one
    // report each.
    EXPECT_EQ(MoxRegister::Get(128), nullptr);
    EXPECT_EQ(MoxLookup::Get(-1), nullptr);
    const auto asserts = host.TakeAsserts();
    ASSERT_EQ(asserts.size(), 2u);
    EXPECT_NE(asserts[0].find("Please increase the iRegArraySize member in MoxInitParmsT"), std::string::npos);
    EXPECT_NE(asserts[1].find("Please increase the iLookupArraySize member in MoxInitParmsT"), std::string::npos);
}

TEST(MoxValue, TypeTestsReadKindAndValidity)
{
    RegisterTestKinds();
    RecordingHost host;
    MoxMemoryScope memory(host);
    HandleGC* gone = new HandleGC(0);
    gone->SetValid(false);
    // The argument decides whether a handle marked invalid still counts. The CIHNone kind below
    // counts either way, even when invalid.
    EXPECT_FALSE(gone->isCIH(false));
    EXPECT_TRUE(gone->isCIH(true));
    HandleGC* empty = new HandleGC(0);
    empty->SetKind(MoxVFT_CIHNone);
    empty->SetValid(false);
    EXPECT_TRUE(empty->isCIH(false));
    EXPECT_TRUE(empty->isCIH(true));
    EXPECT_FALSE(MoxInteger::Create(1)->isCIH(true));
    MoxFloat* f = MoxFloat::Create(1.0f);
    EXPECT_EQ(f->AsFloat(), f);
    // A cast to the wrong kind gives null and a report, while the matching cast above returns the
    // same pointer.
    EXPECT_EQ(f->AsInteger(), nullptr);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"isInteger()"}));
    EXPECT_TRUE(MoxValue::IsConstructor(empty) == false);
    gone->Finalize();
    // The original kind is restored so that the value is finalised as what it was created as.
    empty->SetKind(MoxVFT_CharacterInstHandle);
    empty->Finalize();
}

TEST(MoxValue, ReleasePhaseLeavesGarbageCollectedValuesToTheCollector)
{
    RegisterTestKinds();
    RecordingHost host;
    MoxMemoryScope memory(host);
    SmallGC* object = new SmallGC();
    object->AddRef();
    MoxInteger* n = MoxInteger::Create(9);
    n->AddRef();
    // This drain clears the queue marks left by creation. Any mark seen afterwards comes from the
    // Release calls below.
    MoxReleaseAtEndFlush();
    // While this is set, Release on a garbage-collected value lowers the count but neither queues
    // nor finalises it; the integer is queued as at any other time. It must be cleared again,
    // since it is a global.
    gbMoxGCReleasePhase = true;
    object->Release();
    n->Release();
    gbMoxGCReleasePhase = false;
    EXPECT_FALSE(object->IsReleaseAtEnd());
    EXPECT_TRUE(IsInLiveWalk(object)); // still alive
    EXPECT_TRUE(n->IsReleaseAtEnd()); // queued as usual
    // Neither the list nor a later Release will end this value now, so the test does it by hand.
    object->Finalize();
    EXPECT_FALSE(IsInLiveWalk(object));
}

TEST(MoxValueGCAllocator, OneByteRequestIsTheSmallestBlock)
{
    RecordingHost host;
    // The smallest block holds a free block's link and its size, which lies in the header word
    // after the 8-byte table pointer.
    MoxValueGCAllocator* gc = new MoxValueGCAllocator(4096, 4096, 8, 64);
    EXPECT_EQ(gc->AlignSize(1), MoxValue::kHeaderOffset + 4);
    delete gc;
}

TEST(MoxValueGCAllocator, WalkVisitsEveryLiveValueOnceAcrossPoolsAndLargeBlocks)
{
    RegisterTestKinds();
    RecordingHost host;
    MoxMemoryScope memory(host);
    // A second allocator whose pooled maximum lies below BigGC, so those are large blocks; small
    // pools so the values spread over several.
    MoxValueGCAllocator* saved = gpMoxGCAllocator;
    // The scope's own allocator is set aside and restored at the end. Values must go back to the
    // allocator they came from, so all of the test's values are drained before this one is
    // deleted.
    gpMoxGCAllocator = new MoxValueGCAllocator(256, 256, 8, sizeof(SmallGC));
    EXPECT_EQ(gpMoxGCAllocator->GetFirst(), nullptr);
    BigGC* onlyLarge = new BigGC();
    onlyLarge->AddRef();
    EXPECT_EQ(gpMoxGCAllocator->GetFirst(), onlyLarge);
    EXPECT_EQ(gpMoxGCAllocator->GetNext(onlyLarge), nullptr);
    std::vector<MoxValue*> all{onlyLarge};
    for (int i = 0; i < 40; ++i) {
        // BigGC comes at i = 3, 10, 17, 24, 31 and 38. With onlyLarge that makes 7 large blocks
        // and 34 pooled ones, 41 values in all.
        MoxValue* v = i % 7 == 3 ? static_cast<MoxValue*>(new BigGC()) : new SmallGC();
        v->AddRef();
        all.push_back(v);
    }
    MoxReleaseAtEndFlush();
    EXPECT_GT(gpMoxGCAllocator->GetPoolCount(), 2u);
    // Every third value dies: its free block in a pool is stepped over by the size it keeps.
    std::set<MoxValue*> alive;
    for (size_t i = 0; i < all.size(); ++i) {
        // Indexes 1, 4 and so on up to 40 go: 14 values die and 27 live. Indexes 4 and 25 are
        // BigGC, so large blocks are freed as well as pooled ones.
        if (i % 3 == 1)
            all[i]->Release();
        else
            alive.insert(all[i]);
    }
    MoxReleaseAtEndFlush();
    std::set<MoxValue*> seen;
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        EXPECT_TRUE(seen.insert(v).second) << "visited twice";
    EXPECT_EQ(seen, alive);
    // The walk that keeps its pool meets the same values in the same order.
    std::vector<MoxValue*> searched, kept;
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        searched.push_back(v);
    // GetNext has only the value to go by, while this cursor carries its place along; the order
    // must not differ between the two.
    for (auto w = gpMoxGCAllocator->Start(); w.value; w = gpMoxGCAllocator->Next(w))
        kept.push_back(w.value);
    EXPECT_EQ(kept, searched);
    EXPECT_TRUE(gpMoxGCAllocator->VerifyCount());
    uint32_t count = 0;
    MoxValue** snapshot = gpMoxGCAllocator->Snapshot(&count);
    EXPECT_EQ(count, alive.size());
    EXPECT_EQ(std::set<MoxValue*>(snapshot, snapshot + count), alive);
    // The snapshot is handed back to the allocator together with the count it was filled with.
    gpMoxGCAllocator->FreeSnapshot(snapshot, count);
    for (MoxValue* v : alive)
        v->Release();
    MoxReleaseAtEndFlush();
    EXPECT_EQ(gpMoxGCAllocator->GetFirst(), nullptr);
    EXPECT_EQ(gpMoxGCAllocator->GetItemsAllocated(), 0u);
    delete gpMoxGCAllocator;
    gpMoxGCAllocator = saved;
}

TEST(MoxValueGCAllocator, FreeingTwiceIsReportedNotRepeated)
{
    RegisterTestKinds();
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxReleaseAtEndFlush();
    SmallGC* object = new SmallGC(0);
    const uint32_t live = gpMoxGCAllocator->GetItemsAllocated();
    object->SetDestroyedGC(true);
    // Called directly, without Finalize, so that the same block can be given back twice. The live
    // count drops once, and the second call only reports.
    gpMoxGCAllocator->MemFree(object, sizeof(SmallGC));
    EXPECT_EQ(gpMoxGCAllocator->GetItemsAllocated(), live - 1);
    gpMoxGCAllocator->MemFree(object, sizeof(SmallGC));
    EXPECT_EQ(gpMoxGCAllocator->GetItemsAllocated(), live - 1);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"pItem->IsAllocated(snOffsetToStoreSize) && \"MemFree Was called on a value that was already deallocted!\""}));
}
