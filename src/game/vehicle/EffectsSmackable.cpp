/*
 * Gives a prop that broke away in a contact its own hit effect, and leaves the record to the
 * common handling when the contact is another one or nothing fired.
 */
#include "game/vehicle/EffectsSmackable.h"

#include <bit>
#include <cmath>

namespace {

Behavior* MakeEffectsSmackable(const BehaviorParams& p) { return new EffectsSmackable(p); }
Behavior* MakeEffectsFragment(const BehaviorParams& p) { return new EffectsFragment(p); }
Behavior::Factory::Prototype gEffectsSmackablePrototype{"EffectsSmackable", &MakeEffectsSmackable};
Behavior::Factory::Prototype gEffectsFragmentPrototype{"EffectsFragment", &MakeEffectsFragment};

} // namespace

void EffectsSmackable::OnCollision(const Sim::Collision::Info& c)
{
    if (IsPaused())
        return;
    const ISimable* owner = GetOwnerSimable();
    const HSIMABLE own = owner != nullptr ? owner->GetHandle() : 0;
    uint32_t surface = 0;
    HSIMABLE other = 0;
    bool hit = false;
    // Testing own against 0 keeps a missing owner from matching a record whose body handle is 0.
    if ((c.kindFlags & kFirstBrokeAway) != 0 && own != 0 && c.body1 == own) {
        surface = c.rest[4]; // the second body's surface
        other = c.body2;
        hit = true;
    } else if ((c.kindFlags & kSecondBrokeAway) != 0 && own != 0 && c.body2 == own) {
        surface = c.contactPad; // the first body's surface
        other = c.body1;
        hit = true;
    }
    if (hit) {
        const bVector3 relative{std::bit_cast<float>(c.unread0[0]), std::bit_cast<float>(c.unread0[1]),
                                std::bit_cast<float>(c.unread0[2])};
        // The intensity is the relative speed, not the impulse: (3, 0, 4) gives 5.
        const float speed = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
        // Returning here keeps the same contact from playing the object effects as well.
        if (PlayImpact(surface, speed, c.contactPoint, relative, c.normal, kSmackableHit, other))
            return;
    }
    Effects::OnCollision(c);
}
