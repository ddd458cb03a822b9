/*
 * Derives a schema from a parameter description, keyed by the description's content hash, and
 * gives callers one locked entry point that acquires such schemas from the shared store.
 */
#include "game/render/device/assets/cSchemaStore.h"

#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <mutex>

namespace eScopeFactory {

cScopeSchema::cScopeSchema(int32_t storeIndex, const cScopeSchemaDesc& prototype) : ::cScopeSchema(name)
{
    index = storeIndex;
    cScopeSchemaLayout::Build(prototype);
    mBuilt = true;
}

uint64_t cScopeSchema::PrototypeKey(const cScopeSchemaDesc& prototype)
{
    return uint64_t(prototype.ContentHash());
}

ScopeHandle cScopeSchema::FindOfKind(const char* parameter, uint8_t kind) const
{
    // A built schema is searched by name hash in its laid-out records; before that, Find answers
    // by name.
    if (IsBuilt())
        return FindByHash(kind, eScopeParamHash(parameter));
    return Find(parameter, kind);
}

} // namespace eScopeFactory

eScopeFactory::cScopeSchema* eAcquireSchemaByPrototype(eScopeFactory::cSchemaHandle& out, const cScopeSchemaDesc& prototype)
{
    if (prototype.Count() == 0) {
        out.Reset();
        return nullptr;
    }
    // The lock also covers reading the handle back.
    std::lock_guard<std::recursive_mutex> guard(eScopeFactory::SchemaStoreLock());
    eScopeFactory::SchemaStore().AcquireByPrototype(out, prototype);
    return out.Get();
}
