/*
 * Storage behind the input sets, the input word queue and the visible button list. Each container
 * takes one block from the host's allocator in Create, refuses what does not fit, and gives the
 * block back in Destroy. The set and the button list hold a reference on every value they store,
 * so every path that takes a value out also releases it. The set leaves holes where members were
 * removed, while the button list closes the gap and keeps its order. An accepted input word goes
 * to the saved-input recorder as well as into the queue.
 */
#include "packages/mox/player/MoxInputSets.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxSavedInput.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxValue.h"

#include <cstring>

namespace {

// Gives null when the host has no allocator; the Create methods turn that into false and stay
// empty.
void* HostAlloc(size_t bytes)
{
    MOX_ASSERT(gMoxFuncs.pfnMemAlloc != nullptr, "gMoxFuncs.pfnMemAlloc");
    return gMoxFuncs.pfnMemAlloc ? gMoxFuncs.pfnMemAlloc(uint32_t(bytes)) : nullptr;
}

void HostFree(void* block)
{
    if (block && gMoxFuncs.pfnMemFree)
        gMoxFuncs.pfnMemFree(block);
}

void Visit(const char* name, MoxValue* v)
{
    if (gpfnMoxReferenceVisitor && v)
        gpfnMoxReferenceVisitor(nullptr, name, v, 0);
}

} // namespace

// ---- MoxSet ----

bool MoxSet::Create(int32_t capacity)
{
    // The old contents go even when the new capacity is then refused.
    Destroy();
    // Both counters are 16 bits wide, so 0xFFFF is the largest capacity they can hold.
    if (capacity <= 0 || capacity > 0xFFFF)
        return false;
    maElements = static_cast<MoxValue**>(HostAlloc(sizeof(MoxValue*) * size_t(capacity)));
    if (!maElements)
        return false;
    // A null slot means free, so the block has to start zeroed.
    std::memset(maElements, 0, sizeof(MoxValue*) * size_t(capacity));
    mnMaxElements = uint16_t(capacity);
    mnElements = 0;
    return true;
}

void MoxSet::Destroy()
{
    RemoveAll();
    HostFree(maElements);
    maElements = nullptr;
    mnMaxElements = 0;
}

bool MoxSet::Contains(const MoxValue* value) const
{
    // Walks the whole capacity and not just the count, because removals leave holes between
    // members.
    for (int32_t i = 0; i < mnMaxElements; ++i)
        if (maElements[i] == value)
            return true;
    return false;
}

bool MoxSet::Add(MoxValue* value)
{
    if (!value || !maElements)
        return false;
    const bool room = mnElements < mnMaxElements;
    MOX_ASSERT(room, "mnElements < mnMaxElements");
    if (!room)
        return false;
    const bool fresh = !Contains(value);
    MOX_ASSERT(fresh, "maElements[i] != element");
    if (!fresh)
        return false;
    // The count goes up before the slot search, so in an empty set of capacity 4 the members land
    // in slots 1, 2, 3 and then 0. Slot order is therefore not the order of adding: the fourth
    // member is walked first.
    ++mnElements;
    value->AddRef();
    // The first empty slot at or after the new count, wrapping to slot 0.
    for (int32_t k = 0; k < mnMaxElements; ++k) {
        const int32_t i = (mnElements + k) % mnMaxElements;
        if (!maElements[i]) {
            maElements[i] = value;
            return true;
        }
    }
    return false; // unreachable: the count said there was room
}

bool MoxSet::Remove(MoxValue* value)
{
    if (!value || mnElements == 0)
        return false;
    for (int32_t i = 0; i < mnMaxElements; ++i)
        if (maElements[i] == value) {
            // The slot and the count are settled before the release, so the set no longer shows
            // the value if the release destroys it.
            maElements[i] = nullptr;
            --mnElements;
            value->Release();
            return true;
        }
    return false;
}

void MoxSet::RemoveAll()
{
    for (int32_t i = 0; maElements && i < mnMaxElements; ++i)
        if (MoxValue* v = maElements[i]) {
            maElements[i] = nullptr;
            v->Release();
        }
    mnElements = 0;
}

// n counts members, not slots: with slots {null, A, null, B}, n = 1 gives B. Removing a member
// during a walk shifts the later ones down by one.
MoxValue* MoxSet::GetMember(int32_t n) const
{
    if (n < 0 || n >= mnElements)
        return nullptr;
    for (int32_t i = 0, seen = 0; i < mnMaxElements; ++i)
        if (maElements[i] && seen++ == n)
            return maElements[i];
    return nullptr;
}

void MoxSet::MarkReferences(const char* name)
{
    for (int32_t i = 0, seen = 0; maElements && i < mnMaxElements && seen < mnElements; ++i) {
        MoxValue*& slot = maElements[i];
        if (!slot)
            continue;
        ++seen;
        MoxValue* before = slot;
        // The visitor gets the slot itself and may put another value in it.
        MoxVisitReferenceSlot(nullptr, name, slot, 0);
        if (slot == before)
            continue;
        bool drop = slot == MoxValue::GetUndefined();
        for (int32_t k = 0; !drop && k < mnMaxElements; ++k)
            drop = k != i && maElements[k] == slot;
        if (drop) {
            MoxValue* v = slot;
            slot = nullptr;
            --mnElements;
            // Both counters step back together, so the early stop in the loop still reaches the
            // rest. With 3 members and the first one dropped, seen is 0 of 2 and two more are
            // visited.
            --seen;
            v->Release();
        }
    }
}

// ---- MoxInputQueue ----

bool MoxInputQueue::Create(int32_t capacity)
{
    MOX_ASSERT(capacity != 0, "miMaxQueuedInputs != 0");
    Destroy();
    if (capacity <= 0)
        return false;
    mpWords = static_cast<uint32_t*>(HostAlloc(sizeof(uint32_t) * size_t(capacity)));
    MOX_ASSERT(mpWords != nullptr, "maQueuedInputs != NULL");
    if (!mpWords)
        return false;
    mnCapacity = capacity;
    mnCount = 0;
    return true;
}

// Frees the words only; the analogue and stick states stay as they were.
void MoxInputQueue::Destroy()
{
    HostFree(mpWords);
    mpWords = nullptr;
    mnCapacity = mnCount = 0;
}

bool MoxInputQueue::Queue(uint32_t word, const MoxInputEvent* event)
{
    if (!mpWords || mnCount >= mnCapacity)
        return false;
    // Only the last queued word is compared: A, B, A queues three words, while A, A queues one.
    // After Clear the same word is accepted again.
    if (mnCount > 0 && mpWords[mnCount - 1] == word)
        return false;
    mpWords[mnCount++] = word;
    MoxRecordInputWord(word, event);
    return true;
}

bool MoxInputQueue::QueueInput(uint32_t word) { return Queue(word, nullptr); }

// The code starts at bit 17, the value fills bits 10 to 16, the controller bits 2 to 9, and the
// low two bits are 01. Code 65, value 1, controller 2 gives 8519680 + 1024 + 9 = 8520713.
bool MoxInputQueue::QueueKeyInput(uint32_t code, uint32_t value, uint32_t controller)
{
    return Queue((code << 17) | ((value << 10) & 0x1FFFFu) | ((controller * 4 + 1) & 0x3FFu), nullptr);
}

// x starts at bit 17, y fills bits 2 to 16, and the low two bits stay 0, which tells the word from
// a key word. x = 10, y = 20 gives 1310720 + 80.
bool MoxInputQueue::QueuePointerInput(uint32_t x, uint32_t y) { return Queue((x << 17) | ((y * 4) & 0x1FFFFu), nullptr); }

void MoxInputQueue::AddInputEvent(const MoxInputEvent& event)
{
    const uint32_t c = event.controller & 0xFF;
    switch (event.code) {
    case kMoxInputCodeAnalogueX:
        // A zero x is ignored and leaves both axes as they were, whereas a zero y below is stored
        // and so clears both.
        if (event.x == 0.0f)
            return;
        maAnalogue[c][0] = event.x;
        maAnalogue[c][1] = 0.0f;
        MoxRecordAnalogueEvent(event);
        return;
    case kMoxInputCodeAnalogueY:
        maAnalogue[c][1] = event.y;
        maAnalogue[c][0] = 0.0f;
        MoxRecordAnalogueEvent(event); // recorded only for a non-zero y
        return;
    case kMoxInputCodeEventA:
    case kMoxInputCodeEventB: {
        MoxInputEvent e = event;
        e.controller = c;
        // The state is stored even if the queue refuses the word. Repeated events of one stick can
        // thus share a single word, and a reader finds the latest state.
        maSticks[c][event.code == kMoxInputCodeEventA ? 0 : 1] = e;
        Queue(((event.code << 17) + 1) | (c << 2), &e);
        return;
    }
    default:
        return;
    }
}

// ---- MoxButtonInstanceList ----

bool MoxButtonInstanceList::Create(int32_t capacity)
{
    Destroy();
    if (capacity <= 0)
        return false;
    mpEntries = static_cast<Entry*>(HostAlloc(sizeof(Entry) * size_t(capacity)));
    if (!mpEntries)
        return false;
    std::memset(mpEntries, 0, sizeof(Entry) * size_t(capacity));
    mnCapacity = capacity;
    mnCount = 0;
    return true;
}

void MoxButtonInstanceList::Destroy()
{
    Clear();
    HostFree(mpEntries);
    mpEntries = nullptr;
    mnCapacity = 0;
}

bool MoxButtonInstanceList::Add(MoxValue* button, const float matrix[6])
{
    const bool room = mpEntries && mnCount < mnCapacity;
    MOX_ASSERT(room, "snBILCount <= siButtonInstanceListSize");
    if (!room || !button)
        return false;
    Entry& e = mpEntries[mnCount++];
    e.pCIH = button;
    button->AddRef();
    // Without a matrix the entry gets the identity, 1 0 0 1 0 0.
    for (int32_t i = 0; i < 6; ++i)
        e.matrix[i] = matrix ? matrix[i] : (i == 0 || i == 3 ? 1.0f : 0.0f);
    return true;
}

bool MoxButtonInstanceList::Remove(MoxValue* button)
{
    for (int32_t i = 0; i < mnCount; ++i) {
        if (mpEntries[i].pCIH != button)
            continue;
        MOX_ASSERT(MoxGetInstanceType(button) == kMoxInstButton, "pBI->IsButtonInst()");
        // Closes the gap so that the order of the buttons holds: removing entry 1 of 4 moves two
        // entries down.
        std::memmove(&mpEntries[i], &mpEntries[i + 1], sizeof(Entry) * size_t(mnCount - i - 1));
        --mnCount;
        mpEntries[mnCount] = Entry{};
        button->Release();
        return true;
    }
    return false;
}

void MoxButtonInstanceList::Clear()
{
    const int32_t n = mnCount;
    // The count is zeroed first, so code reached from a release sees an empty list.
    mnCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        MoxValue* v = mpEntries[i].pCIH;
        mpEntries[i] = Entry{};
        if (v)
            v->Release();
    }
}

bool MoxButtonInstanceList::Validate() const
{
    bool ok = true;
    for (int32_t i = mnCount - 1; i >= 0; --i) {
        MoxValue* v = mpEntries[i].pCIH;
        if (!v) {
            MOX_ASSERT(false, "saButtonInstanceList[i].pCIH != NULL");
            ok = false;
            continue;
        }
        // A value that is no longer valid is passed over, as its type can't be checked. The walk
        // goes on after a bad entry so that each one is reported.
        if (v->IsValid() && MoxGetInstanceType(v) != kMoxInstButton) {
            MOX_ASSERT(false, "saButtonInstanceList[i].pCIH->IsButtonInst()");
            ok = false;
        }
    }
    return ok;
}

// Passes the values and not their slots, so unlike the set's walk this one never rewrites or drops
// an entry.
void MoxButtonInstanceList::MarkReferences() const
{
    for (int32_t i = 0; i < mnCount; ++i)
        Visit("saButtonInstanceList", mpEntries[i].pCIH);
}
