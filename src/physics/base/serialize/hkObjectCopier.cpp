/*
 * Writes reflected objects from one memory layout into another and, on top of that, clones a whole
 * object graph into one memory block. copyObject works in two passes: writeBody lays down the
 * fixed-size members with zeros where pointers go, then writeExtras appends what the pointers lead
 * to and records in hkRelocationInfo which slots need filling. Local entries lead to data in the
 * same stream, global ones to other objects that the caller has to write or resolve.
 * copyIntoSingleBlock is such a caller: it copies until no new global target turns up, then
 * patches the slots.
 */
#include "physics/base/serialize/hkObjectCopier.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/stream/hkArchive.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkStreamWriter.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

using Member = hkClassMember;

// A pointer-sized value stored at p by a program whose pointers are size bytes.
uintptr_t readPointer(const void* p, int size)
{
    // memcpy lets p be unaligned. A 4-byte value is zero-extended, so its upper half is 0 on a
    // 64-bit host.
    if (size == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint64_t v;
    std::memcpy(&v, p, 8);
    return uintptr_t(v);
}

int32_t readInt32(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const char* at(const void* base, int64_t offset)
{
    return static_cast<const char*>(base) + offset;
}

// A cArraySize of 0 marks a plain member, not an empty one, so it counts as one element.
int arrayCount(int cArraySize)
{
    return cArraySize != 0 ? cArraySize : 1;
}

// The number of elements both sides have: a source of 4 and a target of 2 give 2, so neither the
// source is read nor the target written past its end.
int minCount(const Member& a, const Member& b)
{
    const int na = arrayCount(a.m_cArraySize);
    const int nb = arrayCount(b.m_cArraySize);
    return na < nb ? na : nb;
}

// The same-named member of the source, when its type (and subtype, except for enums) agrees.
const Member* matchingSource(const hkClass& sourceClass, const Member& m, bool allowSubtypeOfEnum)
{
    const Member* s = sourceClass.getMemberByName(m.m_name);
    if (!s || s->m_type != m.m_type) {
        return nullptr;
    }
    // An enum may change its storage size, because writeBody reads it with the source's size and
    // writes it with the target's. Any other change of subtype, flags included, counts as no
    // match, and writeBody then falls back to the default.
    if (s->m_subtype != m.m_subtype && !(allowSubtypeOfEnum && m.m_type == Member::TYPE_ENUM)) {
        return nullptr;
    }
    return s;
}

void writeZeroBytes(hkOArchive& archive, int n)
{
    // Zeros go out in pieces of at most 64 bytes: n = 150 is written as 64, 64 and 22. A zero or
    // negative n writes nothing.
    static const uint8_t zeros[64] = {};
    while (n > 0) {
        const int k = n < 64 ? n : 64;
        archive.writeBytes(zeros, k);
        n -= k;
    }
}

void writeZeroPointers(hkOArchive& archive, int count, int pointerSize)
{
    writeZeroBytes(archive, count * pointerSize);
}

void writeSized(hkOArchive& archive, int value, int size)
{
    switch (size) {
    case 1: archive.writeInt8(int8_t(value)); break;
    case 2: archive.writeInt16(int16_t(value)); break;
    case 4: archive.writeInt32(value); break;
    // A size without a matching integer write still fills its place with zeros, so the bytes that
    // follow keep their offsets; a negative size writes nothing.
    default: writeZeroBytes(archive, size > 0 ? size : 0); break;
    }
}

// Values are sign-extended: a single byte 0xFF comes back as -1. Sizes other than 1, 2 and 4 read
// as 0.
int readSized(const void* p, int size)
{
    switch (size) {
    case 1: return *reinterpret_cast<const int8_t*>(p);
    case 2: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: return readInt32(p);
    default: return 0;
    }
}

int typeSize(int type)
{
    return hkClassMember::getClassMemberTypeProperties(type).m_size;
}

} // namespace

void hkPadTo16(hkStreamWriter* writer)
{
    static const uint8_t zeros[16] = {};
    const int pos = writer->tell();
    // At position 20 the remainder is 4 and the pad 12; at position 32 the inner result is 16,
    // which the outer mask turns into 0, so an aligned stream gets no extra block.
    const int pad = (16 - (pos & 15)) & 15;
    if (pad) {
        writer->write(zeros, pad);
    }
}

hkObjectCopier::hkObjectCopier(const hkStructureLayout::LayoutRules& source,
                               const hkStructureLayout::LayoutRules& target, int flags)
    : m_source(source), m_target(target), m_flags(flags), m_byteSwap(source.m_littleEndian != target.m_littleEndian)
{
}

hkResult hkObjectCopier::copyObject(const void* source, const hkClass& sourceClass, hkStreamWriter* writer,
                                    const hkClass& targetClass, hkRelocationInfo& relocations)
{
    hkOArchive archive(writer, m_byteSwap);
    // The body must be complete first: writeExtras appends at the writer's position, while its
    // fixups refer back to slots counted from start.
    const int start = writeBody(source, sourceClass, archive, targetClass);
    hkPadTo16(writer);
    writeExtras(source, sourceClass, archive, targetClass, start, relocations, 0);
    hkPadTo16(writer);
    // Only the archive's state decides the result; a member type reported through hkError does not
    // by itself make the copy fail.
    return archive.isOk() ? HK_SUCCESS : HK_FAILURE;
}

// Writes the default at an absolute stream position and leaves the writer wherever the last
// default ended. writeBody can live with that because it seeks before each member and once more at
// its end.
void hkObjectCopier::writeDefault(const hkClass& klass, int memberIndex, hkOArchive& archive, int at)
{
    hkStreamWriter* writer = archive.getWriter();
    writer->seek(at, SEEK_FROM_START);
    klass.getDefault(memberIndex, writer);
    const Member& m = klass.getMember(memberIndex);
    if (m.m_type == Member::TYPE_STRUCT && m.m_class) {
        // each element's members get their own defaults, at their places
        const hkClass& sc = *m.m_class;
        // Declared members come after the inherited ones in index order: with 5 members of which 2
        // are declared, first is 3 and the loop handles 3 and 4.
        const int first = sc.getNumMembers() - sc.getNumDeclaredMembers();
        for (int e = 0; e < arrayCount(m.m_cArraySize); ++e) {
            const int elementStart = at + e * sc.getObjectSize();
            for (int j = 0; j < sc.getNumDeclaredMembers(); ++j) {
                if (sc.getDefaultAddress(first + j)) {
                    writer->seek(elementStart + sc.getMember(first + j).m_offset, SEEK_FROM_START);
                    sc.getDefault(first + j, writer);
                }
            }
        }
    }
}

// Fills the space m takes in the target layout, so the sizes follow the target's pointer size and
// not the host's. It writes at the current position; the caller has to seek there first.
void hkObjectCopier::writeZeros(const Member& m, hkOArchive& archive)
{
    const int p = m_target.m_bytesInPointer;
    const int a = arrayCount(m.m_cArraySize);
    switch (m.m_type) {
    case Member::TYPE_POINTER:
    case Member::TYPE_FUNCTIONPOINTER:
    case Member::TYPE_ULONG:
        writeZeroBytes(archive, a * p);
        return;
    case Member::TYPE_ARRAY:
        // The pointer and the 4-byte count are zero, followed by a capacity word: 16 bytes with
        // 8-byte pointers, 12 with 4-byte ones.
        writeZeroBytes(archive, p + 4);
        archive.writeUInt32(0x80000000u); // empty, storage not owned
        return;
    case Member::TYPE_INPLACEARRAY:
    case Member::TYPE_SIMPLEARRAY:
        writeZeroBytes(archive, p + 4);
        return;
    case Member::TYPE_HOMOGENEOUSARRAY:
        // Two pointers, the element class and the data, then the 4-byte count.
        writeZeroBytes(archive, 2 * p + 4);
        return;
    case Member::TYPE_STRUCT:
        writeZeroBytes(archive, m.m_class ? m.m_class->getObjectSize() * a : 0);
        return;
    case Member::TYPE_VARIANT:
        writeZeroBytes(archive, a * 2 * p);
        return;
    default:
        break;
    }
    if ((m.m_type >= Member::TYPE_BOOL && m.m_type <= Member::TYPE_TRANSFORM) || m.m_type == Member::TYPE_ENUM ||
        m.m_type == Member::TYPE_FLAGS) {
        writeZeroBytes(archive, hkStructureLayout::memberSize(m, m_target, m.m_type));
        return;
    }
    hkError::report(hkError::MESSAGE_ERROR, 0x5ef4e5a4, "Unknown class member type found!", __FILE__, __LINE__);
}

void hkObjectCopier::writePlain(int type, int elementSize, int count, const void* source, hkOArchive& archive)
{
    if (count <= 0 || elementSize <= 0) {
        return;
    }
    if (type >= Member::TYPE_BOOL && type <= Member::TYPE_REAL) {
        archive.writeElements(source, elementSize, count);
    } else if (type >= Member::TYPE_VECTOR4 && type <= Member::TYPE_TRANSFORM) {
        // These types are written as runs of 4-byte values, so that a byte swap acts on each value
        // and not on a whole vector. An elementSize of 16 with a count of 3 gives 12 values.
        archive.writeElements(source, 4, count * elementSize / 4);
    } else {
        hkError::report(hkError::MESSAGE_ERROR, 0x747e1e03,
                        "Unknown class member found during write of plain data array.", __FILE__, __LINE__);
    }
}

void hkObjectCopier::writeUlongs(const void* source, int count, hkOArchive& archive)
{
    const int sp = m_source.m_bytesInPointer;
    for (int i = 0; i < count; ++i) {
        const uint64_t v = readPointer(at(source, int64_t(i) * sp), sp);
        // Going from 8-byte to 4-byte pointers keeps the low 32 bits only: 0x100000005 is written
        // as 5. In the other direction the value is widened with zeros.
        if (m_target.m_bytesInPointer == 4) {
            archive.writeUInt32(uint32_t(v));
        } else {
            archive.writeUInt64(v);
        }
    }
}

// Appends the text with its terminator and makes slot point to it. The fixup is recorded before
// the write, while tell() is still the first byte of the text: "abc" at 48 takes bytes 48 to 51
// and slot is tied to 48. text must not be null, which the callers check.
void hkObjectCopier::writeString(const char* text, int slot, hkOArchive& archive, hkRelocationInfo& relocations)
{
    hkStreamWriter* writer = archive.getWriter();
    relocations.addLocal(slot, writer->tell());
    archive.writeBytes(text, int(std::strlen(text)) + 1);
}

// Writes the fixed-size part of one object, member by member in the target's order, and returns
// where it starts. Members are matched by name, so source members that the target lacks are
// dropped and target members that the source lacks get their defaults. Nothing is appended after
// the body here, which lets array elements lie back to back.
int hkObjectCopier::writeBody(const void* source, const hkClass& sourceClass, hkOArchive& archive,
                              const hkClass& targetClass)
{
    hkStreamWriter* writer = archive.getWriter();
    const int start = writer->tell();
    const int sp = m_source.m_bytesInPointer;
    const int tp = m_target.m_bytesInPointer;
    for (int i = 0; i < targetClass.getNumMembers(); ++i) {
        const Member& m = targetClass.getMember(i);
        // Seeking to each member's own offset leaves room for alignment gaps and undoes whatever
        // position the previous member left behind.
        writer->seek(start + m.m_offset, SEEK_FROM_START);
        if (m.m_flags & Member::SERIALIZE_IGNORED) {
            // Respecting the ignored mark wins when both flags are set. With neither flag set the
            // member is copied like any other.
            if (m_flags & FLAG_RESPECT_SERIALIZE_IGNORED) {
                writeZeros(m, archive);
                continue;
            }
            if (m_flags & FLAG_APPLY_DEFAULT_IF_SERIALIZE_IGNORED) {
                writeDefault(targetClass, i, archive, start + m.m_offset);
                continue;
            }
        }
        const Member* s = matchingSource(sourceClass, m, true);
        if (!s) {
            writeDefault(targetClass, i, archive, start + m.m_offset);
            continue;
        }
        const char* src = at(source, s->m_offset);
        const int n = minCount(*s, m);
        switch (m.m_type) {
        case Member::TYPE_ZERO:
            break;
        case Member::TYPE_POINTER:
        case Member::TYPE_FUNCTIONPOINTER:
        case Member::TYPE_CSTRING:
            // Addresses of the running program are not stored. writeExtras records fixups for
            // object and string slots; function pointers get none and stay null.
            writeZeroPointers(archive, arrayCount(m.m_cArraySize), tp);
            break;
        case Member::TYPE_ARRAY:
        case Member::TYPE_INPLACEARRAY:
        case Member::TYPE_SIMPLEARRAY:
        case Member::TYPE_HOMOGENEOUSARRAY: {
            int count;
            if (m.m_type == Member::TYPE_HOMOGENEOUSARRAY) {
                writeZeroPointers(archive, 1, tp); // the class pointer
                count = readInt32(src + 2 * sp);
            } else {
                // Elements of type void have no known size, so the array is written as empty;
                // writeExtras skips its data in the same way.
                count = m.m_subtype == Member::TYPE_VOID ? 0 : readInt32(src + sp);
            }
            writeZeroPointers(archive, 1, tp);
            archive.writeInt32(count);
            if (m.m_type == Member::TYPE_ARRAY) {
                // The capacity equals the count, with the two top bits as marks: 3 elements give
                // 0xC0000003.
                archive.writeUInt32(uint32_t(count) | 0xC0000000u); // not owned, locked
            }
            break;
        }
        case Member::TYPE_ENUM: {
            if (!s->m_enum || !m.m_enum) {
                break;
            }
            const int sourceSize = typeSize(s->m_subtype);
            const int targetSize = typeSize(m.m_subtype);
            for (int k = 0; k < n; ++k) {
                const int value = readSized(src + int64_t(k) * sourceSize, sourceSize);
                const char* name = nullptr;
                int out = 0;
                // Enums are carried over by name, not by number: if a name is 2 in the source and
                // 5 in the target, a stored 2 is written as 5. A value without a name in the
                // source, or a name the target does not know, becomes 0.
                if (s->m_enum->getNameOfValue(value, &name) == HK_SUCCESS) {
                    if (m.m_enum->getValueOfName(name, &out) != HK_SUCCESS) {
                        out = 0;
                    }
                }
                writeSized(archive, out, targetSize);
            }
            break;
        }
        case Member::TYPE_STRUCT: {
            if (!s->m_class || !m.m_class) {
                break;
            }
            for (int k = 0; k < n; ++k) {
                // The nested call starts at the writer's position and ends exactly one target
                // object size further on, so the next element follows directly without a seek
                // here.
                writeBody(src + int64_t(k) * s->m_class->getObjectSize(), *s->m_class, archive, *m.m_class);
            }
            break;
        }
        case Member::TYPE_VARIANT:
            writeZeroPointers(archive, 2 * n, tp);
            break;
        case Member::TYPE_ULONG:
            writeUlongs(src, n, archive);
            break;
        case Member::TYPE_FLAGS: {
            const int sourceSize = typeSize(s->m_subtype);
            const int targetSize = typeSize(m.m_subtype);
            for (int k = 0; k < n; ++k) {
                const int value = readSized(src + int64_t(k) * sourceSize, sourceSize);
                int out = 0;
                // Without a source enum the whole value stays in leftover and is passed on by its
                // bits. With one, each named flag is translated by name: with A = 1 and B = 2 in
                // the source and only A = 4 in the target, a stored 3 becomes 4, and B is dropped.
                int leftover = value;
                if (s->m_enum) {
                    hkArray<const char*> names;
                    s->m_enum->decomposeFlags(value, names, leftover);
                    for (const char* name : names) {
                        int v;
                        if (m.m_enum && m.m_enum->getValueOfName(name, &v) == HK_SUCCESS) {
                            out |= v;
                        }
                    }
                }
                // Bits the source enum could not name get a second try with the target's names;
                // what remains after that is kept unchanged.
                if (m.m_enum && leftover) {
                    hkArray<const char*> names;
                    int rest = leftover;
                    m.m_enum->decomposeFlags(leftover, names, rest);
                    for (const char* name : names) {
                        int v;
                        if (m.m_enum->getValueOfName(name, &v) == HK_SUCCESS) {
                            out |= v;
                        }
                    }
                    out |= rest;
                } else {
                    out |= leftover;
                }
                writeSized(archive, out, targetSize);
            }
            break;
        }
        default:
            if (m.m_type >= Member::TYPE_BOOL && m.m_type <= Member::TYPE_TRANSFORM) {
                const int size = hkStructureLayout::memberSize(m, m_target, m.m_type);
                // memberSize covers the whole member, so it is divided by the target's element
                // count to get one element's size, while only the n elements common to both sides
                // are written.
                writePlain(m.m_type, size / arrayCount(m.m_cArraySize), n, src, archive);
            } else {
                hkError::report(hkError::MESSAGE_ERROR, 0x641e3e03, "Unknown class member found during write of data.",
                                __FILE__, __LINE__);
            }
            break;
        }
    }
    // Members may end before the object does, for example at tail padding. Ending at the full
    // object size is what keeps consecutive elements at the right stride.
    writer->seek(start + targetClass.getObjectSize(), SEEK_FROM_START);
    return start;
}

// Appends the data behind the pointers of a body already written at start, recursing into nested
// structs and arrays. The writer has to stand at the end of the stream on entry, because data goes
// wherever it stands; start serves only to compute slots.
void hkObjectCopier::writeExtras(const void* source, const hkClass& sourceClass, hkOArchive& archive,
                                 const hkClass& targetClass, int start, hkRelocationInfo& relocations, int depth)
{
    hkStreamWriter* writer = archive.getWriter();
    // Only a complete object gets a virtual entry with its class name; structs inside members or
    // arrays arrive with depth above 0 and get none.
    if (depth == 0) {
        relocations.addVirtual(start, targetClass.getName());
    }
    const int sp = m_source.m_bytesInPointer;
    const int tp = m_target.m_bytesInPointer;
    // Global fixups carry the source member's class: the record of the running program, with
    // which the target object is written in turn.
    for (int i = 0; i < targetClass.getNumMembers(); ++i) {
        const Member& m = targetClass.getMember(i);
        const Member* s = matchingSource(sourceClass, m, false);
        // Members that writeBody filled with zeros or a default for lack of a match have no source
        // pointers to follow, and respected ignored members have to stay zero, so no fixup may
        // touch them.
        if (!s || ((m_flags & FLAG_RESPECT_SERIALIZE_IGNORED) && (m.m_flags & Member::SERIALIZE_IGNORED))) {
            continue;
        }
        const char* src = at(source, s->m_offset);
        const int slot = start + m.m_offset;
        const int n = minCount(*s, m);
        switch (m.m_type) {
        case Member::TYPE_POINTER:
            for (int k = 0; k < n; ++k) {
                const uintptr_t p = readPointer(src + int64_t(k) * sp, sp);
                if (!p) {
                    continue;
                }
                // A pointer to char is treated as a string and written right here, so it must be
                // zero-terminated. Other targets are only recorded, which keeps shared or cyclic
                // objects from being written again and again by recursion.
                if (m.m_subtype == Member::TYPE_CHAR) {
                    writeString(reinterpret_cast<const char*>(p), slot + k * tp, archive, relocations);
                } else {
                    relocations.addGlobal(slot + k * tp, reinterpret_cast<void*>(p), s->m_class);
                }
            }
            break;
        case Member::TYPE_CSTRING: {
            const uintptr_t p = readPointer(src, sp);
            if (p) {
                writeString(reinterpret_cast<const char*>(p), slot, archive, relocations);
            }
            break;
        }
        case Member::TYPE_ARRAY:
        case Member::TYPE_INPLACEARRAY:
        case Member::TYPE_SIMPLEARRAY: {
            const int count = readInt32(src + sp);
            const uintptr_t data = readPointer(src, sp);
            if (count <= 0 || m.m_subtype == Member::TYPE_VOID || !data) {
                break;
            }
            const char* elements = reinterpret_cast<const char*>(data);
            // The data starts at the current position, so this fixup must come before any element
            // is written. Arrays that are empty or have no data left above, and their slot stays
            // null.
            relocations.addLocal(slot, writer->tell());
            switch (m.m_subtype) {
            case Member::TYPE_POINTER:
                for (int k = 0; k < count; ++k) {
                    const uintptr_t e = readPointer(elements + int64_t(k) * sp, sp);
                    if (e) {
                        // Here the slot is the element about to be written, so its position is
                        // taken before the zeros go out. Null elements get zeros without a fixup.
                        relocations.addGlobal(writer->tell(), reinterpret_cast<void*>(e), s->m_class);
                    }
                    writeZeroPointers(archive, 1, tp);
                }
                break;
            case Member::TYPE_CSTRING: {
                // All slots are written first, since the strings go after them; writing a string
                // between two slots would break the pointer array. Slot k is found again as slots
                // + k * tp.
                const int slots = writer->tell();
                writeZeroPointers(archive, count, tp);
                for (int k = 0; k < count; ++k) {
                    const uintptr_t e = readPointer(elements + int64_t(k) * sp, sp);
                    if (e) {
                        writeString(reinterpret_cast<const char*>(e), slots + k * tp, archive, relocations);
                    }
                }
                break;
            }
            case Member::TYPE_STRUCT: {
                if (!s->m_class || !m.m_class) {
                    break;
                }
                const int sourceSize = s->m_class->getObjectSize();
                const int first = writer->tell();
                // All bodies go out before the extras of any element, to keep the array
                // contiguous. With first at 64 and a target size of 32, element 2 has its body at
                // 128, and the second loop passes that same position as its start.
                for (int k = 0; k < count; ++k) {
                    writeBody(elements + int64_t(k) * sourceSize, *s->m_class, archive, *m.m_class);
                }
                hkPadTo16(writer);
                for (int k = 0; k < count; ++k) {
                    writeExtras(elements + int64_t(k) * sourceSize, *s->m_class, archive, *m.m_class,
                                first + k * m.m_class->getObjectSize(), relocations, depth + 1);
                }
                break;
            }
            case Member::TYPE_VARIANT: {
                const int slots = writer->tell();
                writeZeroPointers(archive, 2 * count, tp);
                for (int k = 0; k < count; ++k) {
                    // A variant is a pair of pointers, object then class, so element k begins at
                    // pointer 2k: for k = 3 these are pointers 6 and 7.
                    const uintptr_t object = readPointer(elements + int64_t(2 * k) * sp, sp);
                    const uintptr_t klass = readPointer(elements + int64_t(2 * k + 1) * sp, sp);
                    if (object) {
                        relocations.addGlobal(slots + 2 * k * tp, reinterpret_cast<void*>(object),
                                              reinterpret_cast<const hkClass*>(klass));
                    }
                    // The class record is itself an object described by hkClassClass, so a caller
                    // that follows global fixups copies it along with the data.
                    if (klass) {
                        relocations.addGlobal(slots + (2 * k + 1) * tp, reinterpret_cast<void*>(klass), &hkClassClass);
                    }
                }
                break;
            }
            case Member::TYPE_ULONG:
                writeUlongs(elements, count, archive);
                break;
            default: {
                const int size = typeSize(m.m_subtype);
                writePlain(m.m_subtype, size, count, elements, archive);
                break;
            }
            }
            break;
        }
        case Member::TYPE_STRUCT:
            if (s->m_class && m.m_class) {
                for (int k = 0; k < n; ++k) {
                    // The struct's body already lies inside its parent, so only its extras are
                    // appended, with slots counted from the element's place in the parent.
                    writeExtras(src + int64_t(k) * s->m_class->getObjectSize(), *s->m_class, archive, *m.m_class,
                                slot + k * m.m_class->getObjectSize(), relocations, depth + 1);
                }
            }
            break;
        case Member::TYPE_HOMOGENEOUSARRAY: {
            const uintptr_t klass = readPointer(src, sp);
            if (!klass) {
                break;
            }
            // The element class comes from the data itself and not from the member, so c describes
            // both the source and the target of each element.
            const hkClass& c = *reinterpret_cast<const hkClass*>(klass);
            const char* elements = reinterpret_cast<const char*>(readPointer(src + sp, sp));
            const int count = readInt32(src + 2 * sp);
            relocations.addGlobal(slot, reinterpret_cast<void*>(klass), &hkClassClass);
            relocations.addLocal(slot + tp, writer->tell());
            if (!elements || count <= 0) {
                break;
            }
            const int first = writer->tell();
            for (int k = 0; k < count; ++k) {
                writeBody(elements + int64_t(k) * c.getObjectSize(), c, archive, c);
            }
            hkPadTo16(writer);
            for (int k = 0; k < count; ++k) {
                writeExtras(elements + int64_t(k) * c.getObjectSize(), c, archive, c, first + k * c.getObjectSize(),
                            relocations, depth + 1);
            }
            break;
        }
        case Member::TYPE_VARIANT:
            for (int k = 0; k < n; ++k) {
                const uintptr_t object = readPointer(src + int64_t(2 * k) * sp, sp);
                const uintptr_t klass = readPointer(src + int64_t(2 * k + 1) * sp, sp);
                if (object) {
                    relocations.addGlobal(slot + 2 * k * tp, reinterpret_cast<void*>(object),
                                          reinterpret_cast<const hkClass*>(klass));
                }
                if (klass) {
                    relocations.addGlobal(slot + (2 * k + 1) * tp, reinterpret_cast<void*>(klass), &hkClassClass);
                }
            }
            break;
        case Member::TYPE_ZERO:
            hkError::report(hkError::MESSAGE_ERROR, 0x641e3e05, "TYPE_ZERO should not occur.", __FILE__, __LINE__);
            break;
        default:
            if (m.m_type >= Member::TYPE_MAX) {
                hkError::report(hkError::MESSAGE_ERROR, 0x641e3e05, "Unknown class member found during write of data.",
                                __FILE__, __LINE__);
            }
            break;
        }
        // Each member's data is closed with padding, so the next member's data starts on a 16-byte
        // boundary, as vectors need.
        hkPadTo16(writer);
    }
}

// Copies object and everything reachable through fixups that carry a class into one new block and
// returns it. The root is written first, at offset 0, so the block's address is also the address
// of its copy. Copies are added to copiedMap at the end, which lets a later call with the same map
// link to them instead of copying them again.
void* copyIntoSingleBlock(const void* object, const hkClass& klass, hkPointerMap<const void*, void*>* copiedMap,
                          const hkVtableClassRegistry* registry, const hkTypeInfoRegistry* finishRegistry,
                          int copierFlags)
{
    struct Item {
        const void* object;
        const hkClass* klass;
    };
    struct Copied {
        int offset;
        const void* object;
        const char* className;
    };
    hkArray<Item> work;
    hkArray<Copied> copied;
    hkPointerMap<const void*, int> done;
    work.pushBack({object, &klass});

    hkObjectCopier copier(hkStructureLayout::HostLayoutRules, hkStructureLayout::HostLayoutRules, copierFlags);
    hkArray<char> bytes;
    hkArrayStreamWriter writer(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkRelocationInfo relocations;
    for (int i = 0; i < work.getSize(); ++i) {
        // The item is taken by value because work grows inside this loop, which can move its
        // storage. An object reached from two places before its turn is queued twice; the check
        // below drops the second entry.
        const Item item = work[i];
        if (done.getWithDefault(item.object, -1) >= 0) {
            continue;
        }
        const hkClass* k = item.klass;
        // The class of a fixup is the one the pointer was declared with. For a derived object the
        // registry supplies the real class, without which only the declared class's members would
        // be copied.
        if (k->hasVtable() && registry) {
            if (const hkClass* real = registry->getClassFromVirtualInstance(item.object)) {
                k = real;
            }
        }
        const int offset = writer.tell();
        // Entered before the object's own pointers are looked at, so one that points to itself or
        // back into a cycle is not queued again.
        done.insert(item.object, offset);
        copied.pushBack({offset, item.object, k->getName()});
        // Only the fixups added by this object are examined; the earlier ones have already been
        // mapped or queued.
        const int firstGlobal = relocations.m_global.getSize();
        copier.copyObject(item.object, *k, &writer, *k, relocations);
        for (int g = firstGlobal; g < relocations.m_global.getSize(); ++g) {
            hkRelocationInfo::Global& fix = relocations.m_global[g];
            // Without a class the target's size and members are unknown, so it is not copied and
            // the slot keeps the original address.
            if (!fix.m_toAddress || !fix.m_toClass) {
                continue;
            }
            void* mapped = nullptr;
            if (copiedMap && copiedMap->get(fix.m_toAddress, &mapped) == HK_SUCCESS) {
                fix.m_toAddress = mapped;
                fix.m_toClass = nullptr; // already a copy: left as it is
            } else if (done.getWithDefault(fix.m_toAddress, -1) < 0) {
                work.pushBack({fix.m_toAddress, fix.m_toClass});
            }
        }
    }
    const int size = writer.tell();
    if (size <= 0) {
        return nullptr;
    }
    char* block = static_cast<char*>(hkThreadMemory::getInstance().allocateSized(size, HK_MEMORY_CLASS_DATA));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, bytes.begin(), size_t(size));
    // Offsets become addresses only now that the block exists, as the byte array could move while
    // it grew. A local entry from 16 to 48 stores block + 48 at block + 16.
    for (const hkRelocationInfo::Local& l : relocations.m_local) {
        char* target = block + l.m_toOffset;
        std::memcpy(block + l.m_fromOffset, &target, sizeof(target));
    }
    for (const hkRelocationInfo::Global& g : relocations.m_global) {
        // The class decides whether the address is looked up at all: a mapped entry had its class
        // cleared, so its address is stored as it is. For a target copied at offset 96 the slot
        // gets block + 96.
        const int inside = g.m_toClass ? done.getWithDefault(g.m_toAddress, -1) : -1;
        void* target = inside >= 0 ? static_cast<void*>(block + inside) : g.m_toAddress;
        std::memcpy(block + g.m_fromOffset, &target, sizeof(target));
    }
    // Finishing waits until every slot is patched, so that an object's pointers already lead to
    // their final places. It uses the real class's name found earlier, not the declared one.
    for (const Copied& c : copied) {
        if (copiedMap) {
            copiedMap->insert(c.object, block + c.offset);
        }
        if (finishRegistry) {
            finishRegistry->finishLoadedObject(block + c.offset, c.className);
        }
    }
    return block;
}
