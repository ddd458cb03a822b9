/*
 * A constructor walks the code once through modifyOnce; during the walk wantsTerminalRemoved
 * answers for a key and addRemovableSubtree appends an entry to m_removeInfo. An entry packs a
 * byte position in its upper 24 bits and that position's original byte in the lower 8. Apply and
 * undo test every entry before they write, so a refusal leaves the code as it was, and both end
 * with reverify. The hooks at the end complete, destroy and check a modifier in memory supplied by
 * the caller.
 */
#include "physics/collide/mopp/hkpRemoveTerminalsMoppModifier.h"

#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/system/hkError.h"

hkpRemoveTerminalsMoppModifier::hkpRemoveTerminalsMoppModifier(const hkpMoppCode* code,
                                                               const hkpShapeContainer* container,
                                                               const hkArray<hkpShapeKey>& shapesToRemove)
    : m_tempShapesToRemove(nullptr)
{
    // With nothing to remove, the walk is skipped and m_removeInfo stays empty.
    if (shapesToRemove.getSize() == 0) {
        return;
    }
    hkAabb box;
    box.setEmpty();
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < shapesToRemove.getSize(); ++i) {
        hkAabb child;
        // The buffer is reused for each child, so the returned shape is used up within this
        // statement.
        container->getChildShape(shapesToRemove[i], buffer)->getAabb(hkTransform::getIdentity(), 0.0f, child);
        box.includeAabb(child);
    }
    // wantsTerminalRemoved reads the list through this pointer during the walk. The list is the
    // caller's, so the pointer is cleared once the walk ends.
    m_tempShapesToRemove = &shapesToRemove;
    modifyOnce(code, box, this);
    m_tempShapesToRemove = nullptr;
}

hkpRemoveTerminalsMoppModifier::hkpRemoveTerminalsMoppModifier(const hkpMoppCode* code, const hkAabb& box,
                                                               const hkArray<hkpShapeKey>& shapesToRemove)
    : m_tempShapesToRemove(&shapesToRemove)
{
    modifyOnce(code, box, this);
    m_tempShapesToRemove = nullptr;
}

bool hkpRemoveTerminalsMoppModifier::wantsTerminalRemoved(uint32_t key, const uint32_t*)
{
    if (!m_tempShapesToRemove) {
        return false;
    }
    for (int i = 0; i < m_tempShapesToRemove->getSize(); ++i) {
        if ((*m_tempShapesToRemove)[i] == key) {
            return true;
        }
    }
    return false;
}

void hkpRemoveTerminalsMoppModifier::addRemovableSubtree(int offset)
{
    // The low byte stays 0 until apply saves the original there: position 0x123 becomes 0x12300,
    // and saving byte 0x05 makes it 0x12305. Positions have to fit in 24 bits.
    m_removeInfo.pushBack(uint32_t(offset) << 8);
}

// The positions and bytes come from the modifier (a loaded one from its file), not from a walk
// of the code, so the changed code is verified afresh.
void hkpRemoveTerminalsMoppModifier::reverify(hkpMoppCode* code)
{
    if (code->m_verifiedWalks != 0) {
        code->verifyWalks();
    }
}

bool hkpRemoveTerminalsMoppModifier::positionsInside(const hkpMoppCode* code) const
{
    for (int i = 0; i < m_removeInfo.getSize(); ++i) {
        if (getRelativeAddress(m_removeInfo[i]) >= uint32_t(code->m_data.getSize())) {
            hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0041,
                            "A terminal-removal position lies outside the MOPP code", __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

hkResult hkpRemoveTerminalsMoppModifier::applyRemoveTerminals(hkpMoppCode* code)
{
    if (!positionsInside(code)) {
        return HK_FAILURE;
    }
    // A fresh entry holds 0 and passes. An entry holding 0x05 over a code byte of 0 means the
    // patch is already in, and going on would replace the saved 0x05 with 0.
    for (const uint32_t e : m_removeInfo) {
        if (getOriginalByte(e) != 0 && code->m_data[int(getRelativeAddress(e))] == 0) {
            hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0040,
                            "Terminal removal applied twice: undo it before applying again", __FILE__, __LINE__);
            return HK_FAILURE;
        }
    }
    for (int i = 0; i < m_removeInfo.getSize(); ++i) {
        uint32_t& e = m_removeInfo[i];
        uint8_t& b = code->m_data[int(getRelativeAddress(e))];
        setOriginalByte(e, b);
        b = 0;
    }
    reverify(code);
    return HK_SUCCESS;
}

hkResult hkpRemoveTerminalsMoppModifier::undoRemoveTerminals(hkpMoppCode* code)
{
    if (!positionsInside(code)) {
        return HK_FAILURE;
    }
    // After an undo the saved bytes remain and equal the code's, so this test and the one in apply
    // both pass.
    for (const uint32_t e : m_removeInfo) {
        if (getOriginalByte(e) == 0 && code->m_data[int(getRelativeAddress(e))] != 0) {
            hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0042, "Terminal removal undone without being applied",
                            __FILE__, __LINE__);
            return HK_FAILURE;
        }
    }
    for (int i = 0; i < m_removeInfo.getSize(); ++i) {
        code->m_data[int(getRelativeAddress(m_removeInfo[i]))] = getOriginalByte(m_removeInfo[i]);
    }
    reverify(code);
    return HK_SUCCESS;
}

namespace hkpMoppCodeHooks {

void finishRemoveTerminalsModifier(void* object)
{
    hkReferencedObject::finishLoaded<hkpRemoveTerminalsMoppModifier>(object);
}

void cleanupRemoveTerminalsModifier(void* object)
{
    if (object) {
        static_cast<hkpRemoveTerminalsMoppModifier*>(object)->~hkpRemoveTerminalsMoppModifier();
    }
}

const void* removeTerminalsModifierTable()
{
    alignas(hkpRemoveTerminalsMoppModifier) unsigned char buffer[sizeof(hkpRemoveTerminalsMoppModifier)];
    // The finish-loading constructor walks no code; the object exists just long enough to read its
    // virtual table pointer.
    auto* temp = new (buffer) hkpRemoveTerminalsMoppModifier(hkFinishLoadedObjectFlag{});
    return hkVtableOf(temp);
}

HK_READS_LOADED_OBJECT bool checkLoadedRemoveTerminalsModifier(const void* object)
{
    if (!object) {
        return false;
    }
    // Only the array's own fields are looked at here; apply and undo check the positions against
    // the code.
    const hkArray<uint32_t>& a = static_cast<const hkpRemoveTerminalsMoppModifier*>(object)->m_removeInfo;
    return a.getSize() >= 0 && a.getSize() <= a.getCapacity() && (a.getSize() == 0 || a.begin() != nullptr);
}

} // namespace hkpMoppCodeHooks
