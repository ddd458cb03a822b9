// Deferred-completion queue.
#include "packages/vorn/base/ErrorQueue.h"

#include <cstring>

#include "packages/vorn/base/Debug.h"

namespace Vorn {

bool ErrorQueue::AddNewErrorCase(int32_t code, const TxnFunctor& functor, const void* payload, int payloadLength)
{
    // The stored count is the index of the newest entry, so it is 9 when all ten slots are used,
    // and 9 + 1 reaches the capacity.
    if (m_count + 1 >= kCapacity)
        return false;
    if (payloadLength < 0)
        payloadLength = 0;
    if (payloadLength > kMaxPayload) {
        if (Debug* d = Debug::Instance())
            d->Printf(160,
                      "ErrorQueue::AddNewErrorCase exceeded max payload size, payload truncated from %d down to %d "
                      "bytes\n",
                      payloadLength, kMaxPayload);
        payloadLength = kMaxPayload;
    }
    Entry& e = m_entries[++m_count];
    // Slots are reused without being cleared when taken, so the reset removes the previous entry's
    // functors, user data and payload bytes.
    e = Entry{};
    e.code = code;
    e.payloadFunctor = functor;
    if (payload != nullptr && payloadLength > 0)
        std::memcpy(e.payload, payload, size_t(payloadLength));
    // With a null payload the length is still recorded and the bytes stay zero.
    e.payloadLength = payloadLength;
    return true;
}

bool ErrorQueue::AddCallbackCase(int32_t code, const TxnFunctor& functor, void* userData)
{
    if (m_count + 1 >= kCapacity)
        return false;
    Entry& e = m_entries[++m_count];
    e = Entry{};
    e.code = code;
    e.userFunctor = functor;
    e.userData = userData;
    return true;
}

bool ErrorQueue::Take(Entry* out)
{
    if (m_count < 0)
        return false;
    if (out != nullptr)
        *out = m_entries[m_count];
    --m_count;
    return true;
}

bool ErrorQueue::TakeForUserData(const void* userData, Entry* out)
{
    // Searches from the newest entry down. The functor test passes over payload entries, whose
    // user data is null and would otherwise match a null argument.
    for (int i = m_count; i >= 0; --i) {
        if (m_entries[i].userData != userData || !m_entries[i].userFunctor.IsValid())
            continue;
        if (out != nullptr)
            *out = m_entries[i];
        // Closes the gap by moving newer entries down: taking index 1 of 0 to 3 moves 2 to 1 and 3
        // to 2.
        for (int j = i; j < m_count; ++j)
            m_entries[j] = m_entries[j + 1];
        --m_count;
        return true;
    }
    return false;
}

} // namespace Vorn
