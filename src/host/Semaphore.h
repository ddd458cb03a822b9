#pragma once
// A counting semaphore with a maximum: Wait takes one unit, Release adds units and is refused
// when that would pass the maximum.
#include "host/Wait.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

class Semaphore {
public:
    Semaphore(int32_t initial, int32_t maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Null when the counts are invalid (initial < 0, maximum <= 0 or initial > maximum).
    static std::shared_ptr<Semaphore> Create(int32_t initial, int32_t maximum, const char* name = nullptr,
                                             bool* existed = nullptr);

    WaitResult Wait(uint32_t timeoutMs);
    // Adds `count` units; false (and no change) when count <= 0 or the maximum would be passed.
    bool Release(int32_t count, int32_t* previous = nullptr);
    int32_t Count();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int32_t m_count;
    int32_t m_maximum;
};

} // namespace host
