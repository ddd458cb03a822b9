/*
 * Stores flasher messages in fixed arrays, one per list, with a count that marks how many leading
 * slots are in use. Show fills a slot, Update ages only the first slot of each list, and RemoveAt
 * closes gaps so that the next waiting message takes over.
 */
#include "game/frontend/hud/HudMessageLists.h"

#include <cmath>
#include <cstring>

namespace {

// The target must hold kMaxText + 1 characters; null text becomes an empty string.
void CopyText(char* to, const char* text)
{
    size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n > HudMessageLists::kMaxText)
        n = HudMessageLists::kMaxText;
    if (n > 0)
        std::memcpy(to, text, n);
    to[n] = '\0';
}

} // namespace

bool HudMessageLists::Show(const char* text, uint32_t style, uint32_t icon, uint32_t mode, uint32_t list,
                           uint32_t priority, uint32_t timed, uint32_t timer, uint32_t sound)
{
    if (mode != 1 && mode != 2)
        return false;
    const int index = ListIndex(list);
    int slot;
    // Only the showing message's priority is compared, so waiting messages keep their arrival
    // order whatever their priority.
    if (mCount[index] > 0 && priority >= mSlots[index][0].priority)
        slot = 0; // replaces the message showing
    else if (mCount[index] < SlotCount(index))
        slot = mCount[index]++;
    else
        return false;
    Message& m = mSlots[index][slot];
    CopyText(m.text, text);
    m.style = style;
    m.icon = icon;
    m.mode = mode;
    m.priority = priority;
    m.timed = timed;
    m.timer = timer;
    m.sound = sound;
    m.shown = 0.0f;
    if (slot == 0)
        ++mShown;
    return true;
}

void HudMessageLists::RemoveAt(int index, int slot)
{
    for (int i = slot; i + 1 < mCount[index]; ++i)
        mSlots[index][i] = mSlots[index][i + 1];
    --mCount[index];
    // A message that moves into the first slot starts its time from zero and counts as shown.
    if (slot == 0 && mCount[index] > 0) {
        mSlots[index][0].shown = 0.0f;
        ++mShown;
    }
}

void HudMessageLists::HideLooping(uint32_t list, uint32_t priority)
{
    const int index = ListIndex(list);
    for (int i = 0; i < mCount[index];) {
        const Message& m = mSlots[index][i];
        // After a removal the next message sits at the same index, so i must not advance.
        if (m.mode == 2 && m.priority == priority)
            RemoveAt(index, i);
        else
            ++i;
    }
}

bool HudMessageLists::IsShowing(uint32_t list, const char* text) const
{
    if (text == nullptr)
        return false;
    const int index = ListIndex(list);
    // Comparing at most kMaxText characters lets an overlong text match its cut copy.
    for (int i = 0; i < mCount[index]; ++i)
        if (std::strncmp(mSlots[index][i].text, text, kMaxText) == 0)
            return true;
    return false;
}

void HudMessageLists::Update(float seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0.0f))
        return;
    for (int index = 0; index < kLists; ++index) {
        if (mCount[index] == 0)
            continue;
        Message& m = mSlots[index][0];
        m.shown += seconds;
        // An untimed mode 2 message never ends here; a timed one with timer 0 ends at its first
        // update.
        const bool ends = m.timed != 0 ? m.shown >= float(m.timer) : m.mode == 1 && m.shown >= kOnceSeconds;
        if (ends)
            RemoveAt(index, 0);
    }
}

void HudMessageLists::Clear()
{
    // The slots and the shown total are left as they are.
    for (int& c : mCount)
        c = 0;
}

const HudMessageLists::Message* HudMessageLists::At(int index, int slot) const
{
    if (index < 0 || index >= kLists || slot < 0 || slot >= mCount[index])
        return nullptr;
    return &mSlots[index][slot];
}
