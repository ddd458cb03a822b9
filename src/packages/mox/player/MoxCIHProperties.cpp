// The numeric properties of a clip handle's instance, kept in a unit of their own: the property
// rules and the render side each declare their own rectangle type.
#include "packages/mox/player/MoxCIHProperties.h"

#include "packages/mox/script/MoxTransformProperties.h"

namespace {

MoxRect BoundsOf(void* state)
{
    const auto* p = static_cast<const MoxHandlePropertyState*>(state);
    if (!p->localBounds)
        return MoxRect{0.0f, 0.0f, 0.0f, 0.0f};
    float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    p->localBounds(p->instance, b);
    return MoxRect{b[0], b[1], b[2], b[3]};
}

MoxInstanceState StateOf(MoxHandlePropertyState& p)
{
    return MoxInstanceState{p.matrix,      p.colour,   p.visible,          p.z,      p.yRotation, p.xRotation,
                            p.hasRotation, p.rotation, p.scriptControlled, BoundsOf, &p};
}

} // namespace

float MoxHandleGetProperty(MoxHandlePropertyState& p, int32_t code)
{
    const MoxInstanceState s = StateOf(p);
    return MoxGetInstanceProperty(s, code);
}

void MoxHandleSetProperty(MoxHandlePropertyState& p, int32_t code, float value, bool scriptControl)
{
    MoxInstanceState s = StateOf(p);
    MoxSetInstanceProperty(s, code, value, scriptControl);
}
