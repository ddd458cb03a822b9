/*
 * Tests collision data being loaded in place: bytes are written as packfiles, wrapped in a chunk,
 * copied into an aligned Block and patched there, so that stored offsets become addresses inside
 * that Block. The reader tests call the packfile reader directly; the chunk tests go through
 * LoadCollisionChunk and look results up by name hash with FindCollisionHeader. The headers found
 * live in the Block's own memory and the lookup is shared by the whole program, so a chunk has to
 * be unloaded before its Block is freed. Damaged input is expected to leave its neighbours usable.
 */
#include "game/physics/CollisionChunk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/hkSKDBinaryPackfileReader.h"
#include "physics/base/TestSupport.h"
#include "physics/base/system/hkBaseSystem.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using nrtools::BoundsSpec;
using nrtools::ChunkWriter;
using nrtools::CollisionPackfileWriter;

namespace {

// A 16-byte aligned copy of bytes (loaders get aligned memory).
struct Block {
    explicit Block(const std::vector<uint8_t>& bytes) : size(bytes.size())
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to 16 and 16 more are added: 20 bytes take 48, and an empty vector still gets 16. The
        // tail is not initialised, which is why Bytes() stops at size.
        mem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16));
        std::memcpy(mem, bytes.data(), bytes.size());
    }
    ~Block() { std::free(mem); }
    // The destructor frees mem, so a copy would free it twice; patched data also holds addresses
    // into this very allocation.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    hkSKDPackfileHeader* Header() { return reinterpret_cast<hkSKDPackfileHeader*>(mem); }
    bChunk* Chunk() { return bChunk::At(mem); }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(mem, mem + size); }
    uint8_t* mem;
    size_t size;
};

std::vector<uint8_t> ChunkOf(const std::vector<std::vector<uint8_t>>& packfiles)
{
    ChunkWriter w;
    nrtools::WriteCollisionChunk(w, packfiles);
    return w.Take();
}

// Only the hash tells nodes apart, since the debug name is the same for all;
// RandomTreesStayInTheirBlockWhenMovedAndReloaded replaces the name with ones of varying length.
BoundsSpec Tree(uint32_t root, std::vector<BoundsSpec> children = {})
{
    BoundsSpec b;
    b.nameHash = root;
    b.debugName = "node";
    b.children = std::move(children);
    return b;
}

// Every pointer of the tree lies in [begin, end); checks parent links and collection too.
void ExpectTreeInside(const scgHeader* header, const scgBounds* b, const scgBounds* parent, const uint8_t* begin,
                      const uint8_t* end, int& count)
{
    // Null passes, so a node may lack a name or a child list. The end is exclusive: begin + size
    // itself is already outside.
    auto inside = [&](const void* p) {
        return p == nullptr || (static_cast<const uint8_t*>(p) >= begin && static_cast<const uint8_t*>(p) < end);
    };
    // Checked before anything is read through b, so a stray pointer ends the visit of this node
    // instead of being followed.
    ASSERT_TRUE(inside(b));
    ASSERT_TRUE(inside(b->fDebugName));
    ASSERT_TRUE(inside(b->fChildren.data));
    EXPECT_EQ(b->fCollection, header);
    EXPECT_EQ(b->pParentBounds, parent);
    ++count;
    for (int i = 0; i < b->fChildren.size; ++i) {
        ExpectTreeInside(header, b->fChildren.data[i], b, begin, end, count);
    }
}

// Fixture that owns each Block loaded through Load and unloads it after the test, even when an
// ASSERT left the test early.
class CollisionChunkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs before mLoaded is destroyed, so no lookup entry outlives its memory. Blocks a test
        // has already unloaded are unloaded a second time here; the result is not checked.
        for (auto& b : mLoaded) {
            UnloadCollisionChunk(b->Chunk());
        }
    }
    Block& Load(const std::vector<uint8_t>& bytes)
    {
        mLoaded.push_back(std::make_unique<Block>(bytes));
        // A result of 1 means the chunk id was recognised, not that a packfile was registered:
        // chunks holding refused packfiles are loaded through here too.
        EXPECT_EQ(LoadCollisionChunk(mLoaded.back()->Chunk()), 1);
        return *mLoaded.back();
    }
    void Unload(Block& b) { EXPECT_EQ(UnloadCollisionChunk(b.Chunk()), 1); }
    // Held by pointer so that the Block& handed out by Load stays valid when the vector grows. An
    // unloaded Block also stays allocated until the vector is cleared or destroyed, so a later
    // Block can't reuse its address.
    std::vector<std::unique_ptr<Block>> mLoaded;
};

TEST(SKDPackfileReader, FreshPackfileIsPatchedOnceAndReloadingChangesNothing)
{
    Block b(nrtools::WriteCollisionPackfile(0x1234, Tree(7, {Tree(8), Tree(9)})));
    hkSKDBinaryPackfileReader reader;
    ASSERT_EQ(reader.LoadInPlace(b.Header(), int64_t(b.size)), hkSKDBinaryPackfileReader::kLoaded);
    EXPECT_NE(b.Header()->resolveAddress, 0);
    EXPECT_TRUE(hkSKDBinaryPackfileReader::IsPatchedHere(b.Header()));
    auto* header = reinterpret_cast<scgHeader*>(hkSKDBinaryPackfileReader::DataArea(b.Header()));
    ASSERT_NE(header->fRoot, nullptr);
    EXPECT_EQ(header->fRoot->fNameHash, 7u);
    ASSERT_EQ(header->fRoot->fChildren.size, 2);
    EXPECT_EQ(header->fRoot->fChildren.data[1]->fNameHash, 9u);
    EXPECT_STREQ(header->fRoot->fDebugName, "node");

    // Snapshot after the first load. If the second load added the base address to the pointers
    // again, the bytes would differ.
    const std::vector<uint8_t> once = b.Bytes();
    EXPECT_EQ(reader.LoadInPlace(b.Header(), int64_t(b.size)), hkSKDBinaryPackfileReader::kLoaded);
    EXPECT_EQ(b.Bytes(), once);
    // The reader tests bypass UnloadCollisionChunk, so they call ForgetPatched themselves, while
    // the header's memory still exists.
    hkSKDBinaryPackfileReader::ForgetPatched(b.Header());
}

TEST(SKDPackfileReader, ThreeEntryLocalTableWithUnusedMiddlePatchesExactlyTwoPointers)
{
    CollisionPackfileWriter w;
    const uint32_t slots = w.Add(32);
    // Both arguments are offsets in the data area: the slot to patch, then its target. The first
    // slot aims forward to 24 and the last backward to 8, with an unused entry between them.
    w.Pointer(slots + 0, slots + 24);
    w.UnusedPointer();
    w.Pointer(slots + 16, slots + 8);
    Block b(w.Packfile());
    const std::vector<uint8_t> before = b.Bytes();
    ASSERT_EQ(hkSKDBinaryPackfileReader::Check(b.Header(), int64_t(b.size)), nullptr);
    // The unused entry is not counted, and it must not end the walk either: the third entry still
    // has to be applied.
    EXPECT_EQ(hkSKDBinaryPackfileReader::ApplyLocalFixups(b.Header()), 2);
    uint8_t* data = hkSKDBinaryPackfileReader::DataArea(b.Header());
    void* p0;
    void* p2;
    std::memcpy(&p0, data + slots, 8);
    std::memcpy(&p2, data + slots + 16, 8);
    EXPECT_EQ(p0, data + slots + 24);
    EXPECT_EQ(p2, data + slots + 8);
    // Nothing but the two pointer slots changed.
    const size_t dataAt = size_t(data - b.mem);
    for (size_t i = 0; i < b.size; ++i) {
        // For bytes ahead of the data area the unsigned subtraction wraps to a huge value, so the
        // next line tests i against dataAt before using rel.
        const size_t rel = i - dataAt;
        const bool slot = i >= dataAt && ((rel >= slots && rel < slots + 8) || (rel >= slots + 16 && rel < slots + 24));
        if (!slot) {
            EXPECT_EQ(b.mem[i], before[i]) << "byte " << i;
        }
    }
}

TEST(SKDPackfileReader, WrongMagicTouchesNothing)
{
    std::vector<uint8_t> bytes = nrtools::WriteCollisionPackfile(1, Tree(1));
    // Flips a single bit in the first four bytes; the second magic word, at offset 4, is damaged
    // in DamagedSubChunksAreSkipped.
    bytes[3] ^= 0x40;
    Block b(bytes);
    hkSKDBinaryPackfileReader reader;
    EXPECT_EQ(reader.LoadInPlace(b.Header(), int64_t(b.size)), hkSKDBinaryPackfileReader::kWrongMagic);
    EXPECT_EQ(b.Bytes(), bytes);
}

TEST(SKDPackfileReader, OtherContentsVersionWarnsAndStillLoads)
{
    physics_test::ScopedErrorHandler errors;
    std::vector<uint8_t> bytes = nrtools::WriteCollisionPackfile(1, Tree(1));
    const int32_t version = 0x50400;
    // The contents version sits at byte 28 of the header. 0x50400 is the 328704 in the expected
    // warning, and 328960 is 0x50500.
    std::memcpy(bytes.data() + 28, &version, 4);
    Block b(bytes);
    hkSKDBinaryPackfileReader reader;
    EXPECT_EQ(reader.LoadInPlace(b.Header(), int64_t(b.size)), hkSKDBinaryPackfileReader::kLoaded);
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    const auto& r = errors.handler.reports[0];
    EXPECT_EQ(r.kind, hkError::MESSAGE_WARNING);
    EXPECT_EQ(r.text, "Loaded data contains version 328704 but the current version is 328960");
    // Text, file and line are compared literally, so changing the position the reader reports
    // breaks this test.
    EXPECT_EQ(r.file, "Indep\\Src\\Physics/hkSKD/Packfile/hkSKDBinaryPackfileReader");
    EXPECT_EQ(r.line, 116);
    hkSKDBinaryPackfileReader::ForgetPatched(b.Header());
}

// Offset of the pointer to `target` within the object bytes (found by value).
uint32_t PointerOffset(const void* object, size_t size, const void* target)
{
    // Steps by 8, as a pointer member is 8-byte aligned, and returns the first match. Lets the
    // test find the child pointer inside a shape without naming the member.
    for (size_t at = 0; at + 8 <= size; at += 8) {
        const void* p;
        std::memcpy(&p, static_cast<const uint8_t*>(object) + at, 8);
        if (p == target) {
            return uint32_t(at);
        }
    }
    ADD_FAILURE() << "pointer not found";
    // ADD_FAILURE doesn't stop the test, so a value is still needed here.
    return 0;
}

// SDK shapes inside the packfile are finished by their classes, and linking points each bounds'
// shape (and a convex translate shape's child) back at the bounds.
TEST_F(CollisionChunkTest, LinkedShapesPointBackAtTheirBounds)
{
    physics_test::ScopedThreadMemory threadMemory;
    ASSERT_EQ(hkBaseSystem::initSingletons(), 0);
    hkpSphereShape sphere(0.5f);
    hkVector4 shift;
    shift.set(1, 2, 3);
    hkpConvexTranslateShape translate(&sphere, shift);

    CollisionPackfileWriter w;
    const uint32_t header = w.Add(sizeof(scgHeader));
    w.Object(header, "scgHeader");
    scgHeader h{};
    h.fNameHash = 0x5A;
    w.Put(header, h);
    const uint32_t root = w.Add(sizeof(scgBounds));
    const uint32_t child = w.Add(sizeof(scgBounds));
    const uint32_t list = w.Add(8);
    const uint32_t translateAt = w.Add(sizeof(translate));
    const uint32_t sphereAt = w.Add(sizeof(sphere));
    // One record is filled twice: as the root with one child, then as the child with none. Its
    // pointers stay null here and come from the Pointer entries below.
    scgBounds b{};
    b.fNameHash = 1;
    b.fChildren.size = 1;
    w.Put(root, b);
    b.fNameHash = 2;
    b.fChildren.size = 0;
    w.Put(child, b);
    // A raw copy of a live object: it still contains the address of the sphere on the stack, which
    // the pointer entry for that slot has to replace with the packed sphere's address.
    w.Put(translateAt, &translate, sizeof(translate));
    w.Put(sphereAt, &sphere, sizeof(sphere));
    w.Object(root, "scgBounds");
    w.Object(child, "scgBounds");
    w.Object(translateAt, "hkpConvexTranslateShape");
    w.Object(sphereAt, "hkpSphereShape");
    w.Pointer(header + offsetof(scgHeader, fRoot), root);
    w.Pointer(root + offsetof(scgBounds, fChildren), list);
    w.Pointer(list, child);
    w.Pointer(root + offsetof(scgBounds, fShape), translateAt);
    w.Pointer(translateAt + PointerOffset(&translate, sizeof(translate), &sphere), sphereAt);
    // The root's translate shape and the child bounds share this one sphere, so linking writes its
    // user data twice and the order of the links matters.
    w.Pointer(child + offsetof(scgBounds, fShape), sphereAt);

    // The same packfile with the sphere's pointer aimed at the child bounds is refused, and left
    // as it was.
    CollisionPackfileWriter bad = w;
    bad.Pointer(translateAt + PointerOffset(&translate, sizeof(translate), &sphere), child);
    const std::vector<uint8_t> badBytes = bad.Packfile();
    Block& refused = Load(ChunkOf({badBytes}));
    EXPECT_EQ(FindCollisionHeader(0x5A), nullptr);
    // The packfile starts 16 bytes into the Block: 8 for the chunk's id and size, 8 for those of
    // the sub-chunk.
    EXPECT_TRUE(std::equal(badBytes.begin(), badBytes.end(), refused.mem + 16));
    Unload(refused);

    Block& block = Load(ChunkOf({w.Packfile()}));
    scgHeader* found = FindCollisionHeader(0x5A);
    ASSERT_NE(found, nullptr);
    scgBounds* r = found->fRoot;
    scgBounds* c = r->fChildren.data[0];
    ASSERT_NE(r->fShape, nullptr);
    EXPECT_EQ(r->fShape->getType(), HK_SHAPE_CONVEX_TRANSLATE);
    EXPECT_EQ(c->fShape->getType(), HK_SHAPE_SPHERE);
    EXPECT_EQ(c->pParentBounds, r);
    EXPECT_EQ(r->fShape->m_userData, reinterpret_cast<uintptr_t>(r));
    // The translate shape's child is the child bounds' sphere: the later link wins.
    EXPECT_EQ(c->fShape->m_userData, reinterpret_cast<uintptr_t>(c));
    EXPECT_EQ(static_cast<hkpConvexTranslateShape*>(r->fShape)->getChildShape(), c->fShape);
    // Unloaded here while threadMemory is still in scope; TearDown runs only after the test's
    // locals are gone.
    Unload(block);
}

TEST_F(CollisionChunkTest, OtherChunkIdsAreNotHandled)
{
    std::vector<uint8_t> bytes = ChunkOf({});
    // Changes the low byte of the chunk id. Load and unload then both return 0, whereas a chunk
    // with the right id gives 1 on unload even if it was never loaded.
    bytes[0] = 0x01;
    Block b(bytes);
    EXPECT_EQ(LoadCollisionChunk(b.Chunk()), 0);
    EXPECT_EQ(UnloadCollisionChunk(b.Chunk()), 0);
    Block never(ChunkOf({}));
    EXPECT_EQ(UnloadCollisionChunk(never.Chunk()), 1);
}

TEST_F(CollisionChunkTest, NewestChunkWinsFirstInAChunkWinsAndUnloadForgets)
{
    Block& older = Load(ChunkOf({nrtools::WriteCollisionPackfile(0xAA, Tree(1)),
                                 nrtools::WriteCollisionPackfile(0xBB, Tree(2))}));
    Block& newer = Load(ChunkOf({nrtools::WriteCollisionPackfile(0xAA, Tree(3)),
                                 nrtools::WriteCollisionPackfile(0xAA, Tree(4))}));
    ASSERT_NE(FindCollisionHeader(0xAA), nullptr);
    // Hash 0xAA has three candidates, with roots 1, 3 and 4. The newer chunk beats the older one,
    // and within it the first packfile beats the second, leaving 3.
    EXPECT_EQ(FindCollisionHeader(0xAA)->fRoot->fNameHash, 3u);
    EXPECT_EQ(FindCollisionHeader(0xBB)->fRoot->fNameHash, 2u);
    EXPECT_EQ(FindCollisionHeader(0xCC), nullptr);

    // The second packfile of a name in one chunk is left as it was loaded: its bounds are neither
    // registered nor linked to their collection.
    const scgBounds* second = nullptr;
    // The second packfile can't be reached by lookup, so its root is searched for in the raw bytes
    // at 16-byte steps. Comparing fType with that of a registered bounds keeps a chance 4
    // elsewhere from matching.
    for (size_t at = 0; at + sizeof(scgBounds) <= newer.size; at += 16) {
        const auto* b = reinterpret_cast<const scgBounds*>(newer.mem + at);
        if (b->fNameHash == 4u && b->fType == FindCollisionHeader(0xAA)->fRoot->fType)
            second = b;
    }
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->fCollection, nullptr);
    EXPECT_NE(FindCollisionHeader(0xAA)->fRoot->fCollection, nullptr);

    Unload(newer);
    // The older chunk's entry was only hidden, not replaced, so it shows again once the newer one
    // is gone.
    EXPECT_EQ(FindCollisionHeader(0xAA)->fRoot->fNameHash, 1u);
    Unload(older);
    EXPECT_EQ(FindCollisionHeader(0xAA), nullptr);
    EXPECT_EQ(FindCollisionHeader(0xBB), nullptr);
}

// Random trees written by the tool, loaded, copied elsewhere and loaded again: every pointer
// stays inside the block it was loaded from.
TEST_F(CollisionChunkTest, RandomTreesStayInTheirBlockWhenMovedAndReloaded)
{
    // The fixed seed makes a failing tree repeat on the next run.
    std::mt19937 rng(40);
    for (int round = 0; round < 20; ++round) {
        int nodes = 0;
        // A std::function because the lambda calls itself. Depth runs from 0 to 5, and a child is
        // grown only while nodes is below 60, so no tree exceeds 60 nodes.
        std::function<BoundsSpec(int)> grow = [&](int depth) {
            BoundsSpec b = Tree(uint32_t(rng()));
            b.debugName = std::string(rng() % 6, 'x');
            ++nodes;
            int n = depth > 4 ? 0 : int(rng() % 4);
            for (int i = 0; i < n && nodes < 60; ++i) {
                b.children.push_back(grow(depth + 1));
            }
            return b;
        };
        std::vector<std::vector<uint8_t>> packfiles;
        std::vector<int> counts;
        for (int p = 0; p < 3; ++p) {
            // grow counts through a captured reference, so the counter has to restart for each
            // packfile.
            nodes = 0;
            // Each packfile of the test gets its own hash, for example 0x5007 for round 2, p 1, so
            // an entry left from an earlier round can't satisfy a lookup.
            packfiles.push_back(nrtools::WriteCollisionPackfile(0x5000 + uint32_t(round * 3 + p), grow(0)));
            counts.push_back(nodes);
        }
        Block& first = Load(ChunkOf(packfiles));
        // Taken before the unload, so the copy holds absolute addresses into first and the marks
        // of having been patched there.
        const std::vector<uint8_t> patched = first.Bytes();
        Unload(first);
        // The patched bytes, at another address: patched again there.
        Block& moved = Load(patched);
        for (int p = 0; p < 3; ++p) {
            scgHeader* h = FindCollisionHeader(0x5000 + uint32_t(round * 3 + p));
            ASSERT_NE(h, nullptr);
            int count = 0;
            // first is still allocated, so the two ranges can't overlap: a pointer not moved to
            // the new address falls outside and fails.
            ExpectTreeInside(h, h->fRoot, nullptr, moved.mem, moved.mem + moved.size, count);
            EXPECT_EQ(count, counts[size_t(p)]);
            EXPECT_EQ(h->fNumBounds, uint32_t(counts[size_t(p)]));
        }
        // Reloaded in place after an unload: still the same tree.
        Unload(moved);
        // Load copies the bytes into a third Block, while moved stays allocated; again, any
        // address left from the previous place is out of range.
        Block& again = Load(moved.Bytes());
        scgHeader* h = FindCollisionHeader(0x5000 + uint32_t(round * 3));
        int count = 0;
        ExpectTreeInside(h, h->fRoot, nullptr, again.mem, again.mem + again.size, count);
        Unload(again);
        // Safe to free only because all three Blocks of the round have been unloaded.
        mLoaded.clear();
    }
}

// A sub-chunk whose packfile is damaged is skipped with a message and left untouched; the good
// packfile beside it is registered.
TEST_F(CollisionChunkTest, DamagedSubChunksAreSkipped)
{
    const std::vector<uint8_t> good = nrtools::WriteCollisionPackfile(0x600D, Tree(1, {Tree(2)}));
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Where the data area starts in the packfile. The header words at 36 and 40 give the pointer
    // table and the object table as offsets from here, hence data + local and data + virt.
    const size_t data = 48;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"wrong magic", [&](auto& b) { put(b, 4, 0x20c0c021); }},
        {"data area past the end", [&](auto& b) { put(b, 32, 0x7ffffff0); }},
        {"tables past the end", [&](auto& b) { put(b, 44, uint32_t(b.size())); }},
        {"tables out of order", [&](auto& b) { put(b, 36, 0); put(b, 40, 0); }},
        {"pointer location outside", [&](auto& b) {
             uint32_t local;
             std::memcpy(&local, b.data() + 36, 4);
             put(b, data + local, 0x10000);
         }},
        {"pointer target outside", [&](auto& b) {
             uint32_t local;
             std::memcpy(&local, b.data() + 36, 4);
             // A pointer entry is 8 bytes, location first and target at +4. This target is far
             // past the end as unsigned and -16 as signed, so a check in either reading has to
             // refuse it.
             put(b, data + local + 4, 0xfffffff0);
         }},
        {"object outside", [&](auto& b) {
             uint32_t virt;
             std::memcpy(&virt, b.data() + 40, 4);
             put(b, data + virt, 0x7ffffff0);
         }},
        {"bounds cycle", [&](auto& b) {
             // The writer's fourth pointer is the root's child list entry; aim it at the root
             // (the record after the 64-byte header).
             uint32_t local;
             std::memcpy(&local, b.data() + 36, 4);
             // Entry 3 starts at 3 * 8 = 24, and +4 selects its target. With 64 there, the root
             // becomes its own child.
             put(b, data + local + 3 * 8 + 4, 64);
         }},
        {"bounds overlapping", [&](auto& b) {
             // The child laid 32 bytes into the root: linking it would overwrite the root's
             // child list pointer.
             uint32_t local;
             std::memcpy(&local, b.data() + 36, 4);
             put(b, data + local + 3 * 8 + 4, 64 + 32);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = nrtools::WriteCollisionPackfile(0xBAD, Tree(3, {Tree(4)}));
        c.damage(bad);
        // The damaged packfile goes first, so finding the good one proves that the walk carried on
        // past the refusal.
        std::vector<uint8_t> chunk = ChunkOf({bad, good});
        // Created anew for each case, so a message from an earlier case can't count for this one.
        physics_test::ScopedErrorHandler errors;
        Block& b = Load(chunk);
        EXPECT_FALSE(errors.handler.reports.empty()) << "skipped without a message";
        EXPECT_EQ(FindCollisionHeader(0xBAD), nullptr);
        ASSERT_NE(FindCollisionHeader(0x600D), nullptr);
        EXPECT_EQ(FindCollisionHeader(0x600D)->fRoot->fChildren.data[0]->fNameHash, 2u);
        Unload(b);
        // True for names that don't start with "bounds". In the two bounds cases every offset is
        // in range and only the resulting tree is wrong, so unchanged bytes are not demanded.
        // Renaming a case can therefore change what is checked.
        if (std::string(c.name).rfind("bounds", 0) != 0) {
            // Nothing of the damaged packfile was patched.
            EXPECT_TRUE(std::equal(bad.begin(), bad.end(), b.mem + 16)) << "patched anyway";
        }
    }
}

// A sub-chunk whose payload starts 8 bytes after a 16-byte boundary has its packfile at the next
// boundary; an empty sub-chunk before it is skipped.
TEST_F(CollisionChunkTest, PackfileSitsAtTheNextSixteenByteBoundary)
{
    const std::vector<uint8_t> packfile = nrtools::WriteCollisionPackfile(0x88, Tree(6));
    std::vector<uint8_t> chunk;
    // Appends the value low byte first, the order in which the chunk's words are stored.
    auto word = [&](uint32_t v) { for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(v >> (8 * i))); };
    word(kCollisionChunkId);
    // Counts what follows the chunk's own 8 bytes: the empty sub-chunk, the second sub-chunk's
    // header, 8 bytes of padding and the packfile.
    word(uint32_t(8 + 8 + 8 + packfile.size()));
    word(0x1111); // empty sub-chunk at 8
    word(0);
    word(0x2222); // sub-chunk at 16: payload at 24, packfile at 32
    // The padding belongs to the sub-chunk's payload, so its size includes those 8 bytes.
    word(uint32_t(8 + packfile.size()));
    chunk.insert(chunk.end(), 8, 0);
    chunk.insert(chunk.end(), packfile.begin(), packfile.end());
    Block& b = Load(chunk);
    scgHeader* h = FindCollisionHeader(0x88);
    ASSERT_NE(h, nullptr);
    // 32 is where the packfile starts and 48 is its header; the scgHeader is the first thing in
    // the data area.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h), b.mem + 32 + 48);
    EXPECT_EQ(h->fRoot->fNameHash, 6u);
}

TEST_F(CollisionChunkTest, TruncatedSubChunkStopsTheWalk)
{
    std::vector<uint8_t> chunk = ChunkOf({nrtools::WriteCollisionPackfile(0x1, Tree(1)),
                                          nrtools::WriteCollisionPackfile(0x2, Tree(2))});
    // The second sub-chunk claims more than the chunk holds.
    const uint32_t firstStep = 8 + [&] { uint32_t s; std::memcpy(&s, chunk.data() + 12, 4); return s; }();
    // The largest signed 32-bit value: adding it to an offset in 32 bits would overflow, so the
    // bound check can't rely on such a sum.
    const uint32_t huge = 0x7fffffff;
    std::memcpy(chunk.data() + 8 + firstStep + 4, &huge, 4);
    // The load still returns 1, and the sub-chunk ahead of the bad one stays registered.
    Load(chunk);
    EXPECT_NE(FindCollisionHeader(0x1), nullptr);
    EXPECT_EQ(FindCollisionHeader(0x2), nullptr);
}

TEST_F(CollisionChunkTest, RegisteredLoaderTakesTheChunk)
{
    RegisterCollisionChunkLoader();
    Block b(ChunkOf({nrtools::WriteCollisionPackfile(0x77, Tree(5))}));
    bLoadChunks(b.mem, b.size, "collision");
    EXPECT_EQ(FindCollisionHeader(0x77)->fRoot->fNameHash, 5u);
    // This Block isn't in mLoaded, so TearDown won't unload it; it has to happen here, before the
    // Block frees its memory.
    bUnloadChunks(b.mem, b.size, "collision", false);
    EXPECT_EQ(FindCollisionHeader(0x77), nullptr);
}

} // namespace
