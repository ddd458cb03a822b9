// The class-record source writer: header and body text of a class list.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClassSourceWriter.h"

using namespace physics_test;
using M = hkClassMember;

namespace {

// Both helpers expect a return of 0, the success code, and build the string from begin() and
// getSize(), so the comparison covers exactly the characters written and needs no terminator in
// the array.
std::string header(const hkClass* const* list, const char* guard)
{
    hkArray<char> text;
    hkOstream out(text);
    EXPECT_EQ(hkClassSourceWriter::writeClassHeader(out, guard, list, "Registry"), 0);
    return std::string(text.begin(), text.getSize());
}

std::string body(const hkClass* const* list)
{
    hkArray<char> text;
    hkOstream out(text);
    EXPECT_EQ(hkClassSourceWriter::writeClassBody(out, list, "Inc.h", "Registry"), 0);
    return std::string(text.begin(), text.getSize());
}

bool has(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

} // namespace

TEST(ClassSourceWriter, HeaderDeclaresEachClassOnceWithItsSignature)
{
    ScopedThreadMemory tm;
    // The same class is listed twice to check that the header declares it once. The nullptr entry
    // ends the list.
    const hkClass* list[] = {&hkpSphereShapeClass, &hkpSphereShapeClass, nullptr};
    std::string h = header(list, "GUARD_H");
    // rfind with position 0 can only match at index 0, so this is a prefix test: the guard and the
    // include must be the very first output.
    EXPECT_EQ(h.rfind("#ifndef GUARD_H\r\n#define GUARD_H\r\n\r\n#include <Common/Base/Reflection/hkClass.h>\r\n", 0), 0u);
    EXPECT_TRUE(has(h, "namespace hkRudar550r1Classes\r\n{\r\n\textern const char VersionString[];\r\n"));
    char line[128];
    // The expected line takes the signature from the class itself, printed as eight hex digits, so
    // the test holds no fixed signature value.
    std::snprintf(line, sizeof(line), "\textern hkClass hkpSphereShapeClass; /* 0x%08x */\r\n", hkpSphereShapeClass.getSignature());
    EXPECT_TRUE(has(h, line));
    // First and last match at the same index means exactly one occurrence. The check before it is
    // needed, since two failed searches would also compare equal.
    EXPECT_EQ(h.find(line), h.rfind(line));
    EXPECT_TRUE(has(h, "} // namespace hkRudar550r1Classes\r\n#endif // GUARD_H\r\n"));

    hkArray<char> text;
    hkOstream out(text);
    // A call with null arguments must return 1 and write nothing. Both failing calls share one
    // stream, so the size check after them covers the two together.
    EXPECT_EQ(hkClassSourceWriter::writeClassHeader(out, nullptr, nullptr, "R"), 1);
    EXPECT_EQ(hkClassSourceWriter::writeClassBody(out, list, nullptr, nullptr), 1);
    EXPECT_EQ(text.getSize(), 0);
}

TEST(ClassSourceWriter, BodyDefinesListedClassesWithDefaultsAndEnums)
{
    ScopedThreadMemory tm;
    const hkClass* list[] = {&hkpCylinderShapeClass, &hkpCylinderShapeClass, nullptr};
    std::string b = body(list);
    EXPECT_EQ(b.rfind("#include <Inc.h>\r\n", 0), 0u);
    // The parent is not listed: declared, referenced, never defined.
    EXPECT_TRUE(has(b, "\textern hkClass hkpConvexShapeClass; /* 0x"));
    // A definition starts with a tab and hkClass, while a declaration has extern in between, so
    // this search can't match the declaration found above.
    EXPECT_FALSE(has(b, "\thkClass hkpConvexShapeClass(\r\n"));
    EXPECT_TRUE(has(b, "\thkClass hkpCylinderShapeClass(\r\n\t\t\"hkpCylinderShape\",\r\n\t\t&hkpConvexShapeClass,\r\n\t\t0,\r\n"));
    EXPECT_EQ(b.find("\thkClass hkpCylinderShapeClass("), b.rfind("\thkClass hkpCylinderShapeClass("));
    // The default value and the offset lines belong together: the 0.8 is stored in a struct of
    // defaults, and the offset table points at the field through HK_OFFSET_OF.
    EXPECT_TRUE(has(b, "0.800000f,"));
    EXPECT_TRUE(has(b, "HK_OFFSET_OF(hkpCylinderShape_DefaultStruct,m_cylBaseRadiusFactorForHeightFieldCollisions),"));
    EXPECT_TRUE(has(b, "\t\t\thkReal m_cylBaseRadiusFactorForHeightFieldCollisions;\r\n"));
    EXPECT_TRUE(has(b, "\tstatic const hkInternalClassEnumItem hkpCylinderShapeVertexIdEncodingEnumItems[] =\r\n"));
    EXPECT_TRUE(has(b, "\t\t{ \"cylRadius\", HK_NULL, HK_NULL, hkClassMember::TYPE_REAL, hkClassMember::TYPE_VOID, 0, 0, 0, HK_NULL },\r\n"));
    // The table of classes keeps the duplicate entry of the list and ends with HK_NULL, although
    // the class is defined only once.
    EXPECT_TRUE(has(b, "\t\t&hkpCylinderShapeClass,\r\n\t\t&hkpCylinderShapeClass,\r\n\t\tHK_NULL\r\n"));
    EXPECT_TRUE(has(b, "\tconst hkStaticClassNameRegistry Registry(Classes, ClassVersion, VersionString);\r\n"));

    // With no parent, enums, members or defaults, the pointers must come out as HK_NULL and the
    // counts as 0, with no reference to a table that was never written.
    hkClass empty("Empty", nullptr, 4, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    const hkClass* emptyList[] = {&empty, nullptr};
    EXPECT_TRUE(has(body(emptyList), "\t\tHK_NULL,\r\n\t\t0,\r\n\t\tHK_NULL,\r\n\t\t0,\r\n\t\tHK_NULL\r\n\t);\r\n"));
}

TEST(ClassSourceWriter, SharedAndForeignEnumsAreWrittenOnce)
{
    ScopedThreadMemory tm;
    // Both classes point at the same declared[0], which Owner declares, while foreign belongs to
    // neither class's enum list. The first must be written under its owner's name, the second
    // without a class prefix.
    static const hkClassEnum::Item items[] = {{0, "A"}, {1, "B"}};
    static const hkClassEnum declared[] = {{"Mode", items, 2, nullptr, 0}};
    static const hkClassEnum foreign = {"Foreign", items, 2, nullptr, 0};
    hkClassMember ownerMembers[] = {{"m", nullptr, &declared[0], M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 0, nullptr}};
    hkClass owner("Owner", nullptr, 4, nullptr, 0, declared, 1, ownerMembers, 1, nullptr);
    hkClassMember userMembers[] = {{"m", nullptr, &declared[0], M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 0, nullptr},
                                   {"f", nullptr, &foreign, M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 1, nullptr}};
    hkClass user("User", nullptr, 4, nullptr, 0, nullptr, 0, userMembers, 2, nullptr);
    const hkClass* list[] = {&owner, &user, nullptr};
    std::string b = body(list);
    const std::string table = "\tstatic const hkInternalClassEnumItem OwnerModeEnumItems[] =";
    EXPECT_TRUE(has(b, table));
    EXPECT_EQ(b.find(table), b.rfind(table));
    EXPECT_TRUE(has(b, "\textern const hkClassEnum* OwnerModeEnum = reinterpret_cast<const hkClassEnum*>(&OwnerEnums[0]);\r\n"));
    // The semicolon right after the name separates this plain declaration from the initialised
    // definition checked above.
    EXPECT_TRUE(has(b, "\textern const hkClassEnum* OwnerModeEnum;\r\n"));
    EXPECT_TRUE(has(b, "\t\t{ \"m\", HK_NULL, OwnerModeEnum, hkClassMember::TYPE_ENUM, hkClassMember::TYPE_UINT8, 0, 0, 0, HK_NULL },\r\n"));
    EXPECT_TRUE(has(b, "\tstatic const hkInternalClassEnumItem ForeignEnumItems[] =\r\n"));
    EXPECT_TRUE(has(b, "\textern const hkClassEnum* ForeignEnum = reinterpret_cast<const hkClassEnum*>(&Enums[0]);\r\n"));
}
