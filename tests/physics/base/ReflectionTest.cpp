// Reflection records: inherited numbering, sizes and alignments, defaults, enum look-ups, type
// names and class signatures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkCrc32StreamWriter.h"

using namespace physics_test;
using M = hkClassMember;

namespace {

// Builds a member record from plain ints, narrowing them to the field widths. The class is needed
// for struct types and the enum for enum types; the last field stays null.
hkClassMember placedMember(const char* name, int type, int subtype = 0, int cArray = 0, int flags = 0, int offset = 0,
                           const hkClass* klass = nullptr, const hkClassEnum* e = nullptr)
{
    return hkClassMember{name, klass, e, uint8_t(type), uint8_t(subtype), int16_t(cArray), uint16_t(flags),
                         uint16_t(offset), nullptr};
}

const hkClassEnum::Item g_flagItems[] = {{0, "FLAGS_NONE"}, {128, "ALIGN_8"}, {256, "ALIGN_16"}};
const hkClassEnum g_flagEnum = {"FlagValues", g_flagItems, 3, nullptr, 0};
const hkClassEnum::Item g_typeItems[] = {{0, "TYPE_VOID"}, {1, "TYPE_BOOL"}, {2, "TYPE_CHAR"}, {3, "TYPE_INT8"}};
const hkClassEnum g_typeEnum = {"Type", g_typeItems, 4, nullptr, 0};

// root (vtable) <- middle <- leaf, with members a | b, c | d.
const hkClassMember g_rootMembers[] = {placedMember("a", M::TYPE_INT32, 0, 0, 0, 8)};
// The 1 after the null pointer is the interface count, and it is what makes hasVtable true here
// and in the derived classes. Array lengths are passed apart from the arrays, so a changed table
// needs its count changed too.
hkClass g_root("Root", nullptr, 16, nullptr, 1, &g_flagEnum, 1, g_rootMembers, 1, nullptr);
const hkClassMember g_middleMembers[] = {placedMember("b", M::TYPE_REAL, 0, 0, 0, 12),
                                         placedMember("c", M::TYPE_VECTOR4, 0, 0, 0, 16)};
hkClass g_middle("Middle", &g_root, 32, nullptr, 0, &g_typeEnum, 1, g_middleMembers, 2, nullptr);
// For an enum member the subtype gives the storage width, here one byte, while the enum record
// supplies the names.
const hkClassMember g_leafMembers[] = {placedMember("d", M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 32, nullptr, &g_typeEnum)};
hkClass g_leaf("Leaf", &g_middle, 48, nullptr, 0, nullptr, 0, g_leafMembers, 1, nullptr);

} // namespace

TEST(Reflection, InheritedNumberingPutsTheRootFirst)
{
    // Numbering adds up the ancestors first: 1 from Root, 2 from Middle, 1 from Leaf. So "c",
    // second in Middle, has index 1 + 1 = 2.
    EXPECT_EQ(g_leaf.getNumMembers(), 4);
    EXPECT_STREQ(g_leaf.getMember(0).getName(), "a");
    EXPECT_STREQ(g_leaf.getMember(1).getName(), "b");
    EXPECT_STREQ(g_leaf.getMember(2).getName(), "c");
    EXPECT_STREQ(g_leaf.getMember(3).getName(), "d");
    EXPECT_EQ(g_leaf.getMemberIndexByName("c"), 2);
    // Member names are matched with case, unlike enum item names in getValueOfName.
    EXPECT_EQ(g_leaf.getMemberIndexByName("C"), -1);
    EXPECT_EQ(g_leaf.getMemberByName("zz"), nullptr);
    // Enums are numbered the same way: one from Root, one from Middle and none from Leaf, with
    // Root's at index 0.
    EXPECT_EQ(g_leaf.getNumEnums(), 2);
    EXPECT_STREQ(g_leaf.getEnum(0).getName(), "FlagValues");
    EXPECT_EQ(g_leaf.getEnumByName("Type"), &g_typeEnum);
    // The depth counts the class itself: Leaf, Middle, Root.
    EXPECT_EQ(g_leaf.getInheritanceDepth(), 3);
    EXPECT_EQ(g_leaf.getNumInterfaces(), 1);
    EXPECT_TRUE(g_leaf.hasVtable());
    // Asked of the ancestor with the descendant as argument. A class counts as its own superclass.
    EXPECT_TRUE(g_root.isSuperClass(g_leaf));
    EXPECT_TRUE(g_leaf.isSuperClass(g_leaf));
    EXPECT_FALSE(g_leaf.isSuperClass(g_root));
    hkClass plain("Plain", nullptr, 4, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_FALSE(plain.hasVtable());
    EXPECT_EQ(plain.getDescribedVersion(), 0);
}

TEST(Reflection, SizesAndAlignmentsFollowTheTypeTable)
{
    // The struct's alignment of 16 is derived from this vector member, as the struct row with two
    // elements shows: size 2 * 16 = 32, alignment 16.
    const hkClassMember vecMember[] = {placedMember("v", M::TYPE_VECTOR4)};
    hkClass withVector("WithVector", nullptr, 16, nullptr, 0, nullptr, 0, vecMember, 1, nullptr);
    // A C array multiplies the size but not the alignment, so four int32 give 16 and 4. Alignment
    // flags raise the alignment and leave the size, and with both flags set the larger wins. A
    // result of -1 means no size is known, as for TYPE_ZERO, TYPE_INPLACEARRAY and the unlisted
    // number 40.
    struct Case {
        hkClassMember m;
        int size;
        int align;
    } cases[] = {
        {placedMember("x", M::TYPE_INT32, 0, 4), 16, 4},
        {placedMember("x", M::TYPE_ENUM, M::TYPE_UINT8), 1, 1},
        {placedMember("x", M::TYPE_ZERO, M::TYPE_INT32), -1, -1},
        {placedMember("x", M::TYPE_VECTOR4), 16, 16},
        {placedMember("x", M::TYPE_INT32, 0, 0, M::ALIGN_16), 4, 16},
        {placedMember("x", M::TYPE_BOOL, 0, 0, M::ALIGN_8 | M::ALIGN_16), 1, 16},
        {placedMember("x", M::TYPE_STRUCT, 0, 2, 0, 0, &withVector), 32, 16},
        {placedMember("x", M::TYPE_POINTER, M::TYPE_STRUCT), 8, 8},
        {placedMember("x", M::TYPE_ARRAY, M::TYPE_REAL), 16, 8},
        {placedMember("x", M::TYPE_FLAGS, M::TYPE_UINT16), 2, 2},
        {placedMember("x", M::TYPE_INPLACEARRAY), -1, -1},
        {placedMember("x", 40), -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.getSizeInBytes(), c.size) << int(c.m.m_type);
        EXPECT_EQ(c.m.getAlignment(), c.align) << int(c.m.m_type);
    }
    // Gives the size of one element, not of the array header. A struct element takes it from its
    // class, and an enum element has none, hence -1.
    EXPECT_EQ(placedMember("x", M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 0, &withVector).getArrayMemberSize(), 16);
    EXPECT_EQ(placedMember("x", M::TYPE_ARRAY, M::TYPE_ENUM).getArrayMemberSize(), -1);
    EXPECT_EQ(placedMember("x", M::TYPE_ARRAY, M::TYPE_INT16).getArrayMemberSize(), 2);
}

TEST(Reflection, TypeTableRowsFollowThePointerSize)
{
    // Expected values for 4-byte and 8-byte pointers. Sizes are not padded to the alignment:
    // TYPE_SIMPLEARRAY has size 12 with alignment 8, so code laying out members must round offsets
    // up itself.
    struct Row {
        int type;
        int size4, align4, size8, align8;
    } rows[] = {
        {M::TYPE_POINTER, 4, 4, 8, 8},       {M::TYPE_ARRAY, 12, 4, 16, 8},        {M::TYPE_SIMPLEARRAY, 8, 4, 12, 8},
        {M::TYPE_HOMOGENEOUSARRAY, 12, 4, 20, 8}, {M::TYPE_VARIANT, 8, 4, 16, 8},  {M::TYPE_CSTRING, 4, 4, 8, 8},
        {M::TYPE_ULONG, 4, 4, 8, 8},         {M::TYPE_MATRIX3, 48, 16, 48, 16},    {M::TYPE_INT64, 8, 8, 8, 8},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(M::getClassMemberTypeProperties(r.type, 4).m_size, r.size4);
        EXPECT_EQ(M::getClassMemberTypeProperties(r.type, 4).m_align, r.align4);
        // Without a second argument the 8-byte pointer row is used.
        EXPECT_EQ(M::getClassMemberTypeProperties(r.type).m_size, r.size8);
        EXPECT_EQ(M::getClassMemberTypeProperties(r.type).m_align, r.align8);
    }
    // A type number past the table gives the end row instead of reading outside it.
    EXPECT_STREQ(M::getClassMemberTypeProperties(99).m_name, "hkTypeMax");
}

TEST(Reflection, EnumValuesAreReadSignExtendedBySize)
{
    uint8_t bytes[8];
    // All ones, so a byte that a setter leaves alone can be told from one it wrote.
    std::memset(bytes, 0xFF, sizeof(bytes));
    hkClassMember e8 = placedMember("x", M::TYPE_ENUM, M::TYPE_INT8);
    hkClassMember e16 = placedMember("x", M::TYPE_ENUM, M::TYPE_UINT16);
    hkClassMember e32 = placedMember("x", M::TYPE_ENUM, M::TYPE_UINT32);
    hkClassMember e64 = placedMember("x", M::TYPE_ENUM, M::TYPE_UINT64);
    EXPECT_EQ(e8.getEnumValue(bytes), -1);
    // The value is cut to the 16-bit storage: 0x12345 becomes 0x2345, low byte first, and the
    // third byte keeps 0xFF.
    e16.setEnumValue(bytes, 0x12345);
    EXPECT_EQ(bytes[0], 0x45);
    EXPECT_EQ(bytes[1], 0x23);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(e16.getEnumValue(bytes), 0x2345);
    // Stored as 0xFFFFFFF9 and read back as -7, since reading extends the sign even when the
    // storage type is an unsigned one.
    e32.setEnumValue(bytes, -7);
    EXPECT_EQ(e32.getEnumValue(bytes), -7);
    // 64-bit storage is not supported: reading yields 0 although the bytes are not zero, and the
    // write below leaves the buffer as it was.
    EXPECT_EQ(e64.getEnumValue(bytes), 0);
    e64.setEnumValue(bytes + 4, 1);
    EXPECT_EQ(bytes[4], 0xFF);
}

TEST(Reflection, EnumLookupsAndFlagDecomposition)
{
    // Declared before the array so that it is destroyed after it.
    ScopedThreadMemory tm;
    int v = -1;
    // The look-up by name ignores case, so the lower-case text finds item 3.
    EXPECT_EQ(g_typeEnum.getValueOfName("type_int8", &v), HK_SUCCESS);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(g_typeEnum.getValueOfName("TYPE_NONE", &v), HK_FAILURE);
    const char* name = nullptr;
    EXPECT_EQ(g_typeEnum.getNameOfValue(2, &name), HK_SUCCESS);
    EXPECT_STREQ(name, "TYPE_CHAR");
    EXPECT_EQ(g_typeEnum.getNameOfValue(9, &name), HK_FAILURE);

    hkArray<const char*> bits;
    int leftover = -1;
    // Items are tried from last to first: 0x180 gives up 256, then 128. Nothing remains after
    // that, so the walk stops before the item of value 0.
    EXPECT_EQ(g_flagEnum.decomposeFlags(0x180, bits, leftover), HK_SUCCESS);
    ASSERT_EQ(bits.getSize(), 2);
    EXPECT_STREQ(bits[0], "ALIGN_16");
    EXPECT_STREQ(bits[1], "ALIGN_8");
    EXPECT_EQ(leftover, 0);
    // After 256 and 128 a 1 remains that no item covers, so the call fails and reports it as
    // leftover. The size of 3 checked below also shows that the array is emptied at the start of a
    // call; otherwise it would hold 5.
    EXPECT_EQ(g_flagEnum.decomposeFlags(0x181, bits, leftover), HK_FAILURE);
    EXPECT_EQ(leftover, 1);
    // An item of value 0 is reached only while bits remain.
    EXPECT_EQ(bits.getSize(), 3);
    EXPECT_STREQ(bits[2], "FLAGS_NONE");
}

TEST(Reflection, DefaultsComeFromTheDeclaringClass)
{
    ScopedThreadMemory tm;
    // Layout of a defaults block: one 32-bit byte offset per member, counted from the start of the
    // block, followed by the values. With two members the offsets take 8 bytes, so real lies at 8
    // and enumValue at 12.
    struct Block {
        int32_t offsets[2];
        float real;
        uint8_t enumValue;
    };
    // Offset -1 marks member "n" as having no default. Member "e" finds the byte 0xFE at offset
    // 12.
    static const Block block = {{-1, 12}, 0.0f, 0xFE};
    static const Block block2 = {{8, 12}, 2.5f, 3};
    const hkClassMember members[] = {placedMember("n", M::TYPE_INT32),
                                     placedMember("e", M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 0, nullptr, &g_typeEnum)};
    hkClass base("Base", nullptr, 8, nullptr, 0, nullptr, 0, members, 2, &block);
    const hkClassMember more[] = {placedMember("r", M::TYPE_REAL), placedMember("m", M::TYPE_MATRIX4)};
    hkClass derived("Derived", &base, 96, nullptr, 0, nullptr, 0, more, 2, &block2);

    hkTypedValue v;
    // A return of 1 means there is no default and 0 means one was found.
    EXPECT_EQ(derived.getDefault(0, v), 1);
    // Index 1 belongs to Base, so it is looked up in Base's block although Derived was asked. The
    // byte 0xFE reads as -2 in 8-bit signed storage.
    ASSERT_EQ(derived.getDefault(1, v), 0);
    EXPECT_EQ(v.m_type, M::TYPE_ENUM);
    EXPECT_EQ(v.getEnumValue(), -2);
    EXPECT_EQ(v.getEnum(), &g_typeEnum);
    // Index 2 is Derived's first own member, so it uses entry 0 of block2: offset 8, value 2.5.
    ASSERT_EQ(derived.getDefault(2, v), 0);
    EXPECT_EQ(v.m_type, M::TYPE_REAL);
    float r;
    // Copying the bytes avoids assuming how the value is aligned inside the block.
    std::memcpy(&r, v.m_value, 4);
    EXPECT_EQ(r, 2.5f);

    hkArray<char> out;
    hkArrayStreamWriter writer(&out, hkArrayStreamWriter::ARRAY_BORROW);
    // This overload writes the raw bytes of the default, four for a real. When there is no default
    // it writes nothing, so the size stays at 4 below.
    EXPECT_EQ(derived.getDefault(2, &writer), 0);
    EXPECT_EQ(out.getSize(), 4);
    EXPECT_EQ(derived.getDefault(0, &writer), 1);
    EXPECT_EQ(out.getSize(), 4);
    hkClass noDefaults("None", nullptr, 8, nullptr, 0, nullptr, 0, members, 2, nullptr);
    // A class without a defaults block answers 1, as for a member marked -1.
    EXPECT_EQ(noDefaults.getDefault(1, v), 1);
}

TEST(Reflection, TypeNamesAndTheirParsing)
{
    ScopedThreadMemory tm;
    const hkClassMember vecMember[] = {placedMember("v", M::TYPE_VECTOR4)};
    hkClass shape("hkpShape", nullptr, 16, nullptr, 0, nullptr, 0, vecMember, 1, nullptr);
    // Array names are written with their angle brackets as HTML entities, whereas the parsing
    // checks below take plain brackets. Struct elements keep the word "struct" while pointer
    // elements drop it. Combinations without a name, such as an array of enums or TYPE_ULONG, give
    // empty text.
    struct Case {
        hkClassMember m;
        const char* text;
    } cases[] = {
        {placedMember("x", M::TYPE_INT32), "hkInt32"},
        {placedMember("x", M::TYPE_REAL, 0, 3), "hkReal[3]"},
        {placedMember("x", M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 0, &shape), "struct hkpShape*"},
        {placedMember("x", M::TYPE_POINTER, M::TYPE_CHAR), "char*"},
        {placedMember("x", M::TYPE_POINTER, M::TYPE_VOID), "void*"},
        {placedMember("x", M::TYPE_ARRAY, M::TYPE_REAL), "hkArray&lt;hkReal&gt;"},
        {placedMember("x", M::TYPE_SIMPLEARRAY, M::TYPE_POINTER, 0, 0, 0, &shape), "hkSimpleArray&lt;hkpShape*&gt;"},
        {placedMember("x", M::TYPE_ARRAY, M::TYPE_POINTER), "hkArray&lt;void*&gt;"},
        {placedMember("x", M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 0, &shape), "hkArray&lt;struct hkpShape&gt;"},
        {placedMember("x", M::TYPE_ARRAY, M::TYPE_VARIANT), "hkArray&lt;struct hkVariant&gt;"},
        {placedMember("x", M::TYPE_ARRAY, M::TYPE_ENUM), ""},
        {placedMember("x", M::TYPE_ENUM, M::TYPE_INT8, 0, 0, 0, nullptr, &g_typeEnum), "enum Type"},
        {placedMember("x", M::TYPE_FLAGS, M::TYPE_INT8), "flags unknown"},
        {placedMember("x", M::TYPE_STRUCT, 0, 2, 0, 0, &shape), "struct hkpShape[2]"},
        {placedMember("x", M::TYPE_ULONG), ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filling the buffer first makes a missing terminator visible, above all for the empty
        // names.
        std::memset(buffer, 'z', sizeof(buffer));
        int n = c.m.getTypeName(buffer, int(sizeof(buffer)));
        EXPECT_EQ(n, int(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    char tiny[4];
    // The return value is the full length, 16 for "struct hkpShape*", even when the buffer is too
    // small. The text is then cut and has no terminator, so a caller must compare the result with
    // the buffer size before using it as a string.
    EXPECT_EQ(cases[2].m.getTypeName(tiny, 4), 16);
    EXPECT_EQ(std::string(tiny, 4), "stru");

    EXPECT_EQ(M::getTypeOf("hkInt32[4]"), M::TYPE_INT32);
    EXPECT_EQ(M::getTypeOf("hkpShape*"), M::TYPE_POINTER);
    // Writing and parsing are not exact opposites: a pointer to char is written as "char*" but
    // parses as TYPE_CSTRING.
    EXPECT_EQ(M::getTypeOf("char*"), M::TYPE_CSTRING);
    EXPECT_EQ(M::getTypeOf("enum Foo"), M::TYPE_ENUM);
    EXPECT_EQ(M::getTypeOf("hkArray<hkReal>"), M::TYPE_ARRAY);
    // The name of the table's end row is not accepted as a type. It gives TYPE_VOID, as unknown
    // text does.
    EXPECT_EQ(M::getTypeOf("hkTypeMax"), M::TYPE_VOID);
    EXPECT_EQ(M::getTypeOf("nonsense"), M::TYPE_VOID);
    EXPECT_EQ(M::getSubtypeOf("hkArray<hkReal>"), M::TYPE_REAL);
    EXPECT_EQ(M::getSubtypeOf("hkSimpleArray<hkUint16>"), M::TYPE_UINT16);
    // For a C array the number in brackets is returned, read with C prefixes: 0x10 is 16 and 010
    // is octal 8. Without brackets the result is 0.
    EXPECT_EQ(M::getSubtypeOf("hkInt32[0x10]"), 16);
    EXPECT_EQ(M::getSubtypeOf("hkInt32[010]"), 8);
    EXPECT_EQ(M::getSubtypeOf("hkInt32"), 0);
}

namespace {

// Reference CRC over the expected bytes in a single write, compared below with the signatures the
// classes compute.
uint32_t crcOf(const std::vector<uint8_t>& bytes)
{
    hkCrc32StreamWriter crc;
    crc.write(bytes.data(), int(bytes.size()));
    return crc.getCrc();
}

// Strings enter the stream without length or terminator, so neighbouring names run together.
void putText(std::vector<uint8_t>& b, const char* s)
{
    b.insert(b.end(), s, s + std::strlen(s));
}
// Low byte first, whatever the byte order of the machine.
void put16(std::vector<uint8_t>& b, int v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Low half first, so 256 becomes the bytes 0, 1, 0, 0.
void put32(std::vector<uint8_t>& b, int v)
{
    put16(b, v);
    put16(b, v >> 16);
}

} // namespace

TEST(Reflection, SignatureBytesAreTheDocumentedStream)
{
    ScopedThreadMemory tm;
    // An enum stored in 8 bits, a struct member, and an ignored member.
    const hkClassMember inner[] = {placedMember("i", M::TYPE_INT16)};
    hkClass innerClass("Inner", nullptr, 2, nullptr, 0, nullptr, 0, inner, 1, nullptr);
    const hkClassMember members[] = {
        placedMember("e", M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 0, nullptr, &g_flagEnum),
        placedMember("s", M::TYPE_STRUCT, 0, 2, 0, 4, &innerClass),
        placedMember("z", M::TYPE_POINTER, M::TYPE_CHAR, 0, M::SERIALIZE_IGNORED, 8),
    };
    hkClass klass("Outer", nullptr, 16, nullptr, 1, &g_flagEnum, 1, members, 3, nullptr);

    // An enum's stream is its name, then name and 32-bit value per item, then the item count at
    // the end.
    std::vector<uint8_t> enumBytes;
    putText(enumBytes, "FlagValues");
    putText(enumBytes, "FLAGS_NONE");
    put32(enumBytes, 0);
    putText(enumBytes, "ALIGN_8");
    put32(enumBytes, 128);
    putText(enumBytes, "ALIGN_16");
    put32(enumBytes, 256);
    put32(enumBytes, 3);
    EXPECT_EQ(g_flagEnum.getSignature(), crcOf(enumBytes));

    std::vector<uint8_t> b;
    // A class starts with its interface count, then its enums and their number, then its members
    // and their number. The class name is not part of the stream: neither "Outer" nor "Inner" is
    // put in.
    put32(b, 1);
    b.insert(b.end(), enumBytes.begin(), enumBytes.end());
    put32(b, 1);
    // e: storage 8 bits becomes flag bit 8, subtype 0.
    b.insert(b.end(), enumBytes.begin(), enumBytes.end());
    // A plain member is its name and four 16-bit values: type, subtype, array count and flags. The
    // records it refers to, here the enum, come before its name.
    putText(b, "e");
    put16(b, M::TYPE_ENUM);
    put16(b, 0);
    put16(b, 0);
    put16(b, 8);
    // s: the struct's own bytes first.
    put32(b, 0);
    put32(b, 0);
    putText(b, "i");
    put16(b, M::TYPE_INT16);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    put32(b, 1);
    putText(b, "s");
    put16(b, M::TYPE_STRUCT);
    put16(b, 0);
    put16(b, 2);
    put16(b, 0);
    // z: ignored, written in the older zero form with its subtype kept as the extra value.
    putText(b, "z");
    // Five values instead of four: the type becomes TYPE_ZERO, the real type moves into the second
    // place and the subtype follows. The ignored flag itself is not written.
    put16(b, M::TYPE_ZERO);
    put16(b, M::TYPE_POINTER);
    put16(b, M::TYPE_CHAR);
    put16(b, 0);
    put16(b, 0);
    // The ignored member still counts, so the total is 3.
    put32(b, 3);

    hkArray<char> written;
    hkArrayStreamWriter writer(&written, hkArrayStreamWriter::ARRAY_BORROW);
    klass.writeSignature(&writer);
    // Must stop the test on a mismatch, since the comparison below reads b.size() bytes from both
    // buffers.
    ASSERT_EQ(written.getSize(), int(b.size()));
    EXPECT_EQ(std::memcmp(written.begin(), b.data(), b.size()), 0);
    // Outer has no parent, so its full signature covers just these bytes.
    EXPECT_EQ(klass.getSignature(), crcOf(b));
}

TEST(Reflection, SignaturesIgnoreOffsetsAndFollowNamesStorageAndIgnoredFlags)
{
    ScopedThreadMemory tm;
    // Signs a throwaway two-member class in which just the second member varies, so a difference
    // in the result comes from that member.
    auto sig = [](hkClassMember m) {
        hkClassMember ms[] = {placedMember("first", M::TYPE_INT32), m};
        hkClass k("K", nullptr, 16, nullptr, 0, nullptr, 0, ms, 2, nullptr);
        return k.getSignature();
    };
    uint32_t base = sig(placedMember("x", M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 4, nullptr, &g_typeEnum));
    // The offset moves from 4 to 12 without changing the signature. The name, storage width and
    // ignored flag below do change it.
    EXPECT_EQ(sig(placedMember("x", M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 12, nullptr, &g_typeEnum)), base);
    EXPECT_NE(sig(placedMember("y", M::TYPE_ENUM, M::TYPE_UINT8, 0, 0, 4, nullptr, &g_typeEnum)), base);
    EXPECT_NE(sig(placedMember("x", M::TYPE_ENUM, M::TYPE_UINT16, 0, 0, 4, nullptr, &g_typeEnum)), base);
    EXPECT_NE(sig(placedMember("x", M::TYPE_ENUM, M::TYPE_UINT8, 0, M::SERIALIZE_IGNORED, 4, nullptr, &g_typeEnum)),
              base);

    // Local signatures cover one class; full ones continue over the ancestors in one CRC.
    hkArray<char> bytes;
    hkArrayStreamWriter w(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    g_leaf.writeSignature(&w);
    // Has to run while the buffer holds Leaf's bytes alone, because the writes below append to the
    // same array.
    EXPECT_EQ(g_leaf.getSignature(hkClass::SIGNATURE_LOCAL), [&] {
        hkCrc32StreamWriter c;
        c.write(bytes.begin(), bytes.getSize());
        return c.getCrc();
    }());
    // The order is class first, then parent, then root. A CRC depends on byte order, so writing
    // the root first would not match the full signature.
    g_middle.writeSignature(&w);
    g_root.writeSignature(&w);
    hkCrc32StreamWriter all;
    all.write(bytes.begin(), bytes.getSize());
    EXPECT_EQ(g_leaf.getSignature(), all.getCrc());
    EXPECT_NE(g_leaf.getSignature(), g_leaf.getSignature(hkClass::SIGNATURE_LOCAL));
}

TEST(Reflection, ReflectedMembersAddressObjects)
{
    struct Inner {
        int16_t i;
    };
    struct Outer {
        int32_t a;
        float r[3];
        Inner s;
    } object = {7, {1, 2, 3}, {5}};
    const hkClassMember innerMembers[] = {placedMember("i", M::TYPE_INT16, 0, 0, 0, 0)};
    hkClass inner("Inner", nullptr, 2, nullptr, 0, nullptr, 0, innerMembers, 1, nullptr);
    // offsetof keeps the records in step with the padding the compiler puts into the local
    // structs.
    const hkClassMember members[] = {placedMember("a", M::TYPE_INT32, 0, 0, 0, offsetof(Outer, a)),
                                     placedMember("r", M::TYPE_REAL, 0, 3, 0, offsetof(Outer, r)),
                                     placedMember("s", M::TYPE_STRUCT, 0, 0, 0, offsetof(Outer, s), &inner)};
    hkClass outer("Outer", nullptr, sizeof(Outer), nullptr, 0, nullptr, 0, members, 3, nullptr);
    // Refers to the object without copying it, so the write through asReal(1) below shows up in
    // object.r[1].
    hkReflectedObject ro(&object, &outer);
    EXPECT_EQ(ro.member("a").asInt32(), 7);
    EXPECT_EQ(ro.member("r").asReal(2), 3.0f);
    ro.member("r").asReal(1) = 9.0f;
    EXPECT_EQ(object.r[1], 9.0f);
    EXPECT_EQ(ro.member("s").member("i").asInt16(), 5);
    EXPECT_EQ(ro.member("s").asObject().getClass(), &inner);
    // A failed look-up gives a member that is not ok, both for an unknown name and for asking a
    // plain int for members. Chained calls can therefore be checked once at the end.
    EXPECT_FALSE(ro.member("missing").isOk());
    EXPECT_FALSE(ro.member("a").member("i").isOk());
}
