#pragma once
// The auxiliary runtime: the layer through which the game uses the movie runtime. Creating the
// core fills the host callback table and starts the runtime; destroying it stops the runtime.
// The core keeps three registries of host handlers that scripts reach by name (extern values,
// commands, custom-control factories), forwards assertion reports, debug output, stage size,
// memory and drawing to the game, and keeps an unload queue for deferred destruction of host
// objects. Handler lookups search the registries of the handler scope current on the calling
// thread (the animation target wrapper working there) before the core's.
#include "packages/mox/player/MoxAuxInterfaces.h"
#include "packages/zt/thread/Mutex.h"

#include <cstdint>
#include <new>

namespace Qv::moxaux::runtime {

// Memory of this layer: the game interface's auxiliary allocator, asked at every call.
void* AuxAlloc(size_t size, const char* name);
void AuxFree(void* block);

// Makes a T in auxiliary memory; null when there is no allocator or it refuses.
template <typename T, typename... Args>
T* AuxNew(const char* name, Args&&... args)
{
    void* block = AuxAlloc(sizeof(T), name);
    return block ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Destroys an object of this layer (its destructor without freeing) and frees its storage.
void AuxDestroy(ITrackedObject* object);

// A chained hash map from a name (a copy of its bytes) to a plain pointer. Registering takes no
// reference; removing and destroying release nothing. Names match by length and bytes.
class AuxRegistry {
public:
    AuxRegistry() = default;
    ~AuxRegistry();
    AuxRegistry(const AuxRegistry&) = delete;
    AuxRegistry& operator=(const AuxRegistry&) = delete;

    // Replaces an entry of the same name. False when memory runs out.
    bool Insert(const char* name, void* object);
    void* Find(const char* name) const;
    // The removed entry's object, or null.
    void* Remove(const char* name);
    void Clear();
    // Every object, bucket by bucket.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (uint32_t b = 0; b < mnBuckets; ++b)
            for (Node* n = mpBuckets ? mpBuckets[b] : nullptr; n; n = n->next)
                f(n->object);
    }
    uint32_t GetCount() const { return mnCount; }
    uint32_t GetBucketCount() const { return mnBuckets; }

    // 32-bit FNV-1 over the bytes.
    static uint32_t Hash(const char* name, size_t length);

private:
    struct Node {
        char* name;
        size_t length;
        uint32_t hash;
        void* object;
        Node* next;
    };
    Node* FindNode(const char* name, size_t length, uint32_t hash) const;
    bool Grow(uint32_t buckets);

    Node** mpBuckets = nullptr; // null: the one shared empty bucket
    uint32_t mnBuckets = 1;
    uint32_t mnCount = 0;
};

// The three handler registries with their mutexes.
class AuxHandlerRegistries {
public:
    void RegisterExternValue(IExternValue* value);
    IExternValue* UnregisterExternValue(const char* name);
    void RegisterCommand(ICommand* command);
    ICommand* UnregisterCommand(const char* name);
    void RegisterCustomControlFactory(const char* name, ICustomControlFactory* factory);
    ICustomControlFactory* UnregisterCustomControlFactory(const char* name);

    IExternValue* FindExternValue(const char* name);
    ICommand* FindCommand(const char* name);
    ICustomControlFactory* FindCustomControlFactory(const char* name);

    AuxRegistry& Factories() { return mFactories; }
    zt::core::thread::Mutex& FactoriesMutex() { return mFactoriesMutex; }
    void Clear();

private:
    AuxRegistry mExterns, mCommands, mFactories;
    zt::core::thread::Mutex mExternsMutex, mCommandsMutex, mFactoriesMutex;
};

// Sizes of a wrapper's runtime target.
struct AnimationTargetSizes {
    int32_t a[6] = {64, 64, 64, 512, 512, 256};
};

class IAssetPackageFactory;
class ITextureFactory;
class IGeometryFactory;
class StringFactory;
class IFontFactory;

// What a wrapper is driven with: host factories and handlers, elapsed-time policy, target sizes.
class AnimationPolicy : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "AnimationPolicy"; }

    IAssetPackageFactory* pPackageFactory = nullptr;
    ITextureFactory* pTextureFactory = nullptr;
    IGeometryFactory* pGeometryFactory = nullptr;
    StringFactory* pStringFactory = nullptr;
    IFontFactory* pFontFactory = nullptr;
    ISavedInputSource* pSavedInput = nullptr;
    IRenderFlagsHandler* pRenderFlags = nullptr;
    uint8_t bMeasureTime = 1;
    int32_t iUpdateStepMS = 16;
    int32_t iRenderStepMS = 16;
    AnimationTargetSizes targetSizes;
};

struct MovieHostData;
}
class MoxFile;
namespace Qv::moxaux::runtime {

// The part of an animation target wrapper the callback members reach through the calling
// thread's current scope: its policy, its handler registries, its background colour, and the
// movies whose package answers arrived (on any thread) and wait for the next update.
class AuxHandlerScope {
public:
    explicit AuxHandlerScope(AnimationPolicy* policy) : mpPolicy(policy) {}
    virtual ~AuxHandlerScope();
    AnimationPolicy* GetPolicy() const { return mpPolicy; }
    AuxHandlerRegistries& Registries() { return mRegistries; }
    void SetBackgroundColour(uint32_t colour) { mnBackgroundColour = colour; }
    uint32_t GetBackgroundColour() const { return mnBackgroundColour; }

    // The scope working on the calling thread (the last one made current there), or null.
    static AuxHandlerScope* GetCurrent();
    void MakeCurrent();
    // The calling thread has no current scope any more.
    static void ClearCurrent();

    // Queues a movie's answer (newest first); safe from any thread.
    void QueueLoadedMovie(MovieHostData* data);
    // Hands every queued answer to the runtime's file, the most recently queued first.
    void HandOverLoadedMovies();
    int32_t GetQueuedMovieCount();

protected:
    // Where handed-over file data goes: the runtime's file (a wrapper sends it to its target).
    virtual bool DeliverFileData(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                                 size_t constantsSize, uintptr_t hostData);

    struct LoadedNode {
        LoadedNode* next;
        MovieHostData* data;
    };
    AnimationPolicy* mpPolicy;
    AuxHandlerRegistries mRegistries;
    uint32_t mnBackgroundColour = 0;
    LoadedNode* mpLoaded = nullptr;
    zt::core::thread::Mutex mLoadedMutex;
};

// Deferred destruction of host objects: the most recently queued is destroyed first.
class UnloadQueue {
public:
    UnloadQueue() = default;
    ~UnloadQueue() { Flush(); }
    void Queue(ITrackedObject* object);
    void Flush();

private:
    struct Node {
        ITrackedObject* object;
        Node* next;
        Node* previous;
    };
    Node* mpHead = nullptr;
    Node* mpTail = nullptr;
    zt::core::thread::Mutex mMutex;
};

// Process-wide draw counters; nothing turns them on by default.
struct MoxRenderMetrics {
    static constexpr int32_t kCounters = 13;
    int32_t counters[kCounters] = {};
    int32_t limits[kCounters] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    void (*report)(int32_t id, int32_t value, int32_t limit) = nullptr;
    uint8_t bEnabled = 0;

    static MoxRenderMetrics& Get();
    // "!!! MoxRenderMetrics: %s = %d. Limit = %d\n" with the counter's name ("Unknown" when none).
    static void Report(int32_t id, int32_t value, int32_t limit);
    static const char* Name(int32_t id);
};

// The record the host starts the core with.
struct CoreConfig {
    int32_t iMaxButtonInstances = 256;
    int32_t iMaxNewMovieClips = 384;
    int32_t iStackSize = 384;
    int32_t iAuxStackSize = 32;
    int32_t iReleaseAtEndSize = 256;
    int32_t iStringPoolSize = 1024;
    int32_t iRegArraySize = 128;
    int32_t iLookupArraySize = 128;
    int32_t iZombieListSize = 8;
    uint8_t bTextFieldInput = 0;
    uint8_t bDumpExternalRefs = 0;
    uint8_t bCustomControls = 0;
    uint8_t bDebugPrint = 0;
    int32_t iGCPoolSize = 0x10000;
    int32_t iNonGCPoolSize = 0x10000;
    int32_t iGCOverflowSize = 0x4000;
    int32_t iNonGCOverflowSize = 0x4000;
    uint8_t bReserved = 0;
};

class IAnimationTarget;

class ICore : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ICore"; }
    virtual IGame* GetGame() = 0;
    // A new wrapper driven by `policy` (kept, not copied), or by the core's policy for null.
    // The host destroys it (delete) before the core.
    virtual IAnimationTarget* CreateAnimationTarget(AnimationPolicy* policy) = 0;
    virtual void RegisterExternValue(IExternValue* value) = 0;
    virtual void RegisterCommand(ICommand* command) = 0;
    virtual void Started() = 0;
    virtual void Ready() = 0;
    virtual void RegisterCustomControlFactory(const char* name, ICustomControlFactory* factory) = 0;
    virtual ICustomControlFactory* UnregisterCustomControlFactory(const char* name) = 0;
    virtual void NotifyFrameRendered() = 0;
    virtual void NotifyValueDestroyed(MoxValue* value) = 0;
    virtual void SetDebugPrint(bool on) = 0;
    virtual bool IsDebugPrintEnabled() = 0;
    virtual void FlushUnloadQueue() = 0;
    virtual void QueueUnload(ITrackedObject* object) = 0;
};

class CoreImpl : public ICore {
public:
    CoreImpl(const AnimationPolicy& policy, IGame* game);
    ~CoreImpl() override;

    IGame* GetGame() override { return mpGame; }
    IAnimationTarget* CreateAnimationTarget(AnimationPolicy* policy) override;
    void RegisterExternValue(IExternValue* value) override { mRegistries.RegisterExternValue(value); }
    void RegisterCommand(ICommand* command) override { mRegistries.RegisterCommand(command); }
    void Started() override {}
    void Ready() override {}
    void RegisterCustomControlFactory(const char* name, ICustomControlFactory* factory) override
    {
        mRegistries.RegisterCustomControlFactory(name, factory);
    }
    ICustomControlFactory* UnregisterCustomControlFactory(const char* name) override
    {
        return mRegistries.UnregisterCustomControlFactory(name);
    }
    void NotifyFrameRendered() override;
    void NotifyValueDestroyed(MoxValue* value) override;
    void SetDebugPrint(bool on) override { mbDebugPrint = on ? 1 : 0; }
    bool IsDebugPrintEnabled() override { return mbDebugPrint != 0; }
    void FlushUnloadQueue() override { mUnloadQueue.Flush(); }
    void QueueUnload(ITrackedObject* object) override { mUnloadQueue.Queue(object); }

    AnimationPolicy& GetPolicy() { return mPolicy; }
    AuxHandlerRegistries& Registries() { return mRegistries; }
    BaseRenderParams& RenderParams() { return mRenderParams; }

private:
    AnimationPolicy mPolicy;
    IGame* mpGame;
    BaseRenderParams mRenderParams;
    AuxHandlerRegistries mRegistries;
    uint8_t mbDebugPrint = 0;
    UnloadQueue mUnloadQueue;
    MoxRenderMetrics* mpMetrics;
};

void SetGameInterface(IGame* game);
IGame* GetGameInterface();
// Creates and starts the core once; later calls return it and ignore their arguments.
ICore* CreateCore(const CoreConfig& config, const AnimationPolicy* policy);
void DestroyCore();
ICore* GetCore();
void InstallMoxCallbacks();

// Lookups by name: the current scope's registry first, then the core's.
IExternValue* FindExternValue(const char* name);
ICommand* FindCommand(const char* name);
ICustomControlFactory* FindCustomControlFactory(const char* name);

// True when both ranges have the same length and bytes.
bool StringEquals(const char* a, size_t aLength, const char* b, size_t bLength);

} // namespace Qv::moxaux::runtime
