/*
 * Checks the reference-counted, copy-on-write string and the UTF-8 and hash helpers beside it.
 * Assertions look past the text at the buffer pointer, the reference count, the capacity and the
 * pool's own counters, because sharing and reuse don't show in the characters. The fixture gives
 * each test its own host and memory scope. Failures inside the library reach the host as recorded
 * assert texts, which a test takes out and compares, so refused or malformed input can be checked
 * without stopping the run.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"

#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/string/QvString.h"

#include <gtest/gtest.h>

#include <utility>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using moxtest::MoxMemoryScope;
using moxtest::RecordingHost;

namespace {

class QvStringTest : public ::testing::Test {
protected:
    RecordingHost host;
    // Declared after the host it is built from: members are destroyed in reverse order, so the
    // host is still alive while the memory scope shuts down.
    MoxMemoryScope memory{host};
};

} // namespace

TEST_F(QvStringTest, EmptyStringsShareTheEmptyRepresentation)
{
    const uint32_t before = gpMoxGeneralPool->GetItemsAllocated();
    {
        QvString a;
        QvString b("");
        QvString c("x");
        c.Clear();
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_TRUE(c.IsEmpty());
        EXPECT_EQ(a.GetData(), b.GetData());
        EXPECT_EQ(a.GetData(), c.GetData());
        // Neither constructing from "" nor clearing a written string may keep a pool block. The
        // buffer "x" needed has already gone back at this point.
        EXPECT_EQ(gpMoxGeneralPool->GetItemsAllocated(), before);
        QvString sized(QvString::Capacity{5});
        // IsEmpty is false although the length is 0: a string with reserved room has a buffer of
        // its own and is not the shared empty representation.
        EXPECT_FALSE(sized.IsEmpty());
        EXPECT_EQ(sized.GetLength(), 0);
        EXPECT_EQ(sized.GetInternalMaxSize(), 7);
    }
    EXPECT_EQ(gpMoxGeneralPool->GetItemsAllocated(), before);
}

TEST_F(QvStringTest, CapacityRequestsRoundAndGrowByAnEighth)
{
    const uint32_t bytes = gpMoxGeneralPool->GetBytesAllocated();
    QvString s("hello");
    // Five characters and the terminator round up to 8 bytes, and 8 more bytes come with each
    // buffer, giving 16. The capacity is the rounded size less the terminator, 7.
    EXPECT_EQ(gpMoxGeneralPool->GetBytesAllocated() - bytes, 16u);
    EXPECT_EQ(s.GetInternalMaxSize(), 7);
    s += " world";
    EXPECT_EQ(s, "hello world");
    EXPECT_EQ(s.GetInternalMaxSize(), 15); // a request of 11 + 11 / 8 = 12 characters
    // 24 is 16 + 8 for the new buffer alone, so growing has given the old 16-byte block back.
    EXPECT_EQ(gpMoxGeneralPool->GetBytesAllocated() - bytes, 24u);
    const struct {
        uint32_t request;
        int32_t capacity;
    } table[] = {{1, 3}, {3, 3}, {4, 7}, {7, 7}, {8, 11}, {65523, 65523}};
    // Capacity is request + 1 rounded up to a multiple of 4, less 1: 4 gives 5, then 8, then 7.
    // The last row is the largest length allowed, and 65524 is already a multiple of 4, so nothing
    // is added.
    for (const auto& row : table)
        EXPECT_EQ(QvString(QvString::Capacity{row.request}).GetInternalMaxSize(), row.capacity) << row.request;
}

TEST_F(QvStringTest, CopiesShareUntilOneIsWritten)
{
    QvString a("shared");
    QvString b = a;
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetInternalRefCount(), 2);
    // Writing to a shared buffer first gives the writer its own, which also drops the count on the
    // old one back to 1.
    b += "!";
    EXPECT_EQ(a, "shared");
    EXPECT_EQ(b, "shared!");
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetInternalRefCount(), 1);
    // The only holder of a large enough buffer writes in place.
    QvString c(QvString::Capacity{32});
    c += "abc";
    // Pointer and item count are taken after the first append, so they describe the buffer the
    // next two writes must keep.
    const StringDataC* data = c.GetData();
    const uint32_t items = gpMoxGeneralPool->GetItemsAllocated();
    c += "def";
    c.MakeUpper();
    EXPECT_EQ(c.GetData(), data);
    EXPECT_EQ(gpMoxGeneralPool->GetItemsAllocated(), items);
    EXPECT_EQ(c, "ABCDEF");
    // Format on a shared handle leaves the other handle's text alone.
    QvString d = c;
    d.Format("%d-%s", 42, "x");
    d.AppendFormat("/%c", 'y');
    EXPECT_EQ(d, "42-x/y");
    EXPECT_EQ(c, "ABCDEF");
    // Self-assignment, appending a string to itself, formatting with its own text.
    d = d;
    d += d;
    EXPECT_EQ(d, "42-x/y42-x/y");
    // Room for 64 characters means no reallocation happens below, so the %s arguments point into
    // the very buffer being written. The result is right only if the arguments are read in full
    // before their text is overwritten.
    QvString e(QvString::Capacity{64});
    e += "ab";
    e.AppendFormat("[%s]", e.CStr());
    EXPECT_EQ(e, "ab[ab]");
    e.Format("%s%s", e.CStr(), e.CStr());
    EXPECT_EQ(e, "ab[ab]ab[ab]");
}

TEST_F(QvStringTest, MovesHandOverTheTextWithoutCounting)
{
    QvString a("moved");
    const StringDataC* data = a.GetData();
    QvString b(std::move(a));
    EXPECT_EQ(b.GetData(), data);
    // Still 1: the move passes on the reference that the source held, and the source falls back to
    // the empty text.
    EXPECT_EQ(b.GetInternalRefCount(), 1);
    EXPECT_TRUE(a.IsEmpty());
    QvString c("old");
    c = std::move(b);
    EXPECT_EQ(c, "moved");
    EXPECT_EQ(c.GetInternalRefCount(), 1);
    // A handle that is not valid moves as it copies: into the empty text, and not over a text.
    QvString invalid(QvString::InvalidTag{});
    QvString d(std::move(invalid));
    EXPECT_TRUE(d.IsValid());
    EXPECT_TRUE(d.IsEmpty());
    c = QvString(QvString::InvalidTag{});
    EXPECT_EQ(c, "moved");
}

TEST_F(QvStringTest, HashFoldsCaseAndIsNeverZero)
{
    // The hash is the low 16 bits of a 32-bit FNV-1a taken over case-folded text. For "" that
    // leaves the start value 0x811C9DC5 cut to 0x9DC5.
    EXPECT_EQ(HashText("abc"), 0xE90B);
    EXPECT_EQ(HashText("ABC"), 0xE90B);
    EXPECT_EQ(HashText(""), 0x9DC5);
    EXPECT_EQ(HashText("__proto__"), 27581);
    EXPECT_EQ(HashText("prototype"), 1689);
    // A text whose 32-bit FNV-1a value ends in 16 zero bits hashes to 0x4567.
    auto fnv = [](const std::string& s) {
        // No case folding here, which is fine because the candidates hold only a lower-case k and
        // digits.
        uint32_t h = 0x811C9DC5u;
        for (char c : s)
            h = (h ^ uint32_t(int32_t(static_cast<signed char>(c)))) * 0x01000193u;
        return h;
    };
    std::string zero;
    // About one text in 65536 has 16 low zero bits, so the search ends after a modest number of
    // tries.
    for (uint32_t i = 0; zero.empty(); ++i) {
        const std::string candidate = "k" + std::to_string(i);
        if ((fnv(candidate) & 0xFFFF) == 0)
            zero = candidate;
    }
    EXPECT_EQ(HashText(zero.c_str()), 0x4567) << zero;
    // Bytes above 0x7F are sign-extended, not folded.
    EXPECT_NE(HashText("\xC3\xA9"), HashText("\xC3\x89"));
    QvString s("Foo");
    s.ComputeHash();
    EXPECT_EQ(s.GetHashValue(), HashText("foo"));
    s += "d";
    // Zero in this field stands for "not computed", which is why a real hash must never be zero.
    EXPECT_EQ(s.GetData()->m_uHash, 0); // a modification clears the cached hash
}

TEST_F(QvStringTest, SlicingAndDeleting)
{
    const QvString s("abcdef");
    // The range is clipped, not shifted: -2 plus 5 ends at 3, leaving characters 0 to 2. The UTF-8
    // variant treats a negative start differently and returns the whole text here.
    EXPECT_EQ(s.Mid(-2, 5), "abc");
    EXPECT_EQ(s.UTF8Mid(-2, 5), "abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(6), "");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Left(10), "abcdef");
    EXPECT_EQ(s.UTF8Mid(4), "ef");
    EXPECT_EQ(s.UTF8Mid(1, 2), "bc");
    QvString d = s;
    // Delete returns the length that remains, not the number removed.
    EXPECT_EQ(d.Delete(1, 2), 4);
    EXPECT_EQ(d, "adef");
    EXPECT_EQ(s, "abcdef");
    QvString e = s;
    EXPECT_EQ(e.Delete(3, 0), 0);
    EXPECT_TRUE(e.IsEmpty());
    QvString f = s;
    // Positions -2 to 1 are asked for, and only 0 and 1 exist, so "ab" goes and four characters
    // stay.
    EXPECT_EQ(f.Delete(-2, 4), 4);
    EXPECT_EQ(f, "cdef");
}

TEST_F(QvStringTest, Searching)
{
    const QvString s("abc");
    EXPECT_EQ(s.Find("c", 10), -1);
    // The terminator can be found, at the index equal to the length.
    EXPECT_EQ(s.FindChar('\0', 0), 3);
    EXPECT_EQ(s.Find("bc", -4), 1);
    EXPECT_EQ(QvString("axb").ReverseFind("ab", 10), -1);
    // A start beyond the end is brought back to the text. With start 1 the match at 2 is out of
    // reach and the one at 0 is returned.
    EXPECT_EQ(QvString("abab").ReverseFind("ab", 10), 2);
    EXPECT_EQ(QvString("abab").ReverseFind("ab", 1), 0);
    EXPECT_EQ(QvString("abab").ReverseFind("", 3), 3);
    // The literal is split because a hex escape takes every hex digit that follows, and would
    // swallow "aba". Positions count characters: b is at byte 3 but at index 2.
    const QvString accent("\xC3\xA9" "aba");
    EXPECT_EQ(accent.UTF8Find("b", 1), 2);
    EXPECT_EQ(accent.UTF8Find("a", 2), 3);
    EXPECT_EQ(accent.UTF8Find("a", 5), -1);
    EXPECT_EQ(QvString("xxabc").UTF8Find("b"), 3);
    // Characters of two, three and four bytes before the start and between it and the hit count
    // one each.
    const QvString wide("a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "cb");
    // By character the text is a 0, é 1, b 2, € 3, c 4, the emoji 5, c 6, b 7.
    EXPECT_EQ(wide.UTF8Find("c", 1), 4);
    EXPECT_EQ(wide.UTF8Find("c", 5), 6);
    EXPECT_EQ(wide.UTF8Find("b", 3), 7);
    EXPECT_EQ(wide.UTF8Find("\xF0\x9F\x98\x80", 0), 5);
    EXPECT_EQ(wide.UTF8Find("a", 8), -1);
}

TEST_F(QvStringTest, Utf8Queries)
{
    const QvString s("\xC3\xA9" "a");
    EXPECT_EQ(s.UTF8Length(), 2);
    // The index equal to the length is valid and addresses the terminator, 3 bytes in because é
    // takes two. One further gives null.
    EXPECT_EQ(s.UTF8PointerAt(2), s.CStr() + 3);
    EXPECT_EQ(s.UTF8PointerAt(3), nullptr);
    EXPECT_EQ(s.UTF8CharAt(2), 0);
    EXPECT_EQ(s.UTF8CharAt(0), 0xE9);
    EXPECT_EQ(s.UTF8CharAt(-1), -1);
    EXPECT_EQ(UTF8_GetCharacterSize(0x1F600), 4);
    QvString c;
    c.FromCharacter(0x1F600);
    EXPECT_EQ(c, "\xF0\x9F\x98\x80");
    EXPECT_EQ(c.UTF8CharAt(0), 0x1F600);
    QvString mixed("Ab\xC3\x89z");
    mixed.UTF8MakeLower();
    // Only ASCII letters change case: the two bytes of É stay as they are.
    EXPECT_EQ(mixed, "ab\xC3\x89z");
    mixed.UTF8MakeUpper();
    EXPECT_EQ(mixed, "AB\xC3\x89Z");
    QvString appended("x");
    // The count is in characters, so 2 takes four bytes and leaves the z.
    appended.UTF8Append("\xC3\xA9\xC3\xA8z", 2);
    EXPECT_EQ(appended, "x\xC3\xA9\xC3\xA8");
}

TEST_F(QvStringTest, CutSequenceEndsAtTheTerminator)
{
    // Exactly sized heap copies, so a read past the terminator would leave the block.
    const std::vector<std::string> texts = {"a\xE2\x82", "\xF0\x9F", "\xC3"};
    const std::vector<int32_t> lengths = {2, 1, 1};
    for (size_t i = 0; i < texts.size(); ++i) {
        std::unique_ptr<char[]> exact(new char[texts[i].size() + 1]);
        std::memcpy(exact.get(), texts[i].c_str(), texts[i].size() + 1);
        // A cut sequence counts as one character: "a" plus two bytes of a three-byte sequence make
        // 2.
        EXPECT_EQ(UTF8_GetLength(exact.get()), lengths[i]);
        EXPECT_EQ(UTF8_Skip(exact.get(), lengths[i]), exact.get() + texts[i].size());
        EXPECT_EQ(UTF8_Skip(exact.get(), lengths[i] + 1), nullptr);
        EXPECT_FALSE(host.TakeAsserts().empty()); // the broken sequence is reported
    }
}

TEST_F(QvStringTest, MalformedBytesAreReportedAndStillDecoded)
{
    // The lead byte gives 1 and the second byte 1, so (1 << 6) | 1 = 0x41, a value that fits in
    // one byte.
    EXPECT_EQ(UTF8_GetCharacter("\xC1\x81"), 0x41); // overlong
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"unicode >= 0x80"}));
    // The lead byte alone decides the size. 0x28 & 0xC0 is 0, so the second byte is reported, yet
    // the answer stays 2.
    EXPECT_EQ(UTF8_GetCharacterSize("\xC3\x28"), 2);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"(cChar1 & 0xC0) == 0x80"}));
    EXPECT_EQ(UTF8_GetCharacter("\xED\xA0\x80"), 0xD800); // surrogates pass
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(QvStringTest, ReplacingRemovingTrimming)
{
    QvString s("abcab");
    EXPECT_EQ(s.Replace("ab", ""), 2);
    EXPECT_EQ(s, "c");
    QvString t("a-b-c");
    // Inserted text is not searched again, otherwise replacing "-" with "--" would never finish.
    EXPECT_EQ(t.Replace("-", "--"), 2);
    EXPECT_EQ(t, "a--b--c");
    EXPECT_EQ(t.Replace("zz", "y"), 0);
    EXPECT_EQ(t.Remove('-'), 4);
    EXPECT_EQ(t, "abc");
    t.ReplaceChar('b', 'B');
    EXPECT_EQ(t, "aBc");
    t.MakeReverse();
    EXPECT_EQ(t, "cBa");
    QvString u("  xx  ");
    u.Trim(" ");
    EXPECT_EQ(u, "xx");
    QvString name("Movie.swf");
    EXPECT_TRUE(name.EndsWithI(".SWF"));
    EXPECT_FALSE(name.EndsWith(".SWF"));
    EXPECT_TRUE(name.RemoveSuffixI(".SWF"));
    EXPECT_EQ(name, "Movie");
    EXPECT_TRUE(name.RemovePrefix("Mo"));
    EXPECT_FALSE(name.RemovePrefix("zz"));
    EXPECT_EQ(name, "vie");
    EXPECT_TRUE(QvString("Foo").EqualsI(QvString("fOO")));
    EXPECT_LT(QvString("abc").Compare("abd"), 0);
    EXPECT_EQ(QvString("abc").CompareI("ABC"), 0);
    EXPECT_EQ(QvString("ab") + QvString("cd"), "abcd");
    EXPECT_EQ("x" + QvString("y"), "xy");
}

TEST_F(QvStringTest, TextsBeyondTheLengthLimitAreRefused)
{
    const std::string limit(QvString::kMaxLength, 'a');
    QvString fits(limit.c_str());
    // 65523 characters, the terminator and the 8 extra bytes make 65532, below 0xffff. One
    // character more rounds up to 65528 + 8 = 65536 and is refused.
    EXPECT_EQ(fits.GetLength(), 65523);
    EXPECT_TRUE(host.TakeAsserts().empty());
    const std::string over(QvString::kMaxLength + 1, 'b');
    QvString refused(over.c_str());
    EXPECT_TRUE(refused.IsEmpty());
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"uAllocateSize < 0xffff"}));
    fits += "x"; // refused: the string keeps its text
    EXPECT_EQ(fits.GetLength(), 65523);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"uAllocateSize < 0xffff"}));
    QvString big(std::string(40000, 'c').c_str());
    big.AppendFormat("%s", std::string(30000, 'd').c_str());
    EXPECT_EQ(big.GetLength(), 40000);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"uAllocateSize < 0xffff"}));
    QvString doubled = big + big;
    // 80000 characters do not fit, so the sum keeps just the left operand.
    EXPECT_EQ(doubled.GetLength(), 40000);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"uAllocateSize < 0xffff"}));
}

TEST_F(QvStringTest, TheSixtyFiveThousandFiveHundredThirtySixthHandleGetsItsOwnCopy)
{
    QvString first("many");
    // With first itself, 65534 copies bring the count to 65535, the most 16 bits hold. Another
    // shared handle would wrap it to zero, so the next copy gets a separate buffer.
    std::vector<QvString> copies(65534, first);
    EXPECT_EQ(first.GetInternalRefCount(), 65535);
    QvString extra = first;
    EXPECT_NE(extra.GetData(), first.GetData());
    EXPECT_EQ(extra, "many");
    EXPECT_EQ(first.GetInternalRefCount(), 65535);
    copies.clear();
    // Reaching the maximum does not pin the buffer: the count still comes down with each handle.
    EXPECT_EQ(first.GetInternalRefCount(), 1);
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(QvStringTest, DebugPrintCutsALongLineAtItsBuffer)
{
    const std::string line(5000, 'z');
    MoxDebugPrintf(3, "%s!", line.c_str());
    MoxDebugPrintf(0, "n=%d", 7);
    const auto lines = host.TakeDebugLines();
    ASSERT_EQ(lines.size(), 2u);
    // 4095 characters and a terminator fill 4096 bytes, so the rest of the line and the "!" are
    // lost.
    EXPECT_EQ(lines[0], std::string(4095, 'z'));
    EXPECT_EQ(lines[1], "n=7");
}
