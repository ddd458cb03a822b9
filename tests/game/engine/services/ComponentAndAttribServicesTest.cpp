/*
 * Exercises small engine services through their public calls: spline records, component lists,
 * attribute reads, the loading monitor and start-up helpers. Much of their state is process-wide,
 * such as the attribute allocator and the installed front end, so the tests put back what they
 * swap or install. The attribute tests share a fixture that builds a small database by hand under
 * its own allocator; curve values are written into the collection's layout at raw offsets and read
 * back through the service functions.
 */
#include "formats/ChunkWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/memory/SlotPool.h"
#include "game/engine/services/AttribServices.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/engine/services/EngineChunkHandlers.h"
#include "game/engine/services/LoadDoneCallback.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/services/QueuedFile.h"
#include "game/engine/services/ResourceFilePool.h"
#include "game/engine/services/SplineChunks.h"
#include "game/frontend/public/IFrontEnd.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> U32s(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

} // namespace

// ---- spline records ----

TEST(SplineContainer, DescribesEachRecordAndPointsTypeZeroAtTheBasis)
{
    // A record starts with 16 bytes: its type, the byte counts of two data blocks and a zero word.
    // The padding chunk between records is passed over, and the third record, which claims 64
    // bytes it does not have, is left out, so two are counted.
    nrtools::ChunkWriter w;
    w.Begin(kSplineContainerId);
    {
        std::vector<uint8_t> r = U32s({0, 20, 16, 0}); // type 0, 20 + 16 data bytes
        r.resize(16 + 32 + 16, 0x7E);
        w.AlignedChunk(0x0003B001, r);
    }
    w.Chunk(BCHUNK_NULL, std::vector<uint8_t>(4));
    {
        std::vector<uint8_t> r = U32s({2, 0, 4, 0}); // type 2, no first block, 4 bytes
        r.resize(16 + 4, 0x7F);
        w.AlignedChunk(0x0003B001, r);
    }
    {
        std::vector<uint8_t> r = U32s({0, 64, 0, 0}); // claims more than the chunk holds
        w.AlignedChunk(0x0003B001, r);
    }
    w.End();
    std::vector<uint8_t> bytes = w.Take();
    std::vector<uint8_t, std::allocator<uint8_t>> storage(bytes.size() + 16);
    // The record data has to end up on 16-byte boundaries, which a vector's storage does not
    // promise. The 16 spare bytes leave room to round the start up.
    uint8_t* stream = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
    std::memcpy(stream, bytes.data(), bytes.size());

    ASSERT_EQ(SplineRecordCount(), 0u);
    ASSERT_EQ(LoadEngineChunk(stream), 1);
    ASSERT_EQ(SplineRecordCount(), 2u);
    const SplineRecord* a = SplineRecordAt(0);
    const SplineRecord* b = SplineRecordAt(1);
    EXPECT_EQ(a->type, 0u);
    EXPECT_EQ(a->basis, &InitSplineBasis());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->data0) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->data1) % 16, 0u);
    EXPECT_EQ(a->data1 - a->data0, 32); // 20 bytes rounded up to the next 16-byte boundary
    EXPECT_EQ(a->data0Bytes, 20u);
    EXPECT_EQ(a->data0[0], 0x7E);
    EXPECT_EQ(b->type, 2u);
    EXPECT_EQ(b->basis, nullptr);
    EXPECT_EQ(b->data1, b->data0);
    EXPECT_EQ(b->data1[0], 0x7F);
    EXPECT_EQ(SplineRecordAt(2), nullptr);

    ASSERT_EQ(UnloadEngineChunk(stream), 1);
    EXPECT_EQ(SplineRecordCount(), 0u);
    // The basis: the transposed Catmull-Rom position rows.
    const float* p = InitSplineBasis().position.Elements();
    EXPECT_FLOAT_EQ(p[1], 1.0f);  // row 1 column 0 of the untransposed matrix
    EXPECT_FLOAT_EQ(p[4], -0.5f); // row 0 column 1
}

// ---- component registries ----

namespace {

struct Counted : KeyedObject {
    explicit Counted(int& d) : deleted(d) {}
    ~Counted() override { ++deleted; }
    int& deleted;
};

} // namespace

TEST(GSMSKey, IsTheAddressOfTheFunctionThatNamesItAndReleasesTheGameplayEntry)
{
    EXPECT_STREQ(GameplayKeys::GSMS(), "GSMS");
    EXPECT_EQ(GameplayKeys::GSMSKey(), reinterpret_cast<uintptr_t>(&GameplayKeys::GSMS));
    // Declared before the table, so the counter still exists when the table goes out of scope,
    // whatever entries are deleted then.
    int deleted = 0;
    KeyedObjectTable table;
    table.Set(GameplayKeys::GSMSKey(), new Counted(deleted));
    table.Set(1234, new Counted(deleted));
    EXPECT_TRUE(ReleaseGameplayStateEntry(table));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(table.Get(GameplayKeys::GSMSKey()), nullptr);
    EXPECT_FALSE(ReleaseGameplayStateEntry(table)); // nothing left under the key
    EXPECT_EQ(table.Count(), 1u);
}

// Constructing a cache is enough to enter it in the global list and in its owner, and destroying
// it takes it out of both. The owner is declared first so that it outlives the caches that refer
// to it.
TEST(VehicleCaches, EnterTheListAndTheirOwnerAndLeaveBoth)
{
    UCOM::Object owner;
    {
        IVehicleCache a(&owner);
        IVehicleCache* found = nullptr;
        EXPECT_TRUE(UCOM::QueryInterface(&owner, &found));
        EXPECT_EQ(found, &a);
        {
            IVehicleCache b(&owner);
            EXPECT_EQ(IVehicleCache::Count(), 2);
            EXPECT_EQ(IVehicleCache::At(1), &b);
        }
        EXPECT_EQ(IVehicleCache::Count(), 1);
        EXPECT_EQ(IVehicleCache::At(0), &a);
    }
    EXPECT_EQ(IVehicleCache::Count(), 0);
    EXPECT_EQ(owner.Count(), 0u);
    // The list holds 38; a 39th cache is not listed, and destroying it leaves the others.
    std::vector<std::unique_ptr<IVehicleCache>> caches;
    for (int i = 0; i < kMaxVehicleCaches + 1; ++i)
        caches.push_back(std::make_unique<IVehicleCache>(&owner));
    EXPECT_EQ(IVehicleCache::Count(), kMaxVehicleCaches);
    // Destroys the 39th cache, which found the list full; the count staying at 38 shows that no
    // listed cache was removed in its place.
    caches.back().reset();
    EXPECT_EQ(IVehicleCache::Count(), kMaxVehicleCaches);
    caches.clear();
    EXPECT_EQ(IVehicleCache::Count(), 0);
}

namespace {

// Logs its own deletion before it triggers further ones, so the log shows the order in which
// deletions begin. Nodes must come from new, because the collector deletes them, and the log must
// outlive them. A child node is made with spawn false, so the chain ends after one step.
struct Node : UTL::GarbageNode {
    Node(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    ~Node() override
    {
        log.push_back(name);
        delete alsoDelete;
        if (spawn)
            new Node(log, name + "-child");
    }
    std::vector<std::string>& log;
    std::string name;
    Node* alsoDelete = nullptr;
    bool spawn = false;
};

} // namespace

TEST(GarbageCollector, FlushDeletesEveryNodeIncludingThoseMadeWhileFlushing)
{
    std::vector<std::string> log;
    auto* a = new Node(log, "a");
    auto* b = new Node(log, "b");
    auto* c = new Node(log, "c");
    delete new Node(log, "dead"); // leaves a dead entry
    a->alsoDelete = c;            // deleting a deletes c: its entry dies during the flush
    b->spawn = true;              // deleting b makes a new node, which is deleted too
    EXPECT_EQ(UTL::GarbageNode::Collector::EntryCount(), 4u);
    EXPECT_EQ(UTL::GarbageNode::Collector::LiveCount(), 3u);
    UTL::GarbageNode::Collector::Flush();
    // "dead" was logged before the flush. The flush deletes a, which deletes c at once, then b,
    // which adds b-child; c's entry is dead by the time it is reached and is skipped, and the
    // child added on the way still goes in the same flush.
    EXPECT_EQ(log, (std::vector<std::string>{"dead", "a", "c", "b", "b-child"}));
    EXPECT_EQ(UTL::GarbageNode::Collector::EntryCount(), 0u);
    UTL::GarbageNode::Collector::Flush(); // an empty list does nothing
    EXPECT_EQ(log.size(), 5u);
}

// ---- attribute services ----

namespace {

constexpr uint32_t kLoKey = 0x00001001;
constexpr uint32_t kHiKey = 0x00001002;
constexpr uint32_t kSamplesKey = 0x00001003;

// Hooks on the C heap that ignore the context and the block size; calloc hands the blocks out
// zeroed.
struct MallocAllocator {
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }
};

// A database with the sample-curve class (layout: lo, hi, an array of up to 4 floats, and the
// counted attribute 0xF1E1032A as an array of up to 3 int32) and one dynamic collection.
struct CurveDatabase : ::testing::Test {
    void SetUp() override
    {
        // Comes before anything is created, so that the database and its contents are allocated
        // and freed through the same hooks.
        previous = Attrib::SetAllocator(Attrib::AllocatorHooks{&MallocAllocator::Allocate, &MallocAllocator::Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"float", 4}, {"int32_t", 4}};
        db = Attrib::Database::Create(4, types, 2);
        ASSERT_NE(db, nullptr);
        const uint32_t floatType = Attrib::StringToKey("float");
        const uint32_t intType = Attrib::StringToKey("int32_t");
        constexpr uint8_t layout = Attrib::Definition::kInLayout;
        constexpr uint8_t array = Attrib::Definition::kInLayout | Attrib::Definition::kArray;
        defs = {
            {kLoKey, floatType, 0, 4, 0, layout, 0},
            {kHiKey, floatType, 4, 4, 0, layout, 0},
            {kSamplesKey, floatType, 8, 4, 4, array, 0},
            {kAttributeCountKey, intType, 32, 4, 3, array, 0},
        };
        Attrib::ClassSetup s;
        s.key = kSampleCurveClass;
        s.collectionSlots = 4;
        s.definitions = defs.data();
        s.numDefinitions = uint16_t(defs.size());
        // lo is at 0, hi at 4 and the samples at 8. The 24 bytes up to offset 32 hold four floats
        // and 8 more bytes for the array itself; the counted array needs 8 + 12 = 20 from there,
        // which ends at 52 within the 56.
        s.layoutSize = 56;
        s.defaultSlots = 5;
        cls = Attrib::Class::Create(s);
        ASSERT_TRUE(db->AddClass(cls));
        curve = Attrib::Collection::CreateDynamic(cls, nullptr, kCurveKey, 4);
        ASSERT_NE(curve, nullptr);
    }
    // Runs even when an assertion stopped SetUp early, hence the null checks. Release only turns
    // the collection into garbage, so it is collected before its class is released, and a second
    // collection follows for the class and database. The old allocator returns last, when the
    // blocks from this one have been given back.
    void TearDown() override
    {
        if (curve)
            curve->Release();
        if (Attrib::Database* d = Attrib::Database::Get()) {
            d->CollectGarbage();
            if (cls)
                cls->Release();
            d->MarkExportUnbound();
            d->CollectGarbage();
        }
        Attrib::SetAllocator(previous);
    }
    // The offsets must match the definitions in SetUp. The array has room for four samples, so a
    // longer list fails the assertion at SetCount.
    void SetCurve(float lo, float hi, std::vector<float> samples)
    {
        auto* l = static_cast<uint8_t*>(curve->GetLayout());
        std::memcpy(l, &lo, 4);
        std::memcpy(l + 4, &hi, 4);
        auto* a = reinterpret_cast<Attrib::Array*>(l + 8);
        ASSERT_TRUE(a->SetCount(uint32_t(samples.size())));
        std::memcpy(a->Data(), samples.data(), samples.size() * 4);
    }

    static constexpr uint32_t kCurveKey = 0x00C0FFEE;
    Attrib::AllocatorHooks previous;
    Attrib::Database* db = nullptr;
    Attrib::Class* cls = nullptr;
    Attrib::Collection* curve = nullptr;
    std::vector<Attrib::Definition> defs;
};

} // namespace

TEST_F(CurveDatabase, SampleCurveClampsAtBothEndsAndInterpolatesBetweenSamples)
{
    // The whole part of t picks the sample and the rest blends towards the next one. For x = 6.25,
    // t is 2.5, so the result is 7 + 0.5 * (15 - 7) = 11. Below t = 1 no blending takes place.
    SetCurve(0.0f, 10.0f, {1.0f, 3.0f, 7.0f, 15.0f}); // t = 4 * x / 10
    struct Case {
        float x;
        float expected;
    } cases[] = {
        {-5.0f, 1.0f},  // below the first sample
        {-1.0f, 1.0f},  // t = -0.4: whole part 0
        {0.0f, 1.0f},   // t = 0: sample 0
        {1.25f, 1.0f},  // t = 0.5: whole part 0 still reads the first sample flat
        {2.4f, 1.0f},   // t = 0.96
        {2.5f, 3.0f},   // t = 1: sample 1
        {3.75f, 5.0f},  // t = 1.5: halfway between samples 1 and 2
        {5.0f, 7.0f},   // t = 2: sample 2
        {6.25f, 11.0f}, // t = 2.5
        {7.5f, 15.0f},  // t = 3: floor(t) + 1 is beyond the last sample
        {100.0f, 15.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(EvaluateSampleCurve(c.x, kCurveKey), c.expected) << c.x;
    // An empty range never divides by zero.
    SetCurve(2.0f, 2.0f, {4.0f, 8.0f});
    // With lo equal to hi there is no slope to follow: an x below the range gives the first
    // sample, and an x at its end gives the last.
    EXPECT_FLOAT_EQ(EvaluateSampleCurve(1.0f, kCurveKey), 4.0f);
    EXPECT_FLOAT_EQ(EvaluateSampleCurve(2.0f, kCurveKey), 8.0f);
    // A missing collection reads the default data: no samples.
    EXPECT_FLOAT_EQ(EvaluateSampleCurve(1.0f, 0x12345678), 0.0f);
}

TEST_F(CurveDatabase, AttributeCountIsTheElementCountOfItsKey)
{
    auto* l = static_cast<uint8_t*>(curve->GetLayout());
    // 32 is the offset SetUp gives to kAttributeCountKey. Only the count is set, since the element
    // values do not matter here.
    auto* counted = reinterpret_cast<Attrib::Array*>(l + 32);
    ASSERT_TRUE(counted->SetCount(3));
    Attrib::Instance instance(curve, nullptr);
    EXPECT_EQ(GetAttributeCount(instance), 3u);
    Attrib::Instance unbound;
    EXPECT_EQ(GetAttributeCount(unbound), 0u);
}

TEST(AttribServices, SwappingTheBlockLoadingAllocatorReturnsThePreviousOne)
{
    const Attrib::AllocatorHooks before = Attrib::GetAllocator();
    // The context is the object's own address, a value the earlier hooks cannot hold, so comparing
    // contexts tells which hooks are installed.
    Attrib::AllocatorHooks mine{&MallocAllocator::Allocate, &MallocAllocator::Free, &mine};
    const Attrib::AllocatorHooks previous = SwapBlockLoadingAllocator(mine);
    EXPECT_EQ(previous.context, before.context);
    EXPECT_EQ(Attrib::GetAllocator().context, &mine);
    EXPECT_EQ(SwapBlockLoadingAllocator(previous).context, &mine);
    EXPECT_EQ(Attrib::GetAllocator().context, before.context);
}

TEST(AttribServices, LoadingScreenInstanceReadsDefaultDataWithoutADatabase)
{
    Attrib::Gen::Accessor screen = LoadingScreenInstance(0x1234);
    EXPECT_EQ(screen.GetFixedClassKey(), kLoadingScreenClass);
    EXPECT_EQ(screen.GetCollection(), nullptr);
    ASSERT_NE(screen.GetLayout(), nullptr);

    // Stands in for the front end: accept is the answer to a request to show the screen, and
    // UpdateOn is expected to return it.
    struct Shows : IFrontEnd {
        bool ShowLoadingScreen(uint32_t, int32_t, int32_t) override { return accept; }
        bool accept = true;
    } fe;
    Seam<IFrontEnd>::Install(&fe);
    EXPECT_TRUE(LoadingMonitor::UpdateOn(0x1234, "x", 0, 0));
    EXPECT_TRUE(LoadingMonitor::IsOn());
    // Nothing here registers the request by a call, so constructing it is what lets the monitor
    // find it. The monitor matches the key from IsLoading and hands the value to SetValue.
    struct Request : LoadingMonitor::IRequest {
        uint32_t IsLoading() override { return 0x1234; }
        void SetValue(int32_t v) override { value = v; }
        int32_t value = 0;
    } request;
    // Without data the instance has no collection: its key (0) matches no request.
    EXPECT_FALSE(LoadingMonitor::NotifyLoadingRequest(LoadingMonitor::CurrentScreenInstance(), 5));
    EXPECT_EQ(request.value, 0);
    EXPECT_TRUE(LoadingMonitor::NotifyLoadingRequest(0x1234, 6));
    EXPECT_EQ(request.value, 6);
    LoadingMonitor::UpdateOff();
    EXPECT_FALSE(LoadingMonitor::IsOn());
    EXPECT_EQ(LoadingMonitor::CurrentScreenInstance().GetCollection(), nullptr);
    fe.accept = false; // a refused screen leaves the monitor unbound
    EXPECT_FALSE(LoadingMonitor::UpdateOn(0x1234, "x", 0, 0));
    EXPECT_FALSE(LoadingMonitor::IsOn());
    Seam<IFrontEnd>::Install(nullptr);
}

// ---- start-up services ----

TEST(ResourceFilePool, IsCreatedOnceWithEightySlotsOfEightyEightBytes)
{
    // In a fresh process: the pool lives for the process once made (the file queue's tests make it).
    if (!testsupport::InFreshProcess())
        return;
    // Holds only while nothing in this process has made the pool, which is why the test needs a
    // process of its own.
    EXPECT_EQ(GetResourceFileSlotPool(), nullptr);
    SlotPool* pool = CreateResourceFileSlotPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(CreateResourceFileSlotPool(), pool);
    EXPECT_STREQ(pool->name, "ResourceFileSlotPool");
    // A slot holds a whole resource-file record, and at least the pool's 88 bytes.
    EXPECT_GE(pool->slotSize, 88);
    // Checked as a lower bound, because the size of a QueuedFile depends on the platform, for
    // example on its pointer size, and may exceed 88.
    EXPECT_GE(pool->slotSize, int(sizeof(QueuedFile)));
    EXPECT_EQ(pool->totalSlots, 80);
    EXPECT_EQ(pool->flags & SlotPool::kFlagMayGrow, 0u); // fixed: it never grows
}

TEST(LoadDone, TheStockCallbackSetsTheWaitingStagesFlag)
{
    struct Waiting : LoadDoneFlag {
        int other = 7;
    } stage;
    // The cast to void* drops the type, so the callback has to find the flag at the very address
    // it is given. This works because LoadDoneFlag is the stage's only base and lies at its start;
    // with another base in front, the pointer would first have to be converted to LoadDoneFlag.
    bLoadDoneCallback(static_cast<void*>(&stage));
    EXPECT_TRUE(stage.loaded);
    EXPECT_EQ(stage.other, 7);
    LoadDoneFlag second;
    bLoadDoneCallback(static_cast<QueuedFile*>(nullptr), &second);
    EXPECT_TRUE(second.loaded);
    bLoadDoneCallback(nullptr); // ignored
}
