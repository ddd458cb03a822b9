#pragma once
// Targets: independent players inside the runtime. Each target owns its animation target (the
// input queue, the listener, input and button sets, the action queue and the interval timers)
// and its render-tree cache; all targets share the script engine, the value pools and the host
// callback table. The runtime's entries work on the current target; the per-target forms make a
// target current for one call and put the previous one back.
//
// The current-target variables are plain runtime-wide variables: per-target calls must come
// from one thread at a time (the host serialises them with its render calls).
#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxInputSets.h"
#include "packages/mox/player/MoxTargetForms.h"

#include <cstddef>
#include <cstdint>

class MoxBCRenderTree;
class MoxCIH;
class MoxFile;
class MoxFileList;
struct MoxLoadQueue;

// Per-target sizes, in this order.
struct MoxTargetParms {
    int32_t iMaxIntervalTimers = 64;
    int32_t iMaxQueuedInputs = 64;
    int32_t iListenerSetSize = 64; // key and mouse listener sets
    int32_t iInputSetSize = 512;
    int32_t iButtonSetSize = 512;
    int32_t iActionQueueSize = 256;
};

class MoxAnimationTarget {
public:
    explicit MoxAnimationTarget(const MoxTargetParms& sizes);
    ~MoxAnimationTarget();
    MoxAnimationTarget(const MoxAnimationTarget&) = delete;
    MoxAnimationTarget& operator=(const MoxAnimationTarget&) = delete;

    // Lets go of every member, timer and queued entry (teardown and reset).
    void ReleaseContent();
    // Reports the references the target holds to the collector's visitor.
    void MarkReferences();

    MoxDisplayList levels; // the target's _level instances, by level number
    MoxActionPool actionPool;
    MoxIntervalTimers timers;
    MoxInputQueue input;
    MoxSet listenerSet;
    MoxSet inputSet;
    MoxSet buttonSet;
    MoxSet mouseListenerSet;
    MoxValue* pInputMask = nullptr;  // counted
    MoxValue* pFocusButton = nullptr; // counted
    int32_t nMouseX = 0; // the pointer in stage pixels, as the last processed input put it
    int32_t nMouseY = 0;
    // Movie-clip buttons and dragging (counted; null stands for undefined).
    MoxValue* pPressedClip = nullptr;     // the clip the pointer went down on
    MoxValue* pRollOverClip = nullptr;    // the clip under the pointer
    MoxValue* pMouseTargetClip = nullptr; // the top-most input clip under the pointer
    MoxValue* pDragClip = nullptr;
    float afDragLimits[4] = {-9999.0f, -9999.0f, -9999.0f, -9999.0f}; // left, top, right, bottom
    float afDragOffset[2] = {0.0f, 0.0f};
    bool bButtonDown = false; // the pointer button or accept is held on the focus button
};

struct MoxTarget {
    MoxTargetParms sizes;
    MoxAnimationTarget* pAnimationTarget = nullptr;
    // The movie files this target loaded or preloaded; null for the root target, which keeps
    // the runtime's file list.
    MoxFileList* pFiles = nullptr;
    // Its requests to load movies into its clips; null for the root target (the runtime's queue).
    MoxLoadQueue* pLoadQueue = nullptr;
    MoxBCRenderTree* pRenderTree = nullptr;
    MoxTarget* next = nullptr;
    MoxTarget* previous = nullptr;
};

// Lifetime. A made target is appended to the target list and does not become current.
MoxTarget* MoxTargetCreate(const MoxTargetParms* sizes);
void MoxTargetDestroy(MoxTarget* target);
// Tears the target's content down and makes it afresh.
void MoxTargetRebuild(MoxTarget* target);
MoxTarget* MoxTargetSelectRoot();
int32_t MoxGetTargetsCreated();
MoxTarget* MoxGetTargetListHead();

void MoxSetTarget(MoxTarget* target); // current target and current render target
void MoxSetUpdateTarget(MoxTarget* target);
void MoxSetRenderTarget(MoxTarget* target);
MoxTarget* MoxGetCurrentTarget();
MoxTarget* MoxGetCurrentRenderTarget();
MoxAnimationTarget* MoxGetCurrentAnimationTarget();

// Input entries on the current target. They warn and return before start-up, and do nothing
// while saved input is played back.
void MoxSetMousePosition(uint32_t x, uint32_t y);
void MoxAddInput(uint32_t code, uint32_t value, uint32_t controller);
void MoxAddInputEvent(uint32_t x, uint32_t y, uint32_t controller, uint32_t code);
void MoxClearInputQueue();

// Focus and input mask of the current target. The focus text is cut to the buffer and always
// terminated (empty without a focus button).
bool MoxHasFocus();
void MoxGetFocusText(char* out, uint32_t size);
// Null clears the mask (true); otherwise the path, read as a variable of _level0, must name a
// movie clip, which becomes the mask (true); anything else leaves the mask alone (false).
bool MoxSetInputMask(const char* clipPath);

// The stage size of level 0's movie on the current target; 0 and 0 when level 0 holds none.
void MoxGetMovieSize(int32_t* width, int32_t* height);

// Level queries on the current target (a level asked for is made): its handle; its sprite's
// current frame (-1 without one), its movie's frame count (0 without one), whether it plays (1 or
// 0; -1 without a sprite).
MoxCIH* MoxGetLevelLocked(int32_t number);
int32_t MoxGetLevelCurrentFrame(int32_t number);
int32_t MoxGetLevelFrameCount(int32_t number);
int32_t MoxIsLevelPlaying(int32_t number);
// The current animation target re-establishes its keyboard focus.
void MoxResetFocus();
// Whether a level of the current target holds something drawable (a shape, a text, a button, or
// a sprite holding one).
bool MoxHasRenderableContent();

// Every text field on the current target's levels that is bound to a variable is laid out again
// and its host text made anew at the next draw.
void MoxRefreshTextFields();

// Per-target forms.
void MoxTargetUpdate(MoxTarget* target, uint32_t deltaMs, uint32_t levelMask);
void MoxTargetRender(MoxTarget* target, uint32_t unused, uint32_t levelMask);
void MoxTargetSetMousePosition(MoxTarget* target, uint32_t x, uint32_t y);
void MoxTargetAddInput(MoxTarget* target, uint32_t code, uint32_t value, uint32_t controller);
void MoxTargetAddInputEvent(MoxTarget* target, uint32_t x, uint32_t y, uint32_t controller, uint32_t code);
void MoxTargetSetVariable(MoxTarget* target, const char* path, const char* text);
bool MoxTargetGetVariable(MoxTarget* target, const char* path, char* out, uint32_t size);
bool MoxTargetCallFunction(MoxTarget* target, const char* name, char* result, uint32_t size, const char* objectPath,
                           int32_t count, ...);
bool MoxTargetCallFunctionValues(MoxTarget* target, const char* name, char* result, uint32_t size,
                                 const char* objectPath, int32_t count, ...);
bool MoxTargetCallFunctionV(MoxTarget* target, const char* name, char* result, uint32_t size, const char* objectPath,
                            int32_t count, const char* const* texts);
bool MoxTargetCallFunctionValuesV(MoxTarget* target, const char* name, char* result, uint32_t size,
                                  const char* objectPath, int32_t count, MoxValue* const* values);
void MoxTargetLoadMovie(MoxTarget* target, const char* fileName, const char* targetPath);
void MoxTargetGetMovieSize(MoxTarget* target, int32_t* width, int32_t* height);
// The file entries on the target's own file list.
MoxFile* MoxTargetPreloadFile(MoxTarget* target, const char* name);
void MoxTargetUnloadFile(MoxTarget* target, const char* name);
bool MoxTargetIsFileLoaded(MoxTarget* target, MoxFile* file);
bool MoxTargetSetFileData(MoxTarget* target, MoxFile* file, const uint8_t* data, size_t dataSize,
                          const uint8_t* constants, size_t constantsSize, uintptr_t hostData);

// The root target the runtime makes at start-up when asked: the list head and current target,
// not counted among the hosts' targets; destroyed at shutdown.
MoxTarget* MoxCreateRootTarget(const MoxTargetParms& sizes);
void MoxDestroyRootTarget();

// Shutdown of the update side: every target lets go of its levels (and so of their movies).
void MoxReleaseTargetLevels();

// Shutdown of the update side: reports targets still made by hosts and lets go of what their
// content holds (the targets themselves stay with their owners until they destroy them).
void MoxReleaseTargetsAtShutdown();

// Installs the target forms the wrappers use, the targets' root walk for the collector and the
// saved-input playback hooks (start-up); null puts the defaults back (shutdown).
void MoxInstallTargets(bool on);
