#pragma once
// The ten request kinds of the advertising protocol: their builders (which write the request body
// and leave the request ready to submit) and their response parsers (which check the response as
// a whole and keep its values for the owner).
#include "packages/adclient/RequestObject.h"

#include <cstdint>

namespace VastaAdClient3 {

struct CAddressIndexPair {
    uint32_t index;
    char* host; // owned by the list holder
};
struct CPortIndexPair {
    uint16_t port;
    uint32_t index;
};

class CRequestLocateService : public CRequestObject {
public:
    CRequestLocateService() : CRequestObject("RequestLocateService", RequestType::kLocateService) {}
    ~CRequestLocateService() override;
    static uint32_t Build(CRequestLocateService** out, CRequestBuilder* owner, const char* sku, const char* version);
    bool ParseResponse() override;

    uint64_t serverTime = 0;
    uint16_t configFlags = 0;
    uint16_t flushSeconds = 0;
    uint8_t heartbeatMinutes = 0, statisticsMinutes = 0, logLevel = 0;
    bool hasFlush = false, hasHeartbeat = false, hasStatistics = false, hasLogLevel = false;
    VastaArray<CAddressIndexPair> hosts;
    VastaArray<CPortIndexPair> ports;
};

class CRequestOpenSession : public CRequestObject {
public:
    CRequestOpenSession() : CRequestObject("RequestOpenSession", RequestType::kOpenSession) {}
    ~CRequestOpenSession() override;
    // Makes a new session key; the token is left out when the key blob cannot encrypt it.
    static uint32_t Build(CRequestOpenSession** out, CRequestBuilder* owner, const char* sku, const char* version,
                          uint8_t sessionType, const char* guid, bool hardwareId, const uint8_t* keyBlob,
                          size_t keyBlobLength);
    bool ParseResponse() override;

    uint64_t playerId = 0, sessionId = 0;
    VastaArray<char*> zoneNames; // owned
};

class CRequestZone : public CRequestObject {
public:
    using CRequestObject::CRequestObject;
    static uint32_t Write(CRequestZone* request, const char* zone, uint32_t bytes, uint32_t ms, uint32_t downloads,
                          uint8_t block);
};

struct VastaInventoryElementInfo {
    uint32_t id = 0;
    char* name = nullptr; // owned by the response
    uint32_t mediaType = 0;
    uint16_t rotationType = 0;
    uint32_t* assetIds = nullptr; // owned by the response
    uint16_t assetIdCount = 0;
    uint8_t primarySize = 0;
    float angleThreshold = 0.573576f;
    float distanceThreshold = 0.5f;
    uint16_t sizeThreshold = 95;
};
struct VastaAssetInfo {
    uint32_t assetId = 0, creativeId = 0, mediaType = 0;
    char* url = nullptr; // owned by the response
    uint8_t hash[20] = {};
    uint32_t mediaSize = 0, rotationDuration = 0;
    uint64_t expiration = 0;
    float angleThreshold = 0.573576f;
    float distanceThreshold = 1.0f;
    uint16_t sizeThreshold = 95;
    uint32_t orderIndex = 0; // the order it arrived in
};
struct VastaOrderInfo {
    uint32_t orderId = 0;
    uint16_t assetCount = 0;
    uint32_t frequencyCap = 0;
};

class CRequestEnterZone : public CRequestZone {
public:
    CRequestEnterZone() : CRequestZone("RequestEnterZone", RequestType::kEnterZone) {}
    ~CRequestEnterZone() override;
    static uint32_t Build(CRequestEnterZone** out, CRequestBuilder* owner, const char* zone, uint32_t bytes,
                          uint32_t ms, uint32_t downloads);
    bool ParseResponse() override;

    uint16_t elementCount = 0, orderCount = 0;
    VastaArray<VastaInventoryElementInfo> elements;
    VastaArray<VastaAssetInfo> assets;
    VastaArray<VastaOrderInfo> orders;
};

class CRequestExitZone : public CRequestZone {
public:
    CRequestExitZone() : CRequestZone("RequestExitZone", RequestType::kExitZone) {}
    static uint32_t Build(CRequestExitZone** out, CRequestBuilder* owner, const char* zone, uint32_t bytes,
                          uint32_t ms, uint32_t downloads);
    bool ParseResponse() override;
};

// Requests whose response carries only the signature.
class CRequestSigned : public CRequestObject {
public:
    using CRequestObject::CRequestObject;
    bool ParseResponse() override;
};

class CRequestCloseSession : public CRequestSigned {
public:
    CRequestCloseSession() : CRequestSigned("RequestCloseSession", RequestType::kCloseSession) {}
    static uint32_t Build(CRequestCloseSession** out, CRequestBuilder* owner);
};
class CRequestHeartbeat : public CRequestSigned {
public:
    CRequestHeartbeat() : CRequestSigned("RequestHeartbeat", RequestType::kHeartbeat) {}
    static uint32_t Build(CRequestHeartbeat** out, CRequestBuilder* owner);
};
class CRequestStatistics : public CRequestSigned {
public:
    CRequestStatistics() : CRequestSigned("RequestStatistics", RequestType::kStatistics) {}
    static uint32_t Build(CRequestStatistics** out, CRequestBuilder* owner, uint16_t removed, uint16_t loaded,
                          uint16_t failed);
};
class CRequestPlayerUpdate : public CRequestSigned {
public:
    CRequestPlayerUpdate() : CRequestSigned("RequestPlayerUpdate", RequestType::kPlayerUpdate) {}
    static uint32_t Build(CRequestPlayerUpdate** out, CRequestBuilder* owner);
};

// One impression sub-record as the zone reports it.
struct VastaImpressionSample {
    uint8_t kind = 0; // 2 view, 1 impression
    uint32_t elementId = 0, creativeId = 0, totalMs = 0;
    uint64_t firstSample = 0, lastSample = 0;
    uint16_t averageSize = 0;
    float averageAngle = 0.0f;   // textures and video
    float averageFalloff = 0.0f; // audio
    uint16_t transitions = 0;
};

class CRequestImpressionUpdate : public CRequestSigned {
public:
    CRequestImpressionUpdate() : CRequestSigned("RequestImpressionUpdate", RequestType::kImpressionUpdate) {}
    // Writes the session and player ids; the request stays in status 1 while records are added.
    static uint32_t Build(CRequestImpressionUpdate** out, CRequestBuilder* owner);
    // The sub-block form follows the media type; false (nothing written) from 8192 up.
    bool AddRecord(uint32_t mediaType, const VastaImpressionSample& sample);
    // Counts, time stamp, signature; status 2.
    uint32_t Close();
    uint16_t RecordCount() const { return m_records; }

private:
    uint16_t m_records = 0;
};

class CRequestDownloadBinary : public CRequestObject {
public:
    CRequestDownloadBinary() : CRequestObject("RequestDownloadBinary", RequestType::kDownloadBinary) {}
    ~CRequestDownloadBinary() override;
    static uint32_t Build(CRequestDownloadBinary** out, CRequestBuilder* owner, const char* url,
                          const uint8_t hash[20], uint32_t mediaSize);
    bool ParseResponse() override;
    const char* GetPath() const override { return m_url != nullptr ? m_url : ""; }
    uint32_t MediaSize() const { return m_mediaSize; }

private:
    char* m_url = nullptr;
    uint8_t m_hash[20] = {};
    uint32_t m_mediaSize = 0;
};

// The block id a request of the type is written with (its response is one more); 0 for a download.
uint8_t VastaRequestBlock(uint32_t type);

} // namespace VastaAdClient3
