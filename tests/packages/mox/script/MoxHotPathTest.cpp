// The interpreter's quick paths give what the general ones give: counting through the value
// stack and the register block at the count's ends, the text sort of string arrays, and the
// Math member look-up.
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pushes and pops one value through a stack of its own, as the interpreter does.
void PushPopThroughStack(MoxValue* v, int32_t times)
{
    MoxBasePtrStack stack;
    stack.Create(times);
    for (int32_t i = 0; i < times; ++i)
        ASSERT_TRUE(stack.Push(v));
    for (int32_t i = 0; i < times; ++i)
        stack.Pop();
}

int HotPathTextOrder(const void* pa, const void* pb)
{
    QvString sa, sb;
    const MoxValue* a = *static_cast<MoxValue* const*>(pa);
    const MoxValue* b = *static_cast<MoxValue* const*>(pb);
    return std::strcmp(MoxValue::GetStringRef(a, sa).CStr(), MoxValue::GetStringRef(b, sb).CStr());
}

} // namespace

TEST(MoxHotPath, StackCountsAtTheCeilingPinLikeAddRef)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    MoxInteger* n = MoxInteger::Create(3);
    for (int i = 0; i < 4093; ++i)
        n->AddRef();
    {
        MoxBasePtrStack stack;
        stack.Create(4);
        ASSERT_TRUE(stack.Push(n)); // 4094
        ASSERT_TRUE(stack.Push(n)); // 4095, not pinned yet
        EXPECT_EQ(n->getRefCount(), 4095u);
        EXPECT_FALSE(n->IsRefCountPinned());
        ASSERT_TRUE(stack.Push(n)); // the ceiling: pinned for good
        EXPECT_TRUE(n->IsRefCountPinned());
        stack.PopN(3);
    }
    EXPECT_EQ(n->getRefCount(), 4095u);
    EXPECT_TRUE(n->IsRefCountPinned());
    n->DestroyGCPointers();
    n->Finalize();
}

TEST(MoxHotPath, CollectedValuesCountThroughTheStackLikeAddRefAndRelease)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    // An object and an array: their counts change in place on the stack, as their own AddRef
    // and Release change them, up to the ceiling (pinned for good) and back.
    MoxValue* values[] = {new MoxObject(), moxtest::MakeArray({moxtest::Int(1)})};
    for (MoxValue* v : values) {
        moxtest::Held hold(v);
        PushPopThroughStack(v, 40);
        EXPECT_EQ(v->getRefCount(), 1u);
        for (int i = 0; i < 4092; ++i)
            v->AddRef(); // 4093
        {
            MoxBasePtrStack stack;
            stack.Create(4);
            ASSERT_TRUE(stack.Push(v)); // 4094
            ASSERT_TRUE(stack.Push(v)); // 4095, not pinned yet
            EXPECT_FALSE(v->IsRefCountPinned());
            ASSERT_TRUE(stack.Push(v)); // the ceiling
            EXPECT_TRUE(v->IsRefCountPinned());
            stack.PopN(3);
        }
        EXPECT_EQ(v->getRefCount(), 4095u);
        EXPECT_TRUE(v->IsRefCountPinned());
        v->SetRefCountPinned(false);
        v->SetRefCount(1); // the hold's alone again
    }
    MoxReleaseAtEndFlush();
}

TEST(MoxHotPath, LastReferenceLeftOnTheStackQueuesTheTemporary)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    const int32_t queuedBefore = gpMoxReleaseAtEnd->GetNumValues();
    MoxStringValue* s = MoxStringValue::Create("held");
    s->AddRef();
    MoxReleaseAtEndFlush(); // counted: it stays
    PushPopThroughStack(s, 5);
    EXPECT_EQ(s->getRefCount(), 1u);
    // Popping the last reference defers the value again instead of freeing it at once.
    {
        MoxBasePtrStack stack;
        stack.Create(1);
        ASSERT_TRUE(stack.Push(s));
        s->Release();
        EXPECT_EQ(s->getRefCount(), 1u);
        stack.Pop();
    }
    EXPECT_EQ(s->getRefCount(), 0u);
    EXPECT_TRUE(s->IsReleaseAtEnd());
    EXPECT_GT(gpMoxReleaseAtEnd->GetNumValues(), queuedBefore);
    MoxReleaseAtEndFlush();
}

TEST(MoxHotPath, NumbersHeldOnTheStackBecomeValuesOnlyWhenAskedFor)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    MoxBasePtrStack stack;
    stack.Create(8);
    const uint32_t nan = 0x7FC00001u;
    float nanValue;
    std::memcpy(&nanValue, &nan, sizeof nanValue);
    ASSERT_TRUE(stack.PushInteger(INT32_MIN));
    ASSERT_TRUE(stack.PushFloat(-0.0f));
    ASSERT_TRUE(stack.PushFloat(nanValue));
    ASSERT_TRUE(stack.PushInteger(-1));
    EXPECT_EQ(stack.NumberKindAt(0), MoxSlot::kInteger);
    EXPECT_EQ(stack.NumberKindAt(1), MoxSlot::kFloat);
    EXPECT_EQ(stack.NumberKindAt(4), MoxSlot::kNotNumber); // below the bottom
    // Reading a slot as a number makes no value of it.
    const int32_t queued = gpMoxReleaseAtEnd->GetNumValues();
    EXPECT_EQ(MoxSlot::IntegerValue(stack.SlotAt(3)), INT32_MIN);
    EXPECT_TRUE(MoxSlot::IsInline(stack.SlotAt(3)));
    EXPECT_EQ(gpMoxReleaseAtEnd->GetNumValues(), queued);
    // Peek makes the value once, of the number's kind and bits, counted by the stack alone.
    MoxValue* minus = stack.Peek(0);
    ASSERT_TRUE(minus->isInteger());
    EXPECT_EQ(static_cast<MoxInteger*>(minus)->GetValue(), -1);
    EXPECT_EQ(minus->getRefCount(), 1u);
    EXPECT_EQ(stack.Peek(0), minus);
    MoxValue* n = stack.Peek(1);
    ASSERT_TRUE(n->isFloat());
    float f = static_cast<MoxFloat*>(n)->GetValue();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    EXPECT_EQ(bits, nan);
    f = static_cast<MoxFloat*>(stack.Peek(2))->GetValue();
    std::memcpy(&bits, &f, sizeof bits);
    EXPECT_EQ(bits, 0x80000000u); // minus zero keeps its sign
    // The top two change places as they are; a value made below the top stays its own.
    stack.SwapTop();
    EXPECT_EQ(stack.Peek(1), minus);
    // Dropping the values below the top keeps the top as it was held.
    ASSERT_TRUE(stack.PushInteger(42));
    stack.DropBelowTop(2);
    EXPECT_EQ(stack.GetSize(), 3);
    EXPECT_TRUE(MoxSlot::IsInline(stack.SlotAt(0)));
    EXPECT_EQ(MoxSlot::IntegerValue(stack.SlotAt(0)), 42);
    // PopKeep and TakeAt hand the caller a value with one reference of its own.
    MoxValue* kept = stack.PopKeep();
    ASSERT_TRUE(kept->isInteger());
    EXPECT_EQ(static_cast<MoxInteger*>(kept)->GetValue(), 42);
    EXPECT_EQ(kept->getRefCount(), 1u);
    kept->Release();
    MoxValue* taken = stack.TakeAt(1);
    ASSERT_TRUE(taken->isInteger());
    EXPECT_EQ(static_cast<MoxInteger*>(taken)->GetValue(), INT32_MIN);
    EXPECT_EQ(taken->getRefCount(), 1u);
    EXPECT_EQ(stack.Peek(1), MoxValue::GetUndefined());
    taken->Release();
    // A number replacing values releases them; one too many for the capacity is refused.
    stack.ReplaceTopNumber(2, MoxNumber::Float(2.5f));
    EXPECT_EQ(stack.GetSize(), 1);
    EXPECT_EQ(MoxSlot::FloatValue(stack.SlotAt(0)), 2.5f);
    for (int32_t i = 1; i < 8; ++i)
        ASSERT_TRUE(stack.PushInteger(i));
    EXPECT_FALSE(stack.PushInteger(8));
    EXPECT_EQ(stack.GetSize(), 8);
    stack.PopN(8);
    EXPECT_EQ(stack.GetSize(), 0);
    host.TakeAsserts();
    MoxReleaseAtEndFlush();
}

TEST(MoxHotPath, RegistersCountLikeTheirValues)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    ASSERT_FALSE(MoxRegisterBlock::Exists());
    MoxRegisterBlock::Create(64);
    const int32_t token = MoxRegisterBlock::PushFrame();
    MoxInteger* n = MoxInteger::Create(7);
    moxtest::Held hold(n);
    EXPECT_TRUE(MoxRegisterBlock::Set(1, n));
    EXPECT_TRUE(MoxRegisterBlock::Set(2, n));
    EXPECT_EQ(n->getRefCount(), 3u);
    EXPECT_EQ(MoxRegisterBlock::Get(1), n);
    EXPECT_TRUE(MoxRegisterBlock::Set(1, n)); // storing what the register holds
    EXPECT_EQ(n->getRefCount(), 3u);
    host.TakeAsserts();
    EXPECT_FALSE(MoxRegisterBlock::Set(1, nullptr));
    EXPECT_EQ(MoxRegisterBlock::Get(-1), nullptr);
    EXPECT_EQ(MoxRegisterBlock::Get(64), nullptr);
    // A null value and the register past the block are reported; a negative number is not.
    EXPECT_EQ(host.TakeAsserts().size(), 2u);
    MoxRegisterBlock::PopFrame(token);
    EXPECT_EQ(n->getRefCount(), 1u);
    MoxRegisterBlock::Destroy();
}

TEST(MoxHotPath, TextSortOfStringsOrdersLikeQsortOverTheirTexts)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host, 4096, 1 << 20);
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool withNumber; // one element is not a string: the general comparison sorts
    };
    std::vector<std::string> many;
    uint32_t x = 99;
    for (int i = 0; i < 300; ++i) {
        x = x * 1664525u + 1013904223u;
        many.push_back("t" + std::to_string((x >> 20) % 40)); // many equal texts
    }
    const std::vector<Case> cases = {
        {"duplicates", many, false},
        {"empty and case", {"b", "", "B", "a", "", "ab", "A"}, false},
        {"with a number", {"b", "10", "9", "a"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MoxValue*> values;
        for (const std::string& t : c.texts)
            values.push_back(MoxStringValue::Create(t.c_str()));
        if (c.withNumber)
            values.push_back(MoxInteger::Create(2));
        MoxArray* a = new MoxArray();
        moxtest::Held hold(a);
        for (MoxValue* v : values)
            a->Append(v);
        std::vector<MoxValue*> expected = values;
        std::qsort(expected.data(), expected.size(), sizeof(MoxValue*), &HotPathTextOrder);
        MoxArray::Sort(a, 0);
        ASSERT_EQ(a->GetLength(), int32_t(expected.size()));
        for (int32_t i = 0; i < a->GetLength(); ++i)
            EXPECT_EQ(a->GetAtSafe(i), expected[size_t(i)]) << "element " << i; // the same values, not just texts
        MoxReleaseAtEndFlush();
    }
}

TEST(MoxHotPath, MathMembersSharingAFirstCharacterStayApart)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    MoxMathObj* math = new MoxMathObj();
    moxtest::Held hold(math);
    const char* names[] = {"abs", "acos", "asin", "atan", "atan2", "sin", "sqrt", "cos", "ceil", "max", "min"};
    std::vector<MoxValue*> found;
    for (const char* name : names) {
        MoxValue* f = math->GetMember(QvString(name));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_TRUE(f->isNativeFunction()) << name;
        for (MoxValue* other : found)
            EXPECT_NE(f, other) << name;
        found.push_back(f);
    }
    EXPECT_EQ(math->GetMember(QvString("at")), nullptr);
    EXPECT_EQ(math->GetMember(QvString("atan22")), nullptr);
    EXPECT_EQ(math->GetMember(QvString("")), nullptr);
}

TEST(MoxHotPath, QuickCountsChangeTheHeaderAsTheValuesOwnOperations)
{
    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory(host);
    // Twins of each kind that counts in place (a counted integer, a collected object, a string),
    // set to the counts at the quick paths' edges, pinned or not: the quick AddRef and Release
    // leave the same header word as AddRef and Release on the twin. The last reference is left
    // out of the release cases (both sides finish the value there).
    struct Pair {
        MoxValue* quick;
        MoxValue* plain;
    };
    const Pair pairs[] = {{MoxInteger::Create(5), MoxInteger::Create(5)},
                          {new MoxObject(), new MoxObject()},
                          {MoxStringValue::Create("text"), MoxStringValue::Create("text")}};
    const uint32_t addCounts[] = {0, 1, 2, 3, 64, 4093, 4094, 4095};
    const uint32_t releaseCounts[] = {2, 3, 64, 4093, 4094, 4095};
    for (const Pair& p : pairs) {
        for (const bool pinned : {false, true}) {
            for (const uint32_t count : addCounts) {
                for (MoxValue* v : {p.quick, p.plain}) {
                    v->SetRefCount(count);
                    v->SetRefCountPinned(pinned);
                }
                p.quick->AddRefQuick();
                p.plain->AddRef();
                EXPECT_EQ(p.quick->GetHeaderWord(), p.plain->GetHeaderWord())
                    << MoxValue::GetKindName(p.quick) << " AddRef at " << count << (pinned ? " pinned" : "");
            }
            for (const uint32_t count : releaseCounts) {
                for (MoxValue* v : {p.quick, p.plain}) {
                    v->SetRefCount(count);
                    v->SetRefCountPinned(pinned);
                }
                p.quick->ReleaseQuick();
                p.plain->Release();
                EXPECT_EQ(p.quick->GetHeaderWord(), p.plain->GetHeaderWord())
                    << MoxValue::GetKindName(p.quick) << " Release at " << count << (pinned ? " pinned" : "");
            }
        }
        for (MoxValue* v : {p.quick, p.plain}) {
            v->SetRefCountPinned(false);
            v->SetRefCount(1);
            v->AddRef(); // held until the drain below has let go of the temporaries
        }
    }
    // The permanent scalars count nothing either way: they hold their count at the ceiling, and
    // the quick steps, which pick the in-place change by the count alone, leave their header
    // as it was however often they run (a release that took a count at the ceiling for an
    // ordinary one would lower it).
    MoxValue* const permanents[] = {MoxValue::GetUndefined(), MoxBoolean::Get(0), MoxBoolean::Get(1),
                                    MoxRegister::Get(0),      MoxRegister::Get(7), MoxLookup::Get(0),
                                    MoxLookup::Get(127)};
    for (MoxValue* v : permanents) {
        ASSERT_NE(v, nullptr);
        const uint32_t before = v->GetHeaderWord();
        EXPECT_EQ(v->getRefCount(), MoxValue::MAX_REFCOUNT) << MoxValue::GetKindName(v);
        for (int i = 0; i < 3; ++i)
            v->ReleaseQuick();
        for (int i = 0; i < 5; ++i)
            v->AddRefQuick();
        v->ReleaseQuick();
        EXPECT_EQ(v->GetHeaderWord(), before) << MoxValue::GetKindName(v);
    }
    MoxReleaseAtEndFlush();
    for (const Pair& p : pairs)
        for (MoxValue* v : {p.quick, p.plain}) {
            v->Release();
            v->Release();
        }
    MoxReleaseAtEndFlush();
}
