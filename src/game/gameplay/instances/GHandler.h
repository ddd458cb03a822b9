#pragma once
// The runtime instance of a message-handler record: one compiled Lua chunk that defines the global
// function h_XXXXXXXX(instance, message, table) (the handler's collection key in 8 upper-case
// hexadecimal digits), called for messages of one type while its activity is in its state.
//
// Record data: "bytecode" (an array of bytes: a compressed block of the core library's format or
// the chunk itself), "MessageType" (the name hash of the typed message it answers), "stateref"
// (the state in which it applies), "handler_owner" (the activity, or an ancestor of activities,
// to which it applies) and "RecordName" (the global its chunk defines, cleared on destruction).
#include "game/gameplay/instances/GState.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>

namespace GameCore::Lua {
class IRuntime;
class Message;
} // namespace GameCore::Lua

class GHandler : public GRuntimeInstance {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kHandler;
    static constexpr const char* kTemplateName = "messagehandler";
    // Unpacked chunks up to this size use a buffer on the stack.
    static constexpr uint32_t kStackChunkBytes = 4096;
    // The largest unpacked chunk accepted (a header claiming more is refused).
    static constexpr uint32_t kMaxChunkBytes = 1u << 20;

    explicit GHandler(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
    // When loaded, sets the global named by the record name to nil.
    ~GHandler() override;
    int GetType() const override { return kTypeCode; }

    // Loads the chunk once through the runtime (chunk name "Handler"): nothing when loaded or when
    // the chunk is absent or empty. A chunk that fails stays unloaded (the runtime reports it) and
    // is tried again at the next call. True when loaded afterwards.
    bool Load(GameCore::Lua::IRuntime* runtime);
    // Calls h_XXXXXXXX with copies of the three values at the stack indexes given (the instance
    // userdata, the message and the activity's table), no results. Loads first.
    void Invoke(GameCore::Lua::IRuntime* runtime, int userdataIndex, int messageIndex, int tableIndex);
    // Clears loaded (the script heap is being rebuilt; the chunk loads again at the next call).
    void Unload() { mLoaded = 0; }
    bool IsLoaded() const { return mLoaded != 0; }

    // "h_%08X" of the collection key into `out` (at least 11 bytes).
    void FunctionName(char* out, size_t size) const;
    uint32_t GetMessageType() const;
    uint32_t GetStateRef() const;
    uint32_t GetHandlerOwner() const;
    const char* GetRecordName() const;
    // The chunk bytes as the record holds them (null, 0 when absent).
    const uint8_t* GetChunk(uint32_t* size) const;

    // Unloads every handler on the ring.
    static void UnloadAll();

private:
    uint8_t mLoaded = 0;
};
