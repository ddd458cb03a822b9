/*
 * Packs colour channels into words, builds and combines placement matrices, and keeps the
 * runtime's transform stack. The stack is one static block of states with an index for the top and
 * a separate count of pushes that did not fit. Init must succeed before the stack is used; until
 * then Top, Push and Pop return null.
 */
#include "packages/mox/script/MoxMath.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"

#include <cmath>
#include <cstring>

float SinF(float angle) { return float(std::sin(double(angle))); }
float CosF(float angle) { return float(std::cos(double(angle))); }

// ---- colour records ----

int32_t MoxColourRecord::GetChannel(int32_t i) const
{
    if (i < 0 || i > 3)
        return 0;
    // Channel 0 is shifted by 24, channel 3 by 0. For the word 0x80FF0040, channel 1 is shifted by
    // 16 and reads 0xFF, that is 255.
    return int32_t((mWord >> (24 - 8 * i)) & 0xFF);
}

void MoxColourRecord::SetChannel(int32_t i, int32_t value)
{
    if (i < 0 || i > 3)
        return;
    const uint32_t v = uint32_t(value < 0 ? 0 : value > 255 ? 255 : value);
    const uint32_t shift = uint32_t(24 - 8 * i);
    // Clears the channel's byte before setting it, leaving the other three alone. Writing 300 to
    // channel 2 stores 255 in bits 8 to 15.
    mWord = (mWord & ~(0xFFu << shift)) | (v << shift);
}

void MoxColourRecord::SetChannel(int32_t i, float value)
{
    int32_t v = 0;
    // Large values and infinity are caught before the conversion, because casting a float that
    // does not fit an int32_t is undefined.
    if (value >= 255.0f)
        v = 255;
    else if (value > 0.0f)
        v = int32_t(value); // truncation toward zero; NaN and negatives stay 0
    // The int32_t argument selects the integer overload, so this is not a recursive call.
    SetChannel(i, v);
}

void MoxColourRecord::GetNormalised(float out[4]) const
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = GetNormalisedChannel(i);
}

void MoxColourRecord::SetNormalised(const float values[4])
{
    // Truncation makes the round trip lossy: 0.5 becomes 127.5, is stored as 127 and reads back as
    // about 0.498.
    for (int32_t i = 0; i < 4; ++i)
        SetChannel(i, values[i] * 255.0f);
}

MoxColourTransform::MoxColourTransform(const MoxColourTransform* other)
{
    if (other) {
        mMultiply.SetWord(other->mMultiply.GetWord());
        mAdd.SetWord(other->mAdd.GetWord());
    }
}

MoxColourTransform::MoxColourTransform(const float* eight)
{
    // The first four floats are the multiply channels and the last four the add channels, alpha
    // first in both.
    if (eight) {
        mMultiply.SetNormalised(eight);
        mAdd.SetNormalised(eight + 4);
    }
}

MoxColourTransform::MoxColourTransform(uint32_t multiplyWord, uint32_t addWord)
{
    mMultiply.SetWord(multiplyWord);
    mAdd.SetWord(addWord);
}

// ---- matrices ----

namespace MoxMatrix {

void Identity(float M[16])
{
    for (int i = 0; i < 16; ++i)
        M[i] = 0.0f;
    M[0] = M[5] = M[10] = M[15] = 1.0f;
}

void From2x3(float M[16], const MoxMatrix2x3& m)
{
    Identity(M);
    M[0] = m.a;
    M[1] = m.b;
    M[4] = m.c;
    M[5] = m.d;
    M[12] = m.tx;
    M[13] = m.ty;
}

void To2x3(MoxMatrix2x3& m, const float M[16])
{
    m.a = M[0];
    m.b = M[1];
    m.c = M[4];
    m.d = M[5];
    m.tx = M[12];
    m.ty = M[13];
}

// A quarter turn takes (1, 0, 0) to (0, 0, -1). RotateX also writes element 10, so calling both on
// one matrix does not combine the turns; build two matrices and multiply them.
void RotateY(float M[16], float angle)
{
    const float s = SinF(angle), c = CosF(angle);
    M[0] = c;
    M[10] = c;
    M[8] = s;
    M[2] = -s;
}

void RotateX(float M[16], float angle)
{
    const float s = SinF(angle), c = CosF(angle);
    M[5] = c;
    M[10] = c;
    M[6] = s;
    M[9] = -s;
}

void Multiply2D(float D[16], const float A[16], const float B[16])
{
    // All inputs are read before the first write, which is what lets D be A or B. If B scales by 2
    // and A moves x by 10, D[0] is 2 and D[12] is 10, so x = 3 maps to 16.
    const float a0 = A[0], a1 = A[1], a4 = A[4], a5 = A[5], a12 = A[12], a13 = A[13];
    const float b0 = B[0], b1 = B[1], b4 = B[4], b5 = B[5], b12 = B[12], b13 = B[13];
    D[0] = b0 * a0 + b1 * a4;
    D[1] = b0 * a1 + b1 * a5;
    D[4] = a0 * b4 + a4 * b5;
    D[5] = a1 * b4 + a5 * b5;
    D[12] = a0 * b12 + a4 * b13 + a12;
    D[13] = a1 * b12 + a5 * b13 + a13;
}

void Multiply3D(float D[16], const float A[16], const float B[16])
{
    float a[16], b[16];
    std::memcpy(a, A, sizeof a);
    std::memcpy(b, B, sizeof b);
    // Column 3 of D is never written, so elements 3, 7, 11 and 15 keep what D held before; start D
    // from an identity or another complete matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            D[4 * r + c] = b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c] + b[4 * r + 2] * a[8 + c] +
                           b[4 * r + 3] * a[12 + c];
}

} // namespace MoxMatrix

// ---- transform stack ----

void* MoxTransformStack::s_pStorage = nullptr;
uint32_t MoxTransformStack::s_nStorageBytes = 0;
MoxTransformState* MoxTransformStack::s_pBase = nullptr;
uint16_t MoxTransformStack::m_nStackCapacity = 0;
uint16_t MoxTransformStack::m_nStackCount = 0;
uint32_t MoxTransformStack::s_nOverflow = 0;

void MoxTransformStack::Init(uint32_t nMaxTransforms)
{
    if (nMaxTransforms > 0xFFFF) {
        MOX_ASSERT(false, "nMaxTransforms <= 0xFFFF && \"Max Transforms is currently bounded by a uint 16.\"");
        nMaxTransforms = 0xFFFF;
    }
    if (nMaxTransforms == 0)
        nMaxTransforms = 1;
    // Frees the block of an earlier Init, so state pointers obtained before this call become
    // invalid. If the allocation below fails, the stack stays in the shut-down state.
    Shutdown();
    // The states, the spare state for pushes beyond the capacity, and room to align.
    const uint32_t bytes = (nMaxTransforms + 1) * uint32_t(sizeof(MoxTransformState)) + 16;
    s_pStorage = MoxNonGCAllocSized(bytes);
    if (!s_pStorage)
        return;
    s_nStorageBytes = bytes;
    const uintptr_t address = reinterpret_cast<uintptr_t>(s_pStorage);
    // Rounds up to a multiple of 16, moving the start by at most 15 bytes, which the 16 extra
    // bytes cover. A capacity of 2 asks for 3 * 80 + 16 = 256 bytes.
    s_pBase = reinterpret_cast<MoxTransformState*>((address + 15) & ~uintptr_t(15));
    m_nStackCapacity = uint16_t(nMaxTransforms);
    m_nStackCount = 0;
    s_nOverflow = 0;
    // Only the bottom state is initialised; the others hold nothing meaningful until they are
    // pushed and written.
    ResetTop();
}

void MoxTransformStack::Shutdown()
{
    // The address to free is the one the allocator returned, since s_pBase may have been moved up
    // for alignment.
    if (s_pStorage)
        MoxNonGCFreeSized(s_pStorage);
    s_pStorage = nullptr;
    s_nStorageBytes = 0;
    s_pBase = nullptr;
    m_nStackCapacity = 0;
    m_nStackCount = 0;
    s_nOverflow = 0;
}

MoxTransformState* MoxTransformStack::Top()
{
    if (!s_pBase)
        return nullptr;
    MOX_ASSERT(m_nStackCount < m_nStackCapacity, "m_nStackCount < m_nStackCapacity");
    return s_nOverflow ? &s_pBase[m_nStackCapacity] : &s_pBase[m_nStackCount];
}

MoxTransformState* MoxTransformStack::Push()
{
    if (!s_pBase)
        return nullptr;
    // The bottom state takes index 0, so a capacity of 4 allows three pushes; the fourth gets the
    // spare state at index 4. The state returned is neither cleared nor copied from the one below,
    // so the caller must fill it.
    if (s_nOverflow || m_nStackCount + 1 >= m_nStackCapacity) {
        MOX_ASSERT(false, "(m_nStackCount+1) < m_nStackCapacity");
        // Nested overflow pushes share the one spare state, each overwriting the last; the count
        // only keeps their pops balanced.
        ++s_nOverflow;
        return &s_pBase[m_nStackCapacity];
    }
    ++m_nStackCount;
    return &s_pBase[m_nStackCount];
}

MoxTransformState* MoxTransformStack::Pop()
{
    if (!s_pBase)
        return nullptr;
    if (s_nOverflow) {
        --s_nOverflow;
        // Still the spare state while other overflow pushes remain, then the last regular state,
        // whose contents were not disturbed.
        return Top();
    }
    if (m_nStackCount == 0) {
        MOX_ASSERT(false, "m_nStackCount > 0");
        // The bottom state cannot be popped: an extra pop is reported and returns it again with
        // the count left at 0.
        return &s_pBase[0];
    }
    --m_nStackCount;
    return &s_pBase[m_nStackCount];
}

bool MoxTransformStack::IsEmpty()
{
    MOX_ASSERT(m_nStackCount < m_nStackCapacity || !s_pBase, "m_nStackCount < m_nStackCapacity");
    // Empty means that only the bottom state is left; it is still there to be read through Top.
    return m_nStackCount == 0 && s_nOverflow == 0;
}

void MoxTransformStack::ResetTop()
{
    MoxTransformState* top = Top();
    if (!top)
        return;
    // Sets the matrix and both colour words to their identities but leaves the two user words as
    // they were.
    MoxMatrix::Identity(top->matrix);
    top->multiplyWord = 0xFFFFFFFFu;
    top->addWord = 0;
}

MoxTransformState* MoxTransformStack::PushIdentity()
{
    // The result can be ignored, because ResetTop and Top both find the new state themselves and
    // cope with a stack that has no storage.
    Push();
    ResetTop();
    return Top();
}
