// The readers' common part: format detection, the pointer index behind the update tracker, the
// packfile data that owns a load, and the version warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkPackfileReader.h"
#include "physics/base/stream/hkMemoryStreamReader.h"

using namespace physics_test;

namespace {

// The memory reader borrows the string's buffer, so the bytes have to stay alive and unchanged for
// as long as the reader does; here both end with the call.
hkPackfileReader::FormatType detect(const std::string& bytes)
{
    hkMemoryStreamReader reader(bytes.data(), int(bytes.size()), hkMemoryStreamReader::BUFFER_BORROW);
    return hkPackfileReader::detectFormat(&reader);
}

// Collects the locations tracked for a target, in chain order. A target without locations has a
// negative first entry and comes back as an empty list. Chain order is no promise of the index, so
// callers compare sizes or sort first.
std::vector<void**> chainOf(const hkPointerIndex& index, const void* target)
{
    std::vector<void**> out;
    index.forEachLocation(index.firstEntry(target), [&](void** l) { out.push_back(l); });
    return out;
}

// Gives the abstract reader just enough of a body to be created, so that the base class's version
// handling can be tested. The loading calls fail or return null. The tracker has to be set before
// obtainUpdateTracker() is called, since that dereferences it.
class CountingReader : public hkPackfileReader {
public:
    hkResult loadWholeFile(hkStreamReader*) override { return HK_FAILURE; }
    void* getTopLevelObject(const char*, const hkTypeInfoRegistry*) override { return nullptr; }
    const char* getTopLevelClassName() const override { return nullptr; }
    hkArray<hkVariant>& listLoadedObjects() override { return m_objects; }
    hkPackfileObjectUpdateTracker& obtainUpdateTracker() override { return *m_tracker; }
    hkPackfileData* packfileData() const override { return nullptr; }
    hkArray<hkVariant> m_objects;
    hkPackfileObjectUpdateTracker* m_tracker = nullptr;
};

} // namespace

TEST(PackfileReader, DetectsTheFormatFromTheFirst64Bytes)
{
    ScopedThreadMemory tm;
    // The explicit length matters: the zero bytes count, so detection gets its full 64 bytes with
    // only the first eight set.
    std::string magic(64, '\0');
    const int32_t words[2] = {0x57e0e057, 0x10c0c010};
    // Copying whole words puts them in the byte order of the machine running the test.
    std::memcpy(magic.data(), words, 8);
    std::string late(64, ' ');
    // The marker fills bytes 60 to 63, the last four of the 64, so a scan that stopped even one
    // byte early would miss it.
    late.replace(60, 4, "<?xm");
    struct Case {
        std::string bytes;
        hkPackfileReader::FormatType expected;
    } cases[] = {
        {std::string(63, ' '), hkPackfileReader::FORMAT_ERROR},
        {std::string(64, ' '), hkPackfileReader::FORMAT_UNKNOWN},
        {"  <hkpackfile" + std::string(60, ' '), hkPackfileReader::FORMAT_XML},
        {"<hksection name=\"x\">" + std::string(60, ' '), hkPackfileReader::FORMAT_XML},
        {"<html>" + std::string(60, ' '), hkPackfileReader::FORMAT_UNKNOWN},
        {late, hkPackfileReader::FORMAT_XML},
        {magic, hkPackfileReader::FORMAT_BINARY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detect(c.bytes), c.expected) << c.bytes;
    }
    // the stream is given back at its start
    const std::string text = "<?xml version=\"1.0\"?>" + std::string(60, ' ');
    // The text is 81 bytes long, more than detection needs. A stream left at byte 64 could
    // therefore still be read, but would yield spaces instead of the opening tag.
    hkMemoryStreamReader reader(text.data(), int(text.size()), hkMemoryStreamReader::BUFFER_BORROW);
    ASSERT_EQ(hkPackfileReader::detectFormat(&reader), hkPackfileReader::FORMAT_XML);
    // Six zeroed bytes for a read of five leave a terminator for the string comparison.
    char first[6] = {};
    reader.read(first, 5);
    EXPECT_STREQ(first, "<?xml");
}

// Moving one of three locations of a target, whichever it is, leaves the other two in its chain.
TEST(PackfileReader, PointerIndexMovesLocationsBetweenTargets)
{
    ScopedThreadMemory tm;
    int x = 0, y = 0;
    // Each round moves a different slot, so unlinking is tried at both ends of the chain and in
    // its middle, with a fresh index each time.
    for (int moved = 0; moved < 3; ++moved) {
        hkPointerIndex index;
        void* slots[3] = {nullptr, nullptr, nullptr};
        for (void*& s : slots) {
            // Tracking also stores the target in the location, which is why the slots can start
            // out null.
            index.trackLocation(&y, &s);
        }
        index.trackLocation(&y, &slots[1]); // already there: nothing changes
        ASSERT_EQ(chainOf(index, &y).size(), 3u);
        // A location belongs to one target at a time. Were it left in y's chain as well, a later
        // replacement of y would overwrite a pointer that now refers to x.
        index.trackLocation(&x, &slots[moved]);
        EXPECT_EQ(slots[moved], &x);
        std::vector<void**> rest = chainOf(index, &y);
        // Sorted by address, the chain can be compared with the expected list, which is built in
        // ascending slot order.
        std::sort(rest.begin(), rest.end());
        std::vector<void**> expected;
        for (int i = 0; i < 3; ++i) {
            if (i != moved) {
                expected.push_back(&slots[i]);
            }
        }
        EXPECT_EQ(rest, expected) << moved;
        EXPECT_EQ(chainOf(index, &x), std::vector<void**>{&slots[moved]});
        // the freed entry is reused
        void* extra = nullptr;
        index.trackLocation(&x, &extra);
        EXPECT_EQ(chainOf(index, &x).size(), 2u);
        // Targets are counted, not locations: four locations are tracked here, two under x and two
        // under y.
        EXPECT_EQ(index.countTargets(), 2);
    }
}

TEST(PackfileReader, SwappedObjectsAreReplacedEverywhere)
{
    ScopedThreadMemory tm;
    auto* data = hkCreateObject<hkPackfileData>();
    hkPackfileObjectUpdateTracker* tracker = hkCreateObject<hkPackfileObjectUpdateTracker>(data);
    data->removeReference(); // the tracker holds the data now
    int oldObject = 0, newObject = 0;
    void* a = nullptr;
    void* b = nullptr;
    tracker->notePointer(&oldObject, &a);
    tracker->notePointer(&oldObject, &b);
    // An export holds the object's address itself, outside the pointer index, so the swap has to
    // rewrite it separately.
    data->recordExport("it", &oldObject);
    tracker->noteFinish(&oldObject, "Old");
    tracker->swapObject(&oldObject, &newObject, nullptr);
    EXPECT_EQ(a, &newObject);
    EXPECT_EQ(b, &newObject);
    EXPECT_EQ(data->exports()[0].m_data, &newObject);
    // The finish entry is keyed by the old address and must go with it, or finishing would later
    // run on an object that has been replaced.
    EXPECT_FALSE(tracker->m_finish.hasKey(&oldObject));
    // This works only if the first swap moved both locations into the new object's chain;
    // replacing by null then clears them.
    tracker->swapObject(&newObject, nullptr, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    tracker->removeReference();
}

// The class-record conversion's tracker moves pointers only: the new record takes every
// location (alongside its own), nothing is finished, and the block of converted records is
// remembered and owned by the loaded data.
TEST(PackfileReader, ClassUpdateTrackerMovesPointersAndRemembersTheNewBlock)
{
    ScopedThreadMemory tm;
    auto* data = hkCreateObject<hkPackfileData>();
    {
        // The inner scope ends the tracker before the test gives up its own reference to the data.
        ClassUpdateTracker tracker(data);
        int oldRecord = 0, newRecord = 0, other = 0;
        void* a = nullptr;
        void* b = nullptr;
        void* c = nullptr;
        tracker.notePointer(&oldRecord, &a);
        tracker.notePointer(&oldRecord, &b);
        // The new record already has a location of its own, so the swap must join two chains
        // rather than just rename one.
        tracker.notePointer(&newRecord, &c);
        tracker.noteFinish(&oldRecord, "Old");
        tracker.swapObject(&oldRecord, &newRecord, nullptr);
        EXPECT_EQ(a, &newRecord);
        EXPECT_EQ(b, &newRecord);
        EXPECT_EQ(c, &newRecord);
        // A negative first entry means the old record has no chain left.
        EXPECT_LT(tracker.m_pointers.firstEntry(&oldRecord), 0);
        // all three locations follow a second replacement
        tracker.swapObject(&newRecord, &other, nullptr);
        EXPECT_EQ(a, &other);
        EXPECT_EQ(b, &other);
        EXPECT_EQ(c, &other);
        // an untracked object changes nothing
        tracker.swapObject(&oldRecord, nullptr, nullptr);
        EXPECT_EQ(a, &other);

        void* block = hkThreadMemory::getInstance().allocateBlock(64, HK_MEMORY_CLASS_BASE);
        // From here the loaded data owns the block, so the test never frees it itself.
        tracker.trackChunk(block, 64, HK_MEMORY_CLASS_BASE);
        EXPECT_EQ(tracker.m_newBlock, block);
        EXPECT_EQ(tracker.m_newSize, 64);
        // Offset 63 is the last byte of the 64-byte block, the furthest address that still counts
        // as inside.
        EXPECT_TRUE(data->isInChunk(static_cast<char*>(block) + 63));
    }
    data->removeReference(); // frees the block
}

namespace {
// The cleanup is a plain function pointer that gets only the object, so the count has to live
// outside the test.
int g_cleanups = 0;
void countCleanup(void*)
{
    ++g_cleanups;
}
} // namespace

// Releasing the last reference cleans up every finished object once and frees every block.
TEST(PackfileReader, DataFreesEverythingItOwns)
{
    ScopedThreadMemory tm;
    // The baseline is taken before anything is allocated, so the final comparison covers the data
    // object as well as its blocks.
    const int before = tm.main.liveBlocks;
    {
        hkTypeInfo withCleanup("A", nullptr, &countCleanup, nullptr);
        hkTypeInfo without("B", nullptr, nullptr, nullptr);
        // Plain integers will do as objects, because the cleanup function only counts and never
        // looks at them.
        int objects[3] = {};
        auto* data = hkCreateObject<hkPackfileData>();
        data->setName("level.hkx");
        data->trackAllocation(hkThreadMemory::getInstance().allocateSized(100, HK_MEMORY_CLASS_DATA));
        data->trackAllocation(hkThreadMemory::getInstance().allocateSized(3000, HK_MEMORY_CLASS_DATA));
        data->trackChunk(hkThreadMemory::getInstance().allocateBlock(5000, HK_MEMORY_CLASS_PACKFILE), 5000,
                         HK_MEMORY_CLASS_PACKFILE);
        data->recordCleanup(&objects[0], &withCleanup);
        data->recordCleanup(&objects[1], &without);
        data->recordCleanup(&objects[2], &withCleanup);
        data->cleanupObject(&objects[2]);
        data->cleanupObject(&objects[2]); // once only
        EXPECT_EQ(g_cleanups, 1);
        EXPECT_STREQ(data->resourceName(), "level.hkx");
        // Starting again from zero separates the early cleanup from those run by the release. Of
        // the three recorded objects only the first is left to count: the second's type has no
        // cleanup function and the third has been cleaned up already.
        g_cleanups = 0;
        data->removeReference();
        EXPECT_EQ(g_cleanups, 1);
    }
    // Freed blocks can stay in the thread's cache, where the main memory still counts them as
    // live, so the cache is emptied before comparing.
    hkThreadMemory::getInstance().releaseCachedMemory();
    EXPECT_EQ(tm.main.liveBlocks, before);
}

TEST(PackfileReader, ImportsAndExportsAreForgottenByObjectAndLocation)
{
    ScopedThreadMemory tm;
    hkPackfileData data;
    int o1 = 0, o2 = 0;
    void* l1 = nullptr;
    void* l2 = nullptr;
    data.recordExport("a", &o1);
    data.recordExport("b", &o2);
    // The first object is exported under two names, and forgetting it has to remove both, leaving
    // only "b".
    data.recordExport("c", &o1);
    data.recordImport("x", &l1);
    data.recordImport("y", &l2);
    data.recordImport("z", &l1);
    data.forgetExport(&o1);
    // Imports behave differently from exports: the location was recorded as "x" and then "z", and
    // only "z" is removed, so "x" and "y" remain in order.
    data.forgetImport(&l1);
    hkArray<hkResource::Import> imports;
    hkArray<hkResource::Export> exports;
    data.copyImportsExports(imports, exports);
    ASSERT_EQ(exports.getSize(), 1);
    EXPECT_STREQ(exports[0].m_name, "b");
    ASSERT_EQ(imports.getSize(), 2);
    EXPECT_STREQ(imports[0].m_name, "x"); // only the last import of the location went
}

TEST(PackfileReader, WarnsAboutOtherContentsVersions)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    CountingReader reader;
    reader.assignContentsVersion("Rudar-5.5.0-r1");
    EXPECT_TRUE(reader.isCurrentVersion());
    reader.warnIfNotCurrentVersion();
    EXPECT_TRUE(errors.handler.reports.empty());
    // The second assignment replaces the first, so the same reader now goes from matching to
    // differing.
    reader.assignContentsVersion("Rudar-4.6.1-r1");
    reader.warnIfNotCurrentVersion();
    // Exactly one report in total shows that the matching version stayed silent and that the
    // differing one was reported once.
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].id, 0x7aef6c06);
    EXPECT_EQ(errors.handler.reports[0].text,
              "Loaded data contains version Rudar-4.6.1-r1 but the current version is Rudar-5.5.0-r1. Did you call "
              "hkVersionUtil::updateToCurrentVersion() or did it fail?");
}
