/*
 * Checks the text that the analyzer prints, from a single tree up to whole reports, against exact
 * lines. Each test prints through an hkOstream into the fixture's text array, closes the stream
 * and then reads the array back as one string or split into lines. Line numbers in the
 * expectations count from the version line at index 0, so a line added to a report's layout shifts
 * the ones after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "TimerTestSupport.h"
#include "physics/base/stream/hkOstream.h"

using namespace physics_test;
using Node = hkTimerStreamAnalyzer::Node;

namespace {

struct TimerReports : ::testing::Test {
    ScopedThreadMemory mem;
    hkArray<char> text;
    // The array is read by its size and needs no terminating zero; an empty one is never asked for
    // its begin pointer.
    std::string str() const { return text.getSize() ? std::string(text.begin(), size_t(text.getSize())) : ""; }
};

// Column of the first '#' of a line whose tabs stop every 4 columns.
int hashColumn(const std::string& line)
{
    int column = 0;
    for (char c : line) {
        if (c == '#') {
            return column;
        }
        // A tab moves on to the next multiple of 4, even from a column that already is one: from 5
        // to 8, and from 4 to 8 as well.
        column = c == '\t' ? (column / 4 + 1) * 4 : column + 1;
    }
    return -1;
}

std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    size_t at = 0;
    // The test is <= so that text ending in a newline yields a last empty line: "a\n" gives "a"
    // and "", and an empty string gives one empty line.
    while (at <= s.size()) {
        const size_t nl = s.find('\n', at);
        out.push_back(s.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) {
            break;
        }
        at = nl + 1;
    }
    return out;
}

TEST_F(TimerReports, PrintTreeScalesColumnsWithFewerCounts)
{
    Node* root = Node::create(nullptr, "root", hkTimerStreamAnalyzer::NODE_DIRECTORY);
    Node* n = Node::create(root, "name", 0);
    // Column 1 has one count against three in column 0, so its value is scaled up to match: 0.25 *
    // 3 / 1 = 0.750 in the first printout.
    n->count[0] = 3;
    n->count[1] = 1;
    n->value[0] = 1.5f;
    n->value[1] = 0.25f;
    Node* child = Node::create(n, "leaf", 0);
    child->count[0] = 1;
    child->value[0] = 2.0f;
    Node::create(n, "empty", 0);
    {
        // The inner scope destroys the stream before text is read. The first call prints no line
        // for root and starts at its child; the second starts with the node passed in.
        hkOstream os(text);
        hkTimerStreamAnalyzer::printTree(os, root, 0, 1.0f);
        hkTimerStreamAnalyzer::printTree(os, n, 1, 0.5f);
    }
    // The factor 0.5 of the second call halves the counts as well as the values: 3 becomes 1.5,
    // and 1.500 becomes 0.750. A node without counts still gets its line, with 0.000.
    EXPECT_EQ(str(), "name        (3) 1.500: 0.750\n"
                     "\tleaf            2.000\n"
                     "\tempty           0.000\n"
                     "name        ( 1.5) 0.750: 0.375\n"
                     "\tleaf            1.000\n"
                     "\tempty           0.000\n");
    // leaf and empty hang below root, so destroying root releases them too.
    Node::destroy(root);
}

TEST_F(TimerReports, OneThreadReportHasTotalsAndBars)
{
    hkTimerStreamAnalyzer analyzer(4096, 1, 0);
    hkMonitorStreamFrameInfo info;
    info.indexOfTimer1 = -1;
    const uint32_t lengths[3] = {10, 20, 30};
    for (uint32_t len : lengths) {
        Recorder r;
        // Starting at 1000 rather than 0 shows that the report goes by elapsed time. step closes
        // halfway through the frame, at 5, 10 and 15.
        r.timer("TtSimulate", 1000).timer("Ttstep", 1000).timer("Et", 1000 + len / 2).timer("Et", 1000 + len);
        info.heading = "frame";
        ASSERT_TRUE(analyzer.captureFrame(r.begin(), r.end(), info));
    }
    {
        hkOstream os(text);
        analyzer.writeReport(os, hkTimerStreamAnalyzer::REPORT_TOTAL | hkTimerStreamAnalyzer::REPORT_PER_FRAME);
    }
    const std::vector<std::string> l = lines(str());
    ASSERT_GE(l.size(), 18u) << str();
    EXPECT_EQ(l[0], "Rudar version: Rudar-5.5.0-r1");
    EXPECT_EQ(l[3], "*********************************");
    EXPECT_EQ(l[4], "********** Total Times    *******");
    EXPECT_EQ(l[6], "Timers are added together");
    // Totals are averaged over the three frames: Simulate (10 + 20 + 30) / 3 = 20 and step (5 + 10
    // + 15) / 3 = 10, each with one call per frame.
    EXPECT_EQ(l[7], "Simulate    ( 1.0) 20.000");
    EXPECT_EQ(l[8], "\tstep        ( 1.0) 10.000");
    EXPECT_EQ(l[12], "********** Per Frame Time *******");
    EXPECT_EQ(l[14], "Ascii Art all frames overview");
    const int expected[3] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        // The # stands at the column equal to the frame's length, once tabs are expanded.
        EXPECT_EQ(hashColumn(l[size_t(15 + i)]), expected[i]) << l[size_t(15 + i)];
        // The label follows the last tab of the line, so everything up to that tab belongs to the
        // bar.
        const std::string tail = l[size_t(15 + i)].substr(l[size_t(15 + i)].rfind('\t') + 1);
        char want[64];
        std::snprintf(want, sizeof(want), "%i %-12s %f", i, "Simulate", double(expected[i]));
        EXPECT_EQ(tail, want);
    }
}

TEST_F(TimerReports, FlagsZeroWritesOnlyTheVersion)
{
    hkTimerStreamAnalyzer analyzer(1024, 1, 0);
    {
        hkOstream os(text);
        analyzer.writeReport(os, 0);
    }
    EXPECT_EQ(str(), "Rudar version: Rudar-5.5.0-r1\n");
}

TEST_F(TimerReports, SummariesAndDetailsOfTwoThreads)
{
    hkTimerStreamAnalyzer analyzer(4096, 2, 0);
    hkMonitorStreamFrameInfo info;
    info.indexOfTimer1 = -1;
    for (int t = 0; t < 2; ++t) {
        Recorder r;
        // Thread 0 runs for 4 and thread 1 for 8, which gives the summary its average of 6.000.
        r.timer("TtSimulate", 0).timer("Et", 4 + 4 * uint32_t(t));
        info.threadId = t;
        info.heading = t ? "worker" : "main";
        ASSERT_TRUE(analyzer.captureFrame(r.begin(), r.end(), info));
    }
    {
        hkOstream os(text);
        analyzer.writeReport(os, hkTimerStreamAnalyzer::REPORT_SUMMARY | hkTimerStreamAnalyzer::REPORT_DETAILS);
    }
    const std::vector<std::string> l = lines(str());
    ASSERT_GE(l.size(), 20u) << str();
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "****************************************");
    // Both captures are frame 0, because frames are numbered within each thread.
    EXPECT_EQ(l[3], "****** Summary Frame:0 ******");
    // First column: the widest of "Simulate" at depth 1 (8 + 4 + 8 = 20).
    EXPECT_EQ(l[5], "Timer Name          Thread 0        Thread 1        Average Cpu");
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7], "Simulate (2)        4.000  (1)      8.000  (1)      6.000  (2)");
    EXPECT_EQ(l[10], "***************************************");
    EXPECT_EQ(l[11], "***** Details Frame-0 Thread:0 ******");
    // The details print the heading given at capture, so it tells the two threads' blocks apart.
    EXPECT_EQ(l[13], "main");
    EXPECT_EQ(l[14], "Simulate        4.000");
    EXPECT_EQ(l[18], "***** Details Frame-0 Thread:1 ******");
    EXPECT_EQ(l[20], "worker");
}

} // namespace
