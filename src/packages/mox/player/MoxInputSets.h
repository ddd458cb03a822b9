#pragma once
// The input-side containers of an animation target: fixed-capacity sets of counted values
// (listeners, input clips, focusable buttons), the queue of input words gathered between updates
// with the analogue and stick states of each controller, and the list of visible buttons with
// their world matrices that hit tests read. None of them ever stores past its capacity.
#include "packages/mox/player/MoxTargetForms.h"

#include <cstdint>

class MoxValue;

// A set of counted value references with a fixed capacity. A value is a member at most once;
// walks visit the slots in index order.
class MoxSet {
public:
    MoxSet() = default;
    ~MoxSet() { Destroy(); }
    MoxSet(const MoxSet&) = delete;
    MoxSet& operator=(const MoxSet&) = delete;

    bool Create(int32_t capacity); // at most 0xFFFF
    void Destroy();
    // False (reported) when the set is full or the value is already a member.
    bool Add(MoxValue* value);
    bool Remove(MoxValue* value);
    bool Contains(const MoxValue* value) const;
    void RemoveAll();
    int32_t GetCount() const { return mnElements; }
    int32_t GetCapacity() const { return mnMaxElements; }
    // Members in slot order: call with i from 0 while it answers non-null.
    MoxValue* GetMember(int32_t i) const;
    // Reports each member with its slot; a member redirected to the undefined value, or to a
    // value the set holds already, leaves the set.
    void MarkReferences(const char* name);

private:
    uint16_t mnElements = 0;
    uint16_t mnMaxElements = 0;
    MoxValue** maElements = nullptr;
};

// Input words queued between updates (layout in the saved-input stream's description).
class MoxInputQueue {
public:
    static constexpr int32_t kControllers = 256;

    MoxInputQueue() = default;
    ~MoxInputQueue() { Destroy(); }
    MoxInputQueue(const MoxInputQueue&) = delete;
    MoxInputQueue& operator=(const MoxInputQueue&) = delete;

    bool Create(int32_t capacity);
    void Destroy();
    // False when the queue is full or the word repeats the last queued one. An accepted word is
    // recorded while saved input is being recorded.
    bool QueueInput(uint32_t word);
    bool QueueKeyInput(uint32_t code, uint32_t value, uint32_t controller);
    bool QueuePointerInput(uint32_t x, uint32_t y);
    // Analogue values (codes 308, 309) and stick states (501, 502; these also queue a word).
    void AddInputEvent(const MoxInputEvent& event);
    void Clear() { mnCount = 0; }
    int32_t GetCount() const { return mnCount; }
    uint32_t GetWord(int32_t i) const { return i >= 0 && i < mnCount ? mpWords[i] : 0; }
    float GetAnalogue(uint32_t controller, int32_t axis) const { return maAnalogue[controller & 0xFF][axis & 1]; }
    const MoxInputEvent& GetStick(uint32_t controller, int32_t stick) const { return maSticks[controller & 0xFF][stick & 1]; }

private:
    bool Queue(uint32_t word, const MoxInputEvent* event);

    uint32_t* mpWords = nullptr;
    int32_t mnCapacity = 0;
    int32_t mnCount = 0;
    float maAnalogue[kControllers][2] = {};
    MoxInputEvent maSticks[kControllers][2] = {};
};

// Visible buttons with their world matrices, as last drawn.
class MoxButtonInstanceList {
public:
    struct Entry {
        MoxValue* pCIH; // counted
        float matrix[6];
    };

    MoxButtonInstanceList() = default;
    ~MoxButtonInstanceList() { Destroy(); }
    MoxButtonInstanceList(const MoxButtonInstanceList&) = delete;
    MoxButtonInstanceList& operator=(const MoxButtonInstanceList&) = delete;

    bool Create(int32_t capacity);
    void Destroy();
    // False (reported) when the list is full.
    bool Add(MoxValue* button, const float matrix[6]);
    bool Remove(MoxValue* button);
    void Clear();
    // Every entry set and every defined entry a button.
    bool Validate() const;
    int32_t GetCount() const { return mnCount; }
    const Entry& Get(int32_t i) const { return mpEntries[i]; }
    void MarkReferences() const;

private:
    Entry* mpEntries = nullptr;
    int32_t mnCapacity = 0;
    int32_t mnCount = 0;
};
