#include "game/ai/AIFramework.h"

#include "game/core/math/PointTable.h"
#include "game/core/math/bVector.h"
#include "game/render/public/IRenderWorld.h"

namespace {

UniformTable::Registration*& RegisteredHead()
{
    static UniformTable::Registration* head = nullptr;
    return head;
}

} // namespace

float UniformTable::InverseStepOf(int32_t count, float lowest, float highest)
{
    const float range = highest - lowest;
    // A range that is empty, reversed or not a number leaves the table at its first sample.
    if (count < 2 || !(range > 0.0f))
        return 0.0f;
    return float(count - 1) / range;
}

float UniformTable::GetValue(float x) const
{
    if (count <= 0 || samples == nullptr)
        return 0.0f;
    // The evenly spaced lookup clamps below the first and at or above the last sample.
    const bUniformTable table{count, lowest, inverseStep, samples};
    return bUniformTableValue(&table, x);
}

UniformTable::Registration::Registration(UniformTable& t) : table(t), next(RegisteredHead())
{
    RegisteredHead() = this;
    table.inverseStep = InverseStepOf(table.count, table.lowest, table.highest);
}

UniformTable::Registration::~Registration()
{
    for (Registration** link = &RegisteredHead(); *link != nullptr; link = &(*link)->next)
        if (*link == this) {
            *link = next;
            return;
        }
}

UniformTable::Registration* UniformTable::Registered()
{
    return RegisteredHead();
}

void UniformTable::PrepareAll()
{
    for (Registration* r = RegisteredHead(); r != nullptr; r = r->next)
        r->table.inverseStep = InverseStepOf(r->table.count, r->table.lowest, r->table.highest);
}

namespace AIFramework {

const AISkill& EmptySkill()
{
    static const AISkill skill{};
    return skill;
}

const AICatchUp& EmptyCatchUp()
{
    static const AICatchUp catchUp{};
    return catchUp;
}

bool IsInWorldZone(const bVector3& position, int32_t type)
{
    return Seam<IRenderWorld>::Get().FindZone(position.z, -position.x, type, nullptr) != nullptr;
}

} // namespace AIFramework

namespace {

// The shared records exist before the first vehicle AI asks for them, and every table registered
// before this point is prepared again (tables registered later prepare themselves).
struct AIFrameworkStartup {
    AIFrameworkStartup()
    {
        (void)AIFramework::EmptySkill();
        (void)AIFramework::EmptyCatchUp();
        UniformTable::PrepareAll();
    }
} gAIFrameworkStartup;

} // namespace
