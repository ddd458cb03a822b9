#pragma once
// Collision audio: impacts and scrapes in the world reach the sound system as audio events. The
// caller fills a parameter block and asks the factory (by the attribute class of the block's
// reference) for an event; the creator builds a `Sound::CollisionEvent`, classifies it from the
// impact class's bands (or the surface's scrape type) and hands it to the collision state
// manager's pool, whose states play it through a splice (impacts) or the "FX_SCRAPE" sound event
// (scrapes, which keep sounding 0.25 s after the caller lets go). Events more than 100 units from
// the nearer listener, below the lowest band, without a state or beyond the 32 live events are
// refused.
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/car/SoundEvent.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bVector.h"

#include <cstdint>

namespace Splicer {
class SpliceVoiceSet;
}
class CSTATE_Collision;

namespace Sound {

namespace ImpactClass {
constexpr uint32_t kSurface = 0xfb111fef;
constexpr uint32_t kA = 0xa358adb6;
constexpr uint32_t kB = 0xf2d73a3c;
constexpr uint32_t kC = 0xe1e4a474;
constexpr uint32_t kD = 0x81708b59;
constexpr uint32_t kE = 0x27a114be;
// Keyed arrays of the impact classes.
constexpr uint32_t kBandThresholds = 0xc6f6f5aa;
constexpr uint32_t kBandLastEntry = 0x8e99041b;
constexpr uint32_t kBandVolume = 0x662a6646;
constexpr uint32_t kSpliceEntries = 0xa7042983;
constexpr uint32_t kMoments = 0xb0e68581;
// The fixed layouts: ImpactClassA 132 bytes, SurfaceAttributes 292 (scrape type at 244).
constexpr uint32_t kClassALayoutBytes = 132;
constexpr uint32_t kSurfaceLayoutBytes = 292;
constexpr uint32_t kScrapeTypeOffset = 244;
} // namespace ImpactClass

constexpr float kMaxListenerDistance = 100.0f;
constexpr int kMaxLiveEvents = 32;

struct AudioEventParams {
    bVector3 Position{};
    bVector3 Direction{};
    bVector3 Velocity{};
    float Intensity = 0.0f;
    Attrib::RefSpec Attributes;
    uint32_t ObjectKeyA = 0;
    uint32_t ObjectKeyB = 0;
};

class AudioEvent {
public:
    using Creator = AudioEvent* (*)(const AudioEventParams& params);

    explicit AudioEvent(const AudioEventParams& params);
    virtual ~AudioEvent() = default;
    AudioEvent(const AudioEvent&) = delete;
    AudioEvent& operator=(const AudioEvent&) = delete;
    virtual void Release() = 0;
    virtual void Reserved() {}
    virtual void Update(const bVector3& position, const bVector3& direction, const bVector3& velocity, float intensity);

    // The factory: the creator registered for the class key of the block's attributes (null
    // when none matches).
    static AudioEvent* Create(const AudioEventParams& params);
    uint32_t ClassKey() const { return Params.Attributes.GetClassKey(); }

    AudioEventParams Params;
    const Attrib::Collection* Collection = nullptr;
};

class CollisionEvent final : public AudioEvent {
public:
    static constexpr uint32_t kClassD = 0x2, kClassC = 0x4, kBothCars = 0x8, kCar = 0x10, kHeldScrape = 0x200,
                              kRejected = 0x800, kPlayerCar = 0x1000;

    // Mode 0 classifies as a scrape, 1 as an impact.
    CollisionEvent(const AudioEventParams& params, int mode);
    ~CollisionEvent() override;
    // Clears `Held`, lets the owning state go, and deletes the event with its last reference.
    void Release() override;
    void Update(const bVector3& position, const bVector3& direction, const bVector3& velocity, float intensity) override;
    void Classify();
    void ClassifyScrape();
    bool Listed() const { return mListed; }

    static int LiveCount();
    static CollisionEvent* Live(int i);
    // The impact classes' candidate counters back to 0 (tests).
    static void ResetCounters();

    int32_t SpliceEntry = 0;
    int32_t MomentId = 0;
    float UpdateTime = 0.0f;
    bVector3 StartPosition{}, CurrentPosition{}, CurrentVelocity{}, CurrentDirection{};
    int32_t BandVolume = 32767;
    int32_t Intensity16 = 0;
    uint32_t Flags = 0;
    CSTATE_Collision* Owner = nullptr;
    int32_t RefCount = 1;
    uint8_t Held = 0;
    int32_t ScrapeType = 0;

private:
    bool mListed = false;
};

AudioEvent* CreateScrapeEvent(const AudioEventParams& params);
AudioEvent* CreateImpactEvent(const AudioEventParams& params);
AudioEvent* CreateMomentImpactEvent(const AudioEventParams& params);
// Events that reached a state and sounded (the run report).
int CollisionsHeard();
// Impacts that queued a sound moment; scrape updates that sent "FRONT_BARRIER_HIT".
int ImpactMoments();
int BarrierHits();

} // namespace Sound

class CSTATE_Collision : public CSTATE_Base {
public:
    explicit CSTATE_Collision(const SndTypeInfo* record) : mRecord(record) {}
    ~CSTATE_Collision() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // `newOwner` is the event.
    void Attach(void* newOwner) override;
    void Detach() override;

    Sound::CollisionEvent* Event = nullptr;

private:
    const SndTypeInfo* mRecord;
};

class CSTATEMGR_Collision : public CSTATEMGR_Base {
public:
    // 5 states at the reduced output rate of 22050 Hz, else 7; each with object mask 1.
    void Start(int gameMode) override;
    // The first free state; else the first whose event is strictly weaker than `owner` (the new
    // event), detached; else null.
    CSTATE_Base* GetFreeState(void* owner) override;
};

class SFXObj_Collision : public CARSFX {
public:
    explicit SFXObj_Collision(const SndTypeInfo* record) : mRecord(record) {}
    ~SFXObj_Collision() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 0 : (i == 1 ? 1 : -1); }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void ReleaseAssets() override;
    void UpdateParams(float dt) override;
    void ProcessUpdate() override;
    void StopAll() override { ReleaseAssets(); }

    Splicer::SpliceVoiceSet* Splice = nullptr;
    float Linger = 0.0f;
    Sound::SoundEvent Scrape;
    SndBase* Child[2] = {};
    int32_t VolumeOutput = 2, AngleOutput = 0, PitchOutput = 8, OtherOutput = 7;
    uint8_t Fresh = 0;
    int32_t Angle = 0;
    bVector3 PositionA{}, PositionB{}, VelocityCopy{};

private:
    Sound::CollisionEvent* Event() const;
    uint16_t Out(int slot) const;
    static void ReportImpact(int bank, const Sound::CollisionEvent& e);
    const SndTypeInfo* mRecord;
};

namespace CollisionSound {
// The create functions of "CSTATE_Collision" and "SFXObj_Collision" (null for other names), and
// the collision manager's creator.
SndCreateFunc CreateFor(const char* className);
CSTATEMGR_Base* CreateManager();
} // namespace CollisionSound
