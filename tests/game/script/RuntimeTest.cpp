/*
 * Checks the script heap by itself and then the Lua runtime that works on it. The heap tests
 * choose a size and a reserve through a GPolicy and follow addresses, use and overflow through
 * reuse, failure, snapshot and restore. The runtime tests run scripts with a recording gameplay
 * object installed, which notes the calls they make. The two meet in the reset: a heap that is
 * full makes the runtime return to its start-up state, but only when the outermost dispatch ends
 * and no script function is running.
 */
#include "ScriptTestSupport.h"

#include "game/script/LuaHeap.h"
#include "game/script/Runtime.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace scripttest;
using GameCore::GPolicy;
using GameCore::Lua::LuaHeap;
using GameCore::Lua::Runtime;

namespace {

// A policy over the game's one whose overflow allocation can be made to fail.
struct FailingPolicy : GPolicy {
    using GPolicy::GPolicy;
    // Off at first, so a test can fill the heap normally and then make the next overflow fail.
    bool failOverflow = false;
    void* AllocOverflow(size_t size) override { return failOverflow ? nullptr : GPolicy::AllocOverflow(size); }
};

TEST(LuaHeap, SizeClassesServeOnlyTheirOwnClass)
{
    GPolicy policy(0x1000, 0x100);
    LuaHeap heap(policy);
    void* b120 = heap.Alloc(120);
    void* b121 = heap.Alloc(121);
    heap.Free(b120, 120);
    heap.Free(b121, 121);
    // Taken after both frees, and unchanged when the blocks are handed out again: the figure
    // follows how far the heap has been cut, not how many bytes are live.
    const size_t used = heap.Used();
    // Classes are eight bytes wide and sizes round up: 113 and 120 both give class 15, while 121
    // gives 16. A freed block may therefore serve any size of its class.
    EXPECT_EQ(heap.Alloc(113), b120) << "class 15 holds 113..120";
    EXPECT_EQ(heap.Alloc(128), b121) << "class 16 (121..128) lives in the map";
    EXPECT_EQ(heap.Used(), used);
    void* fresh = heap.Alloc(112); // class 14: nothing freed there
    // The new block starts 128 bytes after b121, which shows that the request for 121 took the
    // full width of its class.
    EXPECT_EQ(static_cast<uint8_t*>(fresh), static_cast<uint8_t*>(b121) + 128);
}

TEST(LuaHeap, ZeroBytesTakeTheBumpPositionWithoutSpace)
{
    GPolicy policy(0x1000, 0x100);
    LuaHeap heap(policy);
    heap.Alloc(8);
    void* zero = heap.Alloc(0);
    EXPECT_TRUE(heap.Contains(zero));
    EXPECT_EQ(heap.Used(), 8u);
    // The next real block gets the same address, so a zero-byte block owns no memory and must not
    // be written to.
    EXPECT_EQ(heap.Alloc(8), zero);
}

TEST(LuaHeap, ExactRemainderOverflowsOneByteLessFits)
{
    GPolicy policy(0x1000, 0x100);
    LuaHeap fits(policy);
    fits.Alloc(0x800);
    // After the first block 0x800 bytes are left, and a request must be smaller than that to fit:
    // 0x7FF stays inside, while 0x800 in the second heap goes to the overflow.
    void* b = fits.Alloc(0x800 - 1);
    EXPECT_TRUE(fits.Contains(b));
    EXPECT_EQ(fits.OverflowCount(), 0u);
    EXPECT_TRUE(fits.IsFull()) << "past the reserve";

    LuaHeap over(policy);
    over.Alloc(0x800);
    void* o = over.Alloc(0x800);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(over.Contains(o));
    EXPECT_EQ(over.OverflowCount(), 1u);
    // Half of this heap is still free, far more than the reserve of 0x100, so the overflow alone
    // makes it count as full.
    EXPECT_TRUE(over.IsFull());
    over.Free(o, 0x800);
    EXPECT_EQ(over.OverflowCount(), 0u);
}

TEST(LuaHeap, FullOnceTheReserveIsCrossed)
{
    GPolicy policy(0x1000, 0x400);
    LuaHeap heap(policy);
    // 0x1000 less 0xC00 leaves 0x400, equal to the reserve, which is still allowed; a single byte
    // more crosses it.
    heap.Alloc(0xC00);
    EXPECT_FALSE(heap.IsFull()) << "exactly the reserve left";
    heap.Alloc(1);
    EXPECT_TRUE(heap.IsFull());
}

TEST(LuaHeap, FailedReallocKeepsTheOldBlock)
{
    FailingPolicy policy(0x100, 0x10);
    LuaHeap heap(policy);
    auto* block = static_cast<char*>(heap.Alloc(16));
    std::memcpy(block, "fifteen chars..", 16);
    // 16 + 224 bytes of 256 are taken, so growing the block to 64 can succeed only through the
    // overflow.
    heap.Alloc(0x100 - 32); // the block is now nearly used up
    policy.failOverflow = true;
    // Lua counts on this: when its allocator returns null for a larger size, the old block must
    // still be valid and unchanged.
    EXPECT_EQ(heap.Realloc(block, 16, 64), nullptr);
    EXPECT_STREQ(block, "fifteen chars..");
    // The old block is still owned: freeing and reusing it works.
    heap.Free(block, 16);
    EXPECT_EQ(heap.Alloc(16), block);
}

TEST(LuaHeap, ReallocMovesContentAndFreesToZero)
{
    GPolicy policy(0x1000, 0x100);
    LuaHeap heap(policy);
    // A null block of size 0 makes this a plain allocation, and the new size 0 further down makes
    // it a free that returns null. Lua sends all its memory requests through one function of this
    // kind.
    auto* a = static_cast<char*>(heap.Realloc(nullptr, 0, 10));
    std::memcpy(a, "123456789", 10);
    auto* b = static_cast<char*>(heap.Realloc(a, 10, 40));
    EXPECT_STREQ(b, "123456789");
    EXPECT_EQ(heap.Realloc(b, 40, 0), nullptr);
    // Getting b again shows that the resize to zero really put the block on its free list.
    EXPECT_EQ(heap.Alloc(40), b);
}

TEST(LuaHeap, RestoreReturnsToTheSnapshotAndReturnsOverflow)
{
    for (size_t size : {size_t(0x1000), size_t(0x180)}) { // scratch in the free tail; scratch allocated
        GPolicy policy(size, 0x40);
        LuaHeap heap(policy);
        auto* kept = static_cast<uint8_t*>(heap.Alloc(0x80));
        std::memset(kept, 0x5A, 0x80);
        ASSERT_TRUE(heap.Snapshot());
        EXPECT_TRUE(heap.SnapshotCompressed());
        std::memset(kept, 0, 0x80);
        // A request for the whole heap size cannot fit beside the kept block, so it lands outside.
        // The test never frees it: giving it back is up to Restore.
        heap.Alloc(size); // overflows
        heap.Free(heap.Alloc(24), 24);
        EXPECT_TRUE(heap.IsFull());
        // Restoring brings back contents as well as positions: the bytes zeroed above are 0x5A
        // again, and use returns to 0x80.
        ASSERT_TRUE(heap.Restore());
        EXPECT_EQ(heap.Used(), 0x80u);
        EXPECT_EQ(heap.OverflowCount(), 0u);
        EXPECT_FALSE(heap.IsFull());
        for (int i = 0; i < 0x80; ++i)
            ASSERT_EQ(kept[i], 0x5A);
        EXPECT_EQ(heap.Alloc(24), kept + 0x80) << "free lists emptied";
    }
}

TEST(LuaHeap, NoSnapshotWhileBlocksLiveOutside)
{
    GPolicy policy(0x100, 0x10);
    LuaHeap heap(policy);
    // 0x200 bytes cannot fit in a heap of 0x100, so this block lives outside, where no snapshot of
    // the heap could bring it back. With no snapshot taken, Restore reports false too.
    heap.Alloc(0x200);
    EXPECT_FALSE(heap.Snapshot());
    EXPECT_FALSE(heap.Restore());
}

class RuntimeTest : public ::testing::Test {
protected:
    RecordingGameplay gameplay;
    // Declared after the gameplay object it points to, so it is destroyed first and never holds a
    // pointer to a dead object.
    Installed<IGameplay> installed{&gameplay};
    GPolicy policy{kTestHeapSize, kTestHeapReserve};
};

TEST_F(RuntimeTest, TheDefaultHeapHoldsTheStartUpState)
{
    GPolicy game; // the game's figures
    Runtime runtime(game);
    ASSERT_NE(runtime.GetState(), nullptr);
    EXPECT_EQ(runtime.Heap().OverflowCount(), 0u);
    // Nothing here asked for a snapshot: the constructor takes it, and it is the state that later
    // resets return to.
    EXPECT_TRUE(runtime.Heap().HasSnapshot());
    EXPECT_FALSE(runtime.Heap().IsFull()) << "start-up took " << runtime.Heap().Used() << " bytes";
    // Written to the test report, so growth of the start-up state can be seen before it fills the
    // heap.
    RecordProperty("start_up_bytes", int(runtime.Heap().Used()));
}

TEST_F(RuntimeTest, RunsSourceAndByteCode)
{
    Runtime runtime(policy);
    EXPECT_EQ(runtime.DoString("a = 2 + 3"), 0);
    // Compiling needs luac5.1 on the machine. The chunk reads a, set by the source above, so both
    // forms must share one set of globals: 5 * 7 is 35, and doubled it is 70.
    const std::string code = CompileLua("b = a * 7\nfunction twice(x) return x * 2 end\n");
    ASSERT_FALSE(code.empty()) << "luac5.1 failed";
    EXPECT_EQ(runtime.RunBuffer(code.data(), code.size(), "Handler"), 0);
    EXPECT_EQ(GlobalNumber(runtime.GetState(), "b"), 35.0);
    EXPECT_EQ(runtime.DoString("c = twice(b)"), 0);
    EXPECT_EQ(GlobalNumber(runtime.GetState(), "c"), 70.0);
}

TEST_F(RuntimeTest, ErrorsGoToAlertWithTheTextAsChunkName)
{
    Runtime runtime(policy);
    ASSERT_EQ(runtime.DoString("function _ALERT(m) last = m end"), 0);
    // Lua builds the prefix of its message from the chunk name, so the expected text shows that
    // the source itself was given as the name.
    EXPECT_EQ(runtime.DoString("boom()"), LUA_ERRRUN);
    lua_State* L = runtime.GetState();
    lua_getglobal(L, "last");
    ASSERT_TRUE(lua_isstring(L, -1));
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "[string \"boom()\"]:1: attempt to call global 'boom' (a nil value)")
        << lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(runtime.DoString("x = = 1"), LUA_ERRSYNTAX);
    EXPECT_EQ(lua_gettop(L), 0) << "the message is consumed";
    // A failing alert is contained.
    ASSERT_EQ(runtime.DoString("function _ALERT(m) again() end"), 0);
    EXPECT_EQ(runtime.DoString("x()"), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(RuntimeTest, NonFunctionAlertWritesToStandardError)
{
    Runtime runtime(policy);
    // A number cannot be called, so the message needs another way out: it goes to standard error
    // with a line end.
    ASSERT_EQ(runtime.DoString("_ALERT = 5"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime.DoString("to_stderr()"), LUA_ERRRUN);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("global 'to_stderr' (a nil value)\n"), std::string::npos) << err;
    EXPECT_EQ(lua_gettop(runtime.GetState()), 0);
}

TEST_F(RuntimeTest, ResetWaitsForTheOutermostEndDispatch)
{
    Runtime runtime(policy);
    lua_State* L = runtime.GetState();
    // Two changes to the start-up state, a new global and a removed alert, which the reset has to
    // undo.
    ASSERT_EQ(runtime.DoString("keep = 1; _ALERT = nil"), 0);
    // Large enough to take the heap past its reserve, which the assertion confirms before the
    // dispatches begin.
    ASSERT_EQ(runtime.DoString("big = {} for i = 1, 40000 do big[i] = i end"), 0);
    ASSERT_TRUE(runtime.Heap().IsFull());
    runtime.BeginDispatch();
    runtime.BeginDispatch();
    // This closes only the inner of two dispatches. A reset now would pull the state from under
    // the outer one, so keep must still be there.
    runtime.EndDispatch();
    EXPECT_EQ(runtime.ResetCount(), 0u);
    EXPECT_EQ(GlobalNumber(L, "keep"), 1.0);
    runtime.EndDispatch();
    EXPECT_EQ(runtime.ResetCount(), 1u);
    // Gameplay is told to save and to unload exactly once for the one reset.
    EXPECT_EQ(gameplay.saves, 1);
    EXPECT_EQ(gameplay.unloads, 1);
    EXPECT_FALSE(runtime.Heap().IsFull());
    lua_getglobal(L, "keep");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    lua_getglobal(L, "_ALERT");
    EXPECT_TRUE(lua_iscfunction(L, -1)) << "the default alert is back";
    lua_pop(L, 1);
    // The state works on after the reset.
    EXPECT_EQ(runtime.DoString("again = Platform.IsNextGen() and 3"), 0);
    EXPECT_EQ(GlobalNumber(L, "again"), 3.0);
}

TEST_F(RuntimeTest, NoResetWhileAScriptFunctionRuns)
{
    Runtime runtime(policy);
    // A Lua C function is a plain function pointer, so the lambda can capture nothing and reaches
    // the runtime through this static.
    static Runtime* current;
    current = &runtime;
    lua_State* L = runtime.GetState();
    lua_pushcfunction(L, [](lua_State*) {
        current->BeginDispatch();
        current->EndDispatch();
        return 0;
    });
    lua_setglobal(L, "deliver");
    // The dispatch inside deliver() is balanced and the heap is full, yet the script calling it is
    // still running. A reset here would destroy its stack; instead it goes on and sets after.
    ASSERT_EQ(runtime.DoString("big = {} for i = 1, 40000 do big[i] = i end deliver() after = 1"), 0);
    EXPECT_EQ(runtime.ResetCount(), 0u);
    EXPECT_EQ(GlobalNumber(L, "after"), 1.0);
    // The same pair outside any script does reset, so the reset was put off and not lost.
    runtime.BeginDispatch();
    runtime.EndDispatch();
    EXPECT_EQ(runtime.ResetCount(), 1u);
}

TEST_F(RuntimeTest, BuiltInTables)
{
    Runtime runtime(policy);
    lua_State* L = runtime.GetState();
    // The fixture's gameplay object records the timer calls. Table.Randomize gets a number instead
    // of a table and returns nil without an error.
    ASSERT_EQ(runtime.DoString("Game.SetTimer('lap', 2.1) Game.KillTimer('lap') Lua.ResetHeap() Debug.Print('x')"
                               " Debug.Assert(false, 'y') n = Table.Randomize(5)"),
              0);
    ASSERT_EQ(gameplay.timers.size(), 1u);
    EXPECT_EQ(gameplay.timers[0].name, "lap");
    EXPECT_EQ(gameplay.timers[0].seconds, 2.1f);
    EXPECT_EQ(gameplay.killed, std::vector<std::string>{"lap"});
    lua_getglobal(L, "n");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // A table of one element is the smallest case and must come back unchanged. For 50 elements
    // the sum 50 * 51 / 2 = 1275 has to survive the shuffle, and at least one element has to move.
    ASSERT_EQ(runtime.DoString("one = {'a'} Table.Randomize(one) t = {} for i = 1, 50 do t[i] = i end "
                               "Table.Randomize(t) sum = 0 moved = 0 for i = 1, 50 do sum = sum + t[i] "
                               "if t[i] ~= i then moved = moved + 1 end end"),
              0);
    EXPECT_EQ(GlobalNumber(L, "sum"), 1275.0) << "a permutation";
    EXPECT_GT(GlobalNumber(L, "moved"), 0.0);
    ASSERT_EQ(runtime.DoString("ok = one[1] == 'a' and #one == 1"), 0);
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(RuntimeTest, GarbageCollectorIsStopped)
{
    Runtime runtime(policy);
    // Measured after start-up, so only what the loop leaves behind is counted.
    const size_t before = runtime.Heap().Used();
    ASSERT_EQ(runtime.DoString("for i = 1, 200 do local t = {i} end"), 0);
    lua_gc(runtime.GetState(), LUA_GCSTEP, 0); // a step does nothing while stopped
    // Each pass drops a table, and at 32 bytes or more for each of the 200 at least 6400 bytes of
    // garbage must remain. Memory is won back by a reset, not by collection.
    EXPECT_GT(runtime.Heap().Used(), before + 200 * 32);
}

} // namespace
