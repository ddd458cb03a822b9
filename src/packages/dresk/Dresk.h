#pragma once
// The sound-event interface: the name service through which game sound code and audio modules meet.
//
// Sound data carries data blocks that declare named messages, events and parameters. A block is
// registered where it lies; every item gets a fresh 16-bit serial, and its item id (name hash in
// the low half, serial in the high half) is written into the block in place. Callers hold
// `Handle`s bound to items by name: through a handle they send a message to its listeners, create
// an instance of an event (a reference-counted object that module instances attach to while the
// sound plays), or set a parameter value that its listeners follow.
//
// Stored block layout (little-endian, offsets from the block start):
//   0x0A u16 M messages, 0x0C u16 E events, 0x0E u16 P parameters, 0x10 u16 block id,
//   0x28 message table (12 bytes each), then the event table (12 each), then the parameter table
//   (16 each), then the names. Message/event entry: 0x04 u32 name offset, 0x08 u16 name hash,
//   0x0A u16 serial. Parameter entry: 0x04 u32 value, 0x08 u32 name offset, 0x0C u16 hash,
//   0x0E u16 serial.
// The 32-bit address and link fields of the stored layout are not written: resolved names, list
// heads and the loaded-block links are kept natively beside the block. What is written in place is
// each entry's serial at registration, -1 over each item id at unregistration and the parameter
// values as they are set.
//
// One recursive mutex guards the library. Locked operations take it around their unlocked forms;
// the unlocked forms are for callers that already hold it (the audio modules, which run under the
// audio core's lock, and that lock is this mutex).
#include <cstddef>
#include <cstdint>

namespace Qv::Allocator {
class ICoreAllocator;
}

namespace Dresk {

// Result codes.
constexpr int kOk = 0;
constexpr int kErrAlloc = -1;        // CreateInstance: the allocator returned null
constexpr int kErrBadBlock = -2;     // RegisterData: the block does not hold what its header says
constexpr int kErrUnbound = -3;      // handle unbound, or stale (then reset to unbound)
constexpr int kErrNoListeners = -4;  // SendMessage: nobody listens
constexpr int kErrNotFound = -5;     // bind: no loaded item of that kind, name and hash
constexpr int kErrNoAddress = -6;    // handle with a non-negative id but no item address
constexpr int kErrInitialised = -7;  // SetAllocator after Init

struct Instance;

// Callbacks; which one a node carries depends on the list it is linked into.
using MessageCallback = void (*)(const uint32_t* values, void* userData);
using CreatorCallback = void (*)(Instance* instance, const uint32_t* params, void* userData);
using InstanceListenerCallback = void (*)(const uint32_t* params, void* userData);
using ReleaseCallback = void (*)(Instance* instance, void* userData);
using ParameterCallback = void (*)(const uint32_t* value, void* userData);

// The node of every list in the library. Nodes belong to the caller, who keeps them alive while
// they are linked. Unlinking leaves the node's own links as they were, so a list walk that reads
// `next` after a callback that unlinked its own node carries on.
struct Node {
    Node* next = nullptr;
    Node* prev = nullptr; // null at the head
    void (*callback)() = nullptr;
    void* userData = nullptr;
    uint32_t words[4] = {};

    void SetMessage(MessageCallback cb, void* ud) { Set(cb, ud); }
    void SetCreator(CreatorCallback cb, void* ud) { Set(cb, ud); }
    void SetInstanceListener(InstanceListenerCallback cb, void* ud) { Set(cb, ud); }
    void SetRelease(ReleaseCallback cb, void* ud) { Set(cb, ud); }
    void SetParameter(ParameterCallback cb, void* ud) { Set(cb, ud); }
    template <class F> F As() const { return reinterpret_cast<F>(callback); }

private:
    template <class F> void Set(F cb, void* ud)
    {
        callback = reinterpret_cast<void (*)()>(cb);
        userData = ud;
    }
};

// A name bound to an item: the item's entry address and the item id it had when bound. A new
// handle is unbound (id -3, no address).
struct Handle {
    Handle() : address(nullptr), id(kErrUnbound) {}
    const void* address;
    int32_t id;
};

// What a bind searches for: the name, the block to search first, and the name's 16-bit hash.
struct Key {
    const char* name;
    uint16_t blockId;
    uint16_t hash;
};

// An instance of an event. The reference count starts at 1 for the creator; every node attached
// through the library adds one and every detachment removes one; at 0 the instance is freed.
struct Instance {
    const void* event; // the event entry's address
    int32_t refCount;
    Node* listeners;
    Node* releaseCallbacks;

    static int Release(Instance* instance);
    static int ReleaseLocked(Instance* instance);
    static int GetRefCount(const Instance* instance, int32_t* count);
    static int Notify(Instance* instance, const uint32_t* params);
    static int NotifyUnlocked(Instance* instance, const uint32_t* params);
    static int AddReleaseCallback(Instance* instance, Node* node);
    static int AddReleaseCallbackLocked(Instance* instance, Node* node);
    static int AddListener(Instance* instance, Node* node);
    static int AddListenerLocked(Instance* instance, Node* node);
    static int RemoveReleaseCallback(Instance* instance, Node* node);
    static int RemoveReleaseCallbackLocked(Instance* instance, Node* node);
    static int RemoveListener(Instance* instance, Node* node);
    static int RemoveListenerLocked(Instance* instance, Node* node);
};

// Installs the allocator (its plain Alloc and its Free); -7 once the library is initialised.
int SetAllocator(Qv::Allocator::ICoreAllocator* allocator);
// Creates the mutex (free), empties the loaded-data list, marks the library initialised; returns 0.
int Init();
// Waits without time-out for the library mutex; a thread that holds it may take it again.
int Lock();
// Releases the mutex once; returns 0.
int Unlock();
// allocator Alloc(size, "DreskAlloc", 1) under the mutex; null without an allocator.
void* Alloc(size_t size);
// allocator Free(block, 0) under the mutex.
int Free(void* block);

// Registers a data block of `size` bytes where it lies: gives every message, event and parameter
// a fresh serial (written in place) and puts the block at the head of the loaded-data list. The
// block must stay where it is until it is unregistered. Refuses (-2, block unchanged) a null
// block, tables that run past `size`, a name that does not start and end (NUL) inside the block,
// a name with a byte up to its NUL in a field written later (an item id word or a parameter
// value), and a block that shares a byte with a registered one (also the same block again); -1
// when its bookkeeping cannot be allocated.
int RegisterData(void* block, size_t size);
// Writes -1 over every item id of the block and takes it off the loaded-data list; returns 0 (also
// for a block that is not registered). Handles bound into it go stale.
int UnregisterData(void* block);

// Every operation through a handle takes items of its own kind only: message operations messages
// (listener add/remove also events, whose creators are that list), instance creation events,
// parameter operations parameters. A handle bound to an item of another kind answers -3 and
// stays bound.

// Binds by searching first the blocks whose id is the key's, then every block, newest first.
int BindMessage(Handle* handle, const Key& key);
int BindEvent(Handle* handle, const Key& key);
int BindModuleMessage(Handle* handle, const Key& key);
int BindModuleEvent(Handle* handle, const Key& key);
int BindModuleParameter(Handle* handle, const Key& key);

// Calls every listener of the message, newest first; -4 when there is none.
int SendMessage(Handle* handle, const uint32_t* values);
int SendMessageUnlocked(Handle* handle, const uint32_t* values);
// Pushes node at the head of a message's listeners or an event's creators / unlinks it.
int AddMessageListener(Handle* handle, Node* node);
int AddMessageListenerUnlocked(Handle* handle, Node* node);
int RemoveMessageListener(Handle* handle, Node* node);
int RemoveMessageListenerUnlocked(Handle* handle, Node* node);

// Creates an instance of an event, lets every creator attach to it, then notifies what attached
// with `params`. Stores null in `out` first.
int CreateInstance(Handle* handle, const uint32_t* params, Instance** out);
int CreateInstanceUnlocked(Handle* handle, const uint32_t* params, Instance** out);

// Stores a new parameter value (bit for bit different from the current one) and calls every
// listener with the address of the stored value.
int SetParameterValue(Handle* handle, const uint32_t* value);
// Pushes the node and calls it once with the current value.
int AddParameterListener(Handle* handle, Node* node);
int RemoveParameterListener(Handle* handle, Node* node);

// True once Init has run.
bool IsInitialised();
// The calling thread's view of the mutex's recursion count (0 when it is free).
int32_t GetLockCount();

// Tests only: forgets every registered block, the allocator and the initialised flag.
void ShutdownForTest();

} // namespace Dresk
