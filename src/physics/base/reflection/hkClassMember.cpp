/*
 * Answers questions about one reflected data member: its size, alignment, enum value and type
 * text. Most answers start from a table of type rows indexed by type code; a copy widened to the
 * running program's pointer size is built at compile time, and rows for another pointer size are
 * computed on request. Enums and flags take their size and alignment from the subtype, and structs
 * take theirs from the member's class. getTypeOf and getSubtypeOf go the other way, from type text
 * to codes, matching names against the same table.
 */
#include "physics/base/reflection/hkClassMember.h"

#include <string>

#include "physics/base/reflection/hkClass.h"
#include "physics/base/string/hkString.h"

namespace {

// Rows as a 4-byte-pointer program has them; pointer-sized rows are widened on request.
constexpr hkClassMember::TypeProperties g_rows32[33] = {
    {hkClassMember::TYPE_VOID, "void", -1, -1},
    {hkClassMember::TYPE_BOOL, "hkBool", 1, 1},
    {hkClassMember::TYPE_CHAR, "hkChar", 1, 1},
    {hkClassMember::TYPE_INT8, "hkInt8", 1, 1},
    {hkClassMember::TYPE_UINT8, "hkUint8", 1, 1},
    {hkClassMember::TYPE_INT16, "hkInt16", 2, 2},
    {hkClassMember::TYPE_UINT16, "hkUint16", 2, 2},
    {hkClassMember::TYPE_INT32, "hkInt32", 4, 4},
    {hkClassMember::TYPE_UINT32, "hkUint32", 4, 4},
    {hkClassMember::TYPE_INT64, "hkInt64", 8, 8},
    {hkClassMember::TYPE_UINT64, "hkUint64", 8, 8},
    {hkClassMember::TYPE_REAL, "hkReal", 4, 4},
    {hkClassMember::TYPE_VECTOR4, "hkVector4", 16, 16},
    {hkClassMember::TYPE_QUATERNION, "hkQuaternion", 16, 16},
    {hkClassMember::TYPE_MATRIX3, "hkMatrix3", 48, 16},
    {hkClassMember::TYPE_ROTATION, "hkRotation", 48, 16},
    {hkClassMember::TYPE_QSTRANSFORM, "hkQsTransform", 48, 16},
    {hkClassMember::TYPE_MATRIX4, "hkMatrix4", 64, 16},
    {hkClassMember::TYPE_TRANSFORM, "hkTransform", 64, 16},
    {hkClassMember::TYPE_ZERO, "hkZero", -1, -1},
    {hkClassMember::TYPE_POINTER, "hkPointer", 4, 4},
    {hkClassMember::TYPE_FUNCTIONPOINTER, "hkFunctionPointer", 4, 4},
    {hkClassMember::TYPE_ARRAY, "hkArray", 12, 4},
    {hkClassMember::TYPE_INPLACEARRAY, "hkInplaceArray", -1, -1},
    {hkClassMember::TYPE_ENUM, "hkEnum", -1, -1},
    {hkClassMember::TYPE_STRUCT, "hkStruct", -1, -1},
    {hkClassMember::TYPE_SIMPLEARRAY, "hkSimpleArray", 8, 4},
    {hkClassMember::TYPE_HOMOGENEOUSARRAY, "hkHomogeneousArray", 12, 4},
    {hkClassMember::TYPE_VARIANT, "hkVariant", 8, 4},
    {hkClassMember::TYPE_CSTRING, "char*", 4, 4},
    {hkClassMember::TYPE_ULONG, "hkUlong", 4, 4},
    {hkClassMember::TYPE_FLAGS, "hkFlags", -1, -1},
    {hkClassMember::TYPE_MAX, "hkTypeMax", -1, -1},
};

// Recomputes the pointer-dependent rows for pointers of p bytes. With p = 4 the results equal the
// table's own values; with p = 8 a TYPE_ARRAY row goes from size 12, alignment 4 to size 16,
// alignment 8.
constexpr hkClassMember::TypeProperties widen(hkClassMember::TypeProperties row, int p)
{
    switch (row.m_type) {
    case hkClassMember::TYPE_POINTER:
    case hkClassMember::TYPE_FUNCTIONPOINTER:
    case hkClassMember::TYPE_CSTRING:
    case hkClassMember::TYPE_ULONG:
        row.m_size = int16_t(p);
        break;
    case hkClassMember::TYPE_ARRAY:
        row.m_size = int16_t(p + 8);
        break;
    case hkClassMember::TYPE_SIMPLEARRAY:
        row.m_size = int16_t(p + 4);
        break;
    case hkClassMember::TYPE_HOMOGENEOUSARRAY:
        row.m_size = int16_t(2 * p + 4);
        break;
    case hkClassMember::TYPE_VARIANT:
        row.m_size = int16_t(2 * p);
        break;
    // Rows that do not depend on the pointer size leave here, keeping their table alignment; the
    // assignment after the switch is only for the cases above.
    default:
        return row;
    }
    row.m_align = int16_t(p);
    return row;
}

// Constant-initialised: record layout runs during static initialisation and reads these rows.
struct NativeRows {
    hkClassMember::TypeProperties rows[33];
};

// Must stay usable in a constant expression, since g_native is constexpr; that is what makes the
// rows available before any dynamic initialiser runs.
constexpr NativeRows makeNativeRows()
{
    NativeRows n{};
    for (int i = 0; i < 33; ++i) {
        n.rows[i] = widen(g_rows32[i], int(sizeof(void*)));
    }
    return n;
}

constexpr NativeRows g_native = makeNativeRows();

// Sends a negative code or one above TYPE_MAX to index 32, the closing row, so a corrupt code
// reads size -1 instead of running past the 33 rows.
int clampType(int type)
{
    return (type < 0 || type > hkClassMember::TYPE_MAX) ? hkClassMember::TYPE_MAX : type;
}

} // namespace

// The reference points into a constant table, so it stays valid for the whole run.
const hkClassMember::TypeProperties& hkClassMember::getClassMemberTypeProperties(int type)
{
    return g_native.rows[clampType(type)];
}

// Returned by value because the row is computed for this call. pointerSize is used as given,
// without a check.
hkClassMember::TypeProperties hkClassMember::getClassMemberTypeProperties(int type, int pointerSize)
{
    return widen(g_rows32[clampType(type)], pointerSize);
}

const hkVariant* hkClassMember::getAttribute(const char* name) const
{
    return m_attributes ? m_attributes->getAttribute(name) : nullptr;
}

int hkClassMember::getSizeInBytes() const
{
    // A C-style length of 0 means the member is not an array, so it counts as one element.
    int n = m_cArraySize != 0 ? m_cArraySize : 1;
    switch (m_type) {
    case TYPE_VOID:
    case TYPE_ZERO:
    case TYPE_INPLACEARRAY:
        return -1;
    // The storage width lives in the subtype: an enum of subtype TYPE_INT16 and array length 3
    // takes 6 bytes.
    case TYPE_ENUM:
    case TYPE_FLAGS:
        return n * getClassMemberTypeProperties(m_subtype).m_size;
    case TYPE_STRUCT:
        return m_class ? n * m_class->getObjectSize() : -1;
    default:
        // m_type is a raw byte that may hold a value outside the enum, so it is tested before the
        // table is asked.
        if (m_type >= TYPE_MAX) {
            return -1;
        }
        return n * getClassMemberTypeProperties(m_type).m_size;
    }
}

// The largest member alignment of a struct class, counted down a bounded number of levels so a
// malformed record that contains itself cannot recurse without end.
static int structAlignment(const hkClass* klass, int depth);

// Works with structAlignment as a mutual recursion: a struct member asks for its class's
// alignment, which asks each member in turn. depth grows by one per nested struct.
static int memberAlignment(const hkClassMember& m, int depth)
{
    int k = (m.m_type == hkClassMember::TYPE_ENUM || m.m_type == hkClassMember::TYPE_FLAGS) ? m.m_subtype : m.m_type;
    int a;
    if (k == hkClassMember::TYPE_STRUCT) {
        a = structAlignment(m.m_class, depth + 1);
    } else {
        a = hkClassMember::getClassMemberTypeProperties(k).m_align;
    }
    // The flags can only raise the alignment. A 4-byte real with ALIGN_8 gets 8, a vector with
    // ALIGN_8 keeps 16, and ALIGN_16 wins when both flags are set.
    if (m.m_flags & (hkClassMember::ALIGN_8 | hkClassMember::ALIGN_16)) {
        int b = (m.m_flags & hkClassMember::ALIGN_16) ? 16 : 8;
        if (a < b) {
            a = b;
        }
    }
    return a;
}

static int structAlignment(const hkClass* klass, int depth)
{
    // Starting at 1 means members whose row has alignment -1 never lower the result, and a class
    // without members, a null class or one nested too deep answers 1.
    int a = 1;
    if (!klass || depth > 64) {
        return a;
    }
    for (int i = 0, n = klass->getNumMembers(); i < n; ++i) {
        int b = memberAlignment(klass->getMember(i), depth);
        if (b > a) {
            a = b;
        }
    }
    return a;
}

int hkClassMember::getAlignment() const
{
    return memberAlignment(*this, 0);
}

int hkClassMember::getArrayMemberSize() const
{
    if (m_subtype == TYPE_ENUM || m_subtype == TYPE_FLAGS) {
        return -1;
    }
    // A struct element has no size in the table, so it comes from the class; without a class the
    // answer is -1.
    if (m_subtype == TYPE_STRUCT) {
        return m_class ? m_class->getObjectSize() : -1;
    }
    return getClassMemberTypeProperties(m_subtype).m_size;
}

// The width comes from getSizeInBytes, which multiplies by the array length, so this suits a
// single enum rather than an array of them.
int hkClassMember::getEnumValue(const void* address) const
{
    switch (getSizeInBytes()) {
    case 1:
        return *static_cast<const int8_t*>(address);
    case 2: {
        int16_t v;
        // Copied bytewise, so address need not be aligned for the type.
        std::memcpy(&v, address, 2);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, address, 4);
        return v;
    }
    default:
        return 0;
    }
}

// Keeps only the low bytes that fit and writes nothing for other widths. Storing 200 in one byte
// reads back through getEnumValue as -56, since reading extends the sign.
void hkClassMember::setEnumValue(void* address, int value) const
{
    switch (getSizeInBytes()) {
    case 1:
        *static_cast<int8_t*>(address) = int8_t(value);
        break;
    case 2: {
        int16_t v = int16_t(value);
        std::memcpy(address, &v, 2);
        break;
    }
    case 4: {
        int32_t v = value;
        std::memcpy(address, &v, 4);
        break;
    }
    default:
        break;
    }
}

static std::string formatText(const char* format, const char* a, const char* b = nullptr)
{
    char buffer[512];
    hkStringPrint(buffer, int(sizeof(buffer)), format, a, b);
    return buffer;
}

int hkClassMember::getTypeName(char* buffer, int bufferSize) const
{
    // Fallback names, so a member that lacks its class or enum record still gets printable text.
    const char* className = (m_class && m_class->getName()) ? m_class->getName() : "unknown";
    const char* enumName = (m_enum && m_enum->getName()) ? m_enum->getName() : "unknown";
    std::string text;
    char num[512];
    int t = m_type;
    // Types up to TYPE_ZERO print their table name, with the length added for C-style arrays: a
    // TYPE_REAL of length 4 gives "hkReal[4]".
    if (t <= TYPE_ZERO || t == TYPE_HOMOGENEOUSARRAY || t == TYPE_CSTRING) {
        const char* row = getClassMemberTypeProperties(t).m_name;
        if (m_cArraySize != 0) {
            hkStringPrint(num, int(sizeof(num)), "%s[%i]", row, int(m_cArraySize));
            text = num;
        } else {
            text = row;
        }
    } else if (t == TYPE_POINTER) {
        if (m_class) {
            // The class decides before the subtype does: a pointer with a class prints that
            // class's name even when its subtype says otherwise.
            text = formatText("struct %s*", className);
        } else if (m_subtype == TYPE_CHAR) {
            text = "char*";
        } else {
            text = "void*";
        }
    } else if (t == TYPE_ARRAY || t == TYPE_SIMPLEARRAY) {
        const char* container = t == TYPE_ARRAY ? "hkArray" : "hkSimpleArray";
        int s = m_subtype;
        if (s < TYPE_POINTER || s == TYPE_CSTRING) {
            text = formatText("%s&lt;%s&gt;", container, getClassMemberTypeProperties(s).m_name);
        } else if (s == TYPE_POINTER) {
            text = m_class ? formatText("%s&lt;%s*&gt;", container, className) : formatText("%s&lt;void*&gt;", container);
        } else if (s == TYPE_STRUCT) {
            text = formatText("%s&lt;struct %s&gt;", container, className);
        } else if (s == TYPE_VARIANT) {
            text = formatText("%s&lt;struct hkVariant&gt;", container);
        }
    } else if (t == TYPE_ENUM) {
        text = formatText("enum %s", enumName);
    } else if (t == TYPE_FLAGS) {
        text = formatText("flags %s", enumName);
    } else if (t == TYPE_STRUCT) {
        if (m_cArraySize != 0) {
            hkStringPrint(num, int(sizeof(num)), "struct %s[%i]", className, int(m_cArraySize));
            text = num;
        } else {
            text = formatText("struct %s", className);
        }
    }
    // The copy is optional: a null buffer or a size of 0 still returns the length, so a caller can
    // measure first. Types that no branch handles give an empty text and length 0.
    if (buffer && bufferSize > 0) {
        hkStringCopyN(buffer, text.c_str(), bufferSize);
    }
    return int(text.size());
}

// The order of the tests matters, as the prefixes are tried before the general rules. An unknown
// name answers TYPE_VOID, the same as "void".
hkClassMember::Type hkClassMember::getTypeOf(const char* name)
{
    if (hkStringCompareN(name, "enum ", 5) == 0) {
        return TYPE_ENUM;
    }
    if (hkStringCompareN(name, "flags ", 6) == 0) {
        return TYPE_FLAGS;
    }
    if (hkStringCompareN(name, "hkArray<", 8) == 0) {
        return TYPE_ARRAY;
    }
    if (hkStringCompareN(name, "hkSimpleArray<", 14) == 0) {
        return TYPE_SIMPLEARRAY;
    }
    // Has to come before the trailing-star test, which would otherwise report "char*" as
    // TYPE_POINTER.
    if (hkStringCompareN(name, "char*", 5) == 0) {
        return TYPE_CSTRING;
    }
    int len = hkStringLength(name);
    const char* lastStar = hkStringFindLastChar(name, '*');
    if (len > 0 && lastStar == name + len - 1) {
        return TYPE_POINTER;
    }
    // Cutting at the bracket lets an array name match its element's row: "hkReal[4]" becomes
    // "hkReal" and answers TYPE_REAL.
    std::string base(name);
    size_t bracket = base.find('[');
    if (bracket != std::string::npos) {
        base.resize(bracket);
    }
    // Row order equals type code, so the index is the answer. The closing row is left out and its
    // name is not recognised.
    for (int i = 0; i < TYPE_MAX; ++i) {
        if (base == g_rows32[i].m_name) {
            return Type(i);
        }
    }
    return TYPE_VOID;
}

// The result is a type code for container names and a length for bracketed ones, so the caller
// must know from getTypeOf which it holds. "hkArray<hkReal>" gives TYPE_REAL, "hkReal[4]" gives 4.
int hkClassMember::getSubtypeOf(const char* name)
{
    int prefix = 0;
    if (hkStringCompareN(name, "hkArray<", 8) == 0) {
        prefix = 8;
    } else if (hkStringCompareN(name, "hkSimpleArray<", 14) == 0) {
        prefix = 14;
    }
    if (prefix) {
        std::string inner(name + prefix);
        if (!inner.empty()) {
            // Drops the closing '>' of the outer container only, so a nested
            // "hkArray<hkArray<hkReal>>" leaves "hkArray<hkReal>" and answers TYPE_ARRAY.
            inner.pop_back();
        }
        return getTypeOf(inner.c_str());
    }
    const char* open = hkStringFindChar(name, '[');
    if (open) {
        std::string digits(open + 1);
        size_t close = digits.find(']');
        if (close != std::string::npos) {
            digits.resize(close);
        }
        return int(hkStringToInt(digits.c_str()));
    }
    return TYPE_VOID;
}
