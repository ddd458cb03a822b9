/*
 * Exercises the script object layer: member lookup, the class registry, the global object,
 * construction by class name, inheritance checks and prototype links. Each test sets up a
 * RecordingHost and then a MoxMemoryScope on it, and only afterwards makes script values or reads
 * globals such as gpGlobalGlobalObject and gpRegisteredClasses. Most lookups are compared by
 * address, so they check that the very same value comes back, not merely an equal one.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

TEST(MoxObject, SameBuiltinMethodValueOnEveryRead)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxArray* a = new MoxArray();
    MoxValue* first = a->GetMember("push");
    EXPECT_EQ(a->GetMember("push"), first);
    // A second array answers with the same function value, so it belongs to the method and not to
    // one instance.
    EXPECT_EQ((new MoxArray())->GetMember("push"), first);
    EXPECT_TRUE(first->isNativeFunction());
    EXPECT_EQ(first->getGCRoot(), 1u);
    // A stored property named like a built-in method does not hide it.
    a->GetNativeHash()->Set("push", Int(1));
    EXPECT_EQ(a->GetMember("push"), first);
}

TEST(MoxObject, RegisterClass)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxObject* object = new MoxObject();
    MoxValue* rc = object->GetMember("registerClass");
    ASSERT_NE(rc, nullptr);
    // A native function finds the same registerClass value as a plain object does.
    EXPECT_EQ(MoxNativeFunction::Create([](MoxValue*, int32_t) { return MoxValue::GetUndefined(); })->GetMember("registerClass"), rc);
    MoxObject* ctor = new MoxObject();
    MoxValue* args[] = {Str("Sym"), ctor};
    EXPECT_EQ(MoxCallNative(rc, object, args, 2), MoxBoolean::Get(1));
    ASSERT_NE(gpRegisteredClasses, nullptr);
    // Registered as "Sym" and found as "sym": the registry ignores case.
    EXPECT_EQ(gpRegisteredClasses->Get("sym"), ctor);
    // The count decides, not the array: with 1 passed, the constructor in args[1] is not seen and
    // the call answers false.
    EXPECT_EQ(MoxCallNative(rc, object, args, 1), MoxBoolean::Get(0));
    MoxValue* bad[] = {Int(3), ctor};
    // The name has to be a string; the integer 3 is refused instead of being turned into "3".
    EXPECT_EQ(MoxCallNative(rc, object, bad, 2), MoxBoolean::Get(0));
    MoxValue* remove[] = {Str("Sym"), MoxValue::GetUndefined()};
    // Undefined in place of a constructor removes the entry, and the removal also counts as
    // success.
    EXPECT_EQ(MoxCallNative(rc, object, remove, 2), MoxBoolean::Get(1));
    EXPECT_EQ(gpRegisteredClasses->Get("Sym"), nullptr);
}

TEST(MoxObject, GlobalHoldsTheClassConstructorsAndLeavesExtensionNamesAlone)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    ASSERT_NE(gpGlobalGlobalObject, nullptr);
    MoxValue* object = gpGlobalGlobalObject->GetMember("Object");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isNativeFunction());
    EXPECT_EQ(object->GetNativeHash()->GetPrototype(), gpObjectPrototype);
    MoxValue* date = gpGlobalGlobalObject->GetMember("Date");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->GetNativeHash()->GetProto(), gpObjectPrototype);
    EXPECT_NE(gpMovieClipPrototype, nullptr);
    // Calling a class as a plain function yields undefined.
    EXPECT_EQ(MoxCallNative(object, nullptr, nullptr, 0), MoxValue::GetUndefined());
    // Host extension objects win over globals of the same name.
    MoxObject* ext = new MoxObject(MoxVFT_Object, 8);
    gpGlobalExtensionObject->GetNativeHash()->Set("Host", ext);
    // The store reports success although the read below still finds the extension object.
    EXPECT_TRUE(gpGlobalGlobalObject->SetMember("host", Int(5)));
    EXPECT_EQ(gpGlobalGlobalObject->GetMember("HOST"), ext);
    EXPECT_TRUE(gpGlobalGlobalObject->SetMember("plain", Int(5)));
    EXPECT_EQ(MoxValue::ToInteger(gpGlobalGlobalObject->GetMember("plain")), 5);
}

TEST(MoxObject, ConstructionByClassName)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        const char* name;
        int32_t kind; // 0: not made
    };
    const Case cases[] = {
        {"Object", MoxVFT_Object}, {"anything", MoxVFT_Object}, {"movieclip", MoxVFT_MovieClip},
        {"ARRAY", MoxVFT_Array}, {"string", MoxVFT_StringObject}, {"Date", MoxVFT_Date}, {"dATE", MoxVFT_Date}, {"Sound", MoxVFT_Sound},
    };
    for (const Case& c : cases) {
        MoxValue* v = MoxConstructBuiltin(c.name, 0);
        // A null result maps to 0, so a failed construction shows up as a wrong kind and the
        // remaining cases still run.
        EXPECT_EQ(v ? v->getVtblIndex() : 0, c.kind) << c.name;
    }
}

TEST(MoxObject, InstanceOfFollowsProtoChainAndInterfaces)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxPrototype* base = new MoxPrototype();
    MoxPrototype* derived = new MoxPrototype();
    MoxPrototype* iface = new MoxPrototype();
    Held h1(base), h2(derived), h3(iface);
    // The chain is o, derived, base; iface stays off it and can match only through the interface
    // list.
    derived->GetNativeHash()->SetProto(base);
    MoxObject* o = new MoxObject();
    Held ho(o);
    o->GetNativeHash()->SetProto(derived);
    EXPECT_TRUE(o->IsInstanceOf(derived));
    EXPECT_TRUE(o->IsInstanceOf(base));
    EXPECT_FALSE(o->IsInstanceOf(iface));
    o->SetInterfaces(MakeArray({iface}), 1);
    EXPECT_TRUE(o->IsInstanceOf(iface));
    int32_t count = 0;
    EXPECT_NE(o->GetInterfaces(&count), nullptr);
    EXPECT_EQ(count, 1);
    // A count without a list is reported.
    o->GetNativeHash()->Remove("__interfaces__");
    EXPECT_FALSE(o->IsInstanceOf(iface));
    // The exact list also proves that none of the earlier checks in this test reported anything.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"pTmp != NULL"});
    o->GetNativeHash()->DestroyGCPointers();
    derived->GetNativeHash()->DestroyGCPointers();
}

TEST(MoxObject, PrototypeConstructorLink)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxPrototype* p = new MoxPrototype();
    Held hold(p);
    MoxObject* ctor = new MoxObject();
    EXPECT_TRUE(p->SetMember("__constructor__", ctor));
    EXPECT_EQ(p->GetMember("__constructor__"), ctor);
    EXPECT_EQ(ctor->getRefCount(), 1u);
    // The prototype takes "__constructor__" as a member but refuses this ordinary name.
    EXPECT_FALSE(p->SetMember("other", ctor));
    EXPECT_EQ(p->GetMember("registerClass"), nullptr);
    EXPECT_FALSE(p->IsExtendedClass());
    p->SetExtendedClass(true);
    // Setting the flag leaves the answer false for this prototype, whose constructor is a plain
    // MoxObject.
    EXPECT_FALSE(p->IsExtendedClass());
    p->SetConstructor(nullptr);
}
