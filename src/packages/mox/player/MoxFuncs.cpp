/*
 * Holds the host's callback table and the thin wrappers that let the runtime use its memory and
 * assertion members without testing for null. MoxCheckHostFuncs is meant to run after the host has
 * filled the table, as it installs a default and counts what is missing.
 */
#include "packages/mox/player/MoxFuncs.h"

MoxFuncsT gMoxFuncs = {};

void MoxReportAssert(const char* expression, const char* file, int32_t line)
{
    if (gMoxFuncs.pfnAssert)
        gMoxFuncs.pfnAssert(expression, file, line);
}

namespace {

// Stands in for a host that has no sized free; the size is dropped. The member is read at call
// time, so a later change of pfnMemFree takes effect.
void DefaultMemFreeSize(void* block, uint32_t)
{
    if (gMoxFuncs.pfnMemFree)
        gMoxFuncs.pfnMemFree(block);
}

} // namespace

int MoxCheckHostFuncs()
{
    int missing = 0;
    // File and line are those of this lambda for every member, so only the text tells which one is
    // missing. The count rises even when there is no assertion member to report to.
    auto check = [&missing](bool present, const char* text) {
        if (!present) {
            ++missing;
            MoxReportAssert(text, __FILE__, __LINE__);
        }
    };
    check(gMoxFuncs.pfnMemAlloc != nullptr, "gMoxFuncs.pfnMemAlloc");
    check(gMoxFuncs.pfnMemFree != nullptr, "gMoxFuncs.pfnMemFree");
    // Not counted as missing, since the default can do the job with pfnMemFree.
    if (!gMoxFuncs.pfnMemFreeSize)
        gMoxFuncs.pfnMemFreeSize = DefaultMemFreeSize;
// The member name is used twice, as code and as text: pfnCommand is reported as
// "gMoxFuncs.pfnCommand". Members without a line below are optional.
#define MOX_REQUIRED(member) check(gMoxFuncs.member != nullptr, "gMoxFuncs." #member)
    MOX_REQUIRED(pfnSetBackgroundColour);
    MOX_REQUIRED(pfnDebugPrint);
    MOX_REQUIRED(pfnDebugAddSavedInput);
    MOX_REQUIRED(pfnDebugSetScreenGrabPending);
    MOX_REQUIRED(pfnLoadAnimation);
    MOX_REQUIRED(pfnFreeConstantTable);
    MOX_REQUIRED(pfnFreeAnimation);
    MOX_REQUIRED(pfnCommand);
    MOX_REQUIRED(pfnLoadVariables);
    MOX_REQUIRED(pfnSetExternVariable);
    MOX_REQUIRED(pfnGetExternVariable);
    MOX_REQUIRED(pfnAllocateString);
    MOX_REQUIRED(pfnDeallocateString);
    MOX_REQUIRED(pfnDrawString);
    MOX_REQUIRED(pfnLoadSound);
    MOX_REQUIRED(pfnFreeSound);
    MOX_REQUIRED(pfnStartSound);
    MOX_REQUIRED(pfnStartSoundStream);
    MOX_REQUIRED(pfnLoadTexture);
    MOX_REQUIRED(pfnFreeTexture);
    MOX_REQUIRED(pfnBindTexture);
    MOX_REQUIRED(pfnLoadRenderingUnit);
    MOX_REQUIRED(pfnFreeRenderingUnit);
    MOX_REQUIRED(pfnDrawRenderingUnit);
    MOX_REQUIRED(pfnCustomControlRender);
    MOX_REQUIRED(pfnGetStageHeight);
    MOX_REQUIRED(pfnGetStageWidth);
#undef MOX_REQUIRED
    return missing;
}

void* MoxHostAlloc(uint32_t size)
{
    return gMoxFuncs.pfnMemAlloc ? gMoxFuncs.pfnMemAlloc(size) : nullptr;
}

void MoxHostFree(void* block)
{
    if (gMoxFuncs.pfnMemFree)
        gMoxFuncs.pfnMemFree(block);
}

void MoxHostFreeSize(void* block, uint32_t size)
{
    // The fallback matters for calls made before MoxCheckHostFuncs has put the default in place.
    if (gMoxFuncs.pfnMemFreeSize)
        gMoxFuncs.pfnMemFreeSize(block, size);
    else if (gMoxFuncs.pfnMemFree)
        gMoxFuncs.pfnMemFree(block);
}
