#pragma once
// The render-side peers of the vehicles the simulation draws. A car's (or helicopter's) draw
// behaviour opens a connection of class "CarRenderConn" ("HeliRenderConn"); the connection builds
// the vehicle's ride info, asks the car loader for its models and textures, receives its car render
// info once the loader is done (the attach step, one per frame), and from then on, every render
// frame, pulls the vehicle's state in a service packet and draws it in every view that asks.
//
// Every live vehicle connection is in one list of at most 30, in creation order, which the
// renderer walks for each pass. Cars whose type uses numbered dummy wheels take one of 30 numbers
// and give it back when they go. Main thread only.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimConnection.h"
#include "game/render/cars/CarBodyMotion.h"
#include "game/render/cars/CarBreakEffects.h"
#include "game/render/cars/CarEffectPositions.h"
#include "game/render/cars/CarEngineSmoke.h"
#include "game/render/cars/CarLightFlares.h"
#include "game/render/cars/CarWheels.h"
#include "game/render/public/ICarRender.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CarRenderInfo;
class RideInfo;
class SurfaceEffects;
class IAttachmentSystem;
class eCameraMover;
class eView;
struct CarCustomisation;
namespace WorldConn {
class BodyRef;
}
namespace RenderConn {
class Pkt_Car_Open;
class Pkt_Car_Service;
}

// What the car render side asks of the cameras: the world id of the car a mover's camera follows
// (0: none), whether it sits inside that car, and its pivot mode (1: the car's pivot offset is
// removed from the drawn position). Null entries answer 0, false and 0.
struct CarRenderCameraHooks {
    uint32_t (*targetOf)(const eCameraMover* mover) = nullptr;
    bool (*firstPerson)(const eCameraMover* mover) = nullptr;
    int (*pivotMode)(const eCameraMover* mover) = nullptr;
};
void SetCarRenderCameraHooks(const CarRenderCameraHooks& hooks);
const CarRenderCameraHooks& GetCarRenderCameraHooks();

// What the connections did, for the run's report and the tests.
struct CarRenderStats {
    uint32_t connectionsMade = 0;
    uint32_t connectionsRefused = 0; // opens without a car type, or with the list full
    uint32_t connectionsDestroyed = 0;
    uint32_t renderInfosBuilt = 0;
    uint32_t updates = 0;
    uint32_t servicesRefused = 0;
    uint32_t prepares = 0;
    uint32_t drawRequests = 0; // draws asked of a car's render info
    uint32_t carDraws = 0;
    uint32_t wheelsDrawn = 0;
    uint32_t lightsLit = 0;
    uint32_t flaresDrawn = 0;
    uint32_t beamsDrawn = 0;
    uint32_t shadowsDrawn = 0; // shadows with something to show
    uint32_t damagedShadows = 0; // of those, in the damaged body's shape
    uint32_t paletteFrames = 0;  // preparations whose models followed their damage parts
    uint32_t skippedCameraInside = 0;
    uint32_t skippedNoFrameMemory = 0;
    uint32_t lookUpdates = 0;
    uint32_t tyreEffectSteps = 0; // touching wheels whose effects ran
    uint32_t tyreGroundFaces = 0; // of those, with a ground face under the contact
    uint32_t skidPoints = 0;      // skid-mark points laid
    uint32_t breakBursts = 0;     // bursts of breaking lights and glass
    uint32_t billboards = 0;      // overlay billboards drawn above cars
    uint32_t nameLabels = 0;      // name labels handed to the text drawing
    uint32_t smokeFrames = 0;     // updates of a car whose engine smoke runs
    uint32_t partsTakenOff = 0;   // part slots the detached-part mask hid
    uint32_t glassFrames = 0;     // updates of a car with a cracked or shattered pane
    // Of them, updates of a player's car whose windscreen is a part of its own wearing the cracked
    // or shattered glass.
    uint32_t playerWindscreenFrames = 0;
};
CarRenderStats& GetCarRenderStats();

// The car-effect override: set by a connection whose cinematic override values are not negative
// (every car's tyre effects then take their own override values), cleared by the connection that
// ends its override and by a cinematic take that stops.
extern uint8_t CarEffectOverride;

class VehicleRenderConnection : public Sim::Connection, public VehicleRenderConn {
public:
    static constexpr int kMaxLive = 30;
    static constexpr uint32_t kAllDummyWheels = 0x3FFFFFFF;

    VehicleRenderConnection(const Sim::ConnectionData& data, uint32_t carType);
    ~VehicleRenderConnection() override;

    // ---- the live list ----
    static int LiveCount();
    static VehicleRenderConnection* LiveAt(int i);
    // The first connection whose vehicle has that handle (world id), or null.
    static VehicleRenderConnection* Find(uint32_t handle);
    static void UpdateAll(float dt);
    // The first player view, while it is active. A car that view leaves out (no level of detail
    // chosen, e.g. behind its camera) is prepared for the first of `others` (active views that
    // draw cars too, such as the rear-view mirror) that shows it, so those views can draw it.
    static void PrepareAll(eView* view, eView* const* others = nullptr, int otherCount = 0);
    static void RenderAll(eView* view, bool reflection, int pass);
    // Builds one render info for the first connection in state 1 whose car is loaded.
    static void AttachPending();
    // The light pass of a view: every drawable car's scene lights follow it, then its glows are
    // drawn, except for the car a camera inside it follows. With `nearTest` (the split-screen
    // pass) cars far below a near camera show no lights and the others throw their headlight
    // beam while both headlights are on; the kind filter as CarLightFlares::DrawEntries takes it.
    static void DrawAllLights(eView* view, bool nearTest, int kindFilter);
    // The free dummy-wheel numbers (bit i free: number i + 1).
    static uint32_t DummyWheelMask();

    // ---- Sim::Connection and the game's view ----
    bool IsReady() override { return State >= 2; }
    bool IsReady() const override { return State >= 2; }
    void OnDriveEvent(int event) override { SetEventState(event); }

    virtual void PrepareRender(eView* view, bool reflection) = 0;
    virtual void Render(eView* view, bool reflection, int pass) = 0;
    virtual void Update(float dt) = 0;
    virtual void OnRenderInfoReady(CarRenderInfo* info);
    virtual void GetWorldMatrix(bMatrix4* out) const;
    virtual void SetEventState(int kind) { (void)kind; }
    // The cinematic smoke override of the tyre effects: front for wheels 0 and 1, rear for 2 and 3;
    // the global override (CarEffectOverride) is on while either is not negative.
    virtual void SetWheelOverride(float front, float rear) { (void)front, (void)rear; }
    static bool WheelOverrideActive();

    // Builds and dresses the ride info and requests its load; false (nothing changed) with a render
    // info already attached or without a car type.
    bool CreateRideInfo(uint32_t handle, uint32_t usage, bool commitNow, const CarCustomisation* customisation,
                        bool lowDetail);
    void ReleaseRenderData();

    uint32_t GetHandle() const;

    int32_t State = 0;
    uint32_t CarType = 0;
    // The vehicle's model key (the name hash of its car type).
    uint32_t ModelKey = 0;
    // The vehicle's attribute collection key: without customisations the preset ride of that key
    // (preset rides are keyed like the vehicles they dress) dresses the ride; the model key when 0.
    uint32_t PresetRideKey = 0;
    std::unique_ptr<WorldConn::BodyRef> Body;
    RideInfo* Ride = nullptr;
    CarRenderInfo* RenderInfo = nullptr;
    bVector4 PivotOffset{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t Hidden = 0;
    int32_t WheelDummySlot = 0;
    IAttachmentSystem* AttachmentSystem = nullptr;
    float BodyColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t LastRenderFrame = 0;
    uint32_t DrawnFrame = 0;
    float NearestDistance = 999999.0f;

protected:
    // The first request of a render frame resets the nearest distance.
    void BeginRenderRequest();
    // Whether a view's cameras place the camera inside this car (its own, mirror or reflection views).
    bool CameraInsideCar(eView* view) const;
    // Lowers the nearest distance from a player view's camera; false when view 3 follows this car.
    bool NoteViewCamera(eView* view, const bVector3& position);
};

class CarRenderConn final : public VehicleRenderConnection {
public:
    static constexpr uint32_t kFlagRefused = 0x1, kFlagBackfire = 0x2, kFlagUsageZero = 0x4;
    // Set while it rains near the car in either player view.
    static constexpr uint32_t kFlagRaining = 0x8;

    CarRenderConn(const Sim::ConnectionData& data, uint32_t carType, const RenderConn::Pkt_Car_Open& open);
    ~CarRenderConn() override;

    void PrepareRender(eView* view, bool reflection) override;
    void Render(eView* view, bool reflection, int pass) override;
    void Update(float dt) override;
    void OnRenderInfoReady(CarRenderInfo* info) override;
    void GetWorldMatrix(bMatrix4* out) const override { *out = BodyState; }
    void SetEventState(int kind) override;
    void SetWheelOverride(float front, float rear) override;

    // A reflection pass's placement: the up row negated and, from 0.1 above the ground, the position
    // lowered by twice the height. Returns the draw flags of the mirrored draw.
    static uint32_t ReflectPlacement(bMatrix4* matrix, bVector3* position, float groundHeight);
    // Stops the car's smoke where it stands: the engine's smoke at its nodes and the tyres' smoke
    // (each starts again when the car next smokes).
    void KillSmoke();
    // Every live car's (the render world's answer when a scene kills the cars' smoke).
    static void KillAllSmoke();

    uint32_t Flags = 0;
    bMatrix4 BodyState{};
    CarWheelState Wheels;
    float WheelRadius[4] = {0.32f, 0.32f, 0.32f, 0.32f};
    bVector3 WheelRest[4] = {};
    float SpokeAngle = 1.2566371f; // 2 pi / 5
    float SteerAngle[2] = {};
    float CycleTimer = 0.0f;
    float ShiftJolt = 0.0f;
    float MarkerFade = 0.0f;
    uint32_t MarkerColour = 0xFFFFFFFF;
    uint32_t ArrowColour = 0xFFFFFFFF;
    uint32_t MarkerKey = 0;
    float LightLevels[16] = {};
    float WheelOverride[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    // The connection's transform block: four matrices with a scale and an offset each.
    struct TransformBlock {
        float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bMatrix4 matrix[4] = {};
        float offset[4] = {};
    } Transforms;
    // Scales 1, identity matrices, offsets 0 (run at construction).
    void InitTransforms();
    // The body's motion: the car's motion values (read from its render attributes once its render
    // info arrives), the engine's motion and the last composed pose.
    CarMotionTuning Motion;
    CarEngineMotion Engine;
    CarBodyPose Pose;
    float LeanRoll = 0.0f, LeanPitch = 0.0f, LeanScale = 1.0f;
    bVector3 PreviousVelocity{0.0f, 0.0f, 0.0f};
    // Where its effects sit (built once, when its render info arrives, around its wheels).
    CarEffectPositions EffectPositions;
    // The light markers of its models, its scene lights and the glows' fade and time offset.
    std::vector<CarLightFlare> LightEntries;
    CarSceneLight SceneLights[2];
    uint32_t HeadlightColour = 0x00FFFFFF;
    uint32_t LightsOn = 0; // the lights on and not broken
    float LightFade = 1.0f;
    float LightTimeOffset = 0.0f;

    // The car's glows (and beam) in one view; the number of glows drawn.
    int DrawLights(eView* view, bool nearTest, int kindFilter);
    // The ground shadow under the car drawn at that position and matrix; its height fade.
    float DrawShadow(eView* view, const bVector3& position, const bMatrix4& matrix);

    // The tyre effects of each wheel (render index), and the car's tyre attributes: skid width per
    // wheel, dust and slide per axle.
    std::unique_ptr<SurfaceEffects> Tyres[4];
    float SkidWidth[4] = {};
    float TyreDust[2] = {}, TyreSlide[2] = {};
    float MaxTyreHeat = 10.0f;
    // The emitters of its breaking lights and glass.
    CarBreakEmitters BreakEmitters;
    // The smoke of its damaged engine: the engine nodes (its engine effect positions) and the
    // car's engine emitters.
    CarEngineSmoke EngineSmoke;
    CarEngineEmitters EngineEmitters;
    // The detached-part mask applied last (slots 1..102).
    uint32_t DetachedMask[4] = {};
    // Hides the slots whose bit turned on since the last mask and shows those whose bit turned off;
    // an unchanged mask touches nothing. The mask is kept.
    void ApplyDetachedParts(const uint32_t mask[4]);
    // Whether it rains near the car in that view: the view's rain falls (positive intensity) and
    // its camera is within 60 m of the car; under 10 m unless the rain's near cover is on, from
    // 10 m unless its far cover is (the near cover decides for the car the camera follows).
    bool IsInRainNearView(const eView* view) const;
    // The same for the car at a world position (the update asks before it composes the body).
    bool IsInRainNearView(const eView* view, const bVector3& carPosition) const;
    // The overlays: the icon's texture, size, height and spin rate, and the driver's name.
    uint32_t IconTexture = 0;
    float IconSize = 0.0f, IconHeight = 0.0f, IconSpin = 0.0f;
    std::string DriverName;
    // The overlays above the car in a view: the icon billboard and the arrow billboard (the
    // simulation side hands the arrow's texture in the marker key); the number drawn. The name
    // label (faded with the Manhattan distance); whether it was drawn.
    int DrawIcons(eView* view);
    bool DrawNameLabel(eView* view);
    // The first player view's overlays of every car (none during an in-game cinematic).
    static void DrawNameLabelsAll();
    static void DrawIconsAll();

    // Whether a step limited to `limit` metres runs: a player camera watches the car, or it was
    // drawn in the last two frames no farther than limit x the detail distance scale.
    bool WithinDetailDistance(float limit, bool watched) const;

    // One frame of the four wheels' tyre effects from the service packet (skid marks, particles,
    // heat); `allowed` false (a far car) releases them.
    void UpdateTyreEffects(const RenderConn::Pkt_Car_Service& packet, float dt, bool allowed, bool watched,
                           float carSpeed);

private:
    void UpdateBodyState(float dt);
    void ReadMotionTuning();
};

class HeliRenderConn final : public VehicleRenderConnection {
public:
    HeliRenderConn(const Sim::ConnectionData& data, uint32_t carType, uint32_t handle, bool commitNow);
    void PrepareRender(eView*, bool) override {}
    void Render(eView* view, bool reflection, int pass) override;
    void Update(float dt) override;
    float HeliValue = 0.0f;
};

// The connection factory's creators (registered at program start); tests call them directly.
Sim::Connection* CreateCarRenderConn(const Sim::ConnectionData& data);
Sim::Connection* CreateHeliRenderConn(const Sim::ConnectionData& data);

// The car render's frame-program hooks: the per-frame update, the cars of a view, and the frame's
// first-player-view preparation. Installed at program start.
void InstallCarRenderFrameHooks();
// One line on what the car connections did.
std::string DescribeCarRender();
