#pragma once
// The transaction engine of one service connection: numbers every request, stamps its header code
// through the connection's code policy, sends it, matches replies by transaction id, times
// transactions out, hands server-initiated packets to the handler registered for their
// transaction, joins fragmented replies, holds packets back while the connection is congested
// and refuses requests until the connection is in the state they need. Game thread only; driven
// by the hub's idle.
//
// Ticks are compared by signed 32-bit differences, so the clock's wrap is harmless and no tick
// value means "none".
#include <cstdint>
#include <deque>
#include <vector>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ErrorQueue.h"
#include "packages/vorn/base/TxnFunctor.h"
#include "packages/vorn/transport/ConnectionState.h"
#include "packages/vorn/transport/Service.h"
#include "packages/vorn/transport/ServiceConnection.h"

namespace Vorn {

class CodePolicy;
class FieldPacket;
class FragmentJoin;
class ServiceHubImpl;

// The idle interface of the hub's idle table.
class IdleClient {
public:
    virtual ~IdleClient() = default;
    virtual void Idle(uint32_t tick) = 0;
};

struct TransactionSlot {
    static constexpr int kMaxPayload = 16;
    uint32_t tid = 0;
    int32_t status = 0; // 0 free, 1 pending, 2 complete
    TxnFunctor payloadFunctor;
    TxnFunctor userFunctor;
    FieldPacket* reply = nullptr;
    void* userData = nullptr;
    uint8_t payload[kMaxPayload] = {};
    int32_t payloadLength = 0;
    uint32_t expiry = 0;
    FragmentJoin* fragments = nullptr;
    int32_t overrideError = 0;
    uint8_t isBlock = 0;
};

class TransactorImpl final : public ServiceConnectionListener, public IdleClient {
public:
    static constexpr int32_t kErrorReplyTooLarge = -100;
    static constexpr int32_t kErrorTimeout = -102;
    static constexpr int32_t kErrorRequestError = -103;
    static constexpr int32_t kErrorCancelled = -104;
    static constexpr int32_t kErrorWrongState = -105;
    static constexpr int32_t kErrorInCallback = -109;
    static constexpr int kHandlers = 32;
    static constexpr uint32_t kOnewayTimeoutMs = 10000;

    TransactorImpl(ServiceHubImpl* hub, ServiceConnection* connection, const CodePolicy* policy);
    ~TransactorImpl() override;
    TransactorImpl(const TransactorImpl&) = delete;
    TransactorImpl& operator=(const TransactorImpl&) = delete;

    // Sends and waits on the calling thread (running the library's idle every 10 ms) until the
    // reply, a time-out, a cancel, or the connection manager going offline (then -104).
    void Block(FieldPacket& request, FieldPacket& reply, uint32_t timeoutMs);
    // 0 when sent or queued, else the injected override error. An empty functor makes a Oneway.
    int Nonblock(FieldPacket& request, const TxnFunctor& functor, void* userData, uint32_t timeoutMs);
    int Nonblock(FieldPacket& request, TxnFunctor::Plain function, void* userData, uint32_t timeoutMs)
    {
        return Nonblock(request, TxnFunctor(function), userData, timeoutMs);
    }
    // The payload form: at most 16 bytes are copied into the slot.
    int NonblockPayload(FieldPacket& request, const TxnFunctor& functor, const void* payload, int payloadLength,
                        uint32_t timeoutMs);
    int Oneway(FieldPacket& request);
    // Answers a server request: the packet keeps the server's transaction id.
    int Reply(FieldPacket& packet);
    // Stores or replaces the handler of that descriptor; false when all 32 records are taken.
    bool RegisterHandler(const TxnDescriptor* descriptor, const TxnFunctor& functor, void* value);
    bool RegisterHandler(const TxnDescriptor* descriptor, TxnFunctor::Plain function, void* value)
    {
        return RegisterHandler(descriptor, TxnFunctor(function), value);
    }
    void Cancel(uint32_t tid);
    void CancelForObject(const void* object);
    // Every open request completes now: the sent ones as cancelled, the failures waiting for the
    // next idle with their own codes. For a transactor about to go (its connection ended), so no
    // requester waits for an answer that cannot come. Each slot is visited once: a request a
    // completion starts may stay open.
    void CancelAll();
    template <class T, void (T::*Method)(FieldPacket*, void*, int)>
    int SendWithCallback(FieldPacket& request, T* object, void* userData, uint32_t timeoutMs)
    {
        return Nonblock(request, TxnFunctor::Bind<T, Method>(object), userData, timeoutMs);
    }

    // Connection handler.
    void OnConnected() override;
    void OnDisconnected() override;
    void OnConnectError(int32_t code) override;
    void OnPacket(const RawPacket& packet) override;
    // Idle interface.
    void Idle(uint32_t tick) override;

    ConnectionState& State() { return m_state; }
    ServiceConnection* Connection() const { return m_connection; }
    const CodePolicy* Policy() const { return m_policy; }
    ServiceHubImpl* Hub() const { return m_hub; }
    uint32_t LastTid() const { return m_lastTid; }
    int SlotCount() const { return int(m_slots.size()); }
    int PendingCount() const;
    int QueuedCount() const { return int(m_outQueue.size()); }
    // Whether a Block waits on this engine (its owner must not destroy it until the wait ends).
    bool BlockWaiting() const { return m_blockDepth > 0; }

private:
    struct Handler {
        uint8_t inUse = 0;
        TxnDescriptor descriptor{};
        TxnFunctor functor;
        void* value = nullptr;
    };
    struct Queued {
        uint32_t kind;
        uint32_t code;
        char* body; // allocated copy of the text and its terminator
        uint32_t length;
    };

    TransactionSlot* AllocateSlot();
    void FreeSlot(TransactionSlot& slot);
    void SetTimeout(TransactionSlot& slot, uint32_t timeoutMs);
    void Stamp(FieldPacket& request, uint32_t tid, bool isRequest);
    int32_t OverrideFor(const FieldPacket& request);
    void Send(const FieldPacket& packet, const char* label);
    bool SendRaw(uint32_t kind, uint32_t code, const char* body, uint32_t length);
    void Enqueue(uint32_t kind, uint32_t code, const char* body, uint32_t length);
    void CompleteWithError(TransactionSlot& slot, int32_t code);
    void CallWithEmptyPacket(const TransactionSlot& slot, int32_t code);
    TransactionSlot* FindSlot(uint32_t tid);
    void HandleInbound(FieldPacket& packet);
    bool DispatchToService(FieldPacket& packet);
    void DeliverOverrides();
    void DrainErrors();
    void CheckTimeouts(uint32_t tick);
    bool IsOfflineForBlock() const;

    uint32_t m_lastTid = 0;
    uint32_t m_currentFragmentTid = 0;
    int32_t m_dispatchDepth = 0;
    uint32_t m_nextExpiry = 0;
    bool m_expiryArmed = false;
    int32_t m_pendingOverrides = 0;
    ServiceHubImpl* m_hub;
    ServiceConnection* m_connection;
    const CodePolicy* m_policy;
    std::deque<TransactionSlot, StlAllocator<TransactionSlot>> m_slots; // references stay valid as it grows
    Handler m_handlers[kHandlers];
    int m_handlerHighWater = 0;
    ConnectionState m_state;
    std::vector<Queued, StlAllocator<Queued>> m_outQueue;
    ErrorQueue m_errorQueue;
    int m_configuredSlots = 0;
    int m_blockDepth = 0;
};

// Logs one packet to the trace when the debug object has an output (label may be null). The
// values of secret fields (passwords, login keys, tickets, tokens, the lobby's keys) show as "***".
void TracePacket(const char* label, uint32_t kind, uint32_t code, const char* body);
// Whether a field of that name is masked in the trace.
bool IsSecretTraceField(const char* name, int length);

} // namespace Vorn
