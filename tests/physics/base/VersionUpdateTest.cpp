// The generic update of one version step: renamed classes, objects copied into a new layout (the
// pointers to them follow), defaults filled in place within the object's memory, removed objects
// (pointers to them cleared), variants rebound to the target version's classes, version functions
// seeing both forms; a class with no counterpart in the target version refuses the step whole.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBindingClassNameRegistry.h"
#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/serialize/hkPackfileReader.h"
#include "physics/base/serialize/hkVersionRegistry.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;
using M = hkClassMember;
using Action = hkVersionRegistry::ClassAction;
using Description = hkVersionRegistry::UpdateDescription;
using Rename = hkRenamedClassNameRegistry::Rename;

namespace {

hkClassMember versionMember(const char* name, int type, int subtype = 0, const hkClass* klass = nullptr)
{
    return hkClassMember{name, klass, nullptr, uint8_t(type), uint8_t(subtype), 0, 0, 0xFFFF, nullptr};
}

void layOut(hkClass& klass)
{
    hkStructureLayout::LayoutDoneMap done;
    hkStructureLayout().computeMemberOffsetsInplace(klass, done);
}

// Widget {a, b} becomes Widget {a, c = 7, b}: a new layout, copied.
struct OldWidget {
    int32_t a;
    float b;
};
struct NewWidget {
    int32_t a;
    int32_t c;
    float b;
};
// Pad {x, spare} becomes Pad {x, y = 9}: the same size, defaults filled in place.
// Small {x} becomes Small {x, y = 9}: the default lies beyond the object's memory.
struct Defaults2 {
    int32_t offsets[2];
    int32_t value;
};
struct Defaults3 {
    int32_t offsets[3];
    int32_t value;
};
const Defaults3 g_widgetDefaults = {{-1, int32_t(offsetof(Defaults3, value)), -1}, 7};
const Defaults2 g_padDefaults = {{-1, int32_t(offsetof(Defaults2, value))}, 9};

// Holder {widget pointer, junk pointer, variant}: reaches the others.
struct WidgetHolder {
    void* widget;
    void* junk;
    hkVariant v;
};

struct Classes {
    hkClassMember oldWidgetMembers[2] = {versionMember("a", M::TYPE_INT32), versionMember("b", M::TYPE_REAL)};
    hkClass oldWidget{"Widget", nullptr, 0, nullptr, 0, nullptr, 0, oldWidgetMembers, 2, nullptr};
    hkClassMember newWidgetMembers[3] = {versionMember("a", M::TYPE_INT32), versionMember("c", M::TYPE_INT32),
                                         versionMember("b", M::TYPE_REAL)};
    hkClass newWidget{"Widget", nullptr, 0, nullptr, 0, nullptr, 0, newWidgetMembers, 3, &g_widgetDefaults};

    hkClassMember oldPadMembers[2] = {versionMember("x", M::TYPE_INT32), versionMember("spare", M::TYPE_INT32)};
    hkClass oldPad{"Pad", nullptr, 0, nullptr, 0, nullptr, 0, oldPadMembers, 2, nullptr};
    hkClassMember newPadMembers[2] = {versionMember("x", M::TYPE_INT32), versionMember("y", M::TYPE_INT32)};
    hkClass newPad{"Pad", nullptr, 0, nullptr, 0, nullptr, 0, newPadMembers, 2, &g_padDefaults};

    hkClassMember oldSmallMembers[1] = {versionMember("x", M::TYPE_INT32)};
    hkClass oldSmall{"Small", nullptr, 0, nullptr, 0, nullptr, 0, oldSmallMembers, 1, nullptr};
    hkClassMember newSmallMembers[2] = {versionMember("x", M::TYPE_INT32), versionMember("y", M::TYPE_INT32)};
    hkClass newSmall{"Small", nullptr, 0, nullptr, 0, nullptr, 0, newSmallMembers, 2, &g_padDefaults};

    hkClassMember junkMembers[1] = {versionMember("x", M::TYPE_INT32)};
    hkClass junk{"Junk", nullptr, 0, nullptr, 0, nullptr, 0, junkMembers, 1, nullptr};
    hkClass oldName{"OldName", nullptr, 0, nullptr, 0, nullptr, 0, junkMembers, 1, nullptr};
    hkClass newName{"NewName", nullptr, 0, nullptr, 0, nullptr, 0, junkMembers, 1, nullptr};
    hkClass oldThing{"Thing", nullptr, 0, nullptr, 0, nullptr, 0, junkMembers, 1, nullptr};
    hkClass newThing{"Thing", nullptr, 0, nullptr, 0, nullptr, 0, junkMembers, 1, nullptr};

    hkClassMember holderMembers[3] = {versionMember("widget", M::TYPE_POINTER, M::TYPE_STRUCT, &oldWidget),
                                      versionMember("junk", M::TYPE_POINTER, M::TYPE_STRUCT, &junk),
                                      versionMember("v", M::TYPE_VARIANT)};
    hkClass holder{"Holder", nullptr, 0, nullptr, 0, nullptr, 0, holderMembers, 3, nullptr};

    hkDynamicClassNameRegistry target{"v2"};

    Classes()
    {
        for (hkClass* k : {&oldWidget, &newWidget, &oldPad, &newPad, &oldSmall, &newSmall, &junk, &oldName, &newName,
                           &oldThing, &newThing, &holder}) {
            layOut(*k);
        }
        for (const hkClass* k : {&newWidget, &newPad, &newSmall, &newName, &newThing, &holder}) {
            target.registerClass(k);
        }
    }
};

struct Call {
    void* oldObject;
    const hkClass* oldClass;
    void* newObject;
    const hkClass* newClass;
};
std::vector<Call> g_calls;
void recordCall(hkVariant& before, hkVariant& after, hkObjectUpdateTracker&)
{
    g_calls.push_back({before.m_object, before.m_class, after.m_object, after.m_class});
}

struct Tracker {
    hkPackfileObjectUpdateTracker* tracker;
    Tracker()
    {
        auto* data = hkCreateObject<hkPackfileData>();
        tracker = hkCreateObject<hkPackfileObjectUpdateTracker>(data);
        data->removeReference();
    }
    ~Tracker() { tracker->removeReference(); }
    const char* finishOf(void* object) const { return tracker->m_finish.getWithDefault(object, nullptr); }
};

} // namespace

TEST(VersionUpdate, GenericStepUpdatesEveryKindOfObject)
{
    ScopedThreadMemory tm;
    Classes c;
    Tracker t;
    OldWidget widget{-3, 2.5f};
    int32_t pad[2] = {11, 12};
    int32_t small[2] = {21, 0x5a5a5a5a}; // the second word lies outside the object
    int32_t junk = 5;
    int32_t renamedObject = 6;
    int32_t thing = 7;
    WidgetHolder holder{nullptr, nullptr, {&thing, &c.oldThing}};
    t.tracker->notePointer(&widget, &holder.widget);
    t.tracker->notePointer(&junk, &holder.junk);
    for (void* o : {static_cast<void*>(&widget), static_cast<void*>(pad), static_cast<void*>(small),
                    static_cast<void*>(&junk), static_cast<void*>(&renamedObject), static_cast<void*>(&holder)}) {
        t.tracker->noteFinish(o, "as stored");
    }

    Action actions[] = {
        {-1, -1, hkVersionRegistry::VERSION_COPY, "Widget", &recordCall},
        {-1, -1, hkVersionRegistry::VERSION_DEFAULTS_IN_PLACE, "Pad", nullptr},
        {-1, -1, hkVersionRegistry::VERSION_DEFAULTS_IN_PLACE, "Small", nullptr},
        {-1, -1, hkVersionRegistry::VERSION_REMOVE, "Junk", &recordCall},
        {-1, -1, hkVersionRegistry::VERSION_LAYOUT_KEPT | hkVersionRegistry::VERSION_VARIANT, "Holder", &recordCall},
        {0, 0, 0, nullptr, nullptr},
    };
    const Rename renames[] = {{"OldName", "NewName"}, {nullptr, nullptr}};
    Description description{renames, actions, nullptr, nullptr};

    hkArray<hkVariant> objects;
    objects.pushBack({&widget, &c.oldWidget});
    objects.pushBack({pad, &c.oldPad});
    objects.pushBack({small, &c.oldSmall});
    objects.pushBack({&junk, &c.junk});
    objects.pushBack({&renamedObject, &c.oldName});
    objects.pushBack({&holder, &c.holder});
    g_calls.clear();
    ASSERT_EQ(hkVersionUtil::genericUpdate(objects, *t.tracker, description, c.target), HK_SUCCESS);

    // the widget is copied into the new layout and the holder's pointer follows it
    ASSERT_NE(holder.widget, nullptr);
    ASSERT_NE(holder.widget, &widget);
    NewWidget copy;
    std::memcpy(&copy, holder.widget, sizeof(copy));
    EXPECT_EQ(copy.a, -3);
    EXPECT_EQ(copy.c, 7);
    EXPECT_EQ(copy.b, 2.5f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(holder.widget) % 16, 0u);
    EXPECT_STREQ(t.finishOf(holder.widget), "Widget");
    EXPECT_EQ(t.finishOf(&widget), nullptr);
    // defaults in place, never past the object's own memory
    EXPECT_EQ(pad[0], 11);
    EXPECT_EQ(pad[1], 9);
    EXPECT_EQ(small[0], 21);
    EXPECT_EQ(small[1], 0x5a5a5a5a);
    EXPECT_STREQ(t.finishOf(pad), "Pad");
    // removed: pointers to it cleared, no finish
    EXPECT_EQ(holder.junk, nullptr);
    EXPECT_EQ(t.finishOf(&junk), nullptr);
    // renamed without an action: the target version's class and finish name
    EXPECT_STREQ(t.finishOf(&renamedObject), "NewName");
    // the variant names the target version's class of the same name
    EXPECT_EQ(holder.v.m_object, &thing);
    EXPECT_EQ(holder.v.m_class, &c.newThing);

    // the array: every object in its new form, the removed one taken out (the last moved in)
    ASSERT_EQ(objects.getSize(), 5);
    const hkVariant expected[] = {{holder.widget, &c.newWidget}, {pad, &c.newPad}, {small, &c.newSmall},
                                  {&holder, &c.holder}, {&renamedObject, &c.newName}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(objects[i].m_object, expected[i].m_object) << i;
        EXPECT_EQ(objects[i].m_class, expected[i].m_class) << i;
    }
    // version functions see the old and the new pair; removed objects get none
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].oldObject, &widget);
    EXPECT_EQ(g_calls[0].oldClass, &c.oldWidget);
    EXPECT_EQ(g_calls[0].newObject, holder.widget);
    EXPECT_EQ(g_calls[0].newClass, &c.newWidget);
    EXPECT_EQ(g_calls[1].oldObject, &holder);
    EXPECT_EQ(g_calls[1].newObject, &holder);
}

// Actions apply to subclasses without their own; a later description's table is searched first.
TEST(VersionUpdate, ActionsAreFoundThroughAncestorsAndChainedDescriptions)
{
    ScopedThreadMemory tm;
    Classes c;
    hkClass derived{"Derived", &c.junk, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    layOut(derived);
    Action first[] = {{-1, -1, hkVersionRegistry::VERSION_LAYOUT_KEPT, "Junk", nullptr},
                            {-1, -1, hkVersionRegistry::VERSION_COPY, "Pad", nullptr},
                            {0, 0, 0, nullptr, nullptr}};
    Action second[] = {{-1, -1, hkVersionRegistry::VERSION_REMOVE, "Pad", nullptr}, {0, 0, 0, nullptr, nullptr}};
    Description later{nullptr, second, nullptr, nullptr};
    Description description{nullptr, first, nullptr, &later};
    hkArray<hkVariant> objects;
    int32_t x[2] = {};
    objects.pushBack({x, &derived});
    objects.pushBack({x, &c.oldWidget});
    objects.pushBack({x, &c.oldPad});
    objects.pushBack({x, &c.junk});
    hkArray<int> indices;
    hkArray<const Action*> found;
    hkVersionUtil::collectObjectsWithActions(description, objects, indices, found);
    ASSERT_EQ(indices.getSize(), 3);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(found[0], &first[0]);
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(found[1], &second[0]);
    EXPECT_EQ(indices[2], 3);
    EXPECT_EQ(found[2], &first[0]);
}

// A class to update that the target version does not have refuses the step before anything
// changes.
TEST(VersionUpdate, MissingTargetClassChangesNothing)
{
    ScopedThreadMemory tm;
    Classes c;
    Tracker t;
    int32_t pad[2] = {1, 2};
    OldWidget lost{4, 5.0f};
    Action actions[] = {{-1, -1, hkVersionRegistry::VERSION_DEFAULTS_IN_PLACE, "Pad", nullptr},
                              {-1, -1, hkVersionRegistry::VERSION_COPY, "Lost", nullptr},
                              {0, 0, 0, nullptr, nullptr}};
    hkClass lostClass{"Lost", nullptr, 0, nullptr, 0, nullptr, 0, c.oldWidgetMembers, 2, nullptr};
    layOut(lostClass);
    Description description{nullptr, actions, nullptr, nullptr};
    hkArray<hkVariant> objects;
    objects.pushBack({pad, &c.oldPad});
    objects.pushBack({&lost, &lostClass});
    ScopedErrorHandler errors;
    EXPECT_EQ(hkVersionUtil::genericUpdate(objects, *t.tracker, description, c.target), HK_FAILURE);
    EXPECT_EQ(pad[1], 2);
    EXPECT_EQ(objects[0].m_class, &c.oldPad);
    EXPECT_EQ(objects[1].m_class, &lostClass);
}

TEST(VersionUpdate, CopyMemberValueNeedsBothMembers)
{
    ScopedThreadMemory tm;
    Classes c;
    OldWidget from{42, 1.5f};
    NewWidget to{0, 0, 0.0f};
    const hkVariant a{&from, &c.oldWidget};
    const hkVariant b{&to, &c.newWidget};
    hkVersionUtil::copyMemberValue(a, "a", b, "c");
    hkVersionUtil::copyMemberValue(a, "missing", b, "a");
    hkVersionUtil::copyMemberValue(a, "b", b, "b");
    EXPECT_EQ(to.c, 42);
    EXPECT_EQ(to.a, 0);
    EXPECT_EQ(to.b, 1.5f);
}

// A class asked for by its old name is copied from the following version's class of its new
// name, together with every class it reaches, under their old names: pointers and structs name
// the copies (a class pointing at itself points at its copy), enums and defaults are the
// copies' own, and the copies are laid out like the originals.
TEST(VersionUpdate, OldNamesBindToCopiesOfTheFollowingVersionsClasses)
{
    ScopedThreadMemory tm;
    static const hkClassEnum::Item items[] = {{1, "ONE"}, {2, "TWO"}};
    static const hkClassEnum partEnums[] = {{"Mode", items, 2, nullptr, 0}};
    hkClassMember partMembers[] = {versionMember("x", M::TYPE_INT32),
                                   versionMember("mode", M::TYPE_ENUM, M::TYPE_INT8)};
    partMembers[1].m_enum = &partEnums[0];
    hkClass part{"Part", nullptr, 0, nullptr, 0, partEnums, 1, partMembers, 2, nullptr};
    hkClass thing{"NewThing", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
    hkClassMember thingMembers[] = {versionMember("part", M::TYPE_POINTER, M::TYPE_STRUCT, &part),
                                    versionMember("inner", M::TYPE_STRUCT, 0, &part),
                                    versionMember("self", M::TYPE_POINTER, M::TYPE_STRUCT, &thing),
                                    versionMember("mode", M::TYPE_ENUM, M::TYPE_INT16),
                                    versionMember("value", M::TYPE_INT32)};
    thingMembers[3].m_enum = &partEnums[0];
    struct ThingDefaults {
        int32_t offsets[5];
        int32_t value;
    };
    static const ThingDefaults defaults = {{-1, -1, -1, -1, int32_t(offsetof(ThingDefaults, value))}, 5};
    thing.m_declaredMembers = thingMembers;
    thing.m_numDeclaredMembers = 5;
    thing.m_defaults = &defaults;
    layOut(part);
    layOut(thing);
    hkDynamicClassNameRegistry next{"v2"};
    next.registerClass(&part);
    next.registerClass(&thing);
    const Rename renames[] = {{"OldThing", "NewThing"}, {nullptr, nullptr}};
    hkBindingClassNameRegistry binding(renames, &next);

    EXPECT_EQ(binding.getClassByNameLocal("OldThing"), nullptr);
    EXPECT_EQ(binding.getClassByName("Unknown"), nullptr);
    const hkClass* old = binding.getClassByName("OldThing");
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old, &thing);
    EXPECT_STREQ(old->getName(), "OldThing");
    EXPECT_EQ(binding.getClassByNameLocal("OldThing"), old);
    EXPECT_EQ(binding.getClassByName("OldThing"), old);
    EXPECT_EQ(old->getObjectSize(), thing.getObjectSize());

    const hkClass* oldPart = binding.getClassByNameLocal("Part");
    ASSERT_NE(oldPart, nullptr);
    EXPECT_NE(oldPart, &part);
    EXPECT_EQ(oldPart->getObjectSize(), part.getObjectSize());
    ASSERT_EQ(old->getNumDeclaredMembers(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(old->getDeclaredMember(i).getName(), thingMembers[i].getName());
        EXPECT_NE(old->getDeclaredMember(i).getName(), thingMembers[i].getName()); // a copy of the text
        EXPECT_EQ(old->getDeclaredMember(i).m_offset, thingMembers[i].m_offset) << i;
    }
    EXPECT_EQ(old->getDeclaredMember(0).getClass(), oldPart);
    EXPECT_EQ(old->getDeclaredMember(1).getClass(), oldPart);
    EXPECT_EQ(old->getDeclaredMember(2).getClass(), old);
    // an enum declared by the class itself is its copy's; one declared elsewhere gets a copy
    ASSERT_EQ(oldPart->getNumDeclaredEnums(), 1);
    EXPECT_EQ(oldPart->getDeclaredMember(1).m_enum, &oldPart->getDeclaredEnum(0));
    const hkClassEnum* foreign = old->getDeclaredMember(3).m_enum;
    ASSERT_NE(foreign, nullptr);
    EXPECT_NE(foreign, &partEnums[0]);
    for (const hkClassEnum* e : {foreign, &oldPart->getDeclaredEnum(0)}) {
        EXPECT_STREQ(e->getName(), "Mode");
        ASSERT_EQ(e->getNumItems(), 2);
        EXPECT_EQ(e->getItem(1).getValue(), 2);
        EXPECT_STREQ(e->getItem(1).getName(), "TWO");
    }
    // the default is the copy's own
    const void* value = old->getDefaultAddress(4);
    ASSERT_NE(value, nullptr);
    EXPECT_NE(value, &defaults.value);
    int32_t v;
    std::memcpy(&v, value, 4);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(old->getDefaultAddress(0), nullptr);
}

// The version registry presents an older version's classes through the renames of the steps
// from it to the current version; a version without a path has none.
TEST(VersionUpdate, VersionRegistryPresentsOlderVersionsClasses)
{
    ScopedThreadMemory tm;
    const Rename renames[] = {{"OldSphere", "hkpSphereShape"}, {nullptr, nullptr}};
    Description description{renames, nullptr, nullptr, nullptr};
    const hkVersionRegistry::Updater step{"v4", hkVersionUtil::getCurrentVersion(), &description, nullptr};
    const hkVersionRegistry::Updater earlier{"v3", "v4", nullptr, nullptr};
    hkVersionRegistry r;
    r.registerUpdater(&step);
    r.registerUpdater(&earlier);
    const hkClassNameRegistry* current = r.getClassNameRegistry(hkVersionUtil::getCurrentVersion());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getClassByName("hkpSphereShape"), &hkpSphereShapeClass);
    EXPECT_EQ(r.getClassNameRegistry("v9"), nullptr);
    for (const char* version : {"v3", "v4"}) {
        hkClassNameRegistry* classes = r.getClassNameRegistry(version);
        ASSERT_NE(classes, nullptr) << version;
        EXPECT_STREQ(classes->getName(), version);
        EXPECT_EQ(r.getClassNameRegistry(version), classes);
        const hkClass* old = classes->getClassByName("OldSphere");
        ASSERT_NE(old, nullptr) << version;
        EXPECT_STREQ(old->getName(), "OldSphere");
        EXPECT_EQ(old->getObjectSize(), hkpSphereShapeClass.getObjectSize()) << version;
        EXPECT_EQ(old->getNumMembers(), hkpSphereShapeClass.getNumMembers()) << version;
    }
}

// A version's class list joins that version's registry with every class it reaches; descriptions
// registered for a step bring their renames to the older version and their new classes to the
// newer one, get their signatures computed, and are linked once after the step's own.
TEST(VersionUpdate, StaticClassesAndDescriptionsJoinTheirVersions)
{
    ScopedThreadMemory tm;
    hkClassMember cogMembers[] = {versionMember("teeth", M::TYPE_INT32)};
    hkClass cog{"Cog", nullptr, 0, nullptr, 0, nullptr, 0, cogMembers, 1, nullptr};
    hkClassMember gizmoMembers[] = {versionMember("cog", M::TYPE_POINTER, M::TYPE_STRUCT, &cog),
                                    versionMember("x", M::TYPE_REAL)};
    hkClass gizmo{"Gizmo", nullptr, 0, nullptr, 0, nullptr, 0, gizmoMembers, 2, nullptr};
    hkClass extraClass{"Extra", nullptr, 0, nullptr, 0, nullptr, 0, cogMembers, 1, nullptr};
    for (hkClass* k : {&cog, &gizmo, &extraClass}) {
        layOut(*k);
    }
    Description own{nullptr, nullptr, nullptr, nullptr};
    const hkVersionRegistry::Updater oneTwo{"v1", "v2", &own, nullptr};
    const hkVersionRegistry::Updater twoCurrent{"v2", hkVersionUtil::getCurrentVersion(), nullptr, nullptr};
    const hkVersionRegistry::Updater bare{"v0", "v1", nullptr, nullptr};
    hkVersionRegistry r;
    r.registerUpdater(&oneTwo);
    r.registerUpdater(&twoCurrent);
    r.registerUpdater(&bare);

    hkDynamicClassNameRegistry list{"v2"};
    list.registerClass(&gizmo);
    hkDynamicClassNameRegistry nowhere{"v9"};
    EXPECT_EQ(r.registerStaticClasses(nowhere), HK_FAILURE);
    ASSERT_EQ(r.registerStaticClasses(list), HK_SUCCESS);
    auto* v2 = dynamic_cast<hkBindingClassNameRegistry*>(r.getClassNameRegistry("v2"));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->getClassByNameLocal("Gizmo"), &gizmo);
    EXPECT_EQ(v2->getClassByNameLocal("Cog"), &cog); // reached from the list's class

    hkDynamicClassNameRegistry newClasses{"v2"};
    newClasses.registerClass(&extraClass);
    const Rename renames[] = {{"OldGizmo", "Gizmo"}, {nullptr, nullptr}};
    Action actions[] = {{-1, -1, hkVersionRegistry::VERSION_COPY, "OldGizmo", nullptr},
                        {7, -1, hkVersionRegistry::VERSION_COPY, "Gizmo", nullptr},
                        {0, 0, 0, nullptr, nullptr}};
    Description extra{renames, actions, &newClasses, nullptr};
    EXPECT_EQ(r.registerUpdateDescriptions(&extra, "v9", "v2"), HK_FAILURE);
    EXPECT_EQ(r.registerUpdateDescriptions(&extra, "v0", "v1"), HK_FAILURE); // no description to join
    EXPECT_EQ(own.next, nullptr);
    ASSERT_EQ(r.registerUpdateDescriptions(&extra, "v1", "v2"), HK_SUCCESS);
    EXPECT_EQ(own.next, &extra);
    EXPECT_EQ(v2->getClassByNameLocal("Extra"), &extraClass);
    const hkClass* old = r.getClassNameRegistry("v1")->getClassByName("OldGizmo");
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->getName(), "OldGizmo");
    EXPECT_EQ(uint32_t(actions[0].oldSignature), old->getSignature());
    EXPECT_EQ(uint32_t(actions[0].newSignature), gizmo.getSignature());
    EXPECT_EQ(actions[1].oldSignature, 7); // given signatures stay
    EXPECT_EQ(uint32_t(actions[1].newSignature), gizmo.getSignature());
    // registered again: linked once, no cycle
    ASSERT_EQ(r.registerUpdateDescriptions(&extra, "v1", "v2"), HK_SUCCESS);
    EXPECT_EQ(own.next, &extra);
    EXPECT_EQ(extra.next, nullptr);
}
