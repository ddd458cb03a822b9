#pragma once
// Numbers crossing between the game and its scripts. The interpreter keeps doubles, but every value
// the game hands to a script or reads from one is a 32-bit float: a pushed number is rounded to the
// nearest float first, and a read number is narrowed to a float before it is truncated or stored.
// Arithmetic inside a script stays in double precision; only the crossings are narrowed.
#include <lua.hpp>

#include <cmath>
#include <cstdint>

namespace GameCore::Lua {

// Pushes `value` rounded to the nearest 32-bit float.
inline void PushNumber(lua_State* L, double value) { lua_pushnumber(L, lua_Number(float(value))); }

// The argument at `index` as a 32-bit float (0 for anything that is not a number or numeric text).
inline float ToFloat(lua_State* L, int index) { return float(lua_tonumber(L, index)); }

// A float truncated toward zero to 64 bits; NaN gives 0 and values beyond the range saturate.
inline int64_t TruncateToInt64(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720e18f)
        return INT64_MAX;
    if (value <= -9.2233720e18f)
        return INT64_MIN;
    return int64_t(value);
}

// The argument narrowed to a float, truncated toward zero through 64 bits, low 32 bits kept: signed
// values and unsigned values up to 2^32 - 1 both survive.
inline uint32_t ToLow32(lua_State* L, int index) { return uint32_t(uint64_t(TruncateToInt64(ToFloat(L, index)))); }

// An int parameter: the same truncation, read as a signed 32-bit integer.
inline int32_t ToInt(lua_State* L, int index) { return int32_t(ToLow32(L, index)); }

} // namespace GameCore::Lua
