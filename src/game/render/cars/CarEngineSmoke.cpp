/*
 * Keeps at most one particle effect on each engine node and chooses it every frame from the damage
 * and the race flag. SetNodes supplies the nodes, Update drives their effects, and StopAll or
 * Release ends them. Node and effect point at each other, so whichever side ends the effect must
 * also clear the link.
 */
#include "game/render/cars/CarEngineSmoke.h"

#include "game/render/cars/CarRenderData.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"

#include <cstring>

CarEngineEmitters CarEngineEmitters::ReadFromCar(uint32_t carAttributesKey)
{
    CarEngineEmitters e;
    ReadCarVisualsKeys(carAttributesKey,
                       {{0xF7B59FC7u, &e.heavySmoke}, {0x30B2997Bu, &e.lightSmoke}, {0xD9CCA9A3u, &e.raceEffect}});
    return e;
}

namespace {

// The manager let a node's effect go (budget, or the effects cleared): the node forgets it.
void NodeEffectGone(void* user, AcidEffect* effect)
{
    auto* node = static_cast<CarEngineSmoke::Node*>(user);
    // Ignores word of an effect the node no longer holds, so a newer one is not forgotten by
    // mistake.
    if (node != nullptr && node->effect == effect) {
        node->effect = nullptr;
        node->key = 0;
    }
}

void LetGo(CarEngineSmoke::Node& node)
{
    if (node.effect != nullptr) {
        AcidEffect* effect = node.effect;
        // The node's pointer, the callback and the user pointer are all cleared before Destroy, so
        // the destruction cannot call back into the node.
        node.effect = nullptr;
        effect->destroyCallback = nullptr;
        effect->user = nullptr;
        AcidEffectManager::Get().Destroy(effect);
    }
    node.key = 0;
}

// With keepPrevious, the effect's last place becomes its previous position, giving it the frame's
// movement; without it, the effect jumps with no movement.
void Place(AcidEffect* effect, const bMatrix4& at, bool keepPrevious)
{
    const bVector3 before = effect->Position();
    std::memcpy(effect->matrix, &at, sizeof effect->matrix);
    effect->previousPosition = keepPrevious ? before : effect->Position();
}

bMatrix4 NodeMatrix(const bVector3& p, const bMatrix4& body)
{
    bMatrix4 at = body;
    at.v3 = bVector4{body.v0.x * p.x + body.v1.x * p.y + body.v2.x * p.z + body.v3.x,
                     body.v0.y * p.x + body.v1.y * p.y + body.v2.y * p.z + body.v3.y,
                     body.v0.z * p.x + body.v1.z * p.y + body.v2.z * p.z + body.v3.z, 1.0f};
    return at;
}

} // namespace

void CarEngineSmoke::SetNodes(const std::vector<bVector3>& positions)
{
    // Only the first call counts, even with an empty list. Running effects hold the addresses of
    // these nodes, so the vector must not be resized under them.
    if (mFilled || !mNodes.empty())
        return;
    mFilled = true;
    mNodes.resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        mNodes[i].position = positions[i];
}

void CarEngineSmoke::Run(Node& node, uint32_t key, const bMatrix4& at, const bVector3& velocity, float dt)
{
    // A changed key, such as light smoke turning heavy, replaces the effect; an unchanged one
    // keeps it running. An effect the manager dropped is null here and is made again.
    if (node.effect == nullptr || node.key != key) {
        LetGo(node);
        if (key == 0)
            return;
        node.effect = AcidEffectManager::Get().CreateByKey(key, kCreateFlags);
        // The node's key is still 0 here, so the next update tries again.
        if (node.effect == nullptr)
            return;
        node.key = key;
        node.effect->user = &node;
        node.effect->destroyCallback = &NodeEffectGone;
        // Puts a new effect's position at the node first, so the placement below sees no jump from
        // wherever it was created.
        Place(node.effect, at, false);
    }
    AcidEffect* effect = node.effect;
    Place(effect, at, true);
    effect->Start();
    effect->scale = 1.0f;
    effect->SetVelocity(velocity);
    effect->Update(dt);
}

int CarEngineSmoke::Update(float damage, bool raceFlag, const CarEngineEmitters& emitters, const bMatrix4& body,
                           const bVector3& velocity, float dt)
{
    int running = 0;
    const CarEffectSwitches& switches = Switches();
    for (Node& node : mNodes) {
        const bMatrix4 at = NodeMatrix(node.position, body);
        uint32_t key = 0;
        int kind = -1;
        // The worst damage is tested first, and the race effect shows only below the light-damage
        // threshold. The kind set with each key picks its switch.
        if (damage >= kHeavyDamage)
            key = emitters.heavySmoke, kind = 0;
        else if (damage >= kLightDamage)
            key = emitters.lightSmoke, kind = 1;
        else if (raceFlag)
            key = emitters.raceEffect, kind = 2;
        if (kind < 0 || switches.on[kind] == 0) {
            // A healthy engine, or its effect switched off: the effect stays where the node is and stops emitting.
            if (node.effect != nullptr) {
                // The effect is kept with its key, so if the same key is wanted again Run restarts
                // it instead of creating another.
                Place(node.effect, at, false);
                node.effect->Stop();
            }
            continue;
        }
        Run(node, key, at, velocity, dt);
        // Run may leave the node empty when the key is 0 or creation failed; stopped nodes are not
        // counted either.
        if (node.effect != nullptr)
            ++running;
    }
    return running;
}

CarEffectSwitches& CarEngineSmoke::Switches()
{
    // One set of switches shared by every car.
    static CarEffectSwitches switches;
    return switches;
}

// Stops the effects but leaves them attached to their nodes; Release is what destroys them.
void CarEngineSmoke::StopAll()
{
    for (Node& node : mNodes)
        if (node.effect != nullptr)
            node.effect->Stop();
}

// The nodes and their positions remain, so a later Update can create effects again.
void CarEngineSmoke::Release()
{
    for (Node& node : mNodes)
        LetGo(node);
}
