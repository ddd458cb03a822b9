// Statistics collectors: the compact record stream, the indented text report and the class
// category listener.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/monitor/hkReportStatisticsCollector.h"
#include "physics/base/monitor/hkStreamStatisticsCollector.h"
#include "physics/base/reflection/hkClass.h"

using namespace physics_test;

namespace {

// An object that reports one chunk and one child.
struct Reporting : hkReferencedObject {
    // Not reference counted: the child must outlive this object's use. Null is allowed and adds no
    // record, which is how a leaf ends the recursion.
    const hkReferencedObject* child = nullptr;
    void calcStatistics(hkStatisticsCollector* c) const override
    {
        c->addChunk("buf", hkStatisticsCollector::MEMORY_INSTANCE, this, 40, 48);
        c->addChildObject("kid", hkStatisticsCollector::MEMORY_SHARED, child);
    }
};

// One decoded record. The type is 'P' for entering a directory or object, 'p' for leaving it and
// 'C' for a chunk. nameLength is the stored length with padding, so it can exceed name.size().
struct StatRecord {
    char type;
    int nameLength;
    int used;
    int allocated;
    std::string name;
};

// Decodes the packed stream: a type byte, a name length byte, then used and allocated as 16-bit
// values with the low byte first, then the name. Each step moves on by 6 + nameLength. strnlen
// cuts the padding zeros off the name and stops at the stored length.
std::vector<StatRecord> parseStats(const hkStreamStatisticsCollector& c)
{
    std::vector<StatRecord> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(c.getRecords());
    const unsigned char* end = p + c.getRecordsSize();
    while (p < end) {
        StatRecord r{char(p[0]), p[1], p[2] | (p[3] << 8), p[4] | (p[5] << 8), ""};
        r.name.assign(reinterpret_cast<const char*>(p + 6), strnlen(reinterpret_cast<const char*>(p + 6), r.nameLength));
        p += 6 + r.nameLength;
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(StreamStatisticsCollector, RecordsArePackedWithEvenNameLengths)
{
    ScopedThreadMemory tm;
    hkStreamStatisticsCollector c(1024);
    c.reset(hkStatisticsCollector::MEMORY_INSTANCE | hkStatisticsCollector::MEMORY_SHARED);
    c.pushDir("abc");
    // A name takes its characters plus a zero, rounded up to even: "abc" needs 4 bytes and "abcd"
    // needs 6, which makes 10 and then 22 in total.
    EXPECT_EQ(c.getRecordsSize(), 6 + 4);
    c.pushDir("abcd");
    EXPECT_EQ(c.getRecordsSize(), 10 + 6 + 6);
    c.popDir();
    // Leaving a directory writes a bare 6-byte header with no name.
    EXPECT_EQ(c.getRecordsSize(), 22 + 6);
    // MEMORY_ENGINE is not in the mask given to reset, so the chunk is dropped.
    c.addChunk("x", hkStatisticsCollector::MEMORY_ENGINE, nullptr, 10, 10);
    EXPECT_EQ(c.getRecordsSize(), 28);
    // The category is wanted here, but a chunk with both sizes 0 is dropped too.
    c.addChunk("x", hkStatisticsCollector::MEMORY_INSTANCE, nullptr, 0, 0);
    EXPECT_EQ(c.getRecordsSize(), 28);
    c.addChunk("big", hkStatisticsCollector::MEMORY_INSTANCE, nullptr, 0x12345, 0);
    std::vector<StatRecord> r = parseStats(c);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].type, 'P');
    EXPECT_EQ(r[0].nameLength, 4);
    EXPECT_EQ(r[1].nameLength, 6);
    EXPECT_EQ(r[1].name, "abcd");
    EXPECT_EQ(r[2].type, 'p');
    EXPECT_EQ(r[2].nameLength, 0);
    EXPECT_EQ(r[3].type, 'C');
    // Sizes keep their low 16 bits, so 0x12345 reads back as 0x2345.
    EXPECT_EQ(r[3].used, 0x2345);
    EXPECT_EQ(r[3].allocated, 0);
}

TEST(StreamStatisticsCollector, ChildObjectsOnceAndAFullBufferChangesNothing)
{
    ScopedThreadMemory tm;
    Reporting leaf;
    Reporting* parent = hkCreateObject<Reporting>();
    parent->child = &leaf;
    hkStreamStatisticsCollector c(1024);
    c.reset(hkStatisticsCollector::MEMORY_INSTANCE | hkStatisticsCollector::MEMORY_SHARED);
    c.addChildObject("root", hkStatisticsCollector::MEMORY_SHARED, parent);
    // parent was visited by the call above, so this one adds nothing, not even a record with the
    // new name.
    c.addChildObject("again", hkStatisticsCollector::MEMORY_SHARED, parent);
    std::vector<StatRecord> r = parseStats(c);
    // The six records are root, its buf, kid, kid's buf and two closing records. The nested pair
    // sits inside root because a child's calcStatistics runs before its closing record is written.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].type, 'P');
    EXPECT_EQ(r[0].used, int(sizeof(Reporting)));
    EXPECT_EQ(r[1].name, "buf");
    EXPECT_EQ(r[2].name, "kid");
    EXPECT_EQ(r[2].used, 0); // embedded object: memory size 0
    EXPECT_EQ(r[3].name, "buf");
    EXPECT_EQ(r[4].type, 'p');
    EXPECT_EQ(r[5].type, 'p');

    // Within 70 bytes of full: nothing is written and nothing is marked visited.
    hkStreamStatisticsCollector small(80);
    small.reset(~0u);
    // This record takes 6 + 12 = 18 of the 80 bytes. The 62 left are below the margin, so the two
    // calls after it must leave the size as it is.
    small.pushDir("0123456789");
    const int size = small.getRecordsSize();
    small.addChildObject("root", hkStatisticsCollector::MEMORY_SHARED, parent);
    small.pushDir("y");
    EXPECT_EQ(small.getRecordsSize(), size);
    small.restart();
    // The same object is accepted after the restart, so the refused attempt did not use up its
    // single visit.
    small.addChildObject("root", hkStatisticsCollector::MEMORY_SHARED, parent);
    EXPECT_GT(small.getRecordsSize(), 0);
    parent->removeReference();
}

TEST(ReportStatisticsCollector, ReportSkipsRevisitsAndSumsCategories)
{
    ScopedThreadMemory tm;
    hkArray<char> text;
    hkOstream out(text);
    hkReportStatisticsCollector report(&out);
    Reporting leaf;
    Reporting obj;
    obj.child = &leaf;
    report.start();
    report.beginObject("top", 15, &obj);
    obj.calcStatistics(&report);
    report.beginObject("top", 15, &obj); // second visit: everything inside is skipped
    report.addChunk("hidden", 4, nullptr, 1, 1);
    report.pushDir("hiddenDir");
    // Closes the skipped second visit. Skipping has to end exactly here, since the directory "d"
    // below must appear in the report again, indented one level inside the first object.
    report.endObject();
    report.pushDir("d");
    report.popDir();
    report.endObject();
    report.end();
    std::string s(text.begin(), text.getSize());
    EXPECT_NE(s.find("*OBJECT_START* - Unknown@"), std::string::npos) << s;
    EXPECT_NE(s.find("Field: top StatCls:  All \n"), std::string::npos) << s;
    EXPECT_NE(s.find("  *CHUNK* - Field: buf StatCls:  Instance Addr: "), std::string::npos) << s;
    EXPECT_NE(s.find(" size: 40 allocSize:48\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  *CHILD* - Unknown@"), std::string::npos) << s;
    EXPECT_EQ(s.find("hidden"), std::string::npos) << s;
    EXPECT_NE(s.find("  *DIR_START* - d\n  *DIR_END*\n*OBJECT_END*\n"), std::string::npos) << s;
    // Two chunks were counted, buf of obj and buf of its child, so used is 2 * 40 = 80; the hidden
    // chunk adds nothing to the sums.
    EXPECT_NE(s.find("Num allocs\n----------\nInstance:2\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Used (bytes)\n------------\nInstance:80\n"), std::string::npos) << s;

    hkArray<char> t2;
    hkOstream o2(t2);
    hkReportStatisticsCollector::writeCategories(o2, 5);
    // 5 is 1 | 4, and the set bits are written from the lowest up, joined by a bar.
    EXPECT_EQ(std::string(t2.begin(), t2.getSize()), "Shared|Engine ");
    hkArray<char> t3;
    hkOstream o3(t3);
    hkStatisticsCategorySums sums;
    sums.add(4, 7);
    sums.print(o3);
    sums.add(1, 2);
    sums.print(o3);
    hkStatisticsCategorySums().print(o3);
    // A single category prints without a total. Once a second one is added, Total:9 comes first
    // and the categories follow in bit order, not in the order they were added. Empty sums print
    // None.
    EXPECT_EQ(std::string(t3.begin(), t3.getSize()), "Engine:7\nTotal:9\nShared:2\nEngine:7\nNone\n");
}

TEST(StatisticsCollectorClassListener, MappedAncestorsThenVirtualTables)
{
    ScopedThreadMemory tm;
    hkClass root("Root", nullptr, 8, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);
    hkClass mid("Mid", &root, 8, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    hkClass leaf("Leaf", &mid, 8, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    hkClass plain("Plain", nullptr, 8, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    hkClass tyre("hkpTyremarksInfo", &root, 8, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    hkStatisticsCollectorClassListener listener;
    // Neither leaf nor mid has an entry, so the answer comes from root, which differs from the
    // others in its fifth constructor argument.
    EXPECT_EQ(listener.getCategory(&leaf), 1u);
    EXPECT_EQ(listener.getCategory(&plain), 2u);
    // tyre has the same parent as mid but gets a different category, so inheriting from root does
    // not decide this class.
    EXPECT_EQ(listener.getCategory(&tyre), 2u);
    listener.setCategory(&mid, 16);
    // The search goes upwards from the class, so an entry on mid is met before root is reached.
    EXPECT_EQ(listener.getCategory(&leaf), 16u);
    uint32_t out = 0;
    // This lookup takes the exact class only: an entry on mid does not count for leaf, and the
    // earlier getCategory calls left none behind for it.
    EXPECT_FALSE(listener.getMappedCategory(&leaf, out));
    listener.removeCategory(&mid);
    EXPECT_EQ(listener.getCategory(&leaf), 1u);
}

TEST(StreamStatisticsCollector, RecordStreamsBecomeNodeTrees)
{
    ScopedThreadMemory tm;
    hkStreamStatisticsCollector c(1024);
    c.reset(~0u);
    c.pushDir("world");
    c.addChunk("bodies", 2, nullptr, 100, 128);
    c.addChunk("bodies", 2, nullptr, 20, 0);
    c.pushDir("shapes");
    c.addChunk("mesh", 2, nullptr, 50, 64);
    c.popDir();
    c.popDir();
    c.addChunk("loose", 2, nullptr, 8, 8);

    using Node = hkTimerStreamAnalyzer::Node;
    hkArray<Node*> roots;
    hkArray<hkArray<char>*> names;
    hkStreamStatisticsCollector::buildNodeTree(c.getRecords(), c.getRecordsSize(), roots, &names);
    ASSERT_EQ(roots.getSize(), 1);
    Node* root = roots[0];
    EXPECT_STREQ(root->name, "/");
    ASSERT_EQ(root->children.getSize(), 2);
    Node* world = root->children[0];
    EXPECT_STREQ(world->name, "world");
    ASSERT_EQ(world->children.getSize(), 2);
    EXPECT_STREQ(world->children[0]->name, "bodies");
    EXPECT_EQ(world->children[0]->value[0], 120.0f);
    // The two chunks named "bodies" merge into one node. The second has allocated 0, so its used
    // size stands in: 128 + 20 = 148.
    EXPECT_EQ(world->children[0]->value[1], 148.0f);
    EXPECT_EQ(world->children[0]->count[0], 2);
    EXPECT_EQ(world->value[0], 170.0f);
    // Values add up towards the root: 120 + 50 = 170 for world, and 170 + 8 = 178 with the loose
    // chunk.
    EXPECT_EQ(root->value[0], 178.0f);
    // Six records carry a name, but "bodies" occurs twice and is stored once.
    EXPECT_EQ(names.getSize(), 5);

    // A stream cut inside a record ends the walk; nothing is read past the end.
    hkArray<Node*> roots2;
    // These 17 bytes hold the whole record for world, 6 + 6 = 12, and five bytes of the next
    // header. The list of names is optional and left out here.
    hkStreamStatisticsCollector::buildNodeTree(c.getRecords(), 6 + 8 + 3, roots2, nullptr);
    ASSERT_EQ(roots2[0]->children.getSize(), 1);
    EXPECT_STREQ(roots2[0]->children[0]->name, "world");

    Node::destroy(root);
    Node::destroy(roots2[0]);
    for (hkArray<char>* n : names) {
        delete n;
    }
}
