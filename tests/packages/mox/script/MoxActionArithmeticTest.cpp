/*
 * Runs the interpreter's arithmetic, comparison, string and step actions on a global value stack
 * and checks the value each one leaves there. Operands are pushed, an action is called directly,
 * and its result is read from the top of the stack, so no script or movie is needed. The stack and
 * the SWF version are state shared between tests, which is why the fixture sets the version first
 * and clears both afterwards. Fixed cases pin down wrapping, tolerance, undefined and text
 * handling, while a seeded random test compares eight actions with a small evaluator that never
 * touches the interpreter.
 */
#include "packages/mox/MoxTestRuntime.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/script/MoxActionArithmetic.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace moxtest;

namespace {

// Member order matters here: `host` is declared before `memory`, so the memory scope is built on a
// live host and is gone before the host is destroyed. TearDown and the destructor body both run
// ahead of that, while values can still be released.
class MoxArithmeticTest : public ::testing::Test {
protected:
    // Tests start under version 6, where an undefined operand counts as zero in arithmetic; those
    // that need the version 7 rule switch partway through.
    MoxArithmeticTest() : memory(host) { MoxSetSwfVersion(6); }
    ~MoxArithmeticTest() override
    {
        MoxSetSwfVersion(0);
        // A failed ASSERT leaves a test early with operands still on the global stack. Emptying it
        // here keeps the next test's size check in Run meaningful.
        while (gMoxActionInterpreter.stack.GetSize() > 0)
            gMoxActionInterpreter.stack.Pop();
        host.TakeDebugLines();
    }
    // Pushes a and b, runs the action, takes the one result.
    MoxValue* Run(void (*action)(), MoxValue* a, MoxValue* b)
    {
        // `a` goes in first and `b` ends on top, so the action sees them in written order:
        // Run(Divide, I(7), I(2)) is 7 / 2.
        gMoxActionInterpreter.stack.Push(a);
        gMoxActionInterpreter.stack.Push(b);
        action();
        // Holds only if the stack had nothing beyond the action's own operands before the call. It
        // shows that the operands were consumed and exactly one result was left.
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
        MoxValue* r = gMoxActionInterpreter.stack.Peek(0);
        // The reference is taken before the pop, so the result outlives its stack slot. `held`
        // owns that reference, which lets tests use the returned pointer without releasing it.
        r->AddRef();
        gMoxActionInterpreter.stack.Pop();
        held.push_back(r);
        return r;
    }
    static std::string Text(MoxValue* v)
    {
        // The text is copied into a std::string because the local QvString ends with this
        // function.
        QvString s;
        MoxValue::ToString(v, s);
        return s.CStr();
    }
    void TearDown() override
    {
        // Gives back the references Run took. A test that empties `held` itself must clear it as
        // well, or the values would be released twice here.
        for (MoxValue* v : held)
            v->Release();
        held.clear();
    }

    RecordingHost host;
    MoxMemoryScope memory;
    std::vector<MoxValue*> held;
};

MoxValue* I(int32_t v) { return MoxInteger::Create(v); }
MoxValue* F(float v) { return MoxFloat::Create(v); }
MoxValue* S(const char* t) { return MoxStringValue::Create(t); }
// Results are compared with B() and U() by address, so these checks depend on Get and GetUndefined
// handing out the same object on each call. I, F and S go through Create, and their results are
// checked by kind and value instead.
MoxValue* B(bool v) { return MoxBoolean::Get(v ? 1 : 0); }
MoxValue* U() { return MoxValue::GetUndefined(); }

} // namespace

TEST_F(MoxArithmeticTest, IntegersWrapDivisionByZeroIsUndefinedAndDivisionIsFloat)
{
    MoxValue* r = Run(MoxActions::Add, I(2147483647), I(1));
    ASSERT_TRUE(r->isInteger());
    EXPECT_EQ(MoxValue::ToInteger(r), INT32_MIN);
    EXPECT_EQ(Run(MoxActions::Divide, I(1), I(0)), U());
    r = Run(MoxActions::Divide, I(7), I(2));
    ASSERT_TRUE(r->isFloat());
    EXPECT_EQ(MoxValue::ToNumber(r), 3.5f);
    EXPECT_EQ(Run(MoxActions::Modulo, F(5.5f), I(0)), U());
    // The remainder takes the sign of the dividend: -7.5 is -3 times 2 with -1.5 left over.
    EXPECT_EQ(MoxValue::ToNumber(Run(MoxActions::Modulo, F(-7.5f), I(2))), -1.5f);
    // 65536 * 65536 is 2^32, whose low 32 bits are all zero, so the wrapped product is 0.
    EXPECT_EQ(MoxValue::ToInteger(Run(MoxActions::Multiply, I(65536), I(65536))), 0);
}

TEST_F(MoxArithmeticTest, TheRemainderOfTwoIntegersIsFmodOfTheirFloats)
{
    // Bit for bit, with the zero remainder of a negative dividend -0, on both sides of the
    // integers a float holds exactly, and for operands held inline and as values alike.
    constexpr int32_t kExact = 1 << 24;
    // Past 2^24 not every integer has a float of its own. 16777217 becomes 16777216, so its
    // remainder by 2 is 0 and not 1, and INT32_MAX becomes 2147483648. An integer remainder would
    // give different answers for such pairs.
    const int32_t values[] = {0,       1,      -1,         2,          -2,         3,         -3,         7,
                              -7,      4,      -4,         1000,       -1000,      kExact,    -kExact,    kExact + 1,
                              -kExact - 1, kExact - 1, 33554435, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (const int32_t a : values) {
        for (const int32_t b : values) {
            for (const bool inline_ : {false, true}) {
                SCOPED_TRACE(std::to_string(a) + " % " + std::to_string(b) + (inline_ ? " inline" : ""));
                if (inline_) {
                    gMoxActionInterpreter.stack.PushInteger(a);
                    gMoxActionInterpreter.stack.PushInteger(b);
                } else {
                    gMoxActionInterpreter.stack.Push(I(a));
                    gMoxActionInterpreter.stack.Push(I(b));
                }
                MoxActions::Modulo();
                ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
                MoxValue* r = gMoxActionInterpreter.stack.Peek(0);
                if (b == 0) {
                    EXPECT_EQ(r, U());
                } else {
                    ASSERT_TRUE(r->isFloat());
                    const float got = MoxValue::ToNumber(r);
                    const float want = std::fmod(float(a), float(b));
                    // Bytes are compared because == treats -0 and 0 as equal. For -4 % 2 the
                    // expected result is -0, and a plain 0 must fail.
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
                }
                gMoxActionInterpreter.stack.Pop();
            }
        }
    }
}

TEST_F(MoxArithmeticTest, FloatSumNeverChangesAFloatSomethingElseHolds)
{
    // The first operand held elsewhere (a register, a member) keeps its value; one only the
    // stack held may take the sum in place. Either way the sum is a float of the right value.
    MoxValue* shared = F(1.5f);
    // This extra reference plays the part of the outside holder. It keeps `shared` readable after
    // Run pops it, until the Release below.
    shared->AddRef();
    MoxValue* r = Run(MoxActions::Add2, shared, I(2));
    ASSERT_TRUE(r->isFloat());
    EXPECT_EQ(MoxValue::ToNumber(r), 3.5f);
    EXPECT_NE(r, shared);
    EXPECT_EQ(MoxValue::ToNumber(shared), 1.5f);
    r = Run(MoxActions::Add2, I(2), shared);
    EXPECT_EQ(MoxValue::ToNumber(r), 3.5f);
    EXPECT_EQ(MoxValue::ToNumber(shared), 1.5f);
    shared->Release();
    r = Run(MoxActions::Add2, F(0.25f), F(0.5f));
    ASSERT_TRUE(r->isFloat());
    EXPECT_EQ(MoxValue::ToNumber(r), 0.75f);
}

TEST_F(MoxArithmeticTest, EqualsHasATolerableEqualsTwoComparesFloatsExactly)
{
    // The two differ by about 0.0005, inside the 0.001 tolerance that the evaluator further down
    // also uses for Equals. Equals2 on two floats sees them as different.
    EXPECT_EQ(Run(MoxActions::Equals, F(0.1f), F(0.1005f)), B(true));
    EXPECT_EQ(Run(MoxActions::Equals2, F(0.1f), F(0.1005f)), B(false));
    EXPECT_EQ(Run(MoxActions::Equals2, S("3.0005"), I(3)), B(true)); // a dotted string against an integer
    EXPECT_EQ(Run(MoxActions::Equals2, S("3"), I(3)), B(true));
    EXPECT_EQ(Run(MoxActions::StrictEquals, S("3"), I(3)), B(false));
    // Kinds that differ where one is not a plain scalar: true only when both are undefined.
    EXPECT_EQ(Run(MoxActions::Equals2, I(0), U()), B(false));
    EXPECT_EQ(Run(MoxActions::Equals2, U(), U()), B(true));
    MoxSetSwfVersion(7);
    // Unlike Equals, which yields undefined for an undefined operand in version 7, Equals2 still
    // answers with a boolean.
    EXPECT_EQ(Run(MoxActions::Equals2, I(0), U()), B(false));
    EXPECT_EQ(Run(MoxActions::Equals2, U(), U()), B(true));
}

TEST_F(MoxArithmeticTest, Add2JoinsStringsAndAddsBooleansAsNumbers)
{
    MoxValue* r = Run(MoxActions::Add2, S("1"), I(2));
    ASSERT_TRUE(r->isString());
    EXPECT_EQ(Text(r), "12");
    r = Run(MoxActions::Add2, B(true), I(2));
    // An integer operand with no float beside it keeps the sum an integer, so true + 2 is integer
    // 3. Two booleans include no integer, so true + true is the float 2.0.
    ASSERT_TRUE(r->isInteger());
    EXPECT_EQ(MoxValue::ToInteger(r), 3);
    r = Run(MoxActions::Add2, B(true), B(true));
    ASSERT_TRUE(r->isFloat());
    EXPECT_EQ(MoxValue::ToNumber(r), 2.0f);
    // The version-7 rule does not touch strings.
    MoxSetSwfVersion(7);
    // Joining as text comes ahead of the undefined rule, so undefined is spelled out. With no
    // string present, as in the next line, the whole sum is undefined.
    EXPECT_EQ(Text(Run(MoxActions::Add2, S("a"), U())), "aundefined");
    EXPECT_EQ(Run(MoxActions::Add2, I(1), U()), U());
}

TEST_F(MoxArithmeticTest, NaNTestReadsNumbersSyntactically)
{
    struct Case {
        const char* text;
        bool nan;
    };
    // The test looks at the form of the text, not at whether it converts fully. An exponent mark
    // may lack its digits ("1e", "1e+") but needs a digit before it ("e5" fails), and a dot after
    // the exponent ("1.5e3.2") or a trailing letter ("12a") is refused.
    const Case cases[] = {{"", true}, {"12", false}, {"-1.5e3", false}, {"1e", false}, {"e5", true},
                          {".5", false}, {"1.2.3", true}, {"0x1F", false}, {"0xZZ", true}, {"1e+", false},
                          {"+", true}, {"12a", true}, {"1.5e3.2", true}};
    for (const Case& c : cases) {
        MoxValue* s = S(c.text);
        s->AddRef();
        EXPECT_EQ(MoxIsNaN(s), c.nan) << '"' << c.text << '"';
        s->Release();
    }
    // Version 6 does not count undefined as NaN; version 7 does, along with booleans.
    EXPECT_FALSE(MoxIsNaN(U()));
    MoxSetSwfVersion(7);
    EXPECT_TRUE(MoxIsNaN(U()));
    EXPECT_TRUE(MoxIsNaN(B(true)));
}

// The decisive test: random operands of every numeric-ish kind through the arithmetic and
// comparison actions, in versions 6 and 7, against a plain evaluator written from the rules.
TEST_F(MoxArithmeticTest, RandomExpressionsMatchAPlainEvaluator)
{
    enum Kind { kInt, kFloat, kBool, kUndef };
    struct V {
        Kind kind;
        int32_t i;
        float f;
        bool b;
    };
    struct R {
        int kind; // 0 undefined, 1 integer, 2 float, 3 boolean
        int32_t i;
        float f;
        bool b;
    };
    auto num = [](const V& v) -> float {
        switch (v.kind) {
        case kInt: return float(v.i);
        case kFloat: return v.f;
        case kBool: return v.b ? 1.0f : 0.0f;
        default: return 0.0f;
        }
    };
    auto integer = [](const V& v) -> int32_t {
        switch (v.kind) {
        case kInt: return v.i;
        case kFloat: return int32_t(v.f);
        case kBool: return v.b ? 1 : 0;
        default: return 0;
        }
    };
    // Works in 64 bits, where no sum or product of two 32-bit integers overflows, then keeps the
    // low 32 bits. INT32_MAX + 1 is 2147483648 there and comes back as INT32_MIN.
    auto wrap = [](int64_t x) { return int32_t(uint32_t(uint64_t(x))); };
    std::mt19937 random(64);
    auto make = [&]() -> V {
        V v{Kind(random() % 4), 0, 0, false};
        const int pick = int(random() % 5);
        // Two picks in five land at the ends of the integer range, so wrapping happens often; the
        // rest lie between -1000 and 1000.
        v.i = pick == 0 ? INT32_MAX : pick == 1 ? INT32_MIN + int32_t(random() % 3) : int32_t(random() % 2001) - 1000;
        // Multiples of 1/64 from -1562.5 to 1562.5, each of which a float holds exactly.
        v.f = float(int32_t(random() % 200001) - 100000) / 64.0f;
        // Extra zeros make the undefined result of Divide and Modulo come up regularly.
        if (random() % 8 == 0)
            v.f = 0.0f;
        if (random() % 8 == 0)
            v.i = 0;
        v.b = random() % 2;
        return v;
    };
    auto value = [](const V& v) -> MoxValue* {
        switch (v.kind) {
        case kInt: return MoxInteger::Create(v.i);
        case kFloat: return MoxFloat::Create(v.f);
        case kBool: return MoxBoolean::Get(v.b ? 1 : 0);
        default: return MoxValue::GetUndefined();
        }
    };
    struct Op {
        const char* name;
        void (*action)();
        // A plain function pointer, so the evaluators cannot capture anything; the three helpers
        // are passed in as arguments for that reason.
        R (*eval)(const V&, const V&, bool v7, decltype(num)&, decltype(integer)&, decltype(wrap)&);
    };
    const Op ops[] = {
        {"Add", MoxActions::Add, [](const V& a, const V& b, bool v7, auto& n, auto&, auto& w) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             if (a.kind == kInt && b.kind == kInt) return {1, w(int64_t(a.i) + b.i), 0, false};
             return {2, 0, n(a) + n(b), false};
         }},
        {"Subtract", MoxActions::Subtract, [](const V& a, const V& b, bool v7, auto& n, auto&, auto& w) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             if (a.kind == kInt && b.kind == kInt) return {1, w(int64_t(a.i) - b.i), 0, false};
             return {2, 0, n(a) - n(b), false};
         }},
        {"Multiply", MoxActions::Multiply, [](const V& a, const V& b, bool v7, auto& n, auto&, auto& w) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             if (a.kind == kInt && b.kind == kInt) return {1, w(int64_t(a.i) * b.i), 0, false};
             return {2, 0, n(a) * n(b), false};
         }},
        {"Divide", MoxActions::Divide, [](const V& a, const V& b, bool v7, auto& n, auto&, auto&) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             // Covers more than a literal zero: false is 0 as well, and so is undefined in version
             // 6.
             if (n(b) == 0.0f) return {0, 0, 0, false};
             return {2, 0, n(a) / n(b), false};
         }},
        {"Modulo", MoxActions::Modulo, [](const V& a, const V& b, bool v7, auto& n, auto&, auto&) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             if (n(b) == 0.0f) return {0, 0, 0, false};
             return {2, 0, std::fmod(n(a), n(b)), false};
         }},
        {"Add2", MoxActions::Add2, [](const V& a, const V& b, bool v7, auto& n, auto& i, auto& w) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             // Here Add2 parts from Add: in version 6, undefined + 5 is integer 5 under Add2 but
             // float 5.0 under Add.
             if ((a.kind == kInt || b.kind == kInt) && a.kind != kFloat && b.kind != kFloat)
                 return {1, w(int64_t(i(a)) + i(b)), 0, false};
             return {2, 0, n(a) + n(b), false};
         }},
        {"Less", MoxActions::Less, [](const V& a, const V& b, bool v7, auto& n, auto&, auto&) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             // Integers must not be compared through floats: INT32_MIN and INT32_MIN + 1 round to
             // the same float, yet the first is less.
             if (a.kind == kInt && b.kind == kInt) return {3, 0, 0, a.i < b.i};
             return {3, 0, 0, n(a) < n(b)};
         }},
        {"Equals", MoxActions::Equals, [](const V& a, const V& b, bool v7, auto& n, auto&, auto&) -> R {
             if (v7 && (a.kind == kUndef || b.kind == kUndef)) return {0, 0, 0, false};
             if (a.kind == kInt && b.kind == kInt) return {3, 0, 0, a.i == b.i};
             return {3, 0, 0, std::fabs(double(n(a) - n(b))) < 0.001};
         }},
    };
    int checked = 0;
    for (int version : {6, 7}) {
        MoxSetSwfVersion(version);
        for (int round = 0; round < 3000; ++round) {
            const Op& op = ops[random() % (sizeof(ops) / sizeof(ops[0]))];
            const V a = make(), b = make();
            const R want = op.eval(a, b, version == 7, num, integer, wrap);
            MoxValue* got = Run(op.action, value(a), value(b));
            SCOPED_TRACE(std::string(op.name) + " version " + std::to_string(version) + " a=" + std::to_string(num(a)) +
                         " b=" + std::to_string(num(b)));
            switch (want.kind) {
            case 0: EXPECT_EQ(got, U()); break;
            case 1: ASSERT_TRUE(got->isInteger()); EXPECT_EQ(MoxValue::ToInteger(got), want.i); break;
            case 2: {
                ASSERT_TRUE(got->isFloat());
                const float g = MoxValue::ToNumber(got);
                EXPECT_EQ(std::memcmp(&g, &want.f, 4), 0) << g << " vs " << want.f;
                break;
            }
            default: EXPECT_EQ(got, B(want.b)); break;
            }
            ++checked;
            // Trims the kept results in batches so they don't pile up over 6000 rounds. It has to
            // follow the checks above, since `got` is itself one of the held values.
            if (held.size() > 200) {
                for (MoxValue* v : held)
                    v->Release();
                held.clear();
                MoxReleaseAtEndFlush();
            }
        }
    }
    // Two versions of 3000 rounds each.
    EXPECT_EQ(checked, 6000);
    host.TakeAsserts(); // float-to-integer range reports are not the subject here
}

TEST_F(MoxArithmeticTest, StringActionsCountCharacters)
{
    struct Case {
        const char* text;
        int32_t position;
        int32_t count;
        const char* part;
    };
    // The first literal is split before "bc" because b and c are hex digits and would otherwise be
    // read as part of the \xB1 escape. Its two characters from position 2 take three bytes, so
    // counting bytes would cut the text wrongly.
    const Case cases[] = {
        {"a\xC3\xB1" "bc", 2, 2, "\xC3\xB1" "b"}, // positions are characters, from 1
        {"abc", 0, 2, "ab"},                         // raised to the first
        {"abc", -5, 1, "a"},
        {"abc", 2, -1, "bc"},                        // a negative count runs to the end
        {"abc", 2, 0, ""},
        {"abc", 4, 1, ""},                           // at the end
        {"abc", 9, -1, ""},
        {"abc", 3, 10, "c"},
    };
    for (const Case& c : cases) {
        // StringExtract takes three operands, so the text goes under the two that Run pushes.
        // Run's size check then shows that all three were consumed.
        gMoxActionInterpreter.stack.Push(S(c.text));
        MoxValue* r = Run(MoxActions::StringExtract, I(c.position), I(c.count));
        EXPECT_EQ(Text(r), c.part) << c.text << " " << c.position << " " << c.count;
    }
    // The result is the text "x5", which reads as 0 when converted to an integer; the next line
    // checks the text of that same result through `held`.
    EXPECT_EQ(MoxValue::ToInteger(Run(MoxActions::StringAdd, S("x"), I(5))), 0);
    EXPECT_EQ(Text(held.back()), "x5");
    gMoxActionInterpreter.stack.Push(S("a\xC3\xB1"));
    MoxActions::StringLength();
    // One byte for the a and two for the accented letter: this length counts bytes, unlike the
    // positions of StringExtract.
    EXPECT_EQ(MoxValue::ToInteger(gMoxActionInterpreter.stack.Peek(0)), 3); // the recorded length
    gMoxActionInterpreter.stack.Pop();
    // Character code 241 comes back as its two-byte UTF-8 form.
    gMoxActionInterpreter.stack.Push(I(241));
    MoxActions::AsciiToChar();
    EXPECT_EQ(Text(gMoxActionInterpreter.stack.Peek(0)), "\xC3\xB1");
    gMoxActionInterpreter.stack.Pop();
    gMoxActionInterpreter.stack.Push(U());
    MoxActions::AsciiToChar();
    EXPECT_EQ(gMoxActionInterpreter.stack.Peek(0), U());
    gMoxActionInterpreter.stack.Pop();
}

// Less2 and the steps on integers, at the ends of the range and beside the other kinds they
// must still treat as before (a float, a string, undefined in both versions).
TEST_F(MoxArithmeticTest, Less2AndStepsOnIntegersAtTheEndsOfTheRange)
{
    EXPECT_EQ(Run(MoxActions::Less2, I(INT32_MIN), I(INT32_MAX)), B(true));
    // Deciding by the sign of a 32-bit difference would fail at these ends: INT32_MIN - INT32_MAX
    // wraps to 1, which looks positive.
    EXPECT_EQ(Run(MoxActions::Less2, I(INT32_MAX), I(INT32_MIN)), B(false));
    EXPECT_EQ(Run(MoxActions::Less2, I(-1), I(-1)), B(false));
    EXPECT_EQ(Run(MoxActions::Less2, I(2), F(2.5f)), B(true));
    EXPECT_EQ(Run(MoxActions::Less2, S("10"), S("9")), B(true)); // texts compare as texts
    struct Case {
        MoxValue* value;
        int32_t step;
        bool integer;   // the result is an integer holding `whole`
        int32_t whole;
        float number;   // else a number of this value
    };
    // Integers wrap in both directions, as INT32_MAX + 1 gives INT32_MIN. A boolean steps as a
    // number, so true with -1 gives 0, but the result is not an integer. The table takes no
    // references to its values, so each is pushed once and not read again afterwards.
    const Case cases[] = {
        {I(INT32_MAX), 1, true, INT32_MIN, 0.0f}, {I(INT32_MIN), -1, true, INT32_MAX, 0.0f},
        {I(-1), 1, true, 0, 0.0f},                {F(1.5f), 1, false, 0, 2.5f},
        {B(true), -1, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        gMoxActionInterpreter.stack.Push(c.value);
        MoxActions::Increment(c.step);
        ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
        MoxValue* r = gMoxActionInterpreter.stack.Peek(0);
        EXPECT_EQ(r->isInteger(), c.integer) << c.whole << " " << c.number;
        if (c.integer) {
            EXPECT_EQ(MoxValue::ToInteger(r), c.whole);
        } else {
            EXPECT_EQ(MoxValue::ToNumber(r), c.number);
        }
        gMoxActionInterpreter.stack.Pop();
    }
    MoxSetSwfVersion(7);
    // With an undefined operand, version 7 makes the comparison itself undefined instead of false.
    EXPECT_EQ(Run(MoxActions::Less2, I(1), U()), U());
}
