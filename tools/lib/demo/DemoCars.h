#pragma once
// The demo content's car part database (in the global bundle): the car types of the demo's
// vehicles, the slot templates and one part pack with a body part per car type; and what the
// attribute vault holds about each car type (its car_visuals collection with the budget cost).
#include "formats/ChunkWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

struct DemoCarType {
    const char* name;     // the vehicle's model name
    const char* baseName; // the base model it shares
    int32_t id;
    int32_t typeClass;
    int32_t budget;       // vehicle budget cost (units of 1000)
};
// The player's car "ptn_901_tur_06" and "default".
const std::vector<DemoCarType>& DemoCarTypes();

constexpr uint32_t kDemoCarVisualsClass = 0xa5b543b7;

// Chunks 0x34600 (car types), 0x34607 (slot templates) and 0x80034602 (the part pack).
void WriteDemoCarPartDatabase(ChunkWriter& bundle);

// The body of every demo car type as the physics builds it: half its width, height and length in
// metres, the size of the box the car's rigid body is made of and the height its wheels hang from.
constexpr float kDemoCarHalfExtents[3] = {0.9f, 0.55f, 2.25f};

// A collision chunk (0x8003b900) with one collision header per car type, named by the hash of the
// car type's name, whose root bounds carry the body's half extents.
void WriteDemoCarCollision(ChunkWriter& bundle);

} // namespace nrtools
