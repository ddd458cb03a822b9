#pragma once
// A zone of the game with its advertising inventory: its ad objects, its orders and their assets
// (creatives), the subscribers waiting for an object of their name, the enter and exit exchanges
// and the impression report. An asset is one creative with its thresholds and expiration, its
// media download and cache use, and its impression records; an order groups assets and carries
// the frequency cap.
#include "packages/adclient/Requests.h"
#include "packages/adclient/VastaAdObject.h"

#include <cstdint>

namespace VastaAdClient3 {

class CVastaOrder : public CVastaBaseObject {
public:
    CVastaOrder(uint32_t id, uint32_t cap) : CVastaBaseObject("CVastaOrder"), orderId(id), frequencyCap(cap) {}
    uint32_t orderId;
    uint32_t frequencyCap;
    uint32_t sinceDelivery = 0;
    uint32_t totalImpression = 0;
};

namespace AssetState {
constexpr int32_t kCreated = 1, kDownloading = 19, kMediaPresent = 20, kDownloadFailed = 22, kFailed = 0;
}

class CVastaAsset : public CRequestBuilder {
public:
    // The default asset (id 0, creative 0, nothing else).
    CVastaAsset();
    CVastaAsset(const VastaAssetInfo& info, CVastaOrder* order);
    ~CVastaAsset() override;

    uint32_t Download();
    void ReleaseMedia(bool force);
    bool LoadFromCache();
    CVastaRecord* RecordFind(uint32_t key);
    CVastaRecord* RecordCreate(uint32_t key);
    uint32_t ReportRecords(CRequestImpressionUpdate* request);
    void OnRequestComplete(CRequestObject* request) override;
    void OnRequestFailed(CRequestObject* request, uint32_t code) override;

    CVastaOrder* order = nullptr;
    uint32_t assetId = 0, creativeId = 0, mediaType = 0, mediaSize = 0, rotationDuration = 0;
    uint64_t expiration = 0;
    uint16_t sizeThreshold = 95;
    float angleThreshold = 0.573576f;
    float distanceThreshold = 1.0f;
    uint32_t references = 0;
    char* url = nullptr;
    uint8_t hash[20] = {};
    uint8_t* media = nullptr;
    uint32_t mediaLength = 0;
    VastaList<CVastaRecord> records;
};

namespace ZoneState {
constexpr int32_t kCreated = 1, kEnterSent = 15, kEntered = 2, kExitRequested = 17, kExitSent = 16, kExited = 4,
                  kFailed = 0;
}

class CVastaZoneManager : public CRequestBuilder {
public:
    CVastaZoneManager(const char* name, bool confirmed);
    ~CVastaZoneManager() override;

    uint32_t AddPendingSubscriber(XVastaAdClientSubscriber* subscriber);
    uint32_t RemovePendingSubscriber(XVastaAdClientSubscriber* subscriber);
    CVastaAdObject* FindAdObject(const char* name);
    CVastaAsset* FindAsset(uint32_t assetId);
    CVastaAsset* DefaultAsset() { return m_assets.Get(0); }
    uint32_t AttachPending(CVastaAdObject* object, const char* name);
    void ExpireAssetOnAllObjects(uint32_t assetId);
    void ExpireOrder(uint32_t orderId);
    uint32_t Tick();
    uint32_t Flush();
    void Suspend();
    void Resume();
    void Clear();
    uint32_t CreateImpressionRequest();
    void OnRequestComplete(CRequestObject* request) override;
    void OnRequestFailed(CRequestObject* request, uint32_t code) override;

    const char* ZoneName() const { return m_zoneName != nullptr ? m_zoneName : ""; }
    bool Confirmed() const { return m_confirmed != 0; }
    void SetConfirmed() { m_confirmed = 1; }
    uint32_t AdObjectCount() const { return m_objects.Count(); }
    CVastaAdObject* AdObject(uint32_t i) const { return m_objects.Get(i); }
    uint32_t AssetCount() const { return m_assets.Count(); }
    CVastaAsset* Asset(uint32_t i) const { return m_assets.Get(i); }
    uint32_t OrderCount() const { return m_orders.Count(); }
    uint32_t PendingCount() const { return m_pending.Count(); }
    CRequestImpressionUpdate* ImpressionRequest() const { return m_impression; }
    // Takes the inventory of an enter-zone response (exposed for tests).
    void TakeInventory(CRequestEnterZone& response);

private:
    VastaList<XVastaAdClientSubscriber> m_pending;
    char* m_zoneName = nullptr;
    VastaList<CVastaAdObject> m_objects;
    VastaList<CVastaAsset> m_assets;
    VastaList<CVastaOrder> m_orders;
    CRequestImpressionUpdate* m_impression = nullptr;
    uint32_t m_confirmed = 0;
};

} // namespace VastaAdClient3
