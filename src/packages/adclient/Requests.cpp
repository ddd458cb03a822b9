#include "packages/adclient/Requests.h"

#include "packages/adclient/VastaProcess.h"
#include "packages/adclient/VastaSecurity.h"

#include <openssl/evp.h>

#include <cstring>

namespace VastaAdClient3 {

uint8_t VastaRequestBlock(uint32_t type)
{
    switch (type) {
    case RequestType::kLocateService: return 201;
    case RequestType::kOpenSession: return 203;
    case RequestType::kEnterZone: return 205;
    case RequestType::kExitZone: return 207;
    case RequestType::kCloseSession: return 209;
    case RequestType::kImpressionUpdate: return 211;
    case RequestType::kHeartbeat: return 214;
    case RequestType::kPlayerUpdate: return 216;
    case RequestType::kStatistics: return 218;
    default: return 0;
    }
}

namespace {

// Makes a request of type T and initialises it; null (and the code) on failure.
template <class T>
T* Make(CRequestBuilder* owner, uint32_t capacity, uint32_t responseCapacity, uint32_t* code)
{
    T* r = VastaNew<T>();
    if (r == nullptr) {
        *code = 101;
        return nullptr;
    }
    *code = r->Init(owner, capacity, responseCapacity);
    if (*code != 0) {
        if (r->Owner() != nullptr && owner->ReleaseRequest(r) == 0)
            return nullptr;
        VastaDelete(r);
        return nullptr;
    }
    return r;
}

// Gives up a request that was made but could not be written.
uint32_t Drop(CRequestObject* r, uint32_t code)
{
    if (r->Owner() != nullptr)
        r->Owner()->ReleaseRequest(r);
    return code;
}

template <class T>
uint32_t Done(T* r, T** out, bool timeStamped, bool sign)
{
    if (!r->Finish(VastaRequestBlock(r->Type()), timeStamped, sign))
        return Drop(r, 101);
    r->SetStatus(RequestStatus::kReady);
    *out = r;
    return 0;
}

// Reads the fields of a sub-block: `f` answers 1 taken, 0 unknown, -1 invalid.
template <class F>
bool ReadFields(VastaReader& r, F f)
{
    uint32_t guard = r.Left() + 1;
    while (r.Left() > 0 && guard-- > 0) {
        uint8_t tag = 0;
        r.U8(tag);
        int taken = f(tag, r);
        if (taken < 0)
            return false;
        if (taken == 0) {
            VastaReader skipped;
            if (tag < 200 || !r.SubBlock(skipped))
                return false;
        }
    }
    return r.Left() == 0;
}

int Taken(bool ok) { return ok ? 1 : -1; }

} // namespace

// ---- locate service ----

CRequestLocateService::~CRequestLocateService()
{
    for (uint32_t i = 0; i < hosts.Size(); ++i)
        VastaFree(hosts[i].host);
}

uint32_t CRequestLocateService::Build(CRequestLocateService** out, CRequestBuilder* owner, const char* sku,
                                      const char* version)
{
    if (owner == nullptr || !VastaTextValid(sku) || !VastaTextValid(version))
        return 1100;
    uint32_t code = 0;
    CRequestLocateService* r = Make<CRequestLocateService>(owner, 256, 256, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    char hw[33];
    bool ok = r->PutString(61, sku) && r->PutString(62, version);
    if (ok && VastaHashedHardwareId(hw))
        ok = r->PutString(29, hw);
    else if (ok)
        VastaLog(2, r->GetName(), "Could not get Hardware ID from system.");
    if (!ok)
        return Drop(r, 101);
    return Done(r, out, false, false);
}

namespace {
int LocateField(CRequestObject& request, uint8_t tag, VastaReader& r, void*)
{
    auto& q = static_cast<CRequestLocateService&>(request);
    uint16_t v16 = 0;
    uint8_t v8 = 0;
    char* text = nullptr;
    switch (tag) {
    case 59: return Taken(r.U64(q.serverTime));
    case 72:
    case 45:
    case 34: {
        if (!r.String(text))
            return -1;
        uint32_t index = tag == 72 ? 3u : tag == 45 ? 4u : 5u;
        if (!q.hosts.Push(CAddressIndexPair{index, text})) {
            VastaFree(text);
            return -1;
        }
        return 1;
    }
    case 73:
    case 74:
    case 75:
        if (!r.U16(v16))
            return -1;
        return Taken(q.ports.Push(CPortIndexPair{v16, tag == 73 ? 3u : tag == 74 ? 4u : 5u}));
    case 84:
        q.hasHeartbeat = true;
        return Taken(r.U8(q.heartbeatMinutes));
    case 63:
        q.hasStatistics = true;
        return Taken(r.U8(q.statisticsMinutes));
    case 13:
        q.hasFlush = true;
        return Taken(r.U16(q.flushSeconds));
    case 58:
        if (!r.U16(v16))
            return -1;
        q.configFlags = uint16_t(q.configFlags | v16);
        return 1;
    case 86:
        q.hasLogLevel = true;
        return Taken(r.U8(q.logLevel));
    case 87: return Taken(r.U8(v8));
    default: return 0;
    }
}
} // namespace

bool CRequestLocateService::ParseResponse()
{
    // The server time must occur exactly once: count it on a first look at the fields.
    struct Ctx {
        uint32_t timeCount = 0;
    } ctx;
    auto field = [](CRequestObject& request, uint8_t tag, VastaReader& r, void* c) -> int {
        if (tag == 59)
            ++static_cast<Ctx*>(c)->timeCount;
        return LocateField(request, tag, r, nullptr);
    };
    if (!ParseBlock(202, false, field, &ctx, nullptr))
        return false;
    return ctx.timeCount == 1;
}

// ---- open session ----

CRequestOpenSession::~CRequestOpenSession()
{
    for (uint32_t i = 0; i < zoneNames.Size(); ++i)
        VastaFree(zoneNames[i]);
}

uint32_t CRequestOpenSession::Build(CRequestOpenSession** out, CRequestBuilder* owner, const char* sku,
                                    const char* version, uint8_t sessionType, const char* guid, bool hardwareId,
                                    const uint8_t* keyBlob, size_t keyBlobLength)
{
    if (owner == nullptr || !VastaTextValid(sku) || !VastaTextValid(version))
        return 1100;
    uint32_t code = 0;
    CRequestOpenSession* r = Make<CRequestOpenSession>(owner, 512, 512, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    // Every open-session body makes a new key: the HMAC key of the session's signed messages.
    char key[33] = {};
    if (!VastaMakeSessionKey(key))
        key[0] = '\0';
    std::memcpy(Process().sessionKey, key, sizeof key);
    bool ok = r->PutString(61, sku) && r->PutString(62, version) && r->PutU8(60, sessionType) && r->PutU8(24, 0) &&
              r->PutU8(27, 1);
    if (ok && sessionType == 2 && VastaTextValid(guid))
        ok = r->PutString(28, guid);
    uint8_t token[512];
    size_t tokenLength = key[0] != '\0' ? VastaEncryptToken(keyBlob, keyBlobLength, reinterpret_cast<uint8_t*>(key),
                                                            std::strlen(key), token, sizeof token)
                                        : 0;
    if (ok && tokenLength > 0)
        ok = r->PutBlob(69, token, uint16_t(tokenLength));
    else if (ok)
        VastaLog(1, r->GetName(), "Encryption failed");
    char hw[33];
    if (ok && hardwareId && VastaHashedHardwareId(hw))
        ok = r->PutString(29, hw);
    if (ok)
        ok = r->PutString(22, "3.5.1.32");
    if (!ok)
        return Drop(r, 101);
    return Done(r, out, true, true);
}

bool CRequestOpenSession::ParseResponse()
{
    struct Ctx {
        uint32_t ids = 0;
    } ctx;
    auto field = [](CRequestObject& request, uint8_t tag, VastaReader& r, void* c) -> int {
        auto& q = static_cast<CRequestOpenSession&>(request);
        Ctx& x = *static_cast<Ctx*>(c);
        if (tag == 42) {
            ++x.ids;
            return Taken(r.U64(q.playerId));
        }
        if (tag == 43) {
            ++x.ids;
            return Taken(r.U64(q.sessionId));
        }
        if (tag == 71) {
            char* text = nullptr;
            if (!r.String(text))
                return -1;
            if (!q.zoneNames.Push(text)) {
                VastaFree(text);
                return -1;
            }
            return 1;
        }
        return 0;
    };
    uint32_t signatures = 0;
    if (!ParseBlock(204, true, field, &ctx, &signatures))
        return false;
    return ctx.ids + signatures == 3;
}

// ---- zones ----

uint32_t CRequestZone::Write(CRequestZone* r, const char* zone, uint32_t bytes, uint32_t ms, uint32_t downloads,
                             uint8_t)
{
    bool ok = r->PutString(71, zone) && r->PutU64(42, Process().playerId) && r->PutU64(43, Process().sessionId);
    if (ok && bytes != 0 && ms != 0 && downloads != 0)
        ok = r->PutU32(16, bytes) && r->PutU32(17, ms) && r->PutU16(18, uint16_t(downloads));
    return ok ? 0 : 101;
}

CRequestEnterZone::~CRequestEnterZone()
{
    for (uint32_t i = 0; i < elements.Size(); ++i) {
        VastaFree(elements[i].name);
        VastaFree(elements[i].assetIds);
    }
    for (uint32_t i = 0; i < assets.Size(); ++i)
        VastaFree(assets[i].url);
}

uint32_t CRequestEnterZone::Build(CRequestEnterZone** out, CRequestBuilder* owner, const char* zone, uint32_t bytes,
                                  uint32_t ms, uint32_t downloads)
{
    if (owner == nullptr || !VastaTextValid(zone))
        return 1100;
    uint32_t code = 0;
    CRequestEnterZone* r = Make<CRequestEnterZone>(owner, 256, 1024, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    if (Write(r, zone, bytes, ms, downloads, 205) != 0)
        return Drop(r, 101);
    return Done(r, out, true, true);
}

uint32_t CRequestExitZone::Build(CRequestExitZone** out, CRequestBuilder* owner, const char* zone, uint32_t bytes,
                                 uint32_t ms, uint32_t downloads)
{
    if (owner == nullptr || !VastaTextValid(zone))
        return 1100;
    uint32_t code = 0;
    CRequestExitZone* r = Make<CRequestExitZone>(owner, 256, 256, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    if (Write(r, zone, bytes, ms, downloads, 207) != 0)
        return Drop(r, 101);
    return Done(r, out, true, true);
}

bool CRequestExitZone::ParseResponse()
{
    uint32_t signatures = 0;
    return ParseBlock(208, true, nullptr, nullptr, &signatures) && signatures == 1;
}

namespace {

bool ParseElement(VastaReader& r, VastaInventoryElementInfo& e)
{
    uint32_t required = 0;
    bool ok = ReadFields(r, [&](uint8_t tag, VastaReader& f) -> int {
        switch (tag) {
        case 38: ++required; return Taken(f.U32(e.id));
        case 39:
            ++required;
            if (e.name != nullptr)
                return -1;
            return Taken(f.String(e.name));
        case 11: ++required; return Taken(f.U32(e.mediaType));
        case 40: ++required; return Taken(f.U16(e.rotationType));
        case 36: {
            ++required;
            uint16_t n = 0;
            if (e.assetIds != nullptr || !f.U16(n) || f.Left() < 4u * n)
                return -1;
            e.assetIds = static_cast<uint32_t*>(VastaAlloc(4u * n + 4u));
            if (e.assetIds == nullptr)
                return -1;
            for (uint16_t i = 0; i < n; ++i)
                f.U32(e.assetIds[i]);
            e.assetIdCount = n;
            return 1;
        }
        case 46: ++required; return Taken(f.U8(e.primarySize));
        case 8: return Taken(f.Float(e.angleThreshold));
        case 9: return Taken(f.Float(e.distanceThreshold));
        case 10: return Taken(f.U16(e.sizeThreshold));
        case 35: {
            float ignored = 0;
            return Taken(f.Float(ignored));
        }
        default: return 0;
        }
    });
    return ok && required == 6;
}

bool ParseAsset(VastaReader& r, VastaAssetInfo& a)
{
    uint32_t required = 0;
    bool ok = ReadFields(r, [&](uint8_t tag, VastaReader& f) -> int {
        switch (tag) {
        case 5: ++required; return Taken(f.U32(a.assetId));
        case 21: ++required; return Taken(f.U32(a.creativeId));
        case 11: ++required; return Taken(f.U32(a.mediaType));
        case 12:
            ++required;
            if (a.url != nullptr)
                return -1;
            return Taken(f.String(a.url));
        case 4: {
            ++required;
            const uint8_t* b = nullptr;
            uint16_t n = 0;
            if (!f.Blob(b, n) || n != 20)
                return -1;
            std::memcpy(a.hash, b, 20);
            return 1;
        }
        case 7: ++required; return Taken(f.U32(a.mediaSize));
        case 6: ++required; return Taken(f.U32(a.rotationDuration));
        case 2: ++required; return Taken(f.U64(a.expiration));
        case 8: return Taken(f.Float(a.angleThreshold));
        case 9: return Taken(f.Float(a.distanceThreshold));
        case 10: return Taken(f.U16(a.sizeThreshold));
        default: return 0;
        }
    });
    return ok && required == 8;
}

bool ParseOrder(VastaReader& r, CRequestEnterZone& q)
{
    VastaOrderInfo o;
    uint32_t required = 0, assets = 0;
    uint32_t orderIndex = q.orders.Size();
    bool ok = ReadFields(r, [&](uint8_t tag, VastaReader& f) -> int {
        switch (tag) {
        case 19: ++required; return Taken(f.U32(o.orderId));
        case 1: ++required; return Taken(f.U16(o.assetCount));
        case 3: return Taken(f.U32(o.frequencyCap));
        case 222: {
            VastaReader inner;
            VastaAssetInfo a;
            if (!f.SubBlock(inner))
                return -1;
            bool parsed = ParseAsset(inner, a);
            a.orderIndex = orderIndex;
            if (!parsed || !q.assets.Push(a)) {
                VastaFree(a.url);
                return -1;
            }
            ++assets;
            return 1;
        }
        default: return 0;
        }
    });
    return ok && required == 2 && assets == o.assetCount && q.orders.Push(o);
}

} // namespace

bool CRequestEnterZone::ParseResponse()
{
    struct Ctx {
        uint32_t counts = 0, elements = 0, orders = 0;
    } ctx;
    auto field = [](CRequestObject& request, uint8_t tag, VastaReader& r, void* c) -> int {
        auto& q = static_cast<CRequestEnterZone&>(request);
        Ctx& x = *static_cast<Ctx*>(c);
        switch (tag) {
        case 37: ++x.counts; return Taken(r.U16(q.elementCount));
        case 85: ++x.counts; return Taken(r.U16(q.orderCount));
        case 221: {
            VastaReader inner;
            VastaInventoryElementInfo e;
            if (!r.SubBlock(inner))
                return -1;
            if (!ParseElement(inner, e) || !q.elements.Push(e)) {
                VastaFree(e.name);
                VastaFree(e.assetIds);
                return -1;
            }
            ++x.elements;
            return 1;
        }
        case 227: {
            VastaReader inner;
            if (!r.SubBlock(inner) || !ParseOrder(inner, q))
                return -1;
            ++x.orders;
            return 1;
        }
        default: return 0;
        }
    };
    uint32_t signatures = 0;
    if (!ParseBlock(206, true, field, &ctx, &signatures))
        return false;
    return ctx.counts + signatures == 3 && ctx.elements == elementCount && ctx.orders == orderCount;
}

// ---- signature-only responses ----

bool CRequestSigned::ParseResponse()
{
    uint32_t signatures = 0;
    return ParseBlock(uint8_t(VastaRequestBlock(Type()) + 1), true, nullptr, nullptr, &signatures) && signatures == 1;
}

uint32_t CRequestCloseSession::Build(CRequestCloseSession** out, CRequestBuilder* owner)
{
    if (owner == nullptr)
        return 1100;
    uint32_t code = 0;
    CRequestCloseSession* r = Make<CRequestCloseSession>(owner, 256, 256, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    if (!r->PutU64(42, Process().playerId) || !r->PutU64(43, Process().sessionId))
        return Drop(r, 101);
    return Done(r, out, true, true);
}

uint32_t CRequestHeartbeat::Build(CRequestHeartbeat** out, CRequestBuilder* owner)
{
    if (owner == nullptr)
        return 1100;
    uint32_t code = 0;
    CRequestHeartbeat* r = Make<CRequestHeartbeat>(owner, 256, 256, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    if (!r->PutU64(42, Process().playerId) || !r->PutU64(43, Process().sessionId))
        return Drop(r, 101);
    return Done(r, out, true, true);
}

uint32_t CRequestStatistics::Build(CRequestStatistics** out, CRequestBuilder* owner, uint16_t removed,
                                   uint16_t loaded, uint16_t failed)
{
    if (owner == nullptr)
        return 1100;
    uint32_t code = 0;
    CRequestStatistics* r = Make<CRequestStatistics>(owner, 256, 256, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    if (!r->PutU64(43, Process().sessionId) || !r->PutU64(42, Process().playerId) || !r->PutU16(88, removed) ||
        !r->PutU16(89, loaded) || !r->PutU16(92, failed))
        return Drop(r, 101);
    return Done(r, out, true, true);
}

uint32_t CRequestPlayerUpdate::Build(CRequestPlayerUpdate** out, CRequestBuilder* owner)
{
    if (owner == nullptr)
        return 1100;
    uint32_t code = 0;
    CRequestPlayerUpdate* r = Make<CRequestPlayerUpdate>(owner, 512, 512, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    // No players lookup exists in this system, so no player entries are written.
    if (!r->PutU64(42, Process().playerId) || !r->PutU64(43, Process().sessionId))
        return Drop(r, 101);
    return Done(r, out, true, true);
}

// ---- impression update ----

uint32_t CRequestImpressionUpdate::Build(CRequestImpressionUpdate** out, CRequestBuilder* owner)
{
    if (owner == nullptr)
        return 1100;
    uint32_t code = 0;
    CRequestImpressionUpdate* r = Make<CRequestImpressionUpdate>(owner, 512, 512, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    if (!r->PutU64(43, Process().sessionId) || !r->PutU64(42, Process().playerId))
        return Drop(r, 101);
    *out = r;
    return 0;
}

bool CRequestImpressionUpdate::AddRecord(uint32_t mediaType, const VastaImpressionSample& s)
{
    if (mediaType >= 8192)
        return false;
    uint8_t inner[64];
    uint32_t n = 0;
    auto u8 = [&](uint8_t tag, uint8_t v) {
        inner[n++] = tag;
        inner[n++] = v;
    };
    auto u16 = [&](uint8_t tag, uint16_t v) {
        inner[n++] = tag;
        inner[n++] = uint8_t(v >> 8);
        inner[n++] = uint8_t(v);
    };
    auto u32 = [&](uint8_t tag, uint32_t v) {
        inner[n++] = tag;
        for (int i = 3; i >= 0; --i)
            inner[n++] = uint8_t(v >> (8 * i));
    };
    auto u64 = [&](uint8_t tag, uint64_t v) {
        inner[n++] = tag;
        for (int i = 7; i >= 0; --i)
            inner[n++] = uint8_t(v >> (8 * i));
    };
    auto f32 = [&](uint8_t tag, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(tag, bits);
    };
    u8(54, s.kind);
    u32(38, s.elementId);
    u32(21, s.creativeId);
    u32(50, s.totalMs);
    u64(51, s.firstSample);
    u64(52, s.lastSample);
    if (mediaType < 2048) {
        u16(53, s.averageSize);
        f32(48, s.averageAngle);
    } else if (mediaType < 4096) {
        f32(49, s.averageFalloff);
    } else {
        u16(53, s.averageSize);
    }
    u16(70, s.transitions);
    if (!PutSubBlock(223, inner, n, n))
        return false;
    ++m_records;
    return true;
}

uint32_t CRequestImpressionUpdate::Close()
{
    if (Status() != RequestStatus::kBuilding)
        return SetError(1102);
    if (!PutU16(33, m_records) || !PutU16(41, 0) || !Finish(211, true, true))
        return SetError(101);
    SetStatus(RequestStatus::kReady);
    return 0;
}

// ---- media download ----

CRequestDownloadBinary::~CRequestDownloadBinary() { VastaFree(m_url); }

uint32_t CRequestDownloadBinary::Build(CRequestDownloadBinary** out, CRequestBuilder* owner, const char* url,
                                       const uint8_t hash[20], uint32_t mediaSize)
{
    if (owner == nullptr || !VastaTextValid(url) || hash == nullptr)
        return 100;
    uint32_t code = 0;
    CRequestDownloadBinary* r = Make<CRequestDownloadBinary>(owner, 256, mediaSize, &code);
    if (r == nullptr)
        return code != 0 ? 1103 : 101;
    r->m_url = VastaStrDup(url, 1024);
    if (r->m_url == nullptr) {
        VastaLog(1, r->GetName(), "Could not allocate buffer to store request URL");
        return Drop(r, 101);
    }
    std::memcpy(r->m_hash, hash, 20);
    r->m_mediaSize = mediaSize;
    r->SetStatus(RequestStatus::kReady);
    *out = r;
    return 0;
}

bool CRequestDownloadBinary::ParseResponse()
{
    if (Length() != m_mediaSize) {
        VastaLog(1, GetName(), "Expected size(%d) does not match actual size(%d)", int(m_mediaSize), int(Length()));
        return false;
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(Data(), Length(), digest, &n, EVP_sha1(), nullptr) != 1 || n != 20) {
        VastaLog(1, GetName(), "Failed to calculate hash value");
        return false;
    }
    if (std::memcmp(digest, m_hash, 20) != 0) {
        VastaLog(1, GetName(), "Expected Hash does not match actual Hash");
        return false;
    }
    return true;
}

} // namespace VastaAdClient3
