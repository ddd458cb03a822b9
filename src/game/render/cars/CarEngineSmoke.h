#pragma once
// The smoke of a car's engine: one continuous particle effect at each engine node (the car's engine
// effect positions, car space, placed by the body's world matrix). From 0.7 engine damage up the
// node runs the car's heavy smoke, from 0.5 its light smoke; below that a racing car (the service
// packet's race flag) runs its third engine effect and any other car's node stops its effect where
// it stands. A node whose emitter changes lets its old effect go and starts the new one. The
// car-effect switches gate the three: switch 0 the heavy smoke, 1 the light smoke, 2 the racing
// engine's effect (its heat haze); a switched-off effect stops where it stands like a healthy one.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

class AcidEffect;

// The car render side's four car-effect switches and its smoke limit, which a cinematic take may
// change: the engine's heavy smoke, its light smoke, the racing engine's heat haze (its third
// engine effect) and a fourth effect no car of ours has; all on by default. The limit is kept for
// the take that set it; no effect of ours reads it.
struct CarEffectSwitches {
    uint8_t on[4] = {1, 1, 1, 1};
    float smokeLimit = 10.0f;
};

struct CarEngineEmitters {
    uint32_t heavySmoke = 0; // engine damage >= 0.7
    uint32_t lightSmoke = 0; // engine damage >= 0.5
    uint32_t raceEffect = 0; // a racing car's engine below half damage
    // The car's emitter keys: its car attributes 0xF7B59FC7, 0x30B2997B and 0xD9CCA9A3 (emitter
    // collection keys; 0 when absent).
    static CarEngineEmitters ReadFromCar(uint32_t carAttributesKey);
};

class CarEngineSmoke {
public:
    static constexpr uint32_t kCreateFlags = 0x10800000u;
    static constexpr float kHeavyDamage = 0.7f, kLightDamage = 0.5f;

    struct Node {
        bVector3 position{};   // car space
        AcidEffect* effect = nullptr;
        uint32_t key = 0;      // the emitter the effect was made from
    };

    // The program-wide car-effect switches (the render world's, which a cinematic take sets).
    static CarEffectSwitches& Switches();

    CarEngineSmoke() = default;
    ~CarEngineSmoke() { Release(); }
    CarEngineSmoke(const CarEngineSmoke&) = delete;
    CarEngineSmoke& operator=(const CarEngineSmoke&) = delete;

    // The nodes, once: a list that has nodes is not filled again.
    void SetNodes(const std::vector<bVector3>& positions);
    // One frame: every node runs the effect its damage asks for at body x node, with the car's
    // velocity; the number of nodes whose effect runs.
    int Update(float engineDamage, bool raceFlag, const CarEngineEmitters& emitters, const bMatrix4& body,
               const bVector3& velocity, float dt);
    // Stops every node's effect (the car is hidden); the effects stay the nodes'.
    void StopAll();
    // Lets every node's effect go (the connection goes).
    void Release();

    const std::vector<Node>& Nodes() const { return mNodes; }

private:
    void Run(Node& node, uint32_t key, const bMatrix4& at, const bVector3& velocity, float dt);
    std::vector<Node> mNodes;
    bool mFilled = false;
};
