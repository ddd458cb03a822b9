#pragma once
// The garbage collector of one kind of simulation object (activities, entities, models). Objects
// are never deleted directly: Release hands one to its kind's collector, which deletes it at the
// next Flush (the start of the next tick). So an object may release itself, or another, from inside
// its own task without being freed under its feet.
//
// Two lists with room for N entries: the live list holds every constructed object of the kind
// (alive flag 1, 0 once released), the garbage list the released objects awaiting deletion. For a
// fixed kind a creator asks CanRegister before it constructs, and the lists never grow past N; a
// growing kind (the physics objects) keeps N places in reserve and grows past them, so every object
// it is given is collected.
#include "host/DebugOutput.h"

#include <cstdint>
#include <vector>

namespace Sim {

enum class CollectorGrowth { kFixed, kGrows };

template <class T, int N, CollectorGrowth G = CollectorGrowth::kFixed>
class Collector {
public:
    static constexpr bool kGrows = G == CollectorGrowth::kGrows;

    Collector()
    {
        mLive.reserve(N);
        mGarbage.reserve(N);
    }

    struct Entry {
        T* object;
        int32_t alive;
    };

    // Whether one more object fits (entries of released objects count until they are dropped).
    bool CanRegister()
    {
        if (kGrows || mLiveCount < N)
            return true;
        DropReleased();
        return mLiveCount < N;
    }
    // Enters a new object into the live list; false (and not listed) when the list is full.
    bool Register(T* object)
    {
        if (!CanRegister()) {
            host::DebugOutput("nightrun: a simulation collector is full; the new object is not collected\n");
            return false;
        }
        Put(mLive, mLiveCount, Entry{object, 1});
        return true;
    }
    // Moves a live object to the garbage list; false when it is not live (a second release).
    bool Release(T* object)
    {
        for (int i = 0; i < mLiveCount; ++i) {
            if (mLive[i].object == object && mLive[i].alive != 0) {
                if (!kGrows && mGarbageCount >= N)
                    return false; // cannot happen: each listed object is in the garbage at most once
                mLive[i].alive = 0;
                Put(mGarbage, mGarbageCount, Entry{object, 1});
                return true;
            }
        }
        return false;
    }
    // From the object's destructor: every entry of the object leaves both lists.
    void Remove(T* object)
    {
        int kept = 0;
        for (int i = 0; i < mLiveCount; ++i)
            if (mLive[i].object != object)
                mLive[kept++] = mLive[i];
        mLiveCount = kept;
        kept = 0;
        for (int i = 0; i < mGarbageCount; ++i)
            if (mGarbage[i].object != object)
                mGarbage[kept++] = mGarbage[i];
        mGarbageCount = kept;
    }
    // Deletes every released object; objects released by those destructors go in the same flush.
    void Flush()
    {
        DropReleased();
        while (mGarbageCount > 0) {
            T* object = mGarbage[0].object;
            for (int i = 1; i < mGarbageCount; ++i)
                mGarbage[i - 1] = mGarbage[i];
            --mGarbageCount;
            delete object; // its destructor calls Remove
        }
        DropReleased();
    }
    // Deletes every object of the kind, released or not (the simulation system's destruction).
    void DestroyAll()
    {
        Flush();
        for (int i = 0; i < mLiveCount; ++i)
            if (mLive[i].alive != 0 && (kGrows || mGarbageCount < N))
                Put(mGarbage, mGarbageCount, Entry{mLive[i].object, 1});
        mLiveCount = 0;
        Flush();
    }

    bool IsLive(const T* object) const
    {
        for (int i = 0; i < mLiveCount; ++i)
            if (mLive[i].object == object && mLive[i].alive != 0)
                return true;
        return false;
    }
    // Objects listed and not yet deleted: the live ones and those awaiting deletion.
    int32_t Count() const
    {
        int32_t n = mGarbageCount;
        for (int i = 0; i < mLiveCount; ++i)
            n += mLive[i].alive != 0 ? 1 : 0;
        return n;
    }
    int32_t GarbageCount() const { return mGarbageCount; }
    // Entries the live list holds (released ones until they are dropped).
    int32_t ListedCount() const { return mLiveCount; }

private:
    // Writes entry `count` of the list (growing it when the list has no such place yet).
    static void Put(std::vector<Entry>& list, int32_t& count, const Entry& e)
    {
        if (size_t(count) < list.size())
            list[size_t(count)] = e;
        else
            list.push_back(e);
        ++count;
    }
    void DropReleased()
    {
        int kept = 0;
        for (int i = 0; i < mLiveCount; ++i)
            if (mLive[i].alive != 0)
                mLive[kept++] = mLive[i];
        mLiveCount = kept;
    }

    // Entries past the counts are stale.
    std::vector<Entry> mLive;
    std::vector<Entry> mGarbage;
    int32_t mLiveCount = 0;
    int32_t mGarbageCount = 0;
};

} // namespace Sim
