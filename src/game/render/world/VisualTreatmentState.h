#pragma once
// The platform-independent state of a view's visual treatment: twelve look effects whose weights
// glide toward targets (VisualLookEffectTarget), four flashes that play a curve over time
// (VisualLookEffect: three heat flashes and a one-shot flash), the crash treatment, the gradient
// filter values, and the per-frame update that folds the active looks into a handful of amounts.
// Gameplay, cameras, scripts and the front end set targets or start flashes; the renderer's
// treatment (IVisualTreatment, which draws) takes the amounts through ApplyTo.
//
// A look or flash collection (class kVisualLookClassKey) carries four curve points in its fixed
// data (floats 1, 5, 9 and 13), a flash's intensity scale at float 16, the default rate (a look's
// seconds per unit of weight) or length (a flash's) at float 17 and a flash's heat threshold at
// float 18; the effect values are attributes by key. Clocks count seconds (4000 ticks a second):
// the game clock and the frame clock, both injectable.
#include "game/core/math/bVector.h"

#include <cstdint>

namespace Attrib {
class Instance;
}
class IVisualTreatment;

constexpr uint32_t kVisualLookClassKey = 0x6AB2D241u;

// What a look or flash reads from its collection.
struct VisualLookData {
    float curve[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // P0 .. P3
    float scale = 0.0f;                        // flash intensity scale
    float defaultRate = 0.0f;                  // look: seconds per unit; flash: default length
    float threshold = 0.0f;                    // flash: heat below which a cancelling flash stops
    // Effect attributes (a missing attribute reads 0).
    float amountA = 0.0f;       // 0xEB72AB53
    float amountB = 0.0f;       // 0xA3F7F1B2
    float tint[4] = {};         // 0x49AE62DB
    float colour[3] = {};       // 0xB397E4A4
    float amountD = 0.0f;       // 0x35146F8A
    float amountE = 0.0f;       // 0x97DE6169
    float product = 0.0f;       // 0x9EE942D2
    float average = 0.0f;       // 0x09053A31
    float overlayFactor = 0.0f; // 0x0A2A6987

    // From a bound instance (fixed data and attributes); zeros for what it lacks.
    static VisualLookData FromInstance(const Attrib::Instance& instance);
    // From the collection of class kVisualLookClassKey with that key (zeros when absent).
    static VisualLookData FromCollection(uint32_t collectionKey);
    // value = (1 - t)^3 P0 + 3t(1 - t)^2 P1 + 3t^2(1 - t) P2 + t^3 P3.
    float EvaluateCurve(float t) const;
};

struct VisualLookEffectTarget {
    VisualLookData data;
    uint32_t collectionKey = 0;
    float target = 0.0f;
    float current = 0.0f;
    float lastTime = 0.0f;
    bool realClock = false; // true: frame clock, false: game clock
    float rate = 0.0f;
    float weight = 0.0f; // the last step's result
};

struct VisualLookEffect {
    VisualLookData data;
    uint32_t collectionKey = 0;
    float start = 0.0f; // 0: idle
    float length = 0.0f;
    bool realClock = false;
    bool cancelBelowThreshold = false;
    bool oneShot = false;
    bool IsIdle() const { return start == 0.0f; }
};

// What the update reads from the rest of the game each frame (the gameplay, camera, engine and
// vehicle answers, gathered by the caller).
struct VisualTreatmentInputs {
    bool gameStateFlag = false;
    bool cinematicPlaying = false;
    bool gameplayPaused = false;
    int gameFlowState = 6;
    bool hasPerpetrator = false;
    float heat = 0.0f;
    bool heatFlag = false;
    bool boost = false;
    bVector4 baseTint{0.0f, 0.0f, 0.0f, 0.0f};
    int cubeIndex[2] = {0, 0};
    uint32_t settingsKey = 0;
};

class VisualTreatmentState {
public:
    static constexpr int kLookCount = 12;
    enum Flash { kHeatFlash1 = 0, kHeatFlash2 = 1, kHeatFlash3 = 2, kOneShotFlash = 3, kFlashCount = 4 };
    static const uint32_t kLookKeys[kLookCount];
    static const uint32_t kFlashKeys[kFlashCount];

    using ClockSource = float (*)(); // seconds
    // The engine's clocks by default.
    static void SetClocks(ClockSource gameClock, ClockSource frameClock);
    static float GameNow();
    static float FrameNow();

    VisualTreatmentState();

    // Looks and flashes from their collections (missing ones read zeros), then Reset.
    void InitLooks();
    // The same from given data (tests and content built at run time).
    void InitLooks(const VisualLookData looks[kLookCount], const VisualLookData flashes[kFlashCount]);
    // Amounts and times neutral, every look reset with weight 0, every flash idle.
    void Reset();

    // ---- targets and flashes ----
    void SetLookTarget(int look, float target, bool realClock);
    void SetPursuitLook(float target, bool realClock) { SetLookTarget(3, target, realClock); }
    // Looks 6 and 7: as SetLookTarget, and a rate > 0 replaces the look's rate.
    void SetLookTargetRate6(float target, bool realClock, float rate);
    void SetLookTargetRate7(float target, bool realClock, float rate);
    // A new target without a reset; the look's clock restarts only when the target changes.
    void SetLookTargetValue(int look, float target);
    void SetOverlayFade(bool on);
    void SetGameplayLook(float target) { SetLookTargetValue(2, target); }
    void ResetLook(int look);
    // The one-shot flash; a length of 0 takes the default length, and when that is 0 too nothing
    // happens.
    void StartFlash(float length);
    void RestartHeatFlashes();
    void EnableCrashTreatment(bool on);
    void SetGradientFilter(const float g[11]);
    // False when g0 or g1 is 0.
    bool GetGradientFilter(float g[11]) const;
    // The four gradient vectors the drawing binds ("cvGradientParams", "cvGradientColour",
    // "cvGradientColourE", "cvScreenRez"); components the filter does not set keep what `out`
    // holds. False (nothing written) when GetGradientFilter fails.
    bool BuildGradientVectors(bVector4 out[4]) const;

    // ---- the per-frame work ----
    // One frame's weight of a look.
    float StepLook(VisualLookEffectTarget& look);
    float EvaluateFlash(VisualLookEffect& flash, float heat);
    void Accumulate(float heat, bool heatFlag, bool cinematicPlaying);
    void Update(const VisualTreatmentInputs& inputs);
    // Hands the amounts to the drawing treatment: look weights as its layers' intensities, the
    // crash fade and the tint.
    void ApplyTo(IVisualTreatment& treatment) const;

    // ---- state ----
    int32_t mode = 0; // 0 normal, 1 flash amount 0, 2 flash amount and look 0's weight 0
    float S = 1.0f, E = 0.0f, F1 = 0.0f, F2 = 0.0f, D = 0.0f, A = 0.0f, B = 0.0f, M = 1.0f;
    bVector4 baseTint{0.0f, 0.0f, 0.0f, 0.0f};
    bVector4 tintOut{0.0f, 0.0f, 0.0f, 0.0f};
    bVector4 crash{0.0f, 0.0f, 0.0f, 0.0f}; // the crash fade is w
    float crashReferenceTime = 0.0f, crashStartTime = 0.0f;
    bool crashEnabled = false;
    uint32_t settingsKey = 0;
    VisualLookEffectTarget looks[kLookCount];
    VisualLookEffect flashes[kFlashCount];
    float lastHeat = -1.0f;
    int32_t lastHeatFlag = -1;
    float gradient[11] = {};
    bVector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    float lookColour[3] = {};
    int32_t cubeIndex[2] = {0, 0};
    // What the overlay look writes into the render objects.
    float overlayMaterialValue = 1.0f;
    float overlayObjectValue = 1.0f;
    uint32_t updates = 0;
    // The player evades a pursuit: set and cleared by gameplay's pursuit statistics every tick.
    bool evading = false;

private:
    float LookNow(const VisualLookEffectTarget& look) const;
    float FlashNow(const VisualLookEffect& flash) const;
    void SetTargetStamped(VisualLookEffectTarget& look, float target);
};

// The state of player view n (1 or 2) and the frame step that updates it and hands its amounts to
// the renderer's treatment n.
VisualTreatmentState& GetVisualTreatmentState(int n);
void UpdateVisualTreatments(const VisualTreatmentInputs& view1, const VisualTreatmentInputs& view2);
