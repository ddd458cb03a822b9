#pragma once
// Gameplay runtime instances in scripts: a "GRuntimeInstance" userdata reads the attributes of the
// instance's collection as fields, converted by each attribute's type; an array attribute reads as a
// "LuaAttribArrayInfo" userdata indexed from 1 (and "Count"). Every number reaches the script as the
// nearest 32-bit float. Assignments to fields are ignored.
#include <lua.hpp>

#include <cstdint>
#include <map>

class GRuntimeInstance;
namespace Attrib {
class Attribute;
}

namespace GameCore::Lua {

class LuaAttributes {
public:
    struct Context {
        lua_State* L;
        GRuntimeInstance* instance;
        const Attrib::Attribute* attribute;
        uint32_t index;
    };
    using PushFunction = void (*)(const Context& context, const void* element);

    // Looks the "gameplay" class up and gives every type of the attribute database its push function
    // by type name (types without one push nil).
    LuaAttributes();

    // Pushes one attribute value: nil when the attribute is missing or its type has no push; an
    // array wrapper for an array attribute outside element mode.
    void Push(const Context& context, bool elementMode) const;
    size_t TypeCount() const { return mTypes.size(); }

    static const LuaAttributes* Get() { return sInstance; }
    static void SetInstance(const LuaAttributes* attributes) { sInstance = attributes; }

private:
    uint32_t mClassKey = 0;
    std::map<uint32_t, PushFunction> mTypes;

    static inline const LuaAttributes* sInstance = nullptr;
};

// True when a and b are the same instance, or one's collection is derived from the other's.
bool SameCollection(GRuntimeInstance* a, GRuntimeInstance* b);

} // namespace GameCore::Lua
