#pragma once
// The root of the SDK's classes: only a virtual destructor. Objects of this class that are
// freed at all are freed through the program's global delete.

// Passed to the constructors that complete an object whose bytes were loaded in place: the
// constructor writes the virtual table and repairs run-time fields without resetting members.
struct hkFinishLoadedObjectFlag {};

class hkBaseObject {
public:
    hkBaseObject() = default;
    explicit hkBaseObject(hkFinishLoadedObjectFlag) {}
    virtual ~hkBaseObject() = default;

    // Destroys the object; with freeMemory it goes back through the global delete.
    void deleteWithGlobalDelete(bool freeMemory);
};

// Hands memory to the program's global delete; null does nothing.
void GlobalDeleteThunk(void* p);
