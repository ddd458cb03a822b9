/*
 * Keeps one record per vehicle collection key and refreshes it on each Find: the key leads to the
 * vehicle's attributes, and their model name to the car type and the collision header. The
 * counting calls read the same map, so they report each record as its last Find left it.
 */
#include "game/world/CarTypeRegistry.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/string/bStringHash.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/scgTypes.h"
#include "game/render/public/ICarRender.h"

#include <unordered_map>

namespace {

std::unordered_map<uint32_t, VehicleTypeRecord>& Records()
{
    static std::unordered_map<uint32_t, VehicleTypeRecord> records; // nodes never move
    return records;
}

} // namespace

namespace CarTypeRegistry {

const VehicleTypeRecord* Find(uint32_t vehicleKey)
{
    Attrib::Collection* vehicle = Attrib::FindCollection(VehicleParams::PVehicleClassKey(), vehicleKey);
    if (vehicle == nullptr)
        return nullptr;
    // Makes an empty record on a key's first look-up, so Count includes vehicles whose model is
    // not loaded; a key without a collection returns before this.
    VehicleTypeRecord& record = Records()[vehicleKey];
    const Attrib::Instance attributes(vehicle, nullptr);
    const char* model = VehicleAttributes::ModelName(attributes);
    record.loaded = model != nullptr && model[0] != '\0' &&
                    Seam<ICarRender>::Get().GetCarTypeFromHash(bStringHash(model)) != 0;
    // The collision model is looked up afresh on every call: a pointer kept from an earlier call
    // could lie in a collision chunk unloaded since.
    record.collisionModel = nullptr;
    if (record.loaded) {
        if (const scgHeader* header = FindCollisionHeader(UCrc32::HashString(model)); header != nullptr && header->fRoot) {
            // The extents are copied by value, so they outlast the chunk: when a later call finds
            // no root they keep these numbers while collisionModel goes back to null.
            record.halfExtents = bVector3{header->fRoot->fHalfDimensions[0], header->fRoot->fHalfDimensions[1],
                                          header->fRoot->fHalfDimensions[2]};
            record.collisionModel = header->fRoot;
        }
    }
    return &record;
}

size_t Count() { return Records().size(); }

size_t LoadedCount()
{
    size_t n = 0;
    for (const auto& [key, record] : Records())
        n += record.loaded ? 1 : 0;
    return n;
}

} // namespace CarTypeRegistry
