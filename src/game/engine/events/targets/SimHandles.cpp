/*
 * Hands out numeric handles for three kinds of object and resolves them by binary search, with one
 * file-wide table per kind. Each table numbers on its own, so handle 1 can name a simable, a model
 * and a cause at once. The tables hold plain pointers and own nothing, so an object must be
 * unregistered before it is destroyed.
 */
#include "game/engine/events/targets/SimHandles.h"

#include <algorithm>

namespace UCOM {
namespace {

// A sorted table of {handle, object} pairs. Handles are given out in increasing order, so a new
// entry always goes at the end; removal keeps the order.
template <class T, uint32_t Capacity>
class HandleTable {
public:
    T* Find(uint32_t handle) const
    {
        if (handle == 0)
            return nullptr;
        const Entry* end = mEntries + mCount;
        const Entry* at =
            std::lower_bound(mEntries, end, handle, [](const Entry& e, uint32_t h) { return e.handle < h; });
        // The search stops at the first handle not below the one asked for: with 1, 3, 4 stored,
        // looking up 2 lands on 3, and this test turns that into null.
        return (at != end && at->handle == handle) ? at->object : nullptr;
    }
    uint32_t Add(T* object)
    {
        // Checked before mNext advances, so a refused object uses up no handle.
        if (object == nullptr || mCount == Capacity || mNext == 0)
            return 0;
        uint32_t handle = mNext++;
        mEntries[mCount++] = Entry{handle, object};
        return handle;
    }
    void Remove(uint32_t handle)
    {
        for (uint32_t i = 0; i < mCount; ++i) {
            if (mEntries[i].handle == handle) {
                // Closes the gap: removing 2 from 1, 2, 3 leaves 1, 3.
                std::copy(mEntries + i + 1, mEntries + mCount, mEntries + i);
                --mCount;
                return;
            }
        }
    }
    // Leaves mNext alone, so a handle from before the clear cannot match a later object.
    void Clear() { mCount = 0; }

private:
    struct Entry {
        uint32_t handle;
        T* object;
    };
    Entry mEntries[Capacity] = {};
    uint32_t mCount = 0;
    uint32_t mNext = 1; // wraps to 0 after 2^32 - 1 handles: no more handles are given out then
};

HandleTable<ISimable, kMaxSimables> gSimables;
HandleTable<IModel, kMaxModels> gModels;
HandleTable<ICause, kMaxCauses> gCauses;

} // namespace

ISimable* FindObjectByHandle(HSIMABLE handle) { return gSimables.Find(handle); }
IModel* FindModelByHandle(HMODEL handle) { return gModels.Find(handle); }
ICause* FindCauseByHandle(HCAUSE handle) { return gCauses.Find(handle); }
HSIMABLE RegisterSimable(ISimable* object) { return gSimables.Add(object); }
HMODEL RegisterModel(IModel* model) { return gModels.Add(model); }
HCAUSE RegisterCause(ICause* cause) { return gCauses.Add(cause); }
void UnregisterSimable(HSIMABLE handle) { gSimables.Remove(handle); }
void UnregisterModel(HMODEL handle) { gModels.Remove(handle); }
void UnregisterCause(HCAUSE handle) { gCauses.Remove(handle); }

void ResetHandleTables()
{
    gSimables.Clear();
    gModels.Clear();
    gCauses.Clear();
}

} // namespace UCOM
