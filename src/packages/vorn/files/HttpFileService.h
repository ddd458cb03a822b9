#pragma once
// Downloads over HTTP for the game, used like a service of the account connection: requests of
// kind "http" ("GetFile" for a whole file or its head, "GetFileStream" for a file delivered in
// pieces through the caller's buffer) go to a transaction engine of this service's own, which
// runs them locally with the network library's HTTP client and answers with reply packets. At most
// 10 downloads run at once. The caller's buffer stays a native pointer: the request's "bufferPtr"
// text only names it, and the engine takes the pointer from the encoder's record of it.
#include <cstdint>

#include "packages/vorn/base/ErrorQueue.h"
#include "packages/vorn/base/TxnFunctor.h"
#include "packages/vorn/transport/Service.h"
#include "packages/vorn/transport/TransactorImpl.h"

struct ProtoHttpRef;

namespace Vorn {

class FieldPacket;
class HttpFileService;

class HttpFileEngine final : public IdleClient {
public:
    static constexpr int kDownloads = 10;
    static constexpr int32_t kErrorTimeout = -102;
    static constexpr int32_t kErrorRequest = -103;
    static constexpr int32_t kErrorWrongTransaction = -110;
    static constexpr int32_t kErrorFailed = -501;
    static constexpr int32_t kErrorBufferTooSmall = -502;
    static constexpr int32_t kErrorBusy = -503;

    explicit HttpFileEngine(HttpFileService* service) : m_service(service) {}
    ~HttpFileEngine() override;
    HttpFileEngine(const HttpFileEngine&) = delete;
    HttpFileEngine& operator=(const HttpFileEngine&) = delete;

    // "GetFile" only: runs the download to its end here (the hub's idle and 10 ms waits between
    // polls); the reply gets the result fields and the error.
    void Block(FieldPacket& request, FieldPacket& reply, uint32_t timeoutMs);
    // "GetFile" or "GetFileStream": 0 when started; otherwise the error, which also reaches the
    // completion at the next idle. An empty functor makes it a Oneway.
    int Nonblock(FieldPacket& request, const TxnFunctor& functor, void* userData, uint32_t timeoutMs);
    int Nonblock(FieldPacket& request, TxnFunctor::Plain function, void* userData, uint32_t timeoutMs)
    {
        return Nonblock(request, TxnFunctor(function), userData, timeoutMs);
    }
    // "GetFile" without completion, or a "GetFileStreamChunk" piece for the handler.
    int Oneway(FieldPacket& request);
    int Reply(FieldPacket& packet);
    // One handler (the last registered) receives the stream pieces.
    bool RegisterHandler(const TxnDescriptor* descriptor, const TxnFunctor& functor, void* value);
    // Marks the download of that transaction finished.
    void Cancel(uint32_t tid);
    void Idle(uint32_t now) override;

    int Running() const;

private:
    struct Download {
        int32_t mode = 0; // 0 finished, 1 polled by the idle, 2 polled by a blocking caller
        uint32_t timeoutMs = 0;
        uint32_t tid = 0;
        ProtoHttpRef* client = nullptr;
        uint32_t lastProgress = 0;
        TxnFunctor functor;
        void* userData = nullptr;
        int32_t size = 0;
        int64_t bodySize = 0; // -1: of unknown length, read to its end
        bool bodyKnown = false;
        int32_t header = 0;
        char* buffer = nullptr;
        int64_t received = 0;
        FieldPacket* blockReply = nullptr;
        char bufferText[24] = {};
    };
    int Accept(FieldPacket& request, bool block, const TxnFunctor& functor, void* userData, uint32_t timeoutMs,
               FieldPacket* blockReply);
    bool Start(Download& d, FieldPacket& request);
    // True when the poll ended the download.
    bool Poll(Download& d, uint32_t now);
    void Complete(Download& d, int32_t error, bool withFields, int64_t size);
    void SendPiece(Download& d, int count);
    void Free(Download& d);
    void Trace(const char* label, const FieldPacket& packet) const;

    HttpFileService* m_service;
    Download m_downloads[kDownloads];
    uint32_t m_lastTid = 0;
    bool m_inIdleTable = false;
    ErrorQueue m_errors;
    TxnFunctor m_handler;
    void* m_handlerValue = nullptr;
};

// The result fields of a finished download.
struct HttpFileReply {
    int32_t size = 0;
    int32_t resultCode = 0;
    int32_t hSize = 0;
    char bufferPtr[24] = {};
    explicit HttpFileReply(const FieldPacket& reply);
};

class HttpFileService final : public Service {
public:
    enum Txn : int { kGetFile = 0, kGetFileStream = 1, kGetFileStreamChunk = 2, kGetFileStreamFinished = 3 };
    static const TxnDescriptor kTxns[4];
    static constexpr int kBufferRecords = 32;

    explicit HttpFileService(ServiceHubImpl* hub) : m_hub(hub), m_engine(this) {}
    ~HttpFileService() override;

    HttpFileEngine* GetEngine() { return &m_engine; }
    TransactorImpl* GetTransactor() const override { return nullptr; }
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    // header 0 head only, 1 the whole file.
    void GetFile(FieldPacket& p, const char* url, int header, void* buffer, int size);
    void GetFileStream(FieldPacket& p, const char* url, void* buffer, int size);

    // The buffer an encoder named with that "bufferPtr" text (null when none did).
    char* FindBuffer(const char* text) const;

private:
    void Encode(FieldPacket& p, int txn, const char* url, int header, void* buffer, int size);
    struct BufferRecord {
        char text[24];
        char* buffer;
    };
    ServiceHubImpl* m_hub;
    HttpFileEngine m_engine;
    BufferRecord m_buffers[kBufferRecords] = {};
    int m_nextRecord = 0;
};

} // namespace Vorn
