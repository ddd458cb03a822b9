#include "host/NamedObject.h"

#include <map>
#include <mutex>

namespace host {
namespace {

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::weak_ptr<void>>& Table()
{
    static std::map<std::string, std::weak_ptr<void>> t;
    return t;
}

} // namespace

std::shared_ptr<void> FindOrCreateNamed(const char* kind, const char* name, bool* existed,
                                        std::shared_ptr<void> (*make)(void*), void* context)
{
    if (existed)
        *existed = false;
    if (!name || !*name)
        return make(context);
    std::string key = std::string(kind) + '\n' + name;
    std::lock_guard<std::mutex> g(Lock());
    auto& table = Table();
    auto it = table.find(key);
    if (it != table.end()) {
        if (auto alive = it->second.lock()) {
            if (existed)
                *existed = true;
            return alive;
        }
    }
    std::shared_ptr<void> made = make(context);
    table[key] = made;
    return made;
}

} // namespace host
