#pragma once
// The flasher element's three message lists: list 1 holds 3 slots, list 2 holds 10 and any other
// list value goes to the third (10 slots). In each list the first slot is the message showing and
// the rest wait in order. A new message of equal or higher priority than the one showing replaces
// it; otherwise it waits in the first free slot (none free: refused). Mode 1 messages show for
// kOnceSeconds, mode 2 messages loop until hidden by list and priority; a timed message shows for
// its timer in seconds whatever its mode. Other modes are refused.
#include <cstddef>
#include <cstdint>

class HudMessageLists {
public:
    static constexpr int kLists = 3;
    static constexpr int kMaxSlots = 10;
    static constexpr size_t kMaxText = 511;
    static constexpr float kOnceSeconds = 3.0f;

    struct Message {
        char text[kMaxText + 1] = {};
        uint32_t style = 0, icon = 0, mode = 0, priority = 0, timed = 0, timer = 0, sound = 0;
        float shown = 0.0f; // seconds shown so far (the first slot only)
    };

    // The list index (0-2) of a list value, and its slot count.
    static int ListIndex(uint32_t list) { return list == 1 ? 0 : list == 2 ? 1 : 2; }
    static int SlotCount(int index) { return index == 0 ? 3 : 10; }

    bool Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list, uint32_t priority,
              uint32_t timed, uint32_t timer, uint32_t sound);
    void HideLooping(uint32_t list, uint32_t priority);
    // True while a slot of the list holds that text.
    bool IsShowing(uint32_t list, const char* text) const;
    void Update(float seconds);
    void Clear();

    int Count(int index) const { return index >= 0 && index < kLists ? mCount[index] : 0; }
    // The message in slot `slot` of list index `index` (0 the showing one), or null.
    const Message* At(int index, int slot) const;
    // Messages shown (stored into a first slot) so far.
    int Shown() const { return mShown; }

private:
    void RemoveAt(int index, int slot);
    Message mSlots[kLists][kMaxSlots];
    int mCount[kLists] = {};
    int mShown = 0;
};
