/*
 * Turns a handler record's bytecode into a global Lua function and calls it. GetChunk finds the
 * bytes in the record, Load unpacks them if needed and runs them once so that they define the
 * function, and Invoke loads on demand and calls it by the name FunctionName builds from the key.
 * mLoaded ties these together: it says that the chunk has run in the present Lua state, so it must
 * be cleared whenever that state's contents are thrown away.
 */
#include "game/gameplay/instances/GHandler.h"

#include "game/core/compress/bCompression.h"
#include "game/core/debug/bDebug.h"
#include "game/core/memory/bMalloc.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/script/Runtime.h"

#include <cstdio>

namespace {

// The Lua state of the runtime the activities use, or null.
lua_State* HandlerLuaState()
{
    GameCore::Lua::IRuntime* runtime = GActivity::Host().GetScriptRuntime();
    return runtime != nullptr ? runtime->GetState() : nullptr;
}

} // namespace

GHandler::~GHandler()
{
    // A handler that is not loaded leaves Lua alone, so destroying it after UnloadAll does not
    // touch a rebuilt heap. With no state or no record name just the flag is cleared.
    if (mLoaded != 0) {
        const char* name = GetRecordName();
        lua_State* L = HandlerLuaState();
        if (L != nullptr && name[0] != '\0') {
            lua_pushnil(L);
            lua_setfield(L, LUA_GLOBALSINDEX, name);
        }
        mLoaded = 0;
    }
}

// Key 0x1A2B gives "h_00001A2B", ten characters and the terminator. Invoke looks the global up by
// exactly this text.
void GHandler::FunctionName(char* out, size_t size) const { std::snprintf(out, size, "h_%08X", GetKey()); }

uint32_t GHandler::GetMessageType() const { return GetRecord().GetU32(GActivityKeys::kMessageType); }

uint32_t GHandler::GetStateRef() const { return GetRecord().GetU32(GActivityKeys::kStateRef); }

uint32_t GHandler::GetHandlerOwner() const { return GetRecord().GetU32(GActivityKeys::kHandlerOwner); }

const char* GHandler::GetRecordName() const { return GetRecord().GetRecordName(); }

// The pointer leads into the record's own data: the caller must not free it or use it after the
// record goes. Every failure leaves the size at 0.
const uint8_t* GHandler::GetChunk(uint32_t* size) const
{
    *size = 0;
    const Attrib::Gen::gameplay& record = GetRecord();
    if (record.GetCollection() == nullptr)
        return nullptr;
    const Attrib::Attribute attribute = record.Get(GActivityKeys::kBytecode);
    const uint32_t length = attribute.IsValid() ? attribute.GetLength() : 0;
    const void* bytes = length != 0 ? attribute.GetElementPointer(0) : nullptr;
    if (bytes == nullptr)
        return nullptr;
    *size = length;
    return static_cast<const uint8_t*>(bytes);
}

bool GHandler::Load(GameCore::Lua::IRuntime* runtime)
{
    if (mLoaded != 0)
        return true;
    if (runtime == nullptr || runtime->GetState() == nullptr)
        return false;
    uint32_t size = 0;
    const uint8_t* chunk = GetChunk(&size);
    if (chunk == nullptr || size == 0)
        return false;

    const uint8_t* bytes = chunk;
    size_t length = size;
    uint8_t stackBuffer[kStackChunkBytes];
    uint8_t* heapBuffer = nullptr;
    bCompressedHeader header{};
    // If either test fails, the bytes are taken as a plain chunk and run straight from the record
    // without a copy.
    if (bIsValidCompressedBlock(chunk, size) && bReadCompressedHeader(chunk, size, header)) {
        // The claimed size is checked before any memory is requested. A claim of 4096 bytes fits
        // the stack buffer, 4097 goes to the heap, and 0 or more than 1 MiB is refused.
        if (header.unpackedSize == 0 || header.unpackedSize > kMaxChunkBytes) {
            char text[96];
            std::snprintf(text, sizeof text, "Handler h_%08X: packed chunk claims %u bytes; not loaded\n", GetKey(),
                          header.unpackedSize);
            bDebugOutput(1, text);
            return false;
        }
        uint8_t* destination = stackBuffer;
        if (header.unpackedSize > kStackChunkBytes) {
            heapBuffer = static_cast<uint8_t*>(bMallocCore(header.unpackedSize, "Lua bytecode decompression buffer", 0, 0));
            if (heapBuffer == nullptr)
                return false;
            destination = heapBuffer;
        }
        const uint32_t unpacked = bDecompress(chunk, size, destination, header.unpackedSize);
        if (unpacked == 0) {
            if (heapBuffer != nullptr)
                bFree(heapBuffer);
            char text[80];
            std::snprintf(text, sizeof text, "Handler h_%08X: packed chunk is malformed; not loaded\n", GetKey());
            bDebugOutput(1, text);
            return false;
        }
        bytes = destination;
        length = unpacked;
    }

    lua_State* L = runtime->GetState();
    // Restoring this height after the run drops whatever the chunk or a failure left on the stack,
    // so Load is neutral for its caller.
    const int top = lua_gettop(L);
    const int status = runtime->RunBuffer(reinterpret_cast<const char*>(bytes), length, "Handler");
    lua_settop(L, top);
    // Freed only now, since `bytes` may point into this buffer during the run, and before the
    // status test, so that success and failure both release it.
    if (heapBuffer != nullptr)
        bFree(heapBuffer);
    if (status != 0) {
        // The runtime has reported Lua's message; say which handler stays unloaded.
        char text[80];
        std::snprintf(text, sizeof text, "Handler h_%08X: chunk refused (status %d); not loaded\n", GetKey(), status);
        bDebugOutput(1, text);
        std::fputs(text, stderr);
        return false;
    }
    mLoaded = 1;
    return true;
}

void GHandler::Invoke(GameCore::Lua::IRuntime* runtime, int userdataIndex, int messageIndex, int tableIndex)
{
    if (runtime == nullptr || runtime->GetState() == nullptr)
        return;
    lua_State* L = runtime->GetState();
    char name[16];
    FunctionName(name, sizeof name);
    // The result is not needed: if no global of this name exists, nil is pushed and lua_pcall
    // returns an error status, which is reported instead of raised.
    Load(runtime);
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    // The three indexes must be absolute. A relative -1 would name the function just pushed, and
    // each further push would shift its meaning again.
    lua_pushvalue(L, userdataIndex);
    lua_pushvalue(L, messageIndex);
    lua_pushvalue(L, tableIndex);
    const int status = lua_pcall(L, 3, 0, 0);
    GameCore::Lua::Runtime::ReportError(L, status);
    // Also removes the error message that a failed lua_pcall leaves behind.
    lua_settop(L, top);
}

// Changes flags only and makes no Lua call.
void GHandler::UnloadAll()
{
    for (GInstanceIterator<GHandler> it; it.IsValid(); it.Advance())
        it->Unload();
}
