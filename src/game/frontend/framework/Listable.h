#pragma once
// UTL::Listable<T, N>: a live list of at most N objects of T (T derives from Listable<T, N>). An
// object joins the list when it is built and leaves it when it is destroyed; one that finds the
// list full is refused with a report and stays out of it.
#include <cstdint>

namespace UTL {

// Reports a full list (the list's name for the message).
void ReportListableFull(const char* list, int32_t capacity);

template <class T, int N>
class Listable {
public:
    Listable()
    {
        if (sCount >= N) {
            ReportListableFull(__PRETTY_FUNCTION__, N);
            return;
        }
        sItems[sCount++] = this; // the object as its list entry; it becomes a T once built
        mInList = true;
    }
    virtual ~Listable()
    {
        if (!mInList)
            return;
        for (int32_t i = 0; i < sCount; ++i) {
            if (sItems[i] == this) {
                for (int32_t j = i + 1; j < sCount; ++j)
                    sItems[j - 1] = sItems[j];
                sItems[--sCount] = nullptr;
                break;
            }
        }
    }
    Listable(const Listable&) = delete;
    Listable& operator=(const Listable&) = delete;

    static int32_t Count() { return sCount; }
    // The object at `index` in the order they joined, or null.
    static T* At(int32_t index) { return index >= 0 && index < sCount ? static_cast<T*>(sItems[index]) : nullptr; }
    bool InList() const { return mInList; }

private:
    static inline Listable* sItems[N] = {};
    static inline int32_t sCount = 0;
    bool mInList = false;
};

} // namespace UTL
