// The numeric properties of a clip handle's instance, kept in a unit of their own: the property
// rules and the render side each declare their own rectangle type.
#include "packages/mox/player/MoxCIHProperties.h"

#include "packages/mox/script/MoxTransformProperties.h"

namespace {

MoxRect NoBounds(void*) { return MoxRect{0.0f, 0.0f, 0.0f, 0.0f}; }

MoxInstanceState StateOf(MoxHandlePropertyState& p)
{
    return MoxInstanceState{p.matrix,      p.colour,   p.visible,          p.z,      p.yRotation, p.xRotation,
                            p.hasRotation, p.rotation, p.scriptControlled, NoBounds, nullptr};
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
