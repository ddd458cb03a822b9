// MOPP objects from packfiles: native objects over stored arrays the objects do not own. The
// finish hooks install tables and reference counts and keep the stored members; destroying a
// loaded object frees no array storage.
#include <gtest/gtest.h>

#include <cstring>

#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/collide/hkpCollideFinishHooks.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/mopp/hkpRemoveTerminalsMoppModifier.h"
#include "physics/collide/MoppTestSupport.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace mopp_test;

namespace {

struct ChunkRecorder : hkStatisticsCollector {
    std::vector<std::string> events;
    void beginObject(const char* name, uint32_t, const hkReferencedObject*) override { events.push_back(std::string("+") + name); }
    void addChunk(const char* name, uint32_t, const void*, int used, int allocated) override
    {
        events.push_back(std::string(name) + " " + std::to_string(used) + "/" + std::to_string(allocated));
    }
    void addChildObject(const char* name, uint32_t, const hkReferencedObject*) override { events.push_back(name); }
    void pushDir(const char*) override {}
    void popDir() override {}
    void endObject() override { events.push_back("-"); }
};

// The bytes of an object as a packfile holds them: the stored members, no table pointer.
template <class T>
struct PackfileBytes {
    alignas(16) unsigned char bytes[sizeof(T)];
    explicit PackfileBytes(const T& source)
    {
        std::memcpy(bytes, static_cast<const void*>(&source), sizeof(T));
        std::memset(bytes, 0, sizeof(void*));
    }
    T* object() { return reinterpret_cast<T*>(bytes); }
};

// Blocks held by the thread memory plus blocks handed out by the main memory: a free of array
// storage changes one or the other.
int heldBlocks(MoppScope& scope)
{
    int n = scope.memory.main.liveBlocks;
    for (int r = 0; r < hkThreadMemory::MEMORY_MAX_ALL_ROW; ++r) {
        n += scope.memory.memory.getRowCount(r);
    }
    return n;
}

} // namespace

TEST(MoppLoadedObject, LayoutsMatchTheRecords)
{
    EXPECT_EQ(hkpMoppCodeClass.getObjectSize(), int(sizeof(hkpMoppCode)));
    EXPECT_EQ(hkpMoppCodeClass.getMemberByName("data")->getOffset(), int(offsetof(hkpMoppCode, m_data)));
    EXPECT_EQ(hkpMoppCodeClass.getMemberByName("buildType")->getOffset(), int(offsetof(hkpMoppCode, m_buildType)));
    // the modifier stores nothing beyond its record, so it loads in place
    EXPECT_EQ(hkpRemoveTerminalsMoppModifierClass.getObjectSize(), int(sizeof(hkpRemoveTerminalsMoppModifier)));
    EXPECT_EQ(hkpMoppCodeReindexedTerminalClass.getObjectSize(), int(sizeof(hkpMoppCodeReindexedTerminal)));
}

TEST(MoppLoadedObject, LoadedCodeWalksAndFreesNothing)
{
    MoppScope scope;
    static const uint8_t stored[] = {CMD_SPLIT_X, 10, 20, 1, 0x30, 0x31};
    hkpMoppCode source;
    source.m_info.m_offset = unitGrid();
    source.m_buildType = hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
    hkArray<uint8_t> external(const_cast<uint8_t*>(stored), 6, 6);
    source.m_data.swap(external);
    PackfileBytes<hkpMoppCode> image(source);

    hkpMoppCodeHooks::finishMoppCode(nullptr); // nothing
    ASSERT_TRUE(hkpMoppCodeHooks::checkLoadedMoppCode(image.bytes));
    hkpMoppCodeHooks::finishMoppCode(image.bytes);
    hkpMoppCode* code = image.object();
    EXPECT_EQ(hkVtableOf(code), hkpMoppCodeHooks::moppCodeTable());
    EXPECT_EQ(code->getReferenceCount(), 1);
    EXPECT_EQ(code->m_data.begin(), stored);
    // the finished code is verified over its stored bytes
    EXPECT_EQ(code->m_verifiedWalks,
              hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT | hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT);
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, aabb(25, 0, 0, 26, 1, 1), keys);
    EXPECT_EQ(sorted(keys), std::vector<uint32_t>{1});

    ChunkRecorder stats;
    code->calcStatistics(&stats);
    EXPECT_EQ(stats.events, (std::vector<std::string>{"+hkpMoppCode", "-"})); // storage not owned

    const int held = heldBlocks(scope);
    hkpMoppCodeHooks::cleanupMoppCode(image.bytes);
    EXPECT_EQ(heldBlocks(scope), held);
    hkpMoppCodeHooks::cleanupMoppCode(nullptr);
}

// The byte after the build type is no stored field: whatever a file holds there, a loaded code's
// walks skip their checks only when its own bytes pass the verification.
TEST(MoppLoadedObject, StoredVerificationByteIsNotTrusted)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t walks;
    } cases[] = {{{CMD_JUMP_8, 200, 0x30}, 0}, // a jump far past the code
                 {{CMD_CHUNK_HEADER, 0, 0, 0, 0, 0x30}, hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT},
                 {{0x30}, hkpMoppCode::VERIFIED_WITH_CHUNK_SUPPORT | hkpMoppCode::VERIFIED_WITHOUT_CHUNK_SUPPORT}};
    for (const Case& c : cases) {
        MoppScope scope;
        std::vector<uint8_t> stored = c.bytes;
        hkpMoppCode source;
        source.m_info.m_offset = unitGrid();
        hkArray<uint8_t> external(stored.data(), int(stored.size()), int(stored.size()));
        source.m_data.swap(external);
        PackfileBytes<hkpMoppCode> image(source);
        image.bytes[offsetof(hkpMoppCode, m_verifiedWalks)] = 0xFF;
        ASSERT_TRUE(hkpMoppCodeHooks::checkLoadedMoppCode(image.bytes));
        hkpMoppCodeHooks::finishMoppCode(image.bytes);
        hkpMoppCode* code = image.object();
        EXPECT_EQ(code->m_verifiedWalks, c.walks);
        hkArray<uint32_t> keys;
        collectKeysInAabbOnce(code, aabb(0, 0, 0, 100, 100, 100), keys);
        EXPECT_EQ(keys.getSize(), c.walks ? 1 : 0);
        EXPECT_EQ(scope.errors.corrupt(), c.walks ? 0 : 1); // the checked walk reports the jump
        hkpMoppCodeHooks::cleanupMoppCode(image.bytes);
    }
}

TEST(MoppLoadedObject, OwnedCodeReportsItsStorage)
{
    MoppScope scope;
    CodeRef code(makeMoppCode({0x30, 0, 0}, unitGrid()));
    ChunkRecorder stats;
    code->calcStatistics(&stats);
    ASSERT_EQ(stats.events.size(), 3u);
    EXPECT_EQ(stats.events[1], "Code 3/" + std::to_string(code->m_data.getCapacity()));
    const int held = heldBlocks(scope);
    code.code->removeReference(); // the storage and the object go back to the free lists
    code.code = nullptr;
    EXPECT_EQ(heldBlocks(scope), held + 2);
}

TEST(MoppLoadedObject, UnsoundLoadedCodeIsRefused)
{
    MoppScope scope;
    static uint8_t stored[4] = {0x30};
    struct Case {
        uint8_t* data;
        int size, capacity;
        float scale;
        bool sound;
    } cases[] = {{stored, 4, 4, 65536, true},  {stored, 0, 0, 65536, true},  {stored, 5, 4, 65536, false},
                 {nullptr, 1, 1, 65536, false}, {stored, 4, 4, 0, false},      {stored, 4, 4, -1, false},
                 {stored, 4, 4, NAN, false},    {stored, -1, 4, 65536, false}};
    for (const Case& c : cases) {
        hkpMoppCode source;
        source.m_info.m_offset.set(0, 0, 0, c.scale);
        hkArray<uint8_t> external(c.data, 0, c.capacity);
        source.m_data.swap(external);
        PackfileBytes<hkpMoppCode> image(source);
        // the size as the file stores it
        const int size = c.size;
        std::memcpy(image.bytes + offsetof(hkpMoppCode, m_data) + sizeof(void*), &size, sizeof(int));
        EXPECT_EQ(hkpMoppCodeHooks::checkLoadedMoppCode(image.bytes), c.sound) << c.size << " " << c.scale;
    }
    EXPECT_FALSE(hkpMoppCodeHooks::checkLoadedMoppCode(nullptr));
}

TEST(MoppLoadedObject, LoadedModifierAppliesAndUndoes)
{
    MoppScope scope;
    CodeRef code(makeMoppCode({CMD_SPLIT_X, 10, 20, 1, 0x30, 0x31}, unitGrid()));
    // entries as stored: positions 4 and 5, nothing saved yet
    static uint32_t entries[2] = {4u << 8, 5u << 8};
    hkArray<hkpShapeKey> none;
    hkpRemoveTerminalsMoppModifier source(code, aabb(0, 0, 0, 1, 1, 1), none);
    hkArray<uint32_t> external(entries, 2, 2);
    source.m_removeInfo.swap(external);
    PackfileBytes<hkpRemoveTerminalsMoppModifier> image(source);
    ASSERT_TRUE(hkpMoppCodeHooks::checkLoadedRemoveTerminalsModifier(image.bytes));
    hkpMoppCodeHooks::finishRemoveTerminalsModifier(image.bytes);
    hkpRemoveTerminalsMoppModifier* m = image.object();
    EXPECT_EQ(hkVtableOf(m), hkpMoppCodeHooks::removeTerminalsModifierTable());
    EXPECT_EQ(m->m_tempShapesToRemove, nullptr);

    ASSERT_EQ(m->applyRemoveTerminals(code.code), HK_SUCCESS);
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, aabb(0, 0, 0, 100, 1, 1), keys);
    EXPECT_EQ(keys.getSize(), 0);
    EXPECT_EQ(m->applyRemoveTerminals(code.code), HK_FAILURE); // the patches are in
    ASSERT_EQ(m->undoRemoveTerminals(code.code), HK_SUCCESS);
    collectKeysInAabbOnce(code, aabb(0, 0, 0, 100, 1, 1), keys);
    EXPECT_EQ(sorted(keys), (std::vector<uint32_t>{0, 1}));

    const int held = heldBlocks(scope);
    hkpMoppCodeHooks::cleanupRemoveTerminalsModifier(image.bytes);
    EXPECT_EQ(heldBlocks(scope), held);
}

// A loaded modifier's entries carry the bytes its undo writes back, so they need not be the code's:
// an undo that writes a command the code cannot hold there leaves the code unverified, and its
// queries report the fault instead of following the command out of the code.
TEST(MoppLoadedObject, LoadedModifierBytesAreVerifiedAgain)
{
    MoppScope scope;
    CodeRef code(makeMoppCode({CMD_SPLIT_X, 10, 20, 1, 0x30, 0x31}, unitGrid()));
    ASSERT_NE(code->m_verifiedWalks, 0);
    // entries as stored: position 4 "saved" as a 24-bit jump, position 5 as the terminal it was
    static uint32_t entries[2] = {4u << 8 | CMD_JUMP_24, 5u << 8 | 0x31};
    hkArray<hkpShapeKey> none;
    hkpRemoveTerminalsMoppModifier source(code, aabb(0, 0, 0, 1, 1, 1), none);
    hkArray<uint32_t> external(entries, 2, 2);
    source.m_removeInfo.swap(external);
    PackfileBytes<hkpRemoveTerminalsMoppModifier> image(source);
    ASSERT_TRUE(hkpMoppCodeHooks::checkLoadedRemoveTerminalsModifier(image.bytes));
    hkpMoppCodeHooks::finishRemoveTerminalsModifier(image.bytes);
    hkpRemoveTerminalsMoppModifier* m = image.object();

    ASSERT_EQ(m->undoRemoveTerminals(code.code), HK_SUCCESS);
    EXPECT_EQ(code->m_data[4], CMD_JUMP_24);
    EXPECT_EQ(code->m_verifiedWalks, 0);
    hkArray<uint32_t> keys;
    collectKeysInAabbOnce(code, aabb(0, 0, 0, 100, 1, 1), keys);
    EXPECT_EQ(keys.getSize(), 0); // the fault in the left child ends the query
    EXPECT_EQ(scope.errors.corrupt(), 1);
    hkpMoppCodeHooks::cleanupRemoveTerminalsModifier(image.bytes);
}

// The convex piece stream data of the same block: a loaded object is finished in place and its
// stored arrays are never freed; clean-up destroys in place and leaves the object's own memory.
TEST(MoppLoadedObject, ConvexPieceStreamDataHooks)
{
    MoppScope scope;
    hkpCollideFinishHooks::install();
    const hkTypeInfo* info = hkBuiltinClasses::getTypeInfo("hkpConvexPieceStreamData");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->m_finishLoadedObjectFunction, nullptr);
    ASSERT_NE(info->m_cleanupLoadedObjectFunction, nullptr);
    info->finishLoadedObject(nullptr); // nothing

    static uint32_t stream[6] = {1, 2, 3, 4, 5, 6}, offsets[2] = {0, 3}, singles[1] = {9};
    hkpConvexPieceStreamData source;
    hkArray<uint32_t> a(stream, 6, 6), b(offsets, 2, 2), c(singles, 1, 1);
    source.m_convexPieceStream.swap(a);
    source.m_convexPieceOffsets.swap(b);
    source.m_convexPieceSingleTriangles.swap(c);
    PackfileBytes<hkpConvexPieceStreamData> image(source);
    info->finishLoadedObject(image.bytes);
    hkpConvexPieceStreamData* loaded = image.object();
    EXPECT_EQ(hkVtableOf(loaded), info->getVtable());
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    EXPECT_EQ(loaded->m_convexPieceOffsets[1], 3u);
    EXPECT_EQ(loaded->m_convexPieceStream.begin(), stream);
    int held = heldBlocks(scope);
    info->cleanupLoadedObject(image.bytes);
    EXPECT_EQ(heldBlocks(scope), held); // all capacity words carry bit 31: nothing freed

    // a heap object with owned arrays: clean-up frees the arrays, not the object
    hkpConvexPieceStreamData* heap = hkCreateObject<hkpConvexPieceStreamData>();
    heap->m_convexPieceStream.pushBack(1);
    heap->m_convexPieceOffsets.pushBack(0);
    heap->m_convexPieceSingleTriangles.pushBack(2);
    const uint16_t size = heap->getMemorySize();
    held = heldBlocks(scope);
    info->cleanupLoadedObject(heap);
    EXPECT_EQ(heldBlocks(scope), held + 3);
    hkFreeObjectMemory(heap, size, HK_MEMORY_CLASS_SHAPE);
    EXPECT_EQ(heldBlocks(scope), held + 4);
}

// A loaded code is checked against the collection it indexes: sound, and every key it can report
// is one of the collection's, so no query reaches a child that is not there.
TEST(MoppLoadedObject, CodeKeysCheckedAgainstTheCollection)
{
    MoppScope scope;
    KeyedContainer soup;
    for (uint32_t i = 0; i < 50; ++i) {
        const float x = float(i % 10), z = float(i / 10);
        soup.addTriangle(i * 77, hkVector4(x, 0, z), hkVector4(x + 1, 0, z), hkVector4(x, 0, z + 1));
    }
    for (const bool chunked : {false, true}) {
        MoppBuildOptions options;
        options.chunked = chunked;
        std::vector<hkpMoppCodeReindexedTerminal> reindexed;
        CodeRef code(buildMoppCode(soup.primitives(), options, &reindexed));
        if (!chunked) {
            EXPECT_TRUE(hkpCheckMoppCodeKeys(code, soup));
        } else {
            KeyedContainer rekeyed;
            for (const hkpMoppCodeReindexedTerminal& r : reindexed) {
                rekeyed.children[r.m_reindexedShapeKey] = soup.children.at(r.m_origShapeKey);
            }
            EXPECT_TRUE(hkpCheckMoppCodeKeys(code, rekeyed));
            EXPECT_FALSE(hkpCheckMoppCodeKeys(code, soup)); // the chunk numbers are not soup keys
        }
    }
    EXPECT_TRUE(scope.errors.reports.empty() || scope.errors.corrupt() == 1);
    scope.errors.reports.clear();

    MoppAssembler a;
    const auto right = a.newLabel();
    a.split(CMD_SPLIT_X, 200, 201, right);
    a.terminal(77);
    a.bind(right);
    a.terminalSized(2, 1000); // far away, but still a key of the code
    CodeRef stray(a.makeCode(unitGrid()));
    EXPECT_FALSE(hkpCheckMoppCodeKeys(stray, soup));
    EXPECT_EQ(scope.errors.corrupt(), 1);
    CodeRef broken(makeMoppCode({CMD_SPLIT_X, 1, 2, 9, 0x30}, unitGrid()));
    EXPECT_FALSE(hkpCheckMoppCodeKeys(broken, soup));
    EXPECT_EQ(scope.errors.corrupt(), 2);
}
