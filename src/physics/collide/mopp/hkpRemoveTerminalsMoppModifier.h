#pragma once
// Takes children out of a MOPP code without rebuilding it: the walk records the byte positions
// of the subtrees that lead only to the children to remove; apply patches those bytes to zero
// (keeping the originals) and undo puts them back. Apply and undo alternate: whether the patches
// are in is read from the code and the saved bytes, so the object stores nothing beyond its
// record and can be loaded in place.
#include "physics/base/container/hkArray.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/mopp/hkpMoppModifyVirtualMachine.h"
#include "physics/collide/shape/hkpShape.h"

class hkpRemoveTerminalsMoppModifier : public hkReferencedObject, public hkpMoppModifier {
public:
    // Removes the given children of the container, found within the union of their boxes.
    hkpRemoveTerminalsMoppModifier(const hkpMoppCode* code, const hkpShapeContainer* container,
                                   const hkArray<hkpShapeKey>& shapesToRemove);
    // Removes the given children found within box.
    hkpRemoveTerminalsMoppModifier(const hkpMoppCode* code, const hkAabb& box,
                                   const hkArray<hkpShapeKey>& shapesToRemove);
    // Completes a modifier loaded in place: its entries (storage not owned) stay.
    explicit hkpRemoveTerminalsMoppModifier(hkFinishLoadedObjectFlag f)
        : hkReferencedObject(f), m_removeInfo(f), m_tempShapesToRemove(nullptr)
    {
    }

    // True when key is in the list being removed (only while a constructor walks the code).
    bool wantsTerminalRemoved(uint32_t key, const uint32_t* properties) override;
    // Records the command at offset for patching.
    void addRemovableSubtree(int offset) override;

    // Saves and zeroes every recorded byte. Refused (with an error report, code unchanged) when
    // the patches are already in (a recorded byte is 0 while its saved byte is not), or when a
    // position lies outside the code.
    hkResult applyRemoveTerminals(hkpMoppCode* code);
    // Puts the saved bytes back. Refused when it would write the zero saved by a modifier that was
    // never applied over a live command, or when a position lies outside the code.
    hkResult undoRemoveTerminals(hkpMoppCode* code);

    static uint32_t getRelativeAddress(uint32_t entry) { return entry >> 8; }
    static void setRelativeAddress(uint32_t& entry, uint32_t address) { entry = (address << 8) | (entry & 0xFF); }
    static uint8_t getOriginalByte(uint32_t entry) { return uint8_t(entry & 0xFF); }
    static void setOriginalByte(uint32_t& entry, uint8_t b) { entry = (entry & ~0xFFu) | b; }

    hkArray<uint32_t> m_removeInfo;
    const hkArray<hkpShapeKey>* m_tempShapesToRemove;

private:
    bool positionsInside(const hkpMoppCode* code) const;
    static void reverify(hkpMoppCode* code);
};

// Loaded-object hooks of the modifier (for the type registry), as for the code.
namespace hkpMoppCodeHooks {
void finishRemoveTerminalsModifier(void* object);
void cleanupRemoveTerminalsModifier(void* object);
const void* removeTerminalsModifierTable();
// Refuses an unsound entry array.
bool checkLoadedRemoveTerminalsModifier(const void* object);
} // namespace hkpMoppCodeHooks
