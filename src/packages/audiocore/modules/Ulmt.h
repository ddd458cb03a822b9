#pragma once
// The audio module system: modules of sound logic that sound designers build, shipped as images
// inside the sound data. A module declares objects, each following one event of the sound-event
// interface; when the game creates an instance of that event, the object creates a module
// instance (a copy of its instance template) whose code then runs on every module tick.
//
// Module code here is native: an object's code range holds a code id that names a built-in
// implementation registered with `RegisterModuleCode`. Image bytes stay as written (apart from
// the module id, unloading flag and stream base words); addresses, handles, nodes and links are
// held natively beside the image.
//
// Everything below runs under the audio core's API lock, which the game makes the sound-event
// interface's mutex.
#include "packages/audiocore/modules/ModuleImage.h"
#include "packages/dresk/Dresk.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {
class System;
}

namespace Ulmt {

struct Module;
struct ModuleObject;
struct ModuleInstance;
class IPlayer;

// Result codes.
constexpr int32_t kErrBadImage = -1;    // LoadModule: the image does not hold what its fields say
constexpr int32_t kErrAllocation = -6;  // LoadModule: the allocate callback (or the path copy) failed
constexpr int32_t kErrNoModule = -10;   // UnloadModule: no loaded module has that id

// A built-in module implementation: called once per module tick for each live instance.
using TickFunction = void (*)(ModuleInstance* instance);
// Registers (or replaces) the implementation named by `codeId`. False for id 0 or a null tick.
bool RegisterModuleCode(uint32_t codeId, TickFunction tick);
TickFunction FindModuleCode(uint32_t codeId);

// Called as (source image, R + bank size, alignment); returns where the image is to live (the
// source itself loads it in place) or null.
using AllocateCallback = void* (*)(void* source, uint32_t size, uint32_t alignment);

// Loads and links a module image of `sourceSize` bytes; returns the new module id (1 after the
// largest positive id), -1 for an image that fails its checks (nothing changed), -6 when the
// allocate callback returns null or the stream path cannot be copied (the id has advanced).
// Uses the audio core system's singleton.
int32_t LoadModule(void* source, size_t sourceSize, const char* streamPath, uint32_t streamBaseOffset,
                   AllocateCallback allocate);
// Stops new instances, ends live ones, and queues the module's unlink for the next command pass.
// -10 for an unknown id and for a module already unloading.
int32_t UnloadModule(int32_t moduleId);
// 1 when no module in the list has that id, else 0.
int32_t IsModuleUnloaded(int32_t moduleId);
// Global value 36 as module code reads it (a 32-bit word). The players' reverb SubMix itself is
// held natively: `SetReverbSubMix` (UlmtPlayer.h).
void SetGlobalValue(int32_t value);
int32_t GetGlobalValue(int index);
// The 38 module global values (what the player's pan call receives).
const int32_t* GlobalValues();

// The creator callback attached to each object's event.
void CreateModuleInstance(Dresk::Instance* creator, const uint32_t* params, void* objectRecord);
// Service 4: ends the instance whose control block this is when its stop flag is set.
uint32_t DestroyIfStopped(ModuleInstance* instance);
// The module tick: the audio core runs it once per mix frame while a module is loaded.
void Tick(void* userData, float frameDuration);

// A parameter or message block's native half, and an event slot's.
struct BlockWiring {
    Dresk::Handle handle;
    Dresk::Node node;
    ModuleInstance* owner;
    uint32_t offset; // of the block inside the instance
};
struct EventSlotWiring {
    Dresk::Handle handle;
    Dresk::Instance* instance;
    uint32_t offset;
};

struct ModuleObject {
    Module* module;
    const ObjectLayout* layout;
    TickFunction tick;
    Dresk::Handle eventHandle; // the object's event handle, bound through the binding table
    Dresk::Node creator;
    bool creatorAttached;
    uint16_t live;
    ModuleInstance* liveHead;
};

struct ModuleInstance {
    ModuleInstance* next; // object's live list
    ModuleInstance* prev;
    ModuleInstance* tickNext; // module system's tick list
    ModuleInstance* tickPrev;
    ModuleObject* object;
    Dresk::Instance* creator;
    uint8_t* bytes; // the instance: a copy of the template
    Dresk::Node stopNode;
    Dresk::Node notifyNode;
    BlockWiring* parameters;
    BlockWiring* messages;
    EventSlotWiring* eventSlots;
    IPlayer** slotPlayers; // one per sound slot, in the object's slot order

    uint32_t ReadWord(uint32_t offset) const { return ReadU32(bytes + offset); }
    void WriteWord(uint32_t offset, uint32_t v) { WriteU32(bytes + offset, v); }
    // The control block's stop flag.
    uint32_t StopFlag() const { return ReadWord(object->layout->controlOffset + 12); }
    void SetStopFlag(uint32_t v) { WriteWord(object->layout->controlOffset + 12, v); }
};

struct Module {
    int32_t id;
    uint8_t* placed;
    uint8_t* bank; // null without a bank part
    zt::audio::core::System* system;
    ImageLayout layout;
    Dresk::Handle* handles; // one per binding record, in table order
    ModuleObject* objects;
    char* streamPath;
    bool unloading;
    bool unlinkQueued;
    Module* next;
    Module* prev;
};

// The handle that the module's binding table bound at a resident offset (the last record naming
// it), or an unbound handle.
Dresk::Handle BoundHandleAt(const Module& module, uint32_t residentOffset);

// Read-outs for tests and the program's report.
Module* FindModule(int32_t moduleId);
int LoadedModuleCount();
int LiveInstanceCount();
uint32_t TickPeriodFrames();
bool IsTickRequestQueued();
float TickLengthMs();
// Tests only: forgets every module (their images belong to the callers) and the timing state.
void ResetForTest();
void SetModuleIdCounterForTest(int32_t value);

} // namespace Ulmt
