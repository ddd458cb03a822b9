#pragma once
// Ad objects: one advertising place of a zone (a texture, a video screen, a sound, a model) as the
// service's inventory element describes it. The game shows ads through subscribers, which decide
// on downloads, receive the media and hand in a measurement every frame; the object chooses the
// asset to show, has it downloaded or loaded from the cache, delivers it, rotates between assets
// and turns the measurements into view and impression records that the zone reports. A dynamic
// object gives every subscriber a child object of its own.
#include "packages/adclient/RequestObject.h"

#include <cstdint>

namespace VastaAdClient3 {

class CVastaZoneManager;
class CVastaAsset;
class CVastaAdObject;
struct VastaInventoryElementInfo;

// What a subscriber hands in each frame (always copied whole).
struct VastaMeasurement {
    uint32_t sizeUnit = 0;  // 0 length in pixels, 1 area in pixels, other: taken as it is
    uint32_t angleUnit = 0; // 0 cosine, 1 radians, 2 degrees, other: taken as it is
    uint8_t visible = 0;
    uint16_t viewWidth = 0;
    uint16_t viewHeight = 0;
    uint32_t size = 0;
    float angle = 0.0f;
    uint8_t audible = 0;
    float falloff = 0.0f;
};

namespace MeasureResult {
constexpr uint32_t kCounted = 2, kSeen = 1, kNotSeen = 3;
}

class XVastaAdClientSubscriber {
public:
    // Joins the client's current zone: its object of this name, or the zone's pending list.
    explicit XVastaAdClientSubscriber(const char* name);
    virtual ~XVastaAdClientSubscriber();
    XVastaAdClientSubscriber(const XVastaAdClientSubscriber&) = delete;
    XVastaAdClientSubscriber& operator=(const XVastaAdClientSubscriber&) = delete;

    // True for a nonzero id; 0 sets error 500 and answers false.
    virtual bool ShouldDownload(uint32_t id);
    // The default keeps nothing (it writes no file) and answers true.
    virtual bool MediaDownloadComplete(const uint8_t* bytes, uint32_t size, uint32_t mediaType, uint32_t assetId);
    virtual void Tick() {}

    void SetMeasurement(const VastaMeasurement& record) { m_pending = record; }
    const VastaMeasurement& TakeMeasurement(bool clear);
    const VastaMeasurement& Latest() const { return m_latest; }

    const char* GetName() const { return m_name != nullptr ? m_name : ""; }
    uint32_t GetLastError() const { return m_lastError; }
    void SetError(uint32_t code) { m_lastError = code; }
    CVastaAdObject* Owner() const { return m_owner; }
    void SetOwner(CVastaAdObject* owner) { m_owner = owner; }
    uint32_t CountsFlag() const { return m_counts; }
    void SetCountsFlag(uint32_t v) { m_counts = v; }
    uint32_t Result() const { return m_result; }
    void SetResult(uint32_t r) { m_result = r; }
    CVastaZoneManager* PendingZone() const { return m_pendingZone; }
    void SetPendingZone(CVastaZoneManager* zone) { m_pendingZone = zone; }

private:
    char* m_name = nullptr;
    CVastaAdObject* m_owner = nullptr;
    uint32_t m_lastError = 0;
    uint32_t m_counts = 0;
    VastaMeasurement m_pending{};
    VastaMeasurement m_latest{};
    uint32_t m_result = MeasureResult::kNotSeen;
    CVastaZoneManager* m_pendingZone = nullptr;
};

class CVastaRecordImpression : public CVastaBaseObject {
public:
    explicit CVastaRecordImpression(uint32_t kind) : CVastaBaseObject("CVastaRecordImpression"), kind(kind) {}
    void Reset()
    {
        uint32_t k = kind;
        sizeSum = 0;
        sizeCount = 0;
        angleSum = 0;
        angleCount = 0;
        falloffSum = 0;
        falloffCount = 0;
        currentDuration = totalDuration = sessionDuration = 0;
        firstSample = lastSample = previousSample = 0;
        transitions = 0;
        kind = k;
    }
    uint32_t kind;
    uint32_t sizeSum = 0;
    uint16_t sizeCount = 0;
    float angleSum = 0.0f;
    uint16_t angleCount = 0;
    float falloffSum = 0.0f;
    uint16_t falloffCount = 0;
    uint32_t currentDuration = 0, totalDuration = 0, sessionDuration = 0;
    uint64_t firstSample = 0, lastSample = 0, previousSample = 0;
    uint16_t transitions = 0;
};

class CVastaRecord : public CVastaBaseObject {
public:
    CVastaRecord(uint32_t creativeId, uint32_t key, CVastaAsset* asset)
        : CVastaBaseObject("CVastaRecord"), creativeId(creativeId), key(key), asset(asset)
    {
    }
    uint32_t creativeId;
    uint32_t key;
    CVastaAsset* asset;
    CVastaRecordImpression view{2};
    CVastaRecordImpression impression{1};
    CVastaRecordImpression* current = nullptr;
};

class CVastaAdObject : public CVastaBaseObject {
public:
    enum Class : uint32_t { kTexture, kVideo, kAudio, kModel };
    // Makes the object of the inventory element's class (null for the codes 1024, 2048, 4096 or
    // when no memory can be had).
    static CVastaAdObject* Create(const VastaInventoryElementInfo& element, CVastaZoneManager* zone);
    CVastaAdObject(Class cls, const char* name, CVastaZoneManager* zone);
    ~CVastaAdObject() override;

    void Attach();
    bool ExpireAsset(uint32_t assetId);
    uint32_t Tick();
    void EndView();
    void Suspend();
    void Resume();
    uint32_t AddSubscriber(XVastaAdClientSubscriber* subscriber);
    uint32_t RemoveSubscriber(XVastaAdClientSubscriber* subscriber);
    uint32_t NextAssetId();

    uint32_t AssetIDAdd(uint32_t id);
    uint32_t AssetIDRemove(uint32_t id);

    const char* Name() const { return GetName(); }
    uint32_t ElementId() const { return m_elementId; }
    uint32_t ViewType() const { return m_viewType; }
    CVastaAsset* CurrentAsset() const { return m_current; }
    CVastaAsset* NextAsset() const { return m_next; }
    CVastaRecord* Record() const { return m_record; }
    uint32_t AssetIdCount() const { return m_assetIds.Size(); }
    uint32_t AssetIdAt(uint32_t i) const { return m_assetIds[i]; }
    uint32_t SubscriberCount() const { return m_subscribers.Count(); }
    CVastaZoneManager* Zone() const { return m_zone; }
    bool Dynamic() const { return m_dynamic; }
    uint32_t ChildCount() const { return m_children.Count(); }
    CVastaAdObject* Child(uint32_t i) const { return m_children.Get(i); }
    Class ObjectClass() const { return m_class; }

    // The measurement of one subscriber against the best so far (exposed for the measure's tests).
    bool Measure(XVastaAdClientSubscriber* subscriber, VastaMeasurement& best);

    // Set up from the inventory element.
    uint16_t rotationType = 1;
    uint16_t primarySize = 0;
    uint16_t sizeThreshold = 95;
    float angleThreshold = 0.573576f;
    float distanceThreshold = 0.5f;

    void SetElementId(uint32_t id) { m_elementId = id; }
    void MakeDynamic() { m_dynamic = true; }

private:
    void Choose();
    void DownloadStep();
    void Deliver();
    void Rotate();
    void RotationCheck();
    void MeasurementPass(bool final);
    void SetViewType(uint32_t type);
    void Accumulate(const VastaMeasurement& best);
    void SelectRecord(bool forceDefault);
    void UseDefaultRecord();
    void Thresholds(uint16_t* size, float* angle, float* distance) const;
    bool UpdateViewScale(uint16_t width, uint16_t height);
    CVastaAdObject* MakeChild(XVastaAdClientSubscriber* subscriber);

    Class m_class;
    CVastaZoneManager* m_zone;
    VastaList<XVastaAdClientSubscriber> m_subscribers;
    CVastaAsset* m_current = nullptr;
    CVastaAsset* m_next = nullptr;
    CVastaAdObject* m_parent = nullptr;
    uint32_t m_viewType = 0;
    CVastaRecord* m_record = nullptr;
    uint8_t m_suspended = 0;
    uint8_t m_delivered = 0;
    uint32_t m_elementId = 0;
    VastaArray<uint32_t> m_assetIds;
    // Texture view scale.
    uint16_t m_scaleWidth = 0;
    float m_scale = 1.0f;
    uint32_t m_diagonalLimit = 1280;
    // Dynamic objects.
    bool m_dynamic = false;
    uint32_t m_lastGiven = 0;
    uint16_t m_rotationCounter = 0;
    VastaList<CVastaAdObject> m_children;
};

// The default file extension of a media type code.
const char* VastaMediaExtension(uint32_t mediaType);

} // namespace VastaAdClient3
