/*
 * Loads a binary packfile, from a stream or in place, and hands out its objects. The header and
 * section headers are checked first; then sections are brought in, their tables are checked and
 * applied as pointers, and m_loaded is set. getTopLevelObject later runs checkLoadedObjects over
 * the stored bytes, finishes the objects through the type-info registry and checks them again.
 * m_checked and m_refused remember the verdict, so a refused file stays refused. Once an update
 * tracker exists, its names and top-level object take the place of the file's, and sections can no
 * longer be loaded or unloaded.
 */
#include "physics/base/serialize/hkBinaryPackfileReader.h"

#include "physics/base/serialize/hkPackfileDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkObjectInspector.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/base/serialize/hkVersionRegistry.h"
#include "physics/base/stream/hkStreamReader.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

using Member = hkClassMember;

// Both hooks are shared by the readers of the whole process and set without a lock, so they belong
// in place before loading starts. With no finished check installed, checkFinishedObjects passes at
// once.
hkBinaryPackfileReader::LoadCheck s_loadCheck = nullptr;
hkBinaryPackfileReader::LoadCheck s_finishedCheck = nullptr;

// Sections, and the bytes of one section, a loaded file may hold.
constexpr int MAX_SECTIONS = 1024;
// The limit also keeps the table loops in range: an offset of at most 2^30 plus a 12-byte entry
// still fits a 32-bit int.
constexpr int64_t MAX_SECTION_BYTES = int64_t(1) << 30;

int32_t readI32(const char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// 0 = data start, 1 = local fixups, ..., 6 = end.
int32_t fieldOf(const hkPackfileSectionHeader& h, int k)
{
    // Reads seven consecutive 32-bit fields as an array, which holds only while the header keeps
    // them adjacent and in this order. Field 2 starts the global fixups, 3 the virtual fixups and
    // 4 the exports, so forEachTriple(i, 2, 3) walks pointers that name their target section and
    // forEachTriple(i, 3, 4) the objects with their class names.
    return (&h.m_absoluteDataStart)[k];
}

// Class records stored in the file carry one of these four names. The checks treat such an entry
// as having no running class, so it is not examined as an ordinary object.
bool isMetaClass(const char* name)
{
    return hkStringCompare(name, "hkClass") == 0 || hkStringCompare(name, "hkClassMember") == 0 ||
           hkStringCompare(name, "hkClassEnum") == 0 || hkStringCompare(name, "hkClassEnumItem") == 0;
}

const hkClass* runningClass(const char* name)
{
    return hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName(name);
}

// Reports and nothing more: the caller still has to return failure, and checkLoadedObjects and
// getTopLevelObject also set m_refused.
void refuse(const char* why)
{
    hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0040, why, __FILE__, __LINE__);
}

} // namespace

void hkBinaryPackfileReader::setLoadCheck(LoadCheck check)
{
    s_loadCheck = check;
}

hkBinaryPackfileReader::LoadCheck hkBinaryPackfileReader::getLoadCheck()
{
    return s_loadCheck;
}

void hkBinaryPackfileReader::setFinishedCheck(LoadCheck check)
{
    s_finishedCheck = check;
}

hkBinaryPackfileReader::LoadCheck hkBinaryPackfileReader::getFinishedCheck()
{
    return s_finishedCheck;
}

// The packfile data exists from the start because the blocks allocated later are tracked in it,
// including those of a load that fails halfway.
hkBinaryPackfileReader::hkBinaryPackfileReader() : m_packfileData(hkCreateObject<hkPackfileData>()) {}

hkBinaryPackfileReader::~hkBinaryPackfileReader()
{
    // The tracker was built on the packfile data, so it is released first. The data is reference
    // counted: whoever else holds a reference keeps it after the reader is gone.
    if (m_tracker) {
        m_tracker->removeReference();
    }
    if (m_loadedObjects) {
        // Built by placement new in a block of thread memory, so the destructor is called by hand
        // and the block goes back with the size it was requested with.
        m_loadedObjects->~hkArray<hkVariant>();
        hkThreadMemory::getInstance().deallocateBlock(m_loadedObjects, int(sizeof(hkArray<hkVariant>)),
                                                      HK_MEMORY_CLASS_BASE);
    }
    if (m_packfileData) {
        m_packfileData->removeReference();
    }
}

// Calls f(from, section, offset) for each 12-byte entry between two table fields. A from of -1 is
// an unused entry, and a remainder shorter than 12 bytes is not read: a table of 32 bytes gives
// two entries. The section must be loaded, and the values come unchecked from the file, so
// checkSectionTables has to pass before f may use them as addresses.
template <class F>
void hkBinaryPackfileReader::forEachTriple(int section, int fromField, int toField, F&& f) const
{
    const char* base = m_sectionData[section];
    const hkPackfileSectionHeader& h = m_sectionHeaders[section];
    for (int o = fieldOf(h, fromField); o + 12 <= fieldOf(h, toField); o += 12) {
        const int32_t from = readI32(base + o);
        if (from == -1) {
            continue;
        }
        f(from, readI32(base + o + 4), readI32(base + o + 8));
    }
}

// ---- header and section headers ------------------------------------------------------------

hkResult hkBinaryPackfileReader::readHeader(hkStreamReader* stream)
{
    if (m_header || m_foreignHeader || !stream) {
        return HK_FAILURE;
    }
    // The packfile may start in the middle of a larger stream; loadSectionFromStream adds this
    // position to the offsets in the section headers.
    m_streamStart = stream->canSeekAndTell() ? stream->tell() : 0;
    auto* buffer = static_cast<hkPackfileHeader*>(
        hkThreadMemory::getInstance().allocateSized(int(sizeof(hkPackfileHeader)), HK_MEMORY_CLASS_DATA));
    if (!buffer) {
        return HK_FAILURE;
    }
    // Tracked before the read, so the early returns below need not free it.
    m_packfileData->trackAllocation(buffer);
    if (stream->read(buffer, int(sizeof(hkPackfileHeader))) < int(sizeof(hkPackfileHeader))) {
        return HK_FAILURE;
    }
    // A foreign file also returns failure here, but leaves m_foreignHeader set; loadWholeFile
    // tells the two cases apart by that and goes on to decode.
    if (isForeign(buffer, int(sizeof(hkPackfileHeader)))) {
        m_foreignHeader = buffer;
        return HK_FAILURE;
    }
    m_header = buffer;
    // -1: the length of a stream is not known, so the section count has no file size to be held
    // against.
    return checkHeader(-1);
}

// fileSize is -1 when unknown. A wrong magic gives the header up altogether; the later refusals
// leave m_header in place with its contents version recorded.
hkResult hkBinaryPackfileReader::checkHeader(int64_t fileSize)
{
    hkPackfileHeader* h = m_header;
    if (h->m_magic[0] != hkPackfileHeader::MAGIC0 || h->m_magic[1] != hkPackfileHeader::MAGIC1) {
        m_header = nullptr;
        return HK_FAILURE;
    }
    // the version text, bounded to its 16 bytes
    char version[17] = {};
    // A first byte of 0xFF is taken as no version text. The 17th byte of the buffer ends a text
    // that fills all 16.
    if (uint8_t(h->m_contentsVersion[0]) != 0xFF) {
        std::memcpy(version, h->m_contentsVersion, 16);
    }
    assignContentsVersion(version[0] ? version : nullptr);
    if (h->m_fileVersion != hkPackfileHeader::FILE_VERSION) {
        refuse("Packfile of another file version: not loaded");
        return HK_FAILURE;
    }
    // Loading in place uses the stored offsets and pointer slots as they are, so pointer size,
    // byte order and the two base-class rules must equal the host's in all four bytes.
    if (std::memcmp(h->m_layoutRules, &hkStructureLayout::HostLayoutRules, 4) != 0) {
        refuse("Packfile written for another platform layout: not loaded in place");
        return HK_FAILURE;
    }
    const int n = h->m_numSections;
    // The file has to hold 64 header bytes and 48 per section: 3 sections need at least 208. The
    // product is taken in 64 bits.
    if (n < 1 || n > MAX_SECTIONS || (fileSize >= 0 && 64 + 48 * int64_t(n) > fileSize)) {
        refuse("Packfile section count outside the file");
        return HK_FAILURE;
    }
    return HK_SUCCESS;
}

hkResult hkBinaryPackfileReader::readSectionHeaders(hkStreamReader* stream)
{
    if (!m_header || m_sectionHeaders || !stream) {
        return HK_FAILURE;
    }
    const int bytes = 48 * m_header->m_numSections;
    auto* buffer =
        static_cast<hkPackfileSectionHeader*>(hkThreadMemory::getInstance().allocateSized(bytes, HK_MEMORY_CLASS_DATA));
    if (!buffer) {
        return HK_FAILURE;
    }
    m_packfileData->trackAllocation(buffer);
    if (stream->read(buffer, bytes) < bytes) {
        return HK_FAILURE;
    }
    m_sectionHeaders = buffer;
    // Both arrays run parallel to the section headers: a null data pointer means not loaded, and
    // the owned mark says whether dropSection frees the block.
    m_sectionData.setSize(m_header->m_numSections, nullptr);
    m_sectionOwned.setSize(m_header->m_numSections, 0);
    if (checkSectionHeaders(false, -1) != HK_SUCCESS) {
        m_sectionHeaders = nullptr; // no section can be loaded
        return HK_FAILURE;
    }
    return HK_SUCCESS;
}

// Table offsets in file order, each section inside the file; read in sequence, each section
// starts where the one before ended.
hkResult hkBinaryPackfileReader::checkSectionHeaders(bool sequential, int64_t fileSize)
{
    const int n = m_header->m_numSections;
    // Where the next section has to start when reading in sequence; with 3 sections the first one
    // starts at 208.
    int64_t expected = 64 + 48 * int64_t(n);
    for (int i = 0; i < n; ++i) {
        const hkPackfileSectionHeader& h = m_sectionHeaders[i];
        int64_t previous = 0;
        // Equal neighbours pass and mean an empty table; a smaller value would give a table a
        // negative length.
        for (int k = 1; k <= 6; ++k) {
            const int64_t v = fieldOf(h, k);
            if (v < previous || v > MAX_SECTION_BYTES) {
                refuse("Packfile section tables out of order");
                return HK_FAILURE;
            }
            previous = v;
        }
        const int64_t start = h.m_absoluteDataStart;
        // A section has to start behind the headers and on a multiple of 16, which the alignment
        // of its objects builds on. Reading in sequence allows no gap, as the stream is not moved
        // between sections.
        if (start < 64 + 48 * int64_t(n) || (start & 15) != 0 || (sequential && start != expected) ||
            (fileSize >= 0 && start + h.m_endOffset > fileSize)) {
            refuse("Packfile section outside the file");
            return HK_FAILURE;
        }
        expected = start + h.m_endOffset;
    }
    return HK_SUCCESS;
}

// Every fixup source inside the section's data and aligned for what it holds; every target
// inside the data of the section it names; class names inside theirs.
hkResult hkBinaryPackfileReader::checkSectionTables(int i) const
{
    const hkPackfileSectionHeader& h = m_sectionHeaders[i];
    const char* base = m_sectionData[i];
    // The data area runs from the section's start to its local fixups; a pointer or object to be
    // fixed up may not lie in the tables behind it.
    const int64_t data = h.m_localFixupsOffset;
    const int n = m_header->m_numSections;
    for (int o = h.m_localFixupsOffset; o + 8 <= h.m_globalFixupsOffset; o += 8) {
        const int64_t from = readI32(base + o);
        const int64_t to = readI32(base + o + 4);
        if (from == -1) {
            continue;
        }
        // The source needs room for a whole 8-byte pointer: with 64 bytes of data, 56 is the last
        // one allowed. The target may equal the end of the data, one past the last byte.
        if (from < 0 || (from & 7) != 0 || from + 8 > data || to < 0 || to > data) {
            return HK_FAILURE;
        }
    }
    bool ok = true;
    // The target section's header is enough for this test, so the section itself may be absent;
    // the index is tested before it is used.
    forEachTriple(i, 2, 3, [&](int64_t from, int64_t section, int64_t offset) {
        if (from < 0 || (from & 7) != 0 || from + 8 > data || section < 0 || section >= n || offset < 0 ||
            offset > m_sectionHeaders[section].m_localFixupsOffset) {
            ok = false;
        }
    });
    // Here from is an object's start, hence the multiple of 16. The target is a class name, which
    // needs at least one byte, so its offset must lie below the end of the data, not on it.
    forEachTriple(i, 3, 4, [&](int64_t from, int64_t section, int64_t offset) {
        if (from < 0 || (from & 15) != 0 || from >= data || section < 0 || section >= n || offset < 0 ||
            offset >= m_sectionHeaders[section].m_localFixupsOffset) {
            ok = false;
        }
    });
    return ok ? HK_SUCCESS : HK_FAILURE;
}

hkResult hkBinaryPackfileReader::applyLocalFixupsAndTables(int i, bool registerExportsImports)
{
    // The whole table is checked before the first pointer is written, so the copies below need no
    // tests of their own.
    if (checkSectionTables(i) != HK_SUCCESS) {
        refuse("Packfile fixup outside its section");
        return HK_FAILURE;
    }
    const hkPackfileSectionHeader& h = m_sectionHeaders[i];
    char* base = m_sectionData[i];
    for (int o = h.m_localFixupsOffset; o + 8 <= h.m_globalFixupsOffset; o += 8) {
        const int32_t from = readI32(base + o);
        if (from == -1) {
            continue;
        }
        char* target = base + readI32(base + o + 4);
        std::memcpy(base + from, &target, sizeof(target));
    }
    // Loading in place ends here: its exports and imports are not recorded in the packfile data.
    if (!registerExportsImports) {
        return HK_SUCCESS;
    }
    hkArray<hkPackfileTableEntry> entries;
    if (hkPackfileReadTable(base + h.m_exportsOffset, h.m_importsOffset - h.m_exportsOffset, base,
                            h.m_localFixupsOffset, entries) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    for (const hkPackfileTableEntry& e : entries) {
        m_packfileData->recordExport(e.name, e.address);
    }
    entries.clear();
    if (hkPackfileReadTable(base + h.m_importsOffset, h.m_endOffset - h.m_importsOffset, base, h.m_localFixupsOffset,
                            entries) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    for (const hkPackfileTableEntry& e : entries) {
        // An import names the place of a pointer to be filled later, so it needs the same
        // alignment and room as a fixup source; an export may lie at any offset the table reader
        // accepts.
        const int64_t at = static_cast<char*>(e.address) - base;
        if ((at & 7) != 0 || at + 8 > h.m_localFixupsOffset) {
            return HK_FAILURE; // the pointer to fill must lie in the data
        }
        m_packfileData->recordImport(e.name, static_cast<void**>(e.address));
    }
    return HK_SUCCESS;
}

hkResult hkBinaryPackfileReader::loadSection(hkStreamReader* stream, int i)
{
    const int size = m_sectionHeaders[i].m_endOffset;
    char* buffer = static_cast<char*>(hkThreadMemory::getInstance().allocateSized(size, HK_MEMORY_CLASS_DATA));
    if (!buffer) {
        return HK_FAILURE;
    }
    m_packfileData->trackAllocation(buffer);
    // Entered before the read and the fixups, because dropSection finds the block, and whatever
    // was recorded from it, through these two entries.
    m_sectionData[i] = buffer;
    m_sectionOwned[i] = 1;
    if (stream->read(buffer, size) < size || applyLocalFixupsAndTables(i, true) != HK_SUCCESS) {
        dropSection(i);
        return HK_FAILURE;
    }
    return HK_SUCCESS;
}

hkResult hkBinaryPackfileReader::loadSectionFromStream(hkStreamReader* stream, int i)
{
    // Sections can be added only until the objects are checked, refused or tracked: those steps
    // cover the sections present at the time.
    if (!stream || !m_header || !m_sectionHeaders || i < 0 || i >= m_header->m_numSections || m_sectionData[i] ||
        m_checked || m_refused || m_tracker || !stream->canSeekAndTell()) {
        return HK_FAILURE;
    }
    const int64_t at = int64_t(m_streamStart) + m_sectionHeaders[i].m_absoluteDataStart;
    if (at > 0x7FFFFFFF || stream->seek(int(at), SEEK_FROM_START) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    // the global fixups must be resolved again with this section present
    m_loaded = false;
    return loadSection(stream, i);
}

// Removes the references to a section before its block goes: recorded imports and exports,
// finished objects, entries of the object list, and global-fixup pointers of other sections. It
// serves loadSection as the undo step and unloadSection as the main work.
void hkBinaryPackfileReader::dropSection(int i)
{
    char* base = m_sectionData[i];
    if (!base) {
        return;
    }
    const uintptr_t lo = reinterpret_cast<uintptr_t>(base);
    const uintptr_t size = uintptr_t(m_sectionHeaders[i].m_endOffset);
    auto inside = [&](const void* p) {
        const uintptr_t c = reinterpret_cast<uintptr_t>(p);
        return c >= lo && c - lo < size;
    };
    for (int k = m_packfileData->imports().getSize() - 1; k >= 0; --k) {
        void** location = m_packfileData->imports()[k].m_location;
        if (inside(location)) {
            m_packfileData->forgetImport(location);
        }
    }
    for (int k = m_packfileData->exports().getSize() - 1; k >= 0; --k) {
        // Forgetting by address may remove more than one export, so k can lie past the shortened
        // list and is tested again.
        if (k < m_packfileData->exports().getSize() && inside(m_packfileData->exports()[k].m_data)) {
            m_packfileData->forgetExport(m_packfileData->exports()[k].m_data);
        }
    }
    // Clean-up runs destructors inside the block, so it comes before the block is freed.
    forEachTriple(i, 3, 4, [&](int from, int, int) { m_packfileData->cleanupObject(base + from); });
    if (m_loadedObjects) {
        for (int k = m_loadedObjects->getSize() - 1; k >= 0; --k) {
            if (inside((*m_loadedObjects)[k].m_object)) {
                m_loadedObjects->removeAtAndCopy(k);
            }
        }
    }
    // pointers of the other sections that still lead into this one become null
    for (int j = 0; j < m_sectionData.getSize(); ++j) {
        char* other = m_sectionData[j];
        if (!other || j == i) {
            continue;
        }
        forEachTriple(j, 2, 3, [&](int from, int section, int) {
            void* target;
            std::memcpy(&target, other + from, sizeof(target));
            // The stored pointer may have been redirected since the fixup was applied, for example
            // by replaceFileClassRecords; it is cleared only if it still leads into this block.
            if (section == i && inside(target)) {
                target = nullptr;
                std::memcpy(other + from, &target, sizeof(target));
            }
        });
    }
    m_sectionData[i] = nullptr;
    // A section loaded in place is part of a larger block and carries no owned mark: it is
    // forgotten, not freed.
    if (m_sectionOwned[i]) {
        m_sectionOwned[i] = 0;
        m_packfileData->freeAllocation(base);
    }
}

hkResult hkBinaryPackfileReader::unloadSection(int i)
{
    // Refused once a tracker exists, because it has noted addresses inside the sections.
    if (!m_header || i < 0 || i >= m_sectionData.getSize() || !m_sectionData[i] || m_tracker) {
        return HK_FAILURE;
    }
    dropSection(i);
    return HK_SUCCESS;
}

hkResult hkBinaryPackfileReader::resolveGlobalFixups()
{
    // Last step when sections are loaded one by one. It may run again after another section
    // arrives, until the objects are checked. Names are tested first because later steps compare
    // them as terminated strings.
    if (!m_header || !m_sectionHeaders || m_checked || m_refused || m_tracker) {
        return HK_FAILURE;
    }
    if (checkNames() != HK_SUCCESS) {
        refuse("Packfile class name outside its section");
        return HK_FAILURE;
    }
    applyGlobalFixups();
    m_loaded = true;
    return HK_SUCCESS;
}

// Class names (of virtual fixups and of the contents) end inside the section that holds them;
// the contents lie inside their section.
hkResult hkBinaryPackfileReader::checkNames() const
{
    // False also when the section holding the name is not loaded, so a loaded section is of no use
    // without the names of its objects.
    auto terminated = [&](int section, int offset) {
        const char* base = m_sectionData[section];
        const int end = m_sectionHeaders[section].m_localFixupsOffset;
        return base && std::memchr(base + offset, 0, size_t(end - offset)) != nullptr;
    };
    const int n = m_header->m_numSections;
    for (int i = 0; i < n; ++i) {
        if (!m_sectionData[i]) {
            continue; // not loaded
        }
        bool ok = true;
        forEachTriple(i, 3, 4, [&](int, int section, int offset) { ok = ok && terminated(section, offset); });
        if (!ok) {
            return HK_FAILURE;
        }
    }
    const hkPackfileHeader& h = *m_header;
    // A negative section index means no contents are named and passes; storedContents then falls
    // back on the data section.
    if (h.m_contentsSectionIndex >= 0 &&
        (h.m_contentsSectionIndex >= n || h.m_contentsSectionOffset < 0 ||
         h.m_contentsSectionOffset >= m_sectionHeaders[h.m_contentsSectionIndex].m_localFixupsOffset)) {
        return HK_FAILURE;
    }
    // A file may name no contents class. Unlike the names of the objects, this one may lie in a
    // section that is not loaded; headerContentsClassName then returns null.
    if (h.m_contentsClassNameSectionIndex >= 0 && h.m_contentsClassNameSectionOffset >= 0) {
        if (h.m_contentsClassNameSectionIndex >= n ||
            h.m_contentsClassNameSectionOffset >=
                m_sectionHeaders[h.m_contentsClassNameSectionIndex].m_localFixupsOffset ||
            (m_sectionData[h.m_contentsClassNameSectionIndex] &&
             !terminated(h.m_contentsClassNameSectionIndex, h.m_contentsClassNameSectionOffset))) {
            return HK_FAILURE;
        }
    }
    return HK_SUCCESS;
}

// Writes from the tables and not from the current pointers, so it can be repeated: a target in an
// absent section becomes null and gets its address on a run after that section is loaded.
void hkBinaryPackfileReader::applyGlobalFixups()
{
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 2, 3, [&](int from, int section, int offset) {
            void* target = sectionDataAt(section, offset);
            std::memcpy(base + from, &target, sizeof(target));
        });
    }
}

bool hkBinaryPackfileReader::isForeign(const void* data, int size)
{
    return hkPackfileDecoder::needsDecoding(data, size);
}

// A file of another layout or an older file version is decoded into a running-layout image owned by the packfile data,
// which then loads in place.
hkResult hkBinaryPackfileReader::loadDecoded(const void* file, int size)
{
    // A work buffer that ends with this call, so the image is copied into a block the packfile
    // data keeps. The block needs the 16-byte alignment loadWholeFileInPlace insists on, and the
    // decoded image must not count as foreign again, or the two functions would call each other
    // without end.
    hkArray<char> image;
    if (hkPackfileDecoder::decode(file, size, image) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    void* block = hkThreadMemory::getInstance().allocateSized(image.getSize(), HK_MEMORY_CLASS_DATA);
    if (!block) {
        return HK_FAILURE;
    }
    m_packfileData->trackAllocation(block);
    if ((reinterpret_cast<uintptr_t>(block) & 15) != 0) {
        return HK_FAILURE;
    }
    std::memcpy(block, image.begin(), size_t(image.getSize()));
    return loadWholeFileInPlace(block, image.getSize());
}

hkResult hkBinaryPackfileReader::loadForeignStream(hkStreamReader* stream)
{
    hkArray<char> file;
    file.setSize(int(sizeof(hkPackfileHeader)));
    // readHeader has already taken these bytes from the stream, which may not be able to go back,
    // so they are put in front of the rest.
    std::memcpy(file.begin(), m_foreignHeader, sizeof(hkPackfileHeader));
    m_foreignHeader = nullptr;
    constexpr int CHUNK = 1 << 16;
    for (;;) {
        const int at = file.getSize();
        if (int64_t(at) + CHUNK > MAX_SECTION_BYTES) {
            refuse("Packfile too large to decode");
            return HK_FAILURE;
        }
        file.setSize(at + CHUNK);
        const int got = stream->read(file.begin() + at, CHUNK);
        // Trims the array to what arrived; a negative result counts as nothing read. 64 header
        // bytes, a full chunk of 65536 and a last one of 1000 leave 66600 bytes.
        file.setSize(at + (got > 0 ? got : 0));
        if (got < CHUNK) {
            break;
        }
    }
    return loadDecoded(file.begin(), file.getSize());
}

hkResult hkBinaryPackfileReader::loadWholeFile(hkStreamReader* stream)
{
    if (m_loaded || !stream) {
        return HK_FAILURE;
    }
    if (readHeader(stream) != HK_SUCCESS) {
        return m_foreignHeader ? loadForeignStream(stream) : HK_FAILURE;
    }
    // readSectionHeaders accepts gaps between sections; the second check does not, because the
    // loop below reads them back to back without seeking.
    if (readSectionHeaders(stream) != HK_SUCCESS || checkSectionHeaders(true, -1) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    for (int i = 0; i < m_header->m_numSections; ++i) {
        if (loadSection(stream, i) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    // Names and global fixups cross sections, so they wait until the last section is in.
    if (checkNames() != HK_SUCCESS) {
        refuse("Packfile class name outside its section");
        return HK_FAILURE;
    }
    applyGlobalFixups();
    m_loaded = true;
    return HK_SUCCESS;
}

hkResult hkBinaryPackfileReader::loadWholeFileInPlace(void* data, int size)
{
    // Sections start at multiples of 16 from the beginning of the file, so the buffer has to be
    // aligned the same way for the objects to be. It is used directly and not copied, so it has to
    // outlive the objects; a foreign file is decoded into a block of its own instead.
    if (m_loaded || !data || size < int(sizeof(hkPackfileHeader)) || (reinterpret_cast<uintptr_t>(data) & 15) != 0) {
        return HK_FAILURE;
    }
    if (isForeign(data, size)) {
        return loadDecoded(data, size);
    }
    char* bytes = static_cast<char*>(data);
    m_header = reinterpret_cast<hkPackfileHeader*>(bytes);
    if (checkHeader(size) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    m_sectionHeaders = reinterpret_cast<hkPackfileSectionHeader*>(bytes + sizeof(hkPackfileHeader));
    if (checkSectionHeaders(false, size) != HK_SUCCESS) {
        return HK_FAILURE;
    }
    m_sectionData.setSize(m_header->m_numSections, nullptr);
    m_sectionOwned.setSize(m_header->m_numSections, 0);
    for (int i = 0; i < m_header->m_numSections; ++i) {
        m_sectionData[i] = bytes + m_sectionHeaders[i].m_absoluteDataStart;
    }
    for (int i = 0; i < m_header->m_numSections; ++i) {
        if (applyLocalFixupsAndTables(i, false) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    if (checkNames() != HK_SUCCESS) {
        refuse("Packfile class name outside its section");
        return HK_FAILURE;
    }
    applyGlobalFixups();
    m_loaded = true;
    return HK_SUCCESS;
}

// ---- queries ---------------------------------------------------------------------------------

int hkBinaryPackfileReader::findSectionIndex(const char* tag) const
{
    for (int i = 0; i < getNumSections(); ++i) {
        if (hkStringCompareN(m_sectionHeaders[i].m_sectionTag, tag, 19) == 0 &&
            int(std::strlen(tag)) <= 19) {
            return i;
        }
    }
    return -1;
}

// Null for an absent section. The offset is not tested here: callers rely on the earlier checks
// for it.
void* hkBinaryPackfileReader::sectionDataAt(int section, int offset) const
{
    if (section < 0 || section >= m_sectionData.getSize() || !m_sectionData[section]) {
        return nullptr;
    }
    return m_sectionData[section] + offset;
}

void* hkBinaryPackfileReader::storedContents() const
{
    // Without contents named in the header, the start of the __data__ section is taken; if that is
    // missing too, the index -1 gives null.
    if (m_header->m_contentsSectionIndex >= 0 && m_header->m_contentsSectionOffset >= 0) {
        return sectionDataAt(m_header->m_contentsSectionIndex, m_header->m_contentsSectionOffset);
    }
    return sectionDataAt(findSectionIndex("__data__"), 0);
}

const char* hkBinaryPackfileReader::headerContentsClassName() const
{
    if (m_header->m_contentsClassNameSectionIndex < 0 || m_header->m_contentsClassNameSectionOffset < 0) {
        return nullptr;
    }
    return static_cast<const char*>(
        sectionDataAt(m_header->m_contentsClassNameSectionIndex, m_header->m_contentsClassNameSectionOffset));
}

const char* hkBinaryPackfileReader::getTopLevelClassName() const
{
    if (!m_loaded) {
        return nullptr;
    }
    // An update may have put another object at the top, so with a tracker the name belongs to the
    // object there now.
    if (m_tracker) {
        return m_tracker->m_finish.getWithDefault(m_tracker->m_topLevelObject, nullptr);
    }
    return headerContentsClassName();
}

const char* hkBinaryPackfileReader::fileClassName(const char* record) const
{
    // A class record in the file is read as raw bytes: the whole record has to lie in the loaded
    // data, and the name it points to has to end inside the section data that holds it. Otherwise
    // the result is null.
    if (!inLoadedData(record, int64_t(sizeof(hkClass)))) {
        return nullptr;
    }
    const char* name;
    std::memcpy(&name, record + offsetof(hkClass, m_name), sizeof(name));
    const uintptr_t c = reinterpret_cast<uintptr_t>(name);
    for (int i = 0; name && i < m_sectionData.getSize(); ++i) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_sectionData[i]);
        const uintptr_t size = uintptr_t(m_sectionHeaders[i].m_localFixupsOffset);
        if (base && c >= base && c - base < size) {
            return std::memchr(name, 0, size - (c - base)) ? name : nullptr;
        }
    }
    return nullptr;
}

bool hkBinaryPackfileReader::inLoadedData(const void* p, int64_t bytes) const
{
    // compared as addresses: a stored pointer may hold any value, and moving it could overflow
    const uintptr_t c = reinterpret_cast<uintptr_t>(p);
    // The range must lie in one section's data, tables excluded. The subtraction comes after c >=
    // base, so nothing wraps: with 100 bytes of data, 10 bytes at offset 90 pass and 11 do not.
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_sectionData[i]);
        const uint64_t size = uint64_t(m_sectionHeaders[i].m_localFixupsOffset);
        if (base && c >= base && bytes >= 0 && c - base <= size && uint64_t(bytes) <= size - (c - base)) {
            return true;
        }
    }
    return false;
}

// Pointers are null or inside the loaded data; arrays are not owned and their elements lie in
// the data; strings end inside it.
hkResult hkBinaryPackfileReader::checkMembers(const char* object, const hkClass& klass, int depth) const
{
    // Depth counts structs within structs, so a class that contains itself ends in a refusal, not
    // in endless recursion.
    if (depth > 16) {
        return HK_FAILURE;
    }
    // Null passes. Another pointer has to lead into the loaded data; a string must also end there,
    // and its bytes including the terminator are claimed for extentsDisjoint.
    auto pointerOk = [&](const char* at, bool isString) {
        void* p;
        std::memcpy(&p, at, sizeof(p));
        if (!p) {
            return true;
        }
        if (!inLoadedData(p, 1)) {
            return false;
        }
        if (isString) {
            for (int i = 0; i < m_sectionData.getSize(); ++i) {
                const char* base = m_sectionData[i];
                const char* end = base ? base + m_sectionHeaders[i].m_localFixupsOffset : nullptr;
                if (base && static_cast<char*>(p) >= base && static_cast<char*>(p) < end) {
                    const void* zero = std::memchr(p, 0, size_t(end - static_cast<char*>(p)));
                    if (zero) {
                        claim(p, static_cast<const char*>(zero) - static_cast<char*>(p) + 1);
                    }
                    return zero != nullptr;
                }
            }
            return false;
        }
        return true;
    };
    for (int m = 0; m < klass.getNumMembers(); ++m) {
        const Member& mem = klass.getMember(m);
        const char* at = object + mem.m_offset;
        const int count = mem.m_cArraySize > 0 ? mem.m_cArraySize : 1;
        switch (mem.m_type) {
        case Member::TYPE_POINTER:
        case Member::TYPE_CSTRING:
        case Member::TYPE_FUNCTIONPOINTER:
            if (mem.m_type == Member::TYPE_FUNCTIONPOINTER) {
                break; // never stored: written as zero
            }
            for (int k = 0; k < count; ++k) {
                if (!pointerOk(at + k * int(sizeof(void*)),
                               mem.m_type == Member::TYPE_CSTRING || mem.m_subtype == Member::TYPE_CHAR)) {
                    return HK_FAILURE;
                }
            }
            break;
        case Member::TYPE_ARRAY:
        case Member::TYPE_SIMPLEARRAY: {
            void* data;
            std::memcpy(&data, at, sizeof(data));
            const int32_t size = readI32(at + sizeof(void*));
            if (mem.m_type == Member::TYPE_ARRAY) {
                // The low 30 bits are the capacity and must cover the size: 0x80000005 passes with
                // size 5 and fails with size 6.
                const int32_t flags = readI32(at + sizeof(void*) + 4);
                // a loaded array never owns its storage: a destructor must not free it
                if ((uint32_t(flags) & 0x80000000u) == 0 || (flags & 0x3FFFFFFF) < size) {
                    return HK_FAILURE;
                }
            }
            if (size < 0 || (size > 0 && mem.m_subtype == Member::TYPE_VOID)) {
                return HK_FAILURE;
            }
            if (size == 0) {
                break;
            }
            const int elementSize = hkLoadedObjectCheck::loadedArrayElementSize(mem);
            if (elementSize <= 0 || !inLoadedData(data, int64_t(size) * elementSize)) {
                return HK_FAILURE;
            }
            claim(data, int64_t(size) * elementSize);
            const char* e = static_cast<const char*>(data);
            for (int k = 0; k < size; ++k, e += elementSize) {
                if (mem.m_subtype == Member::TYPE_STRUCT) {
                    if (checkMembers(e, *mem.m_class, depth + 1) != HK_SUCCESS) {
                        return HK_FAILURE;
                    }
                } else if (mem.m_subtype == Member::TYPE_POINTER || mem.m_subtype == Member::TYPE_CSTRING) {
                    if (!pointerOk(e, mem.m_subtype == Member::TYPE_CSTRING)) {
                        return HK_FAILURE;
                    }
                } else if (mem.m_subtype == Member::TYPE_VARIANT) {
                    if (!pointerOk(e, false) || !pointerOk(e + sizeof(void*), false)) {
                        return HK_FAILURE;
                    }
                }
            }
            break;
        }
        case Member::TYPE_VARIANT:
            for (int k = 0; k < 2 * count; ++k) {
                if (!pointerOk(at + k * int(sizeof(void*)), false)) {
                    return HK_FAILURE;
                }
            }
            break;
        case Member::TYPE_HOMOGENEOUSARRAY:
            // The elements wait for checkHomogeneousArrays: their size comes from the class
            // pointer stored here, which is not yet known to be one of the program's records.
            if (!pointerOk(at, false) || !pointerOk(at + sizeof(void*), false) ||
                readI32(at + 2 * sizeof(void*)) < 0) {
                return HK_FAILURE;
            }
            break;
        case Member::TYPE_STRUCT:
            if (mem.m_class) {
                for (int k = 0; k < count; ++k) {
                    if (checkMembers(at + k * mem.m_class->getObjectSize(), *mem.m_class, depth + 1) != HK_SUCCESS) {
                        return HK_FAILURE;
                    }
                }
            }
            break;
        default:
            break;
        }
    }
    return HK_SUCCESS;
}

// Two pointers to one string, or two arrays over the same storage, claim the same bytes twice and
// make extentsDisjoint fail: such storage may have one user.
void hkBinaryPackfileReader::claim(const void* begin, int64_t bytes) const
{
    const char* b = static_cast<const char*>(begin);
    m_extents.pushBack({b, b + bytes});
}

bool hkBinaryPackfileReader::extentsDisjoint() const
{
    // Once sorted by start, comparing neighbours is enough. Extents that touch pass: [0, 32) and
    // [32, 48) are disjoint, [0, 32) and [24, 40) are not.
    std::sort(m_extents.begin(), m_extents.end(),
              [](const Extent& a, const Extent& b) { return a.m_begin < b.m_begin; });
    for (int i = 1; i < m_extents.getSize(); ++i) {
        if (m_extents[i].m_begin < m_extents[i - 1].m_end) {
            return false;
        }
    }
    return true;
}

// Runs twice for a file. The first pass checks members and claims the bytes of the objects and of
// what they own; the second, with loadChecks set, runs the classes' own checks and claims nothing.
hkResult hkBinaryPackfileReader::checkObjects(bool loadChecks) const
{
    m_extents.clear();
    // objects of one class share its name in the class-name section: one look-up per name
    hkPointerMap<const char*, const hkClass*> classes;
    auto classOf = [&](const char* name) {
        const hkClass* k = nullptr;
        // Keyed by the address of the name, not its text; an unknown class is remembered as null
        // and not looked up again.
        if (classes.get(name, &k) != HK_SUCCESS) {
            k = isMetaClass(name) ? nullptr : runningClass(name);
            classes.insert(name, k);
        }
        return k;
    };
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        bool ok = true;
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            // forEachTriple has no early exit, so after a failure the remaining entries return at
            // once.
            if (!ok) {
                return;
            }
            const char* name = m_sectionData[section] + offset;
            const hkClass* klass = classOf(name);
            if (!klass) {
                return; // nothing is finished for it
            }
            // The class's own load check reads other objects through its pointers: it runs only
            // once every object's members are checked and every pointer names an object of the
            // right class (loadChecks pass).
            if (loadChecks ? hkLoadedObjectCheck::runLoadCheck(name, base + from) != HK_SUCCESS
                           : (!inLoadedData(base + from, klass->getObjectSize()) ||
                              checkMembers(base + from, *klass, 0) != HK_SUCCESS)) {
                ok = false;
                return;
            }
            if (!loadChecks) {
                claim(base + from, klass->getObjectSize());
                hkLoadedObjectCheck::clearAllocationSize(base + from, *klass);
            }
        });
        if (!ok) {
            return HK_FAILURE;
        }
    }
    // an object inside another, or inside an array's or a string's bytes, would be written over
    // when it is finished; the extents stay for the elements of arrays of named classes, claimed
    // once the classes they name are known
    const bool disjoint = loadChecks || extentsDisjoint();
    // After a passing first pass the extents stay allocated; checkLoadedObjects adds the array
    // elements, tests once more and frees them.
    if (loadChecks || !disjoint) {
        m_extents.clearAndDeallocate();
    }
    return disjoint ? HK_SUCCESS : HK_FAILURE;
}

void hkBinaryPackfileReader::describePlace(const void* p, char* out, int size) const
{
    const uintptr_t c = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_sectionData[i]);
        const hkPackfileSectionHeader& h = m_sectionHeaders[i];
        if (base && c >= base && c - base < uintptr_t(h.m_endOffset)) {
            // One byte longer than the stored tag, which need not end in a zero.
            char tag[sizeof(h.m_sectionTag) + 1] = {};
            std::memcpy(tag, h.m_sectionTag, sizeof(h.m_sectionTag));
            std::snprintf(out, size_t(size), "section %d \"%s\" offset %ld", i, tag, long(c - base));
            return;
        }
    }
    std::snprintf(out, size_t(size), "%s", p ? "no section of the file" : "nothing");
}

hkResult hkBinaryPackfileReader::checkPointerTargets() const
{
    // The objects of known classes by address, gathered completely before the first test because a
    // pointer may lead to an object of a later section.
    hkPointerMap<const void*, const hkClass*> objects;
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            const char* name = m_sectionData[section] + offset;
            if (const hkClass* k = isMetaClass(name) ? nullptr : runningClass(name)) {
                objects.insert(base + from, k);
            }
        });
    }
    for (int i = objects.getFirstIndex(); objects.isValidIndex(i); i = objects.getNextIndex(i)) {
        const char* slot = nullptr;
        if (!hkLoadedObjectCheck::pointersTypeSafe(static_cast<const char*>(objects.getKey(i)), *objects.getValue(i),
                                                   objects, &slot)) {
            // name where the pointer is stored and where it points, so a damaged file can be mended
            const void* target = nullptr;
            std::memcpy(&target, slot, sizeof(target));
            char from[64], to[64], why[320];
            describePlace(slot, from, sizeof(from));
            describePlace(target, to, sizeof(to));
            std::snprintf(why, sizeof(why),
                          "Packfile pointer at %s points at %s, not the start of an object of a class its member "
                          "accepts: nothing finished",
                          from, to);
            refuse(why);
            return HK_FAILURE;
        }
    }
    const hkClass* shape = runningClass("hkpShape");
    // The containment test is skipped when the program has no hkpShape class.
    return !shape || hkLoadedObjectCheck::containmentAcyclic(objects, *shape) ? HK_SUCCESS : HK_FAILURE;
}

hkResult hkBinaryPackfileReader::checkFinishedObjects() const
{
    if (!s_finishedCheck) {
        return HK_SUCCESS;
    }
    bool ok = true;
    for (int i = 0; ok && i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            // With a tracker the name is the one the object was finished under, which may differ
            // from the file's after an update; an object the tracker holds no name for is skipped.
            const char* name = m_tracker ? m_tracker->m_finish.getWithDefault(base + from, nullptr)
                                         : m_sectionData[section] + offset;
            if (ok && name && hkLoadedObjectCheck::runFinishedCheck(name, base + from) != HK_SUCCESS) {
                ok = false;
            }
        });
    }
    return ok ? HK_SUCCESS : HK_FAILURE;
}

// An object of a class with a table that nothing can make (an abstract class, or one the
// registry lacks) would keep raw bytes where its table belongs, and a call through a pointer from
// another object would jump anywhere. Checked before anything is finished, so a refused file
// leaves no finished object behind that refers to it.
bool hkBinaryPackfileReader::hasUnmakeableObjects(const hkTypeInfoRegistry& registry)
{
    bool found = false;
    auto checkOne = [&](const char* name) {
        const hkClass* k = isMetaClass(name) ? nullptr : runningClass(name);
        if (k && k->hasVtable() && !registry.getTypeInfo(name)) {
            found = true;
        }
    };
    // With a tracker the objects to be finished are the ones it lists, under their updated names,
    // so the file's tables are not consulted.
    if (m_tracker) {
        for (int i = m_tracker->m_finish.getFirstIndex(); m_tracker->m_finish.isValidIndex(i);
             i = m_tracker->m_finish.getNextIndex(i)) {
            checkOne(m_tracker->m_finish.getValue(i));
        }
        return found;
    }
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        if (m_sectionData[i]) {
            forEachTriple(i, 3, 4, [&](int, int section, int offset) { checkOne(m_sectionData[section] + offset); });
        }
    }
    return found;
}

hkResult hkBinaryPackfileReader::finishObjects(const hkTypeInfoRegistry* registry)
{
    // Objects are not finished a second time. Without a registry they stay as stored and the call
    // still succeeds.
    if (m_packfileData->isFinished() || !registry) {
        return HK_SUCCESS;
    }
    auto finishOne = [&](void* object, const char* name) {
        if (const hkTypeInfo* info = registry->finishLoadedObject(object, name)) {
            // Set once an object has a type info; a file where none has one stays unfinished, and
            // a later call tries again. The pair is recorded for the clean-up that dropSection
            // asks for before it frees a block.
            m_packfileData->setFinished();
            m_packfileData->recordCleanup(object, info);
        }
    };
    if (m_tracker) {
        // the file's objects in file order (containers before their children), then the
        // objects the tracker brought in
        hkPointerMap<void*, int> done;
        for (int i = 0; i < m_sectionData.getSize(); ++i) {
            char* base = m_sectionData[i];
            if (!base) {
                continue;
            }
            forEachTriple(i, 3, 4, [&](int from, int, int) {
                const char* name = nullptr;
                // The tracker decides the name and whether the object is to be finished at all;
                // done keeps an object listed twice, or met again in the second loop, from being
                // finished twice.
                if (m_tracker->m_finish.get(base + from, &name) == HK_SUCCESS && !done.hasKey(base + from)) {
                    done.insert(base + from, 1);
                    finishOne(base + from, name);
                }
            });
        }
        for (int i = m_tracker->m_finish.getFirstIndex(); m_tracker->m_finish.isValidIndex(i);
             i = m_tracker->m_finish.getNextIndex(i)) {
            if (!done.hasKey(m_tracker->m_finish.getKey(i))) {
                finishOne(m_tracker->m_finish.getKey(i), m_tracker->m_finish.getValue(i));
            }
        }
        return HK_SUCCESS;
    }
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            finishOne(base + from, m_sectionData[section] + offset);
        });
    }
    return HK_SUCCESS;
}

// Pointers to class records stored in the file point at the running program's records of the
// same name instead.
void hkBinaryPackfileReader::replaceFileClassRecords()
{
    // Two passes: the first pairs the address of a stored record with the program's record of that
    // name, the second redirects the global-fixup pointers that hold such an address. Records
    // whose name the program does not know are left alone.
    hkPointerMap<const void*, const void*> namesakes;
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            if (hkStringCompare(m_sectionData[section] + offset, "hkClass") != 0) {
                return;
            }
            const char* name = fileClassName(base + from);
            if (const hkClass* running = name ? runningClass(name) : nullptr) {
                namesakes.insert(base + from, running);
            }
        });
    }
    if (namesakes.getSize() == 0) {
        return;
    }
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 2, 3, [&](int from, int, int) {
            void* target;
            std::memcpy(&target, base + from, sizeof(target));
            const void* running = namesakes.getWithDefault(target, nullptr);
            if (running) {
                std::memcpy(base + from, &running, sizeof(running));
            }
        });
    }
}

hkResult hkBinaryPackfileReader::checkLoadedObjects()
{
    // m_refused is tested first because a late refusal leaves m_checked set as well. Both outcomes
    // are kept, so the work is not repeated.
    if (m_refused || !m_loaded) {
        return HK_FAILURE;
    }
    if (m_checked) {
        return HK_SUCCESS;
    }
    auto fail = [&](const char* why) {
        refuse(why);
        m_refused = true;
        m_extents.clearAndDeallocate();
        return HK_FAILURE;
    };
    // checked as stored: every pointer still inside the loaded data
    if (checkObjects() != HK_SUCCESS) {
        return fail("Packfile object refused by its load check: nothing finished");
    }
    // Set before the remaining checks: from here on stored pointers may be changed, and the first
    // pass over the bytes as stored cannot be repeated.
    m_checked = true;
    if (!m_tracker) {
        // Has to come after the first pass, which would refuse pointers that leave the loaded
        // data, and before checkHomogeneousArrays, which accepts only the program's own class
        // records.
        replaceFileClassRecords();
    }
    if (checkPointerTargets() != HK_SUCCESS) {
        m_refused = true; // the check reported where
        m_extents.clearAndDeallocate();
        return HK_FAILURE;
    }
    hkArray<const hkClass*> classes;
    hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClasses(classes);
    hkPointerMap<const void*, int> running;
    for (const hkClass* k : classes) {
        running.insert(k, 1);
    }
    bool ok = true;
    for (int i = 0; ok && i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            const char* name = m_sectionData[section] + offset;
            const hkClass* klass = isMetaClass(name) ? nullptr : runningClass(name);
            if (ok && klass && checkHomogeneousArrays(base + from, *klass, running, 0) != HK_SUCCESS) {
                ok = false;
            }
        });
    }
    if (!ok) {
        return fail("Packfile array of objects of an unknown class: nothing finished");
    }
    // the elements of those arrays (and what they own) share no byte with an object, an array or
    // a string either
    const bool disjoint = extentsDisjoint();
    m_extents.clearAndDeallocate();
    if (!disjoint) {
        return fail("Packfile array of objects over another object's bytes: nothing finished");
    }
    if (checkObjects(true) != HK_SUCCESS) {
        return fail("Packfile object refused by its load check: nothing finished");
    }
    return HK_SUCCESS;
}

// Looks for homogeneous arrays below the object, descending through embedded structs, arrays of
// structs and the elements of the homogeneous arrays themselves, up to 16 levels down. Only the
// last kind is checked and claimed here; the others were covered by checkMembers.
hkResult hkBinaryPackfileReader::checkHomogeneousArrays(const char* object, const hkClass& klass,
                                                        const hkPointerMap<const void*, int>& running, int depth) const
{
    if (depth > 16) {
        return HK_FAILURE;
    }
    for (int m = 0, n = klass.getNumMembers(); m < n; ++m) {
        const Member& mem = klass.getMember(m);
        const char* at = object + mem.m_offset;
        const int count = mem.m_cArraySize ? mem.m_cArraySize : 1;
        const hkClass* elementClass = nullptr;
        const char* elements = nullptr;
        int32_t size = 0;
        // An embedded struct is treated as an array that starts at the member itself, with one
        // element unless the member is a C array.
        if (mem.m_type == Member::TYPE_STRUCT && mem.m_class) {
            elementClass = mem.m_class;
            elements = at;
            size = count;
        } else if ((mem.m_type == Member::TYPE_ARRAY || mem.m_type == Member::TYPE_SIMPLEARRAY) &&
                   mem.m_subtype == Member::TYPE_STRUCT && mem.m_class) {
            // element storage was checked with the members
            std::memcpy(&elements, at, sizeof(elements));
            size = readI32(at + sizeof(void*));
            elementClass = mem.m_class;
        } else if (mem.m_type == Member::TYPE_HOMOGENEOUSARRAY) {
            const void* declared;
            std::memcpy(&declared, at, sizeof(declared));
            std::memcpy(&elements, at + sizeof(void*), sizeof(elements));
            size = readI32(at + 2 * sizeof(void*));
            if (!declared || !elements || size <= 0) {
                continue; // nothing a walk would visit
            }
            // Tested before the cast, as the element size used below is read from this record.
            if (!running.hasKey(declared)) {
                return HK_FAILURE; // a class record the program cannot trust
            }
            elementClass = static_cast<const hkClass*>(declared);
            if (!inLoadedData(elements, int64_t(size) * elementClass->getObjectSize())) {
                return HK_FAILURE;
            }
            claim(elements, int64_t(size) * elementClass->getObjectSize());
            for (int k = 0; k < size; ++k) {
                // These members were out of reach for the first pass, which did not know the
                // element class.
                if (checkMembers(elements + int64_t(k) * elementClass->getObjectSize(), *elementClass, depth + 1) !=
                    HK_SUCCESS) {
                    return HK_FAILURE;
                }
            }
        }
        if (!elementClass || !elements) {
            continue;
        }
        for (int k = 0; k < size; ++k) {
            if (checkHomogeneousArrays(elements + int64_t(k) * elementClass->getObjectSize(), *elementClass, running,
                                       depth + 1) != HK_SUCCESS) {
                return HK_FAILURE;
            }
        }
    }
    return HK_SUCCESS;
}

// The order matters: the stored bytes are checked, classes that cannot be made are ruled out, the
// objects are finished and checked again, and last the class is compared. A class other than the
// expected one returns null without refusing the file, so another name can be asked for later.
// Without a registry the object comes back as stored, unless an earlier call finished it.
void* hkBinaryPackfileReader::getTopLevelObject(const char* expectedClassName, const hkTypeInfoRegistry* registry)
{
    if (!m_loaded || m_refused) {
        return nullptr;
    }
    warnIfNotCurrentVersion();
    if (checkLoadedObjects() != HK_SUCCESS) {
        return nullptr;
    }
    // Remembered so that the check after finishing runs in the call that finished the objects and
    // not again later.
    const bool wasFinished = m_packfileData->isFinished();
    if (!wasFinished && registry && hasUnmakeableObjects(*registry)) {
        refuse("Packfile object of a class that cannot be made here: not used");
        m_refused = true;
        return nullptr;
    }
    finishObjects(registry);
    if (!wasFinished && m_packfileData->isFinished() && checkFinishedObjects() != HK_SUCCESS) {
        refuse("Packfile object refused by its check after finishing: not used");
        m_refused = true;
        return nullptr;
    }
    void* object;
    const char* name;
    if (m_tracker) {
        object = m_tracker->m_topLevelObject;
        name = m_tracker->m_finish.getWithDefault(object, nullptr);
    } else {
        object = storedContents();
        name = headerContentsClassName();
    }
    // The header may name no class; the decision is then left to the name stored for the object
    // itself, below.
    if (expectedClassName && name && hkStringCompare(expectedClassName, name) != 0) {
        return nullptr;
    }
    // the top-level object is one of the file's objects, of the class the header names, or the
    // object a version update wrote in its place (finished as its new class)
    const char* stored = objectClassName(object);
    if (!stored && m_tracker && name && m_packfileData->isInChunk(object)) {
        stored = name;
    }
    if (!stored || (name && hkStringCompare(stored, name) != 0) || !runningClass(stored) ||
        (expectedClassName && hkStringCompare(expectedClassName, stored) != 0)) {
        return nullptr;
    }
    return object;
}

const char* hkBinaryPackfileReader::objectClassName(const void* object) const
{
    // An object named twice under different classes has no one class (it is finished as the last).
    const char* found = nullptr;
    bool conflicting = false;
    for (int i = 0; i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            if (base + from == object) {
                const char* name = m_sectionData[section] + offset;
                if (found && hkStringCompare(found, name) != 0) {
                    conflicting = true;
                }
                found = name;
            }
        });
    }
    return conflicting ? nullptr : found;
}

namespace {

// Collects every object of a walk once: each pointer to an object not seen yet is followed with
// the class the object was stored as; pointers to null, to objects already seen or to anything
// that is not a loaded object are dropped, so the walk enters each object once.
class PackfileObjectsCollector : public hkObjectInspector::ObjectListener {
public:
    PackfileObjectsCollector(hkArray<hkVariant>& result, const hkPointerMap<const void*, const hkClass*>& classes)
        : m_result(result), m_classes(classes)
    {
    }

    // Runs once per object entered and shortens the pointer list that the walk reads afterwards.
    hkResult objectCallback(const void* object, const hkClass& klass, hkArray<hkObjectInspector::Pointer>& pointers) override
    {
        m_result.pushBack({const_cast<void*>(object), &klass});
        m_visited.insert(object, 1);
        int kept = 0;
        for (int k = 0; k < pointers.getSize(); ++k) {
            // A copy, because the kept records are written back into the front of the same array.
            hkObjectInspector::Pointer p = pointers[k];
            const void* target = *p.location;
            const hkClass* stored = nullptr;
            if (!target || m_visited.hasKey(target) || m_classes.get(target, &stored) != HK_SUCCESS) {
                continue;
            }
            // Marked when kept, not when entered, so a second pointer to the same target in this
            // object or a later one is dropped.
            m_visited.insert(target, 1);
            // The member may declare a base class; the walk needs the class the object was stored
            // as to find its further members.
            p.klass = stored;
            pointers[kept++] = p;
        }
        pointers.setSize(kept);
        return HK_SUCCESS;
    }

private:
    hkArray<hkVariant>& m_result;
    const hkPointerMap<const void*, const hkClass*>& m_classes;
    hkPointerMap<const void*, int> m_visited;
};

} // namespace

hkArray<hkVariant>& hkBinaryPackfileReader::listLoadedObjects()
{
    // Built on the first call and returned as it is afterwards. If the checks refuse the file, the
    // list is empty and stays so.
    if (!m_loadedObjects) {
        void* p = hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkArray<hkVariant>)), HK_MEMORY_CLASS_BASE);
        m_loadedObjects = new (p) hkArray<hkVariant>();
        // the walk follows stored pointers: only over data that passed every check
        if (checkLoadedObjects() != HK_SUCCESS) {
            return *m_loadedObjects;
        }
        hkPointerMap<const void*, const hkClass*> classes;
        for (int i = 0; i < m_sectionData.getSize(); ++i) {
            char* base = m_sectionData[i];
            if (!base) {
                continue;
            }
            forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
                const char* name = m_sectionData[section] + offset;
                if (const hkClass* klass = isMetaClass(name) ? nullptr : runningClass(name)) {
                    classes.insert(base + from, klass);
                }
            });
        }
        const void* top = m_tracker ? m_tracker->m_topLevelObject : storedContents();
        const hkClass* topClass = nullptr;
        // The walk starts only from an object the tables list under a class the program knows;
        // otherwise the list is empty.
        if (top && classes.get(top, &topClass) == HK_SUCCESS) {
            m_loadedObjects->reserve(classes.getSize());
            PackfileObjectsCollector collector(*m_loadedObjects, classes);
            if (hkObjectInspector::walkPointers(top, *topClass, &collector) != HK_SUCCESS) {
                m_loadedObjects->clear();
            }
        }
    }
    return *m_loadedObjects;
}

hkClassNameRegistry* hkBinaryPackfileReader::buildClassNameRegistry()
{
    // A non-null result carries one reference for the caller: the new chained registry brings its
    // own, the shared version registry gets one added below.
    hkClassNameRegistry* versionRegistry =
        hkVersionRegistry::getInstance().getClassNameRegistry(contentsVersionString());
    // the running records standing for the file's class records (a file's own records are never
    // trusted to describe its objects)
    hkArray<const hkClass*> fileClasses;
    for (int i = 0; m_loaded && i < m_sectionData.getSize(); ++i) {
        char* base = m_sectionData[i];
        if (!base) {
            continue;
        }
        forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
            if (hkStringCompare(m_sectionData[section] + offset, "hkClass") != 0) {
                return;
            }
            const char* text = fileClassName(base + from);
            if (const hkClass* running = text ? runningClass(text) : nullptr) {
                fileClasses.pushBack(running);
            }
        });
    }
    if (fileClasses.getSize() == 0) {
        if (versionRegistry) {
            versionRegistry->addReference();
        }
        return versionRegistry;
    }
    auto* chained = hkCreateObject<hkChainedClassNameRegistry>(versionRegistry);
    if (!chained) {
        return nullptr;
    }
    for (const hkClass* k : fileClasses) {
        chained->registerClass(k, k->getName());
    }
    for (const hkClass* meta : {&hkClassClass, &hkClassMemberClass, &hkClassEnumClass, &hkClassEnumItemClass}) {
        chained->registerClass(meta, meta->getName());
    }
    return chained;
}

// Created on the first request. From then on loading, unloading and resolving are refused, and the
// finishing list and the top-level object come from the tracker, so the sections have to be in
// place before.
hkPackfileObjectUpdateTracker& hkBinaryPackfileReader::obtainUpdateTracker()
{
    if (!m_tracker) {
        m_tracker = hkCreateObject<hkPackfileObjectUpdateTracker>(m_packfileData);
        for (int i = 0; m_loaded && i < m_sectionData.getSize(); ++i) {
            char* base = m_sectionData[i];
            if (!base) {
                continue;
            }
            // Each pointer is noted under the target it leads to, so that replacing an object can
            // reach the pointers to it.
            forEachTriple(i, 2, 3, [&](int from, int section, int offset) {
                m_tracker->notePointer(sectionDataAt(section, offset), reinterpret_cast<void**>(base + from));
            });
            forEachTriple(i, 3, 4, [&](int from, int section, int offset) {
                m_tracker->noteFinish(base + from, m_sectionData[section] + offset);
            });
        }
        if (m_loaded) {
            void* top = storedContents();
            if (const char* name = headerContentsClassName()) {
                m_tracker->noteFinish(top, name);
            }
            // The tracker's own top-level pointer is noted like the others, so a replacement of
            // the top object can reach it too.
            m_tracker->notePointer(top, &m_tracker->m_topLevelObject);
        }
    }
    return *m_tracker;
}
