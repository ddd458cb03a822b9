/*
 * Carries messages from the game to script handlers, and events and messages from scripts to the
 * game. Inbound, a handler registered per record type leads to OnGameplayMessage, which finds the
 * record, wraps the message and has the current PostOffice dispatch it to the subscribers.
 * Outbound, ResolveGlobal turns names starting with 'E' or 'M' into closures; an event closure
 * packs its arguments into a static record and passes it to the event type's create function.
 * Message pairs BeginDispatch with EndDispatch through its destructor, so it must live for the
 * whole delivery.
 */
#include "game/script/PostOffice.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/engine/services/HashedName64.h"
#include "game/script/LuaBindable.h"
#include "game/script/LuaNumbers.h"
#include "game/script/Runtime.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace GameCore::Lua {

// ---- Message ----

Message::~Message()
{
    // Undoes SetRuntime and Push in reverse order: the pushed value is popped before EndDispatch,
    // so the runtime gets back a level stack. The pop removes whatever is on top, so handlers must
    // leave the stack as they found it.
    if (mRuntime != nullptr) {
        if (mPushed)
            lua_pop(mRuntime->GetState(), 1);
        mRuntime->EndDispatch();
    }
}

void Message::SetRuntime(IRuntime* runtime)
{
    // A second call is ignored, which keeps BeginDispatch and the destructor's EndDispatch
    // strictly paired.
    if (mRuntime != nullptr || runtime == nullptr)
        return; // one delivery per message
    mRuntime = runtime;
    mRuntime->BeginDispatch();
}

// Converts the message on first use only, so several handlers share one script value. Without a
// runtime there is no stack to push on, so SetRuntime must come first.
void Message::Push()
{
    if (mPushed || mRuntime == nullptr)
        return;
    lua_State* L = mRuntime->GetState();
    if (mRecord != nullptr && mRecord->push != nullptr)
        mRecord->push(L, mData);
    else
        lua_pushnil(L);
    mPushed = true;
}

// ---- PostOffice ----

PostOffice::PostOffice(IRuntime* runtime) : mRuntime(runtime)
{
    // Set even when the port system is missing, so Get and the subscription calls still work in
    // that case.
    sInstance = this;
    if (Pellian::System::Get() == nullptr) {
        host::DebugOutput("PostOffice: no message ports exist; scripts receive no messages\n");
        return;
    }
    // The callback carries no office pointer; it finds the office through PostOffice::Get when a
    // message arrives. The id is kept in the record so that the destructor can remove the handler.
    ForEachScriptMessageRecord([](ScriptMessageRecord& record) {
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& message, void*) { OnGameplayMessage(message); }, nullptr, record.type);
        record.handlerId = Pellian::Handler::Register(h, kGameplayPort);
    });
}

PostOffice::~PostOffice()
{
    if (sInstance == this)
        sInstance = nullptr;
    ForEachScriptMessageRecord([](ScriptMessageRecord& record) {
        // An id of 0 means nothing was registered for this record, as after the early return in
        // the constructor.
        if (record.handlerId != 0) {
            Pellian::System::RemoveHandler(record.handlerId, -1);
            record.handlerId = 0;
        }
    });
}

// A handler already listed for the type is not added again, so it gets each message once. The
// office keeps plain pointers and does not own them: a handler must unsubscribe before it is
// destroyed.
void PostOffice::Subscribe(uint32_t type, IMessageHandler* handler)
{
    auto& list = mSubscriptions[type];
    if (std::find(list.begin(), list.end(), handler) == list.end())
        list.push_back(handler);
}

void PostOffice::Unsubscribe(uint32_t type, IMessageHandler* handler)
{
    auto& list = mSubscriptions[type];
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

// Gives the live list rather than a copy, so later subscriptions can change it under the caller;
// null means the type has never been touched.
const std::vector<IMessageHandler*>* PostOffice::Subscribers(uint32_t type) const
{
    auto it = mSubscriptions.find(type);
    return it != mSubscriptions.end() ? &it->second : nullptr;
}

void PostOffice::Dispatch(Message& message)
{
    const uint32_t type = message.GetRecord() != nullptr ? message.GetRecord()->type : 0;
    // Iterates over a copy because a handler may subscribe or unsubscribe while it runs, which
    // would invalidate iterators into the real list. Such changes take effect from the next
    // message.
    const std::vector<IMessageHandler*> copy = mSubscriptions[type];
    message.SetRuntime(mRuntime);
    for (IMessageHandler* handler : copy)
        handler->OnScriptMessage(message);
}

void OnGameplayMessage(const Pellian::Message& message)
{
    PostOffice* office = PostOffice::Get();
    if (office == nullptr)
        return;
    const ScriptMessageRecord* record = FindScriptMessageRecord(message.type);
    if (record == nullptr)
        return;
    // A local on purpose: its destructor pops the script value and ends the dispatch once Dispatch
    // has returned.
    Message m(record, &message);
    office->Dispatch(m);
}

// ---- texts that outlive the script heap ----

const char* InternScriptText(const char* text)
{
    static std::unordered_set<std::string> store;
    static size_t bytes = 0;
    constexpr size_t kMaxBytes = 1u << 20;
    if (text == nullptr)
        return nullptr;
    // The set never erases, and its elements do not move when it rehashes, so a returned pointer
    // stays valid while the program runs.
    if (auto it = store.find(text); it != store.end())
        return it->c_str();
    const size_t length = std::strlen(text);
    // The limit counts the closing zero of each text: "abc" takes 4 of the 1048576 bytes. Repeated
    // texts cost nothing, as they are found above.
    if (bytes + length + 1 > kMaxBytes) {
        host::DebugOutput("PostOffice: the store of script texts is full\n");
        return nullptr;
    }
    bytes += length + 1;
    return store.emplace(text).first->c_str();
}

// ---- script globals ----

int ResolveGlobal(lua_State* L)
{
    const char* key = (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) ? lua_tolstring(L, 2, nullptr)
                                                                                          : nullptr;
    if (key != nullptr) {
        // Any name starting with 'E' becomes a closure, even when no such event exists;
        // CallEventFromScript checks that when it is called. Such names therefore never reach the
        // bindables.
        if (key[0] == 'E') {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 2);
            lua_pushcclosure(L, &CallEventFromScript, 1);
            lua_pushvalue(L, -1);
            lua_insert(L, -3);     // closure, key, closure
            // The raw store skips metamethods and caches the closure, so the next read of this
            // name finds it directly in the table. One closure stays on the stack as the result.
            lua_rawset(L, 1);      // globals[key] = closure
            return 1;
        }
        if (key[0] == 'M') {
            // An 'M' name without a sendable record falls through to the bindables instead of
            // failing.
            const ScriptMessageRecord* record = FindScriptMessageRecord(UCrc32::HashString(key));
            if (record != nullptr && record->send != nullptr) {
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 2);
                lua_pushcclosure(L, record->send, 1);
                lua_pushvalue(L, -1);
                lua_insert(L, -3);
                lua_rawset(L, 1);
                return 1;
            }
        }
    }
    // The bindables look at the name on top of the stack.
    lua_pushvalue(L, 2);
    const int top = lua_gettop(L);
    const int n = ILuaBindable::ResolveAny(L);
    if (n > 0)
        return n;
    // Drops the copied name and anything a bindable left above it, so nil is the single result.
    lua_settop(L, top - 1);
    lua_pushnil(L);
    return 1;
}

namespace {

// The record of a script-posted event and the texts its text fields point at, in one static object
// so that a text's distance from its field fits the record's 32-bit text offset. Texts are kept
// for the process (identical texts share one copy): an event that keeps a text pointer instead of
// copying the text can fire long after the script string is gone.
struct ScriptEventArena {
    // A field starts at offset 260 at the latest, so even an 8-byte value written there ends at
    // 268, the size of the array.
    uint8_t record[4 + 256 + 8]; // 8 spare bytes: a conversion writes its whole value before its size is checked
    char texts[64 * 1024];
    uint32_t textsUsed = 0;
    std::unordered_map<std::string, uint32_t> index;

    const char* Keep(const char* text)
    {
        // The index stores offsets into texts, so an identical text is found again and takes no
        // new space.
        if (auto it = index.find(text); it != index.end())
            return texts + it->second;
        const size_t length = std::strlen(text);
        // The closing zero must fit too. A null result makes ConvertEventField return 0, and the
        // whole event is then dropped.
        if (textsUsed + length + 1 > sizeof texts)
            return nullptr;
        std::memcpy(texts + textsUsed, text, length + 1);
        index.emplace(text, textsUsed);
        const char* copy = texts + textsUsed;
        textsUsed += uint32_t(length + 1);
        return copy;
    }
};

ScriptEventArena& Arena()
{
    static ScriptEventArena arena;
    return arena;
}

template <class T>
void Put(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// Writes script argument `arg` into the field at `at` by its type; the bytes written, or 0 when the
// type cannot come from a script (or a text cannot be kept).
uint32_t ConvertEventField(lua_State* L, int arg, uint32_t type, uint8_t* at)
{
    switch (type) {
    case EventSys::kFieldUInt32:
    // Numbers pass through a 32-bit float, so whole values above 2^24 may be rounded: 16777217
    // arrives as 16777216. Negative values keep their bits, so -1 is stored as 0xFFFFFFFF.
    case EventSys::kFieldInt32: Put(at, ToLow32(L, arg)); return 4;
    case EventSys::kFieldUInt16:
    // Larger values wrap instead of saturating: 70000 is stored as 4464.
    case EventSys::kFieldInt16: Put(at, uint16_t(ToLow32(L, arg))); return 2;
    case EventSys::kFieldUInt8:
    case EventSys::kFieldInt8: Put(at, uint8_t(ToLow32(L, arg))); return 1;
    case EventSys::kFieldInt64A:
    case EventSys::kFieldInt64B: Put(at, TruncateToInt64(ToFloat(L, arg))); return 8;
    case EventSys::kFieldDouble: Put(at, double(ToFloat(L, arg))); return 8;
    case EventSys::kFieldFloat: Put(at, ToFloat(L, arg)); return 4;
    case EventSys::kFieldNameKey: Put(at, UCrc32::HashString(lua_tolstring(L, arg, nullptr))); return 4;
    case EventSys::kFieldKey64: Put(at, HashedName64(lua_tolstring(L, arg, nullptr))); return 8;
    case EventSys::kFieldText: {
        const char* text = lua_tolstring(L, arg, nullptr);
        int32_t offset = 0;
        if (text != nullptr) {
            const char* kept = Arena().Keep(text);
            if (kept == nullptr)
                return 0;
            // The offset counts from the field itself, not from the record's start. For a field at
            // byte 4 and the first kept text, which begins at byte 268 of the arena, it is 264. An
            // argument that gives no text leaves it 0.
            offset = int32_t(kept - reinterpret_cast<const char*>(at));
        }
        Put(at, offset);
        return 4;
    }
    default: return 0;
    }
}

} // namespace

// Receives the event name as the closure's upvalue and the fields as arguments in descriptor
// order. Every failed check returns without creating the event, and the script gets no result
// either way.
int CallEventFromScript(lua_State* L)
{
    const char* name = lua_tolstring(L, lua_upvalueindex(1), nullptr);
    if (name == nullptr || name[0] != 'E')
        return 0;
    const uint32_t key = UCrc32::HashString(name);
    const EventSys::EventTypeDescriptor* d = EventSys::FindEventType(key);
    if (d == nullptr || d->create == nullptr || (d->kind & EventSys::kEventScriptCreatable) == 0)
        return 0;
    // The argument count must match exactly; a missing or extra argument drops the event.
    if (uint32_t(lua_gettop(L)) != d->fieldCount || d->recordSize > 4 + 256)
        return 0;
    ScriptEventArena& arena = Arena();
    // The record is reused by every call, so it is cleared to keep bytes of the previous event out
    // of this one.
    std::memset(arena.record, 0, sizeof arena.record);
    Put(arena.record, key);
    uint32_t at = 4;
    for (uint32_t i = 0; i < d->fieldCount; ++i) {
        const EventSys::EventFieldDescriptor& f = d->fields[i];
        if (at + f.size > 4 + 256)
            return 0;
        // The write happens before its size is known, which is why the record has spare bytes; a
        // value wider than its field then rejects the event.
        const uint32_t written = ConvertEventField(L, int(i) + 1, f.typeKey, arena.record + at);
        if (written == 0 || written > f.size)
            return 0;
        // Advances by the declared size rather than the bytes written, so a 1-byte value in a
        // 4-byte field leaves three zero bytes and the next field still starts in the right place.
        at += f.size;
    }
    EventSys::DynamicData context{};
    d->create(arena.record, &context);
    return 0;
}

} // namespace GameCore::Lua
