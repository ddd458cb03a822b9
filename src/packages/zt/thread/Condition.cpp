/*
 * Waiters are counted in, woken in batches and counted out, so that new waiters stay out of a
 * delivery under way. Wait registers through the gate, sleeps on the queue, then settles its
 * departure under m_unblock. Signal moves waiters from m_blocked to m_toUnblock and leaves the
 * gate taken until the last of the batch reopens it. m_toUnblock and m_gone change only under
 * m_unblock; m_blocked is atomic because joining waiters raise it holding just the gate.
 */
#include "packages/zt/thread/Condition.h"

#include <cstdio>
#include <cstring>

namespace zt::core::thread {

Condition::Condition()
{
    ConditionParameters defaults;
    Init(&defaults);
}

bool Condition::Init(const ConditionParameters* parameters)
{
    if (!parameters)
        return false;
    SemaphoreParameters queue(0, parameters->intraProcess);
    SemaphoreParameters gate(1, parameters->intraProcess);
    MutexParameters unblock(parameters->intraProcess, nullptr);
    if (!parameters->intraProcess && parameters->name[0]) {
        // The three objects share one name, told apart by a suffix.
        char base[13];
        std::memcpy(base, parameters->name, 12);
        base[12] = 0;
        std::snprintf(queue.name, sizeof queue.name, "%s.q", base);
        std::snprintf(gate.name, sizeof gate.name, "%s.g", base);
        std::snprintf(unblock.name, sizeof unblock.name, "%s.u", base);
    }
    bool ok = (m_queue.IsValid() || m_queue.Init(&queue));
    ok = (m_gate.IsValid() || m_gate.Init(&gate)) && ok;
    ok = m_unblock.Init(&unblock) && ok;
    return ok;
}

int32_t Condition::Wait(Mutex& mutex, uint32_t deadline)
{
    if (mutex.GetLockCount() <= 0)
        return mutex.GetLockCount() - 1;

    // New waiters join only while no signal is being delivered.
    m_gate.Wait(kDeadlineForever);
    // Counting in comes before the caller's mutex is unlocked, so a signaller that takes that
    // mutex next already finds this thread in m_blocked.
    m_blocked.fetch_add(1);
    m_gate.Release(1);

    mutex.Unlock();
    int32_t result = m_queue.Wait(deadline);

    bool lastToUnblock = false;
    m_unblock.Lock(kDeadlineForever);
    // The test is on m_toUnblock, not on the result, so a waiter that timed out during a delivery
    // uses up a share too. Outside a delivery it only raises m_gone and stays included in
    // m_blocked.
    if (m_toUnblock != 0) {
        lastToUnblock = (m_toUnblock == 1);
        --m_toUnblock;
    } else if (++m_gone == 0x3FFFFFFF) {
        // Fold the waiters that gave up back into the blocked count before it can overflow.
        m_gate.Wait(kDeadlineForever);
        m_blocked.fetch_sub(m_gone);
        m_gate.Release(1);
        m_gone = 0;
    }
    m_unblock.Unlock();
    if (lastToUnblock)
        m_gate.Release(1);

    if (mutex.Lock(kDeadlineForever) < 0)
        return -1;
    return result;
}

bool Condition::Signal(bool all)
{
    if (m_unblock.Lock(kDeadlineForever) < 0)
        return false;
    int32_t wake = 0;
    if (m_toUnblock != 0) {
        // A delivery is under way (the gate is closed): add to it.
        if (m_blocked.load() == 0) {
            m_unblock.Unlock();
            return true;
        }
        if (all) {
            wake = m_blocked.exchange(0);
            m_toUnblock += wake;
        } else {
            wake = 1;
            ++m_toUnblock;
            m_blocked.fetch_sub(1);
        }
    } else {
        if (m_gone >= m_blocked.load()) {
            m_unblock.Unlock();
            return true;
        }
        if (m_gate.Wait(kDeadlineForever) < 0) {
            m_unblock.Unlock();
            return false;
        }
        // With 5 blocked and 2 gone, 3 remain: Signal(true) then wakes 3 and leaves m_blocked at
        // 0.
        m_blocked.fetch_sub(m_gone);
        m_gone = 0;
        if (all) {
            wake = m_blocked.exchange(0);
            m_toUnblock = wake;
        } else {
            wake = 1;
            m_toUnblock = 1;
            m_blocked.fetch_sub(1);
        }
    }
    m_unblock.Unlock();
    m_queue.Release(wake);
    return true;
}

} // namespace zt::core::thread
