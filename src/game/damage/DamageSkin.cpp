/*
 * Binds render vertices to lattice triangles once, then moves them with those triangles as the
 * lattice bends. BuildDamageSkin must run first, while the lattice still has its rest shape,
 * because it stores the inverse rest frames that later motion is measured against.
 * PrepareSkinBinding then makes face records and a cell grid inside the skin, and
 * BindPreparedVertices reads them to write one record per vertex. During play, UpdateFaceMatrices
 * turns current particle positions into face matrices and damage values, and SkinMesh combines
 * those with the records. The grid and face records can be released after binding, since skinning
 * does not read them.
 */
#include "game/damage/DamageSkin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kPositionScale = 10.0f / 32767.0f;

SkinVec3 Sub(const SkinVec3& a, const SkinVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
SkinVec3 Cross(const SkinVec3& a, const SkinVec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const SkinVec3& a, const SkinVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const SkinVec3& a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged, so a triangle without area gets a zero normal instead of
// NaNs.
SkinVec3 Normalised(const SkinVec3& a)
{
    const float l = Length(a);
    return l > 0.0f ? SkinVec3{a[0] / l, a[1] / l, a[2] / l} : a;
}

// Clamping has to come before the cast, because converting a float outside the int16 range is
// undefined behaviour.
int16_t Saturate16(float v)
{
    const float r = std::nearbyint(v);
    return int16_t(std::clamp(r, -32768.0f, 32767.0f));
}

// Vertex data is a plain byte stream, so memcpy avoids alignment and aliasing trouble.
int16_t ReadI16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void WriteI16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// The particle index is not checked here; callers must have compared it with the particle count.
SkinVec3 RenderCorner(const DeformLattice& lattice, int particle)
{
    return LatticeToRender(lattice.Particles()[particle].position);
}

// Slightly negative coordinates from rounding become 0 and values above 1 become 255, so the byte
// cannot wrap.
uint8_t CoordinateByte(float b) { return uint8_t(std::clamp(std::nearbyint(b * 255.0f), 0.0f, 255.0f)); }

} // namespace

// For example (1, 2, 3) becomes (3, -1, 2). Lengths and distances are kept, so the nearest face is
// the same in both spaces, but the mapping mirrors: a normal computed from render corners points
// opposite to the mapped lattice normal.
SkinVec3 LatticeToRender(const float p[3]) { return {p[2], -p[0], p[1]}; }

// The two edge rows keep their real length and angle, so a frame carries the triangle's stretch
// and shear. The normal row is unit length, so heights above the face are not scaled as the
// triangle grows.
bMatrix4 SkinFaceFrame(const SkinVec3& p0, const SkinVec3& p1, const SkinVec3& p2)
{
    const SkinVec3 x = Sub(p1, p0), y = Sub(p2, p0), z = Normalised(Cross(x, y));
    bMatrix4 m{};
    m[0] = bVector4{x[0], x[1], x[2], 0.0f};
    m[1] = bVector4{y[0], y[1], y[2], 0.0f};
    m[2] = bVector4{z[0], z[1], z[2], 0.0f};
    m[3] = bVector4{p0[0], p0[1], p0[2], 1.0f};
    return m;
}

void DamageSkinGrid::Make(const float min[3], const float max[3], float gridMargin)
{
    float extent[3];
    for (int i = 0; i < 3; ++i) {
        origin[i] = min[i];
        extent[i] = max[i] - min[i];
        // At 2.5 cells per unit a cell starts out at most 0.4 wide: an extent of 1.8 gives 4.5,
        // rounded up to 5 cells.
        n[i] = std::max(1, int(std::ceil(extent[i] * 2.5f)));
    }
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (n[i] > n[axis])
            axis = i;
    // From 12 x 8 x 5 = 480 the counts go to 11, 7, 4, then 10 and 6, stopping at 10 x 6 x 4 =
    // 240. An axis already at 1 is passed over, so no count reaches 0.
    while (n[0] * n[1] * n[2] > kSkinMaxCells) {
        if (n[axis] > 1)
            --n[axis];
        axis = (axis + 1) % 3;
    }
    // A flat axis gets factor 0, which avoids dividing by zero and puts all points in its cell 0.
    for (int i = 0; i < 3; ++i)
        perUnit[i] = extent[i] > 0.0f ? float(n[i]) / extent[i] : 0.0f;
    total = n[0] * n[1] * n[2];
    margin = gridMargin;
    cells.assign(std::size_t(total), Cell{});
}

// Points outside the box land in the nearest border cell, so a grid that has been made gives a
// valid index for them too. The range tests come before the int conversion because a far-off value
// might not fit an int. x runs fastest: in a 10 x 6 x 4 grid, cell (3, 2, 1) is 3 + 20 + 60 = 83.
int DamageSkinGrid::CellOf(const SkinVec3& p) const
{
    int idx[3];
    for (int i = 0; i < 3; ++i) {
        const float f = (p[i] - origin[i]) * perUnit[i];
        int c = f < 1.0f ? 0 : (f >= float(n[i]) ? n[i] - 1 : int(f));
        idx[i] = std::clamp(c, 0, n[i] - 1);
    }
    return idx[0] + n[0] * idx[1] + n[0] * n[1] * idx[2];
}

void DamageSkinGrid::Insert(int cell, uint8_t face)
{
    if (cell < 0 || cell >= total)
        return;
    Cell& c = cells[std::size_t(cell)];
    // The duplicate test matters in the neighbour fill, where adjacent cells often list the same
    // face.
    if (c.count >= kSkinCellFaces || std::find(c.faces, c.faces + c.count, face) != c.faces + c.count)
        return;
    c.faces[c.count++] = face;
}

DamageSkinFaceHelper MakeFaceHelper(const SkinVec3& p0, const SkinVec3& p1, const SkinVec3& p2)
{
    DamageSkinFaceHelper f;
    f.p[0] = p0;
    f.p[1] = p1;
    f.p[2] = p2;
    f.n = Normalised(Cross(Sub(p1, p0), Sub(p2, p0)));
    // With this offset, Dot(n, v) + offset is the signed distance of v from the plane.
    f.offset = -Dot(f.n, p0);
    for (int i = 0; i < 3; ++i) {
        const SkinVec3& a = f.p[i];
        const SkinVec3& b = f.p[(i + 1) % 3];
        // The plane through the edge and the point one unit along n from its start; its normal
        // points out of the triangle.
        f.edgeNormal[i] = Normalised(Cross(Sub(b, a), f.n));
        f.edgeOffset[i] = -Dot(f.edgeNormal[i], a);
        f.e[i] = Sub(b, a);
    }
    // The length of this cross product is twice the triangle's area. Adding 0.001 keeps the
    // divisions finite for a triangle without area, at the cost of coordinates that sum to
    // slightly less than 1.
    const SkinVec3 c = Cross(f.e[0], Sub(p2, p0));
    const float len = Length(c);
    f.m = {c[0] / (len + 0.001f), c[1] / (len + 0.001f), c[2] / (len + 0.001f)};
    f.k = 1.0f / (len + 0.001f);
    return f;
}

// For the triangle (0,0,0), (1,0,0), (0,1,0) and v = (0.2, -0.3, 0.5), the drop gives (0.2, -0.3,
// 0) and the first edge pushes it to (0.2, 0, 0). inPlane is then 0.3 and plane 0.5.
SkinVec3 ClosestPointOnFace(const DamageSkinFaceHelper& f, const SkinVec3& v, float& inPlane, float& plane)
{
    const float s = Dot(f.n, v) + f.offset;
    const SkinVec3 q0 = {v[0] - f.n[0] * s, v[1] - f.n[1] * s, v[2] - f.n[2] * s};
    SkinVec3 q = q0;
    for (int i = 0; i < 3; ++i) {
        // The distance is taken from the point as already moved by earlier edges, so a point
        // beyond a corner can be pushed twice.
        const float e = Dot(f.edgeNormal[i], q) + f.edgeOffset[i];
        if (e > 0.0f)
            for (int c = 0; c < 3; ++c)
                q[std::size_t(c)] -= f.edgeNormal[i][std::size_t(c)] * e;
    }
    inPlane = Length(Sub(q, q0));
    plane = std::fabs(s);
    return q;
}

bool BuildDamageSkin(DamageSkin& skin, const DeformLattice& lattice, const uint32_t* indices, std::size_t indexCount)
{
    // Resetting first means a rejected index list also leaves an empty skin, and an old grid
    // cannot outlive the faces it listed.
    skin = DamageSkin{};
    const int particles = lattice.ParticleCount();
    if (indexCount % 3 != 0 || indexCount / 3 > std::size_t(kSkinMaxFaces) || (indexCount > 0 && indices == nullptr))
        return false;
    // The box starts inside out so that the first particle sets both ends; without particles it
    // collapses to zero.
    for (int i = 0; i < 3; ++i) {
        skin.boundsMin[i] = particles > 0 ? std::numeric_limits<float>::max() : 0.0f;
        skin.boundsMax[i] = particles > 0 ? -std::numeric_limits<float>::max() : 0.0f;
    }
    for (int p = 0; p < particles; ++p) {
        const SkinVec3 r = RenderCorner(lattice, p);
        for (int i = 0; i < 3; ++i) {
            skin.boundsMin[i] = std::min(skin.boundsMin[i], r[std::size_t(i)]);
            skin.boundsMax[i] = std::max(skin.boundsMax[i], r[std::size_t(i)]);
        }
    }
    const std::size_t faceCount = indexCount / 3;
    for (std::size_t f = 0; f < faceCount; ++f) {
        std::array<uint8_t, 4> face{};
        for (int c = 0; c < 3; ++c) {
            face[std::size_t(c)] = uint8_t(indices[3 * f + std::size_t(c)] & 0xFF);
            if (face[std::size_t(c)] >= particles) {
                skin = DamageSkin{};
                return false;
            }
        }
        skin.faces.push_back(face);
        bMatrix4 inverse;
        const bMatrix4 frame =
            SkinFaceFrame(RenderCorner(lattice, face[0]), RenderCorner(lattice, face[1]), RenderCorner(lattice, face[2]));
        bInvertMatrix(&inverse, &frame);
        skin.restInverse.push_back(inverse);
    }
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    // Until the first matrix update, identity matrices leave vertices at rest and the damage
    // amounts are zero.
    skin.faceMatrices.assign(faceCount, identity);
    skin.faceDamage.assign(faceCount, {0.0f, 0.0f, 0.0f, 0.0f});
    skin.weights = 1;
    return true;
}

void PrepareSkinBinding(DamageSkin& skin, const DeformLattice& lattice, float maxDistance)
{
    const int faces = skin.FaceCount();
    if (faces == 0)
        return;
    const float margin = std::min(maxDistance, 0.2f);
    // The size test catches records that were released while their flag stayed set. New records
    // take the lattice's corners at this call, not those from the build.
    if (!skin.faceRecordsBuilt || skin.faceRecords.size() != skin.faces.size()) {
        skin.faceRecords.clear();
        for (const auto& face : skin.faces)
            skin.faceRecords.push_back(MakeFaceHelper(RenderCorner(lattice, face[0]), RenderCorner(lattice, face[1]),
                                                      RenderCorner(lattice, face[2])));
        skin.faceRecordsBuilt = true;
    }
    DamageSkinGrid& grid = skin.grid;
    // A smaller margin keeps the existing grid, whose cells then list more faces than needed. The
    // empty test catches a released grid.
    if (!skin.gridBuilt || margin > grid.margin || grid.cells.empty()) {
        grid.Make(skin.boundsMin, skin.boundsMax, margin);
        for (int f = 0; f < faces; ++f) {
            const DamageSkinFaceHelper& h = skin.faceRecords[std::size_t(f)];
            SkinVec3 lo = h.p[0], hi = h.p[0];
            for (int c = 1; c < 3; ++c)
                for (int k = 0; k < 3; ++k) {
                    lo[std::size_t(k)] = std::min(lo[std::size_t(k)], h.p[c][std::size_t(k)]);
                    hi[std::size_t(k)] = std::max(hi[std::size_t(k)], h.p[c][std::size_t(k)]);
                }
            for (int k = 0; k < 3; ++k) {
                lo[std::size_t(k)] -= margin;
                hi[std::size_t(k)] += margin;
            }
            // The cell index is split back into x, y, z: in a 10 x 6 x 4 grid, 83 gives 83 % 10 =
            // 3, 8 % 6 = 2 and 83 / 60 = 1. Each cell in the face's widened box lists it, even
            // where the triangle itself does not pass through.
            const int a = grid.CellOf(lo), b = grid.CellOf(hi);
            const int ax = a % grid.n[0], ay = (a / grid.n[0]) % grid.n[1], az = a / (grid.n[0] * grid.n[1]);
            const int bx = b % grid.n[0], by = (b / grid.n[0]) % grid.n[1], bz = b / (grid.n[0] * grid.n[1]);
            for (int z = az; z <= bz; ++z)
                for (int y = ay; y <= by; ++y)
                    for (int x = ax; x <= bx; ++x)
                        grid.Insert(x + grid.n[0] * y + grid.n[0] * grid.n[1] * z, uint8_t(f));
        }
        // Empty cells borrow the faces of their neighbours, a ring at a time.
        const int passes = std::max({grid.n[0], grid.n[1], grid.n[2]});
        // No cell is further from a filled one than the largest axis count less one, so this many
        // passes is enough.
        for (int pass = 0; pass < passes; ++pass) {
            bool anyEmpty = false;
            for (int cell = 0; cell < grid.total; ++cell)
                anyEmpty |= grid.cells[std::size_t(cell)].count == 0;
            if (!anyEmpty)
                break;
            // The fill works in place: a cell filled earlier in this pass can already lend its
            // faces to later ones, so the scan order affects the lists.
            for (int cell = 0; cell < grid.total; ++cell) {
                if (grid.cells[std::size_t(cell)].count != 0)
                    continue;
                const int cx = cell % grid.n[0], cy = (cell / grid.n[0]) % grid.n[1], cz = cell / (grid.n[0] * grid.n[1]);
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int x = cx + dx, y = cy + dy, z = cz + dz;
                            if (x < 0 || y < 0 || z < 0 || x >= grid.n[0] || y >= grid.n[1] || z >= grid.n[2])
                                continue;
                            const int other = x + grid.n[0] * y + grid.n[0] * grid.n[1] * z;
                            if (other == cell)
                                continue;
                            const DamageSkinGrid::Cell& from = grid.cells[std::size_t(other)];
                            for (int i = 0; i < from.count; ++i)
                                grid.Insert(cell, from.faces[i]);
                        }
            }
        }
        skin.gridBuilt = true;
    }
}

void BindPreparedVertices(const DamageSkin& skin, const uint8_t* vertices, std::size_t count, SkinRecord* out)
{
    const int faces = skin.FaceCount();
    // The built flag survives a release, so the cells and records are tested as well. On this
    // return the output records are left untouched.
    if (faces == 0 || vertices == nullptr || out == nullptr || !skin.gridBuilt || skin.grid.cells.empty() ||
        skin.faceRecords.size() != skin.faces.size())
        return;
    const DamageSkinGrid& grid = skin.grid;
    for (std::size_t v = 0; v < count; ++v) {
        const uint8_t* vertex = vertices + v * kSkinVertexStride;
        const SkinVec3 p = {ReadI16(vertex) * kPositionScale, ReadI16(vertex + 2) * kPositionScale,
                            ReadI16(vertex + 4) * kPositionScale};
        const DamageSkinGrid::Cell& cell = grid.cells[std::size_t(grid.CellOf(p))];
        int best = -1;
        float bestD = std::numeric_limits<float>::max();
        SkinVec3 bestQ{};
        auto consider = [&](int f) {
            float inPlane = 0.0f, plane = 0.0f;
            const SkinVec3 q = ClosestPointOnFace(skin.faceRecords[std::size_t(f)], p, inPlane, plane);
            // The two distances are at right angles, so this is the squared distance from the
            // vertex to the point; 0.3 and 0.5 give 0.34.
            const float d = inPlane * inPlane + plane * plane;
            // The strict comparison lets the first candidate win a tie. Lists are scanned from the
            // last slot, so changing the direction would change which face a vertex on a shared
            // edge gets.
            if (best < 0 || d < bestD) {
                best = f;
                bestD = d;
                bestQ = q;
            }
        };
        for (int i = cell.count - 1; i >= 0; --i)
            consider(cell.faces[i]);
        if (best < 0) // a cell the neighbour fill never reached: every face is a candidate
            for (int f = faces - 1; f >= 0; --f)
                consider(f);
        const DamageSkinFaceHelper& h = skin.faceRecords[std::size_t(best)];
        float b[3];
        for (int c = 0; c < 3; ++c) {
            // Corner c's coordinate is the area opposite it: edge (c+1) with the point.
            const int edge = (c + 1) % 3;
            // Continuing the unit triangle with bestQ = (0.2, 0, 0): the areas are 0.8, 0.2 and 0,
            // stored as the bytes 204, 51 and 0.
            const SkinVec3 x = Cross(h.e[edge], Sub(bestQ, h.p[edge]));
            b[c] = h.k * Length(x);
            // Length drops the sign, so comparing with the face's own direction restores it for
            // points just outside an edge.
            if (Dot(x, h.m) < 0.0f)
                b[c] = -b[c];
        }
        // The other three slots keep weight 0, which SkinMesh skips.
        SkinRecord r;
        r.weights[0] = 255;
        r.faces[0] = uint8_t(best);
        for (int c = 0; c < 3; ++c)
            r.coordinates[c] = CoordinateByte(b[c]);
        out[v] = r;
    }
}

void BindVerticesToSkin(DamageSkin& skin, const DeformLattice& lattice, float maxDistance, const uint8_t* vertices,
                        std::size_t count, SkinRecord* out)
{
    if (vertices == nullptr || out == nullptr)
        return;
    PrepareSkinBinding(skin, lattice, maxDistance);
    BindPreparedVertices(skin, vertices, count, out);
}

// clear alone would keep the memory, hence the shrink. Faces, rest inverses and matrices stay, so
// skinning goes on; a later PrepareSkinBinding makes the released data again.
void ReleaseDamageSkinTemp(DamageSkin& skin)
{
    skin.grid.cells.clear();
    skin.grid.cells.shrink_to_fit();
    skin.faceRecords.clear();
    skin.faceRecords.shrink_to_fit();
}

void UpdateFaceMatrices(DamageSkin& skin, const DeformLattice& lattice)
{
    if (skin.faces.empty() || skin.stamp >= lattice.ChangeStamp())
        return;
    skin.stamp = DamageFrameCounter();
    const int particles = lattice.ParticleCount();
    for (std::size_t f = 0; f < skin.faces.size(); ++f) {
        const auto& face = skin.faces[f];
        // A face whose particles are out of range for this lattice keeps its previous matrix and
        // damage.
        if (face[0] >= particles || face[1] >= particles || face[2] >= particles)
            continue;
        const bMatrix4 frame =
            SkinFaceFrame(RenderCorner(lattice, face[0]), RenderCorner(lattice, face[1]), RenderCorner(lattice, face[2]));
        // The rest inverse turns a point into coordinates along the rest triangle's edges and
        // normal, and the current frame places them on the moved triangle. A point halfway along
        // P0 to P1 stays halfway however the edge stretches. An unmoved triangle gives the
        // identity, apart from rounding.
        bMulMatrix4(&skin.restInverse[f], &frame, &skin.faceMatrices[f]);
        // The cap at 1 keeps the blend within the positive i16 range.
        for (int c = 0; c < 3; ++c)
            skin.faceDamage[f][std::size_t(c)] = std::min(lattice.Particles()[face[std::size_t(c)]].damage, 1.0f);
    }
}

void SkinMesh(const DamageSkin& skin, const uint8_t* source, const SkinRecord* records, std::size_t count,
              uint8_t* out, bool useDamage, bool deform)
{
    if (source == nullptr || out == nullptr || count == 0)
        return;
    // On this path the fourth position component is copied from the source too, so no damage blend
    // is written.
    if (!deform || records == nullptr) {
        std::memcpy(out, source, count * kSkinVertexStride);
        return;
    }
    static const std::array<float, 4> kFullDamage = {1.0f, 1.0f, 1.0f, 0.0f};
    const int faces = skin.FaceCount();
    for (std::size_t v = 0; v < count; ++v) {
        const uint8_t* in = source + v * kSkinVertexStride;
        uint8_t* o = out + v * kSkinVertexStride;
        const SkinRecord& r = records[v];
        const float p[3] = {ReadI16(in) * kPositionScale, ReadI16(in + 2) * kPositionScale,
                            ReadI16(in + 4) * kPositionScale};
        float pos[3] = {0, 0, 0};
        float dir[2][3] = {{0, 0, 0}, {0, 0, 0}};
        float d[2][3];
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c)
                d[k][c] = ReadI16(in + 16 + 8 * k + 2 * c) * (1.0f / 32767.0f);
        for (int s = 0; s < 4; ++s) {
            // Weights are not rescaled for skipped slots, so a record with no usable slot writes a
            // zero position and zero directions.
            if (r.weights[s] == 0 || r.faces[s] >= faces)
                continue;
            const float w = float(r.weights[s]) / 255.0f;
            const bMatrix4& m = skin.faceMatrices[r.faces[s]];
            for (int c = 0; c < 3; ++c) {
                // Positions add the translation row; the directions below leave it out, since they
                // must turn with the face but not shift.
                pos[c] += w * (p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c));
                for (int k = 0; k < 2; ++k)
                    dir[k][c] += w * (d[k][0] * m.At(0, c) + d[k][1] * m.At(1, c) + d[k][2] * m.At(2, c));
            }
        }
        // Positions beyond about 10 units from the origin saturate at the i16 limits instead of
        // wrapping to the other side.
        for (int c = 0; c < 3; ++c)
            WriteI16(o + 2 * c, Saturate16(pos[c] * (32767.0f / 10.0f)));
        const std::array<float, 4>& dmg =
            (useDamage && r.faces[0] < faces) ? skin.faceDamage[r.faces[0]] : kFullDamage;
        // With coordinates 204, 51, 0 and corner damages 0.5, 1, 0 the blend is 0.8 x 0.5 + 0.2 x
        // 1 = 0.6, written as 19660. The first face slot alone supplies the damages.
        const float blend = (r.coordinates[0] / 255.0f) * dmg[0] + (r.coordinates[1] / 255.0f) * dmg[1] +
                            (r.coordinates[2] / 255.0f) * dmg[2];
        WriteI16(o + 6, Saturate16(blend * 32767.0f));
        std::memcpy(o + 8, in + 8, 8);
        for (int k = 0; k < 2; ++k) {
            const float len2 = dir[k][0] * dir[k][0] + dir[k][1] * dir[k][1] + dir[k][2] * dir[k][2];
            // Stretched faces change the length of directions, so they are made unit length again;
            // a zero direction stays zero.
            const float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
            for (int c = 0; c < 3; ++c)
                WriteI16(o + 16 + 8 * k + 2 * c, Saturate16(dir[k][c] * inv * 32767.0f));
            WriteI16(o + 16 + 8 * k + 6, 0);
        }
    }
}

bool BindFrameToSkin(const bMatrix4& frame, LatticeFrameBinding& binding, const DeformLattice& lattice,
                     const DamageSkin& skin, float axisLength)
{
    std::vector<LatticePolygon> candidates;
    auto add = [&](int f) {
        const auto& face = skin.faces[std::size_t(f)];
        LatticePolygon polygon;
        polygon.v[0] = face[0];
        polygon.v[1] = face[1];
        polygon.v[2] = face[2];
        // A skin face has three corners, so the polygon's fourth index is set to -1.
        polygon.v[3] = -1;
        candidates.push_back(polygon);
    };
    // After a release the flags are still set but the cells are gone, and the search falls back to
    // all faces.
    if (skin.gridBuilt && skin.faceRecordsBuilt && !skin.grid.cells.empty()) {
        const float origin[3] = {frame.At(3, 0), frame.At(3, 1), frame.At(3, 2)};
        // The frame is in lattice space and the grid in render space, so the origin is converted
        // for this lookup alone.
        const DamageSkinGrid::Cell& cell = skin.grid.cells[std::size_t(skin.grid.CellOf(LatticeToRender(origin)))];
        for (int i = cell.count - 1; i >= 0; --i)
            if (cell.faces[i] < skin.FaceCount())
                add(cell.faces[i]);
    }
    if (candidates.empty())
        for (int f = 0; f < skin.FaceCount(); ++f)
            add(f);
    // Positions are copied for the whole lattice, in particle order, so the particle indices in
    // the candidates can be used on this array directly.
    std::vector<DamageVec3> positions(std::size_t(lattice.ParticleCount()));
    for (int i = 0; i < lattice.ParticleCount(); ++i)
        positions[std::size_t(i)] = {lattice.Particles()[i].position[0], lattice.Particles()[i].position[1],
                                     lattice.Particles()[i].position[2]};
    return BindFrameToLattice(frame, binding, positions.data(), positions.size(), candidates, axisLength);
}
