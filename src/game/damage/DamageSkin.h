#pragma once
// Skinning render meshes to a damage lattice. Render meshes are finer than lattices: every render
// vertex is bound once to the nearest triangle of its part's lattice (through a coarse grid of
// cells listing the triangles near them), and each frame every triangle's motion since rest,
// as a 4x4 matrix, moves the vertices bound to it. The triangle's particles' damage amounts are
// blended into the vertex's fourth position component.
//
// Render space is the lattice space with its axes permuted: (x, y, z) -> (z, -x, y).
// Skinned vertices are 32 bytes: position as four i16 (x, y, z at 10/32767 units per step, the
// fourth the damage blend 0..32767), eight bytes copied unchanged, two direction vectors of four
// i16 (1/32767 per step).
#include "game/core/math/bMatrix.h"
#include "game/damage/DeformLattice.h"
#include "game/damage/LatticeFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using SkinVec3 = std::array<float, 3>;

constexpr int kSkinMaxFaces = 255;      // faces are addressed by 8-bit index
constexpr int kSkinMaxCells = 256;
constexpr int kSkinCellFaces = 124;
constexpr std::size_t kSkinVertexStride = 32;

SkinVec3 LatticeToRender(const float p[3]);

// A face's frame from its render corners: rows P1 - P0, P2 - P0, the unit normal (left as the
// cross product when zero), origin P0.
bMatrix4 SkinFaceFrame(const SkinVec3& p0, const SkinVec3& p1, const SkinVec3& p2);

// The triangles near each cell of a box: at most 256 cells, each listing up to 124 faces.
struct DamageSkinGrid {
    struct Cell {
        uint8_t faces[kSkinCellFaces];
        uint8_t count = 0;
    };
    float origin[3] = {0, 0, 0};
    int n[3] = {1, 1, 1};
    float perUnit[3] = {0, 0, 0};
    int total = 0;
    float margin = 0.0f;
    std::vector<Cell> cells;

    // n = ceil(extent x 2.5) per axis (at least 1), lowered in turn from the largest (x, y, z
    // order on ties) until at most 256 cells remain.
    void Make(const float min[3], const float max[3], float margin);
    int CellOf(const SkinVec3& p) const;
    // A full cell is left unchanged; a face already listed is not added again.
    void Insert(int cell, uint8_t face);
};

// Per face, in render space: corners, plane, the three outward edge planes and the barycentric
// helpers.
struct DamageSkinFaceHelper {
    SkinVec3 p[3];
    SkinVec3 n;
    float offset = 0.0f;
    SkinVec3 edgeNormal[3];
    float edgeOffset[3] = {0, 0, 0};
    SkinVec3 e[3];
    SkinVec3 m;
    float k = 0.0f;
};
DamageSkinFaceHelper MakeFaceHelper(const SkinVec3& p0, const SkinVec3& p1, const SkinVec3& p2);
// The closest point of the face to v: v dropped onto the plane, then pushed back inside each edge
// plane in turn. `inPlane` and `plane` receive the two distances.
SkinVec3 ClosestPointOnFace(const DamageSkinFaceHelper& f, const SkinVec3& v, float& inPlane, float& plane);

// The binding of one render vertex: weight 255 on its face with three coordinates (x 255).
struct SkinRecord {
    uint8_t weights[4] = {0, 0, 0, 0};
    uint8_t faces[4] = {0, 0, 0, 0};
    uint8_t coordinates[3] = {0, 0, 0};
    uint8_t zero = 0;
    uint8_t unused[4] = {0, 0, 0, 0};
};
static_assert(sizeof(SkinRecord) == 16);

struct DamageSkin {
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    DamageSkinGrid grid;
    std::vector<DamageSkinFaceHelper> faceRecords;
    bool gridBuilt = false;
    bool faceRecordsBuilt = false;
    std::vector<std::array<uint8_t, 4>> faces; // three particle indices and 0
    uint32_t stamp = 0;
    int32_t weights = 1;
    std::vector<bMatrix4> restInverse;
    std::vector<bMatrix4> faceMatrices;
    std::vector<std::array<float, 4>> faceDamage;

    int FaceCount() const { return int(faces.size()); }
};

// The skin of a lattice from triangle particle indices (the low byte of each is used): bounds of
// the particles, faces with their rest-frame inverses, identity face matrices. False (skin
// emptied) for more than 255 faces, an index count not a multiple of 3, or an index naming a
// particle the lattice does not have.
bool BuildDamageSkin(DamageSkin& skin, const DeformLattice& lattice, const uint32_t* indices, std::size_t indexCount);

// Binds `count` vertices (32-byte stride, position first) to the skin's faces, filling `out` with
// one record each. Makes the face records from the lattice's current shape and the grid (margin
// "SkinMaxDist", at most 0.2) on first use; a larger margin later remakes the grid. Nothing for a
// skin without faces.
void BindVerticesToSkin(DamageSkin& skin, const DeformLattice& lattice, float maxDistance, const uint8_t* vertices,
                        std::size_t count, SkinRecord* out);

// The two halves of the binding: the face records and grid made on the main thread, then the
// vertices bound against them (reading the skin only, so a job can run it). Binding before the
// grid is made writes nothing.
void PrepareSkinBinding(DamageSkin& skin, const DeformLattice& lattice, float maxDistance);
void BindPreparedVertices(const DamageSkin& skin, const uint8_t* vertices, std::size_t count, SkinRecord* out);

// Frees the binding-time grid and face records; the built flags stay set.
void ReleaseDamageSkinTemp(DamageSkin& skin);

// Rebuilds the face matrices (rest inverse x current frame) and face damage (each at most 1)
// when the lattice changed since the skin's stamp.
void UpdateFaceMatrices(DamageSkin& skin, const DeformLattice& lattice);

// Writes `count` deformed vertices from `source` into `out` (both 32-byte stride). With
// `deform` false (the display option asks for no skinning) they are copied unchanged. Without
// `useDamage` the blend takes full damage (1, 1, 1).
void SkinMesh(const DamageSkin& skin, const uint8_t* source, const SkinRecord* records, std::size_t count,
              uint8_t* out, bool useDamage, bool deform);

// Binds a frame (lattice space) to the nearest skin face, as a lattice polygon binding of that
// face's three particles: the candidates are the faces of the grid cell holding the frame's
// origin, last slot first, or every face in order before the grid and face records exist.
// False, binding unset, for a skin without faces or a face naming a missing particle.
bool BindFrameToSkin(const bMatrix4& frame, LatticeFrameBinding& binding, const DeformLattice& lattice,
                     const DamageSkin& skin, float axisLength);
