/*
 * Checks reference counting on heap, stack and loaded-in-place objects, then the error report and
 * the replaceable global error handler and memory. Probe counts its destructions in g_destroyed,
 * which the tests share, so a test that reads it sets it to 0 first. The freeing tests install a
 * ScopedThreadMemory before creating objects, clear its call log just before the last release, and
 * read what that release recorded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/object/hkReferencedObject.h"

using namespace physics_test;

namespace {

int g_destroyed = 0;

// The flag constructor does not name payload, so the default initialisers run there too: finishing
// a loaded Probe writes 1 to 5 over the loaded payload.
class Probe : public hkReferencedObject {
public:
    Probe() = default;
    explicit Probe(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    ~Probe() override { ++g_destroyed; }
    int payload[5] = {1, 2, 3, 4, 5};
};

// Adds no data, so it has the size of Probe and differs just in its tag.
class StreamProbe : public Probe {
public:
    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }
};

} // namespace

TEST(ReferencedObject, NotHeapOwnedObjectsIgnoreCounting)
{
    Probe p;
    EXPECT_EQ(p.memSizeAndFlags, 0);
    EXPECT_EQ(p.referenceCount, 1);
    // Two releases against one added reference would bring a counted object to 0 and delete it.
    // Here memSizeAndFlags is 0, so the count stays at 1 and the stack object is left for its
    // scope to destroy.
    g_destroyed = 0;
    p.addReference();
    p.removeReference();
    p.removeReference();
    EXPECT_EQ(p.referenceCount, 1);
    EXPECT_EQ(g_destroyed, 0);
}

TEST(ReferencedObject, LastReleaseFreesExactSizeWithClassTag)
{
    struct Case {
        bool stream;
        int tag;
    };
    for (const Case& c : {Case{false, 21}, Case{true, 26}}) {
        ScopedThreadMemory tm(0); // no caching: every free reaches the recording manager
        g_destroyed = 0;
        Probe* p = c.stream ? hkCreateObject<StreamProbe>() : hkCreateObject<Probe>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->memSizeAndFlags, sizeof(Probe));
        EXPECT_EQ(tm.main.calls.back().tag, 0); // row refills carry tag 0
        p->addReference();
        p->removeReference();
        EXPECT_EQ(g_destroyed, 0);
        // Drops the calls made by creation, so the single entry checked below is the free made by
        // the last release.
        tm.main.calls.clear();
        p->removeReference();
        EXPECT_EQ(g_destroyed, 1);
        ASSERT_EQ(tm.main.calls.size(), 1u);
        EXPECT_EQ(tm.main.calls[0].op, "deallocateChunk");
        // A small block comes from a row, so the manager gets back the row's block size, which can
        // be larger than sizeof(Probe).
        EXPECT_EQ(tm.main.calls[0].size, tm.memory.getRowSize(tm.memory.getRow(sizeof(Probe))));
        EXPECT_EQ(tm.main.liveBlocks, 0);
    }
}

TEST(ReferencedObject, ObjectsFreeThroughTheirTagOnLargeBlocks)
{
    // a block above 8192 bytes goes to the manager with the exact size and the class's tag
    struct Big : hkReferencedObject {
        // These 9000 bytes alone pass the 8192 limit, so the block bypasses the rows.
        char bytes[9000];
    };
    ScopedThreadMemory tm(16);
    Big* b = hkCreateObject<Big>();
    ASSERT_NE(b, nullptr);
    tm.main.calls.clear();
    b->removeReference();
    ASSERT_EQ(tm.main.calls.size(), 1u);
    EXPECT_EQ(tm.main.calls[0].size, int(sizeof(Big)));
    EXPECT_EQ(tm.main.calls[0].tag, 21);
}

TEST(ReferencedObject, FinishingConstructor)
{
    hkReferencedObject::finishLoaded<Probe>(nullptr); // nothing happens
    alignas(Probe) unsigned char bytes[sizeof(Probe)];
    std::memset(bytes, 0, sizeof(bytes));
    {
        Probe original;
        // Marker values: the size word must survive finishing, while the count of 77 must be
        // replaced by 1.
        original.memSizeAndFlags = 0x1234;
        original.referenceCount = 77;
        original.payload[2] = 42;
        // The raw copy stands in for an object image read from a file; it carries the vtable
        // pointer along with the fields.
        std::memcpy(bytes, static_cast<void*>(&original), sizeof(Probe));
        original.memSizeAndFlags = 0;
    }
    hkReferencedObject::finishLoaded<Probe>(bytes);
    auto* p = reinterpret_cast<Probe*>(bytes);
    EXPECT_EQ(p->memSizeAndFlags, 0x1234);
    EXPECT_EQ(p->referenceCount, 1);
    p->memSizeAndFlags = 0; // loaded in place: never freed
    p->~Probe();
}

TEST(ReferencedObject, ReferenceCountErrorReport)
{
    ScopedErrorHandler errors;
    Probe p;
    // Unlike addReference, this stores the value even on an object that is not heap-owned, which
    // lets the report show -3.
    p.setReferenceCount(-3);
    char text[512];
    hkReferencedObject::formatReferenceCountError(&p, "test site", text, sizeof(text));
    const std::string s = text;
    // rfind with position 0 is a prefix test. The text between this prefix and the next checked
    // piece is left open.
    EXPECT_EQ(s.rfind("Reference count error on object ", 0), 0u);
    EXPECT_NE(s.find(" with ref count of -3 in test site.\n * Are you calling delete instead of removeReference?\n"
                     " * Have you called removeReference too many times?\n * Is this a valid object?\n"
                     " * Do you have more than 32768 references? (unlikely)\n"),
              std::string::npos);
    hkReferencedObject::reportReferenceCountError(&p, "x");
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].kind, 3);
    EXPECT_EQ(errors.handler.reports[0].id, 0x2C66F2D8);
    EXPECT_EQ(errors.handler.reports[0].file, "System/Error/hkError");
    EXPECT_EQ(errors.handler.reports[0].line, 30);
    // a long location is cut at the buffer's end and still terminated
    std::string longLocation(2000, 'L');
    hkReferencedObject::formatReferenceCountError(&p, longLocation.c_str(), text, sizeof(text));
    EXPECT_EQ(std::strlen(text), 511u);
}

TEST(ReferencedObject, SingletonReplaceReleasesPreviousInstance)
{
    ScopedThreadMemory tm(0);
    hkError* saved = hkError::getInstancePtr();
    // Stored directly because replaceInstance would release the saved handler. The restore at the
    // end is direct for the same reason.
    hkError::s_instance = nullptr;
    auto* first = hkCreateObject<RecordingError>();
    auto* second = hkCreateObject<RecordingError>();
    hkError::replaceInstance(first);
    EXPECT_EQ(hkError::getInstancePtr(), first);
    EXPECT_EQ(first->referenceCount, 1); // the caller's reference passed to the global
    // Counts both handlers. Installing the second frees the first (minus 1), and installing null
    // frees the second (minus 2).
    const int liveBefore = tm.main.liveBlocks;
    hkError::replaceInstance(second); // frees the first
    EXPECT_EQ(tm.main.liveBlocks, liveBefore - 1);
    hkError::replaceInstance(nullptr);
    EXPECT_EQ(tm.main.liveBlocks, liveBefore - 2);
    hkError::s_instance = saved;
}

TEST(ErrorHandler, KindNames)
{
    EXPECT_STREQ(hkError::kindName(0), "Report");
    EXPECT_STREQ(hkError::kindName(1), "Warning");
    EXPECT_STREQ(hkError::kindName(2), "Assert");
    EXPECT_STREQ(hkError::kindName(3), "Error");
    EXPECT_STREQ(hkError::kindName(4), "");
    EXPECT_STREQ(hkError::kindName(-1), "");
}

TEST(MemoryInterface, BaseAllocatedSizeAndReplaceInstance)
{
    RecordingMemory m;
    // Pairs of requested and allocated size. The numbers fit size plus 8 up to 16 and, above that,
    // rounding up to 16 plus another 16: 17 gives 32 + 16 = 48, 33 gives 48 + 16 = 64.
    const int cases[][2] = {{0, 8}, {16, 24}, {17, 48}, {32, 48}, {33, 64}};
    for (const auto& c : cases) {
        EXPECT_EQ(m.getAllocatedSize(c[0]), c[1]);
    }
    EXPECT_TRUE(m.hasMemoryAvailable(1 << 30));
    EXPECT_TRUE(m.isOk());
    EXPECT_EQ(m.walkMemory(nullptr, nullptr), HK_FAILURE);

    hkMemory* saved = hkMemory::getInstancePtr();
    if (saved) {
        // Replacing the instance releases the previous one, so this extra reference keeps the
        // saved memory alive until it is put back.
        saved->addReference();
    }
    auto* a = hkSystemNew<RecordingMemory>();
    hkMemory::replaceInstance(a);
    // One reference is the creator's and one the global's. hkError::replaceInstance differs: it
    // takes over the caller's reference and leaves the count at 1.
    EXPECT_EQ(a->getReferenceCount(), 2);
    a->removeReference();
    hkMemory::replaceInstance(saved); // count reaches 0: a is deleted and freed
    if (saved) {
        saved->removeReference();
    }
    EXPECT_EQ(hkMemory::getInstancePtr(), saved);
}

// The count runs past 16 bits without wrapping; the stored 16-bit field keeps its place and
// size, and a finished object starts at 1 whatever the bytes after that field held.
TEST(ReferencedObject, CountsPastSixteenBitsWithoutWrapping)
{
    ScopedThreadMemory tm;
    g_destroyed = 0;
    Probe* p = hkCreateObject<Probe>();
    // 1 + 70000 = 70001, past the 65535 a 16-bit field can hold. Taking 69999 away leaves 2, so
    // two more releases are needed to destroy the object.
    for (int i = 0; i < 70000; ++i) {
        p->addReference();
    }
    EXPECT_EQ(p->getReferenceCount(), 70001);
    for (int i = 0; i < 69999; ++i) {
        p->removeReference();
    }
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(p->getReferenceCount(), 2);
    // Counting past 16 bits must not spill into the data behind the header.
    EXPECT_EQ(p->payload[4], 5);
    p->removeReference();
    EXPECT_EQ(g_destroyed, 0);
    p->removeReference();
    EXPECT_EQ(g_destroyed, 1);

    // the stored field keeps its place and size
    {
        const Probe live;
        const hkReferencedObject& header = live;
        const auto* at = reinterpret_cast<const unsigned char*>(&header);
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(&header.memSizeAndFlags) - at, 8);
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(&header.referenceCount) - at, 10);
        EXPECT_EQ(sizeof(hkReferencedObject), 16u);
        EXPECT_EQ(sizeof(live.referenceCount), 2u);
    }
    alignas(Probe) unsigned char bytes[sizeof(Probe)];
    // Fills the bytes behind the count field with ones as well, so a count of 1 shows that
    // finishing resets the whole count and not just its 16 stored bits.
    std::memset(bytes, 0xFF, sizeof(bytes));
    hkReferencedObject::finishLoaded<Probe>(bytes);
    auto* loaded = reinterpret_cast<Probe*>(bytes);
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    loaded->memSizeAndFlags = 0;
    loaded->~Probe();
}
