/*
 * Turns reflection records into source text built up in strings and sent to the stream in a single
 * write at the end. The header path emits extern lines only. The body path runs in stages: it
 * gives every enum of the listed classes an identifier, sets up a separate table for enums no
 * listed class declares, then lets ClassWriter walk the classes depth first. The identifiers must
 * be complete before that walk, because member rows look them up. ClassWriter keeps extern lines
 * and definitions in separate buffers, so the final text can declare each class before a table
 * takes its address.
 */
#include "physics/base/reflection/hkClassSourceWriter.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/string/hkString.h"

namespace {

// The attribute lets the compiler check the arguments against the format string, which matters as
// the PRI macros and the int casts below must match exactly.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    va_list a;
    va_start(a, fmt);
    char small[512];
    va_list b;
    // The first vsnprintf uses up its argument list, so the second pass needs a copy taken
    // beforehand.
    va_copy(b, a);
    const int n = std::vsnprintf(small, sizeof(small), fmt, a);
    va_end(a);
    std::string s;
    // A result of 511 characters still fits beside its terminator; 512 or more takes the second
    // pass. A negative result, an encoding error, leaves the string empty.
    if (n >= 0 && n < int(sizeof(small))) {
        s.assign(small, size_t(n));
    } else if (n >= 0) {
        // One extra byte makes room for the terminator that vsnprintf writes; the second resize
        // drops it again.
        s.resize(size_t(n) + 1);
        std::vsnprintf(&s[0], s.size(), fmt, b);
        s.resize(size_t(n));
    }
    va_end(b);
    return s;
}

// "Rudar-5.5.0-r1" without "Rudar", "-" and ".": 550r1.
std::string versionWord()
{
    std::string v = "Rudar-5.5.0-r1";
    for (const char* cut : {"Rudar", "-", "."}) {
        // Each search starts again from the front after an erase, so every occurrence goes:
        // "-5.5.0-r1" loses both dashes before the dots are cut.
        for (size_t at; (at = v.find(cut)) != std::string::npos;) {
            v.erase(at, std::string(cut).size());
        }
    }
    return v;
}

// The class must already have a usable name, since the emitted variable is that name followed by
// "Class". The signature goes into a comment, padded to eight hex digits.
std::string externLine(const hkClass& k)
{
    return format("\textern hkClass %sClass; /* 0x%08" PRIx32 " */\r\n", k.getName(), k.getSignature());
}

// Leaves the namespace open; both writers close it themselves with the same versionWord.
std::string preamble(const char* registryName)
{
    std::string s = "#include <Common/Base/Reflection/hkClass.h>\r\n#include <Common/Base/Reflection/hkInternalClassMember.h>\r\n"
                    "\r\n#include <Common/Compat/hkRudarAllClasses.h>\r\n\r\n";
    s += format("namespace hkRudar%sClasses\r\n{\r\n", versionWord().c_str());
    // A const object at namespace scope has internal linkage unless declared extern first. This
    // declaration is what makes the registry defined at the end of the body visible to other
    // translation units.
    s += format("\textern const char VersionString[];\r\n\textern const int ClassVersion;\r\n"
                "\textern const hkStaticClassNameRegistry %s;\r\n",
                registryName);
    s += "\r\n";
    return s;
}

const char* typeName(int type)
{
    // Looked up on the first call only and kept for later ones. Without the enum every type reads
    // as TYPE_VOID.
    static const hkClassEnum* typeEnum = hkClassMemberClass.getEnumByName("Type");
    const char* name = "TYPE_VOID";
    if (typeEnum) {
        typeEnum->getNameOfValue(type, &name);
    }
    return name;
}

// The id becomes the array's prefix and has to match the one used in the enum row that points at
// it. An item with value 3 and name "A" becomes the row {3, "A"}.
std::string itemTable(const hkClassEnum& e, const std::string& id)
{
    std::string s = format("\tstatic const hkInternalClassEnumItem %sEnumItems[] =\r\n\t{\r\n", id.c_str());
    for (int i = 0; i < e.m_numItems; ++i) {
        s += format("\t\t{%d, \"%s\"},\r\n", e.m_items[i].m_value, e.m_items[i].m_name);
    }
    s += "\t};\r\n";
    return s;
}

std::string reals(const uint8_t* v, int n)
{
    std::string s = "{";
    for (int i = 0; i < n; ++i) {
        float f;
        // Copying the bytes avoids any alignment demand on v. The caller must provide 4 * n
        // readable bytes.
        std::memcpy(&f, v + 4 * i, 4);
        // A fixed six decimals are printed, so 0.5 comes out as 0.500000f.
        s += format("%ff", double(f));
        if (i + 1 < n) {
            s += ", ";
        }
    }
    return s + "}";
}

std::string valueText(int type, const uint8_t* v)
{
    // The argument only selects the type; its value is overwritten with sizeof(x) bytes from v.
    auto get = [v](auto x) {
        std::memcpy(&x, v, sizeof(x));
        return x;
    };
    switch (type) {
    case hkClassMember::TYPE_BOOL: return get(uint8_t()) ? "true" : "false";
    case hkClassMember::TYPE_CHAR: return format("'%c'", get(char()));
    case hkClassMember::TYPE_INT8: return format("%i", int(get(int8_t())));
    case hkClassMember::TYPE_INT16: return format("%i", int(get(int16_t())));
    case hkClassMember::TYPE_INT32: return format("%i", int(get(int32_t())));
    case hkClassMember::TYPE_UINT8: return format("%u", unsigned(get(uint8_t())));
    case hkClassMember::TYPE_UINT16: return format("%u", unsigned(get(uint16_t())));
    case hkClassMember::TYPE_UINT32: return format("%u", unsigned(get(uint32_t())));
    case hkClassMember::TYPE_ULONG: return format("%" PRIuPTR, get(uintptr_t()));
    case hkClassMember::TYPE_INT64: return format("%" PRIi64, get(int64_t()));
    case hkClassMember::TYPE_UINT64: return format("%" PRIu64, get(uint64_t()));
    case hkClassMember::TYPE_REAL: return format("%ff", double(get(float())));
    // The counts 4, 12 and 16 equal the array lengths of the typedefs that defaultBlock writes, so
    // each brace list fills its field exactly.
    case hkClassMember::TYPE_VECTOR4:
    case hkClassMember::TYPE_QUATERNION: return reals(v, 4);
    case hkClassMember::TYPE_MATRIX3:
    case hkClassMember::TYPE_ROTATION:
    case hkClassMember::TYPE_QSTRANSFORM: return reals(v, 12);
    case hkClassMember::TYPE_MATRIX4:
    case hkClassMember::TYPE_TRANSFORM: return reals(v, 16);
    default: return "";
    }
}

std::string defaultTypeName(const hkClassMember& m)
{
    int t = m.m_type;
    // An enum or flags member is stored as the integer type named by its subtype, so the field
    // takes that type. defaultBlock picks the value's format by the same rule.
    if (t == hkClassMember::TYPE_ENUM || t == hkClassMember::TYPE_FLAGS) {
        return hkClassMember::getClassMemberTypeProperties(m.m_subtype).m_name;
    }
    // The underscore leads to the typedefs inside the generated struct, which make plain arrays of
    // the vector and matrix types so that brace lists can initialise them. The range tests here
    // and below depend on the numeric order of the type constants.
    if (t == hkClassMember::TYPE_BOOL || (t >= hkClassMember::TYPE_VECTOR4 && t <= hkClassMember::TYPE_TRANSFORM)) {
        return std::string("_") + hkClassMember::getClassMemberTypeProperties(t).m_name;
    }
    if ((t >= hkClassMember::TYPE_CHAR && t <= hkClassMember::TYPE_REAL) || t == hkClassMember::TYPE_ULONG) {
        return hkClassMember::getClassMemberTypeProperties(t).m_name;
    }
    return "";
}

// State for one body. The caller fills listed, enumIds and writtenEnums before the first call to
// write; externs and definitions hold the result afterwards.
struct ClassWriter {
    // Classes that receive a full definition. Others that are reached get an extern line and
    // nothing more.
    std::vector<const hkClass*> listed;
    std::string externs;
    std::string definitions;
    // Keyed by the enum's address. The value is the prefix of the generated names: class name plus
    // enum name for a declared enum, the bare enum name for a foreign one.
    std::map<const hkClassEnum*, std::string> enumIds;
    std::set<std::string> writtenEnums;
    // Holds names, not addresses, so two records with one name produce one extern line.
    std::set<std::string> visited;

    bool isListed(const hkClass* k) const
    {
        for (const hkClass* c : listed) {
            if (c == k) {
                return true;
            }
        }
        return false;
    }

    // The class's own text stays in a local string until the end, so the parent and member classes
    // reached on the way finish their definitions ahead of it and never land in the middle of its
    // tables.
    void write(const hkClass& k)
    {
        // Marked before any recursion. A class with a member of its own type, or two classes that
        // refer to each other, would otherwise recurse without end.
        if (!visited.insert(k.getName()).second) {
            return;
        }
        // Comes before the listed test because a listed class may name an unlisted one as parent
        // or member, and "&...Class" needs a declaration.
        externs += externLine(k);
        if (!isListed(&k)) {
            return;
        }
        if (k.getParent()) {
            write(*k.getParent());
        }
        const char* name = k.getName();
        // These stay as they are for a class without enums, members or defaults, so the
        // constructor call has the same number of arguments in each case.
        std::string enumRef = "HK_NULL", memberRef = "HK_NULL", defaultRef = "HK_NULL", memberCount = "0";
        std::string text;
        if (k.m_numDeclaredEnums > 0) {
            enumRef = format("reinterpret_cast<const hkClassEnum*>(%sEnums)", name);
            // Three buffers filled in one loop: the enum rows name the item arrays and the
            // pointers name the enum array, so they must be emitted in that order.
            std::string items, enums = format("\tstatic const hkInternalClassEnum %sEnums[] =\r\n\t{\r\n", name), pointers;
            for (int i = 0; i < k.m_numDeclaredEnums; ++i) {
                const hkClassEnum& e = k.m_declaredEnums[i];
                const std::string& id = enumIds[&e];
                if (!writtenEnums.insert(id).second) {
                    continue;
                }
                items += itemTable(e, id);
                enums += format("\t\t{\"%s\", %sEnumItems, %d, HK_NULL, %d },\r\n", e.m_name, id.c_str(), e.m_numItems,
                                int(e.m_flags));
                pointers += format("\textern const hkClassEnum* %sEnum = reinterpret_cast<const hkClassEnum*>(&%sEnums[%d]);\r\n",
                                   id.c_str(), name, i);
            }
            enums += "\t};\r\n";
            text = items + enums + pointers;
        }
        std::vector<int> withDefault;
        if (k.m_numDeclaredMembers > 0) {
            memberRef = format("reinterpret_cast<const hkClassMember*>(%sClass_Members)", name);
            // The count is emitted as a sizeof expression, leaving the compiler of the output to
            // derive it from the table.
            memberCount = format("int(sizeof(%sClass_Members)/sizeof(hkInternalClassMember))", name);
            text += format("\tstatic hkInternalClassMember %sClass_Members[] =\r\n\t{\r\n", name);
            for (int i = 0; i < k.m_numDeclaredMembers; ++i) {
                const hkClassMember& m = k.m_declaredMembers[i];
                hkTypedValue v;
                // The lookup by name is needed because i counts declared members only, while
                // getDefault takes the index that getMemberIndexByName gives. A zero result means
                // the member has a default.
                if (k.getDefault(k.getMemberIndexByName(m.m_name), v) == 0) {
                    // Indices are added in ascending order, which the matching in defaultBlock
                    // depends on.
                    withDefault.push_back(i);
                }
                std::string classRef = "HK_NULL", memberEnumRef = "HK_NULL";
                if (m.m_class) {
                    classRef = format("&%sClass", m.m_class->getName());
                    write(*m.m_class);
                }
                if (m.m_enum) {
                    // The entry exists already: writeClassBody registers the enums of all members
                    // of listed classes before calling write.
                    memberEnumRef = format("%sEnum", enumIds[m.m_enum].c_str());
                }
                text += format("\t\t{ \"%s\", %s, %s, hkClassMember::%s, hkClassMember::%s, %d, %d, 0, HK_NULL },\r\n",
                               m.m_name, classRef.c_str(), memberEnumRef.c_str(), typeName(m.m_type), typeName(m.m_subtype),
                               int(m.m_cArraySize), int(m.m_flags));
            }
            text += "\t};\r\n";
            if (!withDefault.empty()) {
                defaultRef = format("&%s_Default", name);
                text += defaultBlock(k, withDefault);
            }
        }
        // The temporaries whose c_str() is passed here live until the end of the full expression,
        // so the pointers hold for the whole call.
        text += format("\thkClass %sClass(\r\n\t\t\"%s\",\r\n\t\t%s,\r\n\t\t0,\r\n\t\t%s,\r\n\t\t%d,\r\n\t\t%s,\r\n\t\t%d,\r\n"
                       "\t\t%s,\r\n\t\t%s,\r\n\t\t%s\r\n\t);\r\n",
                       name, name, k.getParent() ? format("&%sClass", k.getParent()->getName()).c_str() : "HK_NULL",
                       "HK_NULL", k.m_numImplementedInterfaces, enumRef.c_str(), k.m_numDeclaredEnums, memberRef.c_str(),
                       memberCount.c_str(), defaultRef.c_str());
        definitions += text;
    }

    // Builds a struct with an offset table followed by one field for each member that has a
    // default. With three declared members and a default on the second alone, the offsets read -1,
    // HK_OFFSET_OF(...), -1 and a single value follows.
    std::string defaultBlock(const hkClass& k, const std::vector<int>& withDefault)
    {
        const char* name = k.getName();
        std::string lines;
        // Fields are declared in the order of withDefault, and the values below are gathered in
        // that same order; the initialiser is positional, so the two must agree.
        for (int i : withDefault) {
            const hkClassMember& m = k.m_declaredMembers[i];
            lines += format("\t\t\t%s m_%s;\r\n", defaultTypeName(m).c_str(), m.m_name);
        }
        std::string s = "\tnamespace\r\n\t{\r\n";
        s += format("\t\tstruct %s_DefaultStruct\r\n\t\t{\r\n\t\t\tint s_defaultOffsets[%d];\r\n\t\t\ttypedef hkInt8 _hkBool;\r\n"
                    "\t\t\ttypedef hkReal _hkVector4[4];\r\n\t\t\ttypedef hkReal _hkQuaternion[4];\r\n"
                    "\t\t\ttypedef hkReal _hkMatrix3[12];\r\n\t\t\ttypedef hkReal _hkRotation[12];\r\n"
                    "\t\t\ttypedef hkReal _hkQsTransform[12];\r\n\t\t\ttypedef hkReal _hkMatrix4[16];\r\n"
                    "\t\t\ttypedef hkReal _hkTransform[16];\r\n%s\t\t};\r\n",
                    name, k.m_numDeclaredMembers, lines.c_str());
        std::string offsets, values;
        size_t next = 0;
        for (int j = 0; j < k.m_numDeclaredMembers; ++j) {
            const hkClassMember& m = k.m_declaredMembers[j];
            // Walks both sequences together: next moves on only when the current declared member
            // is the next one with a default.
            if (next < withDefault.size() && withDefault[next] == j) {
                ++next;
                offsets += format("HK_OFFSET_OF(%s_DefaultStruct,m_%s),", name, m.m_name);
                hkTypedValue v;
                k.getDefault(k.getMemberIndexByName(m.m_name), v);
                const bool isEnum = m.m_type == hkClassMember::TYPE_ENUM || m.m_type == hkClassMember::TYPE_FLAGS;
                values += valueText(isEnum ? m.m_subtype : m.m_type, v.m_value) + ",";
            } else {
                offsets += "-1,";
            }
        }
        s += format("\t\tconst %s_DefaultStruct %s_Default =\r\n\t\t{\r\n\t\t\t{%s},\r\n\t\t\t%s\r\n\t\t};\r\n", name, name,
                    offsets.c_str(), values.c_str());
        s += "\t}\r\n";
        return s;
    }
};

} // namespace

namespace hkClassSourceWriter {

// The class array ends at its first null pointer. Without a guard name, both the opening and the
// closing guard lines are left out.
int writeClassHeader(hkOstream& out, const char* guardName, const hkClass* const* classes, const char* registryName)
{
    if (!classes || !registryName) {
        return 1;
    }
    std::string s;
    if (guardName) {
        s += format("#ifndef %s\r\n#define %s\r\n", guardName, guardName) + "\r\n";
    }
    s += preamble(registryName);
    std::set<std::string> written;
    for (const hkClass* const* c = classes; *c; ++c) {
        // A repeated name is declared once, at its first place in the list.
        if (written.insert((*c)->getName()).second) {
            s += externLine(**c);
        }
    }
    s += format("} // namespace hkRudar%sClasses\r\n", versionWord().c_str());
    if (guardName) {
        s += format("#endif // %s", guardName) + "\r\n";
    }
    out.write(s.data(), int(s.size()));
    return 0;
}

// The order of the stages matters: number the enums, collect foreign ones, write the classes, then
// join the buffers so that declarations precede their uses.
int writeClassBody(hkOstream& out, const hkClass* const* classes, const char* includeFileName, const char* registryName)
{
    if (!classes || !registryName) {
        return 1;
    }
    std::string s;
    if (includeFileName) {
        s += std::string("#include <") + includeFileName + ">\r\n";
    }
    s += preamble(registryName);
    ClassWriter w;
    for (const hkClass* const* c = classes; *c; ++c) {
        w.listed.push_back(*c);
    }
    std::string enumExterns;
    for (const hkClass* k : w.listed) {
        for (int i = 0; i < k->m_numDeclaredEnums; ++i) {
            const hkClassEnum* e = &k->m_declaredEnums[i];
            // An enum reached twice by address keeps its first identifier and gets one extern
            // line. Enum Kind of class Foo becomes FooKind, declared as FooKindEnum.
            if (!w.enumIds.count(e)) {
                w.enumIds[e] = format("%s%s", k->getName(), e->m_name);
                enumExterns += format("\textern const hkClassEnum* %sEnum;\r\n", w.enumIds[e].c_str());
            }
        }
    }
    // Enums that members use but no listed class declares: a table of their own.
    std::string foreignItems, foreignEntries, foreignPointers;
    int foreignCount = 0;
    for (const hkClass* k : w.listed) {
        for (int i = 0; i < k->m_numDeclaredMembers; ++i) {
            const hkClassEnum* e = k->m_declaredMembers[i].m_enum;
            // Skips declared enums as well as foreign ones that an earlier member has already
            // registered.
            if (!e || w.enumIds.count(e)) {
                continue;
            }
            w.enumIds[e] = e->m_name;
            w.writtenEnums.insert(e->m_name);
            foreignItems += itemTable(*e, e->m_name);
            foreignEntries += format("\t\t{\"%s\", %sEnumItems, %d, HK_NULL, %d },\r\n", e->m_name, e->m_name, e->m_numItems,
                                     int(e->m_flags));
            // The empty prefix makes the array name plain "Enums". The index is the row just
            // added, so the first foreign enum points at &Enums[0].
            foreignPointers += format("\textern const hkClassEnum* %sEnum = reinterpret_cast<const hkClassEnum*>(&%sEnums[%d]);\r\n",
                                      e->m_name, "", foreignCount++);
        }
    }
    // A class already reached as a parent or member of an earlier one returns at once here.
    for (const hkClass* k : w.listed) {
        w.write(*k);
    }
    s += w.externs + "\r\n";
    if (!enumExterns.empty()) {
        s += enumExterns + "\r\n";
    }
    // Foreign enums get no extern lines, so their pointers have to be defined before the member
    // tables that mention them.
    if (foreignCount > 0) {
        s += foreignItems + "\tstatic const hkInternalClassEnum Enums[] =\r\n\t{\r\n" + foreignEntries + "\t};\r\n" +
             foreignPointers;
    }
    s += w.definitions;
    std::string list;
    for (const hkClass* k : w.listed) {
        list += format("\t\t&%sClass,\r\n", k->getName());
    }
    // The class array is closed by HK_NULL, so it is valid even for an empty list. ClassVersion
    // and VersionString are only declared in this text; the program compiling it must define them.
    s += format("\tstatic hkClass* const Classes[] =\r\n\t{\r\n%s\t\tHK_NULL\r\n\t};\r\n\r\n"
                "\tconst hkStaticClassNameRegistry %s(Classes, ClassVersion, VersionString);\r\n",
                list.c_str(), registryName);
    s += format("} // namespace hkRudar%sClasses\r\n", versionWord().c_str());
    out.write(s.data(), int(s.size()));
    return 0;
}

} // namespace hkClassSourceWriter
