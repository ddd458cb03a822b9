#pragma once
// The ad manager package between the game and the advertising client: one configuration record,
// memory carved from the game's buffer (or taken through the game's functions), the game's zone
// text (which zones exist and which ad elements each holds), a fixed pool of ad elements the game
// registers by name, and the client driven through it: connected on request, zones entered and
// left, ticked every frame, downloads and measurements relayed between the client's subscribers
// and the game's element callbacks.
#include "host/CriticalSection.h"

#include <cstddef>
#include <cstdint>

namespace AdManager {

class AdElement;

// What the game measures of one element each frame (zeroed before the call).
struct ImpressionData {
    float angle = 0.0f;
    uint32_t size = 0;
    uint8_t visible = 0;
};

class AdElementCallback {
public:
    virtual ~AdElementCallback() = default;
    virtual bool ShouldDownload(AdElement* element, void* userData) = 0;
    virtual bool MediaDownloadComplete(AdElement* element, void* userData, uint32_t mediaType, const uint8_t* bytes,
                                       uint32_t size) = 0;
    virtual void GetImpressionData(AdElement* element, void* userData, ImpressionData* out) = 0;
};

class AdManagerCallback {
public:
    virtual ~AdManagerCallback() = default;
    virtual void StateChanging(uint32_t oldState, uint32_t newState) = 0;
    virtual void StateChanged(uint32_t oldState, uint32_t newState) = 0;
};

// Kept with the configuration; the package never calls it.
class AdManagerDebugStrategy {
public:
    virtual ~AdManagerDebugStrategy() = default;
    virtual void Error(const char* a, const char* b, const char* c, int line) = 0;
    virtual void Format(const char* format) = 0;
    virtual void Print() = 0;
};

using AllocateFunction = void* (*)(size_t size, const char* file, int line);
using FreeFunction = void (*)(void* block);

} // namespace AdManager

// The configuration record (copied whole). The allocator words hold pointers in full width.
struct AdManagerConfig {
    AdManager::AdManagerCallback* callback = nullptr;
    AdManager::AdManagerDebugStrategy* debugStrategy = nullptr;
    uint32_t flushPeriod = 0;
    uint8_t flags = 0; // bits 0-2 kept; bit 3: 16 KB network buffers; bit 4: 4 KB
    uint32_t reserved = 0;
    uint32_t elementCount = 0;
    const char* skuName = nullptr;
    const char* skuVersion = nullptr;
    const char* zoneText = nullptr;
    uint16_t viewHeight = 0, viewWidth = 0;
    uint16_t screenHeight = 0, screenWidth = 0;
    uint32_t allocatorMode = 0; // 1 buffer, 2 functions
    union {
        void* buffer;
        AdManager::AllocateFunction allocate;
    } memory{nullptr};
    union {
        uintptr_t size;
        AdManager::FreeFunction free;
    } memorySize{0};
    uint32_t angleUnit = 1; // 1 cosine, 2 radians, 3 degrees
    uint32_t sizeUnit = 1;  // 1 length, 2 area
    uint32_t screenMode = 0;
    uint32_t verbosity2 = 0, verbosity1 = 0;
    char environment[32] = {};
    const uint8_t* publicKey = nullptr;
};

namespace AdManager {

class AdManagerAbstract;
class AdElementSubscriber;

class AdAllocator {
public:
    void* Alloc(size_t size, const char* file, int line);
    void Free(void* block);
    // Mode 1: the client gets the rest of the buffer; mode 2: the game's functions.
    uint32_t InstallClientMemory();
    uint32_t ReleaseClientMemory();
    void Configure(uint32_t mode, void* first, uintptr_t second);
    size_t BytesLeft() const { return m_left; }
    uint32_t Mode() const { return m_mode; }

private:
    bool m_enabled = false;
    uint32_t m_mode = 0;
    uint8_t* m_next = nullptr;
    size_t m_left = 0;
    AllocateFunction m_allocate = nullptr;
    FreeFunction m_free = nullptr;
};
AdAllocator& GetAdAllocator();

class AdElement {
public:
    const char* GetName() const { return m_name; }
    uint32_t GetAssetId() const { return m_assetId; }
    // The subscriber's measurement result (1 seen, 2 counted, 3 not seen), 0 without one.
    uint32_t GetImpressionState() const;
    void Release() { Deactivate(); }
    void Activate();
    void Deactivate();
    void Tick() {}
    bool HasSubscriber() const { return m_active != nullptr; }
    AdElementCallback* Callback() const { return m_callback; }
    void* UserData() const { return m_userData; }

    void Reset(const char* name, AdElementCallback* callback, void* userData, AdManagerAbstract* manager);
    void FillImpressionData();
    void SetAssetId(uint32_t id) { m_assetId = id; }

private:
    const char* m_name = nullptr;
    AdElementCallback* m_callback = nullptr;
    void* m_userData = nullptr;
    AdManagerAbstract* m_manager = nullptr;
    // The pool lives in 8-byte aligned package memory: the storage asks for no more than that.
    alignas(8) unsigned char m_subscriberStorage[160];
    AdElementSubscriber* m_active = nullptr;
    uint32_t m_assetId = 0;
};

struct AdElementSlot {
    uint8_t used = 0;
    char name[32] = {};
    AdElementCallback* callback = nullptr;
    void* userData = nullptr;
    AdElement* element = nullptr;
};

class AdElementPool {
public:
    static AdElementPool* Create(uint32_t count, AdManagerAbstract* manager);
    static void Destroy(AdElementPool* pool);
    AdElement* Acquire(const char* name, AdElementCallback* callback, void* userData, uint32_t packageState);
    AdElement* Find(const char* name, AdElementCallback* callback, void* userData);
    // Releases the element (null: every used slot).
    void Release(AdElement* element);
    void ReleaseMatching(const char* name, AdElementCallback* callback, void* userData);
    void UpdateAll(uint32_t packageState);
    uint32_t UsedCount() const;
    uint32_t Count() const { return m_count; }
    AdElement* ElementAt(uint32_t i) const { return m_slots[i].used ? m_slots[i].element : nullptr; }

private:
    uint32_t m_count = 0;
    AdElementSlot* m_slots = nullptr;
    AdElement* m_elements = nullptr;
    uint32_t m_lastState = 0;
    AdManagerAbstract* m_manager = nullptr;
};

// The zone table: per zone a 32-byte name slot and its element name slots. Names are cut to 31
// characters so every slot keeps its terminator.
class AdZoneConcrete {
public:
    static AdZoneConcrete* Parse(const char* text);
    static void Destroy(AdZoneConcrete* table);
    uint32_t ZoneCount() const { return m_zoneCount; }
    const char* ZoneName(uint32_t zone) const;
    uint32_t ElementCount(uint32_t zone) const;
    const char* ElementName(uint32_t zone, uint32_t element) const;
    int32_t FindZone(const char* name) const;
    bool ZoneLists(int32_t zone, const char* element) const;
    // The bytes the table took from the package allocator.
    size_t Bytes() const { return m_bytes; }

private:
    struct Zone {
        char name[32];
        char (*elements)[32];
        uint32_t count;
    };
    uint32_t m_zoneCount = 0;
    Zone* m_zones = nullptr;
    size_t m_bytes = 0;
};

class AdManagerAbstract {
public:
    static constexpr const char* kVersion = "2.01.10";
    virtual ~AdManagerAbstract();

    virtual void Initialize(const AdManagerConfig* config);
    virtual const AdManagerConfig& GetConfig() const { return m_config; }
    virtual void RequestConnect(const char* name);
    virtual void Update();
    virtual void RegisterElement(const char* name, AdElementCallback* callback, void* userData);
    virtual void UnregisterElement(const char* name, AdElementCallback* callback, void* userData);
    virtual void Suspend();
    virtual void Resume();
    virtual void SetMaxSendKBPS(uint32_t kbps);
    virtual void SetMaxReceiveKBPS(uint32_t kbps);
    virtual uint32_t GetState() const { return m_state; }
    virtual const char* GetVersionString();
    virtual uint32_t FlushImpressions();
    virtual void SetScreenInfo(uint16_t width, uint16_t height, uint32_t mode);
    virtual void SetViewSize(uint16_t width, uint16_t height);
    // Every Update ticks the client, however little wall time went by since its last tick (the
    // client otherwise skips a tick that comes within a millisecond of the one before). A run
    // whose frames are stepped by a fixed clock sets it, so what the client has submitted and
    // ticked by a frame depends on the frames alone, not on how fast the machine ran them.
    void SetTickEveryUpdate(bool every) { m_tickEveryUpdate = every; }
    virtual const char* GetCurrentZone() const;
    virtual void EnterZone(const char* name);
    virtual void ExitZone(const char* name);
    virtual bool Disconnect(bool wait, uint32_t timeoutMs);
    virtual void Shutdown();
    virtual bool Query() const { return true; }
    virtual bool ValidateConfig() const { return true; }
    virtual void PreInitialize() {}
    virtual void ApplyConfig();
    virtual bool ClientConnect();
    virtual uint32_t ClientDisconnect(bool wait, uint32_t timeoutMs);
    virtual uint32_t ClientEnterZone(const char* name);
    virtual uint32_t ClientExitZone(const char* name);
    virtual void ClientRelease();
    virtual void ClientSuspend();
    virtual void ClientResume();
    virtual void ClientUpdate();
    virtual bool IsEnabled() const { return true; }

    bool Initialised() const { return m_initialised != 0; }
    AdElementPool* Pool() const { return m_pool; }
    const AdZoneConcrete* Zones() const { return m_zones; }
    uint32_t MeasureAngleUnit() const { return m_angleUnit; }
    uint32_t MeasureSizeUnit() const { return m_sizeUnit; }
    const AdManagerConfig& Config() const { return m_config; }
    // After Shutdown: whether the client gave back every block of its memory.
    bool MemoryReturned() const { return m_memoryReturned; }

protected:
    void SetState(uint32_t state);

    uint8_t m_initialised = 0, m_released = 0, m_suspended = 0, m_connectRequested = 0;
    AdElementPool* m_pool = nullptr;
    AdZoneConcrete* m_zones = nullptr;
    int32_t m_selectedZone = -1;
    AdManagerCallback* m_callback = nullptr;
    uint32_t m_state = 0;
    host::CriticalSection m_lock;
    char m_connectName[33] = {};
    AdManagerConfig m_config;
    bool m_enabled = false;
    bool m_hasClient = false;
    bool m_tickEveryUpdate = false;
    struct {
        const char* sku = nullptr;
        const char* version = nullptr;
        const uint8_t* publicKey = nullptr;
        uint16_t flags = 0;
        uint32_t verbosity1 = 0, verbosity2 = 0, flushPeriod = 0;
        char environment[32] = {};
    } m_init;
    uint32_t m_angleUnit = 0, m_sizeUnit = 0;
    uint32_t m_previousUpdateState = 0;
    int32_t m_lastClientState = 0;
    char m_version[64] = {};
    bool m_memoryReturned = false;
};

class AdManagerConcrete : public AdManagerAbstract {};

// The one manager, made on first use.
AdManagerAbstract* GetAdManager();

} // namespace AdManager
