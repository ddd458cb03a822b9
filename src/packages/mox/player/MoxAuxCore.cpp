/*
 * Connects the movie runtime to the game: a single core object, a table of C-style callbacks in
 * gMoxFuncs, and named registries of host handlers. CreateCore builds the core, whose constructor
 * publishes it in spCore and installs the callbacks, and only then starts the runtime. From there
 * the runtime calls the Cb functions, which reach the game through spCore, the allocators through
 * spGame, and handlers through the thread's current scope with the core as fallback. The game
 * interface has to be set before the core is created and stay set until it is destroyed, because
 * this layer's memory comes from it.
 */
#include "packages/mox/player/MoxAuxCore.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAuxPackages.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"
#include "packages/zt/filesys/AsyncRequest.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace Qv::moxaux::runtime {

namespace {

// Counts constructed and not yet destroyed ITrackedObject instances, including those embedded as
// members, such as the policy inside CoreImpl.
std::atomic<int32_t> snLiveTracked{0};
// Consulted for allocators at each call, whereas CoreImpl keeps the game pointer it was built
// with. Calling SetGameInterface after CreateCore therefore changes where memory comes from, but
// not where asserts, debug output and stage size go.
IGame* spGame = nullptr;
CoreImpl* spCore = nullptr;
// One per thread, so wrappers working on different threads each resolve names and policy through
// their own scope.
thread_local AuxHandlerScope* tpCurrentScope = nullptr;

Allocator::ICoreAllocator* AllocatorOf(int32_t kind)
{
    return spGame ? spGame->GetAllocator(kind) : nullptr;
}

} // namespace

// ---- tracked objects and memory ----

ITrackedObject::ITrackedObject() { snLiveTracked.fetch_add(1); }
// Copies must count too, since the destructor subtracts one for each of them. Without this,
// copying a policy into the core would leave the total one too low once both are gone.
ITrackedObject::ITrackedObject(const ITrackedObject&) { snLiveTracked.fetch_add(1); }
ITrackedObject::~ITrackedObject() { snLiveTracked.fetch_sub(1); }
int32_t ITrackedObject::GetLiveCount() { return snLiveTracked.load(); }

void* AuxAlloc(size_t size, const char* name)
{
    Allocator::ICoreAllocator* allocator = AllocatorOf(kAllocatorAuxiliary);
    // With no game interface set the result is null, the same as a refused allocation, so callers
    // need only one check.
    return allocator ? allocator->Alloc(size, name, 0) : nullptr;
}

void AuxFree(void* block)
{
    if (!block)
        return;
    // The allocator is looked up again here, so the game interface in place now must be the one
    // that supplied the block. With none set, the block is not returned.
    if (Allocator::ICoreAllocator* allocator = AllocatorOf(kAllocatorAuxiliary))
        allocator->Free(block, 0);
}

// For objects made by AuxNew. The ITrackedObject base must sit at the very start of the object,
// because its address is handed to AuxFree as the address of the block.
void AuxDestroy(ITrackedObject* object)
{
    if (!object)
        return;
    // The destructor is virtual, so this runs the most derived one without invoking any operator
    // delete; the storage is returned separately below.
    object->~ITrackedObject();
    AuxFree(object);
}

bool StringEquals(const char* a, size_t aLength, const char* b, size_t bLength)
{
    // The zero-length test comes before memcmp so that two empty ranges compare equal even when
    // their pointers are null.
    return aLength == bLength && (aLength == 0 || std::memcmp(a, b, aLength) == 0);
}

// ---- render parameters ----

void BaseRenderParams::ApplyColourTransform(uint32_t& colour) const
{
    // Without a draw state there is no transform, and the colour is left as it came.
    if (!pDrawState)
        return;
    const MoxColourRecord multiply(pDrawState->state.multiplyWord), add(pDrawState->state.addWord);
    // Word channels: red bits 0-7, green 8-15, blue 16-23, alpha 24-31; record channels: alpha 0,
    // red 1, green 2, blue 3.
    static const int32_t kRecordChannel[4] = {1, 2, 3, 0};
    uint32_t out = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const float v = float((colour >> (8 * i)) & 0xFFu);
        // A multiply channel of 255 leaves the value as it is. With a colour byte of 200, a
        // multiply of 128 and an add of 10, this gives 200 * 128 / 255 + 10 = 110.39, stored as
        // 110.
        float r = v * multiply.GetChannelFloat(kRecordChannel[i]) / 255.0f + add.GetChannelFloat(kRecordChannel[i]);
        // The clamp has to come before the conversion: a result above 255 would spill into the
        // next channel's bits, and a negative float has no defined conversion to an unsigned
        // integer.
        r = r < 0.0f ? 0.0f : r > 255.0f ? 255.0f : r;
        out |= uint32_t(r) << (8 * i);
    }
    colour = out;
}

// ---- registries ----

AuxRegistry::~AuxRegistry() { Clear(); }

uint32_t AuxRegistry::Hash(const char* name, size_t length)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i) {
        h *= 16777619u;
        // The multiply comes before the xor, which is what makes this FNV-1 and not FNV-1a; "a"
        // hashes to 0x050C5D7E. The uint8_t cast keeps bytes above 127 from being sign-extended
        // into the upper bits.
        h ^= uint8_t(name[i]);
    }
    return h;
}

AuxRegistry::Node* AuxRegistry::FindNode(const char* name, size_t length, uint32_t hash) const
{
    if (!mpBuckets)
        return nullptr;
    for (Node* n = mpBuckets[hash % mnBuckets]; n; n = n->next)
        if (n->hash == hash && StringEquals(n->name, n->length, name, length))
            return n;
    return nullptr;
}

// Moves the existing nodes into a larger bucket array without allocating or copying any of them.
// On failure the old table is untouched and still usable.
bool AuxRegistry::Grow(uint32_t buckets)
{
    auto** array = static_cast<Node**>(AuxAlloc(buckets * sizeof(Node*), "AuxRegistry::Buckets"));
    if (!array)
        return false;
    for (uint32_t b = 0; b < buckets; ++b)
        array[b] = nullptr;
    if (mpBuckets) {
        for (uint32_t b = 0; b < mnBuckets; ++b) {
            for (Node* n = mpBuckets[b]; n;) {
                // Saved before the relink below overwrites n->next, otherwise the rest of the old
                // chain would be lost.
                Node* next = n->next;
                // The stored hash spares rehashing the name. A node with hash 6 sits in bucket 0
                // of 2 and moves to bucket 2 of 4. Nodes are pushed at the front, so order within
                // a chain can change.
                n->next = array[n->hash % buckets];
                array[n->hash % buckets] = n;
                n = next;
            }
        }
        AuxFree(mpBuckets);
    }
    mpBuckets = array;
    mnBuckets = buckets;
    return true;
}

// Replacing comes before any allocation, so re-registering a known name cannot fail for lack of
// memory. The previous object is simply dropped from the table, not destroyed.
bool AuxRegistry::Insert(const char* name, void* object)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    const uint32_t hash = Hash(name, length);
    if (Node* n = FindNode(name, length, hash)) {
        n->object = object;
        return true;
    }
    // Load factor 1.0, growth factor 2.0.
    if (!mpBuckets || mnCount + 1 > mnBuckets) {
        // The first insert makes one bucket and later growth doubles it: the second entry brings 2
        // buckets, the third 4 and the fifth 8.
        const uint32_t buckets = mpBuckets ? mnBuckets * 2 : (mnCount + 1 > 1 ? 2 : 1);
        if (!Grow(buckets))
            return false;
    }
    auto* node = static_cast<Node*>(AuxAlloc(sizeof(Node), "AuxRegistry::Node"));
    char* copy = static_cast<char*>(AuxAlloc(length + 1, "AuxRegistry::Name"));
    if (!node || !copy) {
        // Either allocation may have failed. AuxFree ignores null, so both can be passed without
        // asking which one it was.
        AuxFree(node);
        AuxFree(copy);
        return false;
    }
    std::memcpy(copy, name, length + 1);
    *node = Node{copy, length, hash, object, mpBuckets[hash % mnBuckets]};
    // The bucket index is taken from mnBuckets after any growth; one computed before Grow could
    // name the wrong chain.
    mpBuckets[hash % mnBuckets] = node;
    ++mnCount;
    return true;
}

void* AuxRegistry::Find(const char* name) const
{
    if (!name)
        return nullptr;
    const size_t length = std::strlen(name);
    Node* n = FindNode(name, length, Hash(name, length));
    return n ? n->object : nullptr;
}

void* AuxRegistry::Remove(const char* name)
{
    if (!name || !mpBuckets)
        return nullptr;
    const size_t length = std::strlen(name);
    const uint32_t hash = Hash(name, length);
    // Walks the links and not the nodes, so unlinking the first node of a bucket and one further
    // down are the same assignment. The bucket array never shrinks here.
    for (Node** link = &mpBuckets[hash % mnBuckets]; *link; link = &(*link)->next) {
        Node* n = *link;
        if (n->hash == hash && StringEquals(n->name, n->length, name, length)) {
            *link = n->next;
            // Read out before the node is freed, because the caller receives the object itself and
            // the registry does not destroy it.
            void* object = n->object;
            AuxFree(n->name);
            AuxFree(n);
            --mnCount;
            return object;
        }
    }
    return nullptr;
}

void AuxRegistry::Clear()
{
    if (!mpBuckets)
        return;
    for (uint32_t b = 0; b < mnBuckets; ++b) {
        for (Node* n = mpBuckets[b]; n;) {
            Node* next = n->next;
            AuxFree(n->name);
            AuxFree(n);
            n = next;
        }
    }
    AuxFree(mpBuckets);
    mpBuckets = nullptr;
    // Back to the initial state, so the registry can be filled again and the next Insert starts
    // with one bucket.
    mnBuckets = 1;
    mnCount = 0;
}

using zt::core::thread::MutexLock;

void AuxHandlerRegistries::RegisterExternValue(IExternValue* value)
{
    if (!value)
        return;
    MutexLock hold(mExternsMutex);
    // The pointer is stored as void* converted from IExternValue*, and the finders cast back to
    // exactly that type. Storing a pointer to a derived class instead could give a wrong address
    // under multiple inheritance.
    mExterns.Insert(value->GetName(), value);
}

IExternValue* AuxHandlerRegistries::UnregisterExternValue(const char* name)
{
    MutexLock hold(mExternsMutex);
    return static_cast<IExternValue*>(mExterns.Remove(name));
}

void AuxHandlerRegistries::RegisterCommand(ICommand* command)
{
    if (!command)
        return;
    MutexLock hold(mCommandsMutex);
    mCommands.Insert(command->GetName(), command);
}

ICommand* AuxHandlerRegistries::UnregisterCommand(const char* name)
{
    MutexLock hold(mCommandsMutex);
    return static_cast<ICommand*>(mCommands.Remove(name));
}

void AuxHandlerRegistries::RegisterCustomControlFactory(const char* name, ICustomControlFactory* factory)
{
    MutexLock hold(mFactoriesMutex);
    mFactories.Insert(name, factory);
}

ICustomControlFactory* AuxHandlerRegistries::UnregisterCustomControlFactory(const char* name)
{
    MutexLock hold(mFactoriesMutex);
    // The mutex covers only the table operation. Once the pointer is returned, the factory's
    // lifetime is the host's concern.
    return static_cast<ICustomControlFactory*>(mFactories.Remove(name));
}

IExternValue* AuxHandlerRegistries::FindExternValue(const char* name)
{
    MutexLock hold(mExternsMutex);
    return static_cast<IExternValue*>(mExterns.Find(name));
}

ICommand* AuxHandlerRegistries::FindCommand(const char* name)
{
    MutexLock hold(mCommandsMutex);
    return static_cast<ICommand*>(mCommands.Find(name));
}

ICustomControlFactory* AuxHandlerRegistries::FindCustomControlFactory(const char* name)
{
    MutexLock hold(mFactoriesMutex);
    return static_cast<ICustomControlFactory*>(mFactories.Find(name));
}

// Takes the three mutexes one after another, each released before the next, so no two are held
// together and no lock order arises.
void AuxHandlerRegistries::Clear()
{
    {
        MutexLock hold(mExternsMutex);
        mExterns.Clear();
    }
    {
        MutexLock hold(mCommandsMutex);
        mCommands.Clear();
    }
    MutexLock hold(mFactoriesMutex);
    mFactories.Clear();
}

AuxHandlerScope* AuxHandlerScope::GetCurrent() { return tpCurrentScope; }
void AuxHandlerScope::MakeCurrent() { tpCurrentScope = this; }
void AuxHandlerScope::ClearCurrent() { tpCurrentScope = nullptr; }

// A name missing from the current scope falls through to the core, and a name present in both
// resolves to the scope's handler. With neither scope nor core the result is null. The two lookups
// below follow the same order.
IExternValue* FindExternValue(const char* name)
{
    if (AuxHandlerScope* scope = AuxHandlerScope::GetCurrent())
        if (IExternValue* found = scope->Registries().FindExternValue(name))
            return found;
    return spCore ? spCore->Registries().FindExternValue(name) : nullptr;
}

ICommand* FindCommand(const char* name)
{
    if (AuxHandlerScope* scope = AuxHandlerScope::GetCurrent())
        if (ICommand* found = scope->Registries().FindCommand(name))
            return found;
    return spCore ? spCore->Registries().FindCommand(name) : nullptr;
}

ICustomControlFactory* FindCustomControlFactory(const char* name)
{
    if (AuxHandlerScope* scope = AuxHandlerScope::GetCurrent())
        if (ICustomControlFactory* found = scope->Registries().FindCustomControlFactory(name))
            return found;
    return spCore ? spCore->Registries().FindCustomControlFactory(name) : nullptr;
}

// ---- unload queue ----

void UnloadQueue::Queue(ITrackedObject* object)
{
    if (!object)
        return;
    // Allocated before the lock is taken, so the mutex is held only for the linking.
    auto* node = static_cast<Node*>(AuxAlloc(sizeof(Node), "UnloadQueue::Node"));
    if (!node) {
        // No room to wait in: the object goes now rather than never.
        AuxDestroy(object);
        return;
    }
    MutexLock hold(mMutex);
    *node = Node{object, mpHead, nullptr};
    if (mpHead)
        mpHead->previous = node;
    else
        mpTail = node;
    mpHead = node;
}

void UnloadQueue::Flush()
{
    // Held for the whole drain, including the destructors that run inside it, so another thread's
    // Queue waits until the list is empty.
    MutexLock hold(mMutex);
    while (mpHead) {
        Node* node = mpHead;
        // The head moves on before the object is destroyed and its node freed, so the list never
        // points at a dead node.
        mpHead = node->next;
        AuxDestroy(node->object);
        AuxFree(node);
    }
    mpTail = nullptr;
}

// ---- metrics ----

MoxRenderMetrics& MoxRenderMetrics::Get()
{
    // Initialised once, on first use, which the language makes thread-safe. The report hook is set
    // here, while bEnabled keeps its default of 0.
    static MoxRenderMetrics metrics = [] {
        MoxRenderMetrics m;
        m.report = &MoxRenderMetrics::Report;
        return m;
    }();
    return metrics;
}

const char* MoxRenderMetrics::Name(int32_t id)
{
    static const char* const kNames[kCounters] = {"FrameTime", "DispatchCount", "DispatchTime", "VertexCount",
                                                  "StringCount", "StringCharCount", "StringTime", nullptr,
                                                  nullptr, "MaskCount", nullptr, nullptr, "GpuStallTime"};
    // Valid ids run from 0 to 12, and some slots have no name. Both id 13 and id 7 therefore come
    // out as "Unknown".
    const char* name = id >= 0 && id < kCounters ? kNames[id] : nullptr;
    return name ? name : "Unknown";
}

void MoxRenderMetrics::Report(int32_t id, int32_t value, int32_t limit)
{
    std::fprintf(stderr, "!!! MoxRenderMetrics: %s = %d. Limit = %d\n", Name(id), value, limit);
}

// ---- core ----

CoreImpl::CoreImpl(const AnimationPolicy& policy, IGame* game)
    : mPolicy(policy), mpGame(game), mpMetrics(&MoxRenderMetrics::Get())
{
    // Published before the callbacks are installed, so that a callback always finds the core it
    // belongs to.
    spCore = this;
    InstallMoxCallbacks();
    // Affects only the thread that creates the core; other threads keep whatever scope they had.
    tpCurrentScope = nullptr;
}

CoreImpl::~CoreImpl()
{
    // Flushed while spCore and the registries are still in place, so destructors of queued objects
    // can still reach the core.
    mUnloadQueue.Flush();
    mRegistries.Clear();
    if (spCore == this)
        spCore = nullptr;
}

// Reaches only factories registered with the core, not those in a handler scope. The factories
// mutex stays held while each one is called, so registration and lookup on other threads wait.
void CoreImpl::NotifyFrameRendered()
{
    MutexLock hold(mRegistries.FactoriesMutex());
    mRegistries.Factories().ForEach([](void* f) { static_cast<ICustomControlFactory*>(f)->OnFrameRendered(); });
}

void CoreImpl::NotifyValueDestroyed(MoxValue* value)
{
    MutexLock hold(mRegistries.FactoriesMutex());
    mRegistries.Factories().ForEach(
        [value](void* f) { static_cast<ICustomControlFactory*>(f)->OnValueDestroyed(value); });
}

void SetGameInterface(IGame* game) { spGame = game; }
IGame* GetGameInterface() { return spGame; }
ICore* GetCore() { return spCore; }

ICore* CreateCore(const CoreConfig& config, const AnimationPolicy* policy)
{
    // Before DestroyCore there is one core per process, and a second call neither restarts the
    // runtime nor applies the new configuration.
    if (spCore)
        return spCore;
    AnimationPolicy defaults;
    // The core copies the policy, so the local defaults may go out of scope. The handlers its
    // pointers refer to are not copied and must outlive their use.
    CoreImpl* core = AuxNew<CoreImpl>("CoreImpl", policy ? *policy : defaults, spGame);
    if (!core)
        return nullptr;
    MoxInitParmsT parms;
    parms.iMaxButtonInstances = config.iMaxButtonInstances;
    parms.iMaxNewMovieClips = config.iMaxNewMovieClips;
    parms.iStackSize = config.iStackSize;
    parms.iAuxStackSize = config.iAuxStackSize;
    parms.iReleaseAtEndSize = config.iReleaseAtEndSize;
    parms.iStringPoolSize = config.iStringPoolSize;
    parms.iRegArraySize = config.iRegArraySize;
    parms.iLookupArraySize = config.iLookupArraySize;
    parms.iZombieListSize = config.iZombieListSize;
    parms.bTextFieldInput = config.bTextFieldInput;
    parms.bDumpExternalRefs = config.bDumpExternalRefs;
    parms.bCustomControls = config.bCustomControls;
    parms.bReserved = config.bReserved;
    // Inverted on purpose of meaning: enabling debug print clears the skip option.
    parms.bSkipCallOption = config.bDebugPrint ? 0 : 1;
    // By now the CoreImpl constructor has filled gMoxFuncs, so callbacks made from here on already
    // have their targets. The allocator is set up before the runtime starts.
    MoxInitAllocator(config.iGCPoolSize, config.iGCOverflowSize, config.iNonGCPoolSize, config.iNonGCOverflowSize);
    MoxStartup(&parms, false);
    // Set after startup, and the flag begins at 0, so CbDebugPrint drops anything printed while
    // MoxStartup runs.
    core->SetDebugPrint(config.bDebugPrint != 0);
    return core;
}

void DestroyCore()
{
    if (!spCore)
        return;
    // The runtime stops first, its allocator second and the core last, so callbacks made during
    // shutdown still find a live core and its registries.
    MoxShutdown();
    MoxShutdownAllocator();
    AuxDestroy(spCore);
    spCore = nullptr;
}

// ---- the callback table ----

namespace {

// Runtime memory comes from a different allocator kind than AuxAlloc, so a block from one must not
// be given to the other's free function.
void* CbMemAlloc(uint32_t size)
{
    Allocator::ICoreAllocator* a = AllocatorOf(kAllocatorRuntime);
    return a ? a->Alloc(size, "Core::MoxCallbackMemAlloc", 0) : nullptr;
}

void CbMemFree(void* block)
{
    if (Allocator::ICoreAllocator* a = AllocatorOf(kAllocatorRuntime))
        a->Free(block, 0);
}

void CbMemFreeSize(void* block, uint32_t size)
{
    if (Allocator::ICoreAllocator* a = AllocatorOf(kAllocatorRuntime))
        a->Free(block, size);
}

void CbAssert(const char* expression, const char* path, int32_t line)
{
    if (spCore && spCore->GetGame())
        spCore->GetGame()->Assert(expression, path, line);
}

void CbDebugPrint(const char* format, ...)
{
    if (!spCore || !spCore->IsDebugPrintEnabled() || !spCore->GetGame())
        return;
    va_list args;
    va_start(args, format);
    spCore->GetGame()->DebugPrint(format, args);
    va_end(args);
}

// The colour is kept on the current scope; with none on this thread the call has no effect.
void CbSetBackgroundColour(uint32_t colour)
{
    if (AuxHandlerScope* scope = AuxHandlerScope::GetCurrent())
        scope->SetBackgroundColour(colour);
}

void CbDebugAddSavedInput(const void* data, int32_t size)
{
    AuxHandlerScope* scope = AuxHandlerScope::GetCurrent();
    AnimationPolicy* policy = scope ? scope->GetPolicy() : nullptr;
    if (policy && policy->pSavedInput)
        policy->pSavedInput->Add(data, size);
}

void CbCommand(const char* command, const char* argument)
{
    if (ICommand* handler = FindCommand(command))
        handler->Execute(argument);
}

// Neither form loads anything: the argument is not read and the value returned is created on the
// spot.
MoxValue* CbLoadVariables(const char*) { return MoxStringValue::Create(""); }
MoxValue* CbLoadVariablesNULL() { return MoxStringValue::Create(""); }

void CbSetExternVariable(const char* name, const char* value)
{
    // A null value is replaced before Create, so a handler is always given a string value object.
    // Names without a handler are ignored.
    if (IExternValue* handler = FindExternValue(name))
        handler->Set(MoxStringValue::Create(value ? value : ""));
}

MoxValue* CbGetExternVariable(const char* name)
{
    if (IExternValue* handler = FindExternValue(name))
        return handler->Get();
    // An unknown name yields the runtime's undefined value and not a null pointer.
    return MoxValue::GetUndefined();
}

void CbDeallocateString(void* string, int32_t)
{
    if (string)
        static_cast<IString*>(static_cast<ITrackedObject*>(string))->Release();
}

// Draw forwarding: a counter and timing when the metrics are on, the core's render parameters
// filled from the draw state, then the host object's draw.
template <typename Draw>
void Forward(int32_t countId, int32_t timeId, const MoxDrawState* state, bool customControl, Draw draw)
{
    if (!spCore)
        return;
    MoxRenderMetrics& metrics = MoxRenderMetrics::Get();
    // Sampled once, so a draw that switches the metrics on or off cannot leave a start time
    // without its end or the reverse.
    const bool timed = metrics.bEnabled != 0;
    std::chrono::steady_clock::time_point start;
    if (timed) {
        ++metrics.counters[countId];
        start = std::chrono::steady_clock::now();
    }
    // The core's single parameter record is refilled for each draw, so the callee should take what
    // it needs during the call and not hold on to the reference.
    BaseRenderParams& params = spCore->RenderParams();
    params.pDrawState = state;
    params.nMaskPass = state ? state->nMaskPass : 0;
    params.nMaskLevel = state ? state->nMaskLevel : 0;
    params.bCustomControl = customControl ? 1 : 0;
    draw(params);
    if (timed)
        metrics.counters[timeId] += int32_t(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

void CbDrawRenderingUnit(void* geometry, const MoxDrawState* state)
{
    if (!geometry)
        return;
    auto* g = static_cast<IGeometry*>(static_cast<ITrackedObject*>(geometry));
    // The two numbers are the indices of the count and time counters; 7 and 8 have no entry in the
    // name table, while the string draw's 4 and 6 are StringCount and StringTime.
    Forward(7, 8, state, false, [g](const BaseRenderParams& p) { g->Draw(p); });
}

void CbDrawString(void* string, const MoxDrawState* state)
{
    if (!string)
        return;
    auto* s = static_cast<IString*>(static_cast<ITrackedObject*>(string));
    Forward(4, 6, state, false, [s](const BaseRenderParams& p) { s->Draw(p); });
}

void CbDrawGeometry(void* control, void* shapeUnit, const MoxDrawState* state)
{
    if (!control || !shapeUnit)
        return;
    auto* c = static_cast<ICustomControl*>(static_cast<ITrackedObject*>(control));
    Forward(10, 11, state, true, [c, shapeUnit](const BaseRenderParams& p) { c->Render(p, shapeUnit); });
}

void* CbCreateCustomControlZid(uint32_t, const char*, MoxValue* instance, uintptr_t creationWord, int32_t flag)
{
    if (!instance)
        return nullptr;
    // The instance's property "_CustomControlType" as text.
    MoxNativeHash* properties = instance->GetNativeHash();
    QvString type;
    MoxValue::ToString(properties ? properties->Get(QvString("_CustomControlType")) : nullptr, type);
    // The type name holds at most 127 characters: a longer one matches no factory.
    if (type.GetLength() > 127)
        return nullptr;
    ICustomControlFactory* factory = FindCustomControlFactory(type.CStr());
    if (!factory)
        return nullptr;
    // Only the low byte of the flag counts: 0x01 passes 0 to the factory, while 0x100 passes
    // creationWord unchanged.
    ICustomControl* control = factory->Create(instance, (flag & 0xFF) ? 0 : creationWord);
    // Converted to ITrackedObject* before becoming void*, because CbDrawGeometry and
    // CbDestroyHostObject cast back through that same type.
    return control ? static_cast<void*>(static_cast<ITrackedObject*>(control)) : nullptr;
}

void CbOnValueDestroyed(MoxValue* value)
{
    // The runtime reports every kind of value here; only character instance handles are passed on,
    // which spares the factories' lock and loop for the rest.
    if (spCore && value && value->getVtblIndex() == MoxVFT_CharacterInstHandle)
        spCore->NotifyValueDestroyed(value);
}

void CbDestroyHostObject(void* object)
{
    if (object)
        AuxDestroy(static_cast<ITrackedObject*>(object));
}

float CbGetStageHeight() { return spCore && spCore->GetGame() ? spCore->GetGame()->GetStageHeight() : 0.0f; }
float CbGetStageWidth() { return spCore && spCore->GetGame() ? spCore->GetGame()->GetStageWidth() : 0.0f; }

// Null when any link is absent: no scope on this thread, a scope without a policy, or a policy
// without a handler. Push and pop then do nothing.
IRenderFlagsHandler* CurrentRenderFlags()
{
    AuxHandlerScope* scope = AuxHandlerScope::GetCurrent();
    AnimationPolicy* policy = scope ? scope->GetPolicy() : nullptr;
    return policy ? policy->pRenderFlags : nullptr;
}

void CbPushRenderFlags(const char* flags)
{
    if (IRenderFlagsHandler* h = CurrentRenderFlags())
        h->Push(flags);
}

void CbPopRenderFlags(const char* flags)
{
    if (IRenderFlagsHandler* h = CurrentRenderFlags())
        h->Pop(flags);
}

void* CbFileOpen(const char* path)
{
    zt::core::filesys::AsyncRequest request;
    request.Open(path, 7, nullptr, nullptr, 0);
    // Blocks until the open has finished, which gives the runtime a synchronous call and keeps the
    // local request alive for as long as it is in use.
    return request.WaitForHandle();
}

void CbFileWrite(void* file, uint32_t position, const void* data, uint32_t size)
{
    zt::core::filesys::AsyncRequest request;
    request.Write(static_cast<zt::core::filesys::File*>(file), data, uint64_t(position), size, nullptr, nullptr, 0);
    // Waiting also means the caller's data buffer is no longer needed once this returns.
    request.WaitForStatus();
}

void CbFileClose(void* file)
{
    zt::core::filesys::AsyncRequest request;
    request.Close(static_cast<zt::core::filesys::File*>(file), nullptr, nullptr, 0);
    request.WaitForStatus();
}

} // namespace

// Entries the host has no use for get empty functions instead of null, so the runtime can call
// them without a check. Lambdas without captures convert to plain function pointers, so none of
// these can carry state; what they need comes from the globals above.
void InstallMoxCallbacks()
{
    MoxFuncsT& f = gMoxFuncs;
    f.pfnMemAlloc = CbMemAlloc;
    f.pfnMemFree = CbMemFree;
    f.pfnMemFreeSize = CbMemFreeSize;
    f.pfnAssert = CbAssert;
    f.pfnSetBackgroundColour = CbSetBackgroundColour;
    f.pfnDebugPrint = CbDebugPrint;
    f.pfnDebugAddSavedInput = CbDebugAddSavedInput;
    f.pfnDebugSetScreenGrabPending = [](const char*) {};
    f.pfnFreeConstantTable = [](void*) {};
    f.pfnCommand = CbCommand;
    f.pfnLoadVariables = CbLoadVariables;
    f.pfnLoadVariablesNULL = CbLoadVariablesNULL;
    f.pfnSetExternVariable = CbSetExternVariable;
    f.pfnGetExternVariable = CbGetExternVariable;
    f.pfnDeallocateString = CbDeallocateString;
    f.pfnDrawString = CbDrawString;
    // No sound object is ever produced, which fits the empty free and start entries that follow.
    f.pfnLoadSound = [](uintptr_t, int32_t, const char*) -> void* { return nullptr; };
    f.pfnFreeSound = [](void*) {};
    f.pfnStartSound = [](void*, const char*) {};
    f.pfnStartSoundStream = []() {};
    f.pfnFreeTexture = CbDestroyHostObject;
    f.pfnFreeRenderingUnit = CbDestroyHostObject;
    f.pfnRenderItemDone = [](const MoxDrawState*) {};
    // Nothing is recorded here: the draw callbacks receive the colour transform with their
    // MoxDrawState, where ApplyColourTransform reads it.
    f.pfnSetColourTransform = [](const MoxColourTransform*) {};
    f.pfnDrawRenderingUnit = CbDrawRenderingUnit;
    f.pfnCustomControlRender = [](const char*, const char*, void*, const char*, const MoxDrawState*) {};
    f.pfnCreateCustomControlZid = CbCreateCustomControlZid;
    f.pfnReleaseRenderData = CbDestroyHostObject;
    f.pfnDrawGeometry = CbDrawGeometry;
    f.pfnOnValueDestroyed = CbOnValueDestroyed;
    f.pfnPointHitTest = [](float, float, MoxValue*) { return false; };
    f.pfnGetDateTime = [](MoxDateTime*, int32_t) {};
    f.pfnGetBytesTotal = [](uintptr_t, uintptr_t) -> int32_t { return 0; };
    f.pfnGetBytesLoaded = [](uintptr_t, uintptr_t) -> int32_t { return 0; };
    f.pfnGetStageHeight = CbGetStageHeight;
    f.pfnGetStageWidth = CbGetStageWidth;
    f.pfnDebugNotify = [](int32_t, const char*) {};
    f.pfnPushRenderFlags = CbPushRenderFlags;
    f.pfnPopRenderFlags = CbPopRenderFlags;
    f.pfnFileOpen = CbFileOpen;
    f.pfnFileWrite = CbFileWrite;
    f.pfnFileClose = CbFileClose;
    f.pfnGetCurrentTime = []() -> uint32_t { return 0; };
    // Runs last, so where it sets an entry also assigned above, its value is the one that stays.
    InstallPackageCallbacks();
}

} // namespace Qv::moxaux::runtime
