#pragma once
// The script runtime: the one Lua 5.1 state every mission and gameplay script runs in. The state
// lives on a private fixed heap (LuaHeap) with Lua's collector stopped; when the heap fills up, the
// outermost EndDispatch restores the whole heap to the snapshot taken at the end of construction,
// after the gameplay instances have packed their state tables. The runtime also owns the post
// office that carries typed messages into scripts.
#include "game/script/LuaHeap.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace GameCore::Lua {

class PostOffice;
class LuaAttributes;

class IRuntime {
public:
    virtual ~IRuntime() = default;
    // RunBuffer with the text, its length and the text itself as chunk name.
    virtual int DoString(const char* text) = 0;
    // Loads the chunk and calls it protected, with no arguments and all results kept; reports a
    // failure (ReportError) and returns Lua's status (0 success).
    virtual int RunBuffer(const char* buffer, size_t length, const char* chunkName) = 0;
    virtual lua_State* GetState() = 0;
    virtual void BeginDispatch() = 0;
    // Ends one delivery; when none is left running and the heap is full, resets the script heap.
    virtual void EndDispatch() = 0;
};

class Runtime final : public IRuntime {
public:
    explicit Runtime(IPolicy& policy);
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    int DoString(const char* text) override;
    int RunBuffer(const char* buffer, size_t length, const char* chunkName) override;
    lua_State* GetState() override { return mState; }
    void BeginDispatch() override { ++mDispatchDepth; }
    void EndDispatch() override;

    // Saves the gameplay instances' script states, unloads the handlers' code and restores the heap.
    // Refused (false) while deliveries run, while a script function is executing (the reset would
    // pull the running call's memory away; it comes at a later EndDispatch), or without a snapshot.
    bool ResetScriptHeap();

    int32_t DispatchDepth() const { return mDispatchDepth; }
    PostOffice* GetPostOffice() const { return mPostOffice.get(); }
    LuaHeap& Heap() { return *mHeap; }
    uint32_t ResetCount() const { return mResetCount; }

    // The placeholders that stand behind the "RaceStatus" and "MissionStatus" proxies.
    static void* RaceStatusPlaceholder();
    static void* MissionStatusPlaceholder();

    // Passes a failed status's message to the script global "_ALERT", or to standard error when it
    // is not a function.
    static void ReportError(lua_State* L, int status);

private:
    void CreateState();

    lua_State* mState = nullptr;
    int32_t mDispatchDepth = 0;
    uint32_t mResetCount = 0;
    std::unique_ptr<LuaHeap> mHeap;
    std::unique_ptr<PostOffice> mPostOffice;
    std::unique_ptr<LuaAttributes> mAttributes;
};

} // namespace GameCore::Lua
