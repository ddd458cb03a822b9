#pragma once
// The engine sound of the player's car and of the AI and police cars: the engine controller turns
// the car state into shaped engine values (normalised engine speed, throttle and load, shaped
// during gear shifts, lugging and throttle blips) and the controller's mixer inputs; the engine
// object plays the engine and exhaust sides through two track-block players, each into its own
// filter chain, with a shared distance-delay voice, a rev-limiter cycle and the "FX_REV" event.
#include "game/audio/car/BandAidPlayer.h"
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class QvX_CarState;
class QvXCar;
class Curve;
namespace Attrib {
class Collection;
}
namespace zt::audio::core {
struct PlugIn;
struct Voice;
} // namespace zt::audio::core

namespace Sound {

// A bounded random walk: {value, velocity, step, centre, range}.
struct RandomWalk {
    float value = 0, velocity = 0, step = 0, centre = 0, range = 0;
    void Init(float newCentre, float newRange, float newStep);
    // velocity += step x (r - 1), r uniform in [0, 2), clamped to +-step; value += velocity,
    // reflected back inside centre +- range (the velocity turning round) and clamped to it.
    void Step(float r);
};

// A skewed, sharpened sine oscillator with random rate.
struct Oscillator {
    float phase = 0, sharpness = 1, skew = 0, low = 0, high = 1, output = 0, randomness = 1;
    float rate[2] = {1, 1};
    // One step with rate x; `u` draws uniform values in [0, range).
    void Step(float x, float (*u)(float range));
};

} // namespace Sound

// What the engine controller reads of the drivetrain controller: its shift state and the car's
// shift pattern. Null (no drivetrain) leaves the engine unshaped.
struct EngineShiftPattern {
    const Curve* upCurves[3] = {};   // rpm, throttle, load over shift progress
    const Curve* downCurves[3] = {};
    float shiftTimes[4] = {0.1f, 0.2f, 0.1f, 0.2f};
    float blipFreqLow = 0, blipFreqHigh = 0, blipRpmDepth = 0, blipVolumeDepth = 0, blipDuration = 0;
    float lugFreqLow = 0, lugFreqHigh = 0, lugRpmDepth = 0, lugVolumeDepth = 0;
    float blipThreshold = 0, blipPeak = 0.5f, lugRpmLimit = 0.1f;
    float lugLoadThreshold = 0.75f;
};
struct EngineDrivetrainView {
    static constexpr uint32_t kShiftingUp = 0x1000, kShiftingDown = 0x2000, kBlipPending = 0x4000;
    uint32_t flags = 0;
    float shiftProgress = 0, shiftDuration = 0;
    float heldRpm = 0, heldThrottle = 0, blipSize = 0;
    uint32_t shiftStart = 0; // ticks of 1/4000 s
    // g of the current gear (the gear's ratio over first gear's ratio - 1, clamped to 0..1).
    float gearFactor = 0;
    const EngineShiftPattern* pattern = nullptr;
};
class IEngineDrivetrain {
public:
    virtual ~IEngineDrivetrain() = default;
    virtual EngineDrivetrainView* EngineView() = 0;
};

class SFXCTL_Engine : public SFXCTL {
public:
    static constexpr uint32_t kLugNegative = 0x1, kBlipRunning = 0x2, kLugging = 0x4, kLugPulse = 0x8,
                              kHighThrottle = 0x10, kSettling = 0x20;

    explicit SFXCTL_Engine(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override;
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void UpdateParams(float dt) override;

    // The car of the bound state (null when none).
    QvX_CarState* Car() const;
    // The sound clock in ticks of 1/4000 s.
    static uint32_t Now();

    SndBase* PositionController = nullptr;
    SndBase* RearPositionController = nullptr;
    SndBase* Drivetrain = nullptr;
    // The drivetrain's view (from `Drivetrain` when it offers one; tests set it directly).
    EngineDrivetrainView* DrivetrainView = nullptr;

    float PrevRpm = 0, Rpm = 0, Throttle = 0, Load = 0, TransValue = 0;
    float RpmDelta = 0, RpmTrend = 0, RpmSmoothed = 0, RpmHz = 0, EngineParam = 0, RpmInCarRange = 0;
    float WobbleVolume = 0, ThrottleDelta = 0;
    uint32_t Flags = 0;
    int32_t SettleCount = 0;
    uint32_t TransitionStart = 0, LastMotionTime = 0;
    float BlipStartRpm = 0, BlipStartThrottle = 0;
    uint32_t HighThrottleStart = 0;
    float HighThrottleSeconds = 0;
    bVector3 SoundPosition{};

private:
    void Shape(const QvX_CarState& car, float s);
    void WriteInputs(const QvX_CarState& car, float s);
    const SndTypeInfo* mRecord;
};

class SFXObj_Engine : public CARSFX {
public:
    static constexpr const char* kEngineVoiceName = "SFXObj_engine Engine submix Voice";
    static constexpr const char* kExhaustVoiceName = "SFXObj_engine Exhaust submix Voice";
    static constexpr const char* kDelayVoiceName = "SFXObj_engine Delay Voice";
    static constexpr uint8_t kSubmixMixOrder = 60;
    static constexpr uint8_t kDelayMixOrder = 80;

    struct Peak {
        float frequency, gain, width;
    };
    struct RevLimiter {
        float threshold = 0.99f;
        int32_t dipFramesMin = 1, cycleFramesMin = 2, dipFramesMax = 2, cycleFramesMax = 5;
        float depthMin = 0.05f, depthMax = 0.15f, revLoadLow = 0.0f, revLoadHigh = 0.05f;
        float dipLoadScale = 0.4f, dipThrottleScale = 0.4f, randomSpread = 0.4f, shortCycleChance = 0.02f;
        int32_t shortCycleFrames = 10;
    };
    struct ChainVoice {
        zt::audio::core::Voice* voice = nullptr;
        zt::audio::core::PlugIn* instances[10] = {};
    };
    struct Scene {
        float rpm = 0, trend = 0, trans = 0, load = 0, throttle = 0;
    };
    // One side's voice settings.
    struct Side {
        float volume = 0, pitch = 1, angle = 0, spread[2] = {1, 1}, direction = 1;
    };

    explicit SFXObj_Engine(const SndTypeInfo* record);
    ~SFXObj_Engine() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 1 : -1; }
    void AttachController(SndBase* controller) override;
    void RequestAssets() override;
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void ReportPlayerEngine(float rpm);
    void StopAll() override;

    // The rev-limiter parameters of a rev-limiter record (each missing value keeps its default).
    static void ReadRevLimiter(const Attrib::Collection* rev, RevLimiter* limiter);
    // The player's equaliser from the audio record, by the car's engine level: the record's level
    // range (attribute 0x0a4358ff: floor, ceiling) places the level at e (0 at or below the floor,
    // 1 at or above the ceiling, 0 without a range); each peak's gain goes from its base to its
    // top gain by e, never below 0.1, and its frequency (or frequency factor) and width are the
    // record's. The peaks' records are float arrays {frequency or factor, base gain, top gain,
    // width}; peak 3's is {factor, width, gain range}. A missing value keeps what the object had.
    static constexpr uint32_t kLevelRangeKey = 0x0a4358ffu;
    enum EqualiserRecord { kEqEnginePeak1, kEqEnginePeak2, kEqExhaustPeak1, kEqExhaustPeak2, kEqPeak3, kEqRecords };
    static uint32_t EqualiserKey(EqualiserRecord which);
    void ReadEqualiser(const Attrib::Collection* audio, int32_t engineLevel);
    // The rev limiter on (rpm, load, throttle), in place.
    void RevLimit(float* rpm, float* load, float* throttle);
    // The delay voice's delay time at listener distance d (seconds, floored to 20 ms).
    static float DelayTime(float distance);
    // The engine and exhaust voice settings at listener distance d.
    void ComputeSides(float distance, Side* engine, Side* exhaust) const;
    // Engine voices started by every engine object so far, and "FX_REV" cycles.
    static int VoicesStarted();
    static int RevCycles();

    BandAidPlayer EnginePlayer, ExhaustPlayer;
    Sound::RandomWalk CutoffWander, LowWander, HighWander;
    SFXCTL_Engine* Controller = nullptr;
    Sound::Oscillator SpeedWobble;
    const char* EngineBank = "";
    const char* ExhaustBank = "";
    Sound::SoundEvent RevEvent;
    float RpmBase = 0, RpmSpan = 0;
    uint32_t CycleFrame = 0, DipEnd = 0, CycleEnd = 0;
    float DipDepth = 0, CycleTime = 0;
    RevLimiter Limiter;
    // The equaliser of the player's car: peak 1 of each side, peak 2's frequency factor (its
    // frequency follows the engine speed), the shared peak 3's factor, width and gain range.
    Peak EnginePeak1{1000, 1, 3}, EnginePeak2{0, 1, 1}, ExhaustPeak1{1000, 1, 3}, ExhaustPeak2{0, 1, 1};
    float EnginePeak2Factor = 8, ExhaustPeak2Factor = 8;
    float Peak3Factor = 24, Peak3Width = 1.0f, Peak3GainRange = 1;
    float Peak3Frequency = 0, Peak3Gain = 1;
    float DirectionWeight = 0.65f;
    float LoadLow = 4, LoadHigh = 12;
    Scene SceneOverride;
    bool Ready = false;
    ChainVoice EngineVoice, ExhaustVoice, DelayVoice;
    // The last settings sent (for tests and the run report).
    Side LastEngine, LastExhaust;
    float LastDelayTime = 0, LastLowPass = 0, LastHighPass = 0, LastTone = 0;
    // The last whole second of the sound output the player's engine speed was reported at.
    int ReportedSecond = -1;

private:
    QvX_CarState* Car() const;
    const QvXCar* CarState() const;
    void BuildVoices();
    void ReleaseVoices();
    void StartRev();
    void DriveVoices(const Side& engine, const Side& exhaust, float distance, float lowPass, float highPass,
                     const Peak& tone);
    uint16_t Out(int slot) const;
    void SetIn(int word, int32_t value);
    const SndTypeInfo* mRecord;
};

namespace EngineSound {
// The create function of the engine classes by name ("SFXCTL_Engine", "SFXObj_Engine",
// "SFXCTL_Drivetrain"), or null.
SndCreateFunc CreateFor(const char* className);
// One clause for the run report.
const char* Describe();
} // namespace EngineSound
