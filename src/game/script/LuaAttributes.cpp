/*
 * Turns field reads on gameplay instance userdata into typed Lua values. An __index handler checks
 * its userdata, hashes the field name to a key, fetches the attribute and hands it to the shared
 * LuaAttributes object, which picks a push function by the attribute's type key. That type table
 * is filled once, in the constructor, so the attribute database has to exist before the object is
 * built. Array attributes take two steps: the field read yields a small wrapper, and indexing the
 * wrapper repeats the lookup for one element.
 */
#include "game/script/LuaAttributes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaMarshal.h"
#include "game/script/LuaNumbers.h"
#include "game/script/LuaProxies.h"

#include <cstring>

namespace GameCore::Lua {

namespace {

constexpr uint32_t kGameplayClass = 0x5CEA9D46; // name key of "gameplay"

// Copies the bytes out instead of casting the pointer, so the element may have any alignment.
template <class T>
T Read(const void* element)
{
    T v;
    std::memcpy(&v, element, sizeof v);
    return v;
}

// Widening to double loses nothing up to 32-bit integers; the narrowing happens in PushNumber,
// which hands scripts a 32-bit float. An int32_t of 16777217 therefore reads as 16777216 in a
// script.
template <class T>
void PushAsNumber(const LuaAttributes::Context& c, const void* e)
{
    PushNumber(c.L, double(Read<T>(e)));
}

void PushChar(const LuaAttributes::Context& c, const void* e)
{
    const char ch = Read<char>(e);
    // The length is passed because a lone char has no terminator. A NUL char becomes the empty
    // string, not a one-byte string.
    lua_pushlstring(c.L, &ch, ch != '\0' ? 1 : 0);
}

// Read as a byte, since a C++ bool holding anything but 0 or 1 would be undefined; every nonzero
// byte counts as true.
void PushBool(const LuaAttributes::Context& c, const void* e) { lua_pushboolean(c.L, Read<uint8_t>(e) != 0); }

void PushText(const LuaAttributes::Context& c, const void* e)
{
    const char* text = Read<const char*>(e);
    if (text != nullptr)
        lua_pushstring(c.L, text);
    else
        lua_pushnil(c.L);
}

// A string key: its name key, then its text.
struct StringKeyValue {
    // Not used by the push, but it has to stay: it puts text at its right offset in the element.
    uint32_t key;
    const char* text;
};

void PushStringKey(const LuaAttributes::Context& c, const void* e)
{
    const char* text = Read<StringKeyValue>(e).text;
    // Unlike PushText, a null text gives an empty string here, so scripts can compare or
    // concatenate the value without a nil test.
    lua_pushstring(c.L, text != nullptr ? text : "");
}

// A reference: the instance connected under this attribute and element.
void PushReference(const LuaAttributes::Context& c, const void*)
{
    const uint32_t key = c.attribute->GetKey();
    // Only the low byte of the index selects the connection, so index 256 finds the same one as
    // index 0. The element's own bytes are ignored, which is why the reference rows below ask for
    // 0 bytes.
    PushRuntimeInstance(c.L, Seam<IGameplay>::Get().FindConnection(c.instance, key, c.index & 0xFF));
}

struct Marshaller {
    const char* typeName;
    LuaAttributes::PushFunction push;
    uint32_t bytes; // what the push reads of an element
};

// Matched by exact type name, first match wins. The byte count must equal what the row's push
// function reads, because the constructor relies on it to reject types whose elements are too
// small.
const Marshaller kMarshallers[] = {
    {"Qv::Reflection::Float", &PushAsNumber<float>, sizeof(float)},
    {"Qv::Reflection::Double", &PushAsNumber<double>, sizeof(double)},
    {"Qv::Reflection::Int64", &PushAsNumber<int64_t>, sizeof(int64_t)},
    {"Qv::Reflection::Int32", &PushAsNumber<int32_t>, sizeof(int32_t)},
    {"Qv::Reflection::Int16", &PushAsNumber<int16_t>, sizeof(int16_t)},
    {"Qv::Reflection::Int8", &PushAsNumber<int8_t>, sizeof(int8_t)},
    {"Qv::Reflection::UInt64", &PushAsNumber<uint64_t>, sizeof(uint64_t)},
    {"Qv::Reflection::UInt32", &PushAsNumber<uint32_t>, sizeof(uint32_t)},
    {"Qv::Reflection::UInt16", &PushAsNumber<uint16_t>, sizeof(uint16_t)},
    {"Qv::Reflection::UInt8", &PushAsNumber<uint8_t>, sizeof(uint8_t)},
    {"Qv::Reflection::Char", &PushChar, 1},
    {"Qv::Reflection::Bool", &PushBool, 1},
    {"Qv::Reflection::Text", &PushText, sizeof(const char*)},
    {"GCollectionKey", &PushReference, 0},
    {"Attrib::RefSpec", &PushReference, 0},
    {"Attrib::StringKey", &PushStringKey, sizeof(StringKeyValue)},
    {"GRace::Type", &PushAsNumber<int32_t>, sizeof(int32_t)},
    // The same scalars under the plain names our content tools give their attribute types.
    {"float", &PushAsNumber<float>, sizeof(float)},
    {"int32_t", &PushAsNumber<int32_t>, sizeof(int32_t)},
    {"int16_t", &PushAsNumber<int16_t>, sizeof(int16_t)},
    {"int8_t", &PushAsNumber<int8_t>, sizeof(int8_t)},
    {"uint32_t", &PushAsNumber<uint32_t>, sizeof(uint32_t)},
    {"uint16_t", &PushAsNumber<uint16_t>, sizeof(uint16_t)},
    {"uint8_t", &PushAsNumber<uint8_t>, sizeof(uint8_t)},
    {"bool", &PushBool, 1},
};

// An array wrapper: the instance and the attribute key.
struct ArrayInfo {
    GRuntimeInstance* instance;
    uint32_t key;
};

// Gives a default-constructed attribute when the instance has no attributes, so callers need no
// null test of their own.
Attrib::Attribute Accessor(GRuntimeInstance* instance, uint32_t key)
{
    const Attrib::Instance* attributes = Seam<IGameplay>::Get().GetAttributes(instance);
    return attributes != nullptr ? attributes->Get(key) : Attrib::Attribute{};
}

// luaL_argerror does not return, so the pointer is unwrapped only from a userdata with the right
// metatable and room for a pointer.
GRuntimeInstance* CheckInstance(lua_State* L, int arg)
{
    if (!HasMetatable(L, arg, kRuntimeInstanceMeta) || lua_objlen(L, arg) < sizeof(void*))
        luaL_argerror(L, arg, "GRuntimeInstance expected");
    return static_cast<GRuntimeInstance*>(ToWrappedPointer(L, arg, kRuntimeInstanceMeta));
}

ArrayInfo CheckArray(lua_State* L, int arg)
{
    if (!HasMetatable(L, arg, kArrayInfoMeta) || lua_objlen(L, arg) < sizeof(ArrayInfo))
        luaL_argerror(L, arg, "LuaAttribArrayInfo expected");
    return Read<ArrayInfo>(lua_touserdata(L, arg));
}

// Yields nil while no LuaAttributes object is set, so a script read before setup or after teardown
// does not fail.
void PushAttribute(lua_State* L, GRuntimeInstance* instance, const Attrib::Attribute& attribute, uint32_t index,
                   bool elementMode)
{
    const LuaAttributes* attributes = LuaAttributes::Get();
    if (attributes == nullptr) {
        lua_pushnil(L);
        return;
    }
    attributes->Push(LuaAttributes::Context{L, instance, &attribute, index}, elementMode);
}

int InstanceIndex(lua_State* L)
{
    GRuntimeInstance* instance = CheckInstance(L, 1);
    const uint32_t key = Attrib::StringToKey(lua_tolstring(L, 2, nullptr));
    const Attrib::Attribute attribute = Accessor(instance, key);
    if (!attribute.IsValid()) {
        // A name that is no attribute may still name a connected instance, looked up as element 0.
        // If there is none either, the invalid attribute goes on to PushAttribute and reads as
        // nil.
        if (GRuntimeInstance* connected = Seam<IGameplay>::Get().FindConnection(instance, key, 0))
            return PushRuntimeInstance(L, connected);
    }
    PushAttribute(L, instance, attribute, 0, false);
    return 1;
}

// No attribute type has an assignment marshaller: scripts cannot change attributes.
int InstanceNewIndex(lua_State* L)
{
    // The check still raises an error for a foreign userdata; a proper instance has its assignment
    // dropped silently.
    CheckInstance(L, 1);
    return 0;
}

// Lua calls this only when the two operands are different userdata, so two wrappers around one
// instance still compare equal.
int InstanceEq(lua_State* L)
{
    GRuntimeInstance* a = CheckInstance(L, 1);
    GRuntimeInstance* b = CheckInstance(L, 2);
    lua_pushboolean(L, SameCollection(a, b));
    return 1;
}

int ArrayIndex(lua_State* L)
{
    const ArrayInfo array = CheckArray(L, 1);
    const Attrib::Attribute attribute = Accessor(array.instance, array.key);
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // Script indices start at 1 and fractions are cut off: 1 gives element 0, 2.9 gives
        // element 1, and 0 gives -1, which reads as nil.
        const int64_t i = TruncateToInt64(ToFloat(L, 2)) - 1;
        // Without the upper bound the cast below would wrap, and a huge index would read some low
        // element.
        if (i < 0 || i > int64_t(UINT32_MAX)) {
            lua_pushnil(L);
            return 1;
        }
        // Element mode is needed here; without it Push would see an array attribute and answer
        // with another wrapper instead of the element.
        PushAttribute(L, array.instance, attribute, uint32_t(i), true);
        return 1;
    }
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "Count") == 0) {
        PushNumber(L, double(attribute.GetLength()));
        return 1;
    }
    // No results: Lua takes the value of any other key as nil.
    return 0;
}

int ArrayNewIndex(lua_State*) { return 0; }

// Wrappers are equal when they name the same attribute on instances that SameCollection accepts;
// the elements are not compared.
int ArrayEq(lua_State* L)
{
    const ArrayInfo a = CheckArray(L, 1);
    const ArrayInfo b = CheckArray(L, 2);
    lua_pushboolean(L, SameCollection(a.instance, b.instance) && a.key == b.key);
    return 1;
}

// Expects GetOrCreateMetatable to leave the table on the stack; each lua_setfield pops its
// function, and the final pop restores the stack.
void SetFunctions(lua_State* L, const char* metatable, lua_CFunction index, lua_CFunction newIndex, lua_CFunction eq)
{
    GetOrCreateMetatable(L, metatable);
    lua_pushcfunction(L, index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, newIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, eq);
    lua_setfield(L, -2, "__eq");
    lua_pop(L, 1);
}

} // namespace

LuaAttributes::LuaAttributes()
{
    Attrib::Database* db = Attrib::Database::Get();
    if (db == nullptr)
        return;
    // If the class is absent the key stays 0 and Push finds no definitions, so an array attribute
    // reads as its element 0 instead of a wrapper.
    if (db->GetClass(kGameplayClass) != nullptr)
        mClassKey = kGameplayClass;
    for (uint32_t i = 0; i < db->GetNumTypes(); ++i) {
        const Attrib::TypeDesc& t = db->GetTypeDesc(i);
        PushFunction push = nullptr;
        for (const Marshaller& m : kMarshallers) {
            // A type the loaded table gives fewer bytes than the push reads is not marshalled
            // (its values read as nil).
            if (t.name != nullptr && std::strcmp(t.name, m.typeName) == 0) {
                push = t.GetSize() >= m.bytes ? m.push : nullptr;
                break;
            }
        }
        // Types without a usable push are stored as null, so TypeCount covers them too and Push
        // treats them like unknown types.
        mTypes[t.key] = push;
    }
}

void LuaAttributes::Push(const Context& c, bool elementMode) const
{
    const Attrib::Attribute& a = *c.attribute;
    if (!a.IsValid()) {
        lua_pushnil(c.L);
        return;
    }
    Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* cls = db != nullptr && mClassKey != 0 ? db->GetClass(mClassKey) : nullptr;
    const Attrib::Definition* def = cls != nullptr ? cls->GetDefinition(a.GetKey()) : nullptr;
    if (def != nullptr && (def->mFlags & Attrib::Definition::kArray) != 0 && !elementMode) {
        // The wrapper keeps the key, not the attribute, so each later read looks the attribute up
        // afresh. The instance pointer is borrowed: the wrapper does not keep the instance alive.
        auto* block = static_cast<ArrayInfo*>(lua_newuserdata(c.L, sizeof(ArrayInfo)));
        *block = ArrayInfo{c.instance, a.GetKey()};
        SetMetatableByName(c.L, kArrayInfoMeta);
        return;
    }
    auto it = mTypes.find(a.GetType());
    if (it == mTypes.end() || it->second == nullptr) {
        lua_pushnil(c.L);
        return;
    }
    // An element that does not exist reads the shared block of zeros.
    const void* element = a.GetElementPointer(c.index);
    // So a number element past the end reads as 0, not nil. The 16 bytes cover the largest read, a
    // StringKeyValue with 64-bit pointers.
    if (element == nullptr)
        element = Attrib::DefaultData(16);
    it->second(c, element);
}

// Looks one level up only: a collection matches its direct parent, but two collections derived
// from the same parent do not match each other. Two nulls are equal; a null and an instance are
// not.
bool SameCollection(GRuntimeInstance* a, GRuntimeInstance* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const Attrib::Instance* ia = gameplay.GetAttributes(a);
    const Attrib::Instance* ib = gameplay.GetAttributes(b);
    const uint32_t keyA = ia ? ia->GetCollectionKey() : 0, parentA = ia ? ia->GetParentKey() : 0;
    const uint32_t keyB = ib ? ib->GetCollectionKey() : 0, parentB = ib ? ib->GetParentKey() : 0;
    if (gameplay.IsDerived(a) && parentA == keyB)
        return true;
    if (gameplay.IsDerived(b) && keyA == parentB)
        return true;
    return false;
}

// Metatables belong to one Lua state, so every new state needs this call before instances are
// pushed into it.
void RegisterInstanceMetatables(lua_State* L)
{
    SetFunctions(L, kRuntimeInstanceMeta, &InstanceIndex, &InstanceNewIndex, &InstanceEq);
    SetFunctions(L, kArrayInfoMeta, &ArrayIndex, &ArrayNewIndex, &ArrayEq);
}

} // namespace GameCore::Lua
