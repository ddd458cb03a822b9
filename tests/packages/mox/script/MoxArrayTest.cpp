/*
 * Checks the array type of the script runtime by calling its methods from C++, without running a
 * script. Arrays are built directly or through the built-in constructor, then results are compared
 * as texts, or by pointer where identity or undefined matters. Each test sets up a recording host
 * and a memory scope before it makes values, since asserts and debug lines are read back from that
 * host. A seeded run of mixed operations compares the array with a vector of texts after each
 * step, and the last test compares the text sort with a stable sort by strcmp.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace moxtest;
using V = std::vector<std::string>;

namespace {

MoxArray* Numbers(std::initializer_list<int32_t> values)
{
    MoxArray* a = new MoxArray();
    for (int32_t v : values)
        a->Append(Int(v));
    return a;
}

// Undefined prints as an empty text, as an empty array does, so it gets a marker of its own. The
// splice and slice checks rely on it to tell "nothing removed" from "no answer".
std::string Result(MoxValue* v) { return v == MoxValue::GetUndefined() ? "<undefined>" : Text(v); }

} // namespace

TEST(MoxArray, JoinAndToString)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = Numbers({1, 2, 3});
    EXPECT_EQ(Text(CallMethod(a, "join")), "1,2,3");
    EXPECT_EQ(Text(CallMethod(a, "toString", {Str("-")})), "1-2-3");
    EXPECT_EQ(Text(a), "1,2,3");
    // Both names give the same function value, which is why toString takes a separator above just
    // as join does.
    EXPECT_EQ(a->GetMember("toString"), a->GetMember("join"));
}

TEST(MoxArray, SelfContainingArrayJoinsWithoutEndlessRecursion)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = Numbers({1, 2});
    Held hold(a);
    a->Append(a);
    // The third element is the array already being joined; it adds an empty text, leaving only the
    // comma before it.
    EXPECT_EQ(Text(a), "1,2,");
    MoxArray* b = Numbers({7});
    b->Append(a);
    a->Append(b);
    // Now a is [1, 2, a, b] and b is [7, a]. Inside a's join, a itself gives "" and b gives "7,",
    // so the parts "1", "2", "" and "7," make "1,2,,7,".
    EXPECT_EQ(Text(a), "1,2,,7,");
    // Break the cycles so the arrays can go.
    a->DestroyGCPointers();
    MoxReleaseAtEndFlush();
}

TEST(MoxArray, NewArrayWithOneNumberMakesThatManyUndefinedElements)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        MoxValue* arg;
        V expected;
        bool reported;
    };
    // A whole number that is not negative is taken as a length, also when it comes as a float. A
    // fraction, a negative number or a string becomes the single element instead, and the negative
    // whole float also reports an assert.
    const Case cases[] = {
        {Int(3), {"", "", ""}, false},
        {Num(2.0f), {"", ""}, false},
        {Num(3.5f), {"3.500000"}, false},
        {Int(-1), {"-1"}, false},
        {Str("3"), {"3"}, false},
        {Num(-2.0f), {"-2"}, true},
    };
    for (const Case& c : cases) {
        // The constructor finds its arguments on the interpreter's stack and leaves them there, so
        // the caller has to pop them again.
        gMoxActionInterpreter.stack.Push(c.arg);
        MoxValue* a = MoxConstructBuiltin("array", 1);
        gMoxActionInterpreter.stack.Pop();
        EXPECT_EQ(Elements(a), c.expected) << Text(c.arg);
        if (c.expected.size() == 3 && c.expected[0].empty()) {
            // An undefined element and an empty string look the same as texts, so one element is
            // compared with the undefined value itself.
            EXPECT_EQ(static_cast<MoxArray*>(a)->GetAtSafe(1), MoxValue::GetUndefined());
        }
        EXPECT_EQ(host.TakeAsserts().size(), c.reported ? 1u : 0u);
    }
    // Arguments are pushed last to first: 2 goes on before 1, and the new array reads 1, 2.
    gMoxActionInterpreter.stack.Push(Int(2));
    gMoxActionInterpreter.stack.Push(Int(1));
    EXPECT_EQ(Elements(MoxConstructBuiltin("Array", 2)), (V{"1", "2"}));
    gMoxActionInterpreter.stack.PopN(2);
}

TEST(MoxArray, Sort)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = Numbers({10, 9, 1});
    EXPECT_EQ(CallMethod(a, "sort"), MoxValue::GetUndefined());
    // Without a comparison the elements are ordered as texts, so "10" comes before "9".
    EXPECT_EQ(Elements(a), (V{"1", "10", "9"}));
    // sortOn orders objects by the text of their own member.
    MoxArray* objects = new MoxArray();
    for (const char* x : {"b", "c", "a"}) {
        MoxObject* o = new MoxObject();
        o->GetNativeHash()->Set("x", Str(x));
        o->GetNativeHash()->Set("name", Str(x));
        objects->Append(o);
    }
    CallMethod(objects, "sortOn", {Str("x")});
    V names;
    for (int32_t i = 0; i < objects->GetLength(); ++i)
        names.push_back(Text(objects->GetAtSafe(i)->GetNativeHash()->Get("name")));
    EXPECT_EQ(names, (V{"a", "b", "c"}));
}

namespace {
MoxArray* spEdited = nullptr;
int32_t snCompares = 0;
// A comparison that empties the array it is sorting, then compares numerically.
MoxValue* EditingCompare(MoxValue*, int32_t argc)
{
    ++snCompares;
    // Only the first comparison finds elements to remove. A splice with just a start takes
    // everything from there on, so later calls see length 0 and go straight to comparing.
    if (spEdited && spEdited->GetLength() > 0) {
        MoxValue* f = spEdited->GetMember("splice");
        MoxValue* args[] = {Int(0)};
        MoxCallNative(f, spEdited, args, 1);
    }
    const int32_t a = MoxValue::ToInteger(gMoxActionInterpreter.Arg(0, argc));
    const int32_t b = MoxValue::ToInteger(gMoxActionInterpreter.Arg(1, argc));
    return Int(a - b);
}
} // namespace

TEST(MoxArray, SortWithAComparisonThatEditsTheArray)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = Numbers({5, 3, 9, 1, 7});
    Held hold(a);
    spEdited = a;
    snCompares = 0;
    MoxNativeFunction* compare = MoxNativeFunction::Create(&EditingCompare);
    Held holdCompare(compare);
    CallMethod(a, "sort", {compare});
    // The static pointer must not outlast this test's array, or a later call of the comparison
    // would edit an array that is gone.
    spEdited = nullptr;
    EXPECT_GT(snCompares, 0);
    // The sorted copy is stored back whole.
    EXPECT_EQ(Elements(a), (V{"1", "3", "5", "7", "9"}));
    MoxReleaseAtEndFlush();
}

TEST(MoxArray, Splice)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        std::vector<MoxValue*> args;
        const char* answer;
        V after;
    };
    // A negative start counts from the end: -1 becomes 2 and removes "3", while -10 stops at 0. A
    // start past the end stops at the length, so 5 removes nothing and answers an empty array. A
    // negative count, or no arguments, answers undefined and changes nothing.
    const Case cases[] = {
        {{Int(-1)}, "3", {"1", "2"}},
        {{Int(1), Int(0), Str("x")}, "", {"1", "x", "2", "3"}},
        {{Int(5)}, "", {"1", "2", "3"}},
        {{Int(0), Int(2)}, "1,2", {"3"}},
        {{Int(1), Int(1), Str("a"), Str("b")}, "2", {"1", "a", "b", "3"}},
        {{Int(0), Int(-1)}, "<undefined>", {"1", "2", "3"}},
        {{}, "<undefined>", {"1", "2", "3"}},
        {{Int(-10), Int(1)}, "1", {"2", "3"}},
    };
    for (const Case& c : cases) {
        MoxArray* a = Numbers({1, 2, 3});
        MoxValue* f = a->GetMember("splice");
        MoxValue* r = MoxCallNative(f, a, c.args.data(), int32_t(c.args.size()));
        EXPECT_EQ(Result(r), c.answer);
        if (r != MoxValue::GetUndefined()) {
            // The text "3" would match a plain value too; this makes sure that what was removed
            // comes back as an array.
            EXPECT_TRUE(r->isArray());
        }
        EXPECT_EQ(Elements(a), c.after);
    }
}

TEST(MoxArray, SliceConcatPushPopShiftUnshiftReverse)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    // A start behind the end answers undefined, not an empty array.
    EXPECT_EQ(Result(CallMethod(Numbers({1, 2, 3}), "slice", {Int(2), Int(1)})), "<undefined>");
    EXPECT_EQ(Elements(CallMethod(Numbers({1, 2, 3}), "slice", {Int(-2)})), (V{"2", "3"}));
    // An end beyond the length is cut to it.
    EXPECT_EQ(Elements(CallMethod(Numbers({1, 2, 3}), "slice", {Int(1), Int(100)})), (V{"2", "3"}));
    // An array argument is spread into its elements, and any other value is added as one element.
    EXPECT_EQ(Elements(CallMethod(Numbers({1}), "concat", {Numbers({2, 3}), Int(4)})), (V{"1", "2", "3", "4"}));
    MoxArray* a = Numbers({1, 2});
    Held hold(a);
    // push and unshift answer the new length, which here happens to equal the last value pushed.
    // The pop after it answers the element.
    EXPECT_EQ(Text(CallMethod(a, "push", {Int(3), Int(4)})), "4");
    EXPECT_EQ(Text(CallMethod(a, "pop")), "4");
    EXPECT_EQ(Text(CallMethod(a, "shift")), "1");
    EXPECT_EQ(Text(CallMethod(a, "unshift", {Int(8), Int(9)})), "4");
    EXPECT_EQ(Elements(a), (V{"8", "9", "2", "3"}));
    // reverse works in place and answers the same array, not a copy.
    EXPECT_EQ(CallMethod(a, "reverse"), a);
    EXPECT_EQ(Elements(a), (V{"3", "2", "9", "8"}));
    MoxArray* empty = new MoxArray();
    EXPECT_EQ(CallMethod(empty, "pop"), MoxValue::GetUndefined());
    EXPECT_EQ(CallMethod(empty, "shift"), MoxValue::GetUndefined());
    // A popped value the array held alone outlives the pop as a temporary.
    MoxArray* b = new MoxArray();
    Held holdB(b);
    b->Append(Str("kept"));
    // Flushing drops the temporary hold on the string, so that the array is its only holder when
    // pop takes it out.
    MoxReleaseAtEndFlush();
    MoxValue* popped = CallMethod(b, "pop");
    EXPECT_EQ(Text(popped), "kept");
    EXPECT_TRUE(popped->IsReleaseAtEnd());
    MoxReleaseAtEndFlush();
}

TEST(MoxArray, MembersByNameAndIndex)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = Numbers({10, 11, 12});
    Held hold(a);
    // Leading zeros and spaces are skipped when a name is read as an index.
    for (const char* name : {"2", "02", " 2"})
        EXPECT_EQ(Text(a->GetMember(name)), "12") << name;
    // Reading looks in the hash first, so "2x" finds this entry. Writing "2x" goes by its leading
    // digits instead and changes element 2.
    a->GetNativeHash()->Set("2x", Str("hash"));
    EXPECT_EQ(Text(a->GetMember("2x")), "hash");
    EXPECT_TRUE(a->SetMember("2x", Int(7)));
    EXPECT_EQ(Text(a->GetAtSafe(2)), "7");
    EXPECT_FALSE(a->SetMember("name", Int(1)));
    // A negative index counts as handled, hence true, but writes nothing and leaves the length at
    // 3.
    EXPECT_TRUE(a->SetMember("-3", Int(1)));
    EXPECT_EQ(a->GetLength(), 3);
    EXPECT_TRUE(a->SetMember("0x", Int(5)));
    EXPECT_EQ(Text(a->GetAtSafe(0)), "5");
    // Length answers a fresh integer; writing element 10 makes 11 elements.
    EXPECT_NE(a->GetMember("length"), a->GetMember("length"));
    EXPECT_TRUE(a->SetMember("10", Int(1)));
    EXPECT_EQ(MoxValue::ToInteger(a->GetMember("length")), 11);
    EXPECT_EQ(a->GetAtSafe(5), MoxValue::GetUndefined());
    EXPECT_EQ(a->GetCapacity(), 16) << "a capacity of 8 grows to 16 when element 8 is written";
    // A method name in the wrong case is not found; it answers null and leaves one assert and one
    // debug line.
    EXPECT_EQ(a->GetMember("Push"), nullptr);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"MoxArray: Incorrect case for 'Push'.\n"});
    MoxReleaseAtEndFlush();
}

TEST(MoxArray, HugeIndexIsRefusedNeverWrapped)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = Numbers({1});
    Held hold(a);
    for (const char* name : {"2147483647", "16777216"}) {
        // The refused write still answers true, since the name is an index. The refusal shows in
        // the single assert and the unchanged length.
        EXPECT_TRUE(a->SetMember(name, Int(9)));
        EXPECT_EQ(host.TakeAsserts().size(), 1u) << name;
        EXPECT_EQ(a->GetLength(), 1);
        EXPECT_EQ(a->GetMember(name), MoxValue::GetUndefined());
    }
    // Growing to hold this index would need INT_MAX + 1 elements, which does not fit in an
    // int32_t.
    a->SetAtGrow(INT_MAX, Int(1));
    EXPECT_EQ(host.TakeAsserts().size(), 1u);
    EXPECT_EQ(a->GetLength(), 1);
    gMoxActionInterpreter.stack.Push(Int(INT_MAX));
    MoxValue* big = MoxConstructBuiltin("Array", 1);
    gMoxActionInterpreter.stack.Pop();
    EXPECT_EQ(host.TakeAsserts().size(), 1u);
    // A length that is too large gives an empty array, not one with the number as its element.
    EXPECT_EQ(static_cast<MoxArray*>(big)->GetLength(), 0);
    MoxReleaseAtEndFlush();
}

TEST(MoxArray, SeededRandomOperationsMatchAPlainModel)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = new MoxArray();
    Held hold(a);
    std::vector<std::string> model;
    // A fixed seed repeats the same operations on each run, so a failing step number can be
    // reproduced.
    uint32_t seed = 20261217;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken. n must not be 0.
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        const int32_t length = int32_t(model.size());
        const int32_t v = int32_t(next(1000));
        switch (next(9)) {
        case 0:
            CallMethod(a, "push", {Int(v)});
            model.push_back(std::to_string(v));
            break;
        case 1: {
            const std::string got = Result(CallMethod(a, "pop"));
            // Elements never written read as undefined ("" in the model).
            EXPECT_EQ(got, model.empty() || model.back().empty() ? "<undefined>" : model.back());
            if (!model.empty())
                model.pop_back();
            break;
        }
        case 2: {
            const std::string got = Result(CallMethod(a, "shift"));
            EXPECT_EQ(got, model.empty() || model.front().empty() ? "<undefined>" : model.front());
            if (!model.empty())
                model.erase(model.begin());
            break;
        }
        case 3:
            CallMethod(a, "unshift", {Int(v), Int(v + 1)});
            model.insert(model.begin(), {std::to_string(v), std::to_string(v + 1)});
            break;
        case 4: {
            // Starts run from -3 to length + 2, so both ends are overstepped at times.
            int32_t start = int32_t(next(uint32_t(length + 6))) - 3;
            const int32_t count = int32_t(next(4));
            MoxValue* r = CallMethod(a, "splice", {Int(start), Int(count), Int(v)});
            if (start < 0)
                start = std::max(0, start + length);
            start = std::min(start, length);
            // With length 5, start -2 becomes 3, and a count of 3 removes only min(3, 2) = 2
            // elements.
            const int32_t removed = std::min(count, length - start);
            // The removed texts are copied before the erase below takes them out of the model.
            V expectRemoved(model.begin() + start, model.begin() + start + removed);
            EXPECT_EQ(Elements(r), expectRemoved);
            model.erase(model.begin() + start, model.begin() + start + removed);
            model.insert(model.begin() + start, std::to_string(v));
            break;
        }
        case 5: {
            const int32_t i = int32_t(next(uint32_t(length + 4)));
            a->SetMember(std::to_string(i).c_str(), Int(v));
            // Writing past the end leaves a gap of undefined elements: with length 2 and index 5
            // the model grows to 6, and places 2 to 4 stay "".
            if (i >= length)
                model.resize(size_t(i) + 1);
            model[size_t(i)] = std::to_string(v);
            break;
        }
        case 6:
            CallMethod(a, "reverse");
            std::reverse(model.begin(), model.end());
            break;
        case 7:
            if (next(8) == 0) {
                CallMethod(a, "sort");
                // Plain std::sort is enough here, because equal texts cannot be told apart in the
                // model.
                std::sort(model.begin(), model.end());
            }
            break;
        default: {
            const int32_t s = int32_t(next(uint32_t(length + 2))) - 1;
            MoxValue* r = CallMethod(a, "slice", {Int(s)});
            // s runs from -1 to length; -1 means the last element, except in an empty array, where
            // from stays -1 and slice answers undefined.
            const int32_t from = s < 0 ? s + length : s;
            if (from < 0 || from > length)
                EXPECT_EQ(Result(r), "<undefined>");
            else
                EXPECT_EQ(Elements(r), V(model.begin() + from, model.end()));
            break;
        }
        }
        // Stops at the first difference, since later steps would build on a model that no longer
        // matches.
        ASSERT_EQ(Elements(a), model) << "step " << step;
        if (step % 50 == 0)
            MoxReleaseAtEndFlush();
    }
    MoxReleaseAtEndFlush();
}

// The text sort of an array of strings orders as strcmp does (bytes unsigned, a shorter text
// before its longer continuations, texts alike in their first eight bytes decided by the rest)
// and keeps equal texts in their order, across the sorted runs a long array is merged from.
TEST(MoxArray, TextSortOfStringsOrdersAsStrcmpAndKeepsEqualTextsInOrder)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    // Repeated texts test that order is kept, pairs such as "abcdefghi" and "abcdefghz" differ
    // only after eight bytes, and the text starting with byte 0xC3 comes after "z" only if bytes
    // compare as unsigned.
    std::vector<std::string> texts = {"",          "a",         "ab",        "abcdefgh",  "abcdefghi", "abcdefgg",
                                      "abcdefghz", "abcdefgh",  "\xC3\xA9t", "Z",         "z",         "item0001",
                                      "item0001a", "item00010", "item0001",  "b",         "",          "abc"};
    uint32_t state = 7;
    for (int32_t i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        // The small remainder makes many texts share a beginning or repeat, and the long tail
        // pushes some differences past the eighth byte.
        std::string t = "k" + std::to_string(state % 97);
        if (state & 0x100)
            t += "-long-tail-" + std::to_string(state % 5);
        texts.push_back(t);
    }
    MoxArray* a = new MoxArray();
    Held hold(a);
    std::vector<MoxValue*> values;
    for (const std::string& t : texts) {
        MoxValue* v = Str(t.c_str());
        // The pointers are kept in the order of appending, so that values with equal texts can
        // still be told apart after the sort.
        values.push_back(v);
        a->Append(v);
    }
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Indices are sorted instead of texts: order[i] is the original place of the value expected at
    // place i, with ties in their first order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return std::strcmp(texts[x].c_str(), texts[y].c_str()) < 0; });
    CallMethod(a, "sort");
    ASSERT_EQ(a->GetLength(), int32_t(texts.size()));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(a->GetAtSafe(int32_t(i)), values[order[i]]) << "place " << i << " text " << texts[order[i]];
}
