// Transaction engine: slots, sending and queueing, inbound dispatch, time-outs and the trace.
#include "packages/vorn/transport/TransactorImpl.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "packages/net/FieldText.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/packet/Fragments.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Carries request packets to a service connection and brings each answer back to its caller
// through slots keyed by a transaction id (tid). Send hands a packet to the connection or puts it
// on m_outQueue. OnPacket passes received data to HandleInbound, which joins fragments, then
// completes the slot with the same tid or goes to a registered handler. Idle drives everything
// that waits: debug overrides, queued errors, connection updates, time-outs and one queued packet
// per call. Callbacks run with m_dispatchDepth raised, and Block refuses to wait while it is. They
// may also start requests, so slots are released before their functor runs.
__attribute__((format(printf, 2, 3))) void Log(int hint, const char* format, ...)
{
    Debug* d = Debug::Instance();
    if (d == nullptr || !d->IsOutputSet())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    d->Printf(hint, "%s", text);
}

// Prints text of any length, since it skips the 512-byte buffer of Log; the text's length goes in
// as the hint.
void LogText(const char* text)
{
    if (Debug* d = Debug::Instance())
        d->Printf(int(std::strlen(text)), "%s", text);
}

// TracePacket prints the values of these fields as ***. A new field whose value must stay out of
// the trace has to be added here.
const char* const kSecretFields[] = {"password", "newPassword", "encryptedInfo", "encryptedLoginInfo", "lkey",
                                     "telemetryToken", "ticket", "secret", "ekey"};

// Returns null when the allocator has no memory; HandleInbound then drops the fragment. Pair it
// with DeleteJoin, as the block comes from Allocator and not from plain new.
FragmentJoin* NewJoin()
{
    void* block = Allocator::Alloc(sizeof(FragmentJoin));
    return block != nullptr ? new (block) FragmentJoin() : nullptr;
}

// Accepts null, so FreeSlot and the destructor can pass a slot's fragments without testing them.
// The destructor is called by hand because the object was built with placement new.
void DeleteJoin(FragmentJoin* join)
{
    if (join == nullptr)
        return;
    join->~FragmentJoin();
    Allocator::Free(join);
}

} // namespace

// Compares the whole name without regard to case; name needs no ending zero, because length bounds
// the read. "PASSWORD" with length 8 matches "password", while "passwords" with length 9 does not.
bool IsSecretTraceField(const char* name, int length)
{
    for (const char* s : kSecretFields) {
        if (int(std::strlen(s)) != length)
            continue;
        bool same = true;
        for (int i = 0; i < length && same; ++i)
            same = std::tolower(uint8_t(s[i])) == std::tolower(uint8_t(name[i]));
        if (same)
            return true;
    }
    return false;
}

// Builds the trace in a 256-byte line and prints it in parts when it fills up. A null body gives
// empty braces, so callers may pass the result of a failed SendBody.
void TracePacket(const char* label, uint32_t kind, uint32_t code, const char* body)
{
    Debug* d = Debug::Instance();
    if (d == nullptr || !d->IsOutputSet())
        return;
    char line[256];
    size_t used = 0;
    line[0] = 0;
    auto put = [&](const char* piece) {
        const size_t n = std::strlen(piece);
        // The line is flushed before a piece that would not fit: with 200 bytes used and a piece
        // of 60, the 200 are printed and the piece starts a new buffer. The >= keeps one byte for
        // the ending zero.
        if (used + n >= sizeof(line)) {
            d->Printf(int(used), "%s", line);
            used = 0;
            line[0] = 0;
        }
        const size_t take = n < sizeof(line) - 1 ? n : sizeof(line) - 1;
        std::memcpy(line + used, piece, take);
        used += take;
        line[used] = 0;
    };
    char piece[160];
    if (label != nullptr) {
        std::snprintf(piece, sizeof(piece), "%s ", label);
        put(piece);
    }
    // The top bit marks a code that carries a direction and the next bit tells which: 0xC0000001
    // prints "req ", 0x80000001 prints "res ", and a code below 0x80000000 prints neither.
    if ((code & 0x80000000u) != 0)
        put((code & 0x40000000u) != 0 ? "req " : "res ");
    // The kind is read as four characters, high byte first: 0x63686e6b prints as "chnk". One
    // unprintable byte switches the whole kind to hex. The bytes are unsigned because isprint must
    // not get a negative value.
    const uint8_t k[4] = {uint8_t(kind >> 24), uint8_t(kind >> 16), uint8_t(kind >> 8), uint8_t(kind)};
    if (std::isprint(k[0]) && std::isprint(k[1]) && std::isprint(k[2]) && std::isprint(k[3]))
        std::snprintf(piece, sizeof(piece), "%c%c%c%c ", k[0], k[1], k[2], k[3]);
    else
        std::snprintf(piece, sizeof(piece), "0x%02x%02x%02x%02x ", k[0], k[1], k[2], k[3]);
    put(piece);
    if (code != 0) {
        std::snprintf(piece, sizeof(piece), "0x%08x ", code);
        put(piece);
    }
    put("{");
    const char* pos = body;
    bool first = true;
    char token[128];
    while (pos != nullptr) {
        const int n = FieldTextNextToken(&pos, token, sizeof(token), 0);
        if (n <= 0)
            break;
        const char* eq = std::strchr(token, '=');
        // Only the part before '=' is looked up and printed for a secret field: "password=abc"
        // gives a name length of 8 and comes out as "password=***". A token without '=' is printed
        // as it is.
        if (eq != nullptr && IsSecretTraceField(token, int(eq - token)))
            std::snprintf(piece, sizeof(piece), "%s%.*s=***", first ? "" : ", ", int(eq - token), token);
        else
            std::snprintf(piece, sizeof(piece), "%s%.127s", first ? "" : ", ", token);
        put(piece);
        first = false;
    }
    put("}\n");
    d->Printf(int(used), "%s", line);
}

TransactorImpl::TransactorImpl(ServiceHubImpl* hub, ServiceConnection* connection, const CodePolicy* policy)
    : m_hub(hub), m_connection(connection), m_policy(policy)
{
    // Without title parameters, or with a count of zero or less, the table starts empty and the
    // first request makes AllocateSlot grow it.
    int count = 0;
    if (TitleParameters::Exists())
        count = TitleParameters::Instance()->GetFrameworkParameters().GetDefaultMaxSimultaneousTransactionCount();
    m_configuredSlots = count > 0 ? count : 0;
    m_slots.resize(size_t(m_configuredSlots));
}

// Frees the joins and the queued bodies this object owns. No completion runs here, so requests
// still open end without a callback unless CancelAll was called before.
TransactorImpl::~TransactorImpl()
{
    for (TransactionSlot& s : m_slots)
        DeleteJoin(s.fragments);
    for (Queued& q : m_outQueue)
        Allocator::FreeKind(q.body, kAllocTempText);
}

int TransactorImpl::PendingCount() const
{
    int n = 0;
    for (const TransactionSlot& s : m_slots)
        n += s.tid != 0 ? 1 : 0;
    return n;
}

// A tid of 0 marks a free slot. The slot comes back with a new tid but without status 1, and the
// cancel, time-out and override walks pass over it until the caller sets that. When no slot is
// free the table grows and a warning is logged, so the configured count is a starting size and not
// a limit.
TransactionSlot* TransactorImpl::AllocateSlot()
{
    for (TransactionSlot& s : m_slots) {
        if (s.tid == 0) {
            s = TransactionSlot();
            s.tid = ++m_lastTid;
            return &s;
        }
    }
    m_slots.emplace_back();
    Log(300,
        "Warning: You currently have %d simultaneous outbound transactions, but "
        "TitleParameters::GetDefaultMaxSimultaneousTransactionCount() is only %d.  You should bump up the count "
        "in TitleParameters.\n\n",
        int(m_slots.size()), m_configuredSlots);
    TransactionSlot& s = m_slots.back();
    s.tid = ++m_lastTid;
    return &s;
}

void TransactorImpl::FreeSlot(TransactionSlot& slot)
{
    DeleteJoin(slot.fragments);
    // Has to be tested before the reset clears slot.tid. Forgetting the tid lets the next fragment
    // without a tid begin a new join.
    if (m_currentFragmentTid == slot.tid)
        m_currentFragmentTid = 0;
    slot = TransactionSlot();
}

// Keeps m_nextExpiry no later than the expiry of the waiting slots, so CheckTimeouts can leave
// early on most idles. FreeSlot does not move it; CheckTimeouts works it out again after a scan.
void TransactorImpl::SetTimeout(TransactionSlot& slot, uint32_t timeoutMs)
{
    slot.expiry = GetTimer()->Now() + timeoutMs;
    // The signed difference keeps the order right when the millisecond tick wraps: expiry
    // 0x00000010 against 0xFFFFFFF0 gives +32, so it counts as later although its raw value is
    // smaller.
    if (!m_expiryArmed || int32_t(slot.expiry - m_nextExpiry) < 0) {
        m_nextExpiry = slot.expiry;
        m_expiryArmed = true;
    }
}

// The tid is written through the policy and also kept on the packet object, which other code reads
// with Tid(). Call it after AllocateSlot, which hands out the tid.
void TransactorImpl::Stamp(FieldPacket& request, uint32_t tid, bool isRequest)
{
    m_policy->SetTid(request, tid);
    request.SetTid(tid);
    request.SetCode(m_policy->MakeCode(request, isRequest, false));
}

// Asks the debug hooks for a forced error. Callers treat 0 as no override; with another value they
// do not send the packet, and DeliverOverrides or the time-out finishes the slot.
int32_t TransactorImpl::OverrideFor(const FieldPacket& request)
{
    const void* service = m_hub != nullptr ? m_hub->ServiceForPacket(*m_policy, request) : nullptr;
    return GetDebugHooks()->OverrideError(&request, service);
}

// False stands for a missing connection as well as a refused packet. Send answers it by queueing,
// and Idle by leaving the packet at the head of the queue.
bool TransactorImpl::SendRaw(uint32_t kind, uint32_t code, const char* body, uint32_t length)
{
    if (m_connection == nullptr)
        return false;
    RawPacket raw;
    raw.kind = kind;
    raw.code = code;
    raw.body = body;
    raw.length = length;
    return m_connection->Send(raw) >= 0;
}

// Takes a copy because callers free or reuse their body right after the call. The copy belongs to
// m_outQueue until Idle has sent it or the destructor frees it. Without memory the packet is
// dropped, and a request's slot then ends by its time-out.
void TransactorImpl::Enqueue(uint32_t kind, uint32_t code, const char* body, uint32_t length)
{
    char* copy = static_cast<char*>(Allocator::AllocKind(length + 1, "TransactorImpl::Queue", kAllocTempText));
    if (copy == nullptr) {
        LogText("TransactorImpl: no memory to queue a packet; dropped.\n");
        return;
    }
    if (length > 0)
        std::memcpy(copy, body, length);
    // The extra byte ends the copy as a string, which TracePacket needs when Idle sends it; it is
    // not part of the stored length.
    copy[length] = 0;
    m_outQueue.push_back(Queued{kind, code, copy, length});
}

// Sends at once when it can and queues otherwise; the caller is not told which. A packet that is
// queued here gets its trace line from Idle once it has really gone out.
void TransactorImpl::Send(const FieldPacket& packet, const char* label)
{
    if (m_policy->NeedsFragmenting(packet)) {
        char* flat = nullptr;
        uint32_t length = 0;
        const char* body = packet.SendBody(&flat, &length);
        TracePacket(label, packet.Kind(), packet.Code(), body);
        if (flat != nullptr)
            Allocator::FreeKind(flat, kAllocTempText);
        // Pieces are not sent directly but queued one by one, and Idle sends at most one per call.
        // A packet split into 5 pieces therefore needs at least 5 idles, more when the queue
        // already holds something.
        SplitIntoPieces(
            packet, *m_policy,
            [](const FieldPacket& piece, void* user) {
                auto* self = static_cast<TransactorImpl*>(user);
                self->Enqueue(piece.Kind(), piece.Code(), piece.Text(), piece.Length() + 1);
            },
            this);
        return;
    }
    // SendBody may set flat to a temporary buffer that this method must free. It is freed last,
    // because body may point into it.
    char* flat = nullptr;
    uint32_t length = 0;
    const char* body = packet.SendBody(&flat, &length);
    if (body == nullptr) {
        LogText("TransactorImpl: no memory to send a packet; dropped.\n");
        return;
    }
    // While older packets wait, a new one has to go behind them even if the connection could take
    // it now; otherwise it would overtake them, or slip between the pieces of a split packet.
    if (!m_outQueue.empty() || !SendRaw(packet.Kind(), packet.Code(), body, length)) {
        Enqueue(packet.Kind(), packet.Code(), body, length);
    } else {
        TracePacket(label, packet.Kind(), packet.Code(), body);
    }
    if (flat != nullptr)
        Allocator::FreeKind(flat, kAllocTempText);
}

// With a connection manager its status decides, and 0 means offline; without one the state of this
// transactor does.
bool TransactorImpl::IsOfflineForBlock() const
{
    if (GetConnMgr() != nullptr)
        return GetConnectionStatus() == 0;
    return m_state.Get() == ConnectionState::kDisconnected;
}

// Sends the request, then runs idles until the slot has status 2, is gone, or the connection is
// offline. The outcome is left in reply, whose error must be checked. reply must outlive the call,
// since the slot points to it.
void TransactorImpl::Block(FieldPacket& request, FieldPacket& reply, uint32_t timeoutMs)
{
    reply.Reset();
    if (request.HasError()) {
        reply.SetError(kErrorRequestError);
        return;
    }
    if (request.RequiredState() != m_state.Get()) {
        reply.SetError(kErrorWrongState);
        return;
    }
    // The wait below runs idles, which would start dispatching again inside a running callback. A
    // callback has to use Nonblock instead.
    if (m_dispatchDepth > 0) {
        reply.SetError(kErrorInCallback);
        return;
    }
    TransactionSlot* slot = AllocateSlot();
    slot->reply = &reply;
    slot->isBlock = 1;
    SetTimeout(*slot, timeoutMs);
    Stamp(request, slot->tid, true);
    reply.SetTid(slot->tid);
    slot->status = 1;
    const uint32_t tid = slot->tid;
    const int32_t override = OverrideFor(request);
    if (override != 0) {
        slot->overrideError = override;
        ++m_pendingOverrides;
    } else {
        Send(request, "->B");
    }
    ++m_blockDepth;
    for (;;) {
        // The slot is looked up by tid on each pass and no pointer is kept through an idle,
        // because callbacks run there can free slots or grow m_slots.
        TransactionSlot* s = FindSlot(tid);
        if (s == nullptr || s->status == 2 || s->reply != &reply) {
            if (s != nullptr && s->reply == &reply)
                FreeSlot(*s);
            break;
        }
        if (IsOfflineForBlock()) {
            // The connection went away under the wait: the transaction is cancelled, not a
            // success.
            if (reply.Error() == 0)
                reply.SetError(kErrorCancelled);
            FreeSlot(*s);
            break;
        }
        // With a hub the whole library is idled, so its other work goes on during the wait. The
        // qualified name is needed because the member Idle hides the free function.
        if (GetServiceHub() != nullptr)
            Vorn::Idle();
        else
            Idle(GetTimer()->Now());
        // A second look after the idle, so that a finished request returns at once and does not
        // sleep another 10 ms.
        s = FindSlot(tid);
        if (s == nullptr || s->status == 2)
            continue;
        GetTimer()->Sleep(10);
    }
    --m_blockDepth;
}

// The functor is called later from an idle or a cancel, not from within this call. A failed
// precondition still returns 0, and the error reaches the functor through m_errorQueue. With a
// debug override the error is returned and also delivered through the functor, so a nonzero result
// does not mean that no callback follows.
int TransactorImpl::Nonblock(FieldPacket& request, const TxnFunctor& functor, void* userData, uint32_t timeoutMs)
{
    if (!functor.IsValid())
        return Oneway(request);
    int32_t error = 0;
    if (request.HasError())
        error = kErrorRequestError;
    else if (request.RequiredState() != m_state.Get())
        error = kErrorWrongState;
    if (error != 0) {
        if (!m_errorQueue.AddCallbackCase(error, functor, userData))
            LogText("TransactorImpl: the error queue is full; a failed completion is dropped.\n");
        return 0;
    }
    TransactionSlot* slot = AllocateSlot();
    SetTimeout(*slot, timeoutMs);
    slot->userFunctor = functor;
    slot->userData = userData;
    slot->status = 1;
    Stamp(request, slot->tid, true);
    const int32_t override = OverrideFor(request);
    if (override != 0) {
        slot->overrideError = override;
        ++m_pendingOverrides;
        return override;
    }
    Send(request, "->N");
    return 0;
}

// Like Nonblock, but the slot holds a copy of the payload, so the caller's buffer may go away
// after the call. The functor receives a pointer to copied bytes that is good only during the
// callback.
int TransactorImpl::NonblockPayload(FieldPacket& request, const TxnFunctor& functor, const void* payload,
                                    int payloadLength, uint32_t timeoutMs)
{
    if (!functor.IsValid())
        return Oneway(request);
    int32_t error = 0;
    if (request.HasError())
        error = kErrorRequestError;
    else if (request.RequiredState() != m_state.Get())
        error = kErrorWrongState;
    if (error != 0) {
        if (!m_errorQueue.AddNewErrorCase(error, functor, payload, payloadLength))
            LogText("TransactorImpl: the error queue is full; a failed completion is dropped.\n");
        return 0;
    }
    if (payloadLength > TransactionSlot::kMaxPayload) {
        Log(160, "TransactorImpl::Nonblock exceeded max payload size, payload truncated from %d down to %d bytes\n",
            payloadLength, TransactionSlot::kMaxPayload);
        payloadLength = TransactionSlot::kMaxPayload;
    }
    // Must stay ahead of the memcpy: a null payload or a negative length becomes an empty payload,
    // and the request is still sent.
    if (payloadLength < 0 || payload == nullptr)
        payloadLength = 0;
    TransactionSlot* slot = AllocateSlot();
    SetTimeout(*slot, timeoutMs);
    slot->payloadFunctor = functor;
    if (payloadLength > 0)
        std::memcpy(slot->payload, payload, size_t(payloadLength));
    slot->payloadLength = payloadLength;
    slot->status = 1;
    Stamp(request, slot->tid, true);
    const int32_t override = OverrideFor(request);
    if (override != 0) {
        slot->overrideError = override;
        ++m_pendingOverrides;
        return override;
    }
    Send(request, "->N");
    return 0;
}

// Errors are returned directly because there is no functor to tell.
int TransactorImpl::Oneway(FieldPacket& request)
{
    if (request.HasError())
        return kErrorRequestError;
    if (request.RequiredState() != m_state.Get())
        return kErrorWrongState;
    // A slot is taken although nobody waits: HandleInbound can then match an answer by its tid and
    // end it quietly, and does not pass it to the registered handlers. The time-out frees the slot
    // when no answer comes.
    TransactionSlot* slot = AllocateSlot();
    SetTimeout(*slot, kOnewayTimeoutMs);
    Stamp(request, slot->tid, true);
    slot->status = 1;
    const int32_t override = OverrideFor(request);
    if (override != 0) {
        slot->overrideError = override;
        ++m_pendingOverrides;
        return 0;
    }
    Send(request, "->O");
    return 0;
}

// Answers a request of the server. packet must already carry that request's tid; no slot is made,
// as no answer to the reply is awaited.
int TransactorImpl::Reply(FieldPacket& packet)
{
    if (packet.HasError())
        return kErrorRequestError;
    if (packet.RequiredState() != m_state.Get())
        return kErrorWrongState;
    m_policy->SetTid(packet, packet.Tid());
    packet.SetCode(m_policy->MakeCode(packet, false, false));
    if (OverrideFor(packet) != 0) {
        ++m_pendingOverrides; // never matched by a slot: cleared when overrides are delivered
        return 0;
    }
    Send(packet, "->R");
    return 0;
}

// A second registration for the same transaction replaces the functor and value of the first, so a
// transaction holds one record. Otherwise the first free record is taken.
bool TransactorImpl::RegisterHandler(const TxnDescriptor* descriptor, const TxnFunctor& functor, void* value)
{
    if (descriptor == nullptr)
        return false;
    Handler* target = nullptr;
    for (int i = 0; i < m_handlerHighWater; ++i)
        if (m_handlers[i].inUse != 0 && SameTransaction(m_handlers[i].descriptor, *descriptor))
            target = &m_handlers[i];
    for (int i = 0; target == nullptr && i < kHandlers; ++i)
        if (m_handlers[i].inUse == 0)
            target = &m_handlers[i];
    if (target == nullptr) {
        LogText("TransactorImpl::RegisterHandler: all 32 handler records are in use; refused.\n");
        return false;
    }
    target->inUse = 1;
    target->descriptor = *descriptor;
    target->functor = functor;
    target->value = value;
    const int index = int(target - m_handlers);
    // Lookups stop at m_handlerHighWater, so it must stay above the highest used index: filling
    // record 4 raises it to at least 5.
    if (index + 1 > m_handlerHighWater)
        m_handlerHighWater = index + 1;
    return true;
}

TransactionSlot* TransactorImpl::FindSlot(uint32_t tid)
{
    // Free slots have tid 0, so a search for 0 would find one of them and treat it as a
    // transaction.
    if (tid == 0)
        return nullptr;
    for (TransactionSlot& s : m_slots)
        if (s.tid == tid)
            return &s;
    return nullptr;
}

// Passes the functor a packet without a body that holds just the tid and the error. slot has to be
// a copy, because the real slot was freed and may be reused during the callback.
void TransactorImpl::CallWithEmptyPacket(const TransactionSlot& slot, int32_t code)
{
    FieldPacket packet(256);
    m_policy->SetTid(packet, slot.tid);
    packet.SetTid(slot.tid);
    packet.SetError(code);
    const TxnFunctor functor = slot.userFunctor;
    void* data = slot.userData;
    ++m_dispatchDepth;
    functor.Invoke(&packet, data, 0);
    --m_dispatchDepth;
}

// Ends a slot without an answer, by time-out or cancel. A Block slot is only marked done, and
// Block frees it. A slot with a user functor is freed and then called back, while one-way and
// payload slots are just freed. The slot reference must not be used afterwards.
void TransactorImpl::CompleteWithError(TransactionSlot& slot, int32_t code)
{
    const uint32_t tid = slot.tid;
    if (slot.isBlock != 0) {
        Log(64, "TID %i --- timeout of Block request\n", int(tid));
        if (slot.reply != nullptr)
            slot.reply->SetError(code);
        slot.status = 2;
        return;
    }
    if (slot.userFunctor.IsValid()) {
        Log(64, "TID %i --- timeout of Nonblock request\n", int(tid));
        const TransactionSlot copy = slot;
        // Freed first: the callback may start new requests (which may reuse the slot).
        slot.fragments = nullptr;
        DeleteJoin(copy.fragments);
        FreeSlot(slot);
        CallWithEmptyPacket(copy, code);
        return;
    }
    Log(64, "TID %i --- ignored timeout\n", int(tid));
    FreeSlot(slot);
}

// Does nothing for an unknown tid or a transaction that is already done. A user functor runs
// before this returns.
void TransactorImpl::Cancel(uint32_t tid)
{
    TransactionSlot* s = FindSlot(tid);
    if (s != nullptr && s->status == 1)
        CompleteWithError(*s, kErrorCancelled);
}

void TransactorImpl::CancelAll()
{
    // Each slot once: a completion that starts another request cannot lengthen the walk.
    const size_t open = m_slots.size();
    for (size_t i = 0; i < open && i < m_slots.size(); ++i) {
        TransactionSlot& s = m_slots[i];
        // Block slots are left alone: the loop in Block sees the lost connection itself, sets the
        // error and frees the slot.
        if (s.tid != 0 && s.status == 1 && s.isBlock == 0)
            CompleteWithError(s, kErrorCancelled);
    }
    DrainErrors();
}

// Call it before object goes away. Requests match by their userData pointer; payload requests keep
// none, so they are not found here. The functors run within this call, while object still exists.
void TransactorImpl::CancelForObject(const void* object)
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        TransactionSlot& s = m_slots[i];
        if (s.tid != 0 && s.status == 1 && s.userData == object && object != nullptr) {
            Log(80, "canceling transaction %i due to object deletion.\n", int(s.tid));
            CompleteWithError(s, kErrorCancelled);
        }
    }
    // A failed completion still waiting for the next idle would reach the object after it is
    // gone: it runs now, as a cancellation.
    ErrorQueue::Entry e;
    while (object != nullptr && m_errorQueue.TakeForUserData(object, &e)) {
        FieldPacket packet(256);
        packet.SetRequiredState(ConnectionState::kReady);
        packet.SetError(kErrorCancelled);
        ++m_dispatchDepth;
        e.userFunctor.Invoke(&packet, e.userData, 0);
        --m_dispatchDepth;
    }
}

void TransactorImpl::OnConnected()
{
    LogText("conn made\n");
    m_state.Set(ConnectionState::kConnected, nullptr);
}

void TransactorImpl::OnDisconnected()
{
    LogText("conn broken\n");
    m_state.Set(ConnectionState::kDisconnected, nullptr);
}

void TransactorImpl::OnConnectError(int32_t code)
{
    Log(32, "conn err %d\n", code);
    m_state.Set(ConnectionState::kDisconnected, &code);
}

// Wraps the raw data in a packet for HandleInbound. A null body becomes an empty string of length
// 0.
void TransactorImpl::OnPacket(const RawPacket& raw)
{
    FieldPacket packet;
    packet.SetReceivedBody(const_cast<char*>(raw.body != nullptr ? raw.body : ""), raw.body != nullptr ? raw.length : 0);
    packet.SetKind(raw.kind);
    packet.SetCode(raw.code);
    packet.SetRequiredState(ConnectionState::kReady);
    HandleInbound(packet);
}

// Sorts a packet into one of three ways: a fragment goes to a join, an answer to the slot with its
// tid, and a server request or a packet without a tid to DispatchToService. A joined packet comes
// through here a second time.
void TransactorImpl::HandleInbound(FieldPacket& packet)
{
    packet.SetError(m_policy->GetErrorCode(packet));
    const uint32_t tid = m_policy->GetTid(packet);
    packet.SetTid(tid);
    const char* body = packet.Text() != nullptr ? packet.Text() : "";

    if (m_policy->IsFragment(packet)) {
        TransactionSlot* slot = nullptr;
        if (tid != 0) {
            slot = FindSlot(tid);
        } else {
            // Fragments without a tid are gathered in one shared slot, remembered by
            // m_currentFragmentTid. Its own time-out frees it if the remaining pieces never come.
            slot = FindSlot(m_currentFragmentTid);
            if (slot == nullptr) {
                slot = AllocateSlot();
                slot->status = 1;
                SetTimeout(*slot, kOnewayTimeoutMs);
                m_currentFragmentTid = slot->tid;
            }
        }
        if (slot == nullptr) {
            TracePacket("<-[bad]", packet.Kind(), packet.Code(), body);
            return;
        }
        if (slot->fragments == nullptr)
            slot->fragments = NewJoin();
        if (slot->fragments == nullptr)
            return;
        const FragmentJoin::Result r = slot->fragments->Add(packet, *m_policy);
        if (r == FragmentJoin::kIncomplete)
            return;
        const uint32_t slotTid = slot->tid;
        FragmentJoin* join = slot->fragments;
        if (r == FragmentJoin::kRefused) {
            LogText("TransactorImpl: a fragmented packet was malformed; dropped.\n");
            // A shared slot existed only for the join and goes with it. A slot with a tid belongs
            // to a request, so only the join is dropped and the request goes on waiting until its
            // time-out.
            if (tid == 0) {
                FreeSlot(*slot);
            } else {
                slot->fragments = nullptr;
                DeleteJoin(join);
            }
            return;
        }
        // The joined packet goes through the inbound handling as if it had come whole; the join
        // lives until then.
        slot->fragments = nullptr;
        if (tid == 0) {
            FreeSlot(*slot);
            m_currentFragmentTid = 0;
        }
        FieldPacket joined;
        if (join->Deliver(&joined)) {
            joined.SetRequiredState(ConnectionState::kReady);
            HandleInbound(joined);
        }
        DeleteJoin(join);
        (void)slotTid;
        return;
    }

    if (tid != 0 && !m_policy->IsServerRequest(packet)) {
        TransactionSlot* slot = FindSlot(tid);
        if (slot != nullptr && slot->status == 1) {
            if (slot->isBlock != 0 && slot->reply != nullptr) {
                TracePacket("<-B", packet.Kind(), packet.Code(), body);
                FieldPacket& reply = *slot->reply;
                reply.SetKind(packet.Kind());
                reply.SetCode(packet.Code());
                reply.SetError(packet.Error());
                const uint32_t n = packet.Length();
                // The text needs one byte more than its length: a reply with a capacity of 256
                // takes a body of up to 255 bytes. A larger body for a reply that is not chunked
                // gives kErrorReplyTooLarge, and the wait still ends.
                if (!reply.IsChunked() && reply.Capacity() >= n + 1) {
                    reply.Reset();
                    reply.AppendRaw(body, n);
                    // Set once more because Reset ran after the first SetError.
                    reply.SetError(packet.Error());
                } else if (reply.IsChunked()) {
                    reply.AppendRaw(body, n);
                } else {
                    reply.SetError(kErrorReplyTooLarge);
                }
                slot->status = 2;
                return;
            }
            const bool user = slot->userFunctor.IsValid();
            TracePacket(user ? "<-N" : "<-O", packet.Kind(), packet.Code(), body);
            // The callback works from this copy, as it may start requests that take over the freed
            // slot. The join pointer is cleared in the slot so that FreeSlot does not delete it
            // twice.
            const TransactionSlot copy = *slot;
            slot->fragments = nullptr;
            DeleteJoin(copy.fragments);
            FreeSlot(*slot);
            ++m_dispatchDepth;
            if (user)
                copy.userFunctor.Invoke(&packet, copy.userData, 0);
            else if (copy.payloadFunctor.IsValid())
                copy.payloadFunctor.Invoke(&packet, const_cast<uint8_t*>(copy.payload), copy.payloadLength);
            --m_dispatchDepth;
            return;
        }
        // The tid has no waiting slot, for example because the request timed out before its answer
        // came. A registered handler may still take the packet.
        TracePacket("<-U", packet.Kind(), packet.Code(), body);
        if (!DispatchToService(packet))
            Log(96, "Error: Unknown inbound txn (tid %d not found).  Dropping txn...\n", int(tid));
        return;
    }
    TracePacket("<-A", packet.Kind(), packet.Code(), body);
    DispatchToService(packet);
}

// Finds the service for the packet, then its transaction descriptor, then the handler registered
// for that descriptor. Returns false when one of these steps finds nothing.
bool TransactorImpl::DispatchToService(FieldPacket& packet)
{
    const Service* service = m_hub != nullptr ? m_hub->ServiceForPacket(*m_policy, packet) : nullptr;
    if (service == nullptr) {
        char txn[33] = {};
        packet.GetString("TXN", txn, sizeof(txn));
        Log(64, "Received serviceless TXN: %s\n", txn);
        return false;
    }
    const TxnDescriptor* d = service->FindTransaction(packet);
    if (d == nullptr)
        return false;
    TxnDescriptor wanted = *d;
    if (d->service == PacketKind("chnk")) {
        // A chunk of a long server answer: "chunkTxn" names the transaction it belongs to.
        static const char* const kChunked[] = {"ListBlobInfo", "TopNBlobDownloads", "TopNBlobRatings"};
        char name[33] = {};
        packet.GetString("chunkTxn", name, sizeof(name));
        const char* match = nullptr;
        for (const char* n : kChunked)
            if (match == nullptr && std::strcmp(n, name) == 0)
                match = n;
        if (match == nullptr)
            return false;
        // The handler is sought under the transaction that the chunk belongs to: a "chnk" packet
        // with chunkTxn=ListBlobInfo goes to the handler registered for "blob" and ListBlobInfo.
        // The number 0 makes the comparison go by name when the handler has no number either.
        wanted = TxnDescriptor{PacketKind("blob"), match, 0};
    }
    for (int i = 0; i < m_handlerHighWater; ++i) {
        Handler& h = m_handlers[i];
        if (h.inUse != 0 && SameTransaction(h.descriptor, wanted)) {
            // Copied before the call, since the callback may register a handler and overwrite this
            // record.
            const TxnFunctor f = h.functor;
            void* value = h.value;
            ++m_dispatchDepth;
            f.Invoke(&packet, value, 0);
            --m_dispatchDepth;
            return true;
        }
    }
    return false;
}

// m_pendingOverrides counts packets that were held back, but a Reply has no slot to lower it. With
// two Nonblock overrides and one Reply override the count is 3: one idle delivers two and leaves
// 1, and the next finds no slot and sets it to 0.
void TransactorImpl::DeliverOverrides()
{
    if (m_pendingOverrides <= 0)
        return;
    bool anySlot = false;
    for (size_t i = 0; i < m_slots.size() && m_pendingOverrides > 0; ++i) {
        TransactionSlot& s = m_slots[i];
        // A forced time-out is not delivered here; its slot stays open and ends in CheckTimeouts
        // when its real time is up.
        if (s.tid == 0 || s.status != 1 || s.overrideError == 0 || s.overrideError == kErrorTimeout)
            continue;
        anySlot = true;
        --m_pendingOverrides;
        const int32_t error = s.overrideError;
        if (s.isBlock != 0) {
            Log(80, "TID %i --- returning debug error override, err=%i\n", int(s.tid), error);
            if (s.reply != nullptr)
                s.reply->SetError(error);
            s.overrideError = 0;
            s.status = 2;
            // Stops so that the waiting Block can pick up its result; overrides still open are
            // delivered by a later idle.
            return;
        }
        if (s.userFunctor.IsValid()) {
            Log(80, "TID %i --- returning debug error override, err=%i\n", int(s.tid), error);
            const TransactionSlot copy = s;
            s.fragments = nullptr;
            DeleteJoin(copy.fragments);
            FreeSlot(s);
            CallWithEmptyPacket(copy, error);
        } else {
            Log(80, "TID %i --- ignoring debug error override, err=%i\n", int(s.tid), error);
            FreeSlot(s);
        }
    }
    if (!anySlot)
        m_pendingOverrides = 0; // overrides of replies (no slot) and -102 overrides end here
}

// Delivers the requests that failed before a slot was made. A payload functor gets its stored
// bytes and length, a user functor its userData.
void TransactorImpl::DrainErrors()
{
    ErrorQueue::Entry e;
    while (m_errorQueue.Take(&e)) {
        FieldPacket packet(256);
        packet.SetRequiredState(ConnectionState::kReady);
        packet.SetError(e.code);
        ++m_dispatchDepth;
        if (e.payloadFunctor.IsValid())
            e.payloadFunctor.Invoke(&packet, e.payload, e.payloadLength);
        else
            e.userFunctor.Invoke(&packet, e.userData, 0);
        --m_dispatchDepth;
    }
}

// Returns at once until the earliest expiry is reached. When a scan ends something, m_nextExpiry
// stays in the past, so the next idle scans again and only a scan without a hit sets the new
// earliest time.
void TransactorImpl::CheckTimeouts(uint32_t tick)
{
    if (!m_expiryArmed || !TickReached(tick, m_nextExpiry))
        return;
    bool completed = false;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        TransactionSlot& s = m_slots[i];
        if (s.tid != 0 && s.status != 0 && TickReached(tick, s.expiry)) {
            if (s.isBlock != 0 && s.status == 2 && s.reply != nullptr) {
                // The reply came in this idle but the time-out passed too: the time-out wins.
                Log(64, "TID %i --- timeout of Block request\n", int(s.tid));
                s.reply->SetError(kErrorTimeout);
                s.expiry = tick + 0x40000000u; // reported once
                completed = true;
                continue;
            }
            if (s.status == 1) {
                CompleteWithError(s, kErrorTimeout);
                completed = true;
            }
        }
    }
    if (completed)
        return; // scanned again at the next idle
    // Rebuilt from the slots still waiting: expiries of 500 and 900 give 500, and with none
    // waiting the check stays unarmed until SetTimeout is called.
    m_expiryArmed = false;
    for (const TransactionSlot& s : m_slots) {
        if (s.tid != 0 && s.status == 1) {
            if (!m_expiryArmed || int32_t(s.expiry - m_nextExpiry) < 0)
                m_nextExpiry = s.expiry;
            m_expiryArmed = true;
        }
    }
}

// The connection is updated before the time-outs are checked, so a Nonblock answer that arrives in
// this idle completes its slot before the slot can expire. Sending comes last and takes one queued
// packet; a refused one stays at the head, which keeps the order.
void TransactorImpl::Idle(uint32_t tick)
{
    DeliverOverrides();
    DrainErrors();
    if (m_connection != nullptr)
        m_connection->Update(tick);
    CheckTimeouts(tick);
    if (!m_outQueue.empty()) {
        Queued& q = m_outQueue.front();
        if (SendRaw(q.kind, q.code, q.body, q.length)) {
            TracePacket("->Q", q.kind, q.code, q.body);
            Allocator::FreeKind(q.body, kAllocTempText);
            m_outQueue.erase(m_outQueue.begin());
        } else {
            LogText("Queued packet missed from congestion, will try next idle.\n");
        }
    }
}

// ---- connection state ----

void ConnectionState::Set(int32_t state, const int32_t* error)
{
    if (state == m_state)
        return;
    m_state = state;
    for (int i = 0; i < kListeners; ++i) {
        // A copy, so that a listener may remove itself during its own call.
        Entry e = m_entries[i];
        if (e.listener != nullptr)
            e.listener->OnConnectionStateChanged(state, e.context, error);
    }
}

// Takes the first free entry and returns false for null or a full table. A listener added twice
// holds two entries and is called twice.
bool ConnectionState::AddListener(ConnectionStateListener* listener, void* context)
{
    if (listener == nullptr)
        return false;
    for (Entry& e : m_entries) {
        if (e.listener == nullptr) {
            e.listener = listener;
            e.context = context;
            return true;
        }
    }
    return false;
}

// Clears all entries of the listener, so one call undoes repeated adds. The others keep their
// places, and Set skips the gaps.
void ConnectionState::RemoveListener(ConnectionStateListener* listener)
{
    for (Entry& e : m_entries)
        if (e.listener == listener) {
            e.listener = nullptr;
            e.context = nullptr;
        }
}

bool ConnectionState::HasListener(const ConnectionStateListener* listener) const
{
    for (const Entry& e : m_entries)
        if (e.listener == listener)
            return true;
    return false;
}

// ---- descriptors ----

bool SameTransaction(const TxnDescriptor& a, const TxnDescriptor& b)
{
    if (a.service != b.service)
        return false;
    if (a.number != 0)
        return a.number == b.number;
    return std::strcmp(a.name != nullptr ? a.name : "", b.name != nullptr ? b.name : "") == 0;
}

// entries must end with a null pointer, and the entries before it need a name, as strcmp reads it.
// A null list or a packet without TXN gives null.
const TxnDescriptor* FindTransactionByName(const FieldPacket& packet, const TxnDescriptor* const* entries)
{
    char txn[32] = {};
    if (!packet.GetString("TXN", txn, sizeof(txn)))
        return nullptr;
    for (; entries != nullptr && *entries != nullptr; ++entries)
        if (std::strcmp((*entries)->name, txn) == 0)
            return *entries;
    return nullptr;
}

} // namespace Vorn
