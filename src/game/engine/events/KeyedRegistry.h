#pragma once
// A fixed-capacity table of descriptors sorted by their 32-bit name key, as the event and message
// type registries keep them: a descriptor's key must be the name key of its name, no two share a
// key, and the table never allocates.
#include <algorithm>
#include <cstdint>

#include "game/core/UCrc32.h"
#include "game/engine/events/EventSys.h"

namespace EventSys::Internal {

template <class Descriptor, uint32_t Descriptor::*Key, uint32_t Capacity>
class KeyedRegistry {
public:
    const Descriptor* Find(uint32_t key) const
    {
        if (key == 0)
            return nullptr;
        const Descriptor* const* at = LowerBound(key);
        return (at != mSorted + mCount && (*at)->*Key == key) ? *at : nullptr;
    }

    // `what` names the kind in diagnostics ("EventSys: event type").
    bool Insert(const Descriptor* d, const char* what)
    {
        if (d->name == nullptr || d->name[0] == '\0' || d->*Key != UCrc32::HashString(d->name)) {
            Diagnostic("%s %s refused: key 0x%08X is not its name's key\n", what, d->name ? d->name : "(null)",
                       d->*Key);
            return false;
        }
        const Descriptor* const* at = LowerBound(d->*Key);
        const uint32_t index = uint32_t(at - mSorted);
        if (index < mCount && (*at)->*Key == d->*Key) {
            if (*at == d)
                return true;
            Diagnostic("%s %s refused: key 0x%08X is taken by %s\n", what, d->name, d->*Key, (*at)->name);
            return false;
        }
        if (mCount == Capacity) {
            Diagnostic("%s registry full, %s refused\n", what, d->name);
            return false;
        }
        std::copy_backward(mSorted + index, mSorted + mCount, mSorted + mCount + 1);
        mSorted[index] = d;
        ++mCount;
        return true;
    }

    bool InsertAll(const Descriptor* table, uint32_t count, const char* what)
    {
        bool all = true;
        for (uint32_t i = 0; table != nullptr && i < count; ++i)
            all = Insert(&table[i], what) && all;
        return all && (table != nullptr || count == 0);
    }

    uint32_t Count() const { return mCount; }

private:
    const Descriptor* const* LowerBound(uint32_t key) const
    {
        return std::lower_bound(mSorted, mSorted + mCount, key,
                                [](const Descriptor* d, uint32_t k) { return d->*Key < k; });
    }

    const Descriptor* mSorted[Capacity] = {};
    uint32_t mCount = 0;
};

} // namespace EventSys::Internal
