/*
 * Stores message handlers per (port, type) pair and delivers messages to them, at once or through
 * queued events. Two structures must agree: the port table leads from a pair's key to its handler
 * array, and the directory, sorted by id, leads from a handler id back to that pair. Registration
 * fills both and removal clears both. SendNow walks one array while handlers may register,
 * unregister or send again, so removals from a pair in delivery are only marked and FinishDelivery
 * compacts the array later. Queued sends end in the same SendNow, called from the postman's
 * destructor.
 */
#include "game/engine/events/PellianSystem.h"

#include "game/engine/events/MessageTypeRegistry.h"

#include <cstring>
#include <new>

namespace Pellian {
namespace {

System* gSystem = nullptr;
uint32_t gHandlerCount = 0;
// Not reset by Destroy, so an id held from an earlier post office does not soon match a new
// handler.
uint32_t gNextHandlerId = 0;

} // namespace

// ---- handler records ----

uint32_t Handler::NewId()
{
    // Skips 0 when the counter wraps: after 0xFFFFFFFF the increment gives 0, and the second one
    // gives 1.
    if (++gNextHandlerId == 0)
        ++gNextHandlerId;
    return gNextHandlerId;
}

Handler Handler::Make(uint32_t type, uint32_t filterValue, bool acceptAll)
{
    // invoke is still null here, and SendNow passes over such a record until the caller fills it
    // in.
    Handler h;
    h.type = type;
    h.id = NewId();
    h.filterValue = filterValue;
    h.acceptAll = acceptAll ? 1 : 0;
    return h;
}

// Packs the function and its user pointer as bytes into the record, and the captureless lambda
// unpacks them on each call. The record does not own what `user` points to, so that object must
// outlive the registration.
Handler Handler::ForFunction(PlainFunction function, void* user, uint32_t type, uint32_t filterValue, bool acceptAll)
{
    struct Bound {
        PlainFunction function;
        void* user;
    };
    Handler h = Make(type, filterValue, acceptAll);
    Bound bound{function, user};
    std::memcpy(h.callable, &bound, sizeof bound);
    h.invoke = [](const Message& message, const Handler& self) {
        Bound b;
        std::memcpy(&b, self.callable, sizeof b);
        b.function(message, b.user);
    };
    return h;
}

uint32_t Handler::Register(const Handler& handler, uint32_t port)
{
    if (handler.id == 0)
        return 0;
    if (gSystem == nullptr) {
        EventSys::Internal::Diagnostic("Pellian: handler %u registered without a post office\n", handler.id);
        return 0;
    }
    return gSystem->Register(handler, port);
}

void Handler::Unregister(uint32_t* heldId)
{
    // Together with zeroing the held id below, this makes a repeated call do nothing.
    if (heldId == nullptr || *heldId == 0)
        return;
    System::RemoveHandler(*heldId, -1);
    *heldId = 0;
}

// ---- the post office ----

bool System::Create()
{
    if (gSystem != nullptr)
        return false;
    EventSys::IAllocator* allocator = EventSys::GetAllocator();
    if (allocator == nullptr)
        return false;
    void* block = allocator->Allocate(sizeof(System), kTag);
    if (block == nullptr) {
        EventSys::Internal::Diagnostic("Pellian: no memory for the post office\n");
        return false;
    }
    System* system = ::new (block) System();
    system->mAllocator = allocator;
    // The object was built by placement new, so a failure here has to run its destructor and
    // return the block by hand. gSystem is set only after this step, so a half-built post office
    // is not visible.
    if (!system->mTable.Init(allocator, PortTable::kInitialCapacity)) {
        EventSys::Internal::Diagnostic("Pellian: no memory for the port table\n");
        system->~System();
        allocator->Free(block, sizeof(System), kTag);
        return false;
    }
    gSystem = system;
    return true;
}

void System::Destroy()
{
    System* system = gSystem;
    if (system == nullptr)
        return;
    // Cleared first: from here on sends, registrations and removals find no post office and return
    // early.
    gSystem = nullptr;
    // The port records must be freed while the table still lists them, as their addresses are read
    // from its slots.
    for (uint32_t i = 0; i < system->mTable.Capacity(); ++i) {
        const PortTable::Entry& e = system->mTable.EntryAt(i);
        if (e.used)
            system->FreePortMessage(e.value);
    }
    system->mTable.Release();
    if (system->mDirectory != nullptr)
        system->mAllocator->Free(system->mDirectory, std::size_t(system->mDirectoryCapacity) * sizeof(DirectoryEntry),
                                 kTag);
    // Copied out because the member is gone once the destructor has run.
    EventSys::IAllocator* allocator = system->mAllocator;
    system->~System();
    allocator->Free(system, sizeof(System), kTag);
    gHandlerCount = 0;
}

System* System::Get()
{
    return gSystem;
}

uint32_t System::HandlerCount()
{
    return gHandlerCount;
}

PortMessage* System::FindPort(uint32_t port, uint32_t type) const
{
    return mTable.Find(PortKey(port, type));
}

bool System::HasHandler(uint32_t id) const
{
    return FindDirectory(id) != nullptr;
}

// Binary search for the first entry whose id is not below the wanted one. With ids 3, 5, 9, a
// search for 6 ends at index 2, which holds 9, so the result is null. An empty directory skips the
// loop and the array is not read.
const System::DirectoryEntry* System::FindDirectory(uint32_t id) const
{
    uint32_t lo = 0, hi = mDirectoryCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (mDirectory[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < mDirectoryCount && mDirectory[lo].id == id ? &mDirectory[lo] : nullptr;
}

System::DirectoryEntry* System::FindDirectory(uint32_t id)
{
    return const_cast<DirectoryEntry*>(static_cast<const System*>(this)->FindDirectory(id));
}

// Inserts or updates the entry for `id`. False means the larger block could not be allocated, and
// the directory is then unchanged. Success may move or shift the array, so entry pointers obtained
// earlier must not be used afterwards.
bool System::SetDirectory(uint32_t id, uint64_t key, PortMessage* port)
{
    if (DirectoryEntry* existing = FindDirectory(id)) {
        existing->key = key;
        existing->port = port;
        return true;
    }
    if (mDirectoryCount == mDirectoryCapacity) {
        uint32_t capacity = mDirectoryCapacity == 0 ? 64 : mDirectoryCapacity * 2;
        void* block = mAllocator->Allocate(std::size_t(capacity) * sizeof(DirectoryEntry), kTag);
        if (block == nullptr)
            return false;
        if (mDirectory != nullptr) {
            std::memcpy(block, mDirectory, std::size_t(mDirectoryCount) * sizeof(DirectoryEntry));
            mAllocator->Free(mDirectory, std::size_t(mDirectoryCapacity) * sizeof(DirectoryEntry), kTag);
        }
        mDirectory = static_cast<DirectoryEntry*>(block);
        mDirectoryCapacity = capacity;
    }
    // Ids mostly arrive in increasing order, so this is usually an append.
    uint32_t at = mDirectoryCount;
    // An id is taken when the record is made, not when it is registered, so a lower one can arrive
    // late. The search needs ascending order: adding 7 to 3, 5, 9 stops at index 2 and shifts 9 to
    // index 3.
    while (at > 0 && mDirectory[at - 1].id > id)
        --at;
    std::memmove(&mDirectory[at + 1], &mDirectory[at], std::size_t(mDirectoryCount - at) * sizeof(DirectoryEntry));
    mDirectory[at] = DirectoryEntry{id, key, port};
    ++mDirectoryCount;
    return true;
}

void System::EraseDirectory(uint32_t id)
{
    DirectoryEntry* e = FindDirectory(id);
    if (e == nullptr)
        return;
    uint32_t at = uint32_t(e - mDirectory);
    std::memmove(&mDirectory[at], &mDirectory[at + 1], std::size_t(mDirectoryCount - at - 1) * sizeof(DirectoryEntry));
    --mDirectoryCount;
}

PortMessage* System::NewPortMessage()
{
    void* block = mAllocator->Allocate(sizeof(PortMessage), PortMessage::kTag);
    if (block == nullptr)
        return nullptr;
    PortMessage* port = ::new (block) PortMessage();
    // Raw storage for eight records; slots at or beyond `count` hold no handler and must not be
    // read.
    void* array = mAllocator->Allocate(PortMessage::kInitialCapacity * sizeof(Handler), PortMessage::kTag);
    if (array == nullptr) {
        port->~PortMessage();
        mAllocator->Free(block, sizeof(PortMessage), PortMessage::kTag);
        return nullptr;
    }
    port->handlers = static_cast<Handler*>(array);
    port->capacity = PortMessage::kInitialCapacity;
    return port;
}

void System::FreePortMessage(PortMessage* port)
{
    if (port == nullptr)
        return;
    if (port->handlers != nullptr)
        mAllocator->Free(port->handlers, std::size_t(port->capacity) * sizeof(Handler), PortMessage::kTag);
    port->~PortMessage();
    mAllocator->Free(port, sizeof(PortMessage), PortMessage::kTag);
}

// Doubles the array, for example from 8 to 16 records. On failure the old array stays in place and
// valid. On success every pointer into the old array is dead, even during a delivery.
bool System::GrowHandlers(PortMessage* port)
{
    uint32_t capacity = port->capacity * 2;
    void* array = mAllocator->Allocate(std::size_t(capacity) * sizeof(Handler), PortMessage::kTag);
    if (array == nullptr)
        return false;
    std::memcpy(array, port->handlers, std::size_t(port->count) * sizeof(Handler));
    mAllocator->Free(port->handlers, std::size_t(port->capacity) * sizeof(Handler), PortMessage::kTag);
    port->handlers = static_cast<Handler*>(array);
    port->capacity = capacity;
    return true;
}

void System::EraseRecord(PortMessage* port, uint32_t index)
{
    // Closes the gap by shifting rather than swapping in the last record, which keeps the
    // registration order that delivery follows.
    std::memmove(&port->handlers[index], &port->handlers[index + 1],
                 std::size_t(port->count - index - 1) * sizeof(Handler));
    --port->count;
}

uint32_t System::Register(const Handler& handler, uint32_t port)
{
    // The port and type bits are interleaved without loss, so the key is 0 exactly when both are
    // 0.
    uint64_t key = PortKey(port, handler.type);
    if (key == 0) {
        EventSys::Internal::Diagnostic("Pellian: handler %u refused: port 0 with message type 0\n", handler.id);
        return 0;
    }
    if (FindDirectory(handler.id) != nullptr) {
        // A second registration under a live id would leave the first one unreachable by removal,
        // still calling a receiver that believes it has unregistered.
        EventSys::Internal::Diagnostic("Pellian: handler id %u is already registered\n", handler.id);
        return 0;
    }
    PortMessage* record = mTable.Find(key);
    bool created = false;
    if (record == nullptr) {
        record = NewPortMessage();
        if (record == nullptr || !mTable.Insert(key, record)) {
            // Also reached with a null record, which FreePortMessage accepts.
            FreePortMessage(record);
            EventSys::Internal::Diagnostic("Pellian: no memory to register handler %u\n", handler.id);
            return 0;
        }
        created = true;
    }
    // Everything that can fail happens before the handler is stored, so the append below needs no
    // undo. The array grows first; if the directory then fails, the larger array is simply kept.
    if ((record->count == record->capacity && !GrowHandlers(record)) || !SetDirectory(handler.id, key, record)) {
        if (created) {
            // A record created by this call is still empty, so it is taken out again rather than
            // left in the table without handlers.
            mTable.Remove(key);
            FreePortMessage(record);
        }
        EventSys::Internal::Diagnostic("Pellian: no memory to register handler %u\n", handler.id);
        return 0;
    }
    // When this pair is being delivered, the running walk sees the new count and reaches this
    // handler too, filter permitting.
    record->handlers[record->count++] = handler;
    ++gHandlerCount;
    return handler.id;
}

void System::RemoveNow(uint32_t id)
{
    DirectoryEntry* entry = FindDirectory(id);
    if (entry == nullptr)
        return;
    // Both values are copied before EraseDirectory shifts the entries, after which `entry` no
    // longer refers to this handler.
    PortMessage* record = entry->port;
    uint64_t key = entry->key;
    EraseDirectory(id);
    uint32_t index = 0;
    while (index < record->count && record->handlers[index].id != id)
        ++index;
    if (index == record->count)
        return;
    --gHandlerCount;
    if (record->delivering != 0) {
        // This pair is being delivered right now: the walk must keep its places, so the record is
        // only disabled here and erased when the delivery ends.
        record->handlers[index].invoke = nullptr;
        // Id 0 is the mark FinishDelivery erases by. A null invoke alone is not enough, because a
        // handler waiting for a queued removal has that too.
        record->handlers[index].id = 0;
        record->removedDuringDelivery = true;
        return;
    }
    EraseRecord(record, index);
    if (record->count == 0) {
        mTable.Remove(key);
        FreePortMessage(record);
    }
}

void System::FinishDelivery(PortMessage* record, uint64_t key)
{
    // Deliveries of one pair can nest when a handler sends to the same pair again. The inner end
    // still sees a count above 0 and returns, so the outermost walk does the compaction.
    if (record->delivering != 0 || !record->removedDuringDelivery)
        return;
    record->removedDuringDelivery = false;
    uint32_t kept = 0;
    // Kept records slide down in order: ids 4, 0, 6 become 4, 6 with a count of 2.
    for (uint32_t i = 0; i < record->count; ++i)
        if (record->handlers[i].id != 0)
            record->handlers[kept++] = record->handlers[i];
    record->count = kept;
    if (kept == 0) {
        mTable.Remove(key);
        FreePortMessage(record);
    }
}

void System::RemoveHandler(uint32_t id, int queue)
{
    System* system = gSystem;
    if (system == nullptr || id == 0)
        return;
    DirectoryEntry* entry = system->FindDirectory(id);
    if (entry == nullptr)
        return;
    if (queue == -1) {
        system->RemoveNow(id);
        return;
    }
    // Until the event fires, the directory entry and the record remain: HasHandler stays true,
    // HandlerCount still includes the handler, and its id cannot be registered again.
    PortMessage* record = entry->port;
    for (uint32_t i = 0; i < record->count; ++i)
        if (record->handlers[i].id == id)
            record->handlers[i].invoke = nullptr;
    if (EventSys::Post<EUnregisterHandler>(queue, id) == nullptr)
        EventSys::Internal::Diagnostic("Pellian: handler %u disabled but its removal could not be queued\n", id);
}

void System::SetAcceptAll(uint32_t id, bool filter)
{
    System* system = gSystem;
    if (system == nullptr)
        return;
    DirectoryEntry* entry = system->FindDirectory(id);
    if (entry == nullptr)
        return;
    PortMessage* record = entry->port;
    // SendNow copies each record just before calling it, so a change made during a delivery
    // affects the handlers not yet reached.
    for (uint32_t i = 0; i < record->count; ++i)
        if (record->handlers[i].id == id)
            record->handlers[i].acceptAll = filter ? 0 : 1;
}

// ---- sending ----

void PortMessage::SendNow(Message* message, uint32_t port)
{
    if (message == nullptr)
        return;
    message->port = port;
    uint64_t key = PortKey(port, message->type);
    System* system = gSystem;
    if (key == 0 || system == nullptr)
        return;
    PortMessage* record = system->mTable.Find(key);
    if (record == nullptr)
        return;
    // A count rather than a flag, because a handler may send to this same pair. While it is above
    // 0, removals keep every record at its index.
    ++record->delivering;
    // The end is re-read after every call; each record is copied before its call because a handler
    // registered meanwhile for this pair may move the array.
    for (uint32_t i = 0; i < record->count; ++i) {
        Handler handler = record->handlers[i];
        if (handler.type != message->type || handler.invoke == nullptr)
            continue;
        // A filter word of 7 reaches handlers whose filterValue is 7 and those that accept all.
        // The default filterValue of 0 is a real filter: it matches a word of 0 or a 12-byte
        // message, which has no word.
        if (message->FilterWord() == handler.filterValue || handler.acceptAll != 0)
            handler.invoke(*message, handler);
    }
    --record->delivering;
    // This may free the record, so it must not be touched afterwards.
    system->FinishDelivery(record, key);
}

EventSys::Event* PortMessage::Send(Message* message, uint32_t port, int queue)
{
    if (message == nullptr)
        return nullptr;
    // Written before the copy is made, because the postman later reads the destination from its
    // copy.
    message->port = port;
    if (message->size < kMinMessageSize) {
        EventSys::Internal::Diagnostic("Pellian: message 0x%08X of %u bytes cannot be queued\n", message->type,
                                       message->size);
        return nullptr;
    }
    // The event must exist before the data is appended, since the copy is located by its distance
    // from the event.
    EPostman* postman = EventSys::Post<EPostman>(queue);
    if (postman == nullptr)
        return nullptr;
    void* copy = postman->AppendData(queue, message, message->size);
    if (copy == nullptr)
        return nullptr; // the postman stays in its queue without a message and delivers nothing
    postman->mMessageOffset = uint32_t(static_cast<uint8_t*>(copy) - reinterpret_cast<uint8_t*>(postman));
    return postman;
}

EventSys::Event* PortMessage::Post(Message* message, uint32_t port)
{
    return Send(message, port, 0);
}

// ---- the two events ----

Message* EPostman::GetMessage() const
{
    if (mMessageOffset == 0)
        return nullptr;
    return reinterpret_cast<Message*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(this)) + mMessageOffset);
}

// Delivery happens as the event is destroyed, while the copy in the queue is still readable. If
// the post office is already gone, SendNow returns without calling anyone.
EPostman::~EPostman()
{
    if (Message* message = GetMessage())
        PortMessage::SendNow(message, message->port);
}

const char* EPostman::GetName() const
{
    if (const Message* message = GetMessage())
        if (const MessageTypeDescriptor* type = FindMessageType(message->type))
            return type->name;
    return "Pellan::EPostman";
}

EUnregisterHandler::~EUnregisterHandler()
{
    // An id removed in the meantime is no longer in the directory, and the call then does nothing.
    System::RemoveHandler(mId, -1);
}

bool SendFromRecord(const void* record, void* argument)
{
    if (record == nullptr)
        return false;
    uint32_t key;
    // Copied bytewise, so the record needs no particular alignment, but it must hold at least four
    // bytes.
    std::memcpy(&key, record, sizeof key);
    const MessageTypeDescriptor* type = FindMessageType(key);
    if (type == nullptr || type->fromRecord == nullptr)
        return false;
    type->fromRecord(record, argument);
    // True says that the record function ran, not that any handler received a message.
    return true;
}

} // namespace Pellian
