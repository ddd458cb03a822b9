#pragma once
// Process-wide names for synchronisation objects: creating an object under a name that is
// already alive hands back the existing object and says so. Names live in this process only.
#include <memory>
#include <string>

namespace host {

// Looks up (kind, name); when alive returns it with *existed = true, otherwise stores and
// returns the object that make() builds. An empty or null name is never shared.
std::shared_ptr<void> FindOrCreateNamed(const char* kind, const char* name, bool* existed,
                                        std::shared_ptr<void> (*make)(void*), void* context);

template <class T, class Make>
std::shared_ptr<T> CreateNamed(const char* kind, const char* name, bool* existed, Make make)
{
    auto thunk = [](void* ctx) -> std::shared_ptr<void> { return (*static_cast<Make*>(ctx))(); };
    return std::static_pointer_cast<T>(FindOrCreateNamed(kind, name, existed, thunk, &make));
}

} // namespace host
