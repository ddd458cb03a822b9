#pragma once
// Single-precision 2-, 3- and 4-component vectors and the vector functions every subsystem shares.
// Functions take pointers; an output may be the same object as an input unless noted.

struct bVector2 {
    float x, y;
};

struct bVector3 {
    float x, y, z;

    bVector3 operator-(const bVector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    bVector3 operator+(const bVector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    bVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // Exact equality of x, y and z (false when any component is NaN).
    bool operator==(const bVector3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const bVector3& b) const { return !(*this == b); }
};

struct bVector4 {
    float x, y, z, w;

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

static_assert(sizeof(bVector2) == 8 && sizeof(bVector3) == 12 && sizeof(bVector4) == 16);

// a - b
void bSub(bVector3* out, const bVector3* a, const bVector3* b);
// a + b * s
void bScaleAdd(bVector3* out, const bVector3* a, const bVector3* b, float s);
void bScaleAdd(bVector2* out, const bVector2* a, const bVector2* b, float s);
void bScaleAdd(bVector4* out, const bVector4* a, const bVector4* b, float s);

// Inline: the contact and vehicle code calls it several times for every contact point.
inline float bDot(const bVector3* a, const bVector3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
inline float bDot(const bVector3& a, const bVector3& b) { return bDot(&a, &b); }
void bCross(bVector3* out, const bVector3* a, const bVector3* b);
// a x b normalised; a zero cross product stays zero.
void bCrossNormalized(const bVector3* a, const bVector3* b, bVector3* out);

float bLength(const bVector3* v);
inline float bLength(const bVector3& v) { return bLength(&v); }
float bLengthSquare(const bVector3* v);
// Length of (x, y).
float bLength2D(const bVector3* v);
float bLength2D(const bVector2* v);
// Length over all four components.
float bLength4(const bVector4* v);

float bDistance(const bVector3* a, const bVector3* b);
float bPointDistance(const bVector3* a, const bVector3* b);
float bDistanceSquare(const bVector3* a, const bVector3* b);
// Distance in the x-z plane (y ignored).
float bDistanceXZ(const bVector3* a, const bVector3* b);
float bDistanceSquareXZ(const bVector3* a, const bVector3* b);
float bDistance2D(const bVector2* a, const bVector2* b);

// v / |v|; a zero vector gives (1, 0, 0).
bVector3* bNormalize(bVector3* out, const bVector3* v);
bVector3* bNormalizeAligned(bVector3* out, const bVector3* v);
// 2-component; a zero vector gives (1, 0).
bVector2* bNormalize2(bVector2* out, const bVector2* v);
// v / |v|; a zero vector gives (0, 0, 0).
inline void bNormalizeOrZero(const bVector3* v, bVector3* out)
{
    const float len = bLength(v);
    if (len != 0.0f)
        *out = {v->x / len, v->y / len, v->z / len};
    else
        *out = {0.0f, 0.0f, 0.0f};
}
// v times the reciprocal of |v|; a zero vector stays zero.
inline bVector3 bUnitOrZero(const bVector3& v)
{
    const float l = bLength(&v);
    return l > 0.0f ? v * (1.0f / l) : v;
}
// Normalises in place and returns the length v had; a zero vector is left as it is.
float bNormalizeSelf(bVector3* v);
// v rescaled to `length`; a zero vector gives (length, 0, 0).
void bScaleToLength(bVector3* out, const bVector3* v, float length);
// x, y and z divided by the four-component length; out->w is not written; a zero vector gives
// (1, 0, 0).
void bNormalize4(bVector4* out, const bVector4* v);

// Every component differs by at most `tolerance`.
bool bNear2(const bVector2* a, const bVector2* b, float tolerance);
bool bNear3(const bVector3* a, const bVector3* b, float tolerance);
