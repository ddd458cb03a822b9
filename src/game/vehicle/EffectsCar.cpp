/*
 * Turns collision records into one-shot impact effects and two continuous scrape effects.
 * OnCollision unpacks a record by its kind and calls an impact handler, then a scrape handler;
 * these are virtual and hand a contact key to PlayImpact and PlayScrape. Both get their table row
 * from SelectEffects, each with a Selection of its own, so impacts and scrapes do not push each
 * other out of the cache. PlayScrape also renews the timer that OnTaskSimulate counts down, which
 * ends a scrape once contacts cease to arrive. EffectsCar moves ground contacts under the car to a
 * point below the body and to their own keys.
 */
#include "game/vehicle/EffectsCar.h"

#include "game/core/attrib/Database.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Words read from a row: 1 is the surface key, 3 and 4 the class and key of the first collection,
// 6 and 7 those of the second, 9 and 10 the first range, 11 and 12 the second.
constexpr int kRowWords = 13;

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Takes the words as bit patterns: 0x3F800000 becomes 1.0, where a plain conversion would give
// 1065353216. Three words must be readable at the pointer.
bVector3 VectorOf(const uint32_t* words)
{
    return bVector3{std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2])};
}

// The rows of an effect table: 13 words each, as one row element or as 4-byte elements.
std::vector<uint32_t> TableWords(const Attrib::Instance& attributes, uint32_t key)
{
    std::vector<uint32_t> words;
    const Attrib::Attribute a = attributes.Get(key);
    if (!a.IsValid())
        return words;
    const uint32_t size = a.GetTypeDesc().GetSize();
    const uint32_t length = a.GetLength();
    if (size == 4 * kRowWords) {
        // resize fills with zeros, so an element without a pointer leaves a row of zeros and the
        // rows after it keep their place.
        words.resize(size_t(length) * kRowWords);
        for (uint32_t i = 0; i < length; ++i)
            if (const void* p = a.GetElementPointer(i))
                std::memcpy(&words[size_t(i) * kRowWords], p, size);
    } else if (size == 4) {
        // The division drops an incomplete last row: 30 elements give 2 rows, and 26 of them are
        // copied.
        const uint32_t rows = length / kRowWords;
        words.resize(size_t(rows) * kRowWords);
        for (uint32_t i = 0; i < rows * kRowWords; ++i)
            if (const void* p = a.GetElementPointer(i))
                std::memcpy(&words[i], p, 4);
    }
    return words;
}

Behavior* MakeEffectsVehicle(const BehaviorParams& p) { return new EffectsVehicle(p); }
Behavior* MakeEffectsCar(const BehaviorParams& p) { return new EffectsCar(p); }
Behavior* MakeEffectsPlayer(const BehaviorParams& p) { return new EffectsPlayer(p); }
Behavior::Factory::Prototype gEffectsVehiclePrototype{"EffectsVehicle", &MakeEffectsVehicle};
Behavior::Factory::Prototype gEffectsCarPrototype{"EffectsCar", &MakeEffectsCar};
Behavior::Factory::Prototype gEffectsPlayerPrototype{"EffectsPlayer", &MakeEffectsPlayer};

} // namespace

Effects::Effects(const BehaviorParams& params)
    : Behavior(params, 0),
      fScrapeA(params.owner != nullptr ? params.owner->GetWorldID() : 0u,
               params.owner != nullptr ? params.owner->GetAttributes().GetCollectionKey() : 0u),
      fScrapeB(params.owner != nullptr ? params.owner->GetWorldID() : 0u,
               params.owner != nullptr ? params.owner->GetAttributes().GetCollectionKey() : 0u)
{
    fCollisionBody = FindOn<ICollisionBody>(TableOf(params.owner));
    if (ISimable* owner = GetOwnerSimable())
        Sim::Collision::AddSimableListener(this, owner, "Effects");
}

// Pairs with the registration in the constructor; the listener must be gone from the collision
// system before this object is.
Effects::~Effects() { Sim::Collision::RemoveListenerAll(this); }

void Effects::StopScrapes()
{
    fScrapeA.Stop();
    fScrapeB.Stop();
}

void Effects::OnBehaviorChange(uint32_t mechanic)
{
    // The interface comes with the rigid body mechanic, so a change there calls for a new lookup;
    // the old pointer may no longer be valid.
    if (mechanic == GetBehaviorMechanics().rigidBody)
        fCollisionBody = FindOn<ICollisionBody>(TableOf(GetOwner()));
}

void Effects::OnTaskSimulate(float dt)
{
    if (!AreScrapesPlaying())
        return;
    // Both scrapes share this timer. From 0.2 with dt 0.03 and no new contact, the seventh step
    // reaches -0.01 and stops them.
    fKeepAlive -= dt;
    if (fKeepAlive < 0.0f)
        StopScrapes();
}

void Effects::OnCollision(const Sim::Collision::Info& c)
{
    if (IsPaused())
        return;
    const bVector3 relative = VectorOf(c.unread0);
    const bVector3 sliding = VectorOf(&c.rest[1]);
    switch (c.Kind()) {
    case 2:
        OnBarrierImpact(c.rest[4], c.impact, c.contactPoint, relative, c.normal);
        OnBarrierScrape(c.rest[4], c.contactPoint, sliding, c.normal);
        break;
    case 1: {
        const ISimable* owner = GetOwnerSimable();
        // The record is written from the first body's side. When the owner is the second body, the
        // normal is reversed and surface, impulse and partner are taken from the other fields. The
        // two velocities keep their sign, since PlayImpact and PlayScrape use just their lengths.
        const bool second = owner != nullptr && c.body2 == owner->GetHandle();
        const bVector3 normal = second ? c.normal * -1.0f : c.normal;
        const uint32_t surface = second ? c.contactPad : c.rest[4];
        const HSIMABLE other = second ? c.body1 : c.body2;
        const float impulse = second ? std::bit_cast<float>(c.rest[0]) : std::bit_cast<float>(c.velocityPad);
        OnObjectImpact(surface, impulse, c.contactPoint, relative, normal, other);
        OnObjectScrape(surface, c.contactPoint, sliding, normal, other);
        break;
    }
    case 3:
        OnGroundImpact(c.rest[4], c.impact, c.contactPoint, relative, c.normal);
        OnGroundScrape(c.rest[4], c.contactPoint, sliding, c.normal);
        break;
    default:
        break;
    }
}

void Effects::OnBarrierImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                              const bVector3& normal)
{
    PlayImpact(surface, impulse, position, relative, normal, kBarrierImpact, 0);
}
void Effects::OnBarrierScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal)
{
    PlayScrape(surface, position, sliding, normal, kBarrierScrape, 0);
}
void Effects::OnObjectImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                             const bVector3& normal, HSIMABLE other)
{
    PlayImpact(surface, impulse, position, relative, normal, kObjectImpact, other);
}
void Effects::OnObjectScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal,
                             HSIMABLE other)
{
    PlayScrape(surface, position, sliding, normal, kObjectScrape, other);
}
void Effects::OnGroundImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                             const bVector3& normal)
{
    PlayImpact(surface, impulse, position, relative, normal, kGroundImpact, 0);
}
void Effects::OnGroundScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal)
{
    PlayScrape(surface, position, sliding, normal, kGroundScrape, 0);
}

void Effects::SelectEffects(Selection* s, uint32_t contactKey, uint32_t surface) const
{
    const PhysicsObject* owner = GetOwner();
    const uint32_t ownerKey = owner != nullptr ? owner->GetAttributes().GetCollectionKey() : 0u;
    if (s->cached && s->ownerKey == ownerKey && s->contactKey == contactKey && s->surfaceKey == surface)
        return;
    *s = Selection{};
    // Stored before the early returns, so a missing owner or table is remembered too, as null
    // collections with empty ranges.
    s->cached = true;
    s->ownerKey = ownerKey;
    s->contactKey = contactKey;
    s->surfaceKey = surface;
    if (owner == nullptr)
        return;
    const std::vector<uint32_t> words = TableWords(owner->GetAttributes(), contactKey);
    const size_t rows = words.size() / kRowWords;
    if (rows == 0)
        return;
    const auto take = [&](size_t row) {
        const uint32_t* w = &words[row * kRowWords];
        s->a = Attrib::FindCollection(w[3], w[4]);
        s->b = Attrib::FindCollection(w[6], w[7]);
        s->lowA = std::bit_cast<float>(w[9]), s->highA = std::bit_cast<float>(w[10]);
        s->lowB = std::bit_cast<float>(w[11]), s->highB = std::bit_cast<float>(w[12]);
    };
    const auto rowOf = [&](uint32_t key) -> int {
        for (size_t r = 0; r < rows; ++r)
            if (words[r * kRowWords + 1] == key)
                return int(r);
        return -1;
    };
    // The default row is taken first as a fallback; a row found below overwrites it whole.
    if (const int r = rowOf(Attrib::kDefaultCollectionKey); r >= 0)
        take(size_t(r));
    // From the contact's surface up through its parents; the first with a row wins.
    const Attrib::Collection* c = Attrib::FindCollection(SurfaceData::kClassKey, surface);
    uint32_t key = c != nullptr ? Attrib::Collection::GetKey(c) : surface;
    // With rows for the default and for a parent P, a contact on child S takes the default, misses
    // S, then takes P and returns. The bound of 32 ends the walk even if the parents formed a
    // ring.
    for (int depth = 0; depth < 32; ++depth) {
        if (key != Attrib::kDefaultCollectionKey) {
            if (const int r = rowOf(key); r >= 0) {
                take(size_t(r));
                return;
            }
        }
        c = Attrib::Collection::GetParent(c);
        if (c == nullptr)
            return;
        key = Attrib::Collection::GetKey(c);
    }
}

namespace {
float Fraction(float x, float low, float high)
{
    // For a range of 20 to 60, x = 30 gives 0.25. An empty or reversed range gives 0, which keeps
    // PlayImpact from firing that effect.
    return high - low > 0.000001f ? std::clamp((x - low) / (high - low), 0.0f, 1.0f) : 0.0f;
}
} // namespace

bool Effects::PlayImpact(uint32_t surface, float x, const bVector3& position, const bVector3& relative,
                         const bVector3& normal, uint32_t contactKey, HSIMABLE other)
{
    if (Dot(relative, relative) <= 1.0f)
        return false;
    SelectEffects(&fImpact, contactKey, surface);
    // x is in whatever unit the caller passes (impulse or speed), so the ranges stored under a
    // contact key must be in the same unit.
    const float f = Fraction(x, fImpact.lowA, fImpact.highA);
    const float h = Fraction(x, fImpact.lowB, fImpact.highB);
    if (f <= 0.0f && h <= 0.0f)
        return false;
    ISimable* otherObject = other != 0 ? UCOM::FindObjectByHandle(other) : nullptr;
    const uint32_t otherId = otherObject != nullptr ? otherObject->GetWorldID() : 0u;
    const PhysicsObject* owner = GetOwner();
    const uint32_t ownerId = owner != nullptr ? owner->GetWorldID() : 0u;
    const uint32_t ownerKey = owner != nullptr ? owner->GetAttributes().GetCollectionKey() : 0u;
    bool fired = false;
    if (f > 0.0f && fImpact.a != nullptr) {
        // The scaled normal carries the strength: a unit normal with f = 0.25 is sent with length
        // 0.25.
        Sim::SendOneShotEffect(fImpact.a, position, fTint, normal * f, ownerId, ownerKey, surface, otherId);
        fired = true;
    }
    if (h > 0.0f && fImpact.b != nullptr) {
        Sim::SendOneShotEffect(fImpact.b, position, fTint, normal * h, ownerId, ownerKey, surface, otherId);
        fired = true;
    }
    // False also when a range matched but its collection is null; EffectsSmackable falls back to
    // the common handling on that.
    return fired;
}

void Effects::PlayScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal,
                         uint32_t contactKey, HSIMABLE other)
{
    const float s = std::sqrt(Dot(sliding, sliding));
    // A slow contact returns without stopping anything; the running effects end by the timer
    // instead.
    if (s <= 1.0f)
        return;
    SelectEffects(&fScrape, contactKey, surface);
    // A slide faster than the high end still counts as inside and is clamped to full strength
    // below.
    const bool outA = fScrape.lowA > s || fScrape.lowA >= fScrape.highA;
    const bool outB = fScrape.lowB > s || fScrape.lowB >= fScrape.highB;
    if (outA)
        fScrapeA.Stop();
    if (outB)
        fScrapeB.Stop();
    if (outA && outB)
        return;
    // Strength runs from 0.1 to 1: in a range of 10 to 30, a slide of 15 gives 0.25 and one of 11
    // gives 0.05, raised to 0.1.
    const float u = fScrape.highA - fScrape.lowA != 0.0f
                        ? std::max(std::min((s - fScrape.lowA) / (fScrape.highA - fScrape.lowA), 1.0f), 0.1f)
                        : 0.1f;
    const float v = fScrape.lowB == fScrape.highB
                        ? 1.0f
                        : std::max(std::min((s - fScrape.lowB) / (fScrape.highB - fScrape.lowB), 1.0f), 0.1f);
    ISimable* otherObject = other != 0 ? UCOM::FindObjectByHandle(other) : nullptr;
    const bool withOther = otherObject != nullptr && otherObject->GetWorldID() != 0;
    const Attrib::Collection* surfaceCollection = Attrib::FindCollection(SurfaceData::kClassKey, surface);
    if (fScrape.a != nullptr) {
        fScrapeA.Play(fScrape.a, position, normal * u, surfaceCollection, withOther, 0);
        fKeepAlive = kKeepAlive;
    } else {
        fScrapeA.Stop();
    }
    if (fScrape.b != nullptr) {
        fScrapeB.Play(fScrape.b, position, normal * v, surfaceCollection, withOther, 0);
        fKeepAlive = kKeepAlive;
    } else {
        fScrapeB.Stop();
    }
}

// ---- EffectsCar ----

EffectsCar::EffectsCar(const BehaviorParams& params) : EffectsVehicle(params)
{
    fChassis = FindOn<IChassis>(TableOf(params.owner));
}

void EffectsCar::OnBehaviorChange(uint32_t mechanic)
{
    Effects::OnBehaviorChange(mechanic);
    if (mechanic == GetBehaviorMechanics().suspension)
        fChassis = FindOn<IChassis>(TableOf(GetOwner()));
}

bool EffectsCar::UnderCar(const bVector3& normal, bVector3* point) const
{
    IRigidBody* body = FindOn<IRigidBody>(TableOf(GetOwner()));
    if (fChassis == nullptr || fChassis->GetNumWheelsOnGround() <= 2 || body == nullptr)
        return false;
    bVector3 up{0, 0, 0}, forward{0, 0, 0}, half{0, 0, 0};
    body->GetUpVector(&up);
    body->GetForwardVector(&forward);
    body->GetDimensions(&half);
    // For unit vectors, 0.2 means the normal lies within about 78 degrees of the car's up
    // direction. On false the point is not written, so callers must test the result before using
    // it. With half.y 0.6 and half.z 2.0 the point lies 0.6 below the body's position and 1.5
    // behind it.
    if (Dot(normal, up) <= 0.2f)
        return false;
    *point = *body->GetPosition() - up * half.y - forward * (0.75f * half.z);
    return true;
}

void EffectsCar::OnGroundImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                                const bVector3& normal)
{
    bVector3 point;
    // The intensity here is the closing speed along the normal, not the impulse: relative (0, -5,
    // 0) against normal (0, 1, 0) gives 5.
    if (UnderCar(normal, &point))
        PlayImpact(surface, -Dot(relative, normal), point, relative, normal, kUnderCarImpact, 0);
    else
        Effects::OnGroundImpact(surface, impulse, position, relative, normal);
}

void EffectsCar::OnGroundScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal)
{
    bVector3 point;
    if (UnderCar(normal, &point))
        PlayScrape(surface, point, sliding, normal, kUnderCarScrape, 0);
    else
        Effects::OnGroundScrape(surface, position, sliding, normal);
}
