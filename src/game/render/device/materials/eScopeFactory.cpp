#include "game/render/device/materials/eScopeFactory.h"

#include <cstring>

namespace eScopeFactory {

namespace {

constexpr size_t kParameterNameSize = 64;
constexpr uint32_t kTransientScopes = 256;

} // namespace

bool cParameterDescription::Add(uint8_t kind, const char* name, uint16_t registers)
{
    if (mEntries.size() >= mCapacity || kind > kScopeSampler || name == nullptr)
        return false;
    const size_t n = strnlen(name, kParameterNameSize - 1);
    mEntries.push_back(Entry{kind, std::string(name, n), kind == kScopeVector ? registers : uint16_t(1)});
    return true;
}

cScopeSchema::cScopeSchema(const char* schemaName) : ::cScopeSchema(name)
{
    SetName(schemaName);
}

cScopeSchema::cScopeSchema(int32_t storeIndex, uint64_t key) : ::cScopeSchema(name)
{
    index = storeIndex;
    searchKey = key;
}

cScopeSchema::cScopeSchema(int32_t storeIndex, const char* schemaName) : ::cScopeSchema(name)
{
    index = storeIndex;
    SetName(schemaName);
}

bool cScopeSchema::Build(const cParameterDescription& description)
{
    if (description.Entries().empty())
        return false;
    ::cScopeSchema& base = *this;
    base = ::cScopeSchema(name);
    for (const cParameterDescription::Entry& e : description.Entries())
        Add(e.name.c_str(), e.kind, e.registers);
    mBuilt = true;
    return true;
}

cSchemaStore& SchemaStore()
{
    static cSchemaStore store("Scope Schemas");
    return store;
}

std::recursive_mutex& SchemaStoreLock()
{
    static std::recursive_mutex lock;
    return lock;
}

cScopeSchema* BuildNamedSchema(const char* schemaName, const cParameterDescription& description, cSchemaHandle* out)
{
    if (description.Entries().empty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(SchemaStoreLock());
    cSchemaStore& store = SchemaStore();
    cSchemaHandle local;
    cSchemaHandle& handle = out != nullptr ? *out : local;
    store.AcquireByName(handle, schemaName);
    cScopeSchema* schema = handle.Get();
    if (schema != nullptr && !schema->Built())
        schema->Build(description);
    // The program keeps every schema it builds at start-up.
    if (out == nullptr && schema != nullptr)
        ++schema->refCount;
    return schema;
}

cParameterScope* CreatePersistentScope(const ::cScopeSchema* schema, eScopeSamplers samplers)
{
    if (schema == nullptr)
        return nullptr;
    auto* scope = new cParameterScope;
    scope->schema = schema;
    scope->slots.assign(schema->Entries().size(), nullptr);
    scope->LayOut(samplers == eScopeSamplers::TextureInfos, false);
    return scope;
}

void DestroyPersistentScope(cParameterScope* scope)
{
    if (scope != nullptr)
        scope->Release();
    delete scope;
}

cParameterScope* CreateTransientScope(const ::cScopeSchema* schema, eScopeSamplers samplers)
{
    if (schema == nullptr)
        return nullptr;
    // The scope's values live in the frame ring; the scope records themselves rotate through a
    // per-thread pool whose slot arrays keep their capacity, so no draw allocates once the pool
    // has warmed up. A record stays valid for the next kTransientScopes - 1 transient scopes of
    // its thread, far more than the draw that binds it needs.
    thread_local cParameterScope pool[kTransientScopes];
    thread_local uint32_t next = 0;
    cParameterScope* scope = &pool[next];
    next = (next + 1) % kTransientScopes;
    scope->schema = schema;
    scope->slots.assign(schema->Entries().size(), nullptr);
    // Its layout scope comes from the frame half with the values; without one (no frame buffer,
    // or the half is full) the binder lays out a copy or sends the scope by name.
    scope->laid = nullptr;
    scope->LayOut(samplers == eScopeSamplers::TextureInfos, true);
    return scope;
}

void BindSlot(cParameterScope* scope, const ScopeHandle& handle, const void* value)
{
    if (scope == nullptr || !handle.IsSet() || handle.schema != scope->schema || handle.index >= scope->slots.size())
        return;
    scope->Set(handle.index, value);
}

const void* SlotOf(const cParameterScope* scope, const ScopeHandle& handle)
{
    if (scope == nullptr || !handle.IsSet() || handle.schema != scope->schema || handle.index >= scope->slots.size())
        return nullptr;
    return scope->slots[handle.index];
}

} // namespace eScopeFactory
