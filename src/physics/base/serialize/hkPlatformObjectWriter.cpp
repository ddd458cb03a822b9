/*
 * Writes objects through one hkObjectCopier that goes from the host layout to the target rules.
 * When the two layouts differ, convertClass makes and keeps a copy of each class record laid out
 * for the target, and writeObject hands that copy to the copier as the target class. The copies
 * live in blocks that the writer frees in its destructor, so a converted record must not be used
 * after that.
 */
#include "physics/base/serialize/hkPlatformObjectWriter.h"

#include <cstring>
#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/stream/hkOffsetOnlyStreamWriter.h"
#include "physics/base/string/hkString.h"

namespace {
bool sameRules(const hkStructureLayout::LayoutRules& a, const hkStructureLayout::LayoutRules& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

hkPlatformObjectWriter::hkPlatformObjectWriter(const hkStructureLayout::LayoutRules& target)
    : m_copier(hkCreateObject<hkObjectCopier>(hkStructureLayout::HostLayoutRules, target,
                                              hkObjectCopier::FLAG_RESPECT_SERIALIZE_IGNORED)),
      m_classCopies(nullptr)
{
    // Equal rules leave m_classCopies null, and convertClass then returns the record it was given.
    if (!sameRules(target, hkStructureLayout::HostLayoutRules)) {
        void* p = hkThreadMemory::getInstance().allocateBlock(int(sizeof(ClassCopies)), HK_MEMORY_CLASS_BASE);
        if (p) {
            m_classCopies = new (p) ClassCopies();
        }
    }
}

hkPlatformObjectWriter::~hkPlatformObjectWriter()
{
    if (m_classCopies) {
        // The block list lives inside the ClassCopies, so the blocks must go before its destructor
        // runs.
        for (void* block : m_classCopies->m_blocks) {
            hkThreadMemory::getInstance().deallocateSized(block);
        }
        m_classCopies->~ClassCopies();
        hkThreadMemory::getInstance().deallocateBlock(m_classCopies, int(sizeof(ClassCopies)), HK_MEMORY_CLASS_BASE);
    }
    if (m_copier) {
        m_copier->removeReference();
    }
}

const hkClass* hkPlatformObjectWriter::convertClass(const hkClass& klass)
{
    if (!m_classCopies) {
        return &klass;
    }
    void* copy = nullptr;
    // The look-up is by the original record's address, in the same map that copyIntoSingleBlock
    // receives below.
    if (m_classCopies->m_copiedClasses.get(&klass, &copy) == HK_SUCCESS) {
        return static_cast<const hkClass*>(copy);
    }
    void* block = copyIntoSingleBlock(&klass, hkClassClass, &m_classCopies->m_copiedClasses, nullptr, nullptr,
                                      hkObjectCopier::FLAG_NONE);
    if (!block) {
        return nullptr;
    }
    m_classCopies->m_blocks.pushBack(block);
    hkClass* converted = static_cast<hkClass*>(block);
    // The copy was made as plain data, so its member offsets are computed for the target only
    // here. m_laidOut is kept from call to call.
    hkStructureLayout(getLayoutRules()).computeMemberOffsetsIfNeeded(*converted, m_classCopies->m_laidOut);
    return converted;
}

hkResult hkPlatformObjectWriter::writeObject(hkStreamWriter* writer, const void* object, const hkClass& klass,
                                             hkRelocationInfo& relocations)
{
    if (!m_copier) {
        return HK_FAILURE;
    }
    const hkClass* target = convertClass(klass);
    if (!target) {
        return HK_FAILURE;
    }
    hkStreamWriter* checked = writer;
    hkOffsetOnlyStreamWriter offsets;
    if (m_classCopies && hkStringCompare(target->getName(), "hkClass") == 0) {
        // A class record: its bytes come from the converted copy (target offsets and sizes),
        // its fixups name the running program's records.
        const hkClass* copy = convertClass(*static_cast<const hkClass*>(object));
        if (!copy) {
            return HK_FAILURE;
        }
        // Taken before the first copy, because the second run counts from it: if the record starts
        // at 64, both runs start at 64 and the fixups match the bytes already written. The first
        // run's fixups refer to the converted copy, so they go to scratch and are dropped.
        const int before = writer->tell();
        hkRelocationInfo scratch;
        m_copier->copyObject(copy, klass, writer, *target, scratch);
        offsets.seek(before, SEEK_FROM_START);
        m_copier->copyObject(object, klass, &offsets, *target, relocations);
        return writer->isOk() ? HK_SUCCESS : HK_FAILURE;
    }
    m_copier->copyObject(object, klass, writer, *target, relocations);
    return checked->isOk() ? HK_SUCCESS : HK_FAILURE;
}

hkResult hkPlatformObjectWriter::writeRaw(hkStreamWriter* writer, const void* data, int size)
{
    return writer->write(data, size) == size ? HK_SUCCESS : HK_FAILURE;
}
