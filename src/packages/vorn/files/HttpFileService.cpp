// The HTTP file service and its local transaction engine.
#include "packages/vorn/files/HttpFileService.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/Clock.h"
#include "packages/net/NetUtil.h"
#include "packages/net/ProtoHttp.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Runs HTTP downloads behind the library's transaction interface: the service encodes a request
// packet, and the engine carries it out locally with a ProtoHttp client. Accept gives the request
// a TID and a download slot, Start opens the client, Poll moves it on from Idle or from Block's
// own loop, and Complete delivers the result. The target buffer travels as address text that must
// match a record kept by the service. A finished slot keeps its client until Free runs, and the
// engine stays in the hub's service table while a slot is in use.
constexpr uint32_t kHttp = PacketKind("http");

// The result is an index into kTxns, or -1 for a missing or unknown name. Callers compare it with
// constants such as kGetFile, so the table's order must match those constants.
int TxnOf(const FieldPacket& p)
{
    char name[256] = {};
    if (!p.GetString("TXN", name, sizeof(name)))
        return -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, HttpFileService::kTxns[i].name) == 0)
            return i;
    return -1;
}

} // namespace

const TxnDescriptor HttpFileService::kTxns[4] = {
    {kHttp, "GetFile", 0},
    {kHttp, "GetFileStream", 0},
    {kHttp, "GetFileStreamChunk", 0},
    {kHttp, "GetFileStreamFinished", 0},
};

// ---- service ----

HttpFileService::~HttpFileService() = default;

const TxnDescriptor* HttpFileService::FindTransaction(const FieldPacket& packet) const
{
    const int t = TxnOf(packet);
    return t >= 0 ? &kTxns[t] : nullptr;
}

void HttpFileService::Encode(FieldPacket& p, int txn, const char* url, int header, void* buffer, int size)
{
    p.Reset();
    p.SetKind(kHttp);
    p.SetString("TXN", kTxns[txn].name);
    p.SetString("file", url != nullptr ? url : "");
    p.SetIntField("size", size);
    p.SetIntField("header", header);
    // The records form a ring. A request has to reach Start before kBufferRecords further ones are
    // encoded, or its record is overwritten and the buffer is no longer found.
    BufferRecord& r = m_buffers[m_nextRecord];
    m_nextRecord = (m_nextRecord + 1) % kBufferRecords;
    std::snprintf(r.text, sizeof(r.text), "%p", buffer);
    r.buffer = static_cast<char*>(buffer);
    p.SetString("bufferPtr", r.text);
}

void HttpFileService::GetFile(FieldPacket& p, const char* url, int header, void* buffer, int size)
{
    Encode(p, kGetFile, url, header, buffer, size);
}

// Header mode 2 marks a stream: the buffer holds one piece at a time, so it may be smaller than
// the file.
void HttpFileService::GetFileStream(FieldPacket& p, const char* url, void* buffer, int size)
{
    Encode(p, kGetFileStream, url, 2, buffer, size);
}

// The text is compared with the recorded ones and not parsed as an address, so only a pointer
// given to Encode can come back. Two records with equal text hold the same pointer, so the first
// match will do.
char* HttpFileService::FindBuffer(const char* text) const
{
    if (text == nullptr || text[0] == 0)
        return nullptr;
    for (const BufferRecord& r : m_buffers)
        if (r.text[0] != 0 && std::strcmp(r.text, text) == 0)
            return r.buffer;
    return nullptr;
}

HttpFileReply::HttpFileReply(const FieldPacket& reply)
{
    size = reply.GetInt("size", 0);
    resultCode = reply.GetInt("resultCode", 0);
    hSize = reply.GetInt("hSize", 0);
    reply.GetString("bufferPtr", bufferPtr, sizeof(bufferPtr));
}

// ---- engine ----

HttpFileEngine::~HttpFileEngine()
{
    // Downloads still running are dropped without a reply; their functors are not called.
    for (Download& d : m_downloads)
        Free(d);
    if (m_inIdleTable && m_service->GetHub() != nullptr)
        m_service->GetHub()->RemoveService(this);
}

// Mode 0 is a slot that is free or waiting for Free, 1 a non-blocking download and 2 a blocking
// one.
int HttpFileEngine::Running() const
{
    int n = 0;
    for (const Download& d : m_downloads)
        n += d.mode != 0 ? 1 : 0;
    return n;
}

void HttpFileEngine::Trace(const char* label, const FieldPacket& p) const
{
    Debug* debug = Debug::Instance();
    if (debug == nullptr || !debug->IsOutputSet())
        return; // nothing is built without an output
    char line[768];
    // The top two bits of the code tell the direction: both set is a request (Accept), only the
    // highest a reply (Complete, SendPiece).
    int n = std::snprintf(line, sizeof(line), "%s %shttp{", label,
                          (p.Code() & 0xC0000000u) == 0xC0000000u ? "req " : (p.Code() & 0x80000000u) ? "res " : "");
    char text[256] = {};
    p.GetString("TXN", text, sizeof(text));
    n += std::snprintf(line + n, sizeof(line) - size_t(n), "TXN=%s", text);
    if (p.Tid() != 0xFFFFFFFFu)
        n += std::snprintf(line + n, sizeof(line) - size_t(n), ", TID=%d", int(p.Tid()));
    for (const char* f : {"file", "size", "header", "bufferPtr", "hSize", "resultCode"}) {
        if (!p.GetString(f, text, sizeof(text)) || std::strcmp(text, "-1") == 0)
            continue;
        // snprintf returns the length it wanted to write, so n can pass the end of the line. The
        // loop must stop then, or the remaining size would wrap around to a huge value.
        n += std::snprintf(line + n, sizeof(line) - size_t(n), ", %s=%s", f, text);
        if (n >= int(sizeof(line)))
            break;
    }
    debug->Printf(64, "%.*s}\n", int(sizeof(line) - 1), line);
}

// Returns 0 once a slot has taken the request, even if the download then fails to start; that
// failure arrives as a reply. Other results mean that no slot was used and no reply was made.
// Streams are refused in blocking mode.
int HttpFileEngine::Accept(FieldPacket& request, bool block, const TxnFunctor& functor, void* userData,
                           uint32_t timeoutMs, FieldPacket* blockReply)
{
    if (request.HasError())
        return kErrorRequest;
    if (request.Kind() != kHttp)
        return kErrorWrongTransaction;
    const int txn = TxnOf(request);
    if (txn != HttpFileService::kGetFile && !(txn == HttpFileService::kGetFileStream && !block))
        return kErrorWrongTransaction;
    const uint32_t tid = ++m_lastTid;
    request.SetTid(tid);
    // The code carries the low 24 bits of the TID: 0x01000002 gives 0xC0000002. The full number is
    // in the TID itself, which Block uses to find its slot.
    request.SetCode(0xC0000000u | (tid & 0x00FFFFFFu));
    Download* slot = nullptr;
    // Both tests are needed: a finished or cancelled slot has mode 0 but still owns its client,
    // and a callback may start a new request while Poll is working on that slot.
    for (Download& d : m_downloads)
        if (d.mode == 0 && d.client == nullptr) {
            slot = &d;
            break;
        }
    if (slot == nullptr)
        return kErrorBusy;
    if (!m_inIdleTable && m_service->GetHub() != nullptr)
        m_inIdleTable = m_service->GetHub()->AddService(this);
    Download& d = *slot;
    d = Download();
    d.mode = block ? 2 : 1;
    d.tid = tid;
    d.timeoutMs = timeoutMs;
    d.functor = functor;
    d.userData = userData;
    d.blockReply = blockReply;
    Trace(block ? "->B" : "->N", request);
    // A failed start completes at once, so the functor can run before Accept returns.
    if (!Start(d, request))
        Complete(d, kErrorFailed, false, 0);
    return 0;
}

bool HttpFileEngine::Start(Download& d, FieldPacket& request)
{
    d.size = request.GetInt("size", 0);
    if (d.size < 0)
        d.size = 0;
    request.GetString("bufferPtr", d.bufferText, sizeof(d.bufferText));
    d.buffer = m_service->FindBuffer(d.bufferText);
    d.header = request.GetInt("header", 0);
    char url[256] = {};
    request.GetString("file", url, sizeof(url));
    // Mode 0 asks for the header only and needs no buffer; modes 1 and 2 need a recorded buffer
    // and a positive size.
    if (d.header < 0 || d.header > 2 || (d.header != 0 && (d.buffer == nullptr || d.size <= 0)))
        return false;
    d.client = ProtoHttpCreate(d.size);
    if (d.client == nullptr)
        return false;
    if (ProtoHttpGet(d.client, url, d.header == 0 ? 1 : 0) < 0) {
        // The client pointer must be null again, or the slot would look occupied until a later
        // idle.
        ProtoHttpDestroy(d.client);
        d.client = nullptr;
        return false;
    }
    ProtoHttpUpdate(d.client);
    d.lastProgress = host::TickCountMs();
    return true;
}

// Builds the reply and hands it to the functor, or to Block's packet in mode 2. The size counts
// only with withFields and no error. The client must still exist here, because the status code and
// header size are read from it.
void HttpFileEngine::Complete(Download& d, int32_t error, bool withFields, int64_t size)
{
    FieldPacket reply(256);
    reply.SetKind(kHttp);
    reply.SetTid(d.tid);
    reply.SetCode(0x80000000u | (d.tid & 0x00FFFFFFu));
    reply.SetString("TXN", d.header == 2 ? "GetFileStream" : "GetFile");
    reply.SetError(error);
    if (error == 0 && withFields) {
        reply.SetIntField("size", int32_t(size));
        reply.SetIntField("resultCode", d.client != nullptr ? ProtoHttpStatus(d.client, NetSel("code"), nullptr, 0) : 0);
        reply.SetIntField("hSize", d.client != nullptr ? ProtoHttpStatus(d.client, NetSel("head"), nullptr, 0) : 0);
        // The address is "0" when no data is reported: a header-only request of unknown length has
        // size -1 and gives "0".
        reply.SetString("bufferPtr", size > 0 || (d.header != 0 && d.received > 0) ? d.bufferText : "0");
    }
    const int32_t mode = d.mode;
    // The mode is cleared before the functor runs, so the download already counts as ended inside
    // the callback. The client is left for Free.
    d.mode = 0;
    if (mode == 2) {
        Trace("<-B", reply);
        if (d.blockReply != nullptr) {
            d.blockReply->Reset();
            d.blockReply->SetKind(kHttp);
            d.blockReply->SetTid(d.tid);
            HttpFileReply r(reply);
            if (error == 0 && withFields) {
                d.blockReply->SetIntField("size", r.size);
                d.blockReply->SetIntField("resultCode", r.resultCode);
                d.blockReply->SetIntField("hSize", r.hSize);
                d.blockReply->SetString("bufferPtr", r.bufferPtr);
            }
            d.blockReply->SetError(error);
        }
    } else {
        d.functor.Invoke(&reply, d.userData, 0);
    }
    reply.ReleaseChunks();
}

// The piece reaches the registered handler before this returns. The handler must use the data
// during the call, since the next receive writes to the start of the same buffer. The count can be
// 0.
void HttpFileEngine::SendPiece(Download& d, int count)
{
    FieldPacket piece(128);
    piece.SetKind(kHttp);
    piece.SetTid(d.tid);
    piece.SetCode(0x80000000u | (d.tid & 0x00FFFFFFu));
    piece.SetString("TXN", "GetFileStreamChunk");
    piece.SetIntField("size", count);
    piece.SetString("bufferPtr", d.bufferText);
    Reply(piece);
    piece.ReleaseChunks();
}

// Moves one download on without waiting: first until the body length is known, then receiving.
// True means it has ended and Complete has run; the slot must not be used after that, as the
// callback may have changed it.
bool HttpFileEngine::Poll(Download& d, uint32_t now)
{
    if (!d.bodyKnown) {
        ProtoHttpUpdate(d.client);
        // A positive value is the body length, -1 a header without a length and 0 an empty body or
        // one not yet known to be finished; for the last, the next poll asks again.
        const int body = ProtoHttpStatus(d.client, NetSel("body"), nullptr, 0);
        const int done = ProtoHttpStatus(d.client, NetSel("done"), nullptr, 0);
        if (body > 0) {
            d.bodyKnown = true;
            d.bodySize = body;
            d.lastProgress = now;
        } else if (body == -1) {
            // After the header without a length: a failure when the client says so, else a body
            // read to its end (a head-only request is complete).
            if (done == -1) {
                Complete(d, kErrorFailed, false, 0);
                return true;
            }
            if (d.header == 0) {
                Complete(d, 0, true, -1);
                return true;
            }
            d.bodyKnown = true;
            d.bodySize = -1;
            d.lastProgress = now;
        } else if (body == 0) {
            if (done == 1) {
                Complete(d, 0, true, 0);
                return true;
            }
            if (done == -1) {
                Complete(d, kErrorFailed, false, 0);
                return true;
            }
        } else if (done == -1) { // -2: no header yet
            Complete(d, kErrorFailed, false, 0);
            return true;
        }
    }
    // Not an else branch: a length learned just above is followed by a first receive in the same
    // call.
    if (d.bodyKnown) {
        // With a 1000-byte buffer and a 1500-byte body the download fails before anything is
        // received.
        if (d.header == 1 && d.bodySize > 0 && d.size < d.bodySize) {
            Complete(d, kErrorBufferTooSmall, false, 0);
            return true;
        }
        ProtoHttpUpdate(d.client);
        const int done = ProtoHttpStatus(d.client, NetSel("done"), nullptr, 0);
        int n = 0;
        if (d.header == 2) {
            n = ProtoHttpRecv(d.client, d.buffer, 1, d.size);
        } else if (d.header == 1) {
            // With 1000 of 1500 known bytes received, 500 are left. With an unknown length the
            // buffer is the limit: 1000 received into 1000 leaves 0, and the one-byte probe below
            // tells an exact fit from a longer body.
            const int64_t room = d.bodySize >= 0 ? d.bodySize - d.received : int64_t(d.size) - d.received;
            if (room > 0) {
                n = ProtoHttpRecv(d.client, d.buffer + d.received, 1, int(room));
            } else if (d.bodySize < 0) {
                char probe[1];
                n = ProtoHttpRecv(d.client, probe, 1, 1);
                if (n > 0) { // more than the buffer holds
                    Complete(d, kErrorBufferTooSmall, false, 0);
                    return true;
                }
            }
        }
        const int got = n > 0 ? n : 0;
        if (got > 0) {
            d.received += got;
            d.lastProgress = now;
        }
        const bool allIn = d.bodySize >= 0 && d.received >= d.bodySize;
        // A header-only request ends here without receiving: for a 5000-byte file it reports size
        // 5000.
        if (done > 0 && (allIn || d.header == 0)) {
            // The last piece goes out before the final reply, so the handler has the whole stream
            // when the functor is called.
            if (d.header == 2)
                SendPiece(d, got);
            Complete(d, 0, true, d.bodySize >= 0 ? d.bodySize : d.received);
            return true;
        }
        if (n == -1 && d.header != 0) {
            if (d.header == 2) {
                if (d.bodySize < 0) { // of unknown length: ends as at a known end
                    Complete(d, 0, true, d.received);
                    return true;
                }
                Complete(d, 0, false, 0);
            } else {
                Complete(d, 0, true, d.bodySize >= 0 ? d.bodySize : d.received);
            }
            return true;
        }
        if (d.header == 2 && d.received > 0) {
            SendPiece(d, got);
        } else if (done == -1) {
            Complete(d, kErrorFailed, false, 0);
            return true;
        }
    }
    // No progress for longer than the time-out (an unsigned difference: the wrap is harmless).
    if (d.timeoutMs > 0 && uint32_t(now - d.lastProgress) > d.timeoutMs) {
        Complete(d, kErrorTimeout, false, 0);
        return true;
    }
    return false;
}

// Gives the slot back with no callback: afterwards mode is 0 and the client null, which is what
// Accept looks for.
void HttpFileEngine::Free(Download& d)
{
    if (d.client != nullptr)
        ProtoHttpDestroy(d.client);
    d = Download();
}

void HttpFileEngine::Block(FieldPacket& request, FieldPacket& reply, uint32_t timeoutMs)
{
    const int r = Accept(request, true, TxnFunctor(), nullptr, timeoutMs, &reply);
    if (r != 0) {
        reply.SetError(r);
        return;
    }
    Download* d = nullptr;
    // A start that failed has no client; its reply is already filled in, so no slot is found and
    // Block returns.
    for (Download& x : m_downloads)
        if (x.tid == request.Tid() && x.client != nullptr)
            d = &x;
    // The engine's Idle polls only mode 1, so this loop alone drives the blocking download. A
    // Cancel made during the library's idle also ends the loop.
    while (d != nullptr && d->mode == 2) {
        if (Poll(*d, host::TickCountMs()))
            break;
        Vorn::Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (d != nullptr)
        Free(*d);
}

int HttpFileEngine::Nonblock(FieldPacket& request, const TxnFunctor& functor, void* userData, uint32_t timeoutMs)
{
    // Without a functor nobody could be told the result, so the request is started as a one-way
    // one.
    if (!functor.IsValid())
        return Oneway(request);
    const int r = Accept(request, false, functor, userData, timeoutMs, nullptr);
    if (r != 0) {
        // The caller gets the error twice: as the return value now, and through the functor at a
        // later Idle.
        if (!m_errors.AddCallbackCase(r, functor, userData))
            Trace("dropped", request);
        // Accept joins the hub's table only after it has found a slot, so a refused request has to
        // do it here, or the queued error might never be delivered.
        if (!m_inIdleTable && m_service->GetHub() != nullptr)
            m_inIdleTable = m_service->GetHub()->AddService(this);
    }
    return r;
}

int HttpFileEngine::Oneway(FieldPacket& request)
{
    // A stream piece is not a request: it goes straight to the registered handler and takes no
    // slot.
    if (request.Kind() == kHttp && TxnOf(request) == HttpFileService::kGetFileStreamChunk) {
        Trace("<-N", request);
        m_handler.Invoke(&request, m_handlerValue, 0);
        return 0;
    }
    // A time-out of 0 switches off Poll's progress check.
    return Accept(request, false, TxnFunctor(), nullptr, 0, nullptr);
}

int HttpFileEngine::Reply(FieldPacket& packet)
{
    Trace("<-A", packet);
    return Oneway(packet);
}

// There is one handler for the whole engine: the descriptor is ignored, and a later registration
// replaces the earlier one.
bool HttpFileEngine::RegisterHandler(const TxnDescriptor*, const TxnFunctor& functor, void* value)
{
    m_handler = functor;
    m_handlerValue = value;
    return true;
}

// Only the mode is cleared, and the functor is not called. The client stays until the next Idle,
// since a cancel may come from a callback while Poll is still using it.
void HttpFileEngine::Cancel(uint32_t tid)
{
    for (Download& d : m_downloads)
        if (d.mode != 0 && d.tid == tid)
            d.mode = 0;
}

void HttpFileEngine::Idle(uint32_t now)
{
    ErrorQueue::Entry e;
    while (m_errors.Take(&e)) {
        // The packet for a refused request holds just the kind and the error, with no TID or TXN,
        // so the functor must tell requests apart by its user data.
        FieldPacket failed(64);
        failed.SetKind(kHttp);
        failed.SetError(e.code);
        e.userFunctor.Invoke(&failed, e.userData, 0);
        failed.ReleaseChunks();
    }
    for (Download& d : m_downloads) {
        // Freeing waits for a later idle than the one that finished the download, so a slot is not
        // available again right after its reply.
        if (d.mode == 0 && d.client != nullptr)
            Free(d); // finished at an earlier idle
        else if (d.mode == 1)
            Poll(d, now);
    }
    // A finished slot that still has its client counts as work, which keeps the engine in the
    // table for the idle that frees it.
    bool any = false;
    for (const Download& d : m_downloads)
        any = any || d.mode != 0 || d.client != nullptr;
    if (!any && m_inIdleTable && m_service->GetHub() != nullptr) {
        m_service->GetHub()->RemoveService(this);
        m_inIdleTable = false;
    }
}

} // namespace Vorn
