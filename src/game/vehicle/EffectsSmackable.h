#pragma once
// The collision effects of props and of pieces that came off a car (mechanic
// BEHAVIOR_MECHANIC_EFFECTS), on top of the common Effects behaviour:
//
//   EffectsSmackable  a prop: the hit that breaks an anchored prop away plays the prop's own hit
//                     rows before the common handling
//   EffectsFragment   a piece of a car: the common handling, with the effect tint
#include "game/vehicle/EffectsCar.h"

class EffectsSmackable final : public Effects {
public:
    // The contact key of the rows a breaking-away hit plays.
    static constexpr uint32_t kSmackableHit = 0xD177BDAA;
    // Collision-record flags: the first / second body broke away in this contact.
    static constexpr uint32_t kFirstBrokeAway = 0x10;
    static constexpr uint32_t kSecondBrokeAway = 0x40;

    using Effects::Effects;
    // The breaking-away hit of this prop, with the other body's surface and handle; when it is not
    // this prop's or fires nothing, the common handling.
    void OnCollision(const Sim::Collision::Info& collision) override;
};

class EffectsFragment final : public Effects {
public:
    using Effects::Effects;
};
