/*
 * Two update trackers redirect recorded pointer locations when loaded objects or class records are
 * replaced, while the reader base holds the contents version and recognises stream formats. Both
 * trackers depend on locations having been noted before a swap, since a pointer that was never
 * noted is not rewritten. The object tracker also keeps exports and pending finishes in step; the
 * class tracker moves pointers alone.
 */
#include "physics/base/serialize/hkPackfileReader.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/serialize/hkPackfileHeader.h"
#include "physics/base/stream/hkStreamReader.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

hkPackfileObjectUpdateTracker::hkPackfileObjectUpdateTracker(hkPackfileData* data) : m_packfileData(data)
{
    m_packfileData->addReference();
}

hkPackfileObjectUpdateTracker::~hkPackfileObjectUpdateTracker()
{
    m_packfileData->removeReference();
}

void hkPackfileObjectUpdateTracker::swapObject(void* oldObject, void* newObject, const hkClass* klass)
{
    const int first = m_pointers.firstEntry(oldObject);
    // The new object takes over the old one's chain of locations, so a later swap of the new
    // object still reaches them. With a null newObject no chain is handed over and the locations
    // simply become null.
    if (newObject) {
        m_pointers.setChainHead(newObject, first);
    }
    m_pointers.forEachLocation(first, [&](void** location) { *location = newObject; });
    for (hkResource::Export& e : m_packfileData->exports()) {
        if (e.m_data == oldObject) {
            e.m_data = newObject;
        }
    }
    // Dropping comes before noting, so swapping an object for itself with a class leaves it noted
    // under that class's name.
    dropFinish(oldObject);
    if (klass) {
        noteFinish(newObject, klass->getName());
    }
}

void ClassUpdateTracker::swapObject(void* oldObject, void* newObject, const hkClass*)
{
    if (m_pointers.firstEntry(oldObject) < 0) {
        return;
    }
    // the locations move to the new record (joining any it already has); the old one leaves
    hkArray<void**> locations;
    // The locations are copied out first because replaceTarget changes the index they are read
    // from.
    m_pointers.forEachLocation(m_pointers.firstEntry(oldObject), [&](void** location) { locations.pushBack(location); });
    m_pointers.replaceTarget(oldObject, newObject);
    if (newObject) {
        for (void** location : locations) {
            m_pointers.addLocation(newObject, location);
        }
    }
}

hkPackfileReader::~hkPackfileReader()
{
    hkThreadMemory::getInstance().deallocateSized(m_contentsVersion);
}

void* hkPackfileReader::getTopLevelObjectDefault(const char* expectedClassName)
{
    const hkTypeInfoRegistry* registry = nullptr;
    if (hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr()) {
        registry = builtin->getTypeInfoRegistry();
    }
    return getTopLevelObject(expectedClassName, registry);
}

void hkPackfileReader::assignContentsVersion(const char* version)
{
    // The held string is freed before the new one is duplicated, so version must not point into
    // the string held now.
    hkThreadMemory::getInstance().deallocateSized(m_contentsVersion);
    m_contentsVersion = version ? hkStringDuplicate(version) : nullptr;
}

bool hkPackfileReader::isCurrentVersion() const
{
    return m_contentsVersion && hkStringCompare(m_contentsVersion, HK_PACKFILE_CONTENTS_VERSION) == 0;
}

void hkPackfileReader::warnIfNotCurrentVersion() const
{
    if (isCurrentVersion()) {
        return;
    }
    char text[256];
    hkStringPrint(text, int(sizeof(text)),
                  "Loaded data contains version %s but the current version is %s. Did you call "
                  "hkVersionUtil::updateToCurrentVersion() or did it fail?",
                  m_contentsVersion ? m_contentsVersion : "(null)", HK_PACKFILE_CONTENTS_VERSION);
    hkError::report(hkError::MESSAGE_WARNING, 0x7aef6c06, text, __FILE__, __LINE__);
}

hkPackfileReader::FormatType hkPackfileReader::detectFormat(hkStreamReader* reader)
{
    char bytes[64];
    reader->placeMark(64);
    // Fewer than 64 bytes gives FORMAT_ERROR, even if they begin like XML.
    if (reader->read(bytes, 64) < 64) {
        return FORMAT_ERROR;
    }
    reader->returnToMark();
    int32_t magic[2];
    std::memcpy(magic, bytes, 8);
    // Both magic numbers read the same with their bytes reversed (57 e0 e0 57 and 10 c0 c0 10), so
    // files of either byte order match without swapping.
    if (magic[0] == hkPackfileHeader::MAGIC0 && magic[1] == hkPackfileHeader::MAGIC1) {
        return FORMAT_BINARY;
    }
    int lt = -1;
    for (int i = 0; i < 64; ++i) {
        if (bytes[i] == '<') {
            lt = i;
            break;
        }
    }
    if (lt < 0) {
        return FORMAT_UNKNOWN;
    }
    for (const char* prefix : {"<?xml", "<hkpackfile", "<hksection"}) {
        const int len = int(std::strlen(prefix));
        // Only the part of the prefix inside the window is compared: with '<' at index 60, n is 4
        // and "<?xm" is enough for XML.
        const int n = len < 64 - lt ? len : 64 - lt;
        if (std::memcmp(bytes + lt, prefix, size_t(n)) == 0) {
            return FORMAT_XML;
        }
    }
    return FORMAT_UNKNOWN;
}
