#pragma once
// The depth-ordered list of character instances a timeline owns (a sprite's children, a loaded
// movie's children, a button state's characters). The list lives in a small head object made
// with the owning instance; its nodes are the clip handles themselves, linked intrusively.
//
// Only the list head is here so far: the instances that own a list make and destroy it. A
// list can gain nodes only through clip handles, so until they are linked in, every list is
// empty and its removal walks have nothing to visit.
#include <cstddef>
#include <cstdint>

class MoxCIH;

struct MoxDisplayListHead {
    MoxCIH* pHead = nullptr; // the first instance, null when empty
    ~MoxDisplayListHead();
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);
};

class MoxDisplayList {
public:
    MoxDisplayList();
    ~MoxDisplayList();
    MoxDisplayList(const MoxDisplayList&) = delete;
    MoxDisplayList& operator=(const MoxDisplayList&) = delete;

    bool IsEmpty() const { return !pState || !pState->pHead; }
    MoxCIH* GetHead() const { return pState ? pState->pHead : nullptr; }
    bool HasState() const { return pState != nullptr; }

    // Removes every instance (nothing without a head object), then deletes the head object.
    void Destroy();
    // Removes every instance, keeping the head object.
    void RemoveAll(bool unload);

private:
    MoxDisplayListHead* pState = nullptr;
};
