#pragma once
// A counting semaphore with deadline waits. The intra-process form keeps the count in user
// space (a negative count is the number of blocked waiters) and only touches the kernel
// semaphore for them; the other form is a kernel semaphore, possibly shared by name.
#include "host/Semaphore.h"
#include "packages/zt/thread/Deadline.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zt::core::thread {

struct SemaphoreParameters {
    int32_t initialCount = 0; // negative counts as 0
    bool intraProcess = true;
    char name[16] = {};

    SemaphoreParameters() = default;
    SemaphoreParameters(int32_t initial, bool intra = true, const char* text = nullptr);
};

class Semaphore {
public:
    static constexpr int32_t kMaximumCount = 0x3FFFFFFF;

    // Not usable until Init.
    Semaphore() = default;
    explicit Semaphore(const SemaphoreParameters& parameters) { Init(&parameters); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // False for null parameters or when this semaphore was already initialised.
    bool Init(const SemaphoreParameters* parameters);
    bool IsValid() const { return m_kernel != nullptr; }

    // The count after the wait (never below 0 in the intra-process form), kWaitTimeout or kWaitError.
    int32_t Wait(uint32_t deadline = kDeadlineForever);
    // The count after the release; n <= 0 changes nothing. -1 when the kernel refused.
    int32_t Release(int32_t n = 1);
    int32_t GetCount() const { return m_count.load(); }

    // Gives back units of waiters that stopped waiting (after a time-out).
    void ReturnUnits(int32_t n);

private:
    std::shared_ptr<host::Semaphore> m_kernel;
    std::atomic<int32_t> m_count{0};
    std::atomic<int32_t> m_surplus{0};
    bool m_intraProcess = true;
};

} // namespace zt::core::thread
