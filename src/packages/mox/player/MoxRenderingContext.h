#pragma once
// The runtime's rendering context: one current vertex matrix (4x4, row vectors: a point p maps
// to p x M) and one current colour transform, each with a save stack of 16, plus the 2x3 matrix
// helpers the runtime shares. Render items push and pop their transforms here while the render
// list is built; what they record into entries is the current transform state.
#include "packages/mox/script/MoxMath.h"

#include <cstdint>

// The shared identity objects. Operations recognise them by address and skip the work.
const MoxMatrix2x3* MoxIdentityMatrix();
const MoxColourTransform* MoxIdentityColourTransform();

// out = A.B: B applies first, then A. Either operand being the shared identity copies the other;
// out may be an operand.
void MultiplyMatrix2x3(const MoxMatrix2x3* A, const MoxMatrix2x3* B, MoxMatrix2x3* out);
// out = B x A (row vectors: B applies first); out may alias either operand.
void Multiply4x4(const float A[16], const float B[16], float out[16]);
// Widens `bounds` (not reset first) to hold the rectangle's four corners mapped by `matrix`.
// The shared identity adds only its translation (none). A null matrix is reported.
void ExtendBoundsByRect(const MoxRect& rect, const MoxMatrix2x3* matrix, MoxRect& bounds);

class MoxRenderItem;

class MoxRenderingContext {
public:
    static constexpr int32_t kStackSize = 16;

    // Identity matrix, multiply 255 and add 0 in all channels, both stacks empty.
    MoxRenderingContext();

    // Saves / restores the colour transform. A push past the 16th slot is reported and refused;
    // its pop is then refused too, so the pushes and pops of the caller stay paired.
    void PushCXForm();
    void PopCXForm();
    // multiply[i] = cx.multiply[i] * multiply[i] / 255, add[i] = cx.add[i] + add[i], truncated
    // and clamped; nothing for the shared identity or null.
    void MultiplyCXForm(const MoxColourTransform* cx);

    void PushMatrix();
    void PopMatrix();
    void SetMatrix(const float m[16]);
    void GetMatrix(float* out) const;
    // current = m x current: m applies first (it is the more local transform).
    void MultiplyMatrix(const float m[16]);

    // The per-item transform steps (they act on the transform stack instead while the
    // MOX_OPT_TRANSFORMSTACK option is set).
    void PushItemTransform(const MoxRenderItem* item);
    void PushMaskTransform(const MoxRenderItem* item);
    void PopItemTransform(const MoxRenderItem* item);

    const float* Matrix() const { return mMatrix; }
    MoxColourTransform& CXForm() { return mCXForm; }
    const MoxColourTransform& CXForm() const { return mCXForm; }
    int32_t GetCXFormDepth() const { return mnCXFormStack; }
    int32_t GetMatrixDepth() const { return mnVertexMatrixStack; }

    // The state a render entry records now: the transform stack's top when the runtime works on
    // the transform stack, else this context's matrix and colour transform.
    void GetCurrentState(MoxTransformState& out) const;

    // Back to the initial state (both stacks emptied).
    void Reset();

private:
    float mMatrix[16];
    float maVertexMatrixStack[kStackSize][16];
    MoxColourTransform mCXForm;
    MoxColourTransform maCXFormStack[kStackSize];
    int32_t mnCXFormStack = 0;
    int32_t mnVertexMatrixStack = 0;
    int32_t mnCXFormRefused = 0;
    int32_t mnMatrixRefused = 0;
};

// The runtime's one context (made with the shared values; tests may use their own).
MoxRenderingContext& MoxGetRenderingContext();
