/*
 * Turns one-shot effect packets, continuous effect connections and vehicle damage messages into
 * particle effects and handler requests. OneShot and WorldEffectConn both classify the effect
 * record, convert the packet to the world's frame and compare the nearest listener's distance with
 * the record's ranges. Dispatch then builds a request for each category bit it knows, and Send
 * finds the registered factory by class key. Glass damage goes to Send directly and car damage to
 * the audio interface. One-shot results are released at once, while a connection keeps its handler
 * and particles between frames.
 */
#include "game/world/WorldEffect.h"

#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/TypeDesc.h"
#include "game/core/math/bQuaternion.h"
#include "game/damage/public/DamageMessages.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimModel.h"
#include "game/render/public/IRenderer.h"
#include "game/world/WorldConn.h"

#include <algorithm>
#include <cmath>

namespace WorldEffect {

namespace {

// Head of the list that links the Registration objects themselves. It is set to null before any
// constructor runs, so registrations made during start-up in any file can link in.
Registration* gHandlers = nullptr;

// Gives 0 for a null record or one without a class, and the callers take 0 as no match.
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
    // The type is checked before the element is read as a reference. On every false return the two
    // outputs stay as they were, and Dispatch relies on that to keep its default keys.
    if (!a.IsValid() || a.GetType() != UCrc32::Constant("Attrib::RefSpec") || index >= a.GetLength())
        return false;
    const auto* ref = static_cast<const Attrib::RefSpec*>(a.GetElementOfSize(index, sizeof(Attrib::RefSpec)));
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
    return record->ValueOr<float>(key, fallback);
}

// The record's 32-bit word attribute (a reference's collection key); 0 when absent.
uint32_t ReadKey(const Attrib::Collection* record, uint32_t key)
{
    uint32_t cls = 0, collection = 0;
    // A reference wins; a plain 32-bit value is tried when the attribute is not one.
    if (ReadReference(record, key, 0, &cls, &collection))
        return collection;
    return record != nullptr ? record->ValueOr<uint32_t>(key, 0) : 0;
}

// The intensity curve (four values) when the record has one.
bool ReadCurve(const Attrib::Collection* record, float out[4])
{
    if (record == nullptr)
        return false;
    const Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    const Attrib::Attribute a = instance.Get(kIntensityCurveKey);
    // A longer list is accepted, but just its first four values are used.
    if (!a.IsValid() || a.GetLength() < 4)
        return false;
    for (uint32_t i = 0; i < 4; ++i)
        if (!a.ReadElement(i, &out[i]))
            return false;
    return true;
}

// Coefficients run from the constant term up: {0, 1, 0, 0} returns s itself, and {0.5, 0, 2, 0} at
// s = 0.5 gives 1.
float Cubic(const float c[4], float s) { return c[0] + c[1] * s + c[2] * s * s + c[3] * s * s * s; }

// The matrix of the shortest-arc rotation taking `from` onto `to`, with translation p.
bMatrix4 Placement(const bVector3& from, const bVector3& to, const bVector3& p)
{
    // This is the cosine of the angle only when both vectors have unit length, so callers
    // normalise a moving direction first.
    const float d = from.x * to.x + from.y * to.y + from.z * to.z;
    bVector4 q{0, 0, 0, 1};
    // For opposite vectors the cross product vanishes and the divisor below nears 0. A half turn
    // about some perpendicular axis is used instead: from (0, 1, 0) the axis is (0, 0, 1). The 0.9
    // test picks an axis formula whose length is not near zero.
    if (d < -0.99999f) {
        const bVector3 axis = std::fabs(from.x) < 0.9f ? bVector3{0, -from.z, from.y} : bVector3{from.z, 0, -from.x};
        const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        q = bVector4{axis.x / n, axis.y / n, axis.z / n, 0.0f};
    } else if (d <= 0.99999f) {
        // s is twice the cosine of half the angle. From (0, 1, 0) to (1, 0, 0), d is 0 and s about
        // 1.414, giving z = -0.707 and w = 0.707, a quarter turn. Vectors that already agree skip
        // this and keep the identity.
        const float s = std::sqrt(2.0f * (1.0f + d));
        q = bVector4{(from.y * to.z - from.z * to.y) / s, (from.z * to.x - from.x * to.z) / s,
                     (from.x * to.y - from.y * to.x) / s, s * 0.5f};
    }
    bMatrix4 m;
    bQuaternionToMatrix(&q, &m);
    m.v0.w = m.v1.w = m.v2.w = 0.0f;
    m.v3 = bVector4{p.x, p.y, p.z, 1.0f};
    return m;
}

// The emitter's velocity: the body's world velocity times the record's share when above 0.
bVector3 EmitterVelocity(const Attrib::Collection* record, const WorldConn::BodyRef& body)
{
    const float share = ReadFloat(record, kVelocityShareKey, 0.0f);
    const bVector3* v = body.GetVelocity();
    // A reference without a record has no velocity. The negated test also turns away a share that
    // is not a number.
    if (v == nullptr || !(share > 0.0f))
        return bVector3{0, 0, 0};
    return bVector3{v->x * share, v->y * share, v->z * share};
}

void SendAndRelease(const Request& request)
{
    // For requests nobody follows up: the handler, if one was made, is given back right after
    // creation.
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
    // Walks the links rather than the entries, so removing the head needs no case of its own. An
    // entry that is not in the list changes nothing.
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
        int32_t v = 0;
        if (!a.ReadElement(i, &v))
            continue;
        // The value is a bit number: a list of 1 and 3 gives 0x0A. Numbers wrap at 32, so 33 sets
        // the same bit as 1, and negative ones are skipped.
        if (v >= 0)
            bits |= 1u << (uint32_t(v) % 32u);
    }
    return bits;
}

uint32_t Classify(const Attrib::Collection* effect, const Attrib::Collection* source, const Attrib::Collection* surface)
{
    // At most one effect bit and one source bit are set, plus exactly one of the two surface bits.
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
    // A null surface counts as kOtherSurface too, because its class reads as 0.
    kinds |= ClassOf(surface) == kSurfaceClass ? kSurface : kOtherSurface;
    return kinds;
}

// Each category bit sends its own request, so one call can start several handlers. The handler for
// 0x40 is the one returned, and the caller must release it; those for the other bits are released
// here. Without 0x40 the result is null even when requests were sent.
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
            // Cosine between the body's first axis and the direction. The absolute value treats
            // both ends of the axis alike, and 0.7 is about 45 degrees: an axis of (0.8, 0.6, 0)
            // against (1, 0, 0) gives 0.8 and the first key. With no body or no direction the
            // collection key stays unset.
            const float along = (body->v0.x * direction.x + body->v0.y * direction.y + body->v0.z * direction.z) / dl;
            r.collectionKey = std::fabs(along) >= 0.7f ? 0x050C6422 : 0x44ED4F83;
        }
        SendAndRelease(r);
    }
    // The one category that the audio interface's collision reduction switches off.
    if ((categories & 0x8) != 0 && !Seam<IAudio>::Get().IsCollisionReductionOn()) {
        Request r = base;
        r.classKey = 0xE1E4A474;
        uint32_t cls = 0, key = 0;
        if (hasSurface) {
            // A surface record names its own class and collection, but it is asked only when there
            // is a body. Otherwise the class above stays and the collection key keeps its initial
            // value.
            if (body != nullptr && ReadReference(surface, 0x05C69BD6, 0, &cls, &key))
                r.classKey = cls, r.collectionKey = key;
        } else {
            r.collectionKey = (kinds & kVehicleSource) != 0 ? Attrib::StringToKey("vehicle") : kDefault;
        }
        SendAndRelease(r);
    }
    if ((categories & 0x10) != 0) {
        Request r = base;
        // With no smackable record, or none of this reference in it, the request goes out with its
        // initial keys.
        ReadReference(smackable, 0x5435A72F, 0, &r.classKey, &r.collectionKey);
        SendAndRelease(r);
    }
    if ((categories & 0x20) != 0) {
        Request r = base;
        r.classKey = 0x27A114BE;
        r.collectionKey = kDefault;
        // The keys set above are defaults: they hold when the surface is of another class or has
        // no such reference.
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

namespace {
// The record a sender names by its collection key: a car's in "pvehicle", else a prop's in
// "smackable"; null for 0 or a key of neither.
const Attrib::Collection* SourceRecord(uint32_t key)
{
    if (key == 0)
        return nullptr;
    static const uint32_t pvehicle = Attrib::StringToKey("pvehicle");
    static const uint32_t smackable = Attrib::StringToKey("smackable");
    if (const Attrib::Collection* car = Attrib::FindCollection(pvehicle, key))
        return car;
    return Attrib::FindCollection(smackable, key);
}
} // namespace

// Returns 0 for a packet of another type. Any effect packet gives 1, even when it was out of range
// and nothing was started.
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
    // The second word names the sender's own record (a car's "pvehicle" collection or a prop's
    // "smackable" one); the last word is the value the handlers get with the body key (the world
    // id of the other object of a hit, 0 for none).
    const Attrib::Collection* source = SourceRecord(send.b);
    const uint32_t kinds = Classify(effect, source, surface);
    // Lasts for this call; it supplies the velocity for particles and the matrix for Dispatch.
    const WorldConn::BodyRef body(send.a);
    const bVector3 p = WorldConn::ToWorld(send.position);
    bVector3 d = WorldConn::ToWorld(send.direction);
    // Conversion swaps and negates axes, so the length is unchanged. The length goes on as the
    // strength of the effect, and the direction keeps just its heading; a zero vector is left as
    // it is.
    const float speed = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (speed > 0.0f)
        d = bVector3{d.x / speed, d.y / speed, d.z / speed};
    IAudio& audio = Seam<IAudio>::Get();
    const float distance = audio.NearestListenerDistance(p);
    // An effect exactly at its range still plays. A record without a range reads as 0, which
    // leaves out everything but a listener at the very spot.
    if ((kinds & kParticle) != 0 && !(distance > ReadFloat(effect, kAudibleRangeKey, 0.0f))) {
        // Used when the record has no curve: intensity then equals speed, capped at 1, so 0.4
        // stays 0.4 and 3 becomes 1.
        float curve[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        ReadCurve(effect, curve);
        const float intensity = std::min(Cubic(curve, speed), 1.0f);
        if (intensity > 0.0f) {
            // Continuous connections add 0x800000 here instead of 0x400000.
            if (IParticleEffect* fx = Seam<IRenderer>::Get().CreateParticleEffect(ReadKey(effect, kEmitterKey),
                                                                                   kinds | 0x400000)) {
                fx->SetUserValue(send.parameters);
                fx->SetIntensity(intensity);
                fx->EnableAllEmitters();
                // One-shot effects turn their y axis onto the direction; continuous ones turn
                // their z axis.
                fx->Place(Placement(bVector3{0, 1, 0}, d, p), false);
                fx->SetVelocity(EmitterVelocity(effect, body));
                fx->Release();
            }
        }
    }
    if ((kinds & kHandler) != 0) {
        // In audio state 3 the limit is stretched to 150 when the record's range is shorter. With
        // a range of 60, a distance of 120 passes in that state alone, and 200 is rejected in
        // every state.
        const bool far = distance > ReadFloat(effect, kRangeKey, 0.0f);
        if (far && !(audio.GetAudioState() == 3 && distance <= 150.0f))
            return 1;
        const uint32_t categories = CategoryBits(Attrib::Instance(const_cast<Attrib::Collection*>(effect), nullptr));
        // An empty category list sends nothing. The source record is passed on just when it is a
        // smackable one, since Dispatch reads it as such, and a returned handler is released at
        // once.
        if (categories != 0)
            if (IHandler* h = Dispatch(d, categories, kinds, body.GetMatrix(), p, speed, int32_t(send.a),
                                       int32_t(send.d), surface,
                                       (kinds & kSmackableSource) != 0 ? source : nullptr))
                h->Release();
    }
    return 1;
}

namespace {
[[maybe_unused]] const bool gOneShotService =
    Sim::RegisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, &OneShot, nullptr);
} // namespace

} // namespace WorldEffect

// ---- the vehicles' damage messages ----

namespace WorldEffect {

namespace {
uint32_t gGlassHandler = 0;
uint32_t gCarHandler = 0;

// The vehicle must not be null. Without a body or position the result is the origin, and the
// return value is true in either case.
bool VehiclePosition(ISimable* vehicle, bVector3* out)
{
    IRigidBody* body = vehicle->GetRigidBody();
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    *out = p != nullptr ? WorldConn::ToWorld(*p) : bVector3{0, 0, 0};
    return true;
}

// The sound collection whose part-type list holds the type, or 0.
uint32_t SoundCollectionOf(int32_t type)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr ? db->GetClass(kDamageSoundClass) : nullptr;
    if (cls == nullptr)
        return 0;
    // Goes through the collections in class order and stops at the first whose list has the type,
    // so a type listed twice resolves to the earlier one. Key 0 ends the walk.
    for (uint32_t key = cls->GetFirstCollection(); key != 0; key = cls->GetNextCollection(key)) {
        const Attrib::Instance sounds(cls->GetCollection(key), nullptr);
        const Attrib::Attribute list = sounds.Get(kPartTypesKey);
        for (uint32_t i = 0; list.IsValid() && i < list.GetLength(); ++i) {
            int32_t v = 0;
            list.ReadElement(i, &v);
            if (v == type)
                return key;
        }
    }
    return 0;
}
} // namespace

void OnGlassDamage(const Pellian::Message& message, void*)
{
    // Size is tested along with type because the cast below reads the whole message; a short one
    // is dropped.
    if (message.type != MNotifyGlassDamage::kType || message.size < sizeof(MNotifyGlassDamage))
        return;
    const auto& glass = static_cast<const MNotifyGlassDamage&>(message);
    ISimable* vehicle = UCOM::FindObjectByHandle(glass.fVehicle);
    // The handle may no longer lead to an object, and then there is nothing to play.
    if (vehicle == nullptr)
        return;
    Request r;
    VehiclePosition(vehicle, &r.position);
    r.classKey = kDamageSoundClass;
    if (glass.fKind == MNotifyGlassDamage::kGlass) {
        // Expects a single bit. A combination such as 3 matches neither group and sends nothing.
        if (glass.fBit == 1 || glass.fBit == 32)
            r.collectionKey = 0x903A25C2;
        else if (glass.fBit == 2 || glass.fBit == 4 || glass.fBit == 8 || glass.fBit == 16)
            r.collectionKey = 0x34242D34;
        else
            return;
    } else {
        // Every kind other than kGlass ends up with this collection, whatever its bit.
        r.collectionKey = Attrib::StringToKey("headlight");
    }
    // Glass that is damaged but not broken asks for a quarter of the full intensity.
    r.intensity = glass.fBroken != 0 ? 1.0f : 0.25f;
    r.value = int32_t(vehicle->GetWorldID());
    // One above the largest part type OnCarDamage passes in this field, which is 114, so the two
    // cannot be confused.
    r.value2 = 115;
    SendAndRelease(r);
}

void OnCarDamage(const Pellian::Message& message, void*)
{
    if (message.type != MNotifyCarDamage::kType || message.size < sizeof(MNotifyCarDamage))
        return;
    const auto& damage = static_cast<const MNotifyCarDamage&>(message);
    ISimable* vehicle = UCOM::FindObjectByHandle(damage.fVehicle);
    if (vehicle == nullptr || Seam<IAudio>::Get().IsCarSoundActive(damage.fVehicle))
        return;
    IDamageable* damageable = FindSibling<IDamageable>(vehicle);
    const IAttachmentSystem* system = damageable != nullptr ? damageable->GetDamageSystem() : nullptr;
    if (system == nullptr)
        return;
    // An impulse of 5 gives 0.5, 10 or more gives 1, and a negative one gives 0.
    const float intensity = std::clamp(damage.fImpulse / 10.0f, 0.0f, 1.0f);
    const bVector3 at = WorldConn::ToWorld(bVector3{damage.fPosition[0], damage.fPosition[1], damage.fPosition[2]});
    // The count and every index come from the sender: at most the message's 31 slots, and only
    // parts the vehicle's damage system has.
    const int count = std::min<int>(damage.fPartCount, kMaxTouchedParts);
    const int parts = system->GetPartCount();
    for (int i = 0; i < count; ++i) {
        const int index = damage.fPartIds[i];
        int32_t type = -1;
        bool flagged = false;
        // A part that cannot be looked up is skipped on its own; the remaining parts are still
        // handled.
        if (index >= parts || !system->GetPartSoundInfo(index, &type, &flagged))
            continue;
        // Leaves types 0 to 114 that are not flagged.
        if (type < 0 || type >= 115 || flagged)
            continue;
        const uint32_t collection = SoundCollectionOf(type);
        if (collection == 0)
            continue;
        float level = 0.0f;
        if (Seam<IAudio>::Get().GetCollisionSoundLevel(collection, &level) && level < intensity)
            continue;
        Request r;
        r.position = at;
        r.intensity = intensity;
        r.classKey = kDamageSoundClass;
        r.collectionKey = collection;
        r.value = int32_t(vehicle->GetWorldID());
        r.value2 = type;
        // Handed to the audio interface rather than to Send, so no handler comes back to be
        // released.
        Seam<IAudio>::Get().OnCarDamageSound(r);
    }
}

void RegisterDamageHandlers()
{
    // A nonzero id means already registered. Each handler has its own test, so calling again adds
    // just the one that is absent.
    if (gGlassHandler == 0)
        gGlassHandler = Pellian::Handler::Register(
            Pellian::Handler::ForFunction(&OnGlassDamage, nullptr, MNotifyGlassDamage::kType, 0, true), kDamageMessagePort);
    if (gCarHandler == 0)
        gCarHandler = Pellian::Handler::Register(
            Pellian::Handler::ForFunction(&OnCarDamage, nullptr, MNotifyCarDamage::kType, 0, true), kDamageMessagePort);
}

void RemoveDamageHandlers()
{
    Pellian::Handler::Unregister(&gGlassHandler);
    Pellian::Handler::Unregister(&gCarHandler);
}

} // namespace WorldEffect

// ---- continuous effects ----

namespace {
// Links the live connections in the order they were made, which is the order UpdateAll serves them
// in.
WorldEffectConn* gFirstEffect = nullptr;
WorldEffectConn* gLastEffect = nullptr;
int gLiveEffects = 0;

// Needs no server, unlike a body connection: a BodyRef without one has no matrix or velocity, and
// the code below allows for both.
const Sim::ConnectionRegistration gEffectConnection(
    WorldConn::Pkt_Effect_Open::kConnectionKey, [](const Sim::ConnectionData& data) -> Sim::Connection* {
        if (data.openPacket == nullptr || data.openPacket->PacketType() != WorldConn::Pkt_Effect_Open::kTypeKey)
            return nullptr;
        return new WorldEffectConn(data);
    });
} // namespace

WorldEffectConn::WorldEffectConn(const Sim::ConnectionData& data) : Sim::Connection(data)
{
    const auto* open = static_cast<const WorldConn::Pkt_Effect_Open*>(data.openPacket);
    fEffect = open->attributes;
    fSurface = static_cast<const Attrib::Collection*>(open->other);
    fBodyKey = open->bodyKey;
    fValue = open->variant;
    // No source record is given, so the vehicle and smackable bits stay clear and Dispatch takes
    // its general defaults.
    fKinds = WorldEffect::Classify(fEffect, nullptr, fSurface);
    if ((fKinds & WorldEffect::kParticle) != 0) {
        const uint32_t emitter = WorldEffect::ReadKey(fEffect, WorldEffect::kEmitterKey);
        // Without an emitter key there are no particles, and the particle part of Service then has
        // nothing to drive.
        if (emitter != 0)
            fParticles = Seam<IRenderer>::Get().CreateParticleEffect(emitter, fKinds | 0x800000);
        if (fParticles != nullptr) {
            // If the renderer destroys the effect first, the callback clears the pointer, so later
            // frames and the destructor do not touch a dead object.
            fParticles->SetDestroyCallback([](void* user) { static_cast<WorldEffectConn*>(user)->fParticles = nullptr; },
                                           this);
            // Starts out stopped; Service starts it once there is intensity and a listener in
            // range.
            fParticles->Stop();
        }
    }
    fPrev = gLastEffect;
    (gLastEffect != nullptr ? gLastEffect->fNext : gFirstEffect) = this;
    gLastEffect = this;
    ++gLiveEffects;
}

WorldEffectConn::~WorldEffectConn()
{
    if (fHandler != nullptr)
        fHandler->Release();
    if (fParticles != nullptr) {
        // Removed before the release, so that destroying the effect cannot call back into a
        // connection that is itself going away.
        fParticles->SetDestroyCallback(nullptr, nullptr);
        fParticles->Release();
    }
    (fPrev != nullptr ? fPrev->fNext : gFirstEffect) = fNext;
    (fNext != nullptr ? fNext->fPrev : gLastEffect) = fPrev;
    --gLiveEffects;
}

int WorldEffectConn::LiveCount() { return gLiveEffects; }

void WorldEffectConn::UpdateAll(float dt)
{
    for (WorldEffectConn* c = gFirstEffect; c != nullptr;) {
        WorldEffectConn* next = c->fNext;
        c->Service(dt);
        c = next;
    }
}

void WorldEffectConn::Service(float dt)
{
    using namespace WorldEffect;
    WorldConn::Pkt_Effect_Service packet;
    // No answer winds the effect down once, with fStopped sparing later silent frames the work.
    // The connection itself stays, and the next answer can start the effect again.
    if (!Send(&packet)) {
        if (!fStopped) {
            if (fHandler != nullptr) {
                fHandler->Release();
                fHandler = nullptr;
            }
            if (fParticles != nullptr)
                fParticles->Stop();
            fStopped = true;
        }
        return;
    }
    fStopped = false;
    // The packet's second vector is the effect's velocity.
    const bVector3 v = packet.direction;
    // Taken before conversion, which keeps lengths. Speed drives the curve and the handler's
    // strength, while the direction is reduced to unit length.
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    bVector3 direction = speed > 0.0f ? bVector3{v.x / speed, v.y / speed, v.z / speed} : v;
    bVector3 p = WorldConn::ToWorld(packet.position);
    bVector3 d = WorldConn::ToWorld(direction);
    const float distance = Seam<IAudio>::Get().NearestListenerDistance(p);
    if ((fKinds & kParticle) != 0) {
        // All zeros, unlike the one-shot default: a continuous effect without a curve has
        // intensity 0 and its particles stay stopped.
        float curve[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ReadCurve(fEffect, curve);
        const float intensity = std::clamp(Cubic(curve, speed), 0.0f, 1.0f);
        const WorldConn::BodyRef body(fBodyKey);
        const bVector3 velocity = EmitterVelocity(fEffect, body);
        if (packet.flag != 0 && body.GetMatrix() != nullptr) {
            // Relative to the body: into the world by the body's matrix.
            const bMatrix4& m = *body.GetMatrix();
            p = bVector3{m.v0.x * p.x + m.v1.x * p.y + m.v2.x * p.z + m.v3.x,
                         m.v0.y * p.x + m.v1.y * p.y + m.v2.y * p.z + m.v3.y,
                         m.v0.z * p.x + m.v1.z * p.y + m.v2.z * p.z + m.v3.z};
            // A direction takes the three axis rows but not the translation, so moving the body
            // does not bend it.
            d = bVector3{m.v0.x * d.x + m.v1.x * d.y + m.v2.x * d.z, m.v0.y * d.x + m.v1.y * d.y + m.v2.y * d.z,
                         m.v0.z * d.x + m.v1.z * d.y + m.v2.z * d.z};
        }
        if (fParticles != nullptr) {
            const bMatrix4 at = Placement(bVector3{0, 0, 1}, d, p);
            // The range must exceed the distance, so a record without one keeps its particles
            // stopped.
            if (intensity > 0.0f && ReadFloat(fEffect, kAudibleRangeKey, 0.0f) > distance) {
                // An effect already emitting is placed with true. One that starts now is started
                // first and placed with false, as a one-shot is.
                if (fParticles->IsEmitting()) {
                    fParticles->Place(at, true);
                } else {
                    fParticles->Start();
                    fParticles->Place(at, false);
                }
                fParticles->SetVelocity(velocity);
                fParticles->SetIntensity(intensity);
                fParticles->Advance(dt);
            } else {
                fParticles->Stop();
            }
        }
    }
    if ((fKinds & kHandler) == 0)
        return;
    // Standing still counts as out of range, so a handler is given up when the speed falls to 0.
    const bool inRange = speed > 0.0f && ReadFloat(fEffect, kRangeKey, 0.0f) > distance;
    if (fHandler != nullptr) {
        if (inRange) {
            fHandler->Update(p, d, bVector3{0, 0, 0}, speed);
        } else {
            // Clearing the pointer lets a later frame dispatch a new handler once the effect is
            // back in range.
            fHandler->Release();
            fHandler = nullptr;
        }
        return;
    }
    // After one Dispatch without a handler there are no more attempts. Dispatch sends its other
    // categories even when it returns null, so without this flag those requests would go out again
    // every frame.
    if (fHandlerFailed || !inRange)
        return;
    const WorldConn::BodyRef body(fBodyKey);
    const uint32_t categories = CategoryBits(Attrib::Instance(const_cast<Attrib::Collection*>(fEffect), nullptr));
    // The handler returned is owned by the connection, which updates it each frame in range and
    // releases it when it leaves range, falls silent or closes.
    fHandler = Dispatch(d, categories, fKinds, body.GetMatrix(), p, speed, int32_t(fBodyKey), fValue, fSurface, nullptr);
    if (fHandler == nullptr)
        fHandlerFailed = true;
}
