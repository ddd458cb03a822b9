/*
 * Checks the byte format that carries Lua tables, against fixed byte strings and by comparing
 * tables that went through PackTable and UnpackTable. Table runs a script and leaves its table on
 * the stack of the fixture's Lua state; Pack turns the value on top into bytes. A userdata flag
 * picks one of two modes, and the tests pass the same flag to both directions. Random tables from
 * Generator make the round trip too, compared by SameValue and SameTable, before their packed
 * bytes are cut short or altered.
 */
#include "ScriptTestSupport.h"

#include "game/script/LuaMarshal.h"
#include "game/script/TablePacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace scripttest;
using namespace GameCore::Lua;

namespace {

using Bytes = std::vector<uint8_t>;

class TablePacking : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        GetOrCreateMetatable(L, kRuntimeInstanceMeta);
        GetOrCreateMetatable(L, kSimableMeta);
        lua_pop(L, 2);
    }
    void TearDown() override { lua_close(L); }

    // Runs `source` and leaves global `t` on the stack.
    void Table(const char* source)
    {
        // These ASSERTs end only this helper, not the calling test. The chunk has to assign the
        // global `t`, which also keeps the table alive after the caller pops it, until a later
        // script assigns `t` again.
        ASSERT_EQ(luaL_loadstring(L, source), 0) << source;
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        lua_getglobal(L, "t");
    }
    Bytes Pack(bool userdata)
    {
        const int top = lua_gettop(L);
        // Without a buffer the call only returns the size; the second pass writes into a buffer of
        // exactly that size, so the two results must agree. The packed value stays on the stack
        // for the caller to pop.
        const size_t n = PackTable(L, nullptr, userdata);
        Bytes out(n);
        EXPECT_EQ(PackTable(L, out.data(), userdata), n);
        EXPECT_EQ(lua_gettop(L), top);
        return out;
    }

    lua_State* L = nullptr;
    // Declared before `installed`, so it is destroyed after it; TearDown has closed the Lua state
    // before either goes.
    RecordingGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
};

// In these tags the low three bits hold Lua's own type number (1 boolean, 3 number, 4 string),
// 0x80 is set and 0x40 marks a key. So 0xC4 is a string key and 0xA3 a number value, while 0x00 in
// place of a key ends the table.
TEST_F(TablePacking, PublishedEncodings)
{
    Table("t = {}");
    EXPECT_EQ(Pack(false), Bytes{0x00});
    lua_pushnumber(L, 3);
    EXPECT_EQ(Pack(false), Bytes{0x00}) << "a non-table packs as the terminator";
    lua_pop(L, 2);
    const uint8_t empty[] = {0x00};
    EXPECT_EQ(UnpackTable(L, empty, 1, false), 1u);
    lua_pop(L, 1);

    Table("t = {x = 5}");
    EXPECT_EQ(Pack(false), (Bytes{0xC4, 0x78, 0x00, 0xA3, 0x05, 0x00}));
    lua_pop(L, 1);
    Table("t = {speed = true}");
    // "speed" becomes the codes 19, 16, 5, 5, 4 and a closing 0, five bits each, lowest bits
    // first: 19 | 16 << 5 is 0x213, which gives the byte 0x13 and carries 2 into the next. Six
    // codes are 30 bits, so the key takes four bytes and the first 0x00 belongs to it.
    EXPECT_EQ(Pack(false), (Bytes{0xE4, 0x13, 0x96, 0x42, 0x00, 0x91, 0x00}));
    EXPECT_EQ(Pack(true), (Bytes{0xC4, 's', 'p', 'e', 'e', 'd', 0x00, 0x91, 0x00})) << "letter code in compact mode only";
    lua_pop(L, 1);
    Table("t = {Ab = false}");
    EXPECT_EQ(Pack(false), (Bytes{0xC4, 'A', 'b', 0x00, 0x81, 0x00}));
    lua_pop(L, 1);
    Table("t = {abc1 = 1}");
    EXPECT_EQ(Pack(false)[0], 0xC4) << "a digit cannot be letter coded";
    lua_pop(L, 1);
}

TEST_F(TablePacking, NumberForms)
{
    struct Case {
        const char* literal;
        bool compact;
    };
    // One signed byte holds whole numbers from -128 to 127, so the cases sit on both sides of each
    // limit; -0.5 is in range but has a fraction. The literals are exact as 32-bit floats, even
    // 1e10 (9765625 * 1024), so the comparison needs no tolerance.
    const Case cases[] = {{"127", true}, {"-128", true}, {"0", true}, {"128", false}, {"0.5", false},
                          {"1e10", false}, {"-129", false}, {"-0.5", false}};
    for (const Case& c : cases) {
        Table((std::string("t = {") + c.literal + "}").c_str());
        const Bytes b = Pack(false);
        // key [1] as one byte, then the value
        ASSERT_GE(b.size(), 4u);
        EXPECT_EQ(b[2], c.compact ? 0xA3 : 0x83) << c.literal;
        // Key, value tag and table end take four bytes; the value adds one byte, giving 5, or a
        // four-byte float, giving 8.
        EXPECT_EQ(b.size(), c.compact ? 5u : 8u) << c.literal;
        lua_pop(L, 1);
        ASSERT_EQ(UnpackTable(L, b.data(), b.size(), false), b.size());
        lua_rawgeti(L, -1, 1);
        EXPECT_EQ(lua_tonumber(L, -1), std::stod(c.literal)) << c.literal;
        lua_pop(L, 2);
    }
    // A third made in a script comes back as its nearest float; a NaN is written and refused.
    Table("t = {third = 1/3}");
    Bytes b = Pack(false);
    lua_pop(L, 1);
    ASSERT_EQ(UnpackTable(L, b.data(), b.size(), false), b.size());
    lua_getfield(L, -1, "third");
    EXPECT_EQ(lua_tonumber(L, -1), double(1.0f / 3.0f));
    lua_pop(L, 2);
    Table("t = {n = 0/0}");
    b = Pack(false);
    lua_pop(L, 1);
    // Counted from the end: one byte of table end, four of float, then the tag.
    EXPECT_EQ(b[b.size() - 6], 0x83);
    EXPECT_EQ(UnpackTable(L, b.data(), b.size(), false), 0u);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(TablePacking, LetterCodes)
{
    uint8_t code[130];
    EXPECT_EQ(EncodeLetters("speed", code), 4u);
    EXPECT_EQ(EncodeLetters("a b", code), 0u);
    EXPECT_EQ(EncodeLetters("", code), 1u);
    // 203 letters code to exactly 128 bytes and decode completely.
    const std::string longKey(203, 'q');
    // With the end code these are 204 codes, 1,020 bits or 127.5 bytes, rounded up. Of the end
    // code, which starts at bit 1,015, the first 127 bytes hold only one bit.
    ASSERT_EQ(EncodeLetters(longKey.c_str(), code), 128u);
    char text[kDecodedLettersCapacity];
    EXPECT_EQ(DecodeLetters(code, 128, text), 128u);
    EXPECT_EQ(std::string(text), longKey);
    EXPECT_EQ(DecodeLetters(code, 127, text), 0u) << "the input ends before the NUL code";
    // Upper case, underscores and the codes 29-31 (ignored).
    const std::string mixed = "Ab_CdE_";
    const size_t n = EncodeLetters(mixed.c_str(), code);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(DecodeLetters(code, n, text), n);
    EXPECT_EQ(std::string(text), mixed);
    const uint8_t ignored[] = {0x1D | (1 << 5), 0x00}; // 29, then 'a' (1), then NUL
    EXPECT_EQ(DecodeLetters(ignored, 2, text), 2u);
    EXPECT_STREQ(text, "a");
    // A code that never ends within the capacity fails instead of overflowing.
    std::vector<uint8_t> endless(200, 0x21); // codes 1 and 1... never 0 within 1,600 bits
    // The longest run of clear bits in repeated 0x21 is four, so no group of five bits is zero,
    // wherever it starts.
    EXPECT_EQ(DecodeLetters(endless.data(), endless.size(), text), 0u);
}

TEST_F(TablePacking, MalformedTablesFailAndKeepTheStack)
{
    // A marker below the work: a top of 1 after a failure shows that half-built tables and pending
    // keys were removed and nothing older was popped.
    lua_pushstring(L, "below");
    const Bytes cases[] = {
        {0xC4, 'k', 0x00, 0x00},             // ends after a key
        {0x84, 'v', 0x00, 0x00},             // a value where a key belongs
        {0xC5, 0x00, 0x81, 0x00},            // a table as a key
        {0xC3, 0x01, 0x82, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, // light userdata in compact mode
        {0xC3, 0x01, 0x87, 0x00, 0, 0, 0, 0, 0x00},      // full userdata in compact mode
        {0xC3, 0x01, 0x86, 0x00},            // type 6
        {0xC3, 0x01, 0x83, 0x00, 0x00, 0xC0, 0x7F, 0x00}, // NaN
        {0xC4, 'k'},                         // text without its NUL
        {0xC3},                              // a number without its byte
    };
    for (const Bytes& b : cases) {
        EXPECT_EQ(UnpackTable(L, b.data(), b.size(), false), 0u);
        EXPECT_EQ(lua_gettop(L), 1);
    }
    // Userdata mode accepts this type, unlike the similar case above, so the refusal has to come
    // from the metatable.
    const Bytes unknownMeta = {0xC3, 0x01, 0x87, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00};
    EXPECT_EQ(UnpackTable(L, unknownMeta.data(), unknownMeta.size(), true), 0u);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(UnpackTable(L, nullptr, 4, true), 0u);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(TablePacking, UserdataModeKeepsUserdata)
{
    int anchor = 0;
    TestInstance live(1), dead(2);
    // Only `live` is listed here; `dead` gets a wrapper too, but leaving it out makes it an object
    // that is gone.
    gameplay.live.push_back({kRuntimeInstanceMeta, &live});
    Table("t = {}");
    lua_pushlightuserdata(L, &anchor);
    lua_setfield(L, -2, "light");
    PushRuntimeInstance(L, &live);
    lua_setfield(L, -2, "live");
    PushRuntimeInstance(L, &dead);
    lua_setfield(L, -2, "dead");
    PushSimableHandle(L, 77);
    lua_setfield(L, -2, "car");
    std::memcpy(lua_newuserdata(L, 3), "abc", 3);
    lua_setfield(L, -2, "raw");
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "flag");

    const Bytes compact = Pack(false);
    const Bytes full = Pack(true);
    lua_pop(L, 1);
    ASSERT_EQ(UnpackTable(L, compact.data(), compact.size(), false), compact.size());
    for (const char* k : {"light", "live", "dead", "car", "raw"}) {
        lua_getfield(L, -1, k);
        EXPECT_TRUE(lua_isnil(L, -1)) << k << " is dropped in compact mode";
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    ASSERT_EQ(UnpackTable(L, full.data(), full.size(), true), full.size());
    // Each lua_getfield pushes a value above the table, so the table's index runs from -1 to -5.
    // Five values and the table make the final pop of 6, as lua_getmetatable pushes nothing when
    // it returns 0.
    lua_getfield(L, -1, "light");
    EXPECT_EQ(lua_touserdata(L, -1), &anchor) << "the pointer value, never what it points at";
    lua_getfield(L, -2, "live");
    EXPECT_EQ(ToRuntimeInstance(L, -1), &live);
    lua_getfield(L, -3, "dead");
    EXPECT_TRUE(lua_isnil(L, -1)) << "a wrapper of an object that is gone is dropped";
    lua_getfield(L, -4, "car");
    EXPECT_EQ(ToHandle(L, -1), 77u);
    EXPECT_TRUE(HasMetatable(L, -1, kSimableMeta));
    lua_getfield(L, -5, "raw");
    ASSERT_EQ(lua_objlen(L, -1), 3u);
    EXPECT_EQ(std::memcmp(lua_touserdata(L, -1), "abc", 3), 0);
    EXPECT_FALSE(lua_getmetatable(L, -1));
    lua_pop(L, 6);
}

TEST_F(TablePacking, CyclesAndStringsWithNulAreDropped)
{
    // `self` and `inner.back` lead to a table that is still being packed, and following them would
    // never end. Only those entries go; `inner` and its `b` survive.
    Table("t = {a = 1, inner = {b = 2}} t.inner.back = t t.self = t");
    // The explicit length keeps the bytes after the NUL, which lua_pushstring would cut off.
    lua_pushlstring(L, "x\0y", 3);
    lua_setfield(L, -2, "nul");
    const Bytes b = Pack(true);
    lua_pop(L, 1);
    ASSERT_EQ(UnpackTable(L, b.data(), b.size(), true), b.size());
    lua_getfield(L, -1, "self");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getfield(L, -2, "nul");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getfield(L, -3, "inner");
    lua_getfield(L, -1, "b");
    EXPECT_EQ(lua_tonumber(L, -1), 2.0);
    lua_getfield(L, -2, "back");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 6);
}

// ---- random tables ----

struct Generator {
    std::mt19937 rng;
    lua_State* L;
    bool userdata;
    std::vector<TestInstance*>* instances;

    // Gives 0 to n - 1, so n must be above zero; `instances` must therefore hold something in
    // userdata mode.
    int Pick(int n) { return int(rng() % uint32_t(n)); }
    float Float()
    {
        // Values are made as floats, so four bytes carry them exactly. No case gives a NaN, which
        // Lua refuses as a key and UnpackTable refuses as a value.
        switch (Pick(4)) {
        case 0: return float(Pick(256) - 128);
        case 1: return float(int(rng() % 2000000) - 1000000);
        case 2: return std::ldexp(float(rng() % 100000) / 7.0f, Pick(40) - 20);
        default: return float(rng()) * 1e6f;
        }
    }
    std::string Text(bool lettersOnly)
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const char other[] = "0123456789 .:-/+*#@!?";
        std::string s;
        const int n = Pick(12);
        for (int i = 0; i < n; ++i)
            s += (lettersOnly || Pick(4) != 0) ? letters[Pick(int(sizeof letters) - 1)] : other[Pick(int(sizeof other) - 1)];
        return s;
    }
    void Key()
    {
        // Keys can repeat; the later value then replaces the earlier one, and the table ends up
        // smaller than planned.
        switch (Pick(4)) {
        case 0: lua_pushnumber(L, Pick(40) + 1); break;
        case 1: lua_pushnumber(L, Float()); break;
        case 2: lua_pushboolean(L, Pick(2)); break;
        default: lua_pushstring(L, Text(Pick(2) == 0).c_str()); break;
        }
    }
    void Value(int depth)
    {
        // Cases 6 and 7 need userdata mode: compact mode would drop such entries and the copy
        // would not equal the original.
        switch (Pick(userdata ? 8 : 6)) {
        case 0: lua_pushboolean(L, Pick(2)); break;
        case 1:
        case 2: lua_pushnumber(L, Float()); break;
        case 3: lua_pushstring(L, Text(false).c_str()); break;
        case 4:
        case 5:
            // A value inside a table at depth 4 becomes a number instead of a table, so nesting
            // stops at five levels with the root, well under the limit of 16 in SameValue.
            if (depth < 4)
                Table(depth + 1);
            else
                lua_pushnumber(L, 1);
            break;
        case 6: lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(rng()) << 4)); break;
        default:
            if (Pick(2)) {
                PushRuntimeInstance(L, (*instances)[Pick(int(instances->size()))]);
            } else {
                const int n = Pick(20);
                auto* p = static_cast<uint8_t*>(lua_newuserdata(L, n));
                for (int i = 0; i < n; ++i)
                    p[i] = uint8_t(rng());
            }
            break;
        }
    }
    void Table(int depth)
    {
        lua_newtable(L);
        const int n = Pick(depth == 0 ? 24 : 8);
        for (int i = 0; i < n; ++i) {
            Key();
            Value(depth);
            lua_rawset(L, -3);
        }
    }
};

// Deep equality of the tables at a and b (absolute indices).
bool SameValue(lua_State* L, int a, int b, int depth = 0);
// Looks up each key of a in b, then compares the counts, since the lookups alone would miss keys
// that only b has.
bool SameTable(lua_State* L, int a, int b, int depth)
{
    int countA = 0, countB = 0;
    lua_pushnil(L);
    while (lua_next(L, a) != 0) {
        ++countA;
        // lua_next needs its key left in place, so the lookup uses up a copy. Then a's value is at
        // top - 1 and b's at top; a key missing from b gives nil, which fails the type check.
        lua_pushvalue(L, -2);
        lua_rawget(L, b);
        const int top = lua_gettop(L);
        const bool same = SameValue(L, top - 1, top, depth + 1);
        lua_pop(L, 2);
        if (!same) {
            lua_pop(L, 1);
            return false;
        }
    }
    lua_pushnil(L);
    while (lua_next(L, b) != 0) {
        ++countB;
        lua_pop(L, 1);
    }
    return countA == countB;
}
bool SameValue(lua_State* L, int a, int b, int depth)
{
    if (lua_type(L, a) != lua_type(L, b))
        return false;
    switch (lua_type(L, a)) {
    case LUA_TTABLE: return depth < 16 && SameTable(L, a, b, depth);
    case LUA_TUSERDATA: {
        // An unpacked userdata is a new object, so identity cannot match; size, bytes and
        // metatable are compared instead.
        if (lua_objlen(L, a) != lua_objlen(L, b) ||
            std::memcmp(lua_touserdata(L, a), lua_touserdata(L, b), lua_objlen(L, a)) != 0)
            return false;
        const bool ma = lua_getmetatable(L, a);
        const bool mb = lua_getmetatable(L, b);
        bool same = ma == mb;
        if (ma && mb)
            same = lua_rawequal(L, -1, -2);
        // lua_getmetatable pushes only when there is a metatable, so 0, 1 or 2 values are popped.
        lua_pop(L, int(ma) + int(mb));
        return same;
    }
    default: return lua_rawequal(L, a, b) != 0;
    }
}

TEST_F(TablePacking, RandomTablesRoundTripAndDamageFailsCleanly)
{
    std::vector<TestInstance> pool{TestInstance(1), TestInstance(2), TestInstance(3)};
    std::vector<TestInstance*> instances;
    for (TestInstance& i : pool) {
        instances.push_back(&i);
        gameplay.live.push_back({kRuntimeInstanceMeta, &i});
    }
    for (bool userdata : {false, true}) {
        Generator gen{std::mt19937(userdata ? 7u : 3u), L, userdata, &instances};
        for (int round = 0; round < 40; ++round) {
            gen.Table(0);
            const int original = lua_gettop(L);
            const Bytes packed = Pack(userdata);
            ASSERT_EQ(UnpackTable(L, packed.data(), packed.size(), userdata), packed.size());
            ASSERT_TRUE(SameValue(L, original, original + 1)) << "round " << round << " userdata " << userdata;
            lua_pop(L, 1);
            // Every truncation fails; every damaged byte fails or gives a table, within the input.
            if (round % 4 == 0) {
                for (size_t cut = 0; cut < packed.size(); ++cut) {
                    Bytes part(packed.begin(), packed.begin() + long(cut));
                    // The byte that ends the outer table comes last, so no shorter prefix is
                    // complete, the empty one included.
                    ASSERT_EQ(UnpackTable(L, part.data(), part.size(), userdata), 0u) << cut;
                    ASSERT_EQ(lua_gettop(L), original);
                }
                for (size_t at = 0; at < packed.size(); ++at) {
                    Bytes damaged = packed;
                    // One flipped bit can still leave a valid table, for instance with another
                    // number in it, or end the table early, so `read` may be below the input size.
                    damaged[at] ^= uint8_t(1u << gen.Pick(8));
                    const size_t read = UnpackTable(L, damaged.data(), damaged.size(), userdata);
                    ASSERT_LE(read, damaged.size());
                    ASSERT_EQ(lua_gettop(L), original + (read != 0 ? 1 : 0));
                    lua_settop(L, original);
                }
            }
            lua_pop(L, 1);
            // A full collection frees what the round dropped and runs the __gc of userdata that
            // have one, while the pool still exists.
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
    }
}

} // namespace
