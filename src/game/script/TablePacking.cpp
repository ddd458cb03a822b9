/*
 * Turns a Lua table into a compact byte string and back. PackTable walks the table with Packer,
 * which writes tagged items through Writer. UnpackTable runs Unpacker over a bounds-checked Reader
 * and rebuilds the table, leaving the Lua stack as it was if the input is bad. Each table is a run
 * of key and value items closed by a zero byte, so nested tables need no length. EncodeLetters and
 * DecodeLetters shorten text keys to five-bit codes.
 */
#include "game/script/TablePacking.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaMarshal.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace GameCore::Lua {

namespace {

// One tag byte opens each item: flags in the high bits, the Lua type in the low four. kItem is set
// on every item, which keeps a tag apart from the closing zero byte. The table {[1] = true}
// becomes E3 01 for the key, 91 for the value and 00 for the end.
enum : uint8_t {
    kItem = 0x80,
    kKey = 0x40,
    kCompact = 0x20,
    kTrue = 0x10,
    kTypeMask = 0x0F,
};

// The kinds of wrappers whose block holds the address of a game object.
constexpr const char* kPointerKinds[] = {kRuntimeInstanceMeta, kArrayInfoMeta, kRacerInfoMeta,
                                         kHubMeta,             kEventMeta,     kRaceParametersMeta,
                                         "IGameStatus",        "RaceStatusLuaProxy", "MissionStatusLuaProxy",
                                         "GCareer"};

bool IsPointerKind(const char* name)
{
    // The name comes from a Lua string, so the text is compared and not the pointer.
    for (const char* k : kPointerKinds)
        if (std::strcmp(k, name) == 0)
            return true;
    return false;
}

// ---- packing ----

class Writer {
public:
    // With a null output the writer only counts, so a first pass can measure and a second one
    // write. It knows no capacity: the buffer must hold everything the table needs.
    explicit Writer(uint8_t* out) : mOut(out) {}
    void Byte(uint8_t b)
    {
        if (mOut)
            mOut[mCount] = b;
        ++mCount;
    }
    void Bytes(const void* p, size_t n)
    {
        if (mOut)
            std::memcpy(mOut + mCount, p, n);
        mCount += n;
    }
    template <class T>
    void Value(T v)
    {
        // Copies the value in the machine's own byte order, so the reading side must use the same
        // order.
        Bytes(&v, sizeof v);
    }
    // At and Skip let EncodeLetters write straight into the buffer. At is null while only
    // counting, but Skip must still be called to keep the count right.
    uint8_t* At() { return mOut ? mOut + mCount : nullptr; }
    void Skip(size_t n) { mCount += n; }
    size_t Count() const { return mCount; }

private:
    uint8_t* mOut;
    size_t mCount = 0;
};

bool FitsByte(float f, int8_t* out)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too. 5
    // fits, while 5.5 and 200 do not.
    if (!(f >= -128.0f && f <= 127.0f) || f != std::trunc(f))
        return false;
    *out = int8_t(f);
    return true;
}

// The registry name of the metatable of the userdata at `index`, or null.
const char* MetatableName(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return nullptr;
    // Takes the metatable off the stack as the key and leaves the value found. This relies on the
    // registry mapping metatables back to their names.
    lua_rawget(L, LUA_REGISTRYINDEX); // registry[metatable]
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1); // the string stays alive: the registry holds it
    return name;
}

// True when the value at `index` can be written (tables: on the path check done by the caller).
bool Packable(lua_State* L, int index, bool userdata)
{
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TTABLE: return true;
    case LUA_TSTRING: {
        size_t length;
        const char* s = lua_tolstring(L, index, &length);
        // Strings are stored up to a terminating zero, so one with a zero byte inside would come
        // back cut short and is refused.
        return std::strlen(s) == length;
    }
    case LUA_TLIGHTUSERDATA: return userdata;
    // The block size is stored in a single byte, hence the limit of 255.
    case LUA_TUSERDATA: return userdata && lua_objlen(L, index) <= 255;
    default: return false;
    }
}

class Packer {
public:
    Packer(lua_State* L, uint8_t* out, bool userdata) : w(out), L(L), userdata(userdata) {}

    // Packs the table at absolute index `t`.
    void Table(int t)
    {
        // Records which tables are open at the moment, so that Cyclic can recognise a table nested
        // inside itself.
        path.push_back(lua_topointer(L, t));
        lua_checkstack(L, 4);
        lua_pushnil(L);
        // lua_next needs the key unchanged. The calls below use lua_tolstring only on real
        // strings, since on a number it would convert the key in place and break the walk.
        while (lua_next(L, t) != 0) {
            const int key = lua_gettop(L) - 1, value = key + 1;
            const int kt = lua_type(L, key);
            const bool keyOk = (kt == LUA_TBOOLEAN || kt == LUA_TNUMBER || kt == LUA_TSTRING) && Packable(L, key, false);
            // A pair is written whole or left out whole, because the reader expects a value after
            // every key.
            if (keyOk && Packable(L, value, userdata) && !Cyclic(value)) {
                Item(key, true);
                Item(value, false);
            }
            lua_pop(L, 1);
        }
        w.Byte(0x00);
        // Only enclosing tables count as a cycle. A table referenced twice side by side is written
        // twice and comes back as two separate tables.
        path.pop_back();
    }

    Writer w;

private:
    bool Cyclic(int index)
    {
        if (lua_type(L, index) != LUA_TTABLE)
            return false;
        // A table nested too deeply is left out like a cyclic one. The path already holds the
        // root, so at most kMaxPackDepth levels are written, which Unpacker accepts.
        if (int(path.size()) >= kMaxPackDepth)
            return true;
        const void* p = lua_topointer(L, index);
        for (const void* q : path)
            if (p == q)
                return true;
        return false;
    }

    void Item(int index, bool key)
    {
        const uint8_t base = uint8_t(kItem | (key ? kKey : 0));
        switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: w.Byte(uint8_t(base | LUA_TBOOLEAN | (lua_toboolean(L, index) ? kTrue : 0))); break;
        case LUA_TNUMBER: {
            // Numbers are stored as float, so a value that needs more precision comes back
            // rounded.
            const float f = float(lua_tonumber(L, index));
            int8_t small;
            if (FitsByte(f, &small)) {
                w.Byte(uint8_t(base | kCompact | LUA_TNUMBER));
                w.Byte(uint8_t(small));
            } else {
                w.Byte(uint8_t(base | LUA_TNUMBER));
                w.Value(f);
            }
            break;
        }
        case LUA_TSTRING: {
            size_t length;
            const char* s = lua_tolstring(L, index, &length);
            if (key && !userdata) {
                const size_t n = EncodeLetters(s, nullptr);
                // The short form is used only if it takes no more bytes than the text has
                // characters. "lap" needs 20 bits, so 3 bytes instead of 4 with the terminator.
                // "AB" needs 25 bits, so 4 bytes, and is written plainly.
                if (n > 0 && n <= length && n <= 128) {
                    w.Byte(uint8_t(base | kCompact | LUA_TSTRING));
                    if (uint8_t* at = w.At())
                        EncodeLetters(s, at);
                    w.Skip(n);
                    break;
                }
            }
            w.Byte(uint8_t(base | LUA_TSTRING));
            // The extra byte is the terminating zero that the reader searches for.
            w.Bytes(s, length + 1);
            break;
        }
        case LUA_TTABLE:
            w.Byte(uint8_t(base | LUA_TTABLE));
            Table(index);
            break;
        case LUA_TLIGHTUSERDATA:
            w.Byte(uint8_t(base | LUA_TLIGHTUSERDATA));
            // The address is widened to 64 bits whatever the pointer size. It means something only
            // in the process that wrote it.
            w.Value(uint64_t(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))));
            break;
        case LUA_TUSERDATA: {
            const size_t n = lua_objlen(L, index);
            w.Byte(uint8_t(base | LUA_TUSERDATA));
            // Layout after the tag: size byte, block, then the four-byte name key of the
            // metatable, 0 for none. A block of 8 bytes takes 14 in all.
            w.Byte(uint8_t(n));
            w.Bytes(lua_touserdata(L, index), n);
            const char* name = MetatableName(L, index);
            w.Value(uint32_t(name != nullptr ? UCrc32::HashString(name) : 0));
            break;
        }
        default: break;
        }
    }

    lua_State* L;
    bool userdata;
    std::vector<const void*> path;
};

// ---- unpacking ----

class Reader {
public:
    Reader(const uint8_t* in, size_t length) : mIn(in), mLength(length) {}
    bool Byte(uint8_t* b)
    {
        if (mAt >= mLength)
            return false;
        *b = mIn[mAt++];
        return true;
    }
    bool Bytes(void* out, size_t n)
    {
        // mAt never passes mLength, so the subtraction can't wrap, whereas mAt + n could for a
        // huge n.
        if (n > mLength - mAt)
            return false;
        std::memcpy(out, mIn + mAt, n);
        mAt += n;
        return true;
    }
    const uint8_t* At() const { return mIn + mAt; }
    size_t Left() const { return mLength - mAt; }
    // Does no check of its own: callers must skip only bytes they have already found to be there.
    void Skip(size_t n) { mAt += n; }
    size_t Position() const { return mAt; }

private:
    const uint8_t* mIn;
    size_t mLength;
    size_t mAt = 0;
};

// Finds the registry table whose string key has the name key `hash`; pushes it and returns true,
// else pushes nothing and returns false. Sets *name to the key's text.
bool PushMetatableByHash(lua_State* L, uint32_t hash, const char** name)
{
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX) != 0) {
        // The type test comes first because lua_tostring would convert a number key in place and
        // upset lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && UCrc32::HashString(lua_tostring(L, -2)) == hash) {
            *name = lua_tostring(L, -2);
            // Removes the key and leaves just the table. The name stays valid because the registry
            // still holds the key.
            lua_remove(L, -2);
            return true;
        }
        lua_pop(L, 1);
    }
    return false;
}

class Unpacker {
public:
    Unpacker(lua_State* L, Reader& r, bool userdata) : L(L), r(r), userdata(userdata) {}

    // Pushes the table read; false on bad input (the caller restores the stack).
    bool Table(int depth)
    {
        // The depth limit stops crafted or damaged input from recursing without end, and the stack
        // check makes room for this level's table, key and value.
        if (depth > kMaxPackDepth || !lua_checkstack(L, 6))
            return false;
        lua_newtable(L);
        bool expectKey = true;
        bool keep = true; // false while the current pair's value is dropped
        for (;;) {
            uint8_t tag;
            if (!r.Byte(&tag))
                return false;
            if ((tag & kItem) == 0)
                return expectKey; // a table may not end after a key
            // Keys and values must strictly alternate, so a tag of the wrong sort fails the whole
            // read.
            if (((tag & kKey) != 0) != expectKey)
                return false;
            bool dropped = false;
            if (!Item(tag, expectKey, depth, &dropped))
                return false;
            if (expectKey) {
                keep = true;
            } else {
                if (dropped)
                    keep = false;
                // lua_rawset finds the table at -3 with the key and value above it. When the value
                // was dropped, only the key is left to remove.
                if (keep)
                    lua_rawset(L, -3);
                else
                    lua_pop(L, 1); // the key (the dropped value pushed nothing)
            }
            expectKey = !expectKey;
        }
    }

private:
    // Reads one item and pushes its value; a value dropped for a dead object pushes nothing and sets
    // *dropped.
    bool Item(uint8_t tag, bool key, int depth, bool* dropped)
    {
        switch (tag & kTypeMask) {
        case LUA_TBOOLEAN: lua_pushboolean(L, (tag & kTrue) != 0); return true;
        case LUA_TNUMBER: {
            if (tag & kCompact) {
                uint8_t b;
                if (!r.Byte(&b))
                    return false;
                // The cast restores the sign: a stored FF becomes -1.
                lua_pushnumber(L, int8_t(b));
                return true;
            }
            float f;
            // NaN is refused because lua_rawset raises an error when it is used as a key.
            if (!r.Bytes(&f, sizeof f) || std::isnan(f))
                return false;
            lua_pushnumber(L, f);
            return true;
        }
        case LUA_TSTRING: {
            if (tag & kCompact) {
                char text[kDecodedLettersCapacity];
                const size_t n = DecodeLetters(r.At(), r.Left(), text);
                if (n == 0)
                    return false;
                r.Skip(n);
                lua_pushstring(L, text);
                return true;
            }
            const void* end = std::memchr(r.At(), 0, r.Left());
            if (end == nullptr)
                return false;
            const size_t length = size_t(static_cast<const uint8_t*>(end) - r.At());
            lua_pushlstring(L, reinterpret_cast<const char*>(r.At()), length);
            r.Skip(length + 1);
            return true;
        }
        // A table can't be a key, in line with what Packer writes.
        case LUA_TTABLE: return !key && Table(depth + 1);
        case LUA_TLIGHTUSERDATA: {
            uint64_t word;
            if (key || !userdata || !r.Bytes(&word, sizeof word))
                return false;
            lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(word)));
            return true;
        }
        case LUA_TUSERDATA: {
            uint8_t n;
            // The block and the four-byte hash must both be present before anything is skipped or
            // copied.
            if (key || !userdata || !r.Byte(&n) || r.Left() < size_t(n) + 4)
                return false;
            const uint8_t* block = r.At();
            r.Skip(n);
            uint32_t hash = 0;
            if (!r.Bytes(&hash, sizeof hash))
                return false;
            const char* name = nullptr;
            // A nonzero hash that matches no registry table fails the whole read, not just this
            // pair.
            if (hash != 0 && !PushMetatableByHash(L, hash, &name))
                return false;
            if (name != nullptr && IsPointerKind(name)) {
                void* object = nullptr;
                if (n >= sizeof object)
                    std::memcpy(&object, block, sizeof object);
                // The stored address may belong to an object that is gone by now, so gameplay is
                // asked before it is handed to scripts. A block too short for a pointer leaves
                // object null and is dropped as well.
                if (object == nullptr || !Seam<IGameplay>::Get().IsLiveScriptObject(name, object)) {
                    lua_pop(L, 1); // the metatable
                    *dropped = true;
                    return true;
                }
            }
            std::memcpy(lua_newuserdata(L, n), block, n);
            if (hash != 0) {
                // The new userdata lies above the metatable. Swapping them puts the metatable on
                // top, where lua_setmetatable takes it from.
                lua_insert(L, -2);
                lua_setmetatable(L, -2);
            }
            return true;
        }
        default: return false;
        }
    }

    lua_State* L;
    Reader& r;
    bool userdata;
};

// Letters give 1 to 26 and the underscore 27. Capitals give -1 here, since EncodeLetters converts
// them and puts code 28 in front.
int LetterCode(char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    if (c == '_')
        return 27;
    return -1;
}

} // namespace

size_t PackTable(lua_State* L, uint8_t* output, bool userdata)
{
    Packer p(L, output, userdata);
    if (!lua_istable(L, -1)) {
        // Anything but a table is written as a lone end byte, which unpacks as an empty table.
        p.w.Byte(0x00);
        return p.w.Count();
    }
    // Passed as an absolute index, because the stack grows during the walk. The table itself stays
    // on the stack.
    p.Table(lua_gettop(L));
    return p.w.Count();
}

size_t UnpackTable(lua_State* L, const uint8_t* input, size_t length, bool userdata)
{
    if (input == nullptr)
        return 0;
    const int top = lua_gettop(L);
    Reader r(input, length);
    Unpacker u(L, r, userdata);
    if (!u.Table(0)) {
        lua_settop(L, top);
        return 0;
    }
    // Success consumes at least the end byte, so 0 can only mean failure. Bytes after the table
    // are left alone, and the result tells where they begin.
    return r.Position();
}

size_t EncodeLetters(const char* text, uint8_t* output)
{
    if (text == nullptr)
        return 0;
    uint32_t bits = 0;
    int pending = 0;
    size_t count = 0;
    // Adds five bits above those still waiting. At most 7 wait between characters, so even a
    // capital's two codes fit easily in 32 bits.
    auto put = [&](uint32_t code) {
        bits |= code << pending;
        pending += 5;
    };
    auto flush = [&](int keep) {
        while (pending > keep) {
            if (output)
                output[count] = uint8_t(bits);
            ++count;
            bits >>= 8;
            // The last byte may be only partly used. Its upper bits stay zero and the count is set
            // to 0 to end the loop.
            pending = pending >= 8 ? pending - 8 : 0;
        }
    };
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c == '\0') {
            // Code 0 ends the text. "lap" is 12, 1, 16, 0 and comes out as the bytes 2C 40 00.
            put(0);
            flush(0);
            return count;
        }
        if (c >= 'A' && c <= 'Z') {
            put(28);
            put(uint32_t(LetterCode(char(c - 'A' + 'a'))));
        } else {
            const int code = LetterCode(c);
            // Any other character, a digit for instance, makes the text unencodable. Bytes may
            // already have been written, so Packer measures with a null output first.
            if (code < 0)
                return 0;
            put(uint32_t(code));
        }
        flush(7);
    }
}

size_t DecodeLetters(const uint8_t* input, size_t length, char* output)
{
    uint32_t bits = 0;
    int pending = 0;
    size_t read = 0, written = 0;
    bool upper = false;
    for (;;) {
        // Codes cross byte borders, so another byte is fetched whenever fewer than five bits are
        // left. Running out of input before code 0 is a failure.
        if (pending < 5) {
            if (read >= length)
                return 0;
            bits |= uint32_t(input[read++]) << pending;
            pending += 8;
        }
        const uint32_t code = bits & 31;
        bits >>= 5;
        pending -= 5;
        if (code == 0) {
            output[written] = '\0';
            // Counts the byte that holds the end code, so the next item starts right after it.
            return read;
        }
        // Keeps one place free for the terminator and gives up on longer text.
        if (written + 1 >= kDecodedLettersCapacity)
            return 0;
        if (code <= 26) {
            output[written++] = char((upper ? 'A' : 'a') + code - 1);
            upper = false;
        } else if (code == 27) {
            output[written++] = '_';
        } else if (code == 28) {
            // Prints nothing itself but makes the next letter a capital: 28 then 12 gives "L".
            upper = true;
        }
    }
}

} // namespace GameCore::Lua
