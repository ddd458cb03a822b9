#include "packages/mox/script/MoxInstanceType.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxValue.h"

namespace {

bool gLoggedAbsent = false;

int32_t DefaultReader(const MoxValue*)
{
    if (!gLoggedAbsent) {
        gLoggedAbsent = true;
        if (gMoxFuncs.pfnDebugPrint)
            gMoxFuncs.pfnDebugPrint("[MOX] No display list: instance handles have no instance type\n");
    }
    return kMoxInstNone;
}

MoxInstanceTypeReader gReader = DefaultReader;

} // namespace

void MoxSetInstanceTypeReader(MoxInstanceTypeReader reader) { gReader = reader ? reader : DefaultReader; }

int32_t MoxGetInstanceType(const MoxValue* handle)
{
    if (!handle)
        return kMoxInstNone;
    // The empty handle's instance is a level without a character.
    if (handle->getVtblIndex() == MoxVFT_CIHNone)
        return kMoxInstLevel;
    if (handle->getVtblIndex() != MoxVFT_CharacterInstHandle)
        return kMoxInstNone;
    return gReader(handle);
}
