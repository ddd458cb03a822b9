#include "packages/adclient/RequestObject.h"

#include "packages/adclient/NetworkManager.h"
#include "packages/adclient/VastaProcess.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace VastaAdClient3 {

// ---- reader ----

bool VastaReader::U8(uint8_t& v)
{
    if (Left() < 1)
        return false;
    v = data[pos++];
    return true;
}

bool VastaReader::U16(uint16_t& v)
{
    if (Left() < 2)
        return false;
    v = uint16_t((data[pos] << 8) | data[pos + 1]);
    pos += 2;
    return true;
}

bool VastaReader::U32(uint32_t& v)
{
    if (Left() < 4)
        return false;
    v = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) | (uint32_t(data[pos + 2]) << 8) |
        uint32_t(data[pos + 3]);
    pos += 4;
    return true;
}

bool VastaReader::U64(uint64_t& v)
{
    if (Left() < 8)
        return false;
    uint32_t hi = 0, lo = 0;
    U32(hi);
    U32(lo);
    v = (uint64_t(hi) << 32) | lo;
    return true;
}

bool VastaReader::Float(float& v)
{
    uint32_t bits = 0;
    if (!U32(bits))
        return false;
    std::memcpy(&v, &bits, 4);
    return true;
}

bool VastaReader::String(char*& text)
{
    const uint8_t* bytes = nullptr;
    uint16_t count = 0;
    uint32_t start = pos;
    if (!Blob(bytes, count))
        return false;
    char* t = static_cast<char*>(VastaAlloc(size_t(count) + 1));
    if (t == nullptr) {
        pos = start;
        return false;
    }
    if (count > 0)
        std::memcpy(t, bytes, count);
    t[count] = '\0';
    text = t;
    return true;
}

bool VastaReader::Blob(const uint8_t*& bytes, uint16_t& count)
{
    uint32_t start = pos;
    uint16_t n = 0;
    if (!U16(n))
        return false;
    if (Left() < n) {
        pos = start;
        return false;
    }
    bytes = data + pos;
    count = n;
    pos += n;
    return true;
}

bool VastaReader::Skip(uint32_t n)
{
    if (Left() < n)
        return false;
    pos += n;
    return true;
}

bool VastaReader::SubBlock(VastaReader& inner)
{
    uint32_t start = pos;
    uint32_t n = 0;
    if (!U32(n))
        return false;
    if (Left() < n) {
        pos = start;
        return false;
    }
    inner.data = data;
    inner.pos = pos;
    inner.end = pos + n;
    pos += n;
    return true;
}

// ---- signature ----

void VastaSign(const char* key, const uint8_t* bytes, uint32_t count, uint8_t out[20])
{
    unsigned int len = 20;
    const char* k = key != nullptr ? key : "";
    HMAC(EVP_sha1(), k, int(std::strlen(k)), bytes, count, out, &len);
}

// ---- request object ----

CRequestObject::CRequestObject(const char* name, uint32_t type) : CVastaBaseObject(name), m_type(type) {}

CRequestObject::~CRequestObject()
{
    if (m_ownsBuffer)
        VastaFree(m_buffer);
}

const char* CRequestObject::GetPath() const
{
    switch (m_type) {
    case RequestType::kLocateService: return "/adsrv/5/locateService";
    case RequestType::kOpenSession: return "/adsrv/5/openSession";
    case RequestType::kEnterZone: return "/adsrv/5/enterZone";
    case RequestType::kExitZone: return "/adsrv/5/exitZone";
    case RequestType::kCloseSession: return "/adsrv/5/closeSession";
    case RequestType::kImpressionUpdate: return "/impsrv/5/activity";
    case RequestType::kHeartbeat: return "/impsrv/5/heartbeat";
    case RequestType::kPlayerUpdate: return "/adsrv/5/updatePlayers";
    case RequestType::kStatistics: return "/impsrv/5/stats";
    default: return "";
    }
}

uint32_t CRequestObject::Init(CRequestBuilder* owner, uint32_t initialCapacity, uint32_t responseCapacity)
{
    if (owner == nullptr)
        return SetError(1100);
    m_owner = owner;
    m_responseCapacity = responseCapacity;
    if (owner->AddRequest(this) != 0)
        return SetError(1000);
    m_buffer = static_cast<uint8_t*>(VastaAlloc(initialCapacity != 0 ? initialCapacity : 1));
    if (m_buffer == nullptr) {
        VastaLog(1, GetName(), "Could not allocate raw request buffer");
        return SetError(101);
    }
    m_capacity = initialCapacity != 0 ? initialCapacity : 1;
    m_length = 0;
    m_position = 0;
    m_ownsBuffer = 1;
    return 0;
}

bool CRequestObject::Grow(uint32_t needed)
{
    if (needed <= m_capacity)
        return true;
    uint64_t cap = uint64_t(needed) + 64u;
    if (cap > 0xFFFFFFFFu)
        return false;
    uint8_t* b = static_cast<uint8_t*>(VastaAlloc(size_t(cap)));
    if (b == nullptr) {
        VastaLog(1, GetName(), "Could not reallocate buffer, leaving old buffer untouched.");
        SetError(101);
        return false;
    }
    if (m_length > 0)
        std::memcpy(b, m_buffer, m_length);
    if (m_ownsBuffer)
        VastaFree(m_buffer);
    m_buffer = b;
    m_capacity = uint32_t(cap);
    m_ownsBuffer = 1;
    return true;
}

void CRequestObject::ResetDataBuffer()
{
    if (m_buffer == nullptr) {
        VastaLog(1, GetName(), "ResetDataBuffer called on invalid buffer.");
        return;
    }
    m_length = 0;
    m_position = 0;
}

bool CRequestObject::Append(const void* bytes, uint32_t count)
{
    if (bytes == nullptr || count == 0) {
        VastaLog(1, GetName(), "Data being passed to append is null or zero/negative length");
        return false;
    }
    if (m_buffer == nullptr) {
        VastaLog(1, GetName(), "Can't append to an invalid buffer.");
        return false;
    }
    if (uint64_t(m_length) + count > 0xFFFFFFBFu || !Grow(m_length + count))
        return false;
    std::memcpy(m_buffer + m_length, bytes, count);
    m_length += count;
    return true;
}

bool CRequestObject::Prepend(const void* bytes, uint32_t count)
{
    if (bytes == nullptr || count == 0) {
        VastaLog(1, GetName(), "Data being passed to prepend is null or zero/negative length");
        return false;
    }
    if (m_buffer == nullptr) {
        VastaLog(1, GetName(), "Can't prepend to an invalid buffer.");
        return false;
    }
    if (uint64_t(m_length) + count > 0xFFFFFFBFu || !Grow(m_length + count))
        return false;
    std::memmove(m_buffer + count, m_buffer, m_length);
    std::memcpy(m_buffer, bytes, count);
    m_length += count;
    return true;
}

bool CRequestObject::RemoveData(uint32_t position, uint32_t count)
{
    if (count == 0) {
        VastaLog(1, GetName(), "Length of data to remove is zero.");
        return false;
    }
    if (m_buffer == nullptr) {
        VastaLog(1, GetName(), "Can't remove data from an invalid buffer.");
        return false;
    }
    if (uint64_t(position) + count > m_length) {
        VastaLog(1, GetName(), "Length of data to remove will overrun buffer. Not removing.");
        return false;
    }
    std::memmove(m_buffer + position, m_buffer + position + count, m_length - position - count);
    m_length -= count;
    return true;
}

uint8_t* CRequestObject::TakeBuffer(uint32_t* length)
{
    if (length != nullptr)
        *length = m_length;
    uint8_t* b = m_buffer;
    m_ownsBuffer = 0;
    m_buffer = nullptr;
    m_length = m_capacity = m_position = 0;
    return b;
}

bool CRequestObject::PutField(const uint8_t* field, uint32_t count, bool front)
{
    return front ? Prepend(field, count) : Append(field, count);
}

namespace {
uint32_t Be16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
    return 2;
}
uint32_t Be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
    return 4;
}
} // namespace

bool CRequestObject::PutU8(uint8_t tag, uint8_t v, bool front)
{
    uint8_t f[2] = {tag, v};
    return PutField(f, 2, front);
}

bool CRequestObject::PutU16(uint8_t tag, uint16_t v, bool front)
{
    uint8_t f[3] = {tag};
    Be16(f + 1, v);
    return PutField(f, 3, front);
}

bool CRequestObject::PutU32(uint8_t tag, uint32_t v, bool front)
{
    uint8_t f[5] = {tag};
    Be32(f + 1, v);
    return PutField(f, 5, front);
}

bool CRequestObject::PutU64(uint8_t tag, uint64_t v, bool front)
{
    uint8_t f[9] = {tag};
    Be32(f + 1, uint32_t(v >> 32));
    Be32(f + 5, uint32_t(v));
    return PutField(f, 9, front);
}

bool CRequestObject::PutFloat(uint8_t tag, float v, bool front)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return PutU32(tag, bits, front);
}

bool CRequestObject::PutString(uint8_t tag, const char* text, bool front)
{
    uint32_t n = uint32_t(VastaStrLen(text, kMaxStringBytes));
    return PutBlob(tag, reinterpret_cast<const uint8_t*>(text), uint16_t(n), front);
}

bool CRequestObject::PutBlob(uint8_t tag, const uint8_t* bytes, uint16_t count, bool front)
{
    uint8_t head[3] = {tag};
    Be16(head + 1, count);
    if (front)
        return (count == 0 || Prepend(bytes, count)) && Prepend(head, 3);
    return Append(head, 3) && (count == 0 || Append(bytes, count));
}

bool CRequestObject::PutU32List(uint8_t tag, const uint32_t* values, uint16_t count, bool front)
{
    uint32_t size = 3u + 4u * count;
    uint8_t* f = static_cast<uint8_t*>(VastaAlloc(size));
    if (f == nullptr)
        return false;
    f[0] = tag;
    Be16(f + 1, count);
    for (uint16_t i = 0; i < count; ++i)
        Be32(f + 3 + 4u * i, values[i]);
    bool ok = PutField(f, size, front);
    VastaFree(f);
    return ok;
}

bool CRequestObject::PutSubBlock(uint8_t tag, const uint8_t* inner, uint32_t count, uint32_t lengthField)
{
    uint8_t head[5] = {tag};
    Be32(head + 1, lengthField);
    if (!Append(head, 5))
        return false;
    return count == 0 || Append(inner, count);
}

bool CRequestObject::Finish(uint8_t blockId, bool timeStamped, bool sign)
{
    if (timeStamped && !PutU64(kTimeStampTag, VastaClockNow()))
        return false;
    if (sign) {
        uint8_t t = kSignatureTag;
        if (!Append(&t, 1))
            return false;
    }
    uint8_t len[4];
    Be32(len, m_length + (sign ? 22u : 0u));
    if (!Prepend(len, 4) || !Prepend(&blockId, 1))
        return false;
    if (sign) {
        uint8_t mac[22];
        Be16(mac, 20);
        VastaSign(Process().sessionKey, m_buffer, m_length, mac + 2);
        if (!Append(mac, 22))
            return false;
    }
    uint8_t v = kProtocolVersion;
    return Prepend(&v, 1);
}

bool CRequestObject::ParseBlock(uint8_t expectedBlock, bool signedResponse, FieldReader field, void* context,
                                uint32_t* signatureCount)
{
    uint32_t signatures = 0;
    if (m_buffer == nullptr || m_length < 6 || m_buffer[0] != kProtocolVersion)
        return false;
    RemoveData(0, 1);
    VastaReader r{m_buffer, 0, m_length};
    uint8_t block = 0;
    uint32_t length = 0;
    if (!r.U8(block) || block != expectedBlock || !r.U32(length) || length == 0)
        return false;
    uint32_t start = r.pos;
    uint32_t guard = m_length + 1; // every field consumes at least one byte
    while (r.pos - start < length && guard-- > 0) {
        if (r.Left() == 0)
            return false;
        uint8_t tag = 0;
        r.U8(tag);
        if (tag == kSignatureTag) {
            uint32_t at = r.pos;
            uint16_t count = 0;
            VastaReader probe = r;
            if (!probe.U16(count) || count != 20 || probe.Left() < 20 || length < 22)
                return false;
            std::memcpy(m_signature, m_buffer + at + 2, 20);
            RemoveData(at, 22);
            r.data = m_buffer;
            r.end = m_length;
            length -= 22;
            ++signatures;
            continue;
        }
        int taken = field != nullptr ? field(*this, tag, r, context) : 0;
        if (taken < 0)
            return false;
        if (taken == 0) {
            if (tag < 200)
                return false;
            VastaReader skipped;
            if (!r.SubBlock(skipped))
                return false;
        }
        if (r.pos - start > length)
            return false;
    }
    if (r.pos - start != length)
        return false;
    if (signatureCount != nullptr)
        *signatureCount = signatures;
    if (signedResponse) {
        if (signatures != 1)
            return false;
        uint8_t mac[20];
        VastaSign(Process().sessionKey, m_buffer, m_length, mac);
        if (std::memcmp(mac, m_signature, 20) != 0)
            return false;
    }
    return true;
}

void CRequestObject::SetStatus(uint32_t status)
{
    m_status = status;
    if (status == RequestStatus::kReceiving) {
        m_time = VastaClockNow();
        uint32_t want = m_responseCapacity;
        if (want > Process().responseLimit)
            want = Process().responseLimit;
        if (m_buffer == nullptr) {
            m_buffer = static_cast<uint8_t*>(VastaAlloc(want != 0 ? want : 1));
            m_capacity = m_buffer != nullptr ? (want != 0 ? want : 1) : 0;
            m_length = 0;
            m_ownsBuffer = 1;
            if (m_buffer == nullptr) {
                m_status = RequestStatus::kFailed;
                VastaLog(1, GetName(),
                         "ALLOCATION Failed, could not reallocate Request buffer, setting to error status.");
                SetError(101);
            }
        } else if (!Grow(want)) {
            m_status = RequestStatus::kFailed;
            VastaLog(1, GetName(), "ALLOCATION Failed, could not reallocate Request buffer, setting to error status.");
            SetError(101);
        }
    } else if (status == RequestStatus::kCompleted) {
        m_time = VastaClockNow() - m_time;
    } else if (status == RequestStatus::kFailed) {
        m_time = 0;
    }
}

uint32_t CRequestObject::Submit()
{
    if (m_status != RequestStatus::kReady)
        return SetError(1102);
    m_status = m_owner != nullptr ? m_owner->SubmitStatus() : RequestStatus::kQueued;
    CRequestManager* manager = CRequestManager::Instance();
    if (manager == nullptr || manager->SubmitRequest(this) != 0) {
        m_status = RequestStatus::kFailed;
        VastaLog(1, GetName(), "Could not be submitted to RequestManager.");
        return SetError(1103);
    }
    return 0;
}

void CRequestObject::Complete()
{
    SetStatus(RequestStatus::kCompleted);
    if (!ParseResponse()) {
        Fail(5);
        return;
    }
    if ((m_status & RequestStatus::kSuppressedMask) == 0 && m_owner != nullptr)
        m_owner->OnRequestComplete(this);
}

void CRequestObject::Fail(uint32_t code)
{
    SetStatus(RequestStatus::kFailed);
    SetError(code);
    if ((m_status & RequestStatus::kSuppressedMask) == 0 && m_owner != nullptr)
        m_owner->OnRequestFailed(this, code);
}

void CRequestObject::Cancel()
{
    bool queued = (m_status & RequestStatus::kQueueMask) != 0;
    m_status = RequestStatus::kCancelled;
    if (queued && CRequestManager::Instance() != nullptr)
        CRequestManager::Instance()->RemoveRequest(this);
    if (CNetworkManager::Instance() != nullptr)
        CNetworkManager::Instance()->OnRequestCancelled(this);
}

// ---- builder ----

CRequestBuilder::~CRequestBuilder()
{
    m_requests.ForEach([](CRequestObject* r) {
        if ((r->Status() & RequestStatus::kSuppressedMask) == 0)
            r->Cancel();
        else if (CNetworkManager::Instance() != nullptr)
            CNetworkManager::Instance()->OnRequestCancelled(r);
        VastaDelete(r);
    });
    m_requests.Clear();
}

uint32_t CRequestBuilder::AddRequest(CRequestObject* request)
{
    if (request == nullptr || !m_requests.Add(request))
        return SetError(1000);
    return 0;
}

uint32_t CRequestBuilder::ReleaseRequest(CRequestObject* request)
{
    if (!m_requests.RemoveElement(request))
        return SetError(1001);
    if (CNetworkManager::Instance() != nullptr)
        CNetworkManager::Instance()->OnRequestCancelled(request);
    VastaDelete(request);
    return 0;
}

uint32_t CRequestBuilder::HoldRequests()
{
    if (m_requests.Count() == 0)
        return SetError(1002);
    CRequestManager* m = CRequestManager::Instance();
    return m != nullptr ? m->SetOwnerQueuedStatus(this, RequestStatus::kHeld) : 0;
}

uint32_t CRequestBuilder::ReleaseHeldRequests()
{
    if (m_requests.Count() == 0)
        return SetError(1002);
    CRequestManager* m = CRequestManager::Instance();
    return m != nullptr ? m->SetOwnerQueuedStatus(this, RequestStatus::kQueued) : 0;
}

// ---- manager ----

namespace {
CRequestManager* gRequestManager = nullptr;
}

CRequestManager::CRequestManager() : CVastaBaseObject("CRequestManager") {}
CRequestManager::~CRequestManager() { m_queue.Clear(); }

CRequestManager* CRequestManager::Instance() { return gRequestManager; }

uint32_t CRequestManager::Create()
{
    if (gRequestManager != nullptr)
        return 0;
    gRequestManager = VastaNew<CRequestManager>();
    return gRequestManager != nullptr ? 0 : 101;
}

void CRequestManager::Destroy()
{
    VastaDelete(gRequestManager);
    gRequestManager = nullptr;
}

uint32_t CRequestManager::SubmitRequest(CRequestObject* request)
{
    if (!m_lock.TryEnter("CRequestManager::SubmitRequest"))
        return SetError(704);
    uint32_t code = 0;
    if (!m_accepting)
        code = 701;
    else if (request == nullptr || (request->Status() & RequestStatus::kQueueMask) == 0)
        code = 700;
    else if (!m_queue.Add(request))
        code = 702;
    m_lock.Leave("CRequestManager::SubmitRequest");
    return code != 0 ? SetError(code) : 0;
}

CRequestObject* CRequestManager::GetNextRequest()
{
    if (m_held || !m_lock.TryEnter("CRequestManager::GetNextRequest"))
        return nullptr;
    CRequestObject* found = nullptr;
    for (CVastaList::Node* n = m_queue.Head(); n != nullptr; n = n->next) {
        CRequestObject* r = static_cast<CRequestObject*>(n->element);
        if (r->Status() == RequestStatus::kQueued) {
            found = r;
            m_queue.Remove(n);
            r->SetStatus(RequestStatus::kTaken);
            break;
        }
    }
    m_lock.Leave("CRequestManager::GetNextRequest");
    return found;
}

uint32_t CRequestManager::RemoveRequest(CRequestObject* request)
{
    if (!m_lock.TryEnter("CRequestManager::RemoveRequest"))
        return SetError(704);
    bool removed = m_queue.RemoveElement(request);
    m_lock.Leave("CRequestManager::RemoveRequest");
    return removed ? 0 : SetError(703);
}

uint32_t CRequestManager::PrepareForShutdown()
{
    if (!m_lock.TryEnter("CRequestManager::PrepareForShutdown"))
        return SetError(704);
    m_accepting = 0;
    m_lock.Leave("CRequestManager::PrepareForShutdown");
    // Cancelling takes the lock again to unqueue each request.
    for (CVastaList::Node* n = m_queue.Head(); n != nullptr;) {
        CVastaList::Node* next = n->next;
        CRequestObject* r = static_cast<CRequestObject*>(n->element);
        if (r->Type() != RequestType::kImpressionUpdate && r->Type() != RequestType::kCloseSession)
            r->Cancel();
        n = next;
    }
    return 0;
}

uint32_t CRequestManager::SetOwnerQueuedStatus(CRequestBuilder* owner, uint32_t status)
{
    if (!m_lock.TryEnter(owner != nullptr ? owner->GetName() : "CRequestManager"))
        return SetError(704);
    for (CVastaList::Node* n = m_queue.Head(); n != nullptr; n = n->next) {
        CRequestObject* r = static_cast<CRequestObject*>(n->element);
        if (r->Owner() == owner && (r->Status() & RequestStatus::kQueueMask) != 0)
            r->SetStatus(status);
    }
    m_lock.Leave("CRequestManager::SetOwnerQueuedStatus");
    return 0;
}

} // namespace VastaAdClient3
