#pragma once
// The post office: typed messages sent to named ports. Receivers register handlers for a (port,
// message type) pair; a send reaches every handler of the pair whose filter accepts the message, in
// registration order. A send is immediate (SendNow: the handlers run inside the call) or queued
// (Send/Post: a copy of the message travels behind an EPostman event and is delivered when that
// event fires). The post office is created by the event system's start-up and takes its memory
// through the event system's allocator. Main thread only.
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PortTable.h"

#include <cstdint>

namespace Pellian {

// The handlers of one (port, type) pair: copies of the registered records in registration order.
class PortMessage {
public:
    // Writes `port` into the message and delivers it to the handlers of (port, type) now.
    static void SendNow(Message* message, uint32_t port);
    // Writes `port` into the message and posts an EPostman into `queue` carrying a copy of the
    // message's first `size` bytes; the sender's storage may be reused at once. Returns the event,
    // or null when the message is shorter than 12 bytes or does not fit in the queue.
    static EventSys::Event* Send(Message* message, uint32_t port, int queue);
    // Send on queue 0.
    static EventSys::Event* Post(Message* message, uint32_t port);

    static constexpr const char* kTag = "Pellian::PortMessage";
    static constexpr uint32_t kInitialCapacity = 8;

    Handler* handlers = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t delivering = 0;        // deliveries of this pair in progress
    bool removedDuringDelivery = false; // records with id 0 wait to be erased when delivery ends
};

class System {
public:
    // Creates the post office: an empty table of 383 entries and an empty handler directory.
    // False when it already exists or there is no memory.
    static bool Create();
    // Frees the post office and every port record (the game never does; tests and a clean exit do).
    static void Destroy();
    static System* Get();

    // With queue -1: removes the handler now. With a queue number: the handler stops receiving now
    // and is removed when an EUnregisterHandler posted to that queue fires.
    static void RemoveHandler(uint32_t id, int queue);
    // Filter flag false lets every message of the handler's type through; true restores filtering.
    static void SetAcceptAll(uint32_t id, bool filter);
    // Handlers registered over all ports.
    static uint32_t HandlerCount();

    // The port record of (port, type), or null.
    PortMessage* FindPort(uint32_t port, uint32_t type) const;
    const PortTable& Table() const { return mTable; }
    // True while the directory holds `id`.
    bool HasHandler(uint32_t id) const;

    static constexpr const char* kTag = "Pellian::System";

private:
    friend struct Handler;
    friend class PortMessage;

    struct DirectoryEntry {
        uint32_t id;
        uint64_t key;
        PortMessage* port;
    };

    uint32_t Register(const Handler& handler, uint32_t port);
    DirectoryEntry* FindDirectory(uint32_t id);
    const DirectoryEntry* FindDirectory(uint32_t id) const;
    bool SetDirectory(uint32_t id, uint64_t key, PortMessage* port);
    void EraseDirectory(uint32_t id);
    PortMessage* NewPortMessage();
    void FreePortMessage(PortMessage* port);
    bool GrowHandlers(PortMessage* port);
    void EraseRecord(PortMessage* port, uint32_t index);
    void FinishDelivery(PortMessage* port, uint64_t key);
    void RemoveNow(uint32_t id);

    EventSys::IAllocator* mAllocator = nullptr;
    PortTable mTable;
    DirectoryEntry* mDirectory = nullptr; // ascending id
    uint32_t mDirectoryCount = 0;
    uint32_t mDirectoryCapacity = 0;
};

// Carries a copy of a message in its queue and delivers it when fired (as SendNow to its port).
class EPostman final : public EventSys::Event {
public:
    EPostman() : EventSys::Event(sizeof(EPostman)) {}
    ~EPostman() override;
    // The message type's registered name, or "Pellan::EPostman".
    const char* GetName() const override;
    // The attached copy, or null when it could not be attached.
    Message* GetMessage() const;

private:
    friend class PortMessage;
    uint32_t mMessageOffset = 0; // from the event to its attached copy; 0 when none
};
static_assert(sizeof(EPostman) == 16, "a postman takes 16 bytes before its message");

// Removes a handler when fired (as RemoveHandler with queue -1).
class EUnregisterHandler final : public EventSys::Event {
public:
    explicit EUnregisterHandler(uint32_t id) : EventSys::Event(sizeof(EUnregisterHandler)), mId(id) {}
    ~EUnregisterHandler() override;
    const char* GetName() const override { return "Pellan::EUnregisterHandler"; }
    uint32_t GetId() const { return mId; }

private:
    uint32_t mId;
};

// Looks the record's first word (a message type key) up in the message type registry and, when the
// type has a record function, calls it with (record, argument). False when nothing was sent.
bool SendFromRecord(const void* record, void* argument);

} // namespace Pellian
