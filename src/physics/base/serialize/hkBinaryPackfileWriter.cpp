/*
 * Lays out a packfile from the pending writes gathered beforehand: a header, one 48-byte header
 * per section, a section of class names, then the remaining sections with their objects and fixup
 * tables. Writing takes two passes, because a pointer into a later section has no known target
 * until that section has been placed. The first pass writes objects and records relocations and
 * placements, leaving gaps for what is still unknown. The second seeks back to fill in the global
 * and virtual fixups, the section headers and the contents fields of the header. Offsets stored in
 * the file count from the start of their section.
 */
#include "physics/base/serialize/hkBinaryPackfileWriter.h"

#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/serialize/hkPlatformObjectWriter.h"
#include "physics/base/stream/hkArchive.h"
#include "physics/base/string/hkString.h"

namespace {

// Pads from the current stream position up to a multiple of alignment. At position 20 with
// alignment 16 it writes 12 bytes; at 32 the outer modulo turns 16 into 0 and nothing is written.
// With the default fill, each whole int32 of padding reads as -1.
void padWith(hkStreamWriter* s, int alignment, uint8_t fill = 0xFF)
{
    const int pos = s->tell();
    int n = (alignment - pos % alignment) % alignment;
    uint8_t bytes[16];
    std::memset(bytes, fill, sizeof(bytes));
    while (n > 0) {
        const int k = n < 16 ? n : 16;
        s->write(bytes, k);
        n -= k;
    }
}

// Where a pending write ended up, indexed like m_pendingWrites. A section of -1 means the object
// was not written, so pointers to it get no global fixup.
struct Placement {
    int32_t m_section;
    int32_t m_offset;
};

struct SectionImport {
    int32_t m_from;
    const char* m_name;
};

// Written field by field so that the archive can swap the seven integers while the tag bytes keep
// their order. 19 + 1 + 28 bytes make the 48 that writePackfile reserves per section.
void writeHeaderFields(hkOArchive& a, const hkPackfileSectionHeader& h)
{
    a.writeBytes(h.m_sectionTag, 19);
    a.writeBytes(&h.m_nullByte, 1);
    const int32_t v[7] = {h.m_absoluteDataStart, h.m_localFixupsOffset, h.m_globalFixupsOffset,
                          h.m_virtualFixupsOffset, h.m_exportsOffset, h.m_importsOffset, h.m_endOffset};
    a.writeInt32Array(v, 7);
}

} // namespace

// The class name tag is requested before the others because writePackfile treats section 0 as the
// class names.
hkBinaryPackfileWriter::hkBinaryPackfileWriter()
{
    sectionIndexForTag("__classnames__");
    placeClassInSection(&hkClassClass, "__types__");
    placeClassInSection(&hkClassMemberClass, "__types__");
    placeClassInSection(&hkClassEnumClass, "__types__");
    placeClassInSection(&hkClassEnumItemClass, "__types__");
}

hkResult hkBinaryPackfileWriter::writePackfile(hkStreamWriter* callerStream, const Options& options)
{
    // Seeking is a precondition: the header, section headers and fixup tables are completed after
    // the data that follows them.
    if (m_contentsIndex < 0 || !callerStream || !callerStream->canSeekAndTell()) {
        return HK_FAILURE;
    }
    const bool byteSwap = options.m_layoutRules.m_littleEndian != hkStructureLayout::HostLayoutRules.m_littleEndian;
    hkSubStreamWriter stream(callerStream);
    hkPlatformObjectWriter platformWriter(options.m_layoutRules);
    hkOArchive archive(&stream, byteSwap);

    const int typesIndex = sectionIndexForTag("__types__");
    const int numSections = getNumSections();
    hkArray<hkPackfileSectionHeader> headers;
    headers.setSize(numSections);
    for (int i = 0; i < numSections; ++i) {
        std::memset(&headers[i], 0xFF, sizeof(hkPackfileSectionHeader));
        std::memset(headers[i].m_sectionTag, 0, sizeof(headers[i].m_sectionTag));
        std::strncpy(headers[i].m_sectionTag, getSectionTag(i), sizeof(headers[i].m_sectionTag));
    }

    // header: bytes 24..39 are filled at the end
    {
        uint8_t version[16];
        std::memset(version, 0xFF, sizeof(version));
        const char* text = options.m_contentsVersion ? options.m_contentsVersion : HK_PACKFILE_CONTENTS_VERSION;
        const size_t len = std::strlen(text);
        if (options.m_contentsVersion) {
            // A caller's version is zero-filled and cut at 16 bytes, so one of 16 or more
            // characters has no terminator. The default is copied with its terminator and keeps
            // 0xFF behind it, so it must fit in 15 characters.
            std::memset(version, 0, sizeof(version));
            std::memcpy(version, text, len < 16 ? len : 16);
        } else {
            std::memcpy(version, text, len + 1);
        }
        const int32_t first[4] = {hkPackfileHeader::MAGIC0, hkPackfileHeader::MAGIC1, options.m_userTag,
                                  hkPackfileHeader::FILE_VERSION};
        archive.writeInt32Array(first, 4);
        archive.writeBytes(&options.m_layoutRules, 4);
        archive.writeInt32(numSections);
        uint8_t unset[16];
        std::memset(unset, 0xFF, sizeof(unset));
        archive.writeBytes(unset, 16);
        archive.writeBytes(version, 16);
        archive.writeBytes(unset, 8);
    }
    const int sectionHeadersAt = stream.tell();
    stream.seek(48 * numSections, SEEK_FROM_CURRENT);

    // section 0: class names
    hkNameMap classNameOffsets;
    {
        const int start = stream.tell();
        headers[0].m_absoluteDataStart = start;
        auto writeName = [&](const hkClass& k) {
            archive.writeUInt32(k.getSignature());
            archive.writeUInt8(0x09);
            // The recorded offset is that of the name, past the 4-byte signature and the marker
            // byte. The first name is thus at 5; if it has 7 characters it takes 8 bytes, and the
            // next record starts at 13 with its name at 18.
            classNameOffsets.insert(k.getName(), uintptr_t(stream.tell() - start));
            archive.writeBytes(k.getName(), int(std::strlen(k.getName())) + 1);
        };
        const hkClass* fixed[] = {&hkClassClass, &hkClassMemberClass, &hkClassEnumClass, &hkClassEnumItemClass};
        for (const hkClass* k : fixed) {
            writeName(*k);
        }
        for (int i = m_classByName.getIterator(); m_classByName.isValid(i); i = m_classByName.getNext(i)) {
            writeName(*reinterpret_cast<const hkClass*>(m_classByName.getValue(i)));
        }
        padWith(&stream, 16);
        const int32_t size = stream.tell() - start;
        hkPackfileSectionHeader& h = headers[0];
        // This section has no fixups, exports or imports, so its tables are all empty and begin
        // where the data ends.
        h.m_localFixupsOffset = h.m_globalFixupsOffset = h.m_virtualFixupsOffset = h.m_exportsOffset =
            h.m_importsOffset = h.m_endOffset = size;
    }

    hkArray<Placement> placements;
    placements.setSize(m_pendingWrites.getSize(), Placement{-1, -1});
    // per section: the global and virtual relocations, section-relative, kept for the second pass
    hkArray<hkRelocationInfo*> kept;
    kept.setSize(numSections, nullptr);
    hkResult result = HK_SUCCESS;
    for (int i = 1; i < numSections; ++i) {
        hkPackfileSectionHeader& h = headers[i];
        const int start = stream.tell();
        h.m_absoluteDataStart = start;
        hkRelocationInfo* reloc = new hkRelocationInfo;
        kept[i] = reloc;
        for (int j = 0; j < m_pendingWrites.getSize(); ++j) {
            const PendingWrite& p = m_pendingWrites[j];
            if (p.m_sectionIndex != i) {
                continue;
            }
            if (i == typesIndex && !options.m_writeMetaInfo) {
                placements[j] = {-1, -1};
                continue;
            }
            // Taken before the object is written, since the stream then stands at its start:
            // position 304 in a section starting at 256 gives offset 48.
            placements[j] = {i, stream.tell() - start};
            if (platformWriter.writeObject(&stream, p.m_origPointer, *p.m_origClass, *reloc) != HK_SUCCESS) {
                // A failed object does not stop the loop; the file is laid out to the end and the
                // failure is returned after cleanup.
                result = HK_FAILURE;
            }
        }
        // Local offsets are rebased in place here. Global and finish entries keep their stream
        // positions and have start subtracted when they are written out, so it must not be
        // subtracted from them here as well.
        for (hkRelocationInfo::Local& l : reloc->m_local) {
            l.m_fromOffset -= start;
            l.m_toOffset -= start;
        }
        hkArray<SectionImport> imports;
        // Pointers to imported names leave the global list before its table is sized below.
        // Walking backwards keeps removeAt from disturbing indices still to be visited.
        for (int g = reloc->m_global.getSize() - 1; g >= 0; --g) {
            const char* name = nullptr;
            if (m_importNames.get(reloc->m_global[g].m_toAddress, &name) == HK_SUCCESS) {
                imports.pushBack({reloc->m_global[g].m_fromOffset - start, name});
                reloc->m_global.removeAt(g);
            }
        }
        h.m_localFixupsOffset = stream.tell() - start;
        for (const hkRelocationInfo::Local& l : reloc->m_local) {
            archive.writeInt32(l.m_fromOffset);
            archive.writeInt32(l.m_toOffset);
        }
        padWith(&stream, 16);
        h.m_globalFixupsOffset = stream.tell() - start;
        // Reserves 12 bytes per entry, three int32 values, for the second pass. The entry counts
        // must not change after this point.
        stream.seek(12 * reloc->m_global.getSize(), SEEK_FROM_CURRENT);
        padWith(&stream, 16);
        h.m_virtualFixupsOffset = stream.tell() - start;
        stream.seek(12 * reloc->m_finish.getSize(), SEEK_FROM_CURRENT);
        padWith(&stream, 16);

        h.m_exportsOffset = stream.tell() - start;
        bool any = false;
        for (int e = m_exportNames.getFirstIndex(); m_exportNames.isValidIndex(e); e = m_exportNames.getNextIndex(e)) {
            const int index = m_objectIndex.getWithDefault(m_exportNames.getKey(e), -1);
            // Skips exports that were never added, belong to another section, or were left out
            // with the type information.
            if (index < 0 || m_pendingWrites[index].m_sectionIndex != i || placements[index].m_section != i) {
                continue;
            }
            const char* name = m_exportNames.getValue(e);
            archive.writeInt32(placements[index].m_offset);
            archive.writeBytes(name, int(std::strlen(name)) + 1);
            padWith(&stream, 4);
            any = true;
        }
        if (any) {
            // An offset of -1 ends the list. A section without exports gets no terminator, just an
            // empty table; imports below follow the same rule.
            archive.writeInt32(-1);
            padWith(&stream, 16);
        }
        h.m_importsOffset = stream.tell() - start;
        for (const SectionImport& im : imports) {
            archive.writeInt32(im.m_from);
            archive.writeBytes(im.m_name, int(std::strlen(im.m_name)) + 1);
            padWith(&stream, 4);
        }
        if (imports.getSize() > 0) {
            archive.writeInt32(-1);
            padWith(&stream, 16);
        }
        h.m_endOffset = stream.tell() - start;
    }
    const int end = stream.tell();

    // second pass: global and virtual fixups, section headers, contents
    for (int k = 1; k < numSections; ++k) {
        const hkRelocationInfo& reloc = *kept[k];
        const int start = headers[k].m_absoluteDataStart;
        hkArray<int32_t> triples;
        // Starts at -1 so that dropped targets leave the table at its reserved size. With three
        // globals and one unwritten target, six values are packed at the front and the last three
        // stay -1.
        triples.setSize(3 * reloc.m_global.getSize(), -1);
        int n = 0;
        for (const hkRelocationInfo::Global& g : reloc.m_global) {
            const int index = m_objectIndex.getWithDefault(g.m_toAddress, -3);
            if (index >= 0 && placements[index].m_section >= 0) {
                triples[n++] = g.m_fromOffset - start;
                triples[n++] = placements[index].m_section;
                triples[n++] = placements[index].m_offset;
            }
        }
        stream.seek(start + headers[k].m_globalFixupsOffset, SEEK_FROM_START);
        archive.writeInt32Array(triples.begin(), triples.getSize());
        hkArray<int32_t> virtuals;
        for (const hkRelocationInfo::Finish& f : reloc.m_finish) {
            virtuals.pushBack(f.m_fromOffset - start);
            // The middle value is the section of the class name, which is section 0.
            virtuals.pushBack(0);
            virtuals.pushBack(int32_t(intptr_t(classNameOffsets.get(f.m_className, uintptr_t(-1)))));
        }
        stream.seek(start + headers[k].m_virtualFixupsOffset, SEEK_FROM_START);
        archive.writeInt32Array(virtuals.begin(), virtuals.getSize());
    }
    stream.seek(sectionHeadersAt, SEEK_FROM_START);
    for (const hkPackfileSectionHeader& h : headers) {
        writeHeaderFields(archive, h);
    }
    stream.seek(24, SEEK_FROM_START);
    const Placement contents = placements[m_contentsIndex];
    // When a contents class index is set, that pending write is itself an hkClass and supplies the
    // name; otherwise the class the contents object was written with does.
    const hkClass* contentsClass =
        m_contentsClassIndex >= 0 ? static_cast<const hkClass*>(m_pendingWrites[m_contentsClassIndex].m_origPointer)
                                  : m_pendingWrites[m_contentsIndex].m_origClass;
    archive.writeInt32(contents.m_section);
    archive.writeInt32(contents.m_offset);
    archive.writeInt32(0);
    archive.writeInt32(int32_t(intptr_t(classNameOffsets.get(contentsClass->getName(), uintptr_t(-1)))));
    // Leaves the stream behind the packfile instead of inside its header.
    stream.seek(end, SEEK_FROM_START);

    // Slot 0 is still null, as the class name section has no relocations; deleting null does
    // nothing.
    for (hkRelocationInfo* r : kept) {
        delete r;
    }
    // Individual writes above are not tested, so stream and archive errors surface here.
    if (!stream.isOk() || !archive.isOk()) {
        result = HK_FAILURE;
    }
    return result;
}
