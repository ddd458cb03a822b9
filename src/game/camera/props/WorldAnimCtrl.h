#pragma once
// The motion of animated world props: one playback controller per prop tree paces its keyframes,
// and a procedural animator per node turns (ProcRotate), shuttles (ProcBounce) or swings
// (ProcSwing) it. Angles are 16-bit units (65536 a turn); degrees convert by x 182.04444,
// truncated. Procedural animators start at a random phase drawn from a seed the caller derives
// from the prop's identity in the track data, so a replay moves them the same way.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>
#include <vector>

// The keyframe playback controller of one prop tree.
class WorldAnimCtrl {
public:
    static constexpr int kPlaying = 1;
    static constexpr int kStopped = 2;
    static constexpr uint32_t kPingPongBit = 1u << 30;
    static constexpr uint32_t kLoopBit = 1u << 31;

    // The rate byte of a node: low 4 bits / 15 + high 4 bits.
    static float RateFromByte(uint8_t rate);

    // Back to a new controller's values: speed and rate 1, everything else 0.
    void Reset();
    void Start() { state = kPlaying; }
    void Stop() { state = kStopped; }
    bool IsPlaying() const { return state == kPlaying; }
    // Moves the position by dt x 15 x rate x speed keyframes (only while playing).
    void Advance(float dt);

    int state = 0;
    float position = 0.0f;
    bool backward = false;
    float length = 0.0f;
    float rate = 1.0f;
    float speed = 1.0f;
    bool loop = false;
    bool pingPong = false;
};

// A procedural animator: modifies a copy of the node's rest matrix once per frame.
class BaseProperty {
public:
    virtual ~BaseProperty() = default;
    virtual void Update(bMatrix4* matrix, float dt) = 0;

    // matrix = Rx Ry Rz matrix, each factor only for an angle whose integer part is not 0.
    void ApplyRotation(bMatrix4* matrix) const;

    float angles[3] = {0.0f, 0.0f, 0.0f};
};

class ProcRotate final : public BaseProperty {
public:
    explicit ProcRotate(const bVector3& degreesPerSecond);
    void Update(bMatrix4* matrix, float dt) override;

    float rates[3] = {0.0f, 0.0f, 0.0f}; // angle units per second
};

class ProcBounce final : public BaseProperty {
public:
    // v: direction and speed; rest: the rest translation; amount: the travel distance; percent:
    // the start phase range in percent of the travel; pauseSeconds at either end.
    ProcBounce(const bVector3& v, const bVector3& rest, float amount, int percent, float pauseSeconds, uint32_t seed);
    void Update(bMatrix4* matrix, float dt) override;

    bVector3 velocity{};
    float speed = 0.0f;    // |V|; 0 gives no motion
    bVector3 current{};
    float offset = 0.0f;   // distance travelled along V
    float distance = 0.0f; // D
    float pauseTime = 0.0f;
    float pauseTimer = 0.0f;
    int direction = 1;
};

class ProcSwing final : public BaseProperty {
public:
    // v: the swing axis scaled in degrees; amount: half the amplitude in degrees; pause at the middle.
    ProcSwing(const bVector3& v, float amount, int parameter, float pauseSeconds, uint32_t seed);
    void Update(bMatrix4* matrix, float dt) override;

    float swing[3] = {0.0f, 0.0f, 0.0f};
    float swingLength = 0.0f;
    float amplitude = 0.0f;
    int steps = 0; // N; 0: no table, no motion
    std::vector<bVector3> table;
    float time = 0.0f;
    int side = 1;
    float pauseTime = 0.0f;
    float pauseTimer = 0.0f;
};

// The animator of motion type 2 (rotate), 3 (swing) or 4 (bounce); null for any other type.
std::unique_ptr<BaseProperty> CreateProcAnimator(int motionType, const bVector3& vector, const bVector3& restTranslation,
                                                 float amount, int parameter, float pauseSeconds, uint32_t seed);

// The seed of a prop node's procedural animator: its tree's section id, the tree's index in its
// section and the node's index in its tree, stepped through the program's seeded generator.
uint32_t WorldAnimSeed(uint32_t sectionId, uint32_t treeIndex, uint32_t nodeIndex);
