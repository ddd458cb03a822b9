#pragma once
// The render camera of a view: the current, previous and per-second-rate parameter blocks, the
// shake layers, the lens values and the blend that eases a view from one set-up to the next. The
// active mover of a view writes it once per frame through SetCameraMatrix; the renderer reads it.
// Angles in 16 bits use 65536 units per turn; the view matrix maps world to view space (view z
// forward, y down), row vectors.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

struct CameraShakeLayer {
    bVector3 frequency{1.0f, 1.0f, 1.0f};
    bVector3 amplitude{0.0f, 0.0f, 0.0f};
};

struct CameraParams {
    bMatrix4 viewMatrix{};
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    bVector3 target{0.0f, 0.0f, 0.0f};
    CameraShakeLayer positionShake[4];
    CameraShakeLayer rotationShake[4];
    bVector3 smoothedPositionNoise{0.0f, 0.0f, 0.0f};
    bVector3 smoothedRotationNoise{0.0f, 0.0f, 0.0f};
    float depthOfField[4] = {}; // focus distance, focus range, blur scale, blur level
    float nearClip = 0.5f;
    float farClip = 3000.0f;
    float lensA = 0.0f;
    float lensB = 1.0f;
    float fadeColour[4] = {};
    float focalDistance = 10.0f;
    uint16_t fieldOfView = 14017;
    uint16_t extra16 = 0;
    uint32_t extra32[2] = {};

    static void Copy(CameraParams* destination, const CameraParams& source) { *destination = source; }
};

class Camera;

struct CameraSpring3 {
    float time = 0.0f;
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    bVector3 current{0.0f, 0.0f, 0.0f};
};
struct CameraSpring1 {
    float time = 0.0f;
    float velocity = 0.0f; // radians per second
    float current = 0.0f;  // radians
};

class CameraBlend {
public:
    // Starts easing from the camera's present set-up over T seconds; T = 0 starts nothing.
    void Start(const Camera& camera, float T, bool springMode);
    // One frame: the output block follows the camera's new block, weighted by the blend.
    void Update(const Camera& camera, const bVector3& up, float dt);

    CameraParams output;
    bool active = false;
    bool springMode = false;
    // linear mode
    float smoothTime = 0.0f;
    float weightVelocity = 0.0f;
    float weight = 0.0f;
    bVector3 oldPosition{0.0f, 0.0f, 0.0f}, oldTarget{0.0f, 0.0f, 0.0f};
    bVector3 oldPositionVelocity{0.0f, 0.0f, 0.0f}, oldTargetVelocity{0.0f, 0.0f, 0.0f};
    // spring mode
    float oldFieldOfView = 0.0f; // radians
    float timeSmoothing = 0.0f;
    float springTimeVelocity = 0.0f;
    float springTime = 0.0f;
    CameraSpring3 positionSpring, targetSpring;
    CameraSpring1 fieldOfViewSpring;
};

// While set, SetCameraMatrix does nothing and movers skip their camera writes.
extern bool CameraFrozen;

constexpr float kCameraUnitsToRadians = 0.0000958738f;
constexpr float kCameraRadiansToUnits = 10430.378f;

class Camera {
public:
    Camera();

    // The active mover's per-frame write: see the class comment.
    void SetCameraMatrix(const bMatrix4& matrix, float dt);
    void UpdateRates(float dt);
    void ClearShake();
    // matrix = matrix x the shake of the current layers at `time`, scaled.
    void ApplyShake(bMatrix4* matrix, float time, float scale);
    // Zero rates on the next update; stamps the reset with the real-time tick count.
    void ResetHistory();

    CameraParams current;
    CameraParams previous;
    CameraParams rates;
    bool resetHistory = false;
    float lastDt = 1.0f;
    uint32_t resetStamp = 0;
    uint32_t moverStateWord = 0;
    float shakeMagnitude = 0.0f;
    CameraBlend blend;
    bool blendEnabled = false;
};

// The program's 13 cameras; views 0..12 each have their own, other views none (null).
constexpr int kCameraCount = 13;
Camera* GetCameraByIndex(int index);
Camera* GetViewCamera(int viewId);
// Rebuilds every camera as at start-up and clears CameraFrozen (tests).
void ResetAllCamerasForTests();

// The engine's 60 Hz real-time tick count the reset stamp reads (replaceable for tests).
void SetCameraTickSource(uint32_t (*ticks)());

// World to view matrix from `position` looking at `target`, `up` giving the view's upward sense.
void CameraLookAt(bMatrix4* out, const bVector3& position, const bVector3& target, const bVector3& up);

// 1-D noises, about -1..1.
float bNoise1D(float x);
float bFractalNoise1D(float x);
float bWobbleNoise1D(float x);
