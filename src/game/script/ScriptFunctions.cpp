/*
 * Expands one catalogue twice under different macro definitions: first into static binders, one
 * per entry, then into kFunctions, whose rows describe the same entries and point at those
 * binders. Because both passes read the same list, a row and its binder cannot drift apart. The
 * functions at the end only read that array.
 */
#include "game/script/ScriptFunctions.h"

#include "game/script/ScriptNatives.h"

#include <cstring>
#include <string>

namespace GameCore::Lua {

namespace {

// The shared natives. Each signature gets its own instance so that every call goes through a
// pointer of the function's true type; all of them behave as one function.
template <class... A>
void DoNothing(A...)
{
}
template <class... A>
bool ReturnFalse(A...)
{
    return false;
}
template <class... A>
bool ReturnTrue(A...)
{
    return true;
}

// The general form has no body, so a catalogue type without a specialization below fails to build
// instead of getting a wrong text.
template <class T>
constexpr const char* TypeText();
template <>
constexpr const char* TypeText<void>() { return "void"; }
template <>
constexpr const char* TypeText<int>() { return "int"; }
template <>
constexpr const char* TypeText<float>() { return "float"; }
template <>
constexpr const char* TypeText<bool>() { return "bool"; }
template <>
constexpr const char* TypeText<const char*>() { return "const char*"; }
template <>
constexpr const char* TypeText<GRuntimeInstance*>() { return "GRuntimeInstance*"; }
template <>
constexpr const char* TypeText<ISimable*>() { return "ISimable*"; }

// Each distinct argument list gets its own string, built on the first call and kept, so kFunctions
// can store the returned pointer. For <int, float> the fold adds "int" with no separator, then ",
// " and "float", giving "int, float"; an empty list gives "".
template <class... A>
const char* ArgumentText()
{
    static const std::string text = [] {
        std::string s;
        ((s += (s.empty() ? "" : ", "), s += TypeText<A>()), ...);
        return s;
    }();
    return text.c_str();
}

} // namespace

namespace Binders {
// Table T and Name N make a binder variable T_N, so the same pair listed twice does not compile.
// __VA_OPT__ drops the comma when an entry takes no arguments.
#define NR_SCRIPT_FN(Table, Name, Native, R, ...)                                                 \
    const LuaFunctionBinder<R __VA_OPT__(, ) __VA_ARGS__> Table##_##Name(#Name, &Natives::Native, #Table);
#define NR_SCRIPT_NOTHING(Table, Name, ...)                                                       \
    const LuaFunctionBinder<void __VA_OPT__(, ) __VA_ARGS__> Table##_##Name(#Name, &DoNothing<__VA_ARGS__>, #Table);
#define NR_SCRIPT_FALSE(Table, Name, ...)                                                         \
    const LuaFunctionBinder<bool __VA_OPT__(, ) __VA_ARGS__> Table##_##Name(#Name, &ReturnFalse<__VA_ARGS__>, #Table);
#define NR_SCRIPT_TRUE(Table, Name, ...)                                                          \
    const LuaFunctionBinder<bool __VA_OPT__(, ) __VA_ARGS__> Table##_##Name(#Name, &ReturnTrue<__VA_ARGS__>, #Table);
#include "game/script/ScriptFunctionCatalogue.inl"
#undef NR_SCRIPT_FN
#undef NR_SCRIPT_NOTHING
#undef NR_SCRIPT_FALSE
#undef NR_SCRIPT_TRUE
} // namespace Binders

namespace {

#define NR_SCRIPT_FN(Table, Name, Native, R, ...)                                                 \
    {#Table, #Name, TypeText<R>(), ArgumentText<__VA_ARGS__>(), ScriptNative::kOwn, &Binders::Table##_##Name},
#define NR_SCRIPT_NOTHING(Table, Name, ...)                                                       \
    {#Table, #Name, "void", ArgumentText<__VA_ARGS__>(), ScriptNative::kNothing, &Binders::Table##_##Name},
#define NR_SCRIPT_FALSE(Table, Name, ...)                                                         \
    {#Table, #Name, "bool", ArgumentText<__VA_ARGS__>(), ScriptNative::kFalse, &Binders::Table##_##Name},
#define NR_SCRIPT_TRUE(Table, Name, ...)                                                          \
    {#Table, #Name, "bool", ArgumentText<__VA_ARGS__>(), ScriptNative::kTrue, &Binders::Table##_##Name},
// The ArgumentText calls make this array initialize at run time, so a static initializer in
// another source file may run before its rows are filled.
const ScriptFunctionInfo kFunctions[] = {
#include "game/script/ScriptFunctionCatalogue.inl"
};
#undef NR_SCRIPT_FN
#undef NR_SCRIPT_NOTHING
#undef NR_SCRIPT_FALSE
#undef NR_SCRIPT_TRUE

} // namespace

uint32_t ScriptFunctionCount() { return uint32_t(std::size(kFunctions)); }

// The caller must keep index below ScriptFunctionCount(); it is not checked here.
const ScriptFunctionInfo& ScriptFunctionAt(uint32_t index) { return kFunctions[index]; }

const ScriptFunctionInfo* FindScriptFunction(const char* table, const char* name)
{
    // strcmp needs two real strings, so a null table or name counts as not found.
    if (table == nullptr || name == nullptr)
        return nullptr;
    for (const ScriptFunctionInfo& f : kFunctions)
        if (std::strcmp(f.table, table) == 0 && std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

} // namespace GameCore::Lua
