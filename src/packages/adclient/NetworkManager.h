#pragma once
// The advertising client's network: one non-blocking TCP connection driven a step at a time from
// the game thread (connect, send within the bandwidth budget, receive, idle and connect time-outs,
// a random back-off), HTTP/1.1 framing of each request and parsing of its response (plain or
// chunked bodies, bounded by the process's response limit), the table of service hosts and a
// short-lived name-lookup thread.
#include "packages/adclient/RequestObject.h"

#include <atomic>
#include <cstdint>

namespace VastaAdClient3 {

struct CAddressIndexPair;
struct CPortIndexPair;

namespace ServerIndex {
constexpr uint32_t kLocator = 1;
constexpr uint32_t kZone = 3;
constexpr uint32_t kMedia = 4;
constexpr uint32_t kImpression = 5;
constexpr uint32_t kCount = 16;
} // namespace ServerIndex

class CVastaSocket : public CVastaBaseObject {
public:
    enum class Io { kDone, kWouldBlock, kFatal };
    CVastaSocket() : CVastaBaseObject("CVastaSocket") {}
    ~CVastaSocket() override { Close(); }
    // Starts a non-blocking connect; false when a socket is open or the start failed.
    bool Connect(uint32_t address, uint16_t port, uint32_t sendBuffer, uint32_t receiveBuffer);
    bool Writable() const;
    Io Send(const uint8_t* bytes, uint32_t count, uint32_t* sent);
    // *received 0 with kDone: the peer closed the connection.
    Io Receive(uint8_t* bytes, uint32_t capacity, uint32_t* received);
    bool Close();
    bool IsOpen() const { return m_handle >= 0; }
    uint32_t PeerAddress() const { return m_address; }
    uint16_t PeerPort() const { return m_port; }

private:
    int m_handle = -1;
    uint32_t m_address = 0;
    uint16_t m_port = 0;
};

class CTransactionHTTP : public CVastaBaseObject {
public:
    CTransactionHTTP() : CVastaBaseObject("TransactionHTTP") {}
    ~CTransactionHTTP() override;
    void SetRequest(CRequestObject* request) { m_request = request; }
    CRequestObject* Request() const { return m_request; }
    // Puts the request line and headers in front of the body (once per request).
    uint32_t WrapRequest(const char* host, uint16_t port);
    // Feeds received bytes (count 0: the connection closed); true when the response is done.
    bool ProcessResponseData(const uint8_t* bytes, uint32_t count);
    void Reset();

private:
    bool ParseHeader();
    // Ends the exchange: the request completes (or fails with the code); the transaction resets
    // first, since the owner releases the request in its callback.
    void Finish(uint32_t failCode);
    bool AppendBody(const uint8_t* bytes, uint32_t count);

    CRequestObject* m_request = nullptr;
    uint8_t m_statusRead = 0;
    char* m_header = nullptr;
    uint32_t m_headerCapacity = 0, m_headerLength = 0;
    uint8_t m_headerComplete = 0, m_chunked = 0;
    uint32_t m_expectedLength = 0;
    uint32_t m_chunkSize = 0, m_chunkReceived = 0;
    uint8_t m_inChunk = 0, m_skipCrLf = 0;
    char m_sizeLine[20] = {};
    uint32_t m_sizeLineLength = 0;
};

struct VastaNetworkInit {
    uint16_t flags = 0;
    const CAddressIndexPair* hosts = nullptr;
    uint32_t hostCount = 0;
};

class CNetworkManager : public CRequestBuilder {
public:
    static uint32_t Initialize(const VastaNetworkInit& init);
    static void Cleanup();
    static CNetworkManager* Instance();

    uint32_t Tick();
    void SetServerAddress(uint32_t index, uint32_t address, const char* host);
    void SetServerPort(uint32_t index, uint16_t port);
    // -1 while a name lookup is pending or the table is busy.
    int64_t ServerAddress(uint32_t index);
    // 0xffff while the table is busy.
    uint16_t ServerPort(uint32_t index);
    // Copies the host name; false when empty.
    bool ServerHost(uint32_t index, char (&out)[260]);
    // Starts a lookup of the pairs (copied); false when a lookup thread object exists.
    bool StartNameLookup(const CAddressIndexPair* pairs, uint32_t count);
    void StopNameLookup();
    bool LookupPending() const { return m_lookupPending.load() != 0; }
    void DropCurrentRequest();
    void SetMaxSendKBPS(uint32_t kbps) { m_sendLimit = kbps; }
    void SetMaxReceiveKBPS(uint32_t kbps) { m_receiveLimit = kbps; }
    // The bytes the direction may move this tick; 807 (and 0) outside sending and receiving.
    uint32_t Budget(bool send);
    // elapsed ms / 1000 x limit KB/s x 1024, truncated; the buffer size without a limit.
    static uint32_t BudgetFor(uint64_t elapsedMs, uint32_t limitKbps, uint32_t bufferSize);
    // A request is being cancelled or released: forget it when it is the current one.
    void OnRequestCancelled(CRequestObject* request);

    void OnRequestComplete(CRequestObject* request) override;
    void OnRequestFailed(CRequestObject* request, uint32_t code) override;

    uint32_t ConnectionState() const { return m_state; }
    // The last tick held the current request's connection back because its server's address was
    // not known yet (a name lookup pending or the server table busy): a later tick connects it,
    // even when the lookup ends between that tick and the caller's look at LookupPending().
    bool WaitingForAddress() const { return m_waitingForAddress; }
    uint32_t BufferSize() const { return m_bufferSize; }
    CRequestObject* CurrentRequest() const { return m_current; }
    void SetElapsedForTest(uint32_t elapsed) { m_currentTick = m_previousTick + elapsed; }
    uint32_t ConnectCount() const { return m_connects; }

    // The name-lookup thread's state, shared with it.
    struct Lookup {
        CNetworkManager* manager;
        CAddressIndexPair* pairs;
        uint32_t count;
    };

    CNetworkManager();
    ~CNetworkManager() override;

private:
    static uint32_t LookupThread(void* argument);
    void Connect();
    void Disconnect();
    void SendStep();
    void ReceiveStep();
    uint64_t Elapsed() const { return m_currentTick - m_previousTick; }

    uint16_t m_flags = 0;
    uint32_t m_bufferSize = 8192;
    uint8_t* m_receiveBuffer = nullptr;
    uint32_t m_sendLimit = 0, m_receiveLimit = 0;
    uint64_t m_previousTick = 0, m_currentTick = 0;
    bool m_firstTick = true;
    uint64_t m_connectingTime = 0, m_idleTime = 0;
    int64_t m_backOff = 0;
    uint64_t m_heartbeatTime = 0, m_heartbeatPeriod = 60000;
    uint64_t m_statisticsTime = 0, m_statisticsPeriod = 0;
    CRequestObject* m_current = nullptr;
    CRequestObject* m_heartbeatPending = nullptr;
    CRequestObject* m_statisticsPending = nullptr;
    CTransactionHTTP m_transaction;
    uint32_t m_connectedAddress = 0;
    uint16_t m_connectedPort = 0;
    uint32_t m_bytesSent = 0;
    uint32_t m_state = 0;
    bool m_waitingForAddress = false;
    CVastaSocket m_socket;
    CVastaThread* m_lookupThread = nullptr;
    std::atomic<int> m_lookupPending{0};
    std::atomic<int> m_lookupKill{0};
    uint32_t m_connects = 0;

public:
    void SetHeartbeatPeriod(uint64_t ms) { m_heartbeatPeriod = ms; }
    void SetStatisticsPeriod(uint64_t ms) { m_statisticsPeriod = ms; }
};

} // namespace VastaAdClient3
