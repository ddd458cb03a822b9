#include "game/world/WorldEffect.h"

#include "game/audio/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/sim/SimModel.h"
#include "game/world/WorldConn.h"

#include <cmath>
#include <cstring>

namespace WorldEffect {

namespace {

Registration* gHandlers = nullptr;

uint32_t ClassOf(const Attrib::Collection* c)
{
    return c != nullptr && c->GetClass() != nullptr ? c->GetClass()->GetKey() : 0;
}

// A reference attribute (element `index`) as class and collection keys; false when the record has
// no such reference.
bool ReadReference(const Attrib::Collection* record, uint32_t key, uint32_t index, uint32_t* classKey,
                   uint32_t* collectionKey)
{
    if (record == nullptr)
        return false;
    const Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetType() != UCrc32::Constant("Attrib::RefSpec") || index >= a.GetLength())
        return false;
    const auto* ref = static_cast<const Attrib::RefSpec*>(a.GetElementPointer(index));
    if (ref == nullptr)
        return false;
    *classKey = ref->GetClassKey();
    *collectionKey = ref->GetCollectionKey();
    return true;
}

float ReadFloat(const Attrib::Collection* record, uint32_t key, float fallback)
{
    if (record == nullptr)
        return fallback;
    const Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    const void* value = instance.GetAttributePointer(key, 0);
    float v = fallback;
    if (value != nullptr)
        std::memcpy(&v, value, sizeof(v));
    return v;
}

void SendAndRelease(const Request& request)
{
    if (IHandler* h = Send(request))
        h->Release();
}

} // namespace

Registration::Registration(uint32_t key, HandlerCreate make) : classKey(key), create(make)
{
    next = gHandlers;
    gHandlers = this;
}

Registration::~Registration()
{
    for (Registration** r = &gHandlers; *r != nullptr; r = &(*r)->next)
        if (*r == this) {
            *r = next;
            break;
        }
}

IHandler* Send(const Request& request)
{
    // The first entry in registration order: the list is kept newest first, so walk to the oldest.
    Registration* found = nullptr;
    for (Registration* r = gHandlers; r != nullptr; r = r->next)
        if (r->classKey == request.classKey)
            found = r;
    return found != nullptr && found->create != nullptr ? found->create(request) : nullptr;
}

uint32_t CategoryBits(const Attrib::Instance& record)
{
    const Attrib::Attribute a = record.Get(kCategoriesKey);
    if (!a.IsValid())
        return 0;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < a.GetLength(); ++i) {
        const void* e = a.GetElementPointer(i);
        if (e == nullptr)
            continue;
        int32_t v;
        std::memcpy(&v, e, sizeof(v));
        if (v >= 0)
            bits |= 1u << (uint32_t(v) % 32u);
    }
    return bits;
}

uint32_t Classify(const Attrib::Collection* effect, const Attrib::Collection* source, const Attrib::Collection* surface)
{
    uint32_t kinds = 0;
    static const uint32_t effects = Attrib::StringToKey("effects");
    static const uint32_t pvehicle = Attrib::StringToKey("pvehicle");
    static const uint32_t smackable = Attrib::StringToKey("smackable");
    const uint32_t e = ClassOf(effect), s = ClassOf(source);
    if (e != 0 && e == effects)
        kinds |= kParticle;
    else if (e == kHandlerClass)
        kinds |= kHandler;
    if (s != 0 && s == pvehicle)
        kinds |= kVehicleSource;
    else if (s != 0 && s == smackable)
        kinds |= kSmackableSource;
    kinds |= ClassOf(surface) == kSurfaceClass ? kSurface : kOtherSurface;
    return kinds;
}

IHandler* Dispatch(const bVector3& direction, uint32_t categories, uint32_t kinds, const bMatrix4* body,
                   const bVector3& position, float intensity, int32_t value, int32_t value2,
                   const Attrib::Collection* surface, const Attrib::Collection* smackable)
{
    Request base;
    base.position = position;
    base.direction = direction;
    base.intensity = intensity;
    base.value = value;
    base.value2 = value2;
    static const uint32_t kDefault = Attrib::StringToKey("default");
    const bool hasSurface = ClassOf(surface) == kSurfaceClass;
    if ((categories & 0x2) != 0) {
        Request r = base;
        r.classKey = 0xA358ADB6;
        const float dl = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        if (body != nullptr && dl > 0.0f) {
            const float along = (body->v0.x * direction.x + body->v0.y * direction.y + body->v0.z * direction.z) / dl;
            r.collectionKey = std::fabs(along) >= 0.7f ? 0x050C6422 : 0x44ED4F83;
        }
        SendAndRelease(r);
    }
    if ((categories & 0x8) != 0 && !Seam<IAudio>::Get().IsCollisionReductionOn()) {
        Request r = base;
        r.classKey = 0xE1E4A474;
        uint32_t cls = 0, key = 0;
        if (hasSurface) {
            if (body != nullptr && ReadReference(surface, 0x05C69BD6, 0, &cls, &key))
                r.classKey = cls, r.collectionKey = key;
        } else {
            r.collectionKey = (kinds & kVehicleSource) != 0 ? Attrib::StringToKey("vehicle") : kDefault;
        }
        SendAndRelease(r);
    }
    if ((categories & 0x10) != 0) {
        Request r = base;
        ReadReference(smackable, 0x5435A72F, 0, &r.classKey, &r.collectionKey);
        SendAndRelease(r);
    }
    if ((categories & 0x20) != 0) {
        Request r = base;
        r.classKey = 0x27A114BE;
        r.collectionKey = kDefault;
        if (hasSurface)
            ReadReference(surface, 0x8E1D4947, 0, &r.classKey, &r.collectionKey);
        SendAndRelease(r);
    }
    if ((categories & 0x40) != 0) {
        Request r = base;
        r.classKey = kSurfaceClass;
        r.collectionKey = surface != nullptr ? surface->GetKey() : 0;
        return Send(r);
    }
    return nullptr;
}

int32_t OneShot(const Sim::Packet& packet, void*)
{
    if (packet.PacketType() != WorldConn::Pkt_Effect_Send::kTypeKey)
        return 0;
    const auto& send = static_cast<const WorldConn::Pkt_Effect_Send&>(packet);
    const Attrib::Collection* effect = send.attributes;
    // The sender's third word names the surface record of the hit, in the surface class.
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* surfaces = db != nullptr ? db->GetClass(kSurfaceClass) : nullptr;
    const Attrib::Collection* surface = surfaces != nullptr && send.c != 0 ? surfaces->GetCollection(send.c) : nullptr;
    const uint32_t kinds = Classify(effect, nullptr, surface);
    const WorldConn::BodyRef body(send.a);
    const bVector3 p = WorldConn::ToWorld(send.position);
    bVector3 d = WorldConn::ToWorld(send.direction);
    const float speed = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (speed > 0.0f)
        d = bVector3{d.x / speed, d.y / speed, d.z / speed};
    IAudio& audio = Seam<IAudio>::Get();
    const float distance = audio.NearestListenerDistance(p);
    if ((kinds & kHandler) != 0) {
        const bool far = distance > ReadFloat(effect, kRangeKey, 0.0f);
        if (far && !(audio.GetAudioState() == 3 && distance <= 150.0f))
            return 1;
        const uint32_t categories = CategoryBits(Attrib::Instance(const_cast<Attrib::Collection*>(effect), nullptr));
        if (categories != 0)
            if (IHandler* h = Dispatch(d, categories, kinds, body.GetMatrix(), p, speed, int32_t(send.a),
                                       int32_t(send.b), surface, nullptr))
                h->Release();
    }
    return 1;
}

namespace {
[[maybe_unused]] const bool gOneShotService =
    Sim::RegisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, &OneShot, nullptr);
} // namespace

} // namespace WorldEffect
