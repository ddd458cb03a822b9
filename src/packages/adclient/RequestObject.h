#pragma once
// Every exchange with the advertising service is a request object: a growable byte buffer written
// with the request body (version 5, block id, u32 length, tagged big-endian fields, optionally a
// u64 time stamp and an HMAC-SHA1 signature), queued in the request manager, sent, refilled with
// the response, parsed and handed back to the builder that made it.
#include "packages/adclient/VastaBase.h"

#include <cstdint>

namespace VastaAdClient3 {

class CRequestBuilder;

namespace RequestStatus {
constexpr uint32_t kBuilding = 1;
constexpr uint32_t kReady = 2;
constexpr uint32_t kQueued = 16;
constexpr uint32_t kHeld = 32;
constexpr uint32_t kTaken = 256;
constexpr uint32_t kSending = 512;
constexpr uint32_t kReceiving = 768;
constexpr uint32_t kCompleted = 4096;
constexpr uint32_t kFailed = 8192;
constexpr uint32_t kCancelled = 0x103000;
constexpr uint32_t kQueueMask = 0xf0;
constexpr uint32_t kFinishedMask = 0xf000;
constexpr uint32_t kSuppressedMask = 0xf00000;
} // namespace RequestStatus

namespace RequestType {
constexpr uint32_t kLocateService = 17;
constexpr uint32_t kOpenSession = 35;
constexpr uint32_t kEnterZone = 51;
constexpr uint32_t kExitZone = 67;
constexpr uint32_t kDownloadBinary = 84;
constexpr uint32_t kImpressionUpdate = 101;
constexpr uint32_t kCloseSession = 115;
constexpr uint32_t kHeartbeat = 133;
constexpr uint32_t kStatistics = 149;
constexpr uint32_t kPlayerUpdate = 163;
} // namespace RequestType

constexpr uint8_t kProtocolVersion = 5;
constexpr uint8_t kSignatureTag = 30;
constexpr uint8_t kTimeStampTag = 59;
constexpr uint32_t kMaxStringBytes = 256;

// A bounded big-endian reader. Every read checks the bytes left; a short read answers false and
// leaves the position unchanged.
struct VastaReader {
    const uint8_t* data = nullptr;
    uint32_t pos = 0;
    uint32_t end = 0;

    uint32_t Left() const { return end - pos; }
    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool U64(uint64_t& v);
    bool Float(float& v);
    // A new terminated text (through the allocation pair); the caller frees it.
    bool String(char*& text);
    // The blob's bytes in place.
    bool Blob(const uint8_t*& bytes, uint16_t& count);
    bool Skip(uint32_t n);
    // A sub-block: the u32 length after a tag of 200 or more, and a reader over those bytes.
    bool SubBlock(VastaReader& inner);
};

// A growable array of plain values, through the allocation pair.
template <class T>
class VastaArray {
public:
    VastaArray() = default;
    ~VastaArray() { VastaFree(m_items); }
    VastaArray(const VastaArray&) = delete;
    VastaArray& operator=(const VastaArray&) = delete;
    bool Push(const T& v)
    {
        if (m_count == m_capacity) {
            uint32_t cap = m_capacity != 0 ? m_capacity * 2 : 4;
            T* items = static_cast<T*>(VastaAlloc(sizeof(T) * cap));
            if (items == nullptr)
                return false;
            for (uint32_t i = 0; i < m_count; ++i)
                items[i] = m_items[i];
            VastaFree(m_items);
            m_items = items;
            m_capacity = cap;
        }
        m_items[m_count++] = v;
        return true;
    }
    void RemoveAt(uint32_t i)
    {
        for (; i + 1 < m_count; ++i)
            m_items[i] = m_items[i + 1];
        if (m_count > 0)
            --m_count;
    }
    void Clear() { m_count = 0; }
    uint32_t Size() const { return m_count; }
    T& operator[](uint32_t i) { return m_items[i]; }
    const T& operator[](uint32_t i) const { return m_items[i]; }

private:
    T* m_items = nullptr;
    uint32_t m_count = 0, m_capacity = 0;
};

class CRequestObject : public CVastaBaseObject {
public:
    CRequestObject(const char* name, uint32_t type);
    ~CRequestObject() override;

    // True when the received response is valid and its values were taken.
    virtual bool ParseResponse() { return false; }
    virtual const char* GetPath() const;

    uint32_t Init(CRequestBuilder* owner, uint32_t initialCapacity, uint32_t responseCapacity);

    // ---- writers: one field (tag and value), appended or put in front ----
    bool PutU8(uint8_t tag, uint8_t v, bool front = false);
    bool PutU16(uint8_t tag, uint16_t v, bool front = false);
    bool PutU32(uint8_t tag, uint32_t v, bool front = false);
    bool PutU64(uint8_t tag, uint64_t v, bool front = false);
    bool PutFloat(uint8_t tag, float v, bool front = false);
    // At most 256 bytes of the text; none: count 0.
    bool PutString(uint8_t tag, const char* text, bool front = false);
    bool PutBlob(uint8_t tag, const uint8_t* bytes, uint16_t count, bool front = false);
    bool PutU32List(uint8_t tag, const uint32_t* values, uint16_t count, bool front = false);
    // A sub-block: tag, u32 length, then the inner bytes.
    bool PutSubBlock(uint8_t tag, const uint8_t* inner, uint32_t count, uint32_t lengthField);
    // Time stamp, signature tag, length, block id, signature, version (in that order).
    bool Finish(uint8_t blockId, bool timeStamped, bool sign);

    // ---- response parsing ----
    // Reads version, block id and length, then every field through `field`; handles tag 30 (the
    // signature is taken out of the buffer) and skips unknown tags of 200 or more. `field` answers
    // 1 taken, 0 unknown, -1 invalid. The signature is then checked when `signedResponse`.
    using FieldReader = int (*)(CRequestObject& request, uint8_t tag, VastaReader& reader, void* context);
    bool ParseBlock(uint8_t expectedBlock, bool signedResponse, FieldReader field, void* context,
                    uint32_t* signatureCount);

    // ---- buffer ----
    void ResetDataBuffer();
    bool Append(const void* bytes, uint32_t count);
    bool Prepend(const void* bytes, uint32_t count);
    bool RemoveData(uint32_t position, uint32_t count);
    const uint8_t* Data() const { return m_buffer; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }
    // Hands the buffer to the caller (who frees it with VastaFree); the request keeps none.
    uint8_t* TakeBuffer(uint32_t* length);

    // ---- lifecycle ----
    void SetStatus(uint32_t status);
    uint32_t Status() const { return m_status; }
    uint32_t Type() const { return m_type; }
    uint32_t ServerIndex() const { return m_type & 0xfu; }
    CRequestBuilder* Owner() const { return m_owner; }
    uint64_t Time() const { return m_time; }
    uint32_t Submit();
    void Complete();
    void Fail(uint32_t code);
    void Cancel();
    bool Wrapped() const { return m_wrapped != 0; }
    void SetWrapped() { m_wrapped = 1; }
    uint32_t ResponseCapacity() const { return m_responseCapacity; }
    const uint8_t* ReceivedSignature() const { return m_signature; }

protected:
    bool Grow(uint32_t needed);
    bool PutField(const uint8_t* field, uint32_t count, bool front);

    uint32_t m_type;
    uint32_t m_status = RequestStatus::kBuilding;
    uint8_t* m_buffer = nullptr;
    uint32_t m_position = 0;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
    CRequestBuilder* m_owner = nullptr;
    uint8_t m_signature[20] = {};
    uint64_t m_time = 0;
    uint8_t m_wrapped = 0;
    uint8_t m_ownsBuffer = 1;
    uint32_t m_responseCapacity = 50;
};

// HMAC-SHA1 of the bytes with the session key's characters as key.
void VastaSign(const char* key, const uint8_t* bytes, uint32_t count, uint8_t out[20]);

class CRequestBuilder : public CVastaBaseObject {
public:
    explicit CRequestBuilder(const char* name) : CVastaBaseObject(name) {}
    // Cancels and deletes every owned request.
    ~CRequestBuilder() override;
    virtual void OnRequestComplete(CRequestObject* request) { ReleaseRequest(request); }
    virtual void OnRequestFailed(CRequestObject* request, uint32_t code)
    {
        (void)code;
        ReleaseRequest(request);
    }
    uint32_t AddRequest(CRequestObject* request);
    uint32_t ReleaseRequest(CRequestObject* request);
    uint32_t HoldRequests();
    uint32_t ReleaseHeldRequests();
    uint32_t SubmitStatus() const { return m_submitStatus; }
    uint32_t RequestCount() const { return m_requests.Count(); }

protected:
    VastaList<CRequestObject> m_requests;
    uint32_t m_submitStatus = RequestStatus::kQueued;
};

class CRequestManager : public CVastaBaseObject {
public:
    CRequestManager();
    ~CRequestManager() override;
    static CRequestManager* Instance();
    static uint32_t Create();
    static void Destroy();

    uint32_t SubmitRequest(CRequestObject* request);
    CRequestObject* GetNextRequest();
    uint32_t RemoveRequest(CRequestObject* request);
    void SuspendAll() { m_held = 1; }
    void ResumeAll() { m_held = 0; }
    uint32_t PrepareForShutdown();
    // Sets the status of every queued request of the owner (held / queued); 704 when busy.
    uint32_t SetOwnerQueuedStatus(CRequestBuilder* owner, uint32_t status);
    uint32_t QueuedCount() const { return m_queue.Count(); }

private:
    VastaList<CRequestObject> m_queue;
    uint8_t m_accepting = 1;
    uint8_t m_held = 0;
    CVastaCriticalSection m_lock{"RequestQueue"};
};

} // namespace VastaAdClient3
