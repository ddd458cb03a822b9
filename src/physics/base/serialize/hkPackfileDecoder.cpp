/*
 * Rewrites a packfile of another layout or an older file version as an image in the host's layout
 * and the current version. Decoder reads headers and fixups into maps keyed by (section, offset),
 * gives each object it can decode a place in the image, then converts the bodies member by member
 * and assembles the result. Places must be known before bodies are decoded, because a pointer may
 * lead to an object further on. Image bytes grow section by section in m_out, while pointers are
 * kept apart as fixups and their slots stay zero. A failure at any stage ends the decoding with
 * HK_FAILURE.
 */
#include "physics/base/serialize/hkPackfileDecoder.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

using Member = hkClassMember;
using Place = std::pair<int, int>; // section, section-relative offset

constexpr int MAX_SECTIONS = 1024;
// Depth of nested structs and array elements; an object itself is depth 0, so depth 16 is still
// decoded and 17 is refused.
constexpr int MAX_DEPTH = 16;

void refuse(const char* why)
{
    hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0041, why, __FILE__, __LINE__);
}

int typeSize(int type)
{
    return hkClassMember::getClassMemberTypeProperties(type).m_size;
}

int arrayCount(int cArraySize)
{
    // A plain member has array size 0 but still holds one value, so loops over the count run once
    // for it.
    return cArraySize != 0 ? cArraySize : 1;
}

int align16(int v)
{
    // Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32. The caller passes values far
    // enough below the int limit for the added 15.
    return (v + 15) & ~15;
}

// The records that describe class records; the file stores its own, replaced by
// the running program's of the same name once loaded.
const hkClass* metaClass(const char* name)
{
    const hkClass* meta[] = {&hkClassClass, &hkClassMemberClass, &hkClassEnumClass, &hkClassEnumItemClass};
    for (const hkClass* k : meta) {
        if (hkStringCompare(name, k->getName()) == 0) {
            return k;
        }
    }
    return nullptr;
}

// One section header in host byte order. The tables are offsets from start, and readHeaders makes
// sure they never decrease, so each table ends where the next begins.
struct SectionInfo {
    char tag[20];
    int start;
    int table[6]; // local, global, virtual, exports, imports, end (section-relative)
    // The data ends where the local fixup table starts, which makes this the bound for every
    // inData check.
    int dataSize() const { return table[0]; }
};

// A pointer slot at from in the owning section and the place it leads to. For object entries from
// is the object's own offset, and the place is that of its class name.
struct Fixup {
    int from;
    int section;
    int offset;
};

// Pairs an object's place in the file with its place in the image. The class laid out for the file
// says where to read, the running class says where to write.
struct Object {
    int section;
    int from;
    const hkClass* running;
    const hkClass* file;
    int outSection;
    int out;
};

// Holds the state of one decoding. The file bytes are borrowed and must outlive the run; offsets
// are checked against section data before they are read.
class Decoder {
public:
    // Bytes are swapped only when the file's byte order differs from the host's; the pointer size
    // comes from the file's rules as well.
    Decoder(const char* file, int size, const hkStructureLayout::LayoutRules& rules)
        : m_file(file), m_size(size), m_rules(rules), m_pointer(rules.m_bytesInPointer),
          m_swap(rules.m_littleEndian != hkStructureLayout::HostLayoutRules.m_littleEndian), m_writer(rules)
    {
    }

    hkResult run(hkArray<char>& image)
    {
        // The order matters: fixups need the section table, and object places need the contents
        // version read with the headers. All of it must be complete before the first body looks up
        // a pointer.
        if (readHeaders() != HK_SUCCESS || readFixups() != HK_SUCCESS || placeObjects() != HK_SUCCESS) {
            return HK_FAILURE;
        }
        for (const Object& o : m_objects) {
            if (!decodeBody(o.section, o.from, *o.file, *o.running, o.outSection, o.out, 0)) {
                return HK_FAILURE;
            }
        }
        // Runs before assemble because it may add a section and a name to the image, and assemble
        // lays out whatever sections exist by then.
        if (m_fileVersion < 3 && placeContentsClassName() != HK_SUCCESS) {
            return HK_FAILURE;
        }
        return assemble(image);
    }

private:
    // ---- reading the file
    // ------------------------------------------------------------------

    uint64_t readUnsigned(int64_t at, int bytes) const
    {
        // Builds the value from its most significant byte down. The file bytes 01 02 03 04 give
        // 0x01020304 when swapping and 0x04030201 when not. At most 8 bytes fit, and the caller
        // has already checked that the range lies in the file.
        uint8_t b[8] = {};
        std::memcpy(b, m_file + at, size_t(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int k = m_swap ? i : bytes - 1 - i;
            v = (v << 8) | b[k];
        }
        return v;
    }
    int32_t read32(int64_t at) const { return int32_t(uint32_t(readUnsigned(at, 4))); }

    // The host bytes of a file value of bytes bytes at at.
    void copyValue(int64_t at, int bytes, char* out) const
    {
        const uint64_t v = readUnsigned(at, bytes);
        std::memcpy(out, &v,
                    size_t(bytes)); // the host is little-endian: low bytes first
    }

    bool inData(int section, int64_t offset, int64_t bytes) const
    {
        // Sums are done in 64 bits so that a large offset plus a large size cannot wrap. With 32
        // bytes of data, offset 32 passes for 0 bytes, while offset 28 fails for 8. The section
        // index is tested first because the last test uses it.
        return section >= 0 && section < int(m_sections.size()) && offset >= 0 && bytes >= 0 &&
               offset + bytes <= m_sections[size_t(section)].dataSize();
    }
    // Expects a valid section index; it does no checking of its own.
    int64_t abs(int section, int64_t offset) const { return m_sections[size_t(section)].start + offset; }

    hkResult readHeaders()
    {
        if (m_size < int(sizeof(hkPackfileHeader))) {
            return HK_FAILURE;
        }
        // The words are read in the byte order the layout rules claim, so a file whose magic
        // numbers stand in the other order is refused here.
        if (read32(0) != hkPackfileHeader::MAGIC0 || read32(4) != hkPackfileHeader::MAGIC1) {
            return HK_FAILURE;
        }
        m_fileVersion = read32(12);
        if (m_fileVersion < 0 || m_fileVersion > hkPackfileHeader::FILE_VERSION) {
            refuse("Packfile of an unknown file version: not decoded");
            return HK_FAILURE;
        }
        // Needs m_fileVersion, which decides the text used when the header left its own unset.
        readContentsVersion();
        const int n = read32(20);
        // Section headers of 48 bytes follow the 64-byte file header: 3 sections need 64 + 144 =
        // 208 bytes. The product is taken in 64 bits, and the count is bounded before anything is
        // sized by it.
        if (n < 1 || n > MAX_SECTIONS || 64 + 48 * int64_t(n) > m_size) {
            refuse("Packfile section count outside the file");
            return HK_FAILURE;
        }
        m_sections.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const int64_t h = 64 + 48 * int64_t(i);
            SectionInfo& s = m_sections[size_t(i)];
            std::memcpy(s.tag, m_file + h, 20);
            // A tag may fill its 20 bytes without a terminator, and it is compared as a string
            // below.
            s.tag[19] = 0;
            s.start = read32(h + 20);
            for (int k = 0; k < 6; ++k) {
                s.table[k] = read32(h + 24 + 4 * k);
            }
            if (m_fileVersion < 4) {
                // no export or import tables yet: the word of the import table ends the section
                s.table[3] = s.table[5] = s.table[4];
            }
            // Starting from 0 and never decreasing means no table offset is negative and no table
            // has a negative length. The size computations later on rely on it.
            int previous = 0;
            for (int k = 0; k < 6; ++k) {
                if (s.table[k] < previous) {
                    refuse("Packfile section tables out of order");
                    return HK_FAILURE;
                }
                previous = s.table[k];
            }
            // A section may not overlap the headers and must end inside the file. Together with
            // the ordered tables this lets an inData check stand for a check against the file
            // size.
            if (s.start < 64 + 48 * n || int64_t(s.start) + s.table[5] > m_size) {
                refuse("Packfile section outside the file");
                return HK_FAILURE;
            }
            // When a tag occurs more than once, the first section with it counts.
            if (hkStringCompare(s.tag, "__classnames__") == 0 && m_classNames < 0) {
                m_classNames = i;
            }
            if (hkStringCompare(s.tag, "__classindex__") == 0 && m_classIndex < 0) {
                m_classIndex = i;
            }
        }
        return HK_SUCCESS;
    }

    // The version text of the header, bounded to its 16 bytes; files of the first two versions
    // that left it unset (first byte 0xFF) name the SDK release that wrote them.
    void readContentsVersion()
    {
        // The buffer has 17 bytes, so after this the text is terminated even when all 16 bytes of
        // the header field are used.
        std::memset(m_contentsVersion, 0, sizeof(m_contentsVersion));
        if (uint8_t(m_file[40]) != 0xFF) {
            std::memcpy(m_contentsVersion, m_file + 40, 16);
        } else if (m_fileVersion == 1) {
            std::memcpy(m_contentsVersion, "Rudar-3.0.0", 11);
        } else if (m_fileVersion == 2) {
            std::memcpy(m_contentsVersion, "Rudar-3.1.0", 11);
        }
    }

    // Merges local and global fixups into one map from slot to target, so the rest of the decoder
    // need not care which kind a pointer was. Local entries are {from, to} inside one section,
    // global ones {from, section, to}.
    hkResult readFixups()
    {
        const int n = int(m_sections.size());
        for (int i = 0; i < n; ++i) {
            const SectionInfo& s = m_sections[size_t(i)];
            for (int64_t o = s.table[0]; o + 8 <= s.table[1]; o += 8) {
                const int from = read32(abs(i, o));
                const int to = read32(abs(i, o + 4));
                // An entry of -1 is unused, as in the padding at the end of a table.
                if (from == -1) {
                    continue;
                }
                // The whole slot must lie in the data, but the target is only checked as a
                // position, since its size is not known yet. Whoever reads the target checks the
                // bytes it needs.
                if (!inData(i, from, m_pointer) || !inData(i, to, 0)) {
                    refuse("Packfile fixup outside its section");
                    return HK_FAILURE;
                }
                m_pointers[Place(i, from)] = Place(i, to);
            }
            for (int64_t o = s.table[1]; o + 12 <= s.table[2]; o += 12) {
                const int from = read32(abs(i, o));
                const int section = read32(abs(i, o + 4));
                const int to = read32(abs(i, o + 8));
                if (from == -1) {
                    continue;
                }
                if (!inData(i, from, m_pointer) || !inData(section, to, 0)) {
                    refuse("Packfile fixup outside its section");
                    return HK_FAILURE;
                }
                m_pointers[Place(i, from)] = Place(section, to);
            }
        }
        return HK_SUCCESS;
    }

    // A class name of the class-name section, terminated inside it.
    const char* nameAt(int section, int offset) const
    {
        if (!inData(section, offset, 1)) {
            return nullptr;
        }
        const char* p = m_file + abs(section, offset);
        const size_t room = size_t(m_sections[size_t(section)].dataSize() - offset);
        // The terminator has to be found within the section's data; otherwise a string compare
        // would run on past it.
        return std::memchr(p, 0, room) ? p : nullptr;
    }

    // Every object the running program has a class for gets its place in the
    // image, in the same section and order as in the file.
    hkResult placeObjects()
    {
        // Image sections keep the index of their file section, so a section number can be carried
        // over unchanged.
        m_out.resize(m_sections.size());
        m_outPointers.resize(m_sections.size());
        m_outObjects.resize(m_sections.size());
        const hkStaticClassNameRegistry& registry = hkBuiltinTypeRegistry::getStaticClassNameRegistry();
        // files before version 4 list their class records in a section of their own (apart from
        // one pre-release that already named them as objects)
        const bool recordsFromIndex =
            m_fileVersion < 4 && hkStringCompare(m_contentsVersion, "Rudar-4.0.0-b1") != 0;
        std::vector<Place> records;
        for (int i = 0; i < int(m_sections.size()); ++i) {
            const SectionInfo& s = m_sections[size_t(i)];
            // Class names are copied byte for byte to the start of the image section, so a name's
            // offset in the file is valid in the image too. The object entries below depend on
            // that.
            if (i == m_classNames) {
                const char* data = m_file + s.start;
                m_out[size_t(i)].assign(data, data + s.dataSize());
                continue;
            }
            for (int64_t o = s.table[2]; o + 12 <= s.table[3]; o += 12) {
                const int from = read32(abs(i, o));
                const int section = read32(abs(i, o + 4));
                const int offset = read32(abs(i, o + 8));
                if (from == -1) {
                    continue;
                }
                const char* name = nameAt(section, offset);
                // The name must come from the section copied unchanged, since its offset is reused
                // for the image. The object must start on a 16-byte boundary; its size is checked
                // once its class is known.
                if (!name || section != m_classNames || !inData(i, from, 0) || (from & 15) != 0) {
                    refuse("Packfile class name outside its section");
                    return HK_FAILURE;
                }
                // The registry is asked first; the classes that describe class records serve as a
                // fallback.
                const hkClass* running = registry.getClassByName(name);
                if (!running) {
                    running = metaClass(name);
                }
                if (!running) {
                    continue; // no class to decode it with: pointers to it become null
                }
                if (m_fileVersion < hkPackfileHeader::FILE_VERSION && metaClass(name)) {
                    // records of the older layouts: class records are converted below, member
                    // and enum records with the class records that hold them
                    if (running == &hkClassClass && !recordsFromIndex) {
                        records.push_back(Place(i, from));
                    }
                    continue;
                }
                // The running class laid out by the file's rules gives the member offsets to read
                // at. Both must have the same number of members, since decodeBody first pairs them
                // by index.
                const hkClass* file = m_writer.convertClass(*running);
                if (!file || file->getNumMembers() != running->getNumMembers() ||
                    !inData(i, from, file->getObjectSize())) {
                    refuse("Packfile object outside its section: not decoded");
                    return HK_FAILURE;
                }
                // A zero-filled block is reserved now and filled later; what decodeBody does not
                // write stays zero or null.
                const int out = allocate(i, running->getObjectSize(), 16);
                if (out < 0) {
                    refuse("Packfile decodes to more than its budget: not decoded");
                    return HK_FAILURE;
                }
                m_objects.push_back({i, from, running, file, i, out});
                // Makes the object a valid target: decodeObjectPointer resolves only places
                // entered in this map.
                m_objectAt[Place(i, from)] = Place(i, out);
                m_outObjects[size_t(i)].push_back({out, section, offset});
            }
        }
        // Older class records wait until the loop has placed the ordinary objects; records from
        // either source then go through the same conversion.
        if (m_fileVersion < hkPackfileHeader::FILE_VERSION) {
            if (recordsFromIndex && readClassIndex(records) != HK_SUCCESS) {
                return HK_FAILURE;
            }
            return placeClassRecords(records);
        }
        return HK_SUCCESS;
    }

    // The class records a file before version 4 lists: {section, offset} pairs ended by a
    // section of -1 or by the end of the index's data.
    hkResult readClassIndex(std::vector<Place>& records)
    {
        // Without an index section there are simply no records to convert, which is not an error.
        if (m_classIndex < 0) {
            return HK_SUCCESS;
        }
        const hkClass* layout = m_writer.convertClass(hkClass_36AClass);
        if (!layout) {
            return HK_FAILURE;
        }
        const int size = m_sections[size_t(m_classIndex)].dataSize();
        // A rest of fewer than 8 bytes at the end holds no complete pair and is ignored.
        for (int64_t o = 0; o + 8 <= size; o += 8) {
            const int section = read32(abs(m_classIndex, o));
            const int offset = read32(abs(m_classIndex, o + 4));
            if (section == -1) {
                break;
            }
            if (!inData(section, offset, layout->getObjectSize())) {
                refuse("Packfile class index names a record outside the file");
                return HK_FAILURE;
            }
            records.push_back(Place(section, offset));
        }
        return HK_SUCCESS;
    }

    // Class records of the older layout become current records in a section of their own; every
    // pointer to an old record leads to its converted record.
    hkResult placeClassRecords(const std::vector<Place>& records)
    {
        // Returning here avoids adding an empty section to the image.
        if (records.empty()) {
            return HK_SUCCESS;
        }
        const hkClass* file = m_writer.convertClass(hkClass_36AClass);
        if (!file) {
            return HK_FAILURE;
        }
        const int types = appendedSection();
        // The text takes 8 bytes with its terminator and opens the new section at offset 0, so the
        // first record, aligned to 16, lands at offset 16.
        const int name = allocate(types, 8, 1);
        if (name < 0) {
            return HK_FAILURE;
        }
        std::memcpy(outAt(types, name), "hkClass", 8);
        for (const Place& p : records) {
            if (m_objectAt.count(p)) {
                continue; // listed twice
            }
            if (!inData(p.first, p.second, file->getObjectSize())) {
                refuse("Packfile class record outside its section: not decoded");
                return HK_FAILURE;
            }
            const int out = allocate(types, hkClassClass.getObjectSize(), 16);
            if (out < 0) {
                refuse("Packfile decodes to more than its budget: not decoded");
                return HK_FAILURE;
            }
            // The record is read through the older class layout but written as a current class
            // record, so decodeBody falls back on member names where the two differ in order.
            m_objects.push_back({p.first, p.second, &hkClassClass, file, types, out});
            m_objectAt[p] = Place(types, out);
            // The class of the converted record is named by the text placed above, in this same
            // section, because the file's own names need not contain it.
            m_outObjects[size_t(types)].push_back({out, types, name});
        }
        return HK_SUCCESS;
    }

    // The section added after the file's own: the converted class records and the names the
    // image needs that the file does not hold as text.
    int appendedSection()
    {
        // Created on first use and shared by both callers. Its index equals the number of file
        // sections, which is how assemble tells it from them.
        if (m_appended < 0) {
            m_appended = int(m_out.size());
            m_out.emplace_back();
            m_outPointers.emplace_back();
            m_outObjects.emplace_back();
        }
        return m_appended;
    }

    // Files before version 3 name the top-level class by its class record; the image names it by
    // that record's name.
    hkResult placeContentsClassName()
    {
        const int section = read32(32);
        const int offset = read32(36);
        // A negative section or offset means that no contents class is named. The header words are
        // then carried over as they are.
        if (section < 0 || offset < 0) {
            return HK_SUCCESS;
        }
        const hkClass* layout = m_writer.convertClass(hkClass_36AClass);
        const hkClassMember* nameMember = layout ? layout->getMemberByName("name") : nullptr;
        // The record must fit its section before the name slot inside it is looked up. The text is
        // read from the file rather than the image, so this works whether or not the record was
        // converted.
        const char* name = nameMember && inData(section, offset, layout->getObjectSize())
                               ? stringAt(section, offset + nameMember->m_offset)
                               : nullptr;
        if (!name) {
            refuse("Packfile contents class record without a name: not decoded");
            return HK_FAILURE;
        }
        const int home = appendedSection();
        // The length includes the terminator.
        const int length = int(std::strlen(name)) + 1;
        const int at = allocate(home, length, 1);
        if (at < 0) {
            return HK_FAILURE;
        }
        std::memcpy(outAt(home, at), name, size_t(length));
        // Picked up by assemble, which writes it into the header in place of the record's own
        // place.
        m_contentsName = Place(home, at);
        return HK_SUCCESS;
    }

    // ---- writing the image
    // -----------------------------------------------------------------

    // The image place of a new block; -1 once the image would outgrow its budget (many arrays
    // naming the same stored elements would otherwise multiply them without bound).
    int allocate(int section, int64_t bytes, int alignment)
    {
        // The alignment is charged with the bytes, so even empty blocks use up budget. A file of 1
        // MiB may grow to 4 + 1 = 5 MiB before -1 is returned.
        m_outBytes += bytes + alignment;
        if (m_outBytes > 4 * int64_t(m_size) + (int64_t(1) << 20)) {
            return -1;
        }
        std::vector<char>& out = m_out[size_t(section)];
        // Rounds the current end up to the alignment: size 20 with alignment 16 gives 32. The gap
        // and the block are filled with zeros, which is what leaves unresolved pointers null.
        // Growing may move the buffer, so addresses from outAt do not outlive a call to allocate
        // for that section.
        const size_t at = (out.size() + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
        out.resize(at + size_t(bytes), 0);
        return int(at);
    }
    // Valid until the section next grows; code that allocates in between keeps offsets and calls
    // this again.
    char* outAt(int section, int offset) { return m_out[size_t(section)].data() + offset; }
    void point(int section, int from, Place to)
    {
        // The slot in the data is left zero; the link exists only as an entry that assemble writes
        // out as a global fixup.
        m_outPointers[size_t(section)].push_back({from, to.first, to.second});
    }

    bool target(int section, int64_t slot, Place& to) const
    {
        const auto it = m_pointers.find(Place(section, int(slot)));
        // A slot without a fixup is a null pointer, and the output argument is then left as it
        // was.
        if (it == m_pointers.end()) {
            return false;
        }
        to = it->second;
        return true;
    }

    // The image place of a string the slot points at, copied once per file place.
    bool decodeString(int section, int64_t slot, int outSection, int outFrom)
    {
        Place to;
        // A null string is valid and leaves the slot null; false is kept for text that is out of
        // bounds, unterminated or over budget.
        if (!target(section, slot, to)) {
            return true;
        }
        // Two slots that point at the same file place share one copy, while a pointer into the
        // middle of a string gets a copy from there on.
        auto known = m_strings.find(to);
        if (known == m_strings.end()) {
            if (!inData(to.first, to.second, 1)) {
                return false;
            }
            const char* p = m_file + abs(to.first, to.second);
            const void* end = std::memchr(p, 0, size_t(m_sections[size_t(to.first)].dataSize() - to.second));
            if (!end) {
                return false;
            }
            const int length = int(static_cast<const char*>(end) - p) + 1;
            const int at = allocate(to.first, length, 1);
            if (at < 0) {
                return false;
            }
            std::memcpy(outAt(to.first, at), p, size_t(length));
            known = m_strings.emplace(to, Place(to.first, at)).first;
        }
        point(outSection, outFrom, known->second);
        return true;
    }

    // A pointer to a decoded object; null when it names none.
    void decodeObjectPointer(int section, int64_t slot, int outSection, int outFrom)
    {
        // The target must be the exact start of a placed object. A pointer into an object, or to
        // one that was not placed, stays null without failing the decoding.
        Place to;
        if (!target(section, slot, to)) {
            return;
        }
        const auto it = m_objectAt.find(to);
        if (it != m_objectAt.end()) {
            point(outSection, outFrom, it->second);
        }
    }

    void copyValues(int section, int64_t from, int unit, int count, int outSection, int outFrom)
    {
        for (int k = 0; k < count; ++k) {
            // Values are swapped one unit at a time, so unit must be the size of a single number
            // and not of the whole block.
            copyValue(abs(section, from + int64_t(k) * unit), unit, outAt(outSection, outFrom + k * unit));
        }
    }

    // File and image sizes of one array element; 0 for elements not decoded.
    void elementSizes(const Member& m, const Member& mf, int& fileSize, int& outSize) const
    {
        const int t = m.m_subtype;
        // Zero sizes are the signal for an unsupported element kind, which decodeArray turns into
        // a failure.
        fileSize = outSize = 0;
        if (t >= Member::TYPE_BOOL && t <= Member::TYPE_TRANSFORM) {
            fileSize = outSize = typeSize(t);
        } else if (t == Member::TYPE_POINTER || t == Member::TYPE_CSTRING || t == Member::TYPE_ULONG) {
            // Pointer-sized elements take 8 bytes in the image whatever the file uses. With 4-byte
            // file pointers a variant grows from 8 bytes to 16.
            fileSize = m_pointer;
            outSize = 8;
        } else if (t == Member::TYPE_VARIANT) {
            fileSize = 2 * m_pointer;
            outSize = 16;
        } else if (t == Member::TYPE_STRUCT && m.m_class && mf.m_class) {
            fileSize = mf.m_class->getObjectSize();
            outSize = m.m_class->getObjectSize();
        }
    }

    bool decodeArray(int section, int64_t fileAt, const Member& m, const Member& mf, int outSection, int outAt_,
                     int depth)
    {
        // In the file the count follows the element pointer directly, so its offset is the file's
        // pointer size; in the image it is at 8.
        const int count = read32(abs(section, fileAt + m_pointer));
        if (count < 0) {
            return false;
        }
        char* header = outAt(outSection, outAt_);
        std::memcpy(header + 8, &count, 4);
        // Only this kind has a flags word after the count; for a simple array those bytes may
        // belong to the next member. A count of 5 is stored as 0xC0000005.
        if (m.m_type == Member::TYPE_ARRAY) {
            const uint32_t flags = uint32_t(count) | 0xC0000000u; // storage not owned
            std::memcpy(header + 12, &flags, 4);
        }
        // Elements of type void have no size, so such an array is accepted only when it is empty.
        if (count == 0 || m.m_subtype == Member::TYPE_VOID) {
            return count == 0;
        }
        Place to;
        if (!target(section, fileAt, to)) {
            return false; // elements counted but not stored
        }
        int fileSize, outSize;
        elementSizes(m, mf, fileSize, outSize);
        // The multiplication is done in 64 bits, so a huge count fails the range check instead of
        // wrapping to a small size.
        if (fileSize <= 0 || outSize <= 0 || !inData(to.first, to.second, int64_t(count) * fileSize)) {
            return false;
        }
        const int ts = to.first;
        // May move the section's bytes, so header is not used after this point.
        const int first = allocate(ts, int64_t(count) * outSize, 16);
        if (first < 0) {
            refuse("Packfile decodes to more than its budget: not decoded");
            return false;
        }
        // The elements start right at the block, and the array's pointer slot is its first word.
        point(outSection, outAt_, Place(ts, first));
        const int t = m.m_subtype;
        for (int k = 0; k < count; ++k) {
            const int64_t f = to.second + int64_t(k) * fileSize;
            // Kept as an offset because decoding strings or nested arrays can allocate in this
            // same section and move its buffer.
            const int o = first + k * outSize;
            if (t >= Member::TYPE_BOOL && t <= Member::TYPE_REAL) {
                copyValues(ts, f, fileSize, 1, ts, o);
            } else if (t >= Member::TYPE_VECTOR4 && t <= Member::TYPE_TRANSFORM) {
                // Vector and matrix types are runs of 4-byte numbers, so they are swapped in units
                // of 4: an element of 16 bytes takes 4 units.
                copyValues(ts, f, 4, fileSize / 4, ts, o);
            } else if (t == Member::TYPE_ULONG) {
                // A 4-byte value is widened without sign: FFFFFFFF becomes 00000000FFFFFFFF.
                const uint64_t v = readUnsigned(abs(ts, f), m_pointer);
                std::memcpy(outAt(ts, o), &v, 8);
            } else if (t == Member::TYPE_CSTRING) {
                if (!decodeString(ts, f, ts, o)) {
                    return false;
                }
            } else if (t == Member::TYPE_POINTER) {
                decodeObjectPointer(ts, f, ts, o);
            } else if (t == Member::TYPE_VARIANT) {
                decodeObjectPointer(ts, f, ts, o);
                decodeObjectPointer(ts, f + m_pointer, ts, o + 8);
            } else if (!decodeBody(ts, f, *mf.m_class, *m.m_class, ts, o, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // A text the slot points at, terminated inside its section; null otherwise.
    const char* stringAt(int section, int64_t slot) const
    {
        Place to;
        // Missing pointer, target out of bounds and missing terminator all give null. The result
        // points into the file, unlike the copies decodeString makes.
        if (!target(section, slot, to) || !inData(to.first, to.second, 1)) {
            return nullptr;
        }
        const char* p = m_file + abs(to.first, to.second);
        return std::memchr(p, 0, size_t(m_sections[size_t(to.first)].dataSize() - to.second)) ? p : nullptr;
    }

    // An array of objects of the class the array names: the class pointer names a stored class
    // record, whose name gives the running class the elements are decoded with.
    bool decodeHomogeneousArray(int section, int64_t fileAt, int outSection, int outAt_, int depth)
    {
        // The member holds a class pointer, an element pointer and a count. With 4-byte pointers
        // these lie at 0, 4 and 8 in the file and at 0, 8 and 16 in the image.
        const int count = read32(abs(section, fileAt + 2 * int64_t(m_pointer)));
        if (count < 0) {
            return false;
        }
        std::memcpy(outAt(outSection, outAt_ + 16), &count, 4);
        Place record;
        if (!target(section, fileAt, record)) {
            return count == 0; // no class: nothing can be stored
        }
        // The stored record has the older layout in files below the current version, so the offset
        // of its name member must come from the matching class.
        const hkClass* recordLayout =
            m_writer.convertClass(m_fileVersion < hkPackfileHeader::FILE_VERSION ? hkClass_36AClass : hkClassClass);
        const hkClassMember* nameMember = recordLayout ? recordLayout->getMemberByName("name") : nullptr;
        const auto placed = m_objectAt.find(record);
        // Only a record that was placed in the image is accepted; its name is then read from the
        // file bytes.
        const char* name =
            nameMember && placed != m_objectAt.end() ? stringAt(record.first, record.second + nameMember->m_offset)
                                                     : nullptr;
        const hkClass* running =
            name ? hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName(name) : nullptr;
        if (!running) {
            refuse("Packfile array of objects of a class this program does not know: not decoded");
            return false;
        }
        // Set for an empty array as well, so the class survives even without elements.
        decodeObjectPointer(section, fileAt, outSection, outAt_);
        if (count == 0) {
            return true;
        }
        const hkClass* file = m_writer.convertClass(*running);
        Place to;
        // With a count above zero the element pointer has to have a fixup.
        if (!file || file->getNumMembers() != running->getNumMembers() ||
            !target(section, fileAt + m_pointer, to)) {
            return false;
        }
        const int fileSize = file->getObjectSize();
        const int outSize = running->getObjectSize();
        if (fileSize <= 0 || outSize <= 0 || !inData(to.first, to.second, int64_t(count) * fileSize)) {
            return false;
        }
        const int first = allocate(to.first, int64_t(count) * outSize, 16);
        if (first < 0) {
            refuse("Packfile decodes to more than its budget: not decoded");
            return false;
        }
        point(outSection, outAt_ + 8, Place(to.first, first));
        for (int k = 0; k < count; ++k) {
            // Elements are read at the file's stride and written at the running class's stride,
            // which may differ with pointer size and padding.
            if (!decodeBody(to.first, to.second + int64_t(k) * fileSize, *file, *running, to.first,
                            first + k * outSize, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // The members of one object or struct read in the file layout (fileClass) and
    // written in the running layout (running) at outFrom of the image section.
    bool decodeBody(int section, int64_t from, const hkClass& fileClass, const hkClass& running, int outSection,
                    int outFrom, int depth)
    {
        // Checks the whole body at once, so the member reads below need no range check of their
        // own; only what lies behind pointers is checked separately. The depth limit bounds
        // structs and arrays that nest through each other.
        if (depth > MAX_DEPTH || !inData(section, from, fileClass.getObjectSize())) {
            refuse("Packfile object does not fit its section: not decoded");
            return false;
        }
        for (int i = 0; i < running.getNumMembers(); ++i) {
            const Member& m = running.getMember(i);
            // Done before the ignored and unpaired members are skipped, since those arrays need
            // the flag too.
            if (m.m_type == Member::TYPE_ARRAY) {
                // An array that is not decoded (not stored, or not in the file's record) is empty
                // and does not own storage, as the writers leave it; one that is decoded gets its
                // own count and flags below.
                const uint32_t emptyNotOwned = 0x80000000u;
                std::memcpy(outAt(outSection, outFrom + m.m_offset) + 12, &emptyNotOwned, 4);
            }
            // Nothing has to be written: the image block was zero-filled when it was allocated.
            if (m.m_flags & Member::SERIALIZE_IGNORED) {
                continue; // written as zero
            }
            // The running class laid out for the file pairs member by member; a record of an
            // older layout pairs by name, and members it lacks (or keeps in another form) stay
            // zero.
            const Member* pair = i < fileClass.getNumMembers() ? &fileClass.getMember(i) : nullptr;
            // The same index is tried first, and its name decides. If member 3 is a in the running
            // class but b in the file's, a is looked up by name.
            if (!pair || hkStringCompare(pair->m_name, m.m_name) != 0) {
                pair = fileClass.getMemberByName(m.m_name);
            }
            if (!pair || !storedAlike(m, *pair)) {
                continue;
            }
            const Member& mf = *pair;
            // Taken from the running member; storedAlike has already made sure that the file's
            // count is the same.
            const int n = arrayCount(m.m_cArraySize);
            const int64_t fa = from + mf.m_offset;
            const int oa = outFrom + m.m_offset;
            switch (m.m_type) {
            // These kinds carry no data over; a function pointer in particular stays null.
            case Member::TYPE_VOID:
            case Member::TYPE_ZERO:
            case Member::TYPE_FUNCTIONPOINTER: break;
            case Member::TYPE_ENUM:
            // The subtype gives the size of the stored number, so an enum kept in one byte is
            // copied as one byte.
            case Member::TYPE_FLAGS: copyValues(section, fa, typeSize(m.m_subtype), n, outSection, oa); break;
            case Member::TYPE_ULONG:
                for (int k = 0; k < n; ++k) {
                    // The file steps by its own pointer size and the image by 8, which is why this
                    // is not a plain copyValues.
                    const uint64_t v = readUnsigned(abs(section, fa + int64_t(k) * m_pointer), m_pointer);
                    std::memcpy(outAt(outSection, oa + 8 * k), &v, 8);
                }
                break;
            case Member::TYPE_CSTRING:
            case Member::TYPE_POINTER:
                for (int k = 0; k < n; ++k) {
                    const int64_t slot = fa + int64_t(k) * m_pointer;
                    // A pointer to char is treated as a string and gets its text copied; it would
                    // not be found among the objects.
                    if (m.m_type == Member::TYPE_CSTRING || m.m_subtype == Member::TYPE_CHAR) {
                        if (!decodeString(section, slot, outSection, oa + 8 * k)) {
                            refuse("Packfile string outside its section: not decoded");
                            return false;
                        }
                    } else {
                        decodeObjectPointer(section, slot, outSection, oa + 8 * k);
                    }
                }
                break;
            case Member::TYPE_VARIANT:
                for (int k = 0; k < n; ++k) {
                    // Each variant is two pointers. For k = 1 and 4-byte file pointers the slots
                    // at 8 and 12 go to 16 and 24 in the image.
                    decodeObjectPointer(section, fa + int64_t(2 * k) * m_pointer, outSection, oa + 16 * k);
                    decodeObjectPointer(section, fa + int64_t(2 * k + 1) * m_pointer, outSection, oa + 16 * k + 8);
                }
                break;
            case Member::TYPE_ARRAY:
            case Member::TYPE_SIMPLEARRAY:
                if (!decodeArray(section, fa, m, mf, outSection, oa, depth)) {
                    refuse("Packfile array outside its section: not decoded");
                    return false;
                }
                break;
            case Member::TYPE_HOMOGENEOUSARRAY:
                if (!decodeHomogeneousArray(section, fa, outSection, oa, depth)) {
                    refuse("Packfile array of objects outside its section: not decoded");
                    return false;
                }
                break;
            case Member::TYPE_STRUCT:
                if (!m.m_class || !mf.m_class) {
                    return false;
                }
                for (int k = 0; k < n; ++k) {
                    // An embedded struct lies inside its parent on both sides, so no block is
                    // allocated; only the offsets advance, each by its own class's size.
                    if (!decodeBody(section, fa + int64_t(k) * mf.m_class->getObjectSize(), *mf.m_class, *m.m_class,
                                    outSection, oa + k * m.m_class->getObjectSize(), depth + 1)) {
                        return false;
                    }
                }
                break;
            default:
                if (m.m_type >= Member::TYPE_BOOL && m.m_type <= Member::TYPE_REAL) {
                    copyValues(section, fa, typeSize(m.m_type), n, outSection, oa);
                } else if (m.m_type >= Member::TYPE_VECTOR4 && m.m_type <= Member::TYPE_TRANSFORM) {
                    // The count is in 4-byte units over the whole member: two values of 16 bytes
                    // give 2 * 16 / 4 = 8 units.
                    copyValues(section, fa, 4, n * typeSize(m.m_type) / 4, outSection, oa);
                } else {
                    // Reached by kinds without a case of their own. The decoding fails rather than
                    // leaving the member silently empty.
                    refuse("Packfile member of a kind not decoded (in-place array)");
                    return false;
                }
                break;
            }
        }
        return true;
    }

    // Bytes of a member's value when it is a number, an enum or flags; 0 for other kinds.
    static int scalarBytes(const Member& m)
    {
        // An enum or flags member counts by its storage type, so it can pair with a plain number
        // of that size.
        if (m.m_type == Member::TYPE_ENUM || m.m_type == Member::TYPE_FLAGS) {
            return typeSize(m.m_subtype);
        }
        if (m.m_type >= Member::TYPE_BOOL && m.m_type <= Member::TYPE_REAL) {
            return typeSize(m.m_type);
        }
        return 0;
    }

    // Whether a file member holds its value the way the running member is read: numbers, enums
    // and flags of one size, or the same kind of member over the same kind of element.
    static bool storedAlike(const Member& m, const Member& f)
    {
        // The copy loops use one count for both sides, so the lengths must agree.
        if (m.m_cArraySize != f.m_cArraySize) {
            return false;
        }
        const int a = scalarBytes(m);
        const int b = scalarBytes(f);
        // One side being 0 means a number faces another kind of member, and the sizes then differ.
        // An enum stored in 2 bytes matches a 2-byte integer but not a 4-byte one.
        if (a != 0 || b != 0) {
            return a == b;
        }
        if (m.m_type != f.m_type || m.m_subtype != f.m_subtype) {
            return false;
        }
        // Structs and arrays of structs also need a class on both sides, since decodeBody is
        // called with both.
        return m.m_subtype != Member::TYPE_STRUCT && m.m_type != Member::TYPE_STRUCT ? true
                                                                                       : (m.m_class && f.m_class);
    }

    // Writes in host byte order, unlike the reads, which follow the file's.
    static void put32(hkArray<char>& image, int at, int32_t v) { std::memcpy(image.begin() + at, &v, 4); }

    // Header, section headers, then each section: data, no local fixups, every
    // pointer as a global fixup, the objects as virtual fixups, no exports or
    // imports.
    hkResult assemble(hkArray<char>& image)
    {
        const int n = int(m_out.size()); // the file's sections, then the one added
        int64_t total = 64 + 48 * int64_t(n);
        total = align16(int(total));
        // All starts are computed first because a section's end is taken from the start of the
        // next one.
        std::vector<int> starts(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            starts[size_t(i)] = int(total);
            // Data padded to 16, then 12 bytes per entry, the sum padded again: 20 data bytes, 2
            // pointers and 1 object give 32 + 36 = 68, stored as 80.
            const int64_t bytes = int64_t(align16(int(m_out[size_t(i)].size()))) +
                                  12 * int64_t(m_outPointers[size_t(i)].size() + m_outObjects[size_t(i)].size());
            total += (bytes + 15) & ~int64_t(15);
            // The 1 GiB limit keeps the offsets written below within 32 bits. It is tested before
            // image is touched.
            if (total > (int64_t(1) << 30)) {
                return HK_FAILURE;
            }
        }
        image.setSize(int(total));
        std::memset(image.begin(), 0, size_t(total));
        put32(image, 0, hkPackfileHeader::MAGIC0);
        put32(image, 4, hkPackfileHeader::MAGIC1);
        put32(image, 8, read32(8));
        put32(image, 12, hkPackfileHeader::FILE_VERSION);
        // With the host's rules and the current version in its header, the image no longer counts
        // as needing decoding.
        std::memcpy(image.begin() + 16, &hkStructureLayout::HostLayoutRules, 4);
        put32(image, 20, n);
        const int contentsSection = read32(24);
        const int contentsOffset = read32(28);
        const auto contents = m_objectAt.find(Place(contentsSection, contentsOffset));
        // The top-level object is named by its image place, or by -1 when it was not decoded.
        put32(image, 24, contents != m_objectAt.end() ? contents->second.first : -1);
        put32(image, 28, contents != m_objectAt.end() ? contents->second.second : -1);
        // The same conditions under which placeContentsClassName set a name. Otherwise the words
        // are kept, and they stay right for a class name because that section's offsets did not
        // change.
        const bool recordName = m_fileVersion < 3 && read32(32) >= 0 && read32(36) >= 0;
        put32(image, 32, recordName ? m_contentsName.first : read32(32));
        put32(image, 36, recordName ? m_contentsName.second : read32(36));
        // The text is empty when the field was unset and the file version gives no name for it;
        // the raw 16 bytes are then kept.
        if (m_contentsVersion[0]) {
            std::memcpy(image.begin() + 40, m_contentsVersion, 16);
        } else {
            std::memcpy(image.begin() + 40, m_file + 40, 16);
        }
        for (int i = 0; i < n; ++i) {
            const int start = starts[size_t(i)];
            const int data = align16(int(m_out[size_t(i)].size()));
            if (!m_out[size_t(i)].empty()) { // an empty section has no data to copy (and may have no buffer)
                std::memcpy(image.begin() + start, m_out[size_t(i)].data(), m_out[size_t(i)].size());
            }
            int o = start + data;
            for (const Fixup& f : m_outPointers[size_t(i)]) {
                put32(image, o, f.from);
                put32(image, o + 4, f.section);
                put32(image, o + 8, f.offset);
                o += 12;
            }
            // Taken after the pointer entries were written, so it is where the object entries
            // begin, relative to the section.
            const int virtualStart = o - start;
            for (const Fixup& f : m_outObjects[size_t(i)]) {
                put32(image, o, f.from);
                put32(image, o + 4, f.section);
                put32(image, o + 8, f.offset);
                o += 12;
            }
            // Reaches to the next section's start, so the padding is part of the object table. In
            // the example of 68 bytes stored as 80, the 12 bytes left read as one entry with from
            // = -1.
            const int end = i + 1 < n ? starts[size_t(i) + 1] - start : int(total) - start;
            std::memset(image.begin() + o, 0xFF,
                        size_t(end - (o - start))); // padding reads as unused entries
            const int64_t h = 64 + 48 * int64_t(i);
            if (i < int(m_sections.size())) {
                // The name is 20 bytes long in the header; for the added section the rest is
                // already zero.
                std::memcpy(image.begin() + h, m_sections[size_t(i)].tag, 20);
            } else {
                std::memcpy(image.begin() + h, "__types__", 10);
            }
            // Start, then the six tables. Local and global both start at the end of the data, so
            // the local table is empty, and the last three are equal, so there are no exports or
            // imports.
            const int fields[7] = {start, data, data, virtualStart, end, end, end};
            for (int k = 0; k < 7; ++k) {
                put32(image, int(h + 20 + 4 * k), fields[k]);
            }
        }
        return HK_SUCCESS;
    }

    const char* m_file;
    int m_size;
    hkStructureLayout::LayoutRules m_rules;
    // Pointer size in the file, which is also the stride of its pointer slots; image slots take 8
    // bytes.
    int m_pointer;
    bool m_swap;
    hkPlatformObjectWriter m_writer; // lays the running class records out for the file's rules
    std::vector<SectionInfo> m_sections;
    // These indices are -1 until the section in question is found or added.
    int m_classNames = -1;
    int m_classIndex = -1;
    int m_appended = -1;
    int m_fileVersion = hkPackfileHeader::FILE_VERSION;
    char m_contentsVersion[17] = {};
    Place m_contentsName{-1, -1};
    // Bytes charged so far across all sections; it only grows.
    int64_t m_outBytes = 0;
    // Slot place in the file to target place in the file; a slot not listed is null.
    std::map<Place, Place> m_pointers;
    std::vector<Object> m_objects;
    std::map<Place, Place> m_objectAt; // file place of an object -> its image place
    // File place of a text to its copy in the image.
    std::map<Place, Place> m_strings;
    // The three vectors run in parallel, with one element for each image section, and must grow
    // together.
    std::vector<std::vector<char>> m_out;
    std::vector<std::vector<Fixup>> m_outPointers;
    std::vector<std::vector<Fixup>> m_outObjects;
};

} // namespace

namespace hkPackfileDecoder {

bool readLayoutRules(const void* file, int size, hkStructureLayout::LayoutRules& rules)
{
    if (!file || size < int(sizeof(hkPackfileHeader))) {
        return false;
    }
    const char* f = static_cast<const char*>(file);
    int32_t m0;
    std::memcpy(&m0, f, 4);
    // The magic number is accepted in either byte order, since the order is not known until the
    // rules are read. Whether the two agree is left to readHeaders.
    const int32_t swapped = int32_t(__builtin_bswap32(uint32_t(m0)));
    if (m0 != hkPackfileHeader::MAGIC0 && swapped != hkPackfileHeader::MAGIC0) {
        return false;
    }
    // The rules are single bytes, so they read the same in either byte order. On false they are
    // left unset.
    std::memcpy(&rules, f + 16, 4);
    return true;
}

bool needsDecoding(const void* file, int size)
{
    hkStructureLayout::LayoutRules rules;
    if (!readLayoutRules(file, size, rules)) {
        return false;
    }
    // Any difference counts, not just byte order or pointer size, because padding and base class
    // rules move members as well.
    if (std::memcmp(&rules, &hkStructureLayout::HostLayoutRules, sizeof(rules)) != 0) {
        return true;
    }
    // Read without swapping, which is right because the rules, byte order included, equal the
    // host's here.
    int32_t version;
    std::memcpy(&version, static_cast<const char*>(file) + 12, 4);
    // Negative and newer versions give false, so a true result in this line means an older
    // version.
    return version >= 0 && version < hkPackfileHeader::FILE_VERSION;
}

bool rulesSupported(const hkStructureLayout::LayoutRules& rules)
{
    // The two pointer sizes and the 0 or 1 settings are what the decoder is prepared for; other
    // values are turned away before a Decoder exists.
    return (rules.m_bytesInPointer == 4 || rules.m_bytesInPointer == 8) && rules.m_littleEndian <= 1 &&
           rules.m_reusePaddingOptimization <= 1 && rules.m_emptyBaseClassOptimization <= 1;
}

hkResult decode(const void* file, int size, hkArray<char>& image)
{
    hkStructureLayout::LayoutRules rules;
    if (!readLayoutRules(file, size, rules) || !rulesSupported(rules)) {
        refuse("Packfile layout rules not known: not decoded");
        return HK_FAILURE;
    }
    // The decoder only borrows the file, so the buffer has to stay in place during the call. On
    // failure image is left as it was, because assemble alone writes to it, after its last check.
    Decoder decoder(static_cast<const char*>(file), size, rules);
    return decoder.run(image);
}

} // namespace hkPackfileDecoder
