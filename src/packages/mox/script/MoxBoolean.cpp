/*
 * Keeps one false and one true object for the whole runtime; CreateValues must run before Get, and
 * it makes a fresh pair after ReleaseValues.
 */
#include "packages/mox/script/MoxBoolean.h"

#include "packages/mox/player/MoxFuncs.h"

namespace {
MoxBoolean* spBooleanFalse = nullptr;
MoxBoolean* spBooleanTrue = nullptr;
} // namespace

MoxBoolean::MoxBoolean(uint8_t value) : MoxPermanentValue(MoxVFT_Boolean), mValue(value) {}

MoxBoolean* MoxBoolean::Get(int32_t flag)
{
    MOX_ASSERT(spBooleanFalse != nullptr && spBooleanTrue != nullptr,
               "spBooleanFalse != NULL && spBooleanTrue != NULL");
    // Only the low byte counts: 0x101 gives true, 0x100 gives false.
    return (flag & 0xFF) == 1 ? spBooleanTrue : spBooleanFalse;
}

void MoxBoolean::CreateValues()
{
    if (spBooleanFalse && spBooleanTrue)
        return;
    if (!spBooleanFalse)
        spBooleanFalse = new MoxBoolean(0);
    if (!spBooleanTrue)
        spBooleanTrue = new MoxBoolean(1);
}

void MoxBoolean::ReleaseValues()
{
    if (spBooleanFalse) {
        spBooleanFalse->Finalize();
        // With the pointer cleared, a second release does nothing and CreateValues can make the
        // value again.
        spBooleanFalse = nullptr;
    }
    if (spBooleanTrue) {
        spBooleanTrue->Finalize();
        spBooleanTrue = nullptr;
    }
}
