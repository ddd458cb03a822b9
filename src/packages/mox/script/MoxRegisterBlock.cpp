/*
 * Creates and destroys the register array and handles the accesses that the inline accessors pass
 * on. The names at the top are references into gState, so this code and the inline code work on
 * one state. Any change of base, size or frameBase must be followed by UpdateFrameLimit, since the
 * inline accessors check and address registers through frameLimit and frame alone.
 */
#include "packages/mox/script/MoxRegisterBlock.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxValue.h"

namespace {
uint64_t*& spRegBlockBase = MoxRegisterBlock::gState.base;
int32_t& snRegisterBlockSize = MoxRegisterBlock::gState.size;
int32_t& snFrameBase = MoxRegisterBlock::gState.frameBase;
int32_t& snFrameCount = MoxRegisterBlock::gState.frameCount;

bool InBlock(int32_t n)
{
    MOX_ASSERT(n < MoxRegisterBlock::MAX_REGISTERS_IN_FUNCTION, "nIndex < MAX_REGISTERS_IN_FUNCTION");
    // A frame may use what is left of the block, up to 256 registers: with size 1000 and frame
    // base 900, n must be below 100.
    MOX_ASSERT(n < snRegisterBlockSize - snFrameBase,
               "nIndex < ( snRegisterBlockSize - (spRegBlockCurrentFrameBase-spRegBlockBase))");
    return spRegBlockBase && n >= 0 && n < MoxRegisterBlock::MAX_REGISTERS_IN_FUNCTION &&
           n < snRegisterBlockSize - snFrameBase;
}
} // namespace

namespace MoxRegisterBlock {

void Create(int32_t size)
{
    if (spRegBlockBase || size <= 0)
        return;
    spRegBlockBase = static_cast<uint64_t*>(MoxNonGCAllocSized(uint32_t(size) * uint32_t(sizeof(uint64_t))));
    snRegisterBlockSize = spRegBlockBase ? size : 0;
    // Slots start as undefined rather than zero, because PopFrame skips undefined slots while Get
    // reports an empty one.
    for (int32_t i = 0; i < snRegisterBlockSize; ++i)
        spRegBlockBase[i] = MoxSlot::OfPointer(MoxValue::GetUndefined());
    snFrameBase = 0;
    snFrameCount = 0;
    MoxRegisterBlock::UpdateFrameLimit();
}

void Destroy()
{
    if (!spRegBlockBase)
        return;
    MOX_ASSERT(snFrameBase == 0, "spRegBlockCurrentFrameBase == spRegBlockBase");
    MOX_ASSERT(snFrameCount == 0, "snRegBlockCurrentFrameCount == 0");
    const uint64_t undefined = MoxSlot::OfPointer(MoxValue::GetUndefined());
    for (int32_t i = 0; i < snRegisterBlockSize; ++i)
        if (spRegBlockBase[i] != undefined) {
            MoxReportAssert("spRegBlockBase[i] == gpUndefinedValue", __FILE__, __LINE__);
            const uint64_t v = spRegBlockBase[i];
            // The slot is reset before the release, so nothing the release runs can find the old
            // value through this register.
            spRegBlockBase[i] = undefined;
            if (!MoxSlot::IsInline(v))
                MoxSlot::Pointer(v)->Release();
        }
    MoxNonGCFreeSized(spRegBlockBase);
    spRegBlockBase = nullptr;
    snRegisterBlockSize = snFrameBase = snFrameCount = 0;
    MoxRegisterBlock::UpdateFrameLimit();
}

bool Exists() { return spRegBlockBase != nullptr; }

void ReportNoBlock() { MOX_ASSERT(spRegBlockBase, "spRegBlockBase"); }

int32_t PopFrameRefused()
{
    ReportNoBlock();
    MoxReportAssert("pSaveBase >= spRegBlockBase && pSaveBase <= spRegBlockCurrentFrameBase", __FILE__, __LINE__);
    return snFrameCount;
}

MoxValue* GetSlow(int32_t n)
{
    if (!InBlock(n))
        return nullptr;
    uint64_t& slot = spRegBlockBase[snFrameBase + n];
    MOX_ASSERT(slot, "spRegBlockCurrentFrameBase[nIndex]");
    return MoxSlot::IsInline(slot) ? MoxSlot::BoxInPlace(slot) : MoxSlot::Pointer(slot);
}

void ReportEmptySlot() { MoxReportAssert("spRegBlockCurrentFrameBase[nIndex]", __FILE__, __LINE__); }

bool SetSlow(int32_t n, MoxValue* value)
{
    MOX_ASSERT(value, "pNewValue");
    if (!value || !InBlock(n))
        return false;
    // Storing into register 4 of an unused frame makes the count 5, so PopFrame clears registers 0
    // to 4 and a nested frame starts after them.
    if (snFrameCount < n + 1)
        snFrameCount = n + 1;
    uint64_t& slot = spRegBlockBase[snFrameBase + n];
    const uint64_t old = slot;
    // The new reference is taken before the old one is dropped: a value stored over itself goes
    // from 1 to 2 and back, not through 0.
    value->AddRef();
    slot = MoxSlot::OfPointer(value);
    if (!MoxSlot::IsInline(old))
        MoxSlot::Pointer(old)->Release();
    return true;
}

int32_t GetFrameBase() { return snFrameBase; }
int32_t GetFrameCount() { return snFrameCount; }

} // namespace MoxRegisterBlock
