/*
 * Creates props by name and turns one into a live physics object wherever the game asks.
 * CreatePlaceable checks the limits and resolves collision and render data before it constructs
 * anything; Place then clears the previous placing, hands the matrix to the smack trigger and has
 * physics build a Smackable object. A count shared by constructor, destructor and CreatePlaceable
 * enforces the cap.
 */
#include "game/world/PropPlaceable.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/scgTypes.h"
#include "game/world/public/IWorld.h"

namespace Props {

namespace {
int gPlaceables = 0;
constexpr uint32_t kSmackableClass = UCrc32::Constant("Smackable");
constexpr uint32_t kSmackableParams = UCrc32::Constant("SmackableParams");
} // namespace

int Placeable::Count() { return gPlaceables; }

Placeable::Placeable(uint32_t renderKey, const scgBounds* collision, Attrib::Collection* collection,
                     const PropPartsRecord* parts)
    : BaseModel(renderKey, collision, kRootKey, nullptr, collection, parts, 0, false), fInterface(this, this)
{
    ++gPlaceables;
}

Placeable::~Placeable() { --gPlaceables; }

void Placeable::Unplace()
{
    ClearSimulation();
    DisarmSmackTrigger();
}

bool Placeable::Place(const bMatrix4& matrix, bool snapToGround)
{
    // Starting from the unplaced state lets a placed prop be placed again; a failed ground lookup
    // therefore leaves it unplaced, not at its old spot.
    Unplace();
    bMatrix4 at = matrix;
    if (snapToGround) {
        float ground = 0.0f;
        if (!Seam<IWorld>::Get().FindGround(bVector3{at.v3.x, at.v3.y, at.v3.z}, &ground, nullptr))
            return false;
        bVector3 h;
        GetHalfExtents(&h);
        // The origin goes half a box height above the ground: ground 2.0 and h.y 0.5 give 2.5.
        at.v3.y = ground + h.y;
    }
    UpdateSmackTrigger(at, false);
    Sim::SmackableParams params{};
    params.typeKey = kSmackableParams;
    params.self = &params;
    params.matrix = at;
    params.source = static_cast<IModel*>(this);
    params.flags[1] = 1;
    params.flags[2] = 1;
    if (Seam<IPhysics>::Get().CreatePhysicsObject(kSmackableClass, &params) != nullptr)
        return true;
    Unplace();
    return false;
}

IPlaceableScenery* CreatePlaceable(const char* name, Attrib::Collection* collection)
{
    if (name == nullptr || !Sim::Model::CanCreate() || Placeable::Count() >= Placeable::kMaxPlaceables)
        return nullptr;
    uint32_t renderKey = bStringHashUpper(name);
    const scgHeader* header = FindCollisionHeader(UCrc32::HashString(name));
    const scgBounds* collision = header != nullptr ? header->fRoot : nullptr;
    if (collision == nullptr)
        return nullptr;
    const PropPartsRecord* parts = Seam<IRenderWorld>::Get().FindPartsRecord(renderKey);
    // Tested after the parts lookup, so a prop drawn with the fallback still has the parts of its
    // own name.
    if (!Seam<IRenderWorld>::Get().HasSolid(renderKey))
        renderKey = BaseModel::kFallbackRenderKey;
    auto* placeable = new Placeable(renderKey, collision, collection, parts);
    return placeable->GetInterface();
}

} // namespace Props
