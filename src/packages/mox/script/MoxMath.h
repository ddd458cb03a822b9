#pragma once
// Colour records and transforms, 4x4 matrix operations for 2D and 3D placement, and the
// runtime's transform stack, which the display list and the render walk push and pop.
#include <cstdint>

// Single-precision trigonometry computed in double precision and rounded to float.
float SinF(float angle);
float CosF(float angle);

// Four 8-bit channels in one word: channel 0 (alpha) in the top byte, then red, green, blue.
class MoxColourRecord {
public:
    MoxColourRecord() = default;
    explicit MoxColourRecord(uint32_t word) : mWord(word) {}
    MoxColourRecord(const MoxColourRecord&) = default;
    MoxColourRecord& operator=(const MoxColourRecord&) = default;
    virtual ~MoxColourRecord() = default;

    // Channels outside 0..3 read 0 and are never written.
    int32_t GetChannel(int32_t i) const;
    float GetChannelFloat(int32_t i) const { return float(GetChannel(i)); }
    // Clamped to 0..255; a float is truncated toward zero first (NaN counts as 0).
    void SetChannel(int32_t i, int32_t value);
    void SetChannel(int32_t i, float value);
    uint32_t GetWord() const { return mWord; }
    void SetWord(uint32_t word) { mWord = word; }
    // Channel / 255 for channels 0..3.
    void GetNormalised(float out[4]) const;
    float GetNormalisedChannel(int32_t i) const { return float(GetChannel(i)) / 255.0f; }
    // Channel = value * 255 truncated, channel 0 first (values of 0..1; others are clamped).
    void SetNormalised(const float values[4]);

private:
    uint32_t mWord = 0;
};

// A multiply record and an add record. Identity: multiply 0xFFFFFFFF, add 0.
class MoxColourTransform {
public:
    MoxColourTransform() = default;
    // Each form leaves both records 0 when given nothing.
    explicit MoxColourTransform(const MoxColourTransform* other);
    explicit MoxColourTransform(const float* eight);
    MoxColourTransform(uint32_t multiplyWord, uint32_t addWord);
    static MoxColourTransform Identity() { return MoxColourTransform(0xFFFFFFFFu, 0u); }

    MoxColourRecord mMultiply;
    MoxColourRecord mAdd;
};

// 4x4 matrices are sixteen floats row by row, row vectors: a point p maps to p x M and
// elements 12 and 13 (and 14) hold the translation. A 2x3 matrix (a, b, c, d, tx, ty) maps
// (x, y) to (a x + c y + tx, b x + d y + ty) and stands for rows (a b 0 0)(c d 0 0)(0 0 1 0)
// (tx ty 0 1).
struct MoxMatrix2x3 {
    float a, b, c, d, tx, ty;
};

// An axis-aligned rectangle; the player's render items and the geometry methods share it.
struct MoxRect {
    float xMin, yMin, xMax, yMax;
    // The accumulation start: every corner added moves the bounds.
    static MoxRect Empty() { return {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f}; }
    bool IsEmpty() const { return xMin == 3.4028235e38f && yMin == 3.4028235e38f && xMax == -3.4028235e38f && yMax == -3.4028235e38f; }
    // Adds the four corners of `r` mapped through `m`.
    void AddTransformed(const MoxRect& r, const MoxMatrix2x3& m);
};

namespace MoxMatrix {
void Identity(float M[16]);
void From2x3(float M[16], const MoxMatrix2x3& m);
void To2x3(MoxMatrix2x3& m, const float M[16]);
// Write only their own elements; the caller starts from an identity.
void RotateY(float M[16], float angle);
void RotateX(float M[16], float angle);
// D = A . B: B applies first, then A. 2D touches elements 0, 1, 4, 5, 12, 13 of D; 3D columns
// 0..2 of every row. D may be A or B.
void Multiply2D(float D[16], const float A[16], const float B[16]);
void Multiply3D(float D[16], const float A[16], const float B[16]);
} // namespace MoxMatrix

// One entry of the transform stack; the two last words belong to the user.
struct alignas(16) MoxTransformState {
    float matrix[16];
    uint32_t multiplyWord;
    uint32_t addWord;
    uint32_t user[2];
};
static_assert(sizeof(MoxTransformState) == 80);

// The runtime's transform stack: one preallocated block of 16-byte aligned states; pushing and
// popping move the count. Pushes beyond the capacity are reported and land in one spare state
// past the last (their pops undo them first), so nothing is written past the block and the
// states below keep what their pushes wrote.
class MoxTransformStack {
public:
    static void Init(uint32_t nMaxTransforms);
    static void Shutdown();
    static MoxTransformState* Top();
    static MoxTransformState* Push();
    static MoxTransformState* Pop();
    static bool IsEmpty();
    static void ResetTop();
    static MoxTransformState* PushIdentity();
    static uint16_t GetCount() { return m_nStackCount; }
    static uint16_t GetCapacity() { return m_nStackCapacity; }

private:
    static void* s_pStorage;
    static uint32_t s_nStorageBytes;
    static MoxTransformState* s_pBase;
    static uint16_t m_nStackCapacity;
    static uint16_t m_nStackCount;
    static uint32_t s_nOverflow;
};
