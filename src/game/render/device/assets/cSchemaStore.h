#pragma once
// The schema store's use of descriptions: schemas acquired by prototype (a cScopeSchemaDesc) are
// built at once and shared between equal descriptions (their content key is the hash of the
// description's entries), so every material or mesh entry with the same parameters binds through
// one schema and one set of shader mappings.
#include "game/render/device/materials/eScopeFactory.h"

class cScopeSchemaDesc;

// The program's schema store (eScopeFactory::SchemaStore) acquired by prototype; null (and an
// empty handle) for an empty description.
eScopeFactory::cScopeSchema* eAcquireSchemaByPrototype(eScopeFactory::cSchemaHandle& out, const cScopeSchemaDesc& prototype);
