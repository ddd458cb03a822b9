#pragma once
// Browsing the parts the attribute database offers a car type for one car slot (the debug car
// test screen steps through them): a car type's `car` collection references, at layout byte 12, a
// collection whose attribute named after the slot (the 115-entry slot name table, compared
// exactly) is an array of 12-byte collection references. Attributes are read with inheritance:
// a collection's own first, then its parents', each key once.
#include <cstdint>
#include <vector>

namespace Attrib {
class Collection;
}

// Walks every attribute key of a collection and its parents once, the most derived first.
class InheritedAttributeIterator {
public:
    explicit InheritedAttributeIterator(const Attrib::Collection* collection);
    // The next attribute not overridden by a collection already walked; false at the end. The
    // first call gives the first attribute.
    bool Next();
    uint32_t GetKey() const { return mKey; }
    // The collection holding the current attribute.
    const Attrib::Collection* GetCollection() const { return mCurrent; }

private:
    bool Overridden(uint32_t key) const;

    const Attrib::Collection* mCurrent = nullptr;
    int mSlot = -1;
    uint32_t mKey = 0;
    std::vector<const Attrib::Collection*> mWalked;
};

// The part collection key at `position` of the car type's list for the slot; 0 when the car
// type, its `car` collection, the slot name, the list or the position is missing.
uint32_t GetSlotPartCollectionKey(uint32_t carType, int slot, int position);
// 1 at every position when the list's first part collection is of kind 3; else the number of
// levels the part at `position` spans (its layout's word at byte 16 minus the one at byte 12,
// plus 1); 0 when anything is missing.
int32_t GetSlotPartLevelCount(uint32_t carType, int slot, int position);
