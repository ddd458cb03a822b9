/*
 * Combines each item's local matrix and colours with the current ones, saving the previous values
 * first so that a pop restores them. PushItemTransform and PushMaskTransform do the saving and
 * combining, GetCurrentState hands out the result and PopItemTransform goes back. With
 * MOX_OPT_TRANSFORMSTACK set these steps act on the transform stack and leave this context's
 * members alone, so the option must not change between a push and its pop.
 */
#include "packages/mox/player/MoxRenderingContext.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderable.h"

#include <cstring>

namespace {

// The address matters as well as the value: the helpers below compare pointers, so another matrix
// holding the same numbers goes through the full arithmetic.
const MoxMatrix2x3 kIdentityMatrix = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Built on first use, so it is ready even when another static object's constructor asks for it;
// its address then stays fixed for the pointer test in MultiplyCXForm.
const MoxColourTransform& IdentityColour()
{
    static const MoxColourTransform identity = MoxColourTransform::Identity();
    return identity;
}

} // namespace

const MoxMatrix2x3* MoxIdentityMatrix() { return &kIdentityMatrix; }
const MoxColourTransform* MoxIdentityColourTransform() { return &IdentityColour(); }

void MultiplyMatrix2x3(const MoxMatrix2x3* A, const MoxMatrix2x3* B, MoxMatrix2x3* out)
{
    if (!A || !B || !out)
        return;
    if (A == MoxIdentityMatrix()) {
        *out = *B;
        return;
    }
    if (B == MoxIdentityMatrix()) {
        *out = *A;
        return;
    }
    // Copies, because out may be A or B and later lines still read elements that earlier ones
    // overwrite.
    const MoxMatrix2x3 a = *A, b = *B;
    out->a = b.a * a.a + b.b * a.c;
    out->b = b.a * a.b + b.b * a.d;
    out->c = b.c * a.a + b.d * a.c;
    out->d = b.c * a.b + b.d * a.d;
    // B's translation passes through A before A's own is added: with a.a = 2, a.c = 0, a.tx = 10
    // and b.tx = 3, out->tx is 3 * 2 + 10 = 16.
    out->tx = b.tx * a.a + b.ty * a.c + a.tx;
    out->ty = b.tx * a.b + b.ty * a.d + a.ty;
}

void Multiply4x4(const float A[16], const float B[16], float out[16])
{
    float a[16], b[16];
    std::memcpy(a, A, sizeof a);
    std::memcpy(b, B, sizeof b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c] + b[4 * r + 2] * a[8 + c] +
                             b[4 * r + 3] * a[12 + c];
}

void ExtendBoundsByRect(const MoxRect& rect, const MoxMatrix2x3* matrix, MoxRect& bounds)
{
    MOX_ASSERT(matrix, "pMatrix");
    if (!matrix)
        return;
    const float xs[4] = {rect.xMin, rect.xMax, rect.xMax, rect.xMin};
    const float ys[4] = {rect.yMin, rect.yMin, rect.yMax, rect.yMax};
    // All four corners are mapped because a rotation can make a different one the extreme: with a
    // = 0, b = 1, c = -1, d = 0 and no translation, corner (2, 1) lands on (-1, 2).
    for (int i = 0; i < 4; ++i) {
        float x, y;
        if (matrix == MoxIdentityMatrix()) {
            x = xs[i] + matrix->tx;
            y = ys[i] + matrix->ty;
        } else {
            x = matrix->a * xs[i] + matrix->c * ys[i] + matrix->tx;
            y = matrix->b * xs[i] + matrix->d * ys[i] + matrix->ty;
        }
        if (x < bounds.xMin)
            bounds.xMin = x;
        if (x > bounds.xMax)
            bounds.xMax = x;
        if (y < bounds.yMin)
            bounds.yMin = y;
        if (y > bounds.yMax)
            bounds.yMax = y;
    }
}

MoxRenderingContext::MoxRenderingContext() { Reset(); }

void MoxRenderingContext::Reset()
{
    std::memset(maVertexMatrixStack, 0, sizeof maVertexMatrixStack);
    for (MoxColourTransform& cx : maCXFormStack)
        cx = MoxColourTransform(0u, 0u);
    mCXForm = MoxColourTransform::Identity();
    MoxMatrix::Identity(mMatrix);
    mnCXFormStack = mnVertexMatrixStack = 0;
    mnCXFormRefused = mnMatrixRefused = 0;
}

void MoxRenderingContext::PushCXForm()
{
    // A refused push is only counted. With 16 values saved, a 17th push sets the count to 1; the
    // next pop brings it back to 0 without touching the stack, so the pop after that still finds
    // the 16th value.
    if (mnCXFormRefused > 0 || mnCXFormStack >= kStackSize) {
        MOX_ASSERT(false, "nCXFormStack < MOX_ARRAYSIZE(aCXFormStack)");
        ++mnCXFormRefused;
        return;
    }
    maCXFormStack[mnCXFormStack++] = mCXForm;
}

void MoxRenderingContext::PopCXForm()
{
    if (mnCXFormRefused > 0) {
        --mnCXFormRefused;
        return;
    }
    if (mnCXFormStack <= 0) {
        MOX_ASSERT(false, "nCXFormStack > 0");
        return;
    }
    mCXForm = maCXFormStack[--mnCXFormStack];
}

void MoxRenderingContext::MultiplyCXForm(const MoxColourTransform* cx)
{
    if (!cx || cx == MoxIdentityColourTransform())
        return;
    // Multiplies act as fractions of 255: 128 over 128 gives 64.25, stored as 64. Adds are summed
    // as they are, not scaled by either multiply.
    for (int32_t i = 0; i < 4; ++i) {
        mCXForm.mMultiply.SetChannel(i, cx->mMultiply.GetChannelFloat(i) * mCXForm.mMultiply.GetChannelFloat(i) / 255.0f);
        mCXForm.mAdd.SetChannel(i, cx->mAdd.GetChannel(i) + mCXForm.mAdd.GetChannel(i));
    }
}

void MoxRenderingContext::PushMatrix()
{
    if (mnMatrixRefused > 0 || mnVertexMatrixStack >= kStackSize) {
        MOX_ASSERT(false, "nVertexMatrixStack < MOX_ARRAYSIZE(aVertexMatrixStack)");
        ++mnMatrixRefused;
        return;
    }
    std::memcpy(maVertexMatrixStack[mnVertexMatrixStack++], mMatrix, sizeof mMatrix);
}

void MoxRenderingContext::PopMatrix()
{
    if (mnMatrixRefused > 0) {
        --mnMatrixRefused;
        return;
    }
    if (mnVertexMatrixStack <= 0) {
        MOX_ASSERT(false, "nVertexMatrixStack > 0");
        return;
    }
    std::memcpy(mMatrix, maVertexMatrixStack[--mnVertexMatrixStack], sizeof mMatrix);
}

void MoxRenderingContext::SetMatrix(const float m[16]) { std::memcpy(mMatrix, m, sizeof mMatrix); }

void MoxRenderingContext::GetMatrix(float* out) const
{
    MOX_ASSERT(out, "pMatrix");
    if (out)
        std::memcpy(out, mMatrix, sizeof mMatrix);
}

void MoxRenderingContext::MultiplyMatrix(const float m[16]) { Multiply4x4(mMatrix, m, mMatrix); }

void MoxRenderingContext::PushItemTransform(const MoxRenderItem* item)
{
    if (!item)
        return;
    if (MoxOptIsEnabled(MOX_OPT_TRANSFORMSTACK)) {
        PushItemTransformDirect(item);
        return;
    }
    PushCXForm();
    MultiplyCXForm(item->GetColourTransform());
    PushMatrix();
    float M[16];
    MoxMatrix::From2x3(M, *item->GetMatrix());
    // Multiply4x4(R, M, M) applies the rotation after M, which would swing the translation round
    // the axis as well. Keeping it here and writing it back makes the item turn about its own
    // origin.
    const float tx = M[12], ty = M[13];
    if (item->GetYRotation() != 0.0f) {
        float R[16];
        MoxMatrix::Identity(R);
        // Degrees to radians: 90 becomes about 1.5708. Y is applied before X, and swapping them
        // changes the result when both are set.
        MoxMatrix::RotateY(R, item->GetYRotation() * 0.01745329f);
        Multiply4x4(R, M, M);
    }
    if (item->GetXRotation() != 0.0f) {
        float R[16];
        MoxMatrix::Identity(R);
        MoxMatrix::RotateX(R, item->GetXRotation() * 0.01745329f);
        Multiply4x4(R, M, M);
    }
    M[12] = tx;
    M[13] = ty;
    // Set after the rotations, since they write M[14] too.
    M[14] = item->GetZ();
    MultiplyMatrix(M);
}

void MoxRenderingContext::PushMaskTransform(const MoxRenderItem* item)
{
    if (!item)
        return;
    if (MoxOptIsEnabled(MOX_OPT_TRANSFORMSTACK)) {
        PushAbsoluteTransformDirect(item);
        return;
    }
    PushCXForm();
    MultiplyCXForm(item->GetColourTransform());
    PushMatrix();
    float M[16];
    // Starting from identity drops the parents' matrix until the pop; the colours above still
    // combine with the current ones.
    MoxMatrix::Identity(M);
    SetMatrix(M);
    const MoxMatrix2x3* mask = item->GetMaskMatrix();
    MOX_ASSERT(mask, "mpMaskMatrix");
    MoxMatrix::From2x3(M, mask ? *mask : *MoxIdentityMatrix());
    MultiplyMatrix(M);
}

// Undoes one push of either kind. The argument is ignored, so a push that returned early on a null
// item must not be matched by a pop.
void MoxRenderingContext::PopItemTransform(const MoxRenderItem* /*item*/)
{
    if (MoxOptIsEnabled(MOX_OPT_TRANSFORMSTACK)) {
        MoxTransformStack::Pop();
        return;
    }
    PopCXForm();
    PopMatrix();
}

void MoxRenderingContext::GetCurrentState(MoxTransformState& out) const
{
    // With the option set but the stack empty, this falls through to the context's own values.
    if (MoxOptIsEnabled(MOX_OPT_TRANSFORMSTACK)) {
        if (const MoxTransformState* top = MoxTransformStack::Top()) {
            out = *top;
            return;
        }
    }
    std::memcpy(out.matrix, mMatrix, sizeof mMatrix);
    out.multiplyWord = mCXForm.mMultiply.GetWord();
    out.addWord = mCXForm.mAdd.GetWord();
    out.user[0] = out.user[1] = 0;
}

MoxRenderingContext& MoxGetRenderingContext()
{
    static MoxRenderingContext context;
    return context;
}
