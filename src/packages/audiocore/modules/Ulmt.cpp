/*
 * Loads module images, creates an instance of a module object when its bound event calls the
 * creator, and ticks the live instances from one request. LoadModule places and links an image,
 * and CreateModuleInstance copies the object's template and wires its blocks to listeners that
 * write incoming values into the copy. Each instance sits on its object's live list and on the
 * global tick list. UnloadModule destroys the instances at once, but the module record stays
 * listed until a queued command, or a later Tick, unlinks it. The lists, registered codes and tick
 * timing share one State.
 */
#include "packages/audiocore/modules/Ulmt.h"
#include "packages/audiocore/modules/UlmtPlayer.h"

#include "host/DebugOutput.h"
#include "packages/audiocore/Request.h"
#include "packages/audiocore/System.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace Ulmt {
namespace {

using zt::audio::core::System;

constexpr uint32_t kObjectIdUlmt = 0x554C4D54; // 'ULMT'
// In seconds, about 24 ms: Tick groups frames only while their total stays below this.
constexpr float kTickRateLimit = 1.0f / 41.6f;

// Global value presets: six groups of six panning angles (1/65536 turn) for one to six
// channels, 256 where a group has no channel.
constexpr uint8_t kPresetBytes[36] = {0,   1,  1,   1,  1,   1, 224, 32, 1, 1, 1, 1, 1,  1,   1,   1,  1, 1,
                                      224, 32, 160, 96, 1, 1, 1,   1,  1, 1, 1, 1, 224, 0, 32, 160, 96, 0};

struct CodeEntry {
    uint32_t id;
    TickFunction tick;
};

// The constructor initialises the request before anything can ask whether it is queued.
// lastFrameDuration starts at a value no real frame has, so the first Tick works out the period.
struct State {
    State() { tickRequest.Init(); }
    Module* head = nullptr;
    int32_t idCounter = 0;
    int32_t globals[38] = {};
    bool globalsFilled = false;
    zt::audio::core::Request tickRequest{};
    ModuleInstance* tickHead = nullptr;
    float lastFrameDuration = -1.0f;
    uint32_t period = 1;
    uint32_t countdown = 1;
    float tickLengthMs = 0.0f;
    int liveInstances = 0;
    std::vector<CodeEntry> codes;
};

State& Global()
{
    static State state;
    return state;
}

bool IsKnownCode(uint32_t codeId)
{
    return FindModuleCode(codeId) != nullptr;
}

// Carries the module's id rather than its pointer, so a command that runs after the module has
// gone finds nothing and does nothing.
struct UnlinkCommand {
    zt::audio::core::CommandHandler handler;
    uint32_t zero;
    int32_t moduleId;
};
static_assert(sizeof(UnlinkCommand) == 16);

// Frees the record and its two arrays only; the placed image and the path copy are not touched.
// Null arrays are allowed, which lets LoadModule pass a module whose arrays could not be
// allocated.
void FreeModule(Module* m)
{
    delete[] m->handles;
    delete[] m->objects;
    delete m;
}

// Takes the module off the list; cancels the tick request when the list is now empty.
void UnlinkModule(Module* m)
{
    State& s = Global();
    if (m->prev)
        m->prev->next = m->next;
    else
        s.head = m->next;
    if (m->next)
        m->next->prev = m->prev;
    // Read now because the module is freed before the request is cancelled.
    System* system = m->system;
    FreeModule(m);
    if (!s.head && system && s.tickRequest.IsQueued())
        system->CancelRequest(&s.tickRequest);
}

uint32_t RunUnlinkCommand(void* record)
{
    UnlinkCommand c;
    std::memcpy(&c, record, sizeof c);
    if (Module* m = FindModule(c.moduleId))
        UnlinkModule(m);
    return sizeof(UnlinkCommand);
}

// The callbacks that wire an instance's blocks to the sound-event interface.
void OnStop(Dresk::Instance*, void* ud)
{
    auto* inst = static_cast<ModuleInstance*>(ud);
    // Sets the last word of the 20-byte stop block. The instance itself is not destroyed here.
    inst->WriteWord(inst->object->layout->stopBlock + 0x10, 1);
}

void OnParameter(const uint32_t* value, void* ud)
{
    auto* w = static_cast<BlockWiring*>(ud);
    w->owner->WriteWord(w->offset + 0x18, *value);
}

void OnNotify(const uint32_t* params, void* ud)
{
    auto* inst = static_cast<ModuleInstance*>(ud);
    const ObjectLayout& l = *inst->object->layout;
    // Without parameters the block keeps the values it had.
    if (!params)
        return;
    for (uint32_t i = 0; i < l.notifyCount; ++i)
        inst->WriteWord(l.notifyBlock + 0x14 + 4 * i, params[i]);
}

void OnMessage(const uint32_t* values, void* ud)
{
    auto* w = static_cast<BlockWiring*>(ud);
    const ObjectLayout& l = *w->owner->object->layout;
    // The wirings form one array in layout order, so the distance from its start is the index of
    // this block's value count.
    const size_t index = static_cast<size_t>(w - w->owner->messages);
    if (values)
        for (uint32_t i = 0; i < l.messageCounts[index]; ++i)
            w->owner->WriteWord(w->offset + 0x1C + 4 * i, values[i]);
    // Set even when no values came, so an empty message still leaves its mark.
    w->owner->bytes[w->offset + 0x19] = 1;
}


// Runs its loop once, at the first load, and writes entries 0 to 35 only, so a value given to
// SetGlobalValue earlier survives. A preset byte of 224 becomes 57344, which is 315 degrees in
// units of 1/65536 turn.
void FillGlobals()
{
    State& s = Global();
    if (s.globalsFilled)
        return;
    for (int k = 0; k < 36; ++k)
        s.globals[k] = kPresetBytes[k] * 256;
    s.globalsFilled = true;
}

} // namespace

// Gives a default handle when nothing is bound at the offset, and the last binding when several
// name it.
Dresk::Handle BoundHandleAt(const Module& m, uint32_t residentOffset)
{
    Dresk::Handle h;
    for (size_t i = 0; i < m.layout.bindings.size(); ++i)
        if (m.layout.bindings[i].handleOffset == residentOffset)
            h = m.handles[i];
    return h;
}

// Registering an id again replaces its function, but only for modules loaded afterwards:
// LoadModule copies the pointer into each object. Null functions are refused, so a null from
// FindModuleCode means the id is unknown.
bool RegisterModuleCode(uint32_t codeId, TickFunction tick)
{
    if (codeId == 0 || !tick)
        return false;
    for (auto& c : Global().codes)
        if (c.id == codeId) {
            c.tick = tick;
            return true;
        }
    Global().codes.push_back({codeId, tick});
    return true;
}

TickFunction FindModuleCode(uint32_t codeId)
{
    for (const auto& c : Global().codes)
        if (c.id == codeId)
            return c.tick;
    return nullptr;
}

int32_t LoadModule(void* sourceAddress, size_t sourceSize, const char* streamPath, uint32_t streamBaseOffset,
                   AllocateCallback allocate)
{
    System* system = System::GetSingleton();
    if (!system || !allocate)
        return kErrAllocation;
    auto* source = static_cast<uint8_t*>(sourceAddress);
    ImageLayout layout;
    const char* error = "";
    // Checked before the lock is taken and before anything is written, so a refused image is left
    // unchanged.
    if (!ReadModuleImage(source, sourceSize, &IsKnownCode, &layout, &error)) {
        char text[160];
        std::snprintf(text, sizeof text, "Ulmt::LoadModule: refused image: %s\n", error);
        host::DebugOutput(text);
        return kErrBadImage;
    }
    system->Lock();
    State& s = Global();
    // Goes from INT32_MAX back to 1, which avoids signed overflow and skips 0.
    s.idCounter = s.idCounter == INT32_MAX ? 1 : s.idCounter + 1;
    const int32_t id = s.idCounter;
    // Written into the source before the callback runs, so the callback can read the id there and
    // the copy below takes it along.
    WriteU32(source + 0x3C, static_cast<uint32_t>(id));
    const uint32_t placedSize = layout.residentSize + layout.bankSize;
    auto* placed = static_cast<uint8_t*>(allocate(source, placedSize, layout.alignment));
    if (!placed) {
        system->Unlock();
        return kErrAllocation;
    }
    uint8_t* bank = layout.bankOffset ? source + layout.bankOffset : nullptr;
    // The callback may return the source itself; the bank then stays at its own offset. Otherwise
    // the bank is packed directly behind the resident part: with a resident size of 0x1000, a bank
    // at 0x1800 moves to placed + 0x1000.
    if (placed != source) {
        std::memmove(placed, source, layout.residentSize);
        if (bank) {
            std::memmove(placed + layout.residentSize, bank, layout.bankSize);
            bank = placed + layout.residentSize;
        }
    }
    char* pathCopy = nullptr;
    if (streamPath && *streamPath) {
        const size_t length = std::strlen(streamPath);
        pathCopy = static_cast<char*>(system->Alloc(length + 1, "ULMT Stream File Path", 16));
        if (!pathCopy) {
            system->Unlock();
            return kErrAllocation;
        }
        std::memcpy(pathCopy, streamPath, length + 1);
    }
    auto* m = new (std::nothrow) Module{};
    if (m) {
        // The extra element keeps both arrays from being empty when the image has no bindings or
        // objects.
        m->handles = new (std::nothrow) Dresk::Handle[layout.bindings.size() + 1];
        m->objects = new (std::nothrow) ModuleObject[layout.objects.size() + 1];
    }
    if (!m || !m->handles || !m->objects) {
        if (m)
            FreeModule(m);
        if (pathCopy)
            system->Free(pathCopy);
        system->Unlock();
        return kErrAllocation;
    }
    m->id = id;
    m->placed = placed;
    m->bank = bank;
    m->system = system;
    m->layout = std::move(layout);
    m->streamPath = pathCopy;

    FillGlobals();
    system->RegisterObjectId(kObjectIdUlmt, nullptr, &ResetPlayerFactory);
    // Taken before the module is linked, since it decides below whether the tick request has to be
    // submitted.
    const bool wasEmpty = s.head == nullptr;
    m->next = s.head;
    m->prev = nullptr;
    if (s.head)
        s.head->prev = m;
    s.head = m;
    WriteU32(placed + 0x44, 0);
    if (pathCopy)
        WriteU32(placed + 0x4C, streamBaseOffset);

    // Call operands need no patching: module code is native and reaches the services directly.
    for (size_t i = 0; i < m->layout.bindings.size(); ++i) {
        const BindingRecord& b = m->layout.bindings[i];
        // Read from the source because a key may lie outside the resident part and so be absent
        // from the placed copy.
        const uint8_t* key = source + b.keyOffset;
        const Dresk::Key k{reinterpret_cast<const char*>(key + 4), ReadU16(key), ReadU16(key + 2)};
        if (b.kind == 0)
            Dresk::BindModuleParameter(&m->handles[i], k);
        else if (b.kind == 1)
            Dresk::BindModuleEvent(&m->handles[i], k);
        else
            Dresk::BindModuleMessage(&m->handles[i], k);
    }
    for (size_t i = 0; i < m->layout.objects.size(); ++i) {
        ModuleObject& o = m->objects[i];
        o.module = m;
        // Points into the module's own vector, which must not change size while the module lives.
        o.layout = &m->layout.objects[i];
        o.tick = FindModuleCode(o.layout->codeId);
        // Copies a handle bound in the loop above, so the bindings have to be complete first.
        o.eventHandle = BoundHandleAt(*m, o.layout->recordOffset + 0x04);
        o.creator.SetCreator(&CreateModuleInstance, &o);
        // The result is kept so that UnloadModule removes only a listener that was really added.
        o.creatorAttached = Dresk::AddMessageListenerUnlocked(&o.eventHandle, &o.creator) == 0;
        o.live = 0;
        o.liveHead = nullptr;
    }
    if (wasEmpty) {
        if (!s.tickRequest.IsQueued())
            system->SubmitRequest(&s.tickRequest, &Tick, nullptr, "Ulmt Modules", 0, 0);
    }
    system->Unlock();
    return id;
}

// On return the instances are gone and the path is freed, but the module can still be found by its
// id. Callers poll IsModuleUnloaded to learn when the record has left the list.
int32_t UnloadModule(int32_t moduleId)
{
    System* system = System::GetSingleton();
    if (!system)
        return kErrNoModule;
    system->Lock();
    Module* m = FindModule(moduleId);
    // A module already unloading is left alone: its creators are gone and its path copy freed.
    if (!m || m->unloading) {
        system->Unlock();
        return kErrNoModule;
    }
    for (size_t i = 0; i < m->layout.objects.size(); ++i) {
        ModuleObject& o = m->objects[i];
        if (o.creatorAttached)
            Dresk::RemoveMessageListenerUnlocked(&o.eventHandle, &o.creator);
        o.creatorAttached = false;
        while (ModuleInstance* inst = o.liveHead) {
            // DestroyIfStopped ignores an instance whose flag is 0, so without this the head would
            // never change and the loop would not end.
            inst->SetStopFlag(1);
            DestroyIfStopped(inst);
        }
    }
    if (m->streamPath) {
        m->system->Free(m->streamPath);
        m->streamPath = nullptr;
    }
    m->unloading = true;
    WriteU32(m->placed + 0x44, 1);
    const UnlinkCommand c{&RunUnlinkCommand, 0, moduleId};
    // When the frame's command buffer is full the next module tick unlinks the module instead.
    m->unlinkQueued = system->AppendCommand(&c, sizeof c);
    system->Unlock();
    return 0;
}

// Answers 1 for an id that was never loaded and when there is no system, and 0 while an unloaded
// module still waits to be unlinked.
int32_t IsModuleUnloaded(int32_t moduleId)
{
    System* system = System::GetSingleton();
    if (!system)
        return 1;
    system->Lock();
    const bool present = FindModule(moduleId) != nullptr;
    system->Unlock();
    return present ? 0 : 1;
}

// Entry 36 is the first one behind the 36 presets.
void SetGlobalValue(int32_t value)
{
    Global().globals[36] = value;
}

const int32_t* GlobalValues() { return Global().globals; }

int32_t GetGlobalValue(int index)
{
    return index >= 0 && index < 38 ? Global().globals[index] : 0;
}

// Does nothing when the object is at its instance limit or memory runs out; the creator is not
// told. The bytes are copied and the instance is on both lists before the first listener is
// attached, because a callback writes straight into those bytes.
void CreateModuleInstance(Dresk::Instance* creator, const uint32_t*, void* objectRecord)
{
    auto* o = static_cast<ModuleObject*>(objectRecord);
    const ObjectLayout& l = *o->layout;
    Module& m = *o->module;
    if (o->live >= l.instanceLimit)
        return;
    const size_t P = l.parameterBlockOffsets.size(), M = l.messageBlockOffsets.size(), D = l.eventSlots.size();
    const size_t S = l.soundSlots.size();
    // One allocation holds the record, the wirings, the player pointers and the instance bytes, so
    // a single Free releases them all. The bytes start on a 16-byte boundary: 200 bytes of
    // bookkeeping are rounded up to 208.
    size_t size = sizeof(ModuleInstance) + (P + M) * sizeof(BlockWiring) + D * sizeof(EventSlotWiring) +
                  S * sizeof(IPlayer*);
    size = (size + 15) & ~size_t{15};
    const size_t bytesAt = size;
    size += l.instanceSize;
    void* memory = m.system->Alloc(size, "ULMT Module Instance", 16);
    if (!memory)
        return;
    auto* base = static_cast<uint8_t*>(memory);
    auto* inst = new (memory) ModuleInstance{};
    inst->parameters = reinterpret_cast<BlockWiring*>(base + sizeof(ModuleInstance));
    inst->messages = inst->parameters + P;
    inst->eventSlots = reinterpret_cast<EventSlotWiring*>(inst->messages + M);
    inst->slotPlayers = reinterpret_cast<IPlayer**>(inst->eventSlots + D);
    for (size_t i = 0; i < S; ++i)
        inst->slotPlayers[i] = nullptr;
    inst->bytes = base + bytesAt;
    std::memcpy(inst->bytes, m.placed + l.templateOffset, l.instanceSize);
    inst->object = o;
    inst->creator = creator;

    State& s = Global();
    inst->next = o->liveHead;
    if (o->liveHead)
        o->liveHead->prev = inst;
    o->liveHead = inst;
    // New instances go in front, so one created while Tick walks the list is first ticked on the
    // next round.
    inst->tickNext = s.tickHead;
    if (s.tickHead)
        s.tickHead->tickPrev = inst;
    s.tickHead = inst;

    if (l.hasStop) {
        inst->stopNode.SetRelease(&OnStop, inst);
        Dresk::Instance::AddReleaseCallback(creator, &inst->stopNode);
    }
    for (size_t i = 0; i < P; ++i) {
        BlockWiring* w = new (&inst->parameters[i]) BlockWiring{};
        w->owner = inst;
        w->offset = l.parameterBlockOffsets[i];
        // Handles are bound at their place in the template, not in the copy. With a template at
        // 0x400 and a stop block, the first parameter block is at 0x18 + 20 = 0x2C and its handle
        // is looked up at 0x42C.
        w->handle = BoundHandleAt(m, l.templateOffset + w->offset);
        w->node.SetParameter(&OnParameter, w);
        Dresk::AddParameterListener(&w->handle, &w->node);
    }
    if (l.hasNotify) {
        inst->notifyNode.SetInstanceListener(&OnNotify, inst);
        Dresk::Instance::AddListener(creator, &inst->notifyNode);
    }
    for (size_t i = 0; i < M; ++i) {
        BlockWiring* w = new (&inst->messages[i]) BlockWiring{};
        w->owner = inst;
        w->offset = l.messageBlockOffsets[i];
        w->handle = BoundHandleAt(m, l.templateOffset + w->offset);
        w->node.SetMessage(&OnMessage, w);
        Dresk::AddMessageListenerUnlocked(&w->handle, &w->node);
    }
    // Event slots only get their position and handle here; no event instance is started.
    for (size_t i = 0; i < D; ++i) {
        EventSlotWiring* e = new (&inst->eventSlots[i]) EventSlotWiring{};
        e->offset = l.eventSlots[i];
        e->handle = BoundHandleAt(m, l.templateOffset + e->offset);
        e->instance = nullptr;
    }
    ++o->live;
    ++s.liveInstances;
}

// Frees the instance if its stop flag is set, so the caller must not use the pointer afterwards.
// The result is 0 in either case and does not tell whether it was destroyed.
uint32_t DestroyIfStopped(ModuleInstance* inst)
{
    if (!inst || inst->StopFlag() == 0)
        return 0;
    ModuleObject* o = inst->object;
    const ObjectLayout& l = *o->layout;
    State& s = Global();
    if (inst->prev)
        inst->prev->next = inst->next;
    else
        o->liveHead = inst->next;
    if (inst->next)
        inst->next->prev = inst->prev;
    // Having no predecessor is not enough to be the head: an instance that is not on the tick list
    // leaves the head alone.
    if (inst->tickPrev)
        inst->tickPrev->tickNext = inst->tickNext;
    else if (s.tickHead == inst)
        s.tickHead = inst->tickNext;
    if (inst->tickNext)
        inst->tickNext->tickPrev = inst->tickPrev;

    // The listener nodes lie inside the instance's own allocation, so all of them must be detached
    // before the Free below. The conditions mirror those in CreateModuleInstance.
    if (l.hasStop)
        Dresk::Instance::RemoveReleaseCallback(inst->creator, &inst->stopNode);
    for (size_t i = 0; i < l.parameterBlockOffsets.size(); ++i)
        Dresk::RemoveParameterListener(&inst->parameters[i].handle, &inst->parameters[i].node);
    if (l.hasNotify)
        Dresk::Instance::RemoveListener(inst->creator, &inst->notifyNode);
    for (size_t i = 0; i < l.messageBlockOffsets.size(); ++i)
        Dresk::RemoveMessageListenerUnlocked(&inst->messages[i].handle, &inst->messages[i].node);
    DestroySlotPlayers(inst);
    for (size_t i = 0; i < l.eventSlots.size(); ++i)
        if (inst->eventSlots[i].instance) {
            Dresk::Instance::ReleaseLocked(inst->eventSlots[i].instance);
            inst->eventSlots[i].instance = nullptr;
        }
    --o->live;
    --s.liveInstances;
    o->module->system->Free(inst);
    return 0;
}

// Runs once per frame but ticks the instances only every `period` frames. Late unlinking comes
// first and is done on every frame, whatever the countdown says.
void Tick(void*, float frameDuration)
{
    State& s = Global();
    // Modules whose unlink command did not fit in its frame's command buffer leave now, a frame
    // after they were unloaded.
    for (Module* m = s.head; m;) {
        // Read before the call because UnlinkModule frees the module.
        Module* next = m->next;
        if (m->unloading && !m->unlinkQueued)
            UnlinkModule(m);
        m = next;
    }
    if (frameDuration != s.lastFrameDuration) {
        s.lastFrameDuration = frameDuration;
        // Counts the whole frames that fit below the limit, with a minimum of one. At 120 frames
        // per second two fit (16.7 ms, as a third would reach 25 ms), at 60 one fits, and at 30
        // none does, so the period is 1 and the tick lasts 33.3 ms. A duration of 0 skips the
        // loop, which would never end.
        uint32_t n = 0;
        float sum = 0.0f;
        if (frameDuration > 0.0f)
            while (sum + frameDuration < kTickRateLimit) {
                sum += frameDuration;
                ++n;
            }
        s.period = n < 1 ? 1 : n;
        s.tickLengthMs = static_cast<float>(s.period) * frameDuration * 1000.0f;
        // A changed frame duration starts a full new period and drops the frames already counted.
        s.countdown = s.period;
    }
    if (--s.countdown != 0)
        return;
    s.countdown = s.period;
    for (ModuleInstance* inst = s.tickHead; inst;) {
        // Read first so that a tick function may destroy its own instance.
        ModuleInstance* next = inst->tickNext;
        if (inst->object->tick)
            inst->object->tick(inst);
        inst = next;
    }
}

// Also finds modules that are already unloading; UnloadModule tests the flag itself.
Module* FindModule(int32_t moduleId)
{
    for (Module* m = Global().head; m; m = m->next)
        if (m->id == moduleId)
            return m;
    return nullptr;
}

// Includes unloaded modules that are still waiting to be unlinked.
int LoadedModuleCount()
{
    int n = 0;
    for (Module* m = Global().head; m; m = m->next)
        ++n;
    return n;
}

int LiveInstanceCount()
{
    return Global().liveInstances;
}

uint32_t TickPeriodFrames()
{
    return Global().period;
}

bool IsTickRequestQueued()
{
    return Global().tickRequest.IsQueued();
}

void SetModuleIdCounterForTest(int32_t value)
{
    Global().idCounter = value;
}

// The length of a whole period, not of a frame, and 0 until the first Tick.
float TickLengthMs()
{
    return Global().tickLengthMs;
}

void ResetForTest()
{
    State& s = Global();
    while (Module* m = s.head) {
        s.head = m->next;
        FreeModule(m);
    }
    // Copied out by value because destroying the State frees the vector. The registered codes and
    // the id counter survive the reset; everything else returns to its initial value.
    const auto codes = s.codes;
    const int32_t counter = s.idCounter;
    s.~State();
    // Rebuilt in the same storage, so the reference Global returns stays the same and the static's
    // own destructor finds a live object at exit.
    new (&s) State();
    s.codes = codes;
    s.idCounter = counter;
    ResetPlayerFactory(nullptr, nullptr);
    SetReverbSubMix(nullptr);
}

} // namespace Ulmt
