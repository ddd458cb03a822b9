#pragma once
// A queue of deferred completions (up to 10): completions that failed before their request could
// be sent, delivered at the owner's next idle. Entries come back newest first.
#include <cstdint>

#include "packages/vorn/base/TxnFunctor.h"

namespace Vorn {

class ErrorQueue {
public:
    static constexpr int kCapacity = 10;
    static constexpr int kMaxPayload = 16;

    struct Entry {
        int32_t code = 0;
        void* userData = nullptr;
        uint8_t payload[kMaxPayload] = {};
        TxnFunctor userFunctor;
        TxnFunctor payloadFunctor;
        int32_t payloadLength = 0;
    };

    // The payload form. False when 10 entries are queued; a payload above 16 bytes is cut to 16
    // (with a message through the debug object).
    bool AddNewErrorCase(int32_t code, const TxnFunctor& functor, const void* payload, int payloadLength);
    // The user-data form. False when full.
    bool AddCallbackCase(int32_t code, const TxnFunctor& functor, void* userData);
    // Takes the most recently added entry; false when empty.
    bool Take(Entry* out);
    // Takes the most recent user-data entry bound to that object (the others keep their order);
    // false when there is none.
    bool TakeForUserData(const void* userData, Entry* out);
    // Queued entries (the stored count is -1 when empty).
    int Size() const { return m_count + 1; }
    bool Empty() const { return m_count < 0; }

private:
    int m_count = -1;
    Entry m_entries[kCapacity];
};

} // namespace Vorn
