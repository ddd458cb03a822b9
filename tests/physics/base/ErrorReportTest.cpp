/*
 * Drives the error handler, its stack tracer and the two text streams, and compares their output
 * character by character. Reports go through a callback into the fixture's Output, where each call
 * adds one line, so the tests can check the text as well as how many reports got through. The
 * return value of message is checked with it, since 1 asks the caller to stop. The trace test also
 * follows the reference count of the writer it lends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "TestSupport.h"
#include "physics/base/system/hkDefaultError.h"
#include "physics/base/system/hkErrStream.h"
#include "physics/base/system/hkStackTracer.h"
#include "physics/base/system/hkTraceStream.h"

using namespace physics_test;

namespace {

struct Output {
    std::vector<std::string> lines;
    // The handler takes a plain function and a void pointer, so this is static and gets its Output
    // back by the cast. push_back makes a string of its own, and the text needn't outlive the
    // call.
    static void collect(const char* text, void* object) { static_cast<Output*>(object)->lines.push_back(text); }
};

struct ErrorReports : ::testing::Test {
    // Declared first and so destroyed last, after the members that follow it.
    ScopedThreadMemory mem;
    Output out;
};

TEST_F(ErrorReports, FormatsOneLineAndAnswersStopForAssertsAndErrors)
{
    hkDefaultError e(&Output::collect, &out);
    struct Case {
        int kind;
        int result;
        const char* line;
    } cases[] = {
        {hkError::MESSAGE_REPORT, 0, "a.cpp(12): [0x5] Report : 'hello'\n"},
        {hkError::MESSAGE_WARNING, 0, "a.cpp(12): [0x5] Warning : 'hello'\n"},
        {hkError::MESSAGE_ASSERT, 1, "a.cpp(12): [0x5] Assert : 'hello'\n"},
        {hkError::MESSAGE_ERROR, 1, "a.cpp(12): [0x5] Error : 'hello'\n"},
        {7, 0, "a.cpp(12): [0x5]  : 'hello'\n"},
    };
    // Kind 7 is unknown: its name is empty, which leaves two spaces before the colon, and it
    // doesn't ask to stop. Ids are printed in hex without padding.
    for (const Case& c : cases) {
        out.lines.clear();
        EXPECT_EQ(e.message(c.kind, 5, "hello", "a.cpp", 12), c.result) << c.kind;
        ASSERT_EQ(out.lines.size(), 1u) << "no stack trace on this host";
        EXPECT_EQ(out.lines[0], c.line);
    }
}

TEST_F(ErrorReports, DisabledIdsAreDroppedUntilEnabledAgain)
{
    hkDefaultError e(&Output::collect, &out);
    e.setEnabled(5, false);
    EXPECT_FALSE(e.isEnabled(5));
    EXPECT_EQ(e.message(hkError::MESSAGE_WARNING, 5, "x", "f", 1), 0);
    EXPECT_EQ(e.message(hkError::MESSAGE_ERROR, 5, "x", "f", 1), 0) << "a disabled error does not stop either";
    EXPECT_TRUE(out.lines.empty());
    e.enableAll();
    e.message(hkError::MESSAGE_WARNING, 5, "x", "f", 1);
    EXPECT_EQ(out.lines.size(), 1u);
    e.setEnabled(6, false);
    e.setEnabled(6, true);
    EXPECT_TRUE(e.isEnabled(6));
}

TEST_F(ErrorReports, SectionsLendTheirIdToReportsWithoutOne)
{
    hkDefaultError e(&Output::collect, &out);
    e.setEnabled(42, false);
    e.sectionBegin(42, "section");
    // An id of -1 means none was given, so the report takes the section's 42. It is filtered as 42
    // and, once enabled, printed as 0x2a. Outside a section -1 itself is printed, as 0xffffffff.
    EXPECT_EQ(e.message(hkError::MESSAGE_REPORT, -1, "in", "f", 1), 0);
    EXPECT_TRUE(out.lines.empty()) << "filtered by the section's id";
    e.enableAll();
    e.message(hkError::MESSAGE_REPORT, -1, "in", "f", 1);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "f(1): [0x2a] Report : 'in'\n");
    e.sectionEnd();
    e.message(hkError::MESSAGE_REPORT, -1, "out", "f", 2);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[1], "f(2): [0xffffffff] Report : 'out'\n");
    e.sectionEnd(); // an extra end is harmless
}

TEST_F(ErrorReports, LongTextsAreCutToOneTerminatedLine)
{
    hkDefaultError e(&Output::collect, &out);
    const std::string big(2000, 'm');
    e.message(hkError::MESSAGE_WARNING, 1, big.c_str(), "f", 1);
    ASSERT_EQ(out.lines.size(), 1u);
    // 511 characters and the terminator make 512 bytes. The cut also takes the closing quote and
    // the line feed.
    EXPECT_EQ(out.lines[0].size(), 511u);
}

TEST_F(ErrorReports, ErrStreamWritesIntoTheCallersBuffer)
{
    char buffer[16];
    {
        hkErrStream es(buffer, sizeof(buffer));
        es << "id " << 42 << " and more text than fits";
    }
    // Of the 16 bytes, 15 hold text and the last the terminator; the rest is dropped. The stream
    // is gone by now, so the buffer is complete.
    EXPECT_STREQ(buffer, "id 42 and more ");
}

TEST_F(ErrorReports, TraceLinesAreCountedNumberedAndFiltered)
{
    hkTraceStream* trace = static_cast<hkTraceStream*>(hkTraceStream::create());
    RecordingWriter* w = hkCreateObject<RecordingWriter>();
    trace->printf("t", "uncounted %d\n", 1);
    EXPECT_EQ(trace->getLineCount(), 1) << "lines count without a writer too";
    trace->setWriter(w);
    trace->printf("t", "#line %s\n", "two");
    trace->disableTitle("quiet");
    trace->printf("quiet", "never\n");
    trace->printf("t", "plain\n");
    // A leading # is replaced by the line number, padded to four places, and two tabs. The number
    // is 2 because the line printed before there was a writer counted as 1; the disabled title is
    // neither written nor counted, so the total is 3.
    EXPECT_EQ(w->data, "   2\t\tline two\nplain\n");
    EXPECT_EQ(trace->getLineCount(), 3);
    trace->removeReference();
    // The trace held a reference of its own and gave it up when destroyed. The one left is the
    // test's, released next.
    EXPECT_EQ(w->getReferenceCount(), 1);
    w->removeReference();
}

TEST_F(ErrorReports, StackTracerCapturesNothingHere)
{
    hkStackTracer tracer;
    hkUlong addresses[4];
    EXPECT_EQ(tracer.getStackTrace(addresses, 4), 0);
}

} // namespace
