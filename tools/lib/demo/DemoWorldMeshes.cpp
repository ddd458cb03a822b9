#include "demo/DemoWorldMeshes.h"

#include "demo/DemoCityTextures.h"
#include "demo/DemoNISCharacter.h"
#include "demo/DemoRenderMaterials.h"
#include "demo/DemoSawhorse.h"
#include "demo/DemoTrack.h"
#include "formats/SkySolidWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace nrtools {

namespace {

constexpr uint32_t kDemoGroundSquare = 25; // metres, the collision's ground grid
constexpr float kPi = 3.14159265f;

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(v >> (8 * b)));
}

void PutF(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

struct V3 {
    float x, y, z;
};

V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(const V3& a)
{
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 0, 1};
}

// The world render point of a simulation point.
V3 ToWorld(const std::array<float, 3>& sim) { return {sim[2], -sim[0], sim[1]}; }

// A flat-shaded triangle: its own three vertices with the face normal (the side a, b, c turn
// counter-clockwise about, in these right-handed axes), turned towards the sky when the face is
// more level than upright (ground and roads face up whatever their winding). The vertices are
// written in the order the views draw as the front: clockwise seen from the normal's side, as the
// cameras' y-down view space turns them on the screen; the back is not drawn.
struct MeshBuilder {
    std::vector<DemoMeshVertex> vertices;
    std::vector<uint16_t> indices;

    void Triangle(const V3& a, const V3& b0, const V3& c0, uint32_t colour)
    {
        V3 b = b0, c = c0;
        V3 n = Unit(Cross(Sub(b, a), Sub(c, a)));
        if (std::fabs(n.z) > 0.5f && n.z < 0) {
            n = {-n.x, -n.y, -n.z};
            std::swap(b, c);
        }
        for (const V3* p : {&a, static_cast<const V3*>(&c), static_cast<const V3*>(&b)}) {
            DemoMeshVertex v;
            v.x = p->x, v.y = p->y, v.z = p->z;
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            v.colour = colour;
            indices.push_back(uint16_t(vertices.size()));
            vertices.push_back(v);
        }
    }
    void Quad(const V3& a, const V3& b, const V3& c, const V3& d, uint32_t colour)
    {
        Triangle(a, b, c, colour);
        Triangle(a, c, d, colour);
    }
    // An upright box over the footprint (x0, y0)..(x1, y1) from z0 to z1: four walls and a roof.
    void Box(float x0, float y0, float x1, float y1, float z0, float z1, uint32_t wall, uint32_t roof)
    {
        const V3 b[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
        const V3 t[4] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            // Outward: the footprint runs counter-clockwise seen from above.
            Quad(b[i], b[j], t[j], t[i], wall);
        }
        Quad(t[0], t[1], t[2], t[3], roof);
    }
    // A flat upright quad of four shared vertices: from `a` along the unit `along` by `width` and up
    // by `height`, facing `out` (the wall's outward normal).
    void Pane(const V3& a, const V3& along, const V3& out, float width, float height, uint32_t colour)
    {
        const uint16_t first = uint16_t(vertices.size());
        const V3 corners[4] = {a,
                               {a.x + along.x * width, a.y + along.y * width, a.z},
                               {a.x + along.x * width, a.y + along.y * width, a.z + height},
                               {a.x, a.y, a.z + height}};
        for (const V3& p : corners) {
            DemoMeshVertex v;
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.nx = out.x, v.ny = out.y, v.nz = out.z;
            v.colour = colour;
            vertices.push_back(v);
        }
        // Clockwise seen from outside, as Triangle writes a front.
        indices.insert(indices.end(), {first, uint16_t(first + 2), uint16_t(first + 1), first, uint16_t(first + 3),
                                       uint16_t(first + 2)});
    }
};


// The distance on the ground from (x, y) to a triangle (0 inside it).
float GroundDistance(float x, float y, const V3& a, const V3& b, const V3& c)
{
    auto side = [](float px, float py, const V3& p, const V3& q) {
        return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
    };
    const float s0 = side(x, y, a, b), s1 = side(x, y, b, c), s2 = side(x, y, c, a);
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
        return 0.0f;
    auto edge = [x, y](const V3& p, const V3& q) {
        const float ex = q.x - p.x, ey = q.y - p.y;
        const float len2 = ex * ex + ey * ey;
        float t = len2 > 0 ? ((x - p.x) * ex + (y - p.y) * ey) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float dx = p.x + t * ex - x, dy = p.y + t * ey - y;
        return std::sqrt(dx * dx + dy * dy);
    };
    return std::min({edge(a, b), edge(b, c), edge(c, a)});
}

uint32_t Mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

uint32_t Shade(uint32_t colour, float f)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const float c = float((colour >> shift) & 0xFF) * f;
        out |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// The glass of the city's windows: mostly dark, some catching the light, a few lit from inside.
// None is as blue as the sky, as saturated as a car's paint or as white as the road's lines.
constexpr uint32_t kDemoWindowDark = 0xFF30363Eu;
constexpr uint32_t kDemoWindowPale = 0xFF58606Au;
constexpr uint32_t kDemoWindowLit = 0xFFE0C898u;
constexpr float kDemoFloorHeight = 3.5f;
constexpr float kDemoWindowWidth = 1.6f, kDemoWindowHeight = 1.7f, kDemoWindowBay = 3.2f;
// Windows stand this far proud of their wall, so that the depth test keeps them in front of it.
constexpr float kDemoWindowOffset = 0.04f;
// A section's mesh keeps its vertex numbers within 16 bits: windows stop short of that.
constexpr size_t kDemoSectionVertexRoom = 60000;

// The windows of the box over (x0, y0)..(x1, y1) from z0 to z1: a row of bays on every floor of
// every wall, each bay's glass chosen by `seed`, while the mesh has room.
void AddWindows(MeshBuilder& mesh, float x0, float y0, float x1, float y1, float z0, float z1, uint32_t seed)
{
    const V3 b[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
    const int floors = int((z1 - z0 - 1.0f) / kDemoFloorHeight);
    for (int i = 0; i < 4; ++i) {
        const V3& from = b[i];
        const V3& to = b[(i + 1) % 4];
        const float length = std::sqrt((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y));
        if (length < kDemoWindowBay)
            continue;
        const V3 along{(to.x - from.x) / length, (to.y - from.y) / length, 0.0f};
        // The footprint runs counter-clockwise seen from above: out is the edge turned clockwise.
        const V3 out{along.y, -along.x, 0.0f};
        const int bays = int(length / kDemoWindowBay);
        const float margin = 0.5f * (length - float(bays) * kDemoWindowBay) + 0.5f * (kDemoWindowBay - kDemoWindowWidth);
        for (int f = 0; f < floors; ++f)
            for (int k = 0; k < bays; ++k) {
                if (mesh.vertices.size() + 4 > kDemoSectionVertexRoom)
                    return;
                const uint32_t h = Mix(seed ^ uint32_t(i * 7919 + f * 104729 + k * 1299709));
                const uint32_t glass = h % 16u == 0 ? kDemoWindowLit : h % 4u == 1 ? kDemoWindowPale : kDemoWindowDark;
                const float at = margin + float(k) * kDemoWindowBay;
                const V3 corner{from.x + along.x * at + out.x * kDemoWindowOffset,
                                from.y + along.y * at + out.y * kDemoWindowOffset,
                                z0 + 1.0f + float(f) * kDemoFloorHeight};
                mesh.Pane(corner, along, out, kDemoWindowWidth, kDemoWindowHeight, glass);
            }
    }
}

// A sphere of rings about the origin, seen from inside: its colour from the haze below the horizon
// through the pale horizon to the zenith.
SolidDesc SkyDomeSolid(const char* name, std::optional<uint32_t> hash, float radius)
{
    static const struct {
        float degrees;
        uint32_t colour;
    } kRings[] = {{-90, 0xFF8C98A4u}, {-10, 0xFFA8B8C8u}, {0, kDemoSkyHorizonColour}, {12, 0xFF88AAD8u},
                  {35, 0xFF5282C8u}, {90, kDemoSkyZenithColour}};
    constexpr int kAround = 24;
    std::vector<DemoMeshVertex> vertices;
    std::vector<uint16_t> indices;
    const int rings = int(std::size(kRings));
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k <= kAround; ++k) {
            const float e = kRings[r].degrees * kPi / 180.0f, a = 2.0f * kPi * float(k) / kAround;
            DemoMeshVertex v;
            v.x = radius * std::cos(e) * std::cos(a);
            v.y = radius * std::cos(e) * std::sin(a);
            v.z = radius * std::sin(e);
            v.nx = -std::cos(e) * std::cos(a), v.ny = -std::cos(e) * std::sin(a), v.nz = -std::sin(e);
            v.colour = kRings[r].colour;
            v.u = float(k) / kAround, v.v = float(r) / float(rings - 1);
            vertices.push_back(v);
        }
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < kAround; ++k) {
            const uint16_t a = uint16_t(r * (kAround + 1) + k), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + kAround + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    SolidDesc s = DemoMeshSolid(name, vertices, indices, kDemoSkyMaterial);
    s.hash = hash;
    return s;
}

} // namespace

std::vector<uint8_t> DemoMeshVertexBytes(const std::vector<DemoMeshVertex>& vertices)
{
    std::vector<uint8_t> out;
    out.reserve(vertices.size() * kDemoMeshVertexSize);
    for (const DemoMeshVertex& v : vertices) {
        for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz})
            PutF(out, f);
        Put32(out, v.colour);
        PutF(out, v.u);
        PutF(out, v.v);
    }
    return out;
}

SolidDesc DemoMeshSolid(const std::string& name, const std::vector<DemoMeshVertex>& vertices,
                        const std::vector<uint16_t>& indices, const char* material)
{
    return DemoMeshSolidOfParts(name, {{"DEFAULTALPHA", vertices, indices}}, material);
}

SolidDesc DemoMeshSolidOfParts(const std::string& name, const std::vector<DemoMeshPart>& given, const char* material)
{
    std::vector<const DemoMeshPart*> parts;
    for (const DemoMeshPart& p : given)
        if (!p.indices.empty() || given.size() == 1)
            parts.push_back(&p);
    if (parts.empty())
        parts.push_back(&given.front());
    SolidDesc s;
    s.name = name;
    // The texture table: each texture once, in the order the parts first name it.
    std::vector<uint8_t> textureOf;
    for (const DemoMeshPart* p : parts) {
        const uint32_t hash = bStringHash(p->texture);
        size_t t = 0;
        while (t < s.textures.size() && s.textures[t].hash != hash)
            ++t;
        if (t == s.textures.size())
            s.textures.push_back({hash, 0});
        textureOf.push_back(uint8_t(t));
    }
    const uint32_t diffuse = Attrib::StringToKey("DIFFUSE_SAMPLER");
    s.mesh = SolidMeshWithEntries(int(parts.size()), {0}, {diffuse}, {DemoRenderMaterialKey(material)}, 0);
    s.mesh.indices.clear();
    for (size_t e = 0; e < parts.size(); ++e) {
        SolidSegmentDesc& segment = s.mesh.segments[e];
        segment.recordTail[0] = textureOf[e];
        segment.indexStart = uint32_t(s.mesh.indices.size());
        s.mesh.indices.insert(s.mesh.indices.end(), parts[e]->indices.begin(), parts[e]->indices.end());
        segment.indexEnd = uint32_t(s.mesh.indices.size());
        segment.stride = uint16_t(kDemoMeshVertexSize);
        segment.vertices = DemoMeshVertexBytes(parts[e]->vertices);
    }
    s.mesh.triangleCount0 = uint32_t(s.mesh.indices.size() / 3);
    for (int a = 0; a < 3; ++a) {
        s.boundsMin[a] = 1e30f;
        s.boundsMax[a] = -1e30f;
    }
    bool any = false;
    for (const DemoMeshPart* p : parts)
        for (const DemoMeshVertex& v : p->vertices) {
            const float q[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                s.boundsMin[a] = std::min(s.boundsMin[a], q[a]);
                s.boundsMax[a] = std::max(s.boundsMax[a], q[a]);
            }
            any = true;
        }
    if (!any)
        for (int a = 0; a < 3; ++a)
            s.boundsMin[a] = s.boundsMax[a] = 0.0f;
    return s;
}

SolidListDesc DemoSkySolids()
{
    SolidListDesc list;
    list.name = "SKY";
    // The dome is drawn at 0.7 of its size about the camera, well inside the far clip (3 km). The
    // reflections' dome is drawn smaller (0.015 of its size in the rear-view mirror, whose far clip
    // is 192 m): at 180 m there it stays beyond the street the mirror shows.
    list.solids.push_back(SkyDomeSolid("SKYDOME", kSkyDomeSolidKey, 1000.0f));
    list.solids.push_back(SkyDomeSolid("SKYDOME_ENVMAP_XENON", std::nullopt, 12000.0f));
    return list;
}

SolidListDesc DemoMarkerSolids()
{
    // Model axes: x across (to the left), y up, z the way the arrow points; the route guidance
    // scales each axis to 0.12 m a unit. The outline, seen from above: the head's nose, its two
    // barbs, then the shaft's four corners.
    const float kHalfThickness = 0.25f;
    const float outline[7][2] = {{0.0f, 2.0f},  {1.5f, 0.2f},   {0.6f, 0.2f}, {0.6f, -2.0f},
                                 {-0.6f, -2.0f}, {-0.6f, 0.2f}, {-1.5f, 0.2f}};
    std::vector<DemoMeshVertex> vertices;
    std::vector<uint16_t> indices;
    // A flat triangle whose front faces `outward`: written clockwise seen from that side, as the
    // views draw a front.
    auto triangle = [&](V3 a, V3 b, V3 c, const V3& outward, uint32_t colour) {
        V3 n = Unit(Cross(Sub(b, a), Sub(c, a)));
        if (n.x * outward.x + n.y * outward.y + n.z * outward.z < 0.0f) {
            std::swap(b, c);
            n = {-n.x, -n.y, -n.z};
        }
        for (const V3* p : {static_cast<const V3*>(&a), static_cast<const V3*>(&c), static_cast<const V3*>(&b)}) {
            DemoMeshVertex v;
            v.x = p->x, v.y = p->y, v.z = p->z;
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            v.colour = colour;
            indices.push_back(uint16_t(vertices.size()));
            vertices.push_back(v);
        }
    };
    auto at = [&](int i, float y) { return V3{outline[i][0], y, outline[i][1]}; };
    // Top and bottom: the head's triangle and the shaft's two.
    const int faces[3][3] = {{0, 1, 6}, {2, 3, 4}, {2, 4, 5}};
    for (const auto& f : faces) {
        triangle(at(f[0], kHalfThickness), at(f[1], kHalfThickness), at(f[2], kHalfThickness), V3{0, 1, 0},
                 kDemoGpsArrowColour);
        triangle(at(f[0], -kHalfThickness), at(f[1], -kHalfThickness), at(f[2], -kHalfThickness), V3{0, -1, 0},
                 kDemoGpsArrowSideColour);
    }
    // The rim: a wall along each edge of the outline, facing out of it (the outline's turn, from
    // its signed area, says which side of an edge is out).
    float area = 0.0f;
    for (int i = 0; i < 7; ++i) {
        const int j = (i + 1) % 7;
        area += outline[i][0] * outline[j][1] - outline[j][0] * outline[i][1];
    }
    for (int i = 0; i < 7; ++i) {
        const int j = (i + 1) % 7;
        const V3 edge = Sub(at(j, 0.0f), at(i, 0.0f));
        const V3 out = area > 0.0f ? V3{edge.z, 0.0f, -edge.x} : V3{-edge.z, 0.0f, edge.x};
        triangle(at(i, -kHalfThickness), at(j, -kHalfThickness), at(j, kHalfThickness), out, kDemoGpsArrowSideColour);
        triangle(at(i, -kHalfThickness), at(j, kHalfThickness), at(i, kHalfThickness), out, kDemoGpsArrowSideColour);
    }
    SolidListDesc list;
    list.name = "MARKERS";
    list.solids.push_back(DemoMeshSolid(kDemoGpsArrowModel, vertices, indices, kDemoWorldMaterial));
    return list;
}

namespace {

// The street furniture's colours.
constexpr uint32_t kDemoPoleColour = 0xFF4A4E54u, kDemoLampColour = 0xFFF4E6B4u, kDemoTrunkColour = 0xFF5A4030u,
                   kDemoLeafColour = 0xFF3C6E34u, kDemoConeColour = 0xFFF07018u, kDemoStripeRed = 0xFFC02424u,
                   kDemoStripeWhite = 0xFFF0F0EAu, kDemoSignColour = 0xFF2452A8u;

// A cone of `sides` faces from a ring of `radius` at z0 to the point at z1, in bands of the given
// colours split at the heights given (fractions of the height).
void AddCone(MeshBuilder& mesh, float radius, float z0, float z1, const std::vector<std::pair<float, uint32_t>>& bands)
{
    constexpr int kSides = 8;
    float from = 0.0f;
    for (const auto& [to, colour] : bands) {
        const float za = z0 + (z1 - z0) * from, zb = z0 + (z1 - z0) * to;
        const float ra = radius * (1.0f - from), rb = radius * (1.0f - to);
        for (int i = 0; i < kSides; ++i) {
            const float a0 = 2.0f * kPi * float(i) / kSides, a1 = 2.0f * kPi * float(i + 1) / kSides;
            const V3 b0{ra * std::cos(a0), ra * std::sin(a0), za}, b1{ra * std::cos(a1), ra * std::sin(a1), za};
            const V3 t0{rb * std::cos(a0), rb * std::sin(a0), zb}, t1{rb * std::cos(a1), rb * std::sin(a1), zb};
            if (rb <= 0.0f)
                mesh.Triangle(b0, b1, t0, colour);
            else
                mesh.Quad(b0, b1, t1, t0, colour);
        }
        from = to;
    }
}

float NearestPaved(const std::vector<std::array<V3, 3>>& paved, float x, float y)
{
    float nearest = 1e30f;
    for (const auto& t : paved)
        nearest = std::min(nearest, GroundDistance(x, y, t[0], t[1], t[2]));
    return nearest;
}

// The street furniture, each standing on its origin with z up and its long side along x.
enum class Prop { Lamp, Tree, Cone, Barrier, Sign };

MeshBuilder PropModel(Prop kind)
{
    MeshBuilder m;
    switch (kind) {
    case Prop::Lamp: // a post, its arm over +x and the lamp at the arm's end
        m.Box(-0.09f, -0.09f, 0.09f, 0.09f, 0.0f, 6.0f, kDemoPoleColour, kDemoPoleColour);
        m.Box(0.0f, -0.06f, 1.5f, 0.06f, 5.85f, 6.0f, kDemoPoleColour, kDemoPoleColour);
        m.Box(1.15f, -0.22f, 1.85f, 0.22f, 5.6f, 5.85f, kDemoLampColour, kDemoPoleColour);
        break;
    case Prop::Tree: // a trunk under two tiers of leaves
        m.Box(-0.16f, -0.16f, 0.16f, 0.16f, 0.0f, 2.2f, kDemoTrunkColour, kDemoTrunkColour);
        m.Box(-1.3f, -1.3f, 1.3f, 1.3f, 2.0f, 3.5f, kDemoLeafColour, Shade(kDemoLeafColour, 1.2f));
        m.Box(-0.85f, -0.85f, 0.85f, 0.85f, 3.5f, 4.6f, Shade(kDemoLeafColour, 1.1f), Shade(kDemoLeafColour, 1.3f));
        break;
    case Prop::Cone: // on its square foot, with a white band
        m.Box(-0.26f, -0.26f, 0.26f, 0.26f, 0.0f, 0.04f, kDemoConeColour, kDemoConeColour);
        AddCone(m, 0.2f, 0.04f, 0.7f, {{0.45f, kDemoConeColour}, {0.65f, kDemoStripeWhite}, {1.0f, kDemoConeColour}});
        break;
    case Prop::Barrier: // a board of red and white stripes on two feet
        for (int i = 0; i < 5; ++i) {
            const float x0 = -1.0f + 0.4f * float(i);
            const uint32_t stripe = i % 2 ? kDemoStripeWhite : kDemoStripeRed;
            m.Box(x0, -0.12f, x0 + 0.4f, 0.12f, 0.35f, 0.95f, stripe, stripe);
        }
        for (float x : {-0.85f, 0.75f})
            m.Box(x, -0.3f, x + 0.1f, 0.3f, 0.0f, 0.35f, kDemoPoleColour, kDemoPoleColour);
        break;
    case Prop::Sign: // a blue plate with a white bar on a post
        m.Box(-0.05f, -0.05f, 0.05f, 0.05f, 0.0f, 2.7f, kDemoPoleColour, kDemoPoleColour);
        m.Box(-0.55f, -0.03f, 0.55f, 0.03f, 2.0f, 2.7f, kDemoSignColour, kDemoSignColour);
        m.Box(-0.45f, -0.036f, 0.45f, 0.036f, 2.3f, 2.4f, kDemoStripeWhite, kDemoStripeWhite);
        break;
    }
    return m;
}

// The model's triangles added to `mesh` standing at `at`, its x axis turned to the level `along`.
void AddProp(MeshBuilder& mesh, Prop kind, const V3& at, const V3& along)
{
    static const MeshBuilder kModels[] = {PropModel(Prop::Lamp), PropModel(Prop::Tree), PropModel(Prop::Cone),
                                          PropModel(Prop::Barrier), PropModel(Prop::Sign)};
    const MeshBuilder& model = kModels[int(kind)];
    const uint16_t first = uint16_t(mesh.vertices.size());
    for (DemoMeshVertex v : model.vertices) {
        const float x = v.x, y = v.y, nx = v.nx, ny = v.ny;
        v.x = at.x + along.x * x - along.y * y;
        v.y = at.y + along.y * x + along.x * y;
        v.z = at.z + v.z;
        v.nx = along.x * nx - along.y * ny;
        v.ny = along.y * nx + along.x * ny;
        mesh.vertices.push_back(v);
    }
    for (uint16_t i : model.indices)
        mesh.indices.push_back(uint16_t(first + i));
}

// The highway's verges stay open ground this far from it: no building stands there and no tree (the
// police's cuts look along the highway and across its verges at the road blocks put up on it).
constexpr float kHighwayVerge = 40.0f;

// The highway's triangles of a section, in world axes.
std::vector<std::array<V3, 3>> SectionHighway(const DemoCollisionSection& area)
{
    std::vector<std::array<V3, 3>> highway;
    for (const auto& tri : area.cityHighway)
        highway.push_back({ToWorld(tri[0]), ToWorld(tri[1]), ToWorld(tri[2])});
    return highway;
}

// The street furniture on the pavements along the level streets whose middle lies in the section:
// lamp posts and trees in turn on both sides, a sign at the start of each street, on some streets
// a barrier between two cones. A prop stands only where no paved triangle lies near its foot, and a
// tree only off the highway's verges.
void AddStreetProps(MeshBuilder& mesh, const DemoCollisionSection& area, const RoadPack& city,
                    const std::vector<std::array<V3, 3>>& paved)
{
    const float ground = kDemoStreetLevel - kDemoGroundDrop;
    const std::vector<std::array<V3, 3>> highway = SectionHighway(area);
    auto place = [&](Prop kind, float x, float y, const V3& along, float clear) {
        if (kind == Prop::Tree && NearestPaved(highway, x, y) <= kHighwayVerge)
            return;
        if (mesh.vertices.size() + 64 <= kDemoSectionVertexRoom && NearestPaved(paved, x, y) >= clear)
            AddProp(mesh, kind, {x, y, ground}, along);
    };
    for (const RoadPackSegment& seg : city.segments) {
        if (seg.node0 >= city.nodes.size() || seg.node1 >= city.nodes.size())
            continue;
        const RoadPackNode& n0 = city.nodes[seg.node0];
        const RoadPackNode& n1 = city.nodes[seg.node1];
        const float mx = 0.5f * (n0.x + n1.x), mz = 0.5f * (n0.z + n1.z);
        if (mx < area.x0 || mx >= area.x1 || mz < area.z0 || mz >= area.z1 || std::fabs(n1.y - n0.y) > 0.01f)
            continue;
        const V3 a = ToWorld({n0.x, n0.y, n0.z}), b = ToWorld({n1.x, n1.y, n1.z});
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
        if (length < 30.0f)
            continue;
        const V3 u{dx / length, dy / length, 0.0f}, left{-u.y, u.x, 0.0f};
        // The paved half width at the street's middle, to the half metre.
        float half = 0.0f;
        const V3 mid{a.x + u.x * 0.5f * length, a.y + u.y * 0.5f * length, 0.0f};
        while (half < 30.0f && NearestPaved(paved, mid.x + left.x * half, mid.y + left.y * half) == 0.0f)
            half += 0.5f;
        // Lamp posts and trees in turn every 16 m, the far side's half a step on; the lamps lean
        // their arms over the street.
        for (int side = 0; side < 2; ++side) {
            const float s = side ? -1.0f : 1.0f, offset = half + 1.8f;
            int k = 0;
            for (float at = 14.0f + 8.0f * float(side); at <= length - 14.0f; at += 16.0f, ++k) {
                const float x = a.x + u.x * at + left.x * s * offset, y = a.y + u.y * at + left.y * s * offset;
                if ((k + side) % 2 == 0)
                    place(Prop::Lamp, x, y, {-left.x * s, -left.y * s, 0.0f}, 1.0f);
                else
                    place(Prop::Tree, x, y, u, 2.0f);
            }
        }
        const float signAt = 9.0f, signOffset = half + 1.2f;
        place(Prop::Sign, a.x + u.x * signAt - left.x * signOffset, a.y + u.y * signAt - left.y * signOffset, u, 0.6f);
        const uint32_t h = Mix(uint32_t(int32_t(mx) * 73856093) ^ uint32_t(int32_t(mz) * 19349663));
        if (h % 3u == 0) {
            const float offset = half + 1.0f;
            for (float along : {-2.0f, 0.0f, 2.0f}) {
                const float at = 0.5f * length + along;
                place(along == 0.0f ? Prop::Barrier : Prop::Cone, a.x + u.x * at + left.x * offset,
                      a.y + u.y * at + left.y * offset, u, along == 0.0f ? 0.5f : 0.4f);
            }
        }
    }
}

// Texture coordinates of a textured surface from its vertices' places: level faces tile the ground
// every `ground` metres, upright faces every `along` metres across (axis-aligned walls: x or y) and
// `up` metres up from `base`, the texture's top row up.
void SetTileCoordinates(MeshBuilder& mesh, float ground, float along, float up, float base)
{
    for (DemoMeshVertex& v : mesh.vertices)
        if (std::fabs(v.nz) > 0.5f) {
            v.u = v.x / ground;
            v.v = v.y / ground;
        } else {
            v.u = (v.x + v.y) / along;
            v.v = -(v.z - base) / up;
        }
}

} // namespace

std::function<bool(float, float)> DemoClearOfRoads(const DemoCollisionSection& area, float clear)
{
    const uint32_t asphalt = UCrc32::HashString("demo_asphalt");
    const uint32_t deck = UCrc32::HashString("demo_bridge_deck");
    std::vector<std::array<V3, 3>> paved;
    const WorldMeshSpec& part = area.surface;
    for (size_t t = 0; t < part.triangles.size(); ++t) {
        const uint32_t surface = t < part.surfaces.size() ? part.surfaces[t] : 0;
        if (surface != asphalt && surface != deck)
            continue;
        const auto& tri = part.triangles[t];
        paved.push_back({ToWorld(part.vertices[size_t(tri[0])]), ToWorld(part.vertices[size_t(tri[1])]),
                         ToWorld(part.vertices[size_t(tri[2])])});
    }
    return [paved = std::move(paved), clear](float x, float y) { return NearestPaved(paved, x, y) >= clear; };
}

namespace {

// A smoke ball of radius 1 around its origin: `rings` bands of `around` faces from pole to pole,
// each point pushed out or in by `lumps` (its radius 1 + lumps x a wave over the ball), white (the
// instances give the smoke its colour). Normals point out from the centre.
void SmokeBall(std::vector<DemoMeshVertex>& vertices, std::vector<uint16_t>& indices, int rings, int around,
               float lumps)
{
    for (int r = 0; r <= rings; ++r)
        for (int k = 0; k <= around; ++k) {
            const float e = kPi * (float(r) / float(rings) - 0.5f), a = 2.0f * kPi * float(k) / float(around);
            const float n[3] = {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
            const float radius = 1.0f + lumps * std::sin(3.0f * a + 2.0f * e) * std::cos(2.0f * e);
            DemoMeshVertex v;
            v.x = n[0] * radius, v.y = n[1] * radius, v.z = n[2] * radius;
            v.nx = n[0], v.ny = n[1], v.nz = n[2];
            v.u = float(k) / float(around), v.v = float(r) / float(rings);
            vertices.push_back(v);
        }
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < around; ++k) {
            const uint16_t a = uint16_t(r * (around + 1) + k), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + around + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

} // namespace

SolidListDesc DemoPropSolids()
{
    const MeshBuilder lamp = PropModel(Prop::Lamp);
    SolidListDesc list;
    list.name = "PROPS";
    list.solids.push_back(DemoMeshSolid(kDemoStreetLampModel, lamp.vertices, lamp.indices, kDemoWorldMaterial));
    // The smoke balls the particle system draws its smoke with, many copies at a time: a round puff
    // and a lumpier curl.
    for (const auto& [name, lumps] : {std::pair{kDemoSmokePuffModel, 0.06f}, std::pair{kDemoSmokeCurlModel, 0.22f}}) {
        std::vector<DemoMeshVertex> vertices;
        std::vector<uint16_t> indices;
        SmokeBall(vertices, indices, 6, 10, lumps);
        list.solids.push_back(DemoMeshSolid(name, vertices, indices, kDemoWorldMaterial));
    }
    // The finish scenes' marshal, a skinned figure its character entity wears.
    list.solids.push_back(DemoNISMarshalSolid());
    // The road block's sawhorse, a skinned swing barrier drawn in its rig's pose.
    list.solids.push_back(DemoSawhorseSolid());
    return list;
}


std::string DemoSectionMeshName(uint32_t section)
{
    return "DEMO_SECTION_" + std::to_string(section);
}

std::vector<DemoBuilding> DemoSectionBuildings(const DemoCollisionSection& area)
{
    const uint32_t asphalt = UCrc32::HashString("demo_asphalt");
    const uint32_t deck = UCrc32::HashString("demo_bridge_deck");
    std::vector<std::array<V3, 3>> paved;
    for (const auto& tri : area.cityRoads)
        paved.push_back({ToWorld(tri[0]), ToWorld(tri[1]), ToWorld(tri[2])});
    // A section made without the city's roads places its buildings by its own.
    for (size_t t = 0; t < area.surface.triangles.size() && area.cityRoads.empty(); ++t) {
        const uint32_t surface = t < area.surface.surfaces.size() ? area.surface.surfaces[t] : 0;
        if (surface != asphalt && surface != deck)
            continue;
        const auto& tri = area.surface.triangles[t];
        paved.push_back({ToWorld(area.surface.vertices[size_t(tri[0])]), ToWorld(area.surface.vertices[size_t(tri[1])]),
                         ToWorld(area.surface.vertices[size_t(tri[2])])});
    }
    const std::vector<std::array<V3, 3>> highway = SectionHighway(area);
    // The ground squares along the streets: those whose middle lies between 13 m and 40 m from the
    // nearest paved surface (the blocks' inner squares and the open ground beyond the city stay
    // empty) and farther than kHighwayVerge from the highway, whose verges and ends stay open
    // ground.
    std::vector<DemoBuilding> out;
    const float ground = kDemoStreetLevel - kDemoGroundDrop;
    const float square = float(kDemoGroundSquare);
    for (float z = area.z0; z + square <= area.z1 + 0.01f; z += square)
        for (float x = area.x0; x + square <= area.x1 + 0.01f; x += square) {
            const V3 centre = ToWorld({x + 0.5f * square, ground, z + 0.5f * square});
            float nearest = 1e30f;
            for (const auto& t : paved)
                nearest = std::min(nearest, GroundDistance(centre.x, centre.y, t[0], t[1], t[2]));
            if (nearest < 13.0f || nearest > 40.0f)
                continue;
            if (NearestPaved(highway, centre.x, centre.y) <= kHighwayVerge)
                continue;
            const uint32_t h = Mix(uint32_t(int32_t(x) * 73856093) ^ uint32_t(int32_t(z) * 19349663));
            const float height = 8.0f + float(h % 29u);
            const float half = 6.0f + float((h >> 8) % 3u);
            out.push_back({centre.x - half, centre.y - half, centre.x + half, centre.y + half, ground, ground + height, h});
        }
    return out;
}

SolidDesc DemoSectionMeshSolid(const DemoCollisionSection& area, const RoadPack& city)
{
    const uint32_t asphalt = UCrc32::HashString("demo_asphalt");
    const uint32_t deck = UCrc32::HashString("demo_bridge_deck");
    // The untextured parts (markings, furniture, windows) and the three textured surfaces.
    MeshBuilder mesh, roads, pavements, buildings;
    std::vector<std::array<V3, 3>> paved;
    for (const WorldMeshSpec* part : {&area.surface, &area.walls, &area.ramp, &area.rampSides})
        for (size_t t = 0; t < part->triangles.size(); ++t) {
            const auto& tri = part->triangles[t];
            const uint32_t surface = t < part->surfaces.size() ? part->surfaces[t] : 0;
            const V3 a = ToWorld(part->vertices[size_t(tri[0])]), b = ToWorld(part->vertices[size_t(tri[1])]),
                     c = ToWorld(part->vertices[size_t(tri[2])]);
            const uint32_t colour = part == &area.walls || part == &area.rampSides ? kDemoWallColour
                                    : surface == asphalt ? kDemoAsphaltColour
                                    : surface == deck    ? kDemoDeckColour
                                                         : kDemoConcreteColour;
            (part == &area.surface && (surface == asphalt || surface == deck) ? roads : pavements)
                .Triangle(a, b, c, colour);
            if (part == &area.surface && (surface == asphalt || surface == deck))
                paved.push_back({a, b, c});
        }
    // Dashed centre lines along the level streets whose middle lies in the section, 2 cm above them.
    for (const RoadPackSegment& seg : city.segments) {
        if (seg.node0 >= city.nodes.size() || seg.node1 >= city.nodes.size())
            continue;
        const RoadPackNode& n0 = city.nodes[seg.node0];
        const RoadPackNode& n1 = city.nodes[seg.node1];
        const float mx = 0.5f * (n0.x + n1.x), mz = 0.5f * (n0.z + n1.z);
        if (mx < area.x0 || mx >= area.x1 || mz < area.z0 || mz >= area.z1 || std::fabs(n1.y - n0.y) > 0.01f)
            continue;
        const V3 a = ToWorld({n0.x, n0.y + 0.02f, n0.z}), b = ToWorld({n1.x, n1.y + 0.02f, n1.z});
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
        if (length < 1.0f)
            continue;
        const float ux = dx / length, uy = dy / length, lx = -uy * 0.1f, ly = ux * 0.1f;
        for (float at = 1.5f; at + 3.0f <= length - 1.5f; at += 6.0f) {
            const V3 p{a.x + ux * at, a.y + uy * at, a.z}, q{a.x + ux * (at + 3.0f), a.y + uy * (at + 3.0f), a.z};
            mesh.Quad({p.x - lx, p.y - ly, p.z}, {q.x - lx, q.y - ly, q.z}, {q.x + lx, q.y + ly, q.z},
                      {p.x + lx, p.y + ly, p.z}, kDemoMarkingColour);
        }
    }
    AddStreetProps(mesh, area, city, paved);
    static const uint32_t kFacades[] = {0xFFB8A888u, 0xFF8C9CB0u, 0xFFA86E5Au, 0xFFC8C4B8u, 0xFF707C70u, 0xFF9A8A9Eu};
    for (const DemoBuilding& b : DemoSectionBuildings(area)) {
        const uint32_t facade = kFacades[(b.seed >> 12) % std::size(kFacades)];
        buildings.Box(b.x0, b.y0, b.x1, b.y1, b.ground, b.top, facade, Shade(facade, 0.6f));
        AddWindows(mesh, b.x0, b.y0, b.x1, b.y1, b.ground, b.top, b.seed);
    }
    const float ground = kDemoStreetLevel - kDemoGroundDrop;
    SetTileCoordinates(roads, kDemoAsphaltTile, kDemoAsphaltTile, kDemoAsphaltTile, ground);
    SetTileCoordinates(pavements, kDemoPavingTile, kDemoPavingTile, kDemoPavingTile, ground);
    SetTileCoordinates(buildings, kDemoPavingTile, kDemoFacadeTileAlong, kDemoFacadeTileUp, ground);
    return DemoMeshSolidOfParts(DemoSectionMeshName(area.section),
                                {{"DEFAULTALPHA", std::move(mesh.vertices), std::move(mesh.indices)},
                                 {kDemoAsphaltTexture, std::move(roads.vertices), std::move(roads.indices)},
                                 {kDemoPavingTexture, std::move(pavements.vertices), std::move(pavements.indices)},
                                 {kDemoFacadeTexture, std::move(buildings.vertices), std::move(buildings.indices)}},
                                kDemoWorldMaterial);
}

void AddDemoSectionMeshInstance(SceneryPackDesc& pack, const SolidDesc& mesh, int32_t sectionNumber)
{
    SceneryInfoDesc info;
    const uint32_t hash = bStringHash(mesh.name.c_str());
    info.modelHashes = {hash, hash, hash, hash};
    float radius = 0.0f;
    for (int a = 0; a < 3; ++a)
        radius = std::max({radius, std::fabs(mesh.boundsMin[a]), std::fabs(mesh.boundsMax[a])});
    info.radius = radius * 1.7320508f;
    pack.infos.push_back(info);
    SceneryInstanceDesc in;
    for (int a = 0; a < 3; ++a) {
        in.boxMin[a] = mesh.boundsMin[a];
        in.boxMax[a] = mesh.boundsMax[a];
    }
    in.flags = 0xc0;
    in.infoIndex = int16_t(pack.infos.size() - 1);
    in.id = sectionNumber * 100 + 99;
    const int16_t index = int16_t(pack.instances.size());
    pack.instances.push_back(in);
    SceneryTreeNodeDesc leaf;
    for (int a = 0; a < 3; ++a) {
        leaf.boxMin[a] = in.boxMin[a];
        leaf.boxMax[a] = in.boxMax[a];
    }
    leaf.children = {index};
    if (pack.tree.empty()) {
        SceneryTreeNodeDesc root = leaf;
        root.children.clear();
        pack.tree.push_back(root);
    }
    SceneryTreeNodeDesc& root = pack.tree[0];
    for (int a = 0; a < 3; ++a) {
        root.boxMin[a] = std::min(root.boxMin[a], leaf.boxMin[a]);
        root.boxMax[a] = std::max(root.boxMax[a], leaf.boxMax[a]);
    }
    root.children.push_back(int16_t(-int16_t(pack.tree.size())));
    pack.tree.push_back(leaf);
}

void WriteDemoSolidBundle(ChunkWriter& out, const std::vector<SolidListDesc>& lists, size_t streamOffset)
{
    const std::vector<uint8_t> whole = WriteSolidBundle(lists);
    const size_t at = streamOffset + out.Bytes().size();
    if (at % 128 != 0) {
        size_t pad = 128 - at % 128;
        if (pad < 8)
            pad += 128;
        out.Chunk(0, std::vector<uint8_t>(pad - 8, 0));
    }
    out.Chunk(0x80134000u, std::vector<uint8_t>(whole.begin() + 8, whole.end()));
}

} // namespace nrtools
