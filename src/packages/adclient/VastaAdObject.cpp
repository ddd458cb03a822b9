/*
 * Runs the ad objects of a zone: each one takes subscribers, picks an asset by id, fetches its
 * media, hands it over and measures how well it is seen or heard. Control comes from Tick, which
 * steps the state: 1 idle, 18 choose, 19 download, 20 deliver, 21 release, 23 rotate, 2 settled.
 * In state 2 and from 20 up, the subscribers' samples go through MeasurementPass into m_record,
 * and the time gathered there and in the asset's order decides the next rotation. A dynamic object
 * does none of this itself; it keeps one child per subscriber and passes calls down.
 */
#include "packages/adclient/VastaAdObject.h"

#include "packages/adclient/VastaCache.h"
#include "packages/adclient/VastaZone.h"
#include "packages/adclient/XVastaAdClient.h"

#include <cmath>

namespace VastaAdClient3 {

namespace {
constexpr double kSqrt2 = 1.4142135623730951;
XVastaAdClient* Client() { return XVastaAdClient::Instance(); }
// Null until the cache system exists, so callers must test the result.
CVastaCache* Cache()
{
    return CVastaCacheSystem::Instance() != nullptr ? &CVastaCacheSystem::Instance()->Cache() : nullptr;
}
} // namespace

const char* VastaMediaExtension(uint32_t t)
{
    // Types without an entry get .bin, and so does the whole video range 1025 to 2047 that Create
    // accepts.
    if (t >= 1 && t <= 1023) {
        switch (t) {
        case 1: return ".jpg";
        case 2: return ".gif";
        case 3: return ".png";
        case 4: case 21: case 22: case 23: return ".bmp";
        case 5: return ".tga";
        case 6: case 7: return ".dds";
        default: return ".bin";
        }
    }
    if (t == 2049)
        return ".wav";
    if (t == 4098)
        return ".3ds";
    return ".bin";
}

// ---- subscriber ----

XVastaAdClientSubscriber::XVastaAdClientSubscriber(const char* name)
{
    // A constructor cannot return a failure, so each early exit leaves its code in m_lastError and
    // the subscriber joined to nothing.
    XVastaAdClient* client = Client();
    if (client == nullptr) {
        m_lastError = 200;
        return;
    }
    if (VastaStrLen(name, 64) < 2) {
        m_lastError = 500;
        return;
    }
    m_name = VastaStrDup(name, 64);
    if (m_name == nullptr) {
        m_lastError = 101;
        return;
    }
    CVastaZoneManager* zone = client->CurrentZone();
    if (zone == nullptr) {
        m_lastError = 210;
        return;
    }
    // If the object already exists the subscriber joins it now. Otherwise it waits in the zone
    // until CVastaAdObject::Attach calls for the subscribers pending under its name.
    CVastaAdObject* object = zone->FindAdObject(m_name);
    if (object != nullptr)
        m_lastError = object->AddSubscriber(this);
    else
        m_lastError = zone->AddPendingSubscriber(this);
    VastaLog(4, "XVastaAdClientSubscriber", "*ADDED MAO SUB: %s", m_name);
}

XVastaAdClientSubscriber::~XVastaAdClientSubscriber()
{
    // AddSubscriber clears the pending zone when it sets the owner, so a joined subscriber is
    // unlinked from its object only. The unlinking must happen here, or the object would keep a
    // pointer to a destroyed subscriber.
    if (m_owner != nullptr)
        m_owner->RemoveSubscriber(this);
    else if (m_pendingZone != nullptr)
        m_pendingZone->RemovePendingSubscriber(this);
    VastaFree(m_name);
}

// The default accepts any id but 0. Choose passes a creative id on a cache hit, where the answer
// is ignored, and an asset id before a download, where one refusal skips the download.
bool XVastaAdClientSubscriber::ShouldDownload(uint32_t id)
{
    if (id == 0) {
        m_lastError = 500;
        return false;
    }
    return true;
}

// An override that returns false makes Deliver release the media and drop the asset for all
// subscribers.
bool XVastaAdClientSubscriber::MediaDownloadComplete(const uint8_t*, uint32_t, uint32_t, uint32_t)
{
    // Media from the network is the game's to keep; nothing is written anywhere by default.
    return true;
}

// Moves the pending sample into m_latest and returns a reference to it, which the next call
// overwrites. Clearing the pending sample means that a subscriber that reports nothing new is not
// measured twice on old data.
const VastaMeasurement& XVastaAdClientSubscriber::TakeMeasurement(bool clear)
{
    m_latest = m_pending;
    if (clear)
        m_pending = VastaMeasurement{};
    return m_latest;
}

// ---- ad object ----

CVastaAdObject* CVastaAdObject::Create(const VastaInventoryElementInfo& e, CVastaZoneManager* zone)
{
    Class cls;
    uint32_t t = e.mediaType;
    // The ranges leave gaps: 0, 1024, 2048 and 4096 match no class and give null, while everything
    // from 4097 up is a model.
    if (t >= 1 && t <= 1023)
        cls = kTexture;
    else if (t >= 1025 && t <= 2047)
        cls = kVideo;
    else if (t >= 2049 && t <= 4095)
        cls = kAudio;
    else if (t >= 4097)
        cls = kModel;
    else {
        VastaLog(1, "CVastaAdObject", "MAO media type not recognized.  Can not create MAO.");
        return nullptr;
    }
    CVastaAdObject* o = VastaNew<CVastaAdObject>(cls, e.name, zone);
    if (o == nullptr)
        return nullptr;
    o->m_elementId = e.id;
    o->rotationType = e.rotationType;
    o->primarySize = e.primarySize;
    o->sizeThreshold = e.sizeThreshold;
    o->angleThreshold = e.angleThreshold;
    o->distanceThreshold = e.distanceThreshold;
    // Zero ids are skipped, since AssetIDAdd would refuse them and leave error 600 on the new
    // object.
    for (uint16_t i = 0; i < e.assetIdCount; ++i)
        if (e.assetIds[i] != 0)
            o->AssetIDAdd(e.assetIds[i]);
    // Rotation type 16 makes the object dynamic, so AddSubscriber will give each subscriber a
    // child of its own.
    if (e.rotationType == 16)
        o->m_dynamic = true;
    return o;
}

// Without a zone the client's current one is used. That can be null too, which is why the methods
// test m_zone before use.
CVastaAdObject::CVastaAdObject(Class cls, const char* name, CVastaZoneManager* zone)
    : CVastaBaseObject(name), m_class(cls),
      m_zone(zone != nullptr ? zone : (Client() != nullptr ? Client()->CurrentZone() : nullptr))
{
}

CVastaAdObject::~CVastaAdObject()
{
    // Subscribers belong to the game and are only told that their owner is gone, while children
    // are owned and deleted. A child's destructor detaches its own subscribers in the same way.
    m_subscribers.ForEach([](XVastaAdClientSubscriber* s) { s->SetOwner(nullptr); });
    m_subscribers.Clear();
    m_children.ForEach([](CVastaAdObject* c) { VastaDelete(c); });
    m_children.Clear();
    VastaLog(4, GetName(), "*REMOVED MAO: %s", GetName());
}

// The order of the ids matters, because NextAssetId and ExpireAsset look at the first primarySize
// entries. A repeated id is stored again.
uint32_t CVastaAdObject::AssetIDAdd(uint32_t id)
{
    if (id == 0)
        return SetError(600);
    if (!m_assetIds.Push(id)) {
        VastaLog(1, GetName(), "ALLOCATION Failed in AssetIDAdd");
        return SetError(101);
    }
    return 0;
}

// Removes the first match and lowers the asset's reference count, which stops at 0. An id that is
// not in the list still returns 0.
uint32_t CVastaAdObject::AssetIDRemove(uint32_t id)
{
    if (id == 0)
        return SetError(600);
    for (uint32_t i = 0; i < m_assetIds.Size(); ++i)
        if (m_assetIds[i] == id) {
            m_assetIds.RemoveAt(i);
            CVastaAsset* a = m_zone != nullptr ? m_zone->FindAsset(id) : nullptr;
            if (a != nullptr && a->references > 0)
                --a->references;
            return 0;
        }
    return 0;
}

uint32_t CVastaAdObject::AddSubscriber(XVastaAdClientSubscriber* s)
{
    if (s == nullptr)
        return SetError(500);
    if (m_dynamic)
        return MakeChild(s) != nullptr ? 0 : SetError(101);
    if (m_subscribers.Find(s) != nullptr)
        return SetError(501);
    if (!m_subscribers.Add(s))
        return SetError(101);
    s->SetOwner(this);
    s->SetPendingZone(nullptr);
    // An object past state 1 may have delivered already, so it goes back to 18 to bring the
    // newcomer its media. In state 1 nothing is needed, as Tick moves on by itself once there is a
    // subscriber.
    if (GetState() != 0 && GetState() != 1) {
        VastaLog(4, GetName(), "New Subscriber Added To MAO, Forcing a Media Download State Change");
        SetState(18);
    }
    return 0;
}

uint32_t CVastaAdObject::RemoveSubscriber(XVastaAdClientSubscriber* s)
{
    if (s == nullptr)
        return SetError(500);
    if (!m_subscribers.RemoveElement(s))
        return 0;
    s->SetOwner(nullptr);
    if (m_next != nullptr)
        m_next->ReleaseMedia(false);
    // With nobody left to deliver to, the object returns to idle. Tick leaves state 1 only when
    // m_current and m_next are both null, so they must be cleared here for the next subscriber to
    // start a new choice.
    if (m_subscribers.Count() == 0) {
        m_current = m_next = nullptr;
        m_record = nullptr;
        m_viewType = 0;
        SetState(1);
    }
    return 0;
}

// Subscribers waiting under this object's name join here, and on a dynamic object each becomes a
// child. The parent then rests in state 2, since the children do the choosing and downloading.
void CVastaAdObject::Attach()
{
    if (m_zone == nullptr)
        return;
    m_zone->AttachPending(this, GetName());
    if (m_dynamic)
        SetState(2);
}

bool CVastaAdObject::ExpireAsset(uint32_t id)
{
    if (m_dynamic) {
        bool any = false;
        m_children.ForEach([&](CVastaAdObject* c) { any = c->ExpireAsset(id) || any; });
    }
    // The last asset is kept even when it expires, so that NextAssetId still has an id to give.
    if (m_assetIds.Size() == 1) {
        VastaLog(3, GetName(), "%s - FAILED: Only Asset for MAO, NOT removing", GetName());
        return false;
    }
    // Only the first primarySize ids are searched. With ids 7, 8, 9 and a primarySize of 2,
    // expiring 9 does nothing, but once 7 is gone 9 moves into the searched part.
    uint32_t n = m_assetIds.Size() < primarySize ? m_assetIds.Size() : primarySize;
    for (uint32_t i = 0; i < n; ++i) {
        if (m_assetIds[i] != id)
            continue;
        if (m_current != nullptr && m_current->assetId == id) {
            VastaLog(4, GetName(), "Current Asset, Dont remove");
            return false;
        }
        AssetIDRemove(id);
        VastaLog(3, GetName(), "%s - Asset Expired: %d Inv ID: %d", GetName(), int(id), int(m_elementId));
        if (m_dynamic) {
            // Later ids have moved down by one, so the index follows them. With ids 7, 8, 9 in
            // rotation and 8 given last at index 1, expiring 7 leaves 8, 9 and index 0, and the
            // next id is 9.
            if (m_rotationCounter > 0)
                --m_rotationCounter;
            if (m_lastGiven == id)
                m_lastGiven = 0;
        }
        return true;
    }
    return false;
}

void CVastaAdObject::EndView()
{
    if (m_dynamic) {
        m_children.ForEach([](CVastaAdObject* c) { c->EndView(); });
        return;
    }
    // View type 3 stands for neither seen nor heard. With no current part in the record,
    // Accumulate adds no more time until a later pass selects one.
    m_viewType = 3;
    if (m_record != nullptr)
        m_record->current = nullptr;
}

void CVastaAdObject::Suspend()
{
    if (m_dynamic) {
        m_children.ForEach([](CVastaAdObject* c) { c->Suspend(); });
        return;
    }
    if (m_suspended)
        return;
    // The final pass takes the waiting samples and forces view type 3, which closes the current
    // part of the record. Afterwards Tick returns 408 and does nothing until Resume.
    MeasurementPass(true);
    m_suspended = 1;
    VastaLog(4, GetName(), "MAO Suspend: %s", GetName());
}

void CVastaAdObject::Resume()
{
    if (m_dynamic) {
        m_children.ForEach([](CVastaAdObject* c) { c->Resume(); });
        return;
    }
    if (!m_suspended)
        return;
    // Clears the previous sample time so that the suspended period is not added as viewing time;
    // Accumulate treats 0 as no earlier sample. All the zone's assets are searched because this
    // element can have records under several of them.
    if (m_zone != nullptr)
        for (uint32_t i = 0; i < m_zone->AssetCount(); ++i) {
            CVastaAsset* a = m_zone->Asset(i);
            a->records.ForEach([&](CVastaRecord* r) {
                if (r->key == m_elementId) {
                    r->view.previousSample = 0;
                    r->impression.previousSample = 0;
                }
            });
        }
    VastaLog(4, GetName(), "MAO Resume: %s", GetName());
    m_suspended = 0;
}

uint32_t CVastaAdObject::NextAssetId()
{
    uint32_t n = m_assetIds.Size();
    // Goes round the first primarySize ids. With ids 7, 8, 9, a primarySize of 2 and the counter
    // at 0, successive calls give 7, 8, 7, 8.
    if (m_dynamic) {
        if (n == 0 || primarySize == 0)
            return 0;
        uint32_t answer = m_assetIds[0];
        if (m_lastGiven != 0 && primarySize > 1) {
            uint32_t next = uint32_t(m_rotationCounter) + 1;
            if (next < primarySize && next < n) {
                answer = m_assetIds[next];
                m_rotationCounter = uint16_t(next);
            } else {
                m_rotationCounter = 0;
            }
        }
        m_lastGiven = answer;
        return answer;
    }
    if (n == 0) {
        VastaLog(2, GetName(), "No Assets for MAO: %s", GetName());
        SetError(403);
        SetState(0);
        return 0;
    }
    uint32_t answer = m_assetIds[0];
    // Looks for the id that follows the upcoming asset, or the current one if none is upcoming.
    // With ids 7, 8, 9 and a primarySize of 2, 7 is followed by 8, and 8 falls back to 7. A
    // primarySize of 0 or 1 gives the first id every time.
    if (m_current != nullptr || m_next != nullptr) {
        uint32_t k = m_next != nullptr ? m_next->assetId : m_current->assetId;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t position = i + 1;
            if (position < primarySize && m_assetIds[i] == k) {
                answer = i + 1 < n ? m_assetIds[i + 1] : m_assetIds[0];
                if (answer == 0)
                    answer = m_assetIds[0];
                break;
            }
        }
    }
    VastaLog(4, GetName(), "MAO: %s -> Next AssetID: %d", GetName(), int(answer));
    return answer;
}

// The child copies the parent's settings but gets a single asset id. Asking the parent for it
// advances the parent's rotation, so the next child can get a different asset.
CVastaAdObject* CVastaAdObject::MakeChild(XVastaAdClientSubscriber* s)
{
    CVastaAdObject* c = VastaNew<CVastaAdObject>(m_class, GetName(), m_zone);
    if (c == nullptr)
        return nullptr;
    c->m_elementId = m_elementId;
    c->rotationType = rotationType;
    c->primarySize = 1;
    c->sizeThreshold = sizeThreshold;
    c->angleThreshold = angleThreshold;
    c->distanceThreshold = distanceThreshold;
    c->m_parent = this;
    uint32_t id = NextAssetId();
    if (id != 0)
        c->AssetIDAdd(id);
    // The subscriber joins only after the child is in the list, so a failed add can delete the
    // child without touching the subscriber.
    if (!m_children.Add(c)) {
        VastaDelete(c);
        return nullptr;
    }
    c->AddSubscriber(s);
    return c;
}

void CVastaAdObject::UseDefaultRecord() { SelectRecord(true); }

void CVastaAdObject::SelectRecord(bool forceDefault)
{
    if (m_zone == nullptr)
        return;
    CVastaAsset* a = m_current;
    // The default asset's record stands in when it is asked for, when nothing is current, or when
    // nobody subscribes. Without any asset m_record keeps its old value.
    if (forceDefault || a == nullptr || m_subscribers.Count() == 0)
        a = m_zone->DefaultAsset();
    if (a != nullptr)
        m_record = a->RecordFind(m_elementId);
}

uint32_t CVastaAdObject::Tick()
{
    if (m_dynamic) {
        uint32_t first = 0;
        // Every child is ticked even after one fails, and the first error that is not 0 is
        // returned.
        m_children.ForEach([&](CVastaAdObject* c) {
            uint32_t r = c->Tick();
            if (first == 0)
                first = r;
        });
        return first;
    }
    if (m_suspended)
        return SetError(408);
    ClearError();
    XVastaAdClient* client = Client();
    switch (GetState()) {
    case 1:
        if (m_record == nullptr && m_zone != nullptr && m_zone->DefaultAsset() != nullptr)
            m_record = m_zone->DefaultAsset()->RecordFind(m_elementId);
        // Init flag 2 lets the object fetch media before it has any subscriber.
        if (((client != nullptr && (client->InitFlags() & 2)) || m_subscribers.Count() > 0) && m_current == nullptr &&
            m_next == nullptr)
            SetState(18);
        break;
    case 18: Choose(); break;
    case 19: DownloadStep(); break;
    case 20: Deliver(); break;
    case 21:
        // Reached on the tick after delivery, so the release does not happen within the delivery
        // itself.
        if (m_current != nullptr)
            m_current->ReleaseMedia(false);
        SetState(2);
        break;
    case 23: Rotate(); break;
    default: break;
    }
    if (GetState() == 2 || GetState() >= 20) {
        MeasurementPass(false);
        RotationCheck();
    }
    // The error is read before the subscribers run. A subscriber's own error from its Tick wins,
    // and the object's error is copied only to those that report none.
    uint32_t error = GetLastError();
    m_subscribers.ForEach([&](XVastaAdClientSubscriber* s) {
        s->SetError(0);
        s->Tick();
        if (s->GetLastError() == 0)
            s->SetError(error);
    });
    return GetLastError();
}

void CVastaAdObject::Choose()
{
    XVastaAdClient* client = Client();
    if (client != nullptr && (client->ConfigFlags() & ConfigFlag::kNoDownloads)) {
        VastaLog(3, GetName(), "Server Configuration: Media Download Disabled");
        // With downloads switched off, the default asset's record is used so that views can still
        // be measured.
        UseDefaultRecord();
        SetState(2);
        return;
    }
    uint32_t a = NextAssetId();
    if (a == 0) {
        UseDefaultRecord();
        SetState(2);
        SetError(403);
        return;
    }
    m_next = m_zone != nullptr ? m_zone->FindAsset(a) : nullptr;
    if (m_next == nullptr) {
        VastaLog(2, GetName(), "No Assets with ID: %d for Mao: %s", int(a), GetName());
        SetState(2);
        SetError(403);
        return;
    }
    CVastaCache* cache = Cache();
    if (cache != nullptr && cache->Contains(m_next->creativeId) && m_next->LoadFromCache()) {
        VastaLog(4, GetName(), "Retrieving file from cache");
        uint32_t creative = m_next->creativeId;
        // The call only tells the subscribers which creative is coming. The media is already
        // loaded, so their answers are not used.
        m_subscribers.ForEach([&](XVastaAdClientSubscriber* s) { s->ShouldDownload(creative); });
        SetState(20);
        return;
    }
    bool all = true;
    uint32_t id = m_next->assetId;
    m_subscribers.ForEach([&](XVastaAdClientSubscriber* s) {
        if (!s->ShouldDownload(id))
            all = false;
    });
    if (!all) {
        VastaLog(3, GetName(), "Asset will not download media %s, subscriber handling: %s", m_next->url,
                 GetName());
        // A refusal skips the download but not the delivery: m_next stays set, and Deliver passes
        // the asset on with whatever media it holds.
        SetState(20);
        return;
    }
    if (m_next->Download() != 0) {
        SetError(404);
        // Rotation type 1 does not move on to another asset, so it goes to 22, a state for which
        // Tick has no step. Other types go to 23 and look for a replacement.
        if (rotationType == 1) {
            m_next = nullptr;
            SetState(22);
        } else {
            SetState(23);
        }
        return;
    }
    SetState(19);
}

void CVastaAdObject::DownloadStep()
{
    if (m_next == nullptr) {
        SetState(1);
        SetError(403);
        return;
    }
    switch (m_next->GetState()) {
    // Nothing blocks here: the object stays in 19 and asks again on the next tick.
    case AssetState::kDownloading: return;
    case AssetState::kMediaPresent: {
        CVastaCacheSystem* sys = CVastaCacheSystem::Instance();
        // A failed save is only logged, since the media is in memory and can be delivered anyway.
        if (sys != nullptr && sys->ReadWrite() &&
            !sys->Cache().Save(m_next->creativeId, m_next->mediaLength, m_next->expiration, m_next->media))
            VastaLog(2, GetName(), "Failed to Save File to Cache");
        SetState(20);
        return;
    }
    case AssetState::kDownloadFailed:
        SetError(404);
        if (rotationType == 1) {
            m_next = nullptr;
            SetState(22);
        } else {
            SetState(23);
        }
        return;
    default: VastaLog(1, GetName(), "Generic StateDownload Error. State: %d", int(m_next->GetState())); return;
    }
}

void CVastaAdObject::Deliver()
{
    m_delivered = 1;
    // Once m_delivered is set, MeasurementPass skips subscribers without this flag, so one that
    // joins later is not measured until a delivery has reached it.
    m_subscribers.ForEach([](XVastaAdClientSubscriber* s) { s->SetCountsFlag(1); });
    // Types 4 and 32 do not swap media in view. While a subscriber's latest sample is visible, the
    // object stays in 20, keeps measuring the old asset and tries again each tick.
    if (rotationType == 4 || rotationType == 32) {
        bool seen = false;
        m_subscribers.ForEach([&](XVastaAdClientSubscriber* s) { seen = seen || s->Latest().visible != 0; });
        if (seen)
            return;
    }
    m_current = m_next;
    m_next = nullptr;
    if (m_current == nullptr) {
        SetState(2);
        return;
    }
    if (m_current->media == nullptr)
        VastaLog(2, GetName(), "Invalid Download Asset");
    // Restarts the time that RotationCheck compares with the asset's rotation duration.
    if (m_current->order != nullptr)
        m_current->order->sinceDelivery = 0;
    bool all = true;
    CVastaAsset* a = m_current;
    m_subscribers.ForEach([&](XVastaAdClientSubscriber* s) {
        if (!s->MediaDownloadComplete(a->media, a->mediaLength, a->mediaType, a->assetId))
            all = false;
    });
    if (all) {
        m_record = a->RecordFind(m_elementId);
        // Starting from view type 3 makes the first seen or heard pass a change of type, so it is
        // counted as a transition in the new record.
        m_viewType = 3;
        if (m_record != nullptr)
            m_record->current = nullptr;
        XVastaAdClient* client = Client();
        // Init flag 1 goes straight to 2 and skips the release step in 21.
        SetState(client != nullptr && (client->InitFlags() & 1) ? 2 : 21);
        VastaLog(4, GetName(), "Media Downloaded for MAO: %s Asset: %d", GetName(), int(a->assetId));
    } else {
        SetError(404);
        VastaLog(2, GetName(), "Subscriber (%s) Failed MediaDownloadComplete(), defaulting to Crex 0 URL: %s",
                 GetName(), a->url != nullptr ? a->url : "");
        a->ReleaseMedia(false);
        m_current = m_next = nullptr;
        SetState(2);
    }
}

void CVastaAdObject::Rotate()
{
    // Choosing again makes sense only if it can bring another asset: either there are two ids to
    // rotate through, or the first id is not the current one. Otherwise the object settles in 2
    // with error 405.
    if (rotationType != 1 && m_assetIds.Size() >= 2) {
        SetState(18);
        return;
    }
    uint32_t currentId = m_current != nullptr ? m_current->assetId : 0;
    if (m_assetIds.Size() > 0 && m_assetIds[0] != currentId) {
        SetState(18);
        return;
    }
    VastaLog(2, GetName(), "Rotate failed for MAO: %s Type: %d Assets: %d", GetName(), int(rotationType),
             int(m_assetIds.Size()));
    SetState(2);
    SetError(405);
}

void CVastaAdObject::RotationCheck()
{
    // A null current part means the ad is neither seen nor heard, so no rotation is started then.
    if (rotationType == 1 || m_current == nullptr || m_record == nullptr || m_record->current == nullptr)
        return;
    bool rotate = false;
    CVastaOrder* order = m_current->order;
    // Only impression time adds to sinceDelivery, and the comparison is strict: with a duration of
    // 10000, the asset stays at 10000 and rotates at 10001.
    if (GetState() == 2 && m_assetIds.Size() >= 2 && order != nullptr &&
        m_current->rotationDuration < order->sinceDelivery) {
        VastaLog(3, GetName(), "Rotate: Minimum Time Reached for Mao: %s IE: %d Crex: %d", GetName(),
                 int(m_elementId), int(m_current->creativeId));
        rotate = true;
    }
    int32_t s = GetState();
    // Type 16 is let through with one id because a dynamic object's child holds just one. A cap of
    // 0 means no cap.
    if ((s == 2 || s == 19 || s == 20 || s == 21) && (m_assetIds.Size() >= 2 || rotationType == 16) &&
        order != nullptr && order->frequencyCap != 0 && order->frequencyCap < order->totalImpression) {
        VastaLog(3, GetName(), "Rotate: Frequency Cap Reached for Mao: %s IE: %d Crex: %d", GetName(),
                 int(m_elementId), int(m_current->creativeId));
        uint32_t currentId = m_current->assetId;
        if (m_zone != nullptr)
            m_zone->ExpireOrder(order->orderId);
        // The parent drops the id as well, so that it is not handed to later children.
        if (m_parent != nullptr) {
            VastaLog(3, GetName(), "Rotate: Frequency Cap Reached for Crex: %d", int(m_current->creativeId));
            m_parent->ExpireAsset(currentId);
        }
        if (s == 2)
            rotate = true;
    }
    if (rotate)
        SetState(23);
}

void CVastaAdObject::MeasurementPass(bool final)
{
    if (m_subscribers.Count() == 0)
        return;
    XVastaAdClient* client = Client();
    uint64_t lastTick = client != nullptr ? client->LastTick() : 0;
    // A previous sample from any tick but the last means that a pass was missed. Clearing it keeps
    // the gap out of the durations.
    if (m_record != nullptr)
        for (CVastaRecordImpression* r : {&m_record->view, &m_record->impression})
            if (r->previousSample != 0 && r->previousSample != lastTick)
                r->previousSample = 0;
    VastaMeasurement best{};
    bool counted = false;
    m_subscribers.ForEach([&](XVastaAdClientSubscriber* s) {
        if (m_delivered && !s->CountsFlag())
            return;
        // Every subscriber is measured, so the best of them is kept whatever came first.
        bool c = Measure(s, best);
        counted = counted || c;
    });
    // Type 2 is an impression that met the thresholds, 1 is seen or heard but below them, and 3 is
    // neither. SetViewType runs only on a change, so transitions count changes and not ticks.
    uint32_t type = (final || (!best.visible && !best.audible)) ? 3u : counted ? 2u : 1u;
    if (type != m_viewType)
        SetViewType(type);
    Accumulate(best);
}

void CVastaAdObject::SetViewType(uint32_t type)
{
    // There is nowhere to store a measurement, so the object goes to 0, a state for which Tick has
    // no step.
    if (m_record == nullptr) {
        SetState(0);
        SetError(407);
        return;
    }
    m_viewType = type;
    m_record->current = type == 1 ? &m_record->view : type == 2 ? &m_record->impression : nullptr;
    if (m_record->current != nullptr)
        ++m_record->current->transitions;
    else
        SetError(407);
}

void CVastaAdObject::Accumulate(const VastaMeasurement& best)
{
    if (m_record == nullptr || m_record->current == nullptr) {
        SetError(407);
        return;
    }
    XVastaAdClient* client = Client();
    uint64_t now = client != nullptr ? client->CurrentTick() : 0;
    CVastaRecordImpression* r = m_record->current;
    // Under this flag the running sums and the current duration start afresh, while the total and
    // session durations are kept. With previousSample at 0, the next sample adds no time.
    if (client != nullptr && (client->ConfigFlags() & ConfigFlag::kLongGap)) {
        r->sizeSum = 0;
        r->angleSum = 0;
        r->falloffSum = 0;
        r->sizeCount = r->angleCount = r->falloffCount = 0;
        r->currentDuration = 0;
        r->previousSample = 0;
        return;
    }
    r->angleSum += best.angle;
    r->sizeSum += best.size;
    r->falloffSum += best.falloff;
    ++r->sizeCount;
    ++r->angleCount;
    ++r->falloffCount;
    if (r->firstSample == 0)
        r->firstSample = now;
    // The first sample after a break adds 0. After that each adds the time since the one before:
    // from 1000 to 1033 it is 33.
    uint32_t dt = r->previousSample != 0 ? uint32_t(now - r->previousSample) : 0;
    r->currentDuration += dt;
    r->totalDuration += dt;
    r->sessionDuration += dt;
    CVastaAsset* a = m_record->asset;
    // Only impression time reaches the order. It feeds both limits in RotationCheck, the rotation
    // duration and the frequency cap.
    if (r == &m_record->impression && a != nullptr && a->order != nullptr) {
        a->order->sinceDelivery += dt;
        a->order->totalImpression += dt;
        VastaLog(5, GetName(), "Record Duration: %d", int(dt));
    }
    r->previousSample = now;
    r->lastSample = now;
    // After 40000 samples a fresh record takes over. SetViewType is called with the unchanged type
    // because the new record has no current part selected yet.
    if ((r->sizeCount > 40000 || r->angleCount > 40000 || r->falloffCount > 40000) && m_current != nullptr) {
        CVastaRecord* fresh = m_current->RecordCreate(m_elementId);
        if (fresh != nullptr) {
            m_record = fresh;
            SetViewType(m_viewType);
        }
    }
}

void CVastaAdObject::Thresholds(uint16_t* size, float* angle, float* distance) const
{
    // The current asset's own thresholds take precedence; the element's apply only while there is
    // none.
    if (m_current != nullptr) {
        *size = m_current->sizeThreshold;
        *angle = m_current->angleThreshold;
        *distance = m_current->distanceThreshold;
    } else {
        *size = sizeThreshold;
        *angle = angleThreshold;
        *distance = distanceThreshold;
    }
}

bool CVastaAdObject::UpdateViewScale(uint16_t width, uint16_t height)
{
    if (width < 2 || height < 2) {
        VastaLog(2, GetName(), "Invalid ScreenSize width: %d  height %d", int(width), int(height));
        return false;
    }
    if (width == m_scaleWidth)
        return true;
    m_scaleWidth = width;
    double w = width, h = height;
    // Scales sizes to a screen with a diagonal of 1280, so that one threshold fits all
    // resolutions. At 640 by 480 the diagonal is 800 and the scale 1.6, so a size of 100 counts as
    // 160.
    m_scale = float(1280.0 / std::sqrt(w * w + h * h));
    // The largest diagonal accepted is that of a square with the screen's area: 783 at 640 by 480.
    m_diagonalLimit = uint32_t(std::sqrt(w * h) * kSqrt2);
    return true;
}

bool CVastaAdObject::Measure(XVastaAdClientSubscriber* s, VastaMeasurement& best)
{
    // Takes and clears the subscriber's sample, keeps it in best if it beats the earlier ones, and
    // returns true only if it was kept and met the thresholds.
    VastaMeasurement rec = s->TakeMeasurement(true);
    s->SetResult(MeasureResult::kNotSeen);
    uint16_t sizeThr = 0;
    float angleThr = 0, distanceThr = 0;
    Thresholds(&sizeThr, &angleThr, &distanceThr);
    switch (m_class) {
    case kTexture: {
        if (!UpdateViewScale(rec.viewWidth, rec.viewHeight)) {
            SetError(410);
            return false;
        }
        uint32_t size = rec.size;
        bool valid = true;
        if (rec.sizeUnit == 0) {
            valid = size != 0 && size <= m_diagonalLimit;
        } else if (rec.sizeUnit == 1) {
            // Unit 1 is an area, turned into the diagonal of a square of that area: 10000 becomes
            // 141. The screen area is computed in 64 bits so that large screens do not overflow.
            valid = size != 0 && uint64_t(size) <= uint64_t(rec.viewWidth) * rec.viewHeight;
            if (valid)
                size = uint32_t(std::sqrt(double(size)) * kSqrt2);
        }
        double angle = rec.angle;
        if (valid) {
            // All units end as a cosine, where 1 is face on. Unit 0 is one already, 1 is radians
            // and 2 is degrees: 60 degrees gives about 0.5 and fails a threshold of 0.573576,
            // while 50 gives about 0.64 and passes.
            if (rec.angleUnit == 0) {
                valid = angle >= -1.001 && angle <= 1.001;
            } else if (rec.angleUnit == 1) {
                valid = angle >= 0.0 && angle <= 6.28318;
                angle = std::cos(angle);
            } else if (rec.angleUnit == 2) {
                valid = angle >= 0.0 && angle <= 360.0;
                angle = std::cos(angle * 0.01745);
            }
        }
        if (!valid) {
            VastaLog(2, GetName(), "Invalid Impression Data: Size: (%d) Screen Size: (h: %d X w: %d)", int(rec.size),
                     int(rec.viewHeight), int(rec.viewWidth));
            SetError(410);
            return false;
        }
        if (!rec.visible)
            return false;
        s->SetResult(MeasureResult::kSeen);
        size = uint32_t(double(size) * double(m_scale));
        bool counted = angle >= angleThr && size >= sizeThr && angle < 1.001;
        if (counted)
            s->SetResult(MeasureResult::kCounted);
        // Samples compete on size times cosine, and a tie goes to the later one. A sample that
        // loses returns false, though its subscriber keeps the kCounted result.
        if (double(size) * angle >= double(best.size) * double(best.angle)) {
            best = rec;
            best.size = size;
            best.angle = float(angle);
            return counted;
        }
        return false;
    }
    case kVideo: {
        if (!rec.visible)
            return false;
        s->SetResult(MeasureResult::kSeen);
        // Video uses size and angle as reported, with no unit conversion or screen scaling.
        if (double(rec.angle) * rec.size < double(best.angle) * best.size)
            return false;
        best = rec;
        bool counted = rec.angle >= angleThr && rec.size >= sizeThr;
        if (counted)
            s->SetResult(MeasureResult::kCounted);
        return counted;
    }
    case kAudio: {
        // Here a lower falloff is better, so an unset best near 0 is first raised to 1.0. A sample
        // of 0.3 can then win, while one of 1.2 is refused.
        if (best.falloff < 0.000001f)
            best.falloff = 1.0f;
        if (!rec.audible)
            return false;
        if (rec.falloff > best.falloff || rec.falloff <= -0.000001f)
            return false;
        s->SetResult(MeasureResult::kSeen);
        best = rec;
        bool counted = rec.falloff <= distanceThr;
        if (counted)
            s->SetResult(MeasureResult::kCounted);
        return counted;
    }
    case kModel:
    default: {
        if (!rec.visible)
            return false;
        s->SetResult(MeasureResult::kSeen);
        // Models compete on size alone, and an equal size does not replace the earlier sample.
        if (rec.size <= best.size)
            return false;
        best = rec;
        bool counted = rec.size >= sizeThr;
        if (counted)
            s->SetResult(MeasureResult::kCounted);
        return counted;
    }
    }
}

} // namespace VastaAdClient3
