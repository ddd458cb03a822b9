/*
 * Checks the type name that TypeOf leaves on the interpreter's stack for values of many kinds,
 * above all for instance handles, whose answer depends on the instance behind them. TypedHandle
 * carries an instance type, and ReadType supplies it through the display list queries that the
 * fixture installs. The fixture's helper pushes a value, runs the action and reads the name back.
 * Stack, queries and version are global state, so the fixture resets them after each test.
 */
#include "packages/mox/MoxTestRuntime.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/script/MoxActionArithmetic.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"

#include "packages/mox/script/MoxMathObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace moxtest;

namespace {

// An instance handle carrying the type of the instance it stands for.
class TypedHandle : public MoxValueGC {
public:
    explicit TypedHandle(int32_t type, int32_t kind = MoxVFT_CharacterInstHandle) : MoxValueGC(kind), mType(type) {}
    void MarkReferences() override {}
    int32_t mType;
};

// The cast is unchecked, so every handle that reaches this reader must be a TypedHandle.
int32_t ReadType(const MoxValue* handle) { return static_cast<const TypedHandle*>(handle)->mType; }

struct KindSizes {
    KindSizes()
    {
        // TypedHandle adds a field to MoxValueGC, so both kinds it is created with are given its
        // full size.
        MoxSetKindSize(MoxVFT_CharacterInstHandle, sizeof(TypedHandle));
        MoxSetKindSize(MoxVFT_CIHNone, sizeof(TypedHandle));
    }
};

class MoxTypeOfTest : public ::testing::Test {
protected:
    MoxTypeOfTest() : memory(host)
    {
        const MoxDisplayListQueries q{ReadType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        MoxSetDisplayListQueries(&q);
    }
    ~MoxTypeOfTest() override
    {
        // This body runs before the members are destroyed, so values left by a failed test are
        // popped while the memory scope still exists.
        MoxSetDisplayListQueries(nullptr);
        while (gMoxActionInterpreter.stack.GetSize() > 0)
            gMoxActionInterpreter.stack.Pop();
        MoxSetSwfVersion(0);
    }
    // Runs TypeOf on the value; the operand is replaced by one string.
    std::string TypeOf(MoxValue* v)
    {
        // The extra value shows that TypeOf replaces only its operand: two values before, two
        // after. The size check relies on an empty stack on entry.
        gMoxActionInterpreter.stack.Push(MoxStringValue::Create("below"));
        gMoxActionInterpreter.stack.Push(v);
        MoxActions::TypeOf();
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 2);
        MoxValue* r = gMoxActionInterpreter.stack.Peek(0);
        EXPECT_TRUE(r->isString());
        QvString s;
        // The text is read while the result is still on the stack, before the pops can release it.
        MoxValue::ToString(r, s);
        gMoxActionInterpreter.stack.Pop();
        gMoxActionInterpreter.stack.Pop();
        return s.CStr();
    }

    // Declared first, so the kind sizes are set before the memory scope is built.
    KindSizes sizes;
    RecordingHost host;
    MoxMemoryScope memory;
};

} // namespace

TEST_F(MoxTypeOfTest, NamesEveryKindInTheTablesOrder)
{
    MoxNone* validNone = new MoxNone();
    validNone->SetValid(true);
    MoxValue* goneHandle = new TypedHandle(kMoxInstSprite);
    goneHandle->SetValid(false); // its instance has gone: undefined before anything else
    struct Case {
        MoxValue* value;
        const char* name;
    };
    const Case cases[] = {
        {MoxValue::GetUndefined(), "undefined"},
        {goneHandle, "undefined"},
        {MoxInteger::Create(3), "number"},
        {MoxFloat::Create(2.5f), "number"},
        {MoxBoolean::Get(1), "boolean"},
        {MoxStringValue::Create("x"), "string"},
        {new MoxStringObject(QvString("x")), "string"},
        {new MoxObject(), "object"},
        {new MoxArray(), "object"},
        {new TypedHandle(kMoxInstSprite), "movieclip"},
        {new TypedHandle(kMoxInstAnimation), "movieclip"},
        {new TypedHandle(kMoxInstLevel), "undefined"},
        {new TypedHandle(kMoxInstButton), "object"},
        {new TypedHandle(kMoxInstDynamicText), "object"},
        {validNone, "null"},
        {MoxNativeFunction::Create([](MoxValue*, int32_t) { return MoxValue::GetUndefined(); }), "function"},
        {gpMoxMathObject, ""}, // a kind whose name is the empty text
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeOf(c.value), c.name) << MoxValue::GetKindName(c.value);
    MoxReleaseAtEndFlush();
    validNone->Finalize();
}

TEST_F(MoxTypeOfTest, TheEmptyHandleIsALevelAndWithoutADisplayListAHandleIsAnObject)
{
    // The reader would report a sprite here, which for an ordinary handle gives "movieclip".
    MoxValue* empty = new TypedHandle(kMoxInstSprite, MoxVFT_CIHNone);
    EXPECT_EQ(TypeOf(empty), "undefined"); // the empty handle's instance is a level, whatever the reader says
    // Without a display list a handle has no instance type: "object", and the absence is logged once.
    MoxSetDisplayListQueries(nullptr);
    // Drops earlier lines so that the bound covers just the two calls below. It allows zero lines,
    // since the absence may already have been logged.
    host.TakeDebugLines();
    EXPECT_EQ(TypeOf(new TypedHandle(kMoxInstSprite)), "object");
    EXPECT_EQ(TypeOf(new TypedHandle(kMoxInstSprite)), "object");
    EXPECT_LE(host.TakeDebugLines().size(), 1u);
    MoxReleaseAtEndFlush();
}
