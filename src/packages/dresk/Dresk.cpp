#include "packages/dresk/Dresk.h"

#include "packages/qv/CoreAllocator.h"
#include "packages/zt/thread/Mutex.h"

#include <atomic>
#include <cstring>
#include <new>
#include <unordered_map>

namespace Dresk {
namespace {

constexpr size_t kHeaderSize = 0x28;
constexpr size_t kShortEntrySize = 12; // messages and events
constexpr size_t kParameterEntrySize = 16;

enum class Kind : uint8_t { Message, Event, Parameter };

// The native side of one entry: its resolved name, its list head and (parameters) its value.
struct Item {
    uint8_t* entry;
    const char* name;
    Node* head;
    uint32_t value; // parameters: the current value, mirrored into the entry at 0x04
    uint16_t hash;
    Kind kind;
};

// The native side of one registered block, linked newest first.
struct LoadedBlock {
    uint8_t* bytes;
    size_t size;
    uint16_t blockId;
    uint32_t counts[3];
    Item* items[3]; // first item of each kind, all inside `storage`
    Item* storage;
    LoadedBlock* next;
    LoadedBlock* prev;
};

// The mutex exists from the first use, so a Lock that reaches it before Init still waits on the
// one lock every caller shares.
zt::core::thread::Mutex& LibraryMutex()
{
    static zt::core::thread::Mutex mutex;
    return mutex;
}

struct State {
    Qv::Allocator::ICoreAllocator* allocator = nullptr;
    LoadedBlock* head = nullptr;
    int16_t serial = 0;
    // Every registered entry by address: a handle's address is honoured only while it names a
    // registered entry, so a stale handle never reads a block that may be gone.
    std::unordered_map<const void*, Item*> items;
};

State& Global()
{
    static State state;
    return state;
}

std::atomic<bool> gInitialised{false};

struct ScopedLock {
    ScopedLock() { Lock(); }
    ~ScopedLock() { Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
};

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

size_t IdOffset(Kind kind)
{
    return kind == Kind::Parameter ? 0x0C : 0x08;
}

size_t NameOffset(Kind kind)
{
    return kind == Kind::Parameter ? 0x08 : 0x04;
}

int32_t CurrentId(const Item& item)
{
    return static_cast<int32_t>(ReadU32(item.entry + IdOffset(item.kind)));
}

void FreeBlock(LoadedBlock* block)
{
    State& s = Global();
    for (uint32_t i = 0, n = block->counts[0] + block->counts[1] + block->counts[2]; i < n; ++i)
        s.items.erase(block->storage[i].entry);
    delete[] block->storage;
    delete block;
}

void PushNode(Node*& head, Node* node)
{
    node->next = head;
    node->prev = nullptr;
    if (head)
        head->prev = node;
    head = node;
}

// Unlinks node from the list at head. A node without a previous node moves the head on only when
// it is the head, so a node that is on no list cannot cut the list off.
void UnlinkNode(Node*& head, Node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else if (head == node)
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
}

// Which kinds of item an operation accepts through a handle.
constexpr unsigned KindBit(Kind kind)
{
    return 1u << static_cast<unsigned>(kind);
}
constexpr unsigned kMessages = KindBit(Kind::Message);
constexpr unsigned kEvents = KindBit(Kind::Event);
constexpr unsigned kParameters = KindBit(Kind::Parameter);

// Checks a handle: its own negative id, -6 without an address, -3 (and reset) when the item it
// names is no longer the one it was bound to. A live item of a kind the operation does not take
// answers -3 and leaves the handle bound: its lists hold callbacks of another type, so they must
// never be called from here, but the handle stays good for the operations of its own kind.
int Validate(Handle* handle, unsigned kinds, Item** out)
{
    if (handle->id < 0)
        return handle->id;
    if (!handle->address)
        return kErrNoAddress;
    State& s = Global();
    auto it = s.items.find(handle->address);
    if (it == s.items.end() || CurrentId(*it->second) != handle->id) {
        handle->address = nullptr;
        handle->id = kErrUnbound;
        return kErrUnbound;
    }
    if (!(kinds & KindBit(it->second->kind)))
        return kErrUnbound;
    *out = it->second;
    return kOk;
}

bool Matches(const Item& item, const Key& key)
{
    return item.hash == key.hash && std::strcmp(item.name, key.name) == 0;
}

int FindItem(Handle* handle, const Key& key, Kind kind)
{
    if (!handle || !key.name)
        return kErrNotFound;
    const auto k = static_cast<size_t>(kind);
    for (int pass = 0; pass < 2; ++pass) {
        for (LoadedBlock* b = Global().head; b; b = b->next) {
            if (pass == 0 && b->blockId != key.blockId)
                continue;
            for (uint32_t i = 0; i < b->counts[k]; ++i) {
                Item& item = b->items[k][i];
                if (Matches(item, key)) {
                    handle->address = item.entry;
                    handle->id = CurrentId(item);
                    return kOk;
                }
            }
        }
    }
    return kErrNotFound;
}

// True when any byte in [first, last] of a block lies in a field the library writes after
// registration: the item id word of every entry (its serial at registration, -1 over the whole word
// at unregistration) and the value of every parameter. Tables run back to back from tableStart[0]
// to tablesEnd.
bool TouchesWrittenField(size_t first, size_t last, const size_t tableStart[3], const uint32_t counts[3],
                         size_t tablesEnd)
{
    if (last < tableStart[0] || first >= tablesEnd)
        return false;
    for (int k = 0; k < 3; ++k) {
        const Kind kind = static_cast<Kind>(k);
        const size_t entrySize = kind == Kind::Parameter ? kParameterEntrySize : kShortEntrySize;
        const size_t tableEnd = tableStart[k] + counts[k] * entrySize;
        if (counts[k] == 0 || last < tableStart[k] || first >= tableEnd)
            continue;
        const size_t lo = first > tableStart[k] ? first : tableStart[k];
        const size_t hi = last < tableEnd - 1 ? last : tableEnd - 1;
        for (size_t e = (lo - tableStart[k]) / entrySize; e <= (hi - tableStart[k]) / entrySize; ++e) {
            const size_t entry = tableStart[k] + e * entrySize;
            struct Field {
                size_t at, size;
            } fields[2] = {{entry + IdOffset(kind), 4}, {entry + 4, kind == Kind::Parameter ? 4u : 0u}};
            for (const Field& f : fields)
                if (f.size && first < f.at + f.size && f.at <= last)
                    return true;
        }
    }
    return false;
}

void DropReference(Instance* instance)
{
    if (--instance->refCount == 0 && Global().allocator)
        Global().allocator->Free(instance, 0);
}

} // namespace

int SetAllocator(Qv::Allocator::ICoreAllocator* allocator)
{
    if (gInitialised.load())
        return kErrInitialised;
    Global().allocator = allocator;
    return kOk;
}

int Init()
{
    LibraryMutex();
    State& s = Global();
    while (s.head) {
        LoadedBlock* next = s.head->next;
        FreeBlock(s.head);
        s.head = next;
    }
    gInitialised.store(true);
    return kOk;
}

int Lock()
{
    LibraryMutex().Lock(zt::core::thread::kDeadlineForever);
    return kOk;
}

int Unlock()
{
    LibraryMutex().Unlock();
    return kOk;
}

void* Alloc(size_t size)
{
    ScopedLock lock;
    auto* a = Global().allocator;
    return a ? a->Alloc(size, "DreskAlloc", 1) : nullptr;
}

int Free(void* block)
{
    ScopedLock lock;
    if (auto* a = Global().allocator)
        a->Free(block, 0);
    return kOk;
}

int RegisterData(void* blockAddress, size_t size)
{
    if (!blockAddress || size < kHeaderSize)
        return kErrBadBlock;
    auto* bytes = static_cast<uint8_t*>(blockAddress);
    State& s = Global();
    for (LoadedBlock* b = s.head; b; b = b->next)
        if (b->bytes == bytes)
            return kErrBadBlock;

    const uint32_t counts[3] = {ReadU16(bytes + 0x0A), ReadU16(bytes + 0x0C), ReadU16(bytes + 0x0E)};
    const size_t entrySize[3] = {kShortEntrySize, kShortEntrySize, kParameterEntrySize};
    size_t tableStart[3];
    size_t end = kHeaderSize;
    for (int k = 0; k < 3; ++k) {
        tableStart[k] = end;
        end += counts[k] * entrySize[k];
    }
    if (end > size)
        return kErrBadBlock;
    // The library writes into the block in place, so a block may share no byte with a registered one.
    for (LoadedBlock* b = s.head; b; b = b->next)
        if (bytes < b->bytes + b->size && b->bytes < bytes + size)
            return kErrBadBlock;
    // Every name must start inside the block and end there with a NUL, and no byte of it up to that
    // NUL may lie in a field written after this check (item ids, parameter values): a serial
    // written over a name's terminator would send every later bind past the block.
    for (int k = 0; k < 3; ++k) {
        const Kind kind = static_cast<Kind>(k);
        for (uint32_t i = 0; i < counts[k]; ++i) {
            const uint32_t off = ReadU32(bytes + tableStart[k] + i * entrySize[k] + NameOffset(kind));
            if (off >= size)
                return kErrBadBlock;
            const void* nul = std::memchr(bytes + off, 0, size - off);
            if (!nul)
                return kErrBadBlock;
            const size_t last = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
            if (TouchesWrittenField(off, last, tableStart, counts, end))
                return kErrBadBlock;
        }
    }

    const uint32_t total = counts[0] + counts[1] + counts[2];
    auto* block = new (std::nothrow) LoadedBlock{};
    Item* storage = new (std::nothrow) Item[total > 0 ? total : 1];
    if (!block || !storage) {
        delete block;
        delete[] storage;
        return kErrAlloc;
    }
    block->bytes = bytes;
    block->size = size;
    block->blockId = ReadU16(bytes + 0x10);
    block->storage = storage;
    Item* item = storage;
    for (int k = 0; k < 3; ++k) {
        const Kind kind = static_cast<Kind>(k);
        block->counts[k] = counts[k];
        block->items[k] = item;
        for (uint32_t i = 0; i < counts[k]; ++i, ++item) {
            uint8_t* entry = bytes + tableStart[k] + i * entrySize[k];
            int16_t serial = static_cast<int16_t>(s.serial + 1);
            if (serial < 0)
                serial = 1;
            s.serial = serial;
            entry[IdOffset(kind) + 2] = static_cast<uint8_t>(serial);
            entry[IdOffset(kind) + 3] = static_cast<uint8_t>(static_cast<uint16_t>(serial) >> 8);
            item->entry = entry;
            item->name = reinterpret_cast<const char*>(bytes + ReadU32(entry + NameOffset(kind)));
            item->head = nullptr;
            item->value = kind == Kind::Parameter ? ReadU32(entry + 4) : 0;
            item->hash = ReadU16(entry + IdOffset(kind));
            item->kind = kind;
            s.items[entry] = item;
        }
    }
    block->prev = nullptr;
    block->next = s.head;
    if (s.head)
        s.head->prev = block;
    s.head = block;
    return kOk;
}

int UnregisterData(void* blockAddress)
{
    State& s = Global();
    LoadedBlock* b = s.head;
    while (b && b->bytes != blockAddress)
        b = b->next;
    if (!b)
        return kOk;
    for (uint32_t i = 0, n = b->counts[0] + b->counts[1] + b->counts[2]; i < n; ++i)
        WriteU32(b->storage[i].entry + IdOffset(b->storage[i].kind), 0xFFFFFFFFu);
    if (b->prev)
        b->prev->next = b->next;
    else
        s.head = b->next;
    if (b->next)
        b->next->prev = b->prev;
    FreeBlock(b);
    return kOk;
}

int BindMessage(Handle* handle, const Key& key)
{
    ScopedLock lock;
    return FindItem(handle, key, Kind::Message);
}

int BindEvent(Handle* handle, const Key& key)
{
    ScopedLock lock;
    return FindItem(handle, key, Kind::Event);
}

int BindModuleMessage(Handle* handle, const Key& key)
{
    return FindItem(handle, key, Kind::Message);
}

int BindModuleEvent(Handle* handle, const Key& key)
{
    return FindItem(handle, key, Kind::Event);
}

int BindModuleParameter(Handle* handle, const Key& key)
{
    return FindItem(handle, key, Kind::Parameter);
}

int SendMessageUnlocked(Handle* handle, const uint32_t* values)
{
    Item* item = nullptr;
    if (int rc = Validate(handle, kMessages, &item))
        return rc;
    if (!item->head)
        return kErrNoListeners;
    for (Node* n = item->head; n; n = n->next)
        if (n->callback)
            n->As<MessageCallback>()(values, n->userData);
    return kOk;
}

int SendMessage(Handle* handle, const uint32_t* values)
{
    ScopedLock lock;
    return SendMessageUnlocked(handle, values);
}

int AddMessageListenerUnlocked(Handle* handle, Node* node)
{
    Item* item = nullptr;
    if (int rc = Validate(handle, kMessages | kEvents, &item))
        return rc;
    PushNode(item->head, node);
    return kOk;
}

int AddMessageListener(Handle* handle, Node* node)
{
    ScopedLock lock;
    return AddMessageListenerUnlocked(handle, node);
}

int RemoveMessageListenerUnlocked(Handle* handle, Node* node)
{
    Item* item = nullptr;
    if (int rc = Validate(handle, kMessages | kEvents, &item))
        return rc;
    UnlinkNode(item->head, node);
    return kOk;
}

int RemoveMessageListener(Handle* handle, Node* node)
{
    ScopedLock lock;
    return RemoveMessageListenerUnlocked(handle, node);
}

int CreateInstanceUnlocked(Handle* handle, const uint32_t* params, Instance** out)
{
    *out = nullptr;
    Item* item = nullptr;
    if (int rc = Validate(handle, kEvents, &item))
        return rc;
    auto* a = Global().allocator;
    void* memory = a ? a->Alloc(sizeof(Instance), "DreskAlloc", 1) : nullptr;
    if (!memory)
        return kErrAlloc;
    auto* instance = new (memory) Instance{item->entry, 1, nullptr, nullptr};
    for (Node* n = item->head; n; n = n->next)
        if (n->callback)
            n->As<CreatorCallback>()(instance, params, n->userData);
    Instance::NotifyUnlocked(instance, params);
    *out = instance;
    return kOk;
}

int CreateInstance(Handle* handle, const uint32_t* params, Instance** out)
{
    ScopedLock lock;
    return CreateInstanceUnlocked(handle, params, out);
}

int Instance::Release(Instance* instance)
{
    if (!instance)
        return kErrNoAddress;
    for (Node* n = instance->releaseCallbacks; n;) {
        Node* next = n->next;
        if (n->callback)
            n->As<ReleaseCallback>()(instance, n->userData);
        n = next;
    }
    DropReference(instance);
    return kOk;
}

int Instance::ReleaseLocked(Instance* instance)
{
    ScopedLock lock;
    return Release(instance);
}

int Instance::GetRefCount(const Instance* instance, int32_t* count)
{
    if (!instance)
        return kErrNoAddress;
    *count = instance->refCount;
    return kOk;
}

int Instance::NotifyUnlocked(Instance* instance, const uint32_t* params)
{
    if (!instance)
        return kErrNoAddress;
    for (Node* n = instance->listeners; n; n = n->next)
        if (n->callback)
            n->As<InstanceListenerCallback>()(params, n->userData);
    return kOk;
}

int Instance::Notify(Instance* instance, const uint32_t* params)
{
    ScopedLock lock;
    return NotifyUnlocked(instance, params);
}

int Instance::AddReleaseCallback(Instance* instance, Node* node)
{
    if (!instance)
        return kErrNoAddress;
    PushNode(instance->releaseCallbacks, node);
    ++instance->refCount;
    return kOk;
}

int Instance::AddReleaseCallbackLocked(Instance* instance, Node* node)
{
    ScopedLock lock;
    return AddReleaseCallback(instance, node);
}

int Instance::AddListener(Instance* instance, Node* node)
{
    if (!instance)
        return kErrNoAddress;
    PushNode(instance->listeners, node);
    ++instance->refCount;
    return kOk;
}

int Instance::AddListenerLocked(Instance* instance, Node* node)
{
    ScopedLock lock;
    return AddListener(instance, node);
}

int Instance::RemoveReleaseCallback(Instance* instance, Node* node)
{
    if (!instance)
        return kErrNoAddress;
    UnlinkNode(instance->releaseCallbacks, node);
    DropReference(instance);
    return kOk;
}

int Instance::RemoveReleaseCallbackLocked(Instance* instance, Node* node)
{
    ScopedLock lock;
    return RemoveReleaseCallback(instance, node);
}

int Instance::RemoveListener(Instance* instance, Node* node)
{
    if (!instance)
        return kErrNoAddress;
    UnlinkNode(instance->listeners, node);
    DropReference(instance);
    return kOk;
}

int Instance::RemoveListenerLocked(Instance* instance, Node* node)
{
    ScopedLock lock;
    return RemoveListener(instance, node);
}

int SetParameterValue(Handle* handle, const uint32_t* value)
{
    Item* item = nullptr;
    if (int rc = Validate(handle, kParameters, &item))
        return rc;
    if (*value == item->value)
        return kOk;
    item->value = *value;
    WriteU32(item->entry + 4, item->value);
    for (Node* n = item->head; n; n = n->next)
        if (n->callback)
            n->As<ParameterCallback>()(&item->value, n->userData);
    return kOk;
}

int AddParameterListener(Handle* handle, Node* node)
{
    Item* item = nullptr;
    if (int rc = Validate(handle, kParameters, &item))
        return rc;
    PushNode(item->head, node);
    if (node->callback)
        node->As<ParameterCallback>()(&item->value, node->userData);
    return kOk;
}

int RemoveParameterListener(Handle* handle, Node* node)
{
    Item* item = nullptr;
    if (int rc = Validate(handle, kParameters, &item))
        return rc;
    UnlinkNode(item->head, node);
    return kOk;
}

bool IsInitialised()
{
    return gInitialised.load();
}

int32_t GetLockCount()
{
    return LibraryMutex().GetLockCount();
}

void ShutdownForTest()
{
    Init();
    gInitialised.store(false);
    Global().allocator = nullptr;
}

} // namespace Dresk
