// The plain-name look-up cache answers what the full look-up answers after each kind of change
// that could move the answer: the value replaced, a name shadowing it added nearer, the nearer
// one deleted, the __proto__ link changed, another context, a function's own local, and a
// context freed and its address reused. A call site that keeps its name's answer calls, for each
// context it runs for, the function that context's look-up finds.
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxRegisterBlock.h"

#include <gtest/gtest.h>

namespace {

using MoxNameCacheTest = moxtest::MoxScriptTest;

MoxValue* NameCacheLookUp(MoxValue* context, const char* name)
{
    return MoxLookupVariable(context, nullptr, QvString(name), true, true, false);
}

MoxValue* AnswersOne(MoxValue*, int32_t) { return MoxInteger::Create(1); }
MoxValue* AnswersTwo(MoxValue*, int32_t) { return MoxInteger::Create(2); }

} // namespace

TEST_F(MoxNameCacheTest, EachChangeToTheHashesMovesTheAnswer)
{
    MoxObject* self = Keep(new MoxObject());
    MoxObject* proto = Keep(new MoxObject());
    MoxObject* otherProto = Keep(new MoxObject());
    MoxObject* a = Keep(new MoxObject());
    MoxObject* b = Keep(new MoxObject());
    MoxObject* c = Keep(new MoxObject());
    MoxObject* d = Keep(new MoxObject());
    Put(proto, "thing", a);
    Put(otherProto, "thing", d);
    self->GetNativeHash()->SetProto(proto);

    // Each look-up twice: the second may come from the cache and must agree.
    const auto check = [&](MoxValue* want, const char* when) {
        EXPECT_EQ(NameCacheLookUp(self, "thing"), want) << when;
        EXPECT_EQ(NameCacheLookUp(self, "thing"), want) << when << " (again)";
    };
    check(a, "found on the prototype");
    Put(proto, "thing", b);
    check(b, "the prototype's value replaced");
    Put(self, "thing", c);
    check(c, "shadowed by the object's own");
    Put(self, "thing", MoxInteger::Create(7));
    EXPECT_EQ(MoxValue::ToInteger(NameCacheLookUp(self, "thing")), 7) << "own value made a number";
    self->GetNativeHash()->Remove(QvString("thing"));
    check(b, "own name deleted");
    self->GetNativeHash()->SetProto(otherProto);
    check(d, "__proto__ changed");
    otherProto->GetNativeHash()->Remove(QvString("thing"));
    EXPECT_EQ(NameCacheLookUp(self, "thing"), MoxValue::GetUndefined()) << "no holder left";
    EXPECT_EQ(NameCacheLookUp(self, "Thing"), MoxValue::GetUndefined());

    // Another context with its own holder of the name.
    MoxObject* second = Keep(new MoxObject());
    Put(second, "thing", a);
    Put(self, "thing", c);
    EXPECT_EQ(NameCacheLookUp(self, "thing"), c);
    EXPECT_EQ(NameCacheLookUp(second, "thing"), a);
    EXPECT_EQ(NameCacheLookUp(self, "thing"), c);

    // Math: the shared object, and its functions by their exact names; a member stored on it
    // under another name is found there.
    EXPECT_EQ(NameCacheLookUp(self, "Math"), static_cast<MoxValue*>(gpMoxMathObject));
    EXPECT_EQ(NameCacheLookUp(self, "Math"), static_cast<MoxValue*>(gpMoxMathObject));
    MoxValue* sqrt = NameCacheLookUp(gpMoxMathObject, "sqrt");
    ASSERT_NE(sqrt, nullptr);
    EXPECT_TRUE(sqrt->isNativeFunction());
    EXPECT_EQ(NameCacheLookUp(gpMoxMathObject, "sqrt"), sqrt);
    EXPECT_NE(NameCacheLookUp(gpMoxMathObject, "abs"), sqrt);
    Put(gpMoxMathObject, "extra", a);
    EXPECT_EQ(NameCacheLookUp(gpMoxMathObject, "extra"), a);
    Put(gpMoxMathObject, "extra", b);
    EXPECT_EQ(NameCacheLookUp(gpMoxMathObject, "extra"), b);
    gpMoxMathObject->GetNativeHash()->Remove(QvString("extra"));
    EXPECT_EQ(NameCacheLookUp(gpMoxMathObject, "extra"), MoxValue::GetUndefined());
}

TEST_F(MoxNameCacheTest, AFunctionsLocalHidesWhatTheCallerFound)
{
    MoxObject* self = Keep(new MoxObject());
    MoxObject* own = Keep(new MoxObject());
    Put(self, "thing", own);
    Put(self, "Math", own); // a member named Math does not hide the Math object
    // Outside, inside f (whose local holds a string under the name) and outside again.
    Run("Push \"thing\"\nGetVariable\nStoreRegister 1\nPop\n"
        "Push \"Math\"\nGetVariable\nStoreRegister 4\nPop\n"
        "DefineFunction \"f\", (), L1\n"
        "Push \"thing\", \"local\"\nDefineLocal\nPush \"Math\", \"mine\"\nDefineLocal\n"
        "Push \"thing\"\nGetVariable\nPush \"Math\"\nGetVariable\nAdd2\nReturn\n"
        "L1:\nPush 0, \"f\"\nCallFunction\nStoreRegister 2\nPop\n"
        "Push \"thing\"\nGetVariable\nStoreRegister 3\nPop\n"
        "Push \"Math\"\nGetVariable\nStoreRegister 5\nPop\nEnd\n",
        self, [&] {
            EXPECT_EQ(MoxRegisterBlock::Get(1), own);
            EXPECT_EQ(Text(MoxRegisterBlock::Get(2)), "localmine");
            EXPECT_EQ(MoxRegisterBlock::Get(3), own);
            EXPECT_EQ(MoxRegisterBlock::Get(4), static_cast<MoxValue*>(gpMoxMathObject));
            EXPECT_EQ(MoxRegisterBlock::Get(5), static_cast<MoxValue*>(gpMoxMathObject));
        });
}

TEST_F(MoxNameCacheTest, AFreedContextsAddressAnswersForTheNewObject)
{
    MoxObject* a = Keep(new MoxObject());
    MoxObject* b = Keep(new MoxObject());
    MoxObject* first = new MoxObject();
    first->AddRef();
    Put(first, "thing", a);
    EXPECT_EQ(NameCacheLookUp(first, "thing"), a);
    EXPECT_EQ(NameCacheLookUp(first, "thing"), a);
    first->GetNativeHash()->ClearEntries();
    first->Release();
    MoxReleaseAtEndFlush();
    // Objects of one size come back at the addresses freed last; whichever address the new one
    // takes, it answers its own member.
    MoxObject* next = Keep(new MoxObject());
    Put(next, "thing", b);
    EXPECT_EQ(NameCacheLookUp(next, "thing"), b);
    EXPECT_EQ(NameCacheLookUp(next, "thing"), b);
}

TEST_F(MoxNameCacheTest, OneCallSiteCallsWhatItsNameFindsForEachContext)
{
    MoxObject* a = Keep(new MoxObject());
    MoxObject* b = Keep(new MoxObject());
    Put(a, "g", Keep(MoxNativeFunction::Create(AnswersOne)));
    Put(b, "g", Keep(MoxNativeFunction::Create(AnswersTwo)));
    // One stream, so one call site, run for each object in turn with no hash changing between
    // the runs: each run calls its own object's function.
    const MoxPreparedStream* p = Load("Push 0, \"g\"\nCallFunction\nStoreRegister 1\nPop\nEnd\n");
    ASSERT_NE(p, nullptr);
    for (int round = 0; round < 2; ++round) {
        for (MoxObject* context : {a, b, b, a}) {
            RunPrepared(p, context, [&] {
                EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(1)), context == a ? 1 : 2) << "round " << round;
            });
        }
    }
}

// One method call site (o.m()) run again and again while the method changes between the runs:
// each run calls what the object's look-up finds then, the second run of each step from what
// the first one left cached.
TEST_F(MoxNameCacheTest, OneMethodCallSiteFollowsEachChangeToTheMethod)
{
    const auto answers = [](int32_t n) -> MoxNativeFn {
        switch (n) {
        case 1: return [](MoxValue*, int32_t) -> MoxValue* { return MoxInteger::Create(1); };
        case 2: return [](MoxValue*, int32_t) -> MoxValue* { return MoxInteger::Create(2); };
        case 3: return [](MoxValue*, int32_t) -> MoxValue* { return MoxInteger::Create(3); };
        default: return [](MoxValue*, int32_t) -> MoxValue* { return MoxInteger::Create(4); };
        }
    };
    MoxValue* f[5] = {};
    for (int32_t n = 1; n <= 4; ++n)
        f[n] = Keep(MoxNativeFunction::Create(answers(n)));
    MoxObject* o = Keep(new MoxObject());
    MoxObject* p = Keep(new MoxObject());
    MoxObject* q = Keep(new MoxObject());
    Put(root, "o", o);
    Put(p, "m", f[1]);
    Put(q, "m", f[4]);
    o->GetNativeHash()->SetProto(p);
    const MoxPreparedStream* s = Load("Push 0, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nStoreRegister 1\nPop\nEnd\n");
    ASSERT_NE(s, nullptr);
    struct Step {
        const char* change;
        void (*apply)(MoxObject* o, MoxObject* p, MoxObject* q, MoxValue* const* f);
        const char* expected;
    };
    const Step steps[] = {
        {"found on the prototype", [](MoxObject*, MoxObject*, MoxObject*, MoxValue* const*) {}, "1"},
        {"replaced on the prototype", [](MoxObject*, MoxObject* p, MoxObject*, MoxValue* const* f) { Put(p, "m", f[2]); }, "2"},
        {"shadowed by the object's own", [](MoxObject* o, MoxObject*, MoxObject*, MoxValue* const* f) { Put(o, "m", f[3]); }, "3"},
        {"the own one deleted", [](MoxObject* o, MoxObject*, MoxObject*, MoxValue* const*) { o->GetNativeHash()->Remove(QvString("m")); }, "2"},
        {"__proto__ changed", [](MoxObject* o, MoxObject*, MoxObject* q, MoxValue* const*) { o->GetNativeHash()->SetProto(q); }, "4"},
        {"deleted from the new prototype", [](MoxObject*, MoxObject*, MoxObject* q, MoxValue* const*) { q->GetNativeHash()->Remove(QvString("m")); }, "undefined"},
    };
    MoxSetSwfVersion(7); // undefined reads as "undefined"
    for (const Step& step : steps) {
        step.apply(o, p, q, f);
        for (int run = 0; run < 2; ++run)
            RunPrepared(s, root, [&] { EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), step.expected) << step.change << " run " << run; });
    }
    MoxSetSwfVersion(0);
}
