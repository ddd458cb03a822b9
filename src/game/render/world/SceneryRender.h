#pragma once
// Scenery rendering: per frame, for each render view added (at most 19), the scenery sections
// visible from the camera's section are walked (culling tree against the frustum), instances are
// rejected by view mask, precull bitmap, occlusion, pass flags and projected size, a level of
// detail is chosen, a world matrix is built and a draw entry is appended to the view's range of
// the shared 6000-entry draw list. SubmitSceneryDrawList later turns a view's entries into the
// renderer's submissions with their pass bits. Main thread only.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/world/ScenerySection.h"

#include <cstdint>
#include <vector>

class eView;

constexpr int kSceneryMaxViews = 19;
constexpr int kSceneryDrawListEntries = 6000;
constexpr int kSceneryMaxListedSections = 128;

struct SceneryViewRecord {
    eView* view = nullptr;
    int32_t viewId = 0;
    uint32_t flags = 0;
    int32_t drawStart = 0, drawCursor = 0, drawEnd = 0;
    bVector3 cameraPosition{};
    bVector3 cameraDirection{};
    float projectionScale = 0.0f;
    int32_t precullCell = -1;
    uint32_t mask = 12;
    int32_t instanceCount = 0;
};

struct SceneryDrawEntry {
    eModel* model = nullptr;
    uint8_t frustumState = 0; // 0 wholly inside, 1 crossing
    bMatrix4* matrix = nullptr; // null: drawn without one
    SceneryInstance* instance = nullptr;
    const SceneryInfo* info = nullptr;
};

// What the renderer hands the scenery each frame (the display options and modes it reads).
struct ScenerySettings {
    int32_t textureDetailOption = 0; // display option 4
    int32_t shadowDetailOption = 0;  // display option 14
    int32_t viewMode = 0;            // eGetViewMode
    bool gameStatusFlag = false;     // the game-status object's third query returned 1
    int32_t precullSwitch = 1;       // 0 off, 1 on, 2 on when frame mod 61 >= 15, 3 on at speed
    int32_t frameNumber = 0;
    bool skipSpecialObjects = false; // the renderer skips sky-type objects in this pass
};
ScenerySettings& GetScenerySettings();

// How an entry is lit when submitted.
enum SceneryLighting : int { kSceneryStaticLighting = 0, kSceneryViewLighting = 1, kSceneryObjectLighting = 2 };

// The renderer's side of the scenery draw: submission, sway, flares, special objects, the player
// camera (for shadow views) and the published visible section. Unset hooks do nothing.
struct SceneryRenderHooks {
    void (*submit)(const SceneryViewRecord& view, const SceneryDrawEntry& entry, uint32_t bits, int layer,
                   int16_t textureOverride, SceneryLighting lighting) = nullptr;
    void (*computeSway)(bMatrix4* matrix, int phase, int size, int speed) = nullptr;
    void (*updateFlares)(const SceneryViewRecord& view, const SceneryDrawEntry& entry) = nullptr;
    bool (*isSpecialObject)(const SceneryInfo& info) = nullptr;
    bool (*playerCameraPosition)(bVector3* position) = nullptr;
    void (*publishPlayerVisibleSection)(int32_t number) = nullptr;
};
void SetSceneryRenderHooks(const SceneryRenderHooks& hooks);
const SceneryRenderHooks& GetSceneryRenderHooks();

// The pass flags a view id adds.
uint32_t SceneryViewFlags(int32_t viewId);
// Appends a view record; false (with a message) when 19 views are already recorded.
bool AddSceneryView(eView* view, uint32_t flags);
// The renderer's once-a-frame emptying of the view table.
void ClearSceneryViews();
int32_t SceneryViewCount();
const SceneryViewRecord* SceneryView(int32_t index);
// The record of view 1 (player 0) or view 2 (player 1) this frame, or null.
const SceneryViewRecord* SceneryPlayerView(int player);

// Holds the lists (a build only records that it was skipped).
void SetSceneryDrawListHold(bool hold);
int32_t SkippedSceneryBuilds();
void BuildSceneryDrawLists();
const std::vector<SceneryDrawEntry>& SceneryDrawList();

// The sections listed for a view (at most `limit`, 128).
int ListSectionsForView(const SceneryViewRecord& view, const ScenerySection** out, int limit);
// Submits the entries of the first record in [firstRecord, endRecord) (-1: all) whose view is
// `view`; returns the number handed to the renderer.
int SubmitSceneryDrawList(const eView* view, uint32_t passFlags, int firstRecord, int endRecord);
// The submission bits of one entry for the pass flags, and whether it is submitted.
bool ScenerySubmissionBits(uint32_t passFlags, uint32_t instanceFlags, int frustumState, bool shadowView,
                           uint32_t* bits);
int SceneryViewLayer(int32_t viewId);

// 12, or 14 when display option 4 is neither 0 nor 1.
uint32_t GetShadowCasterMask();

// The camera-cut signal.
void SetCameraCutPending();
void BeginFrameCameraCut();
bool IsCameraCut();
void EndFrameCameraCut();
