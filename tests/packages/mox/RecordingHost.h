/*
 * Redirects the runtime's global callback table to one live test object. The constructor copies
 * the current table aside, publishes the object through a static pointer and then fills the table
 * with functions that reach the object through that pointer. What they see goes into three
 * separate logs (assertions, other calls, debug lines) and a map of live blocks. A Take method
 * empties its log as it hands it over, so a test reads what happened between two takes. The
 * destructor reports assertions left in the log, puts the old table back and frees the remaining
 * blocks.
 */
#pragma once
// A host callback table for tests: every one of the 55 members is filled with a function that
// records what it was asked. Host allocations are counted (and checked: a free of a block the
// host never gave out, or a sized free with the wrong size, fails the test), assertion reports
// are kept, and an assertion that the test did not take with TakeAsserts fails the test when
// the host goes out of scope. Install one per test; the previous table comes back afterwards.
#include "packages/mox/player/MoxFuncs.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace moxtest {

// Have one instance alive at a time. The destructor sets sCurrent to null instead of bringing back
// an earlier instance, so after an inner host ends, an outer host's functions would have no object
// to reach.
class RecordingHost {
public:
    RecordingHost()
    {
        // A copy of the whole table by value, so the destructor can put back every member with one
        // assignment.
        mSaved = gMoxFuncs;
        // Set before Install, because the installed functions dereference this pointer as soon as
        // the runtime calls one of them.
        sCurrent = this;
        Install();
    }
    ~RecordingHost()
    {
        // One failure per report still in the log. TakeAsserts empties the log, so reports that a
        // test has taken do not show up here.
        for (const std::string& a : mAsserts)
            ADD_FAILURE() << "unexpected assertion: " << a;
        gMoxFuncs = mSaved;
        sCurrent = nullptr;
        // Blocks still live are released without a failure; a test that wants to prove there is no
        // leak has to check LiveBlocks itself. Their addresses are invalid from here on, so
        // runtime objects made from them must no longer be used.
        for (auto& [block, size] : mBlocks)
            std::free(block);
    }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // Valid between construction and destruction of a host; there is no null check.
    static RecordingHost& Current() { return *sCurrent; }

    // Every member set to its recording function.
    void Install()
    {
        // The table holds plain function pointers, so the lambdas cannot capture `this`. They go
        // through Current() instead.
        MoxFuncsT& f = gMoxFuncs;
        f.pfnMemAlloc = [](uint32_t size) -> void* { return Current().Alloc(size); };
        f.pfnMemFree = [](void* block) { Current().Free(block, false, 0); };
        f.pfnMemFreeSize = [](void* block, uint32_t size) { Current().Free(block, true, size); };
        // A null expression becomes "(null)", since building a std::string from a null pointer is
        // undefined. The other two arguments are dropped, so a test matches on the expression text
        // alone.
        f.pfnAssert = [](const char* e, const char*, int32_t) { Current().mAsserts.push_back(e ? e : "(null)"); };
        // The colour is logged in decimal: 0x336699 appears as "SetBackgroundColour 3368601".
        f.pfnSetBackgroundColour = [](uint32_t c) { Current().Call("SetBackgroundColour " + std::to_string(c)); };
        // Goes to the debug line log, so this output does not appear among the results of
        // TakeCalls.
        f.pfnDebugPrint = &DebugPrint;
        f.pfnDebugAddSavedInput = [](const void*, int32_t n) { Current().Call("DebugAddSavedInput " + std::to_string(n)); };
        // Here and in the other entries that append a text argument, the argument must not be
        // null, because it is added straight to a std::string.
        f.pfnDebugSetScreenGrabPending = [](const char* s) { Current().Call(std::string("DebugSetScreenGrabPending ") + s); };
        f.pfnLoadAnimation = [](const char* s, MoxFile*) { Current().Call(std::string("LoadAnimation ") + s); };
        f.pfnFreeAnimation = [](uintptr_t) { Current().Call("FreeAnimation"); };
        f.pfnFreeConstantTable = [](void*) { Current().Call("FreeConstantTable"); };
        f.pfnOnFileLoaded = [](const char* a, const char* b) { Current().Call(std::string("OnFileLoaded ") + a + " " + b); };
        f.pfnCommand = [](const char* a, const char* b) { Current().Call(std::string("Command ") + a + " " + b); };
        // The entries that would hand out a value or a handle log the call and return null, so a
        // test that needs a real object has to replace the entry after construction.
        f.pfnLoadVariables = [](const char* u) -> MoxValue* { Current().Call(std::string("LoadVariables ") + u); return nullptr; };
        f.pfnLoadVariablesNULL = []() -> MoxValue* { Current().Call("LoadVariablesNULL"); return nullptr; };
        f.pfnSetExternVariable = [](const char* a, const char* b) { Current().Call(std::string("SetExternVariable ") + a + " " + b); };
        f.pfnGetExternVariable = [](const char* a) -> MoxValue* { Current().Call(std::string("GetExternVariable ") + a); return nullptr; };
        f.pfnSendVariables = [](const char* u, const char*, const char*, const char*, int32_t) { Current().Call(std::string("SendVariables ") + u); };
        f.pfnAllocateString = [](const MoxLayoutRequest*) -> void* { Current().Call("AllocateString"); return nullptr; };
        f.pfnDeallocateString = [](void*, int32_t) { Current().Call("DeallocateString"); };
        f.pfnDrawString = [](void*, const MoxDrawState*) { Current().Call("DrawString"); };
        f.pfnLoadSound = [](uintptr_t, int32_t, const char*) -> void* { Current().Call("LoadSound"); return nullptr; };
        f.pfnFreeSound = [](void*) { Current().Call("FreeSound"); };
        f.pfnStartSound = [](void*, const char*) { Current().Call("StartSound"); };
        f.pfnStartSoundStream = []() { Current().Call("StartSoundStream"); };
        f.pfnLoadTexture = [](uintptr_t, int32_t) -> void* { Current().Call("LoadTexture"); return nullptr; };
        f.pfnFreeTexture = [](void*) { Current().Call("FreeTexture"); };
        f.pfnBindTexture = [](uintptr_t, int32_t, void*) { Current().Call("BindTexture"); };
        f.pfnLoadRenderingUnit = [](uintptr_t, int32_t) -> void* { Current().Call("LoadRenderingUnit"); return nullptr; };
        f.pfnFreeRenderingUnit = [](void*) { Current().Call("FreeRenderingUnit"); };
        f.pfnRenderItemDone = [](const MoxDrawState*) { Current().Call("RenderItemDone"); };
        f.pfnSetColourTransform = [](const MoxColourTransform*) { Current().Call("SetColourTransform"); };
        f.pfnDrawRenderingUnit = [](void*, const MoxDrawState*) { Current().Call("DrawRenderingUnit"); };
        f.pfnCustomControlRender = [](const char*, const char*, void*, const char*, const MoxDrawState*) { Current().Call("CustomControlRender"); };
        // Answers 1, unlike the null, false and zero answers around it, so geometry counts as
        // enabled unless a test replaces the entry.
        f.pfnIsGeometryEnabled = [](uint32_t) -> int32_t { Current().Call("IsGeometryEnabled"); return 1; };
        f.pfnCreateCustomControlZid = [](uint32_t, const char*, MoxValue*, uintptr_t, int32_t) -> void* { Current().Call("CreateCustomControlZid"); return nullptr; };
        f.pfnReleaseRenderData = [](void*) { Current().Call("ReleaseRenderData"); };
        f.pfnDrawGeometry = [](void*, void*, const MoxDrawState*) { Current().Call("DrawGeometry"); };
        f.pfnOnValueDestroyed = [](MoxValue*) { Current().Call("OnValueDestroyed"); };
        f.pfnPointHitTest = [](float, float, MoxValue*) -> bool { Current().Call("PointHitTest"); return false; };
        f.pfnGetDateTime = [](MoxDateTime*, int32_t) { Current().Call("GetDateTime"); };
        f.pfnGetBytesTotal = [](uintptr_t, uintptr_t) -> int32_t { Current().Call("GetBytesTotal"); return 0; };
        f.pfnGetBytesLoaded = [](uintptr_t, uintptr_t) -> int32_t { Current().Call("GetBytesLoaded"); return 0; };
        f.pfnUndefinedReference = [](const char* s) { Current().Call(std::string("UndefinedReference ") + s); };
        // The stage is a fixed 640 by 480.
        f.pfnGetStageHeight = []() -> float { Current().Call("GetStageHeight"); return 480.0f; };
        f.pfnGetStageWidth = []() -> float { Current().Call("GetStageWidth"); return 640.0f; };
        f.pfnCustomSavedInputHandler = [](const void*, int32_t) { Current().Call("CustomSavedInputHandler"); };
        f.pfnDebugNotify = [](int32_t, const char*) { Current().Call("DebugNotify"); };
        f.pfnExternalReferenceNotify = [](uint32_t, uint32_t, const char*, const char*) { Current().Call("ExternalReferenceNotify"); };
        f.pfnPushRenderFlags = [](const char* s) { Current().Call(std::string("PushRenderFlags ") + s); };
        f.pfnPopRenderFlags = [](const char* s) { Current().Call(std::string("PopRenderFlags ") + s); };
        f.pfnFileOpen = [](const char* p) -> void* { Current().Call(std::string("FileOpen ") + p); return nullptr; };
        f.pfnFileWrite = [](void*, uint32_t, const void*, uint32_t) { Current().Call("FileWrite"); };
        f.pfnFileClose = [](void*) { Current().Call("FileClose"); };
        // The clock stands still at 0, so results do not depend on when the test runs.
        f.pfnGetCurrentTime = []() -> uint32_t { Current().Call("GetCurrentTime"); return 0; };
    }

    // Assertion reports since the last take, in order; taking them marks them expected.
    std::vector<std::string> TakeAsserts()
    {
        std::vector<std::string> out;
        // The swap leaves mAsserts empty, which is what keeps the destructor from reporting these
        // entries again.
        out.swap(mAsserts);
        return out;
    }
    // Host calls other than memory and assertions ("Command a b", ...), in order.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> out;
        out.swap(mCalls);
        return out;
    }
    // Formatted debug output since the last take, in order. Lines that nobody takes do not fail
    // the test.
    std::vector<std::string> TakeDebugLines()
    {
        std::vector<std::string> out;
        out.swap(mDebugLines);
        return out;
    }

    size_t LiveBlocks() const { return mBlocks.size(); }
    // Adds up the sizes as requested. A block of size 0 adds nothing here but still counts as one
    // in LiveBlocks.
    size_t LiveBytes() const
    {
        size_t total = 0;
        for (auto& [block, size] : mBlocks)
            total += size;
        return total;
    }
    // The three call counters run from construction and are not reset, so a test compares the
    // values before and after a step.
    size_t AllocCalls() const { return mAllocCalls; }
    size_t FreeCalls() const { return mFreeCalls; }         // pfnMemFree
    size_t FreeSizeCalls() const { return mFreeSizeCalls; } // pfnMemFreeSize
    // Matches the start address of a live block; a pointer into the middle of one gives false. The
    // cast is there because the map's key type is a non-const pointer.
    bool Owns(const void* block) const { return mBlocks.count(const_cast<void*>(block)) != 0; }
    uint32_t LastAllocSize() const { return mLastAllocSize; }

private:
    void* Alloc(uint32_t size)
    {
        ++mAllocCalls;
        mLastAllocSize = size;
        // malloc(0) may return null, so a request for 0 bytes takes 1. The map still records 0,
        // and a later sized free with 0 therefore matches.
        void* block = std::malloc(size ? size : 1);
        mBlocks[block] = size;
        return block;
    }
    void Free(void* block, bool sized, uint32_t size)
    {
        // The conditional picks which counter to increment. It runs before the null check, so
        // freeing null is counted too.
        ++(sized ? mFreeSizeCalls : mFreeCalls);
        if (!block)
            return;
        auto it = mBlocks.find(block);
        // An unknown address is reported but not passed to std::free, which would be undefined. A
        // second free of one block ends here as well, because the first free erased its entry.
        if (it == mBlocks.end()) {
            ADD_FAILURE() << "host free of a block the host never gave out";
            return;
        }
        // A wrong size is reported and the block is still released. With 24 bytes allocated and 16
        // given, the test gets one failure and no leftover block.
        if (sized && it->second != size)
            ADD_FAILURE() << "sized free with " << size << " bytes of a block of " << it->second;
        std::free(block);
        mBlocks.erase(it);
    }
    void Call(std::string text) { mCalls.push_back(std::move(text)); }
    static void DebugPrint(const char* format, ...)
    {
        // Longer output is cut to 8191 characters plus the terminator, which vsnprintf writes
        // itself.
        char line[8192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        Current().mDebugLines.push_back(line);
    }

    // An inline static, so several source files can include this header and still share one
    // pointer.
    static inline RecordingHost* sCurrent = nullptr;
    MoxFuncsT mSaved{};
    // Block address to requested size, for blocks handed out and not yet freed.
    std::map<void*, uint32_t> mBlocks;
    std::vector<std::string> mAsserts;
    std::vector<std::string> mCalls;
    std::vector<std::string> mDebugLines;
    size_t mAllocCalls = 0, mFreeCalls = 0, mFreeSizeCalls = 0;
    uint32_t mLastAllocSize = 0;
};

} // namespace moxtest
