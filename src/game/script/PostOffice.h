#pragma once
// The post office: typed messages into and out of scripts. It listens on the port "Gameplay" for
// every message type in the script message registry and hands each arriving message, wrapped in a
// Message, to the handlers (gameplay runtime instances) that subscribed to its type. Out of
// scripts, the globals' __index (ResolveGlobal) makes "M..." names send typed messages and "E..."
// names post events. One post office exists at a time; the runtime owns it.
#include "game/engine/events/PellianMessage.h"
#include "game/script/ScriptMessageRegistry.h"

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace GameCore::Lua {

class IRuntime;
class Message;

// What a subscriber of the post office is: a gameplay runtime instance that runs its script
// handlers for the message's type. It calls Message::Push before its first handler.
class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    virtual void OnScriptMessage(Message& message) = 0;
};

// One message being delivered to scripts; lives on the deliverer's stack for one delivery.
class Message {
public:
    Message(const ScriptMessageRecord* record, const Pellian::Message* data) : mRecord(record), mData(data) {}
    // Pops the pushed value and ends the delivery (which may reset the script heap).
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Pushes the Lua form once (the record's push function, nil without one); later calls push
    // nothing.
    void Push();
    bool IsPushed() const { return mPushed; }

    IRuntime* GetRuntime() const { return mRuntime; }
    // Sets the runtime and begins a delivery on it.
    void SetRuntime(IRuntime* runtime);
    void* GetInstance() const { return mInstance; }
    void SetInstance(void* instance) { mInstance = instance; }
    const Pellian::Message* GetData() const { return mData; }
    const ScriptMessageRecord* GetRecord() const { return mRecord; }

private:
    const ScriptMessageRecord* mRecord;
    const Pellian::Message* mData;
    bool mPushed = false;
    IRuntime* mRuntime = nullptr;
    void* mInstance = nullptr;
};

class PostOffice {
public:
    // Registers one port handler on "Gameplay" per registry record, in ascending type order.
    explicit PostOffice(IRuntime* runtime);
    // Removes the port handlers and frees the subscriptions.
    ~PostOffice();
    PostOffice(const PostOffice&) = delete;
    PostOffice& operator=(const PostOffice&) = delete;

    void Subscribe(uint32_t type, IMessageHandler* handler);
    void Unsubscribe(uint32_t type, IMessageHandler* handler);
    // Delivers to a copy of the type's subscriber list, in subscription order.
    void Dispatch(Message& message);

    IRuntime* GetRuntime() const { return mRuntime; }
    // Subscribers of a type (null when the type has no list yet).
    const std::vector<IMessageHandler*>* Subscribers(uint32_t type) const;

    static PostOffice* Get() { return sInstance; }

    // The port the post office listens on: the name key of "Gameplay".
    static constexpr uint32_t kGameplayPort = 0x20D60DBF;

private:
    std::map<uint32_t, std::vector<IMessageHandler*>> mSubscriptions;
    IRuntime* mRuntime;

    static inline PostOffice* sInstance = nullptr;
};

// The port callback: wraps a "Gameplay" message and dispatches it. Ignored without a post office
// or a registry record for its type.
void OnGameplayMessage(const Pellian::Message& message);

// The globals' __index (globals, key).
int ResolveGlobal(lua_State* L);
// The function made for "E..." names: posts the event named by its upvalue.
int CallEventFromScript(lua_State* L);

// A copy of `text` that lives for the process (identical texts share one copy); null for null, and
// null when the text store is full.
const char* InternScriptText(const char* text);

} // namespace GameCore::Lua
