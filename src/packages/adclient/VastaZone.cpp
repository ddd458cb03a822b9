/*
 * Holds the advertising inventory of one game zone and carries its traffic with the service. The
 * zone's Tick sends the enter request; the answer is turned into ad objects, orders and assets,
 * and from then on Tick passes to the objects. Each asset downloads its own media, counts who uses
 * it and gathers impression records, which Flush moves into the zone's one open impression
 * request. An exit request clears the inventory, and the client deletes the zone after the service
 * has answered. Requests come back through OnRequestComplete or OnRequestFailed of the object that
 * built them, and that object releases them.
 */
#include "packages/adclient/VastaZone.h"

#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaProcess.h"
#include "packages/adclient/XVastaAdClient.h"

#include <cstring>

namespace VastaAdClient3 {

// ---- asset ----

CVastaAsset::CVastaAsset() : CRequestBuilder("CVastaAsset") {}

// Copies the creative's description and checks it. A failed check records an error but the asset
// still exists, so Download repeats the checks that matter to it. The order pointer is borrowed
// from the zone's order list.
CVastaAsset::CVastaAsset(const VastaAssetInfo& info, CVastaOrder* order) : CRequestBuilder("CVastaAsset"), order(order)
{
    assetId = info.assetId;
    creativeId = info.creativeId;
    mediaType = info.mediaType;
    mediaSize = info.mediaSize;
    rotationDuration = info.rotationDuration;
    expiration = info.expiration;
    sizeThreshold = info.sizeThreshold;
    angleThreshold = info.angleThreshold;
    distanceThreshold = info.distanceThreshold;
    std::memcpy(hash, info.hash, 20);
    // A missing url is accepted here and caught by the text check below. A failed copy ends the
    // constructor in state 0, before any other check can replace error 101.
    if (info.url != nullptr) {
        url = VastaStrDup(info.url, 512);
        if (url == nullptr) {
            SetError(101);
            SetState(0);
            return;
        }
    }
    // Creative id 0 skips the checks. Otherwise the first failing test decides the error: an asset
    // with media size 0 and no url reports 605, not 603.
    if (creativeId != 0) {
        static const uint8_t zero[20] = {};
        if (assetId == 0)
            SetError(600);
        else if (mediaSize == 0)
            SetError(605);
        else if (rotationDuration == 0 || expiration == 0)
            SetError(606);
        else if (!VastaTextValid(url)) {
            SetError(603);
            VastaLog(1, GetName(), "INVALID URL for Asset ID: %d", int(assetId));
        } else if (std::memcmp(hash, zero, 20) == 0) {
            SetError(604);
            VastaLog(1, GetName(), "INVALID Hash for Asset ID: %d", int(assetId));
        }
    }
}

// The asset owns its records, media and url. The order belongs to the zone and is left alone.
CVastaAsset::~CVastaAsset()
{
    records.ForEach([](CVastaRecord* r) { VastaDelete(r); });
    records.Clear();
    VastaFree(media);
    VastaFree(url);
}

// Gives back one reference and frees the media when none is left, or at once when forced. With two
// users the first call leaves the media in place and the second frees it. The count stops at 0, so
// a surplus call cannot wrap it around.
void CVastaAsset::ReleaseMedia(bool force)
{
    if (references > 0)
        --references;
    if (force || references == 0) {
        VastaFree(media);
        media = nullptr;
        mediaLength = 0;
        // Just the media-present state goes back to created; a running or failed download keeps
        // its state.
        if (GetState() == AssetState::kMediaPresent)
            SetState(AssetState::kCreated);
    }
}

// Replaces the media with the cached copy of this creative, asking for the expected size and hash.
// One reference is given back first and none is taken for the loaded bytes.
bool CVastaAsset::LoadFromCache()
{
    ReleaseMedia(false);
    CVastaCacheSystem* sys = CVastaCacheSystem::Instance();
    uint8_t* bytes = sys != nullptr ? sys->Cache().Load(creativeId, mediaSize, hash) : nullptr;
    if (bytes == nullptr) {
        VastaLog(2, GetName(), "Failed to Load File from cache");
        return false;
    }
    // Media that other references kept alive through ReleaseMedia is still here and must be freed
    // before the pointer is replaced.
    VastaFree(media);
    media = bytes;
    mediaLength = mediaSize;
    SetState(AssetState::kMediaPresent);
    return true;
}

// Starts the media download or joins one already under way. Both ways return 0 and add a
// reference, which ReleaseMedia gives back; an error return adds none.
uint32_t CVastaAsset::Download()
{
    VastaLog(4, GetName(), "Request Download Binary ID: %d Crex: %d", int(assetId), int(creativeId));
    // A second caller does not send another request. Its state depends on whether the bytes have
    // already arrived.
    if (GetState() == AssetState::kDownloading || media != nullptr || references > 0) {
        VastaLog(4, GetName(), "Asset is already downloading: %s", url != nullptr ? url : "");
        ++references;
        SetState(media != nullptr ? AssetState::kMediaPresent : AssetState::kDownloading);
        return 0;
    }
    // The default asset ends here with 605, since its media size is 0.
    if (mediaSize == 0)
        return SetError(605);
    if (!VastaTextValid(url))
        return SetError(603);
    static const uint8_t zero[20] = {};
    if (std::memcmp(hash, zero, 20) == 0)
        return SetError(604);
    CRequestDownloadBinary* r = nullptr;
    uint32_t code = CRequestDownloadBinary::Build(&r, this, url, hash, mediaSize);
    if (code == 0)
        code = r->Submit();
    if (code != 0) {
        if (code == 101)
            VastaLog(1, GetName(), "ALLOCATION Failed for CRequestDownloadBinary.  Asset: %d", int(assetId));
        SetState(AssetState::kFailed);
        return SetError(code);
    }
    // Counted after Submit has succeeded, so a request that could not be sent leaves no reference
    // behind.
    ++references;
    SetState(AssetState::kDownloading);
    return 0;
}

// Takes the downloaded bytes over from the request, so the asset frees them later. TakeBuffer has
// to come before ReleaseRequest.
void CVastaAsset::OnRequestComplete(CRequestObject* request)
{
    if (request->Type() == RequestType::kDownloadBinary) {
        uint32_t elapsed = uint32_t(request->Time());
        uint32_t length = 0;
        uint8_t* bytes = request->TakeBuffer(&length);
        if (bytes != nullptr && length > 0) {
            VastaFree(media);
            media = bytes;
            mediaLength = length;
            SetState(AssetState::kMediaPresent);
            VastaLog(4, GetName(), "ASSET SUCCESS: %s", url != nullptr ? url : "");
            // Size and time feed the client's download counters, whose totals go out with the
            // zone's enter and exit requests.
            if (XVastaAdClient::Instance() != nullptr)
                XVastaAdClient::Instance()->DownloadCounters().Add(length, elapsed);
        } else {
            // An empty answer counts as a failed download with error 607, even when a buffer came
            // with it.
            VastaFree(bytes);
            SetState(AssetState::kDownloadFailed);
            SetError(607);
            VastaLog(1, GetName(), "Invalid Size: %d", int(length));
        }
    }
    ReleaseRequest(request);
}

// Gives back a reference taken by Download. With no reference and no media left, the failed state
// does not stop a later Download from trying again.
void CVastaAsset::OnRequestFailed(CRequestObject* request, uint32_t)
{
    SetError(602);
    SetState(AssetState::kDownloadFailed);
    VastaLog(1, GetName(), "Asset Failed To Download: %s", url != nullptr ? url : "");
    if (references > 0)
        --references;
    ReleaseRequest(request);
}

// The new record belongs to the asset's list. If the list cannot take it, it is deleted here and
// the caller gets null.
CVastaRecord* CVastaAsset::RecordCreate(uint32_t key)
{
    CVastaRecord* r = VastaNew<CVastaRecord>(creativeId, key, this);
    if (r == nullptr || !records.Add(r)) {
        VastaDelete(r);
        VastaLog(1, GetName(), "ALLOCATION Failed for CVastaRecord in RecordCreate");
        return nullptr;
    }
    return r;
}

// Finds the record for the key or makes one, so null means that creating it failed. A record found
// again starts with both current durations at 0, while its totals stay.
CVastaRecord* CVastaAsset::RecordFind(uint32_t key)
{
    CVastaRecord* found = nullptr;
    records.ForEach([&](CVastaRecord* r) {
        // The walk goes on after a match; the null test keeps the first one.
        if (found == nullptr && r->key == key)
            found = r;
    });
    if (found != nullptr) {
        found->view.currentDuration = 0;
        found->impression.currentDuration = 0;
        return found;
    }
    return RecordCreate(key);
}

// Turns the gathered records into samples in the request and then empties them. Without a client,
// a current zone or a request it returns an error before touching any record. Having nothing to
// write still returns 0.
uint32_t CVastaAsset::ReportRecords(CRequestImpressionUpdate* request)
{
    XVastaAdClient* client = XVastaAdClient::Instance();
    if (client == nullptr || client->CurrentZone() == nullptr)
        return SetError(608);
    if (request == nullptr)
        return SetError(609);
    records.ForEach([&](CVastaRecord* rec) {
        for (CVastaRecordImpression* sub : {&rec->view, &rec->impression}) {
            // A part with no transitions or no time has nothing to report.
            if (sub->transitions == 0 || sub->totalDuration == 0)
                continue;
            // The media type range decides which measurement must exist: below 2048 the size sum,
            // 2048 to 4095 the falloff count, 4096 to 8191 the size sum again, and from 8192
            // nothing is written. Type 3000 with a size sum of 500 but no falloff samples is
            // skipped.
            bool write = mediaType < 2048 ? sub->sizeSum != 0 : mediaType < 4096 ? sub->falloffCount != 0
                                                             : mediaType < 8192 ? sub->sizeSum != 0
                                                                                : false;
            if (!write)
                continue;
            VastaImpressionSample s;
            s.kind = uint8_t(sub->kind);
            s.elementId = rec->key;
            s.creativeId = creativeId;
            s.totalMs = sub->totalDuration;
            s.firstSample = sub->firstSample;
            s.lastSample = sub->lastSample;
            // The averages guard against a count of 0. The size average is a whole number: a sum
            // of 1000 over 3 samples gives 333.
            s.averageSize = sub->sizeCount != 0 ? uint16_t(sub->sizeSum / sub->sizeCount) : 0;
            s.averageAngle = sub->angleCount != 0 ? sub->angleSum / float(sub->angleCount) : 0.0f;
            s.averageFalloff = sub->falloffCount != 0 ? sub->falloffSum / float(sub->falloffCount) : 0.0f;
            s.transitions = sub->transitions;
            request->AddRecord(mediaType, s);
        }
        // Both parts are emptied whether or not they were written, so a skipped part does not
        // carry over to the next report.
        rec->view.Reset();
        rec->impression.Reset();
    });
    return 0;
}

// ---- zone ----

CVastaZoneManager::CVastaZoneManager(const char* name, bool confirmed)
    : CRequestBuilder("CVastaZoneManager"), m_confirmed(confirmed ? 1 : 0)
{
    // A zone without a usable name still gets built, but in the failed state; ZoneName then
    // answers an empty string.
    if (!VastaTextValid(name)) {
        SetError(300);
        SetState(ZoneState::kFailed);
        return;
    }
    m_zoneName = VastaStrDup(name, 64);
    if (m_zoneName == nullptr) {
        SetError(101);
        SetState(ZoneState::kFailed);
        return;
    }
    VastaLog(3, GetName(), "*ADDED ZONE: %s", m_zoneName);
}

CVastaZoneManager::~CVastaZoneManager()
{
    Clear();
    VastaFree(m_zoneName);
}

// The subscriber's pending zone is set after the list has accepted it, so the back pointer and the
// list agree. RemovePendingSubscriber, AttachPending and Clear undo both.
uint32_t CVastaZoneManager::AddPendingSubscriber(XVastaAdClientSubscriber* s)
{
    if (s == nullptr)
        return SetError(500);
    if (!m_pending.Add(s))
        return SetError(101);
    s->SetPendingZone(this);
    return 0;
}

// Null and a subscriber that is not waiting here both answer 500.
uint32_t CVastaZoneManager::RemovePendingSubscriber(XVastaAdClientSubscriber* s)
{
    if (s == nullptr || !m_pending.RemoveElement(s))
        return SetError(500);
    s->SetPendingZone(nullptr);
    return 0;
}

// Null has two meanings: an invalid name also sets error 300, while a name that is not found sets
// no error.
CVastaAdObject* CVastaZoneManager::FindAdObject(const char* name)
{
    if (!VastaTextValid(name)) {
        SetError(300);
        return nullptr;
    }
    CVastaAdObject* found = nullptr;
    m_objects.ForEach([&](CVastaAdObject* o) {
        if (found == nullptr && VastaNameEquals(o->Name(), name))
            found = o;
    });
    return found;
}

// Default assets have id 0 and are added ahead of the response's assets, so a search for 0
// normally gives the default one.
CVastaAsset* CVastaZoneManager::FindAsset(uint32_t assetId)
{
    CVastaAsset* found = nullptr;
    m_assets.ForEach([&](CVastaAsset* a) {
        if (found == nullptr && a->assetId == assetId)
            found = a;
    });
    return found;
}

// Moves every waiting subscriber of this name to the object. No match is not an error. The walk
// removes the element it is visiting, so ForEach has to allow that.
uint32_t CVastaZoneManager::AttachPending(CVastaAdObject* object, const char* name)
{
    if (!VastaTextValid(name))
        return SetError(300);
    if (object == nullptr)
        return SetError(400);
    m_pending.ForEach([&](XVastaAdClientSubscriber* s) {
        if (VastaNameEquals(s->GetName(), name)) {
            // The subscriber leaves the waiting list and loses its pending zone before the object
            // gets it, so it is not registered in both places.
            m_pending.RemoveElement(s);
            s->SetPendingZone(nullptr);
            object->AddSubscriber(s);
        }
    });
    return 0;
}

void CVastaZoneManager::ExpireAssetOnAllObjects(uint32_t assetId)
{
    m_objects.ForEach([&](CVastaAdObject* o) { o->ExpireAsset(assetId); });
}

// An order is expired through its assets: each asset pointing to it is expired on all objects.
// Assets with id 0 or without an order are passed over.
void CVastaZoneManager::ExpireOrder(uint32_t orderId)
{
    m_assets.ForEach([&](CVastaAsset* a) {
        if (a->assetId != 0 && a->order != nullptr && a->order->orderId == orderId) {
            VastaLog(3, GetName(), "Order Expired: %d.  Expiring Asset: %d Crex: %d on All MAOs.", int(orderId),
                     int(a->assetId), int(a->creativeId));
            ExpireAssetOnAllObjects(a->assetId);
        }
    });
}

// Deletes the inventory, with assets going before the orders they point to. Subscribers are not
// owned, so they just lose their pending zone. The lists are emptied as well, which lets the
// destructor call this again after an exit.
void CVastaZoneManager::Clear()
{
    m_objects.ForEach([](CVastaAdObject* o) { VastaDelete(o); });
    m_objects.Clear();
    m_assets.ForEach([](CVastaAsset* a) { VastaDelete(a); });
    m_assets.Clear();
    m_orders.ForEach([](CVastaOrder* o) { VastaDelete(o); });
    m_orders.Clear();
    m_pending.ForEach([](XVastaAdClientSubscriber* s) { s->SetPendingZone(nullptr); });
    m_pending.Clear();
}

// Holds the zone's own requests and those of its assets, and suspends the objects; Resume undoes
// the same three parts.
void CVastaZoneManager::Suspend()
{
    HoldRequests();
    m_objects.ForEach([](CVastaAdObject* o) { o->Suspend(); });
    m_assets.ForEach([](CVastaAsset* a) { a->HoldRequests(); });
}

// Also called by EnterZone for a zone that already exists, not just after a Suspend.
void CVastaZoneManager::Resume()
{
    ReleaseHeldRequests();
    m_objects.ForEach([](CVastaAdObject* o) { o->Resume(); });
    m_assets.ForEach([](CVastaAsset* a) { a->ReleaseHeldRequests(); });
}

// Makes sure one impression request is open to collect records; an existing one is kept. Running
// out of memory fails the zone, while other build errors report 301 and leave it running.
uint32_t CVastaZoneManager::CreateImpressionRequest()
{
    if (m_impression != nullptr)
        return 0;
    XVastaAdClient* client = XVastaAdClient::Instance();
    if (client != nullptr && client->ShuttingDown()) {
        VastaLog(3, GetName(), "Shutting Down Client, no Need to Allocate CRequestImpressionUpdate");
        return SetError(301);
    }
    uint32_t code = CRequestImpressionUpdate::Build(&m_impression, this);
    if (code == 101) {
        SetState(ZoneState::kFailed);
        return SetError(101);
    }
    if (code != 0) {
        m_impression = nullptr;
        return SetError(301);
    }
    return 0;
}

// Builds the inventory from an enter response. Orders must come before assets, which point to
// them, and Attach runs last, when objects and assets are all in their lists.
void CVastaZoneManager::TakeInventory(CRequestEnterZone& response)
{
    for (uint32_t i = 0; i < response.elements.Size(); ++i) {
        CVastaAdObject* o = CVastaAdObject::Create(response.elements[i], this);
        if (o != nullptr && !m_objects.Add(o))
            VastaDelete(o);
    }
    // Assets name their order by its position in the response, not by its id, so this array keeps
    // the same positions, with null for a failed allocation.
    VastaArray<CVastaOrder*> orders;
    for (uint32_t i = 0; i < response.orders.Size(); ++i) {
        CVastaOrder* o = VastaNew<CVastaOrder>(response.orders[i].orderId, response.orders[i].frequencyCap);
        orders.Push(o);
        if (o != nullptr && !m_orders.Add(o))
            VastaDelete(o);
    }
    // Goes in ahead of the response's assets because DefaultAsset reads index 0.
    CVastaAsset* defaultAsset = VastaNew<CVastaAsset>();
    if (defaultAsset != nullptr && !m_assets.Add(defaultAsset))
        VastaDelete(defaultAsset);
    for (uint32_t i = 0; i < response.assets.Size(); ++i) {
        const VastaAssetInfo& info = response.assets[i];
        // With two orders, index 2 is out of range and the asset simply has no order.
        CVastaOrder* order = info.orderIndex < orders.Size() ? orders[info.orderIndex] : nullptr;
        CVastaAsset* a = VastaNew<CVastaAsset>(info, order);
        if (a != nullptr && !m_assets.Add(a))
            VastaDelete(a);
    }
    m_objects.ForEach([](CVastaAdObject* o) { o->Attach(); });
}

// Does the one step the zone's state calls for. The error is cleared first, so the answer tells
// about this tick alone. States that wait for an answer, and finished or failed ones, do nothing.
uint32_t CVastaZoneManager::Tick()
{
    ClearError();
    XVastaAdClient* client = XVastaAdClient::Instance();
    switch (GetState()) {
    case ZoneState::kCreated: {
        CRequestEnterZone* r = nullptr;
        CVastaBenchmark* c = client != nullptr ? &client->DownloadCounters() : nullptr;
        uint32_t code = CRequestEnterZone::Build(&r, this, m_zoneName, c ? c->Bytes() : 0, c ? c->Milliseconds() : 0,
                                                 c ? c->Count() : 0);
        if (code != 0) {
            VastaLog(1, GetName(), "Failed to Create Request for Enter Zone: %d", int(code));
            SetState(ZoneState::kFailed);
            return SetError(code);
        }
        code = r->Submit();
        if (code != 0) {
            VastaLog(1, GetName(), "Failed to Submit Request for Enter Zone: %d", int(code));
            // A request that was not submitted gets no callback to release it, so it is released
            // here.
            ReleaseRequest(r);
            SetState(ZoneState::kFailed);
            return SetError(code);
        }
        SetState(ZoneState::kEnterSent);
        if (client != nullptr)
            client->SetState(ClientState::kZoneEnterSent);
        break;
    }
    case ZoneState::kEntered: {
        uint32_t first = 0;
        m_objects.ForEach([&](CVastaAdObject* o) {
            uint32_t code = o->Tick();
            if (first == 0)
                first = code;
        });
        (void)first; // an object's trouble stays that object's
        break;
    }
    // The exit request is built before Clear, so a failed build leaves the inventory in place.
    // Once built, the inventory is gone even if Submit fails.
    case ZoneState::kExitRequested: {
        CRequestExitZone* r = nullptr;
        CVastaBenchmark* c = client != nullptr ? &client->DownloadCounters() : nullptr;
        uint32_t code = CRequestExitZone::Build(&r, this, m_zoneName, c ? c->Bytes() : 0, c ? c->Milliseconds() : 0,
                                                c ? c->Count() : 0);
        if (code != 0) {
            VastaLog(1, GetName(), "Failed to Create Request to Exit Zone");
            SetState(ZoneState::kFailed);
            return SetError(code == 101 ? 101 : 303);
        }
        Clear();
        if (r->Submit() != 0) {
            VastaLog(1, GetName(), "Failed to Submit Request to Exit Zone");
            ReleaseRequest(r);
            SetState(ZoneState::kFailed);
            return SetError(303);
        }
        SetState(ZoneState::kExitSent);
        break;
    }
    default: break;
    }
    return GetLastError();
}

// Moves the assets' records into the open request, ends the objects' views, sends the request and
// opens a fresh one. It returns 0 even when sending fails; an error comes back just when no
// request could be opened at the start.
uint32_t CVastaZoneManager::Flush()
{
    if (m_impression == nullptr) {
        uint32_t code = CreateImpressionRequest();
        if (code != 0)
            return code;
    }
    CRequestImpressionUpdate* request = m_impression;
    m_assets.ForEach([&](CVastaAsset* a) { a->ReportRecords(request); });
    m_objects.ForEach([](CVastaAdObject* o) { o->EndView(); });
    // Must be cleared before the last step, because CreateImpressionRequest does nothing while a
    // request is set.
    m_impression = nullptr;
    if (request->Close() != 0 || request->Submit() != 0)
        ReleaseRequest(request);
    CreateImpressionRequest();
    return 0;
}

void CVastaZoneManager::OnRequestComplete(CRequestObject* request)
{
    XVastaAdClient* client = XVastaAdClient::Instance();
    switch (request->Type()) {
    case RequestType::kEnterZone:
        // The inventory is read from the request's own arrays, so the request is released
        // afterwards. This case returns early to avoid a second release below.
        TakeInventory(*static_cast<CRequestEnterZone*>(request));
        ReleaseRequest(request);
        CreateImpressionRequest();
        SetState(ZoneState::kEntered);
        if (client != nullptr) {
            // Other client states are left alone, so a late answer does not pull a client that is
            // shutting down back into running.
            if (client->GetState() == ClientState::kSessionOpen || client->GetState() == ClientState::kZoneEnterSent)
                client->SetState(ClientState::kZoneEntered);
            client->UpdatePlayers();
        }
        return;
    // The zone is not deleted inside its own callback; the client's next pass over its zones does
    // that.
    case RequestType::kExitZone: SetState(ZoneState::kExited); break;
    case RequestType::kImpressionUpdate:
        VastaLog(4, GetName(), "Impression Update received successfully");
        ++Process().impressionUpdatesAnswered;
        Process().impressionRecordsAnswered += static_cast<CRequestImpressionUpdate*>(request)->RecordCount();
        break;
    default: break;
    }
    ReleaseRequest(request);
}

// A failed enter fails the zone, and the client then drops it as current. A failed exit or
// impression report just records an error and leaves the state as it is.
void CVastaZoneManager::OnRequestFailed(CRequestObject* request, uint32_t)
{
    switch (request->Type()) {
    case RequestType::kEnterZone:
        VastaLog(1, GetName(), "Enter Zone Failed: %s", ZoneName());
        SetError(302);
        SetState(ZoneState::kFailed);
        break;
    case RequestType::kExitZone:
        VastaLog(1, GetName(), "Exit Zone Failed: %s", ZoneName());
        SetError(303);
        break;
    case RequestType::kImpressionUpdate:
        VastaLog(1, GetName(), "Impression Updated failed for Zone: %s", ZoneName());
        SetError(409);
        break;
    default: break;
    }
    ReleaseRequest(request);
}

} // namespace VastaAdClient3
