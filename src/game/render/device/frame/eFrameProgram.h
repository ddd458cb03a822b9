#pragma once
// The render frame program. On the main thread each render event builds the frame as a program of
// render-thread records: the scene's shadow cascades, environment passes and extra views, then per
// player view the submission of every draw category into the render sort under its phase and the
// sort-bucket passes that draw them, and last the composition. The render thread runs the program
// in order: each sort-bucket pass sorts (once) and draws a bucket, the compose record finishes the
// frame (bloom, visual treatment, overlay layers, screen effects, mirror, letterbox).
//
// The draw categories belong to other parts of the game (sky, world sections, skid marks, world
// models, cars, showroom, labels, front end); each owner installs its functions in the program's
// hooks at start-up, and a step whose hook is not installed submits nothing.
#include <cstdint>
#include <string>
#include <vector>

class eView;
struct eDrawView;

// The sun values the frame reads: the world light's blend toward the measured sun value, and the
// lens flare's view, position and visibility.
struct eFrameSun {
    int32_t queryMode = 0;     // 1: the sun's visibility is measured by occlusion queries
    float measured = 0.0f;     // the sun state's measured visibility
    float blendRate = 0.5f;    // per second
    int32_t flareView = 1;     // the view whose flare elements are drawn
    float position[4] = {};    // the sun position vector
};

struct eFrameProgramHooks {
    // The frame's wait for the render thread: the sound update, once per wait.
    void (*updateSound)(float dt) = nullptr;
    // eUpdateRenderWorld's neighbours: the world connections, the car render, the visual
    // treatments and the two later per-frame updates (cameras and cinematics).
    void (*updateWorldConnections)(float dt) = nullptr;
    void (*updateCarRender)(float dt) = nullptr;
    // At the start of every frame built: the cars' preparation for the frame when the world's
    // update did not run since the last frame (the simulation held, as in a cop camera's cut).
    void (*prepareCarsForFrame)() = nullptr;
    void (*updateVisualTreatments)(float dt) = nullptr;
    void (*updateLate)(float dt) = nullptr;
    bool (*sun)(eFrameSun* out) = nullptr;
    // The camera cut of the frame.
    void (*beginCameraCut)() = nullptr;
    void (*endCameraCut)() = nullptr;
    bool (*isCameraCut)() = nullptr;
    // The scenery: the frame's view table and draw lists, and one view's submission.
    void (*buildSceneryViews)() = nullptr;
    void (*submitScenery)(eView* view, uint32_t passFlags) = nullptr;
    // The sky of a view (pass, main-view flag).
    void (*renderSky)(eView* view, int pass, int mainView) = nullptr;
    void (*renderWorldModels)(eView* view, uint32_t passFlags) = nullptr;
    void (*drawSkidMarks)(eView* view) = nullptr;
    void (*advanceSwayClock)(float dt) = nullptr;
    // The front end's car showroom.
    bool (*showroomExists)() = nullptr;
    void (*drawShowroom)(eView* view) = nullptr;
    // The cars of a view: the car render's view callback, and in the world (game mode 6) every
    // vehicle render connection.
    void (*carViewCallback)(eView* view, int a, int b) = nullptr;
    void (*renderAllVehicles)(eView* view) = nullptr;
    // The view-draw hook of phase 9.
    void (*viewDraw)(eView* view) = nullptr;
    // The emitter systems of a view (sub-phase 24, phase 4).
    void (*submitEmitters)(eView* view) = nullptr;
    // The render connections' name labels and icons.
    void (*drawNameLabels)() = nullptr;
    void (*drawIcons)() = nullptr;
    // The front-end layer.
    bool (*frontEndLayerActive)() = nullptr;
    void (*drawFrontEnd)() = nullptr;
    // The advertising hook at the start of the build.
    bool (*adWantsRender)() = nullptr;
    void (*adRender)() = nullptr;
    // Whether a full-screen movie plays, and whether the loading screen is up.
    bool (*moviePlaying)() = nullptr;
    bool (*loadingScreenUp)() = nullptr;
};
eFrameProgramHooks& eGetFrameProgramHooks();

// The switches the program reads beside the display options.
struct eFrameProgramSettings {
    bool extraView = true;        // the display configuration's extra (depth) view
    bool sortExtraView1 = true;   // the render sort's two extra-view flags
    bool sortExtraView2 = true;
    bool sortCasterFlag = true;   // the sort's third caster flag (world models cast shadows)
    bool casterSwitches = true;   // the two global caster switches (the car casters)
    bool screenIcons = false;     // labels and icons over the cars
    bool sprites = true;          // the sprite record of each view
    bool overlay = false;         // the overlay layers of the compose
    bool preCompose = false;      // the visual treatment's pre-compose hook
    bool mirror = true;           // the rear-view mirror, drawn while its view is on (view mode 2)
    bool sceneEnvironmentSwitch = false;
    bool wideScreen = false;      // set from the display each frame
    int32_t drawMode = 1;         // the global draw mode (kind 0 draws in modes 1 and 2)
};
eFrameProgramSettings& eGetFrameProgramSettings();

// The program's records, as a trace for tests and the run's report: every record the main thread
// adds, with its arguments.
enum class eFrameStep : uint8_t {
    FrameStart,      // clear and per-frame state
    MirrorStart,     // the mirror's target cleared
    MirrorViewBegin, // the mirror view's passes draw into the mirror's target
    MirrorViewEnd,   // back to the main target
    CascadeBegin,    // a = cascade
    CascadeEnd,
    Empty,
    EnvironmentView, // a = environment view (pair * 2 + view), b = content flags, c = enabled
    Marker,          // a = marker id
    ViewSetup,       // a = view id
    ViewClose,
    StateUpdate,
    SortBucket,      // a = slot, b = pass kind, c = first-pass flag, d = sort flag
    DeferredLayer,   // a = layer
    MotionBlur,      // a = view, b = kind, c = camera cut
    TimerStart,
    TimerStop,
    ExtraViewBegin,
    ExtraViewEnd,    // a = display option 2
    EmitterDraw,     // a = view
    EndOfOpaque,
    Sun,             // a = view
    Sprites,         // a = view
    PreCompose,
    Compose,         // a = frame flags (1: movie)
    Clear,           // a = intensity x 1000
    FrameEnd,
    // submissions (main thread; no record of their own)
    Submit,          // a = slot, b = phase, c = category
    Flare,           // a = elements drawn
};
enum eFrameCategory : int32_t {
    kFrameSky = 1,
    kFrameShowroom,
    kFrameScenery,
    kFrameSkids,
    kFrameWorldModels,
    kFrameCars,
    kFrameViewDraw,
    kFrameEmitters,
    kFrameLabels,
    kFrameFrontEnd,
    kFrameMovie,
};
struct eFrameTraceEntry {
    eFrameStep step;
    int32_t a = 0, b = 0, c = 0, d = 0;
};
// Turns the trace on (cleared) or off; the trace holds the last frame built while on.
void eSetFrameTrace(bool on);
const std::vector<eFrameTraceEntry>& eFrameTrace();

// Main thread, once per render event: the wait for the render thread's previous frame, then the
// build (eRenderFrame is both; the display's render step runs its own checks between them).
void eRenderFrame();
void eWaitForRenderFrame();
void eBuildRenderFrame();
// The world connection, car render, light, particle and treatment updates of a frame.
void eUpdateRenderWorld(float dt);
// True when the frame draws the rear-view mirror: the mirror is switched on and its view is drawn
// this frame (the view mode with the mirror).
bool eFrameMirrorActive();
// The layer of the immediate quad renderer that holds the cars' ground shadows seen by a view:
// each player's view and the rear-view mirror draw their own in their pass, through their own
// camera; -1 for a view that draws none (reflections, environment and shadow-map views).
int eCarShadowLayer(int viewId);
// The virtual 2D screen of the frame: 1280 x 720 on a wide-screen display, 960 x 720 otherwise.
float eFrameScreenWidth();
// The world light value the frame blends toward the sun.
float eFrameWorldLightValue();

// Render thread: one sort-bucket pass.
void eExecuteSortBucket(const eDrawView* view, int slot, int kind, uint8_t firstPass, uint8_t sortFlag, int start,
                        int end);

// What the frame program did, for the run's report.
struct eFrameProgramStats {
    uint32_t framesBuilt = 0;
    uint32_t framesSkipped = 0;  // the device was not ready after the timing step
    uint32_t movieFrames = 0;
    uint32_t bucketPasses = 0;   // sort-bucket passes run on the render thread
    uint32_t composes = 0;
    uint32_t submissions = 0;    // category submissions made on the main thread
    uint32_t flareElements = 0;
    float lastWaitMs = 0.0f, lastBuildMs = 0.0f, lastPeriodMs = 0.0f;
};
eFrameProgramStats eGetFrameProgramStats();
std::string eDescribeFrameProgram();
// Every hook and setting back to its default, the trace and the counts cleared (tests).
void eResetFrameProgram();
