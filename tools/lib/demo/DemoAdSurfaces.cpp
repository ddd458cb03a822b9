#include "demo/DemoAdSurfaces.h"

#include "demo/DemoRenderMaterials.h"
#include "demo/DemoWorldMeshes.h"
#include "game/core/string/bStringHash.h"

#include <algorithm>
#include <cmath>

namespace nrtools {

const char* const kDemoAdSurfaces[kDemoAdSurfaceCount] = {
    "ADS_BBS_01_D",           "ADS_KANDN_01_D",           "ADS_KANDN_02_D",           "ADS_PLACEHOLDERHORIZ_01_D",
    "ADS_PLACEHOLDERHORIZ_02_D", "ADS_PLACEHOLDERHORIZ_03_D", "ADS_PLACEHOLDERHORIZ_06_D", "ADS_PLACEHOLDERHORIZ_07_D",
    "ADS_PROGRESSIVE_01_D",   "ADS_ROYALPURPLE_01_D",     "ADS_ROYALPURPLE_02_D",     "ADS_TMOBILE_01_D",
    "ADS_TMOBILE_02_D",
};

namespace {

constexpr uint32_t kFrameColour = 0xFF505458u;
constexpr float kPostSize = 0.35f;

struct P3 {
    float x, y, z;
};

P3 Add(const P3& a, const P3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 Scale(const P3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Triangles written as the views draw a front face: for a, b, c turning counter-clockwise seen
// from the side the face looks to, the vertices go a, c, b.
struct Builder {
    std::vector<DemoMeshVertex> vertices;
    std::vector<uint16_t> indices;

    void Vertex(const P3& p, const P3& n, uint32_t colour, float u, float v)
    {
        DemoMeshVertex out;
        out.x = p.x, out.y = p.y, out.z = p.z;
        out.nx = n.x, out.ny = n.y, out.nz = n.z;
        out.colour = colour;
        out.u = u, out.v = v;
        vertices.push_back(out);
    }
    // A quad a, b, c, d counter-clockwise seen from the side n looks to, with its texture
    // coordinates per corner.
    void Quad(const P3 (&p)[4], const P3& n, uint32_t colour, const float (&uv)[4][2])
    {
        const uint16_t at = uint16_t(vertices.size());
        for (int i = 0; i < 4; ++i)
            Vertex(p[i], n, colour, uv[i][0], uv[i][1]);
        indices.insert(indices.end(), {at, uint16_t(at + 2), uint16_t(at + 1), at, uint16_t(at + 3), uint16_t(at + 2)});
    }
    void Quad(const P3 (&p)[4], const P3& n, uint32_t colour)
    {
        static const float kNone[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        Quad(p, n, colour, kNone);
    }
    // An upright box over (x0, y0)..(x1, y1), z0 to z1: four walls and a top.
    void Box(float x0, float y0, float x1, float y1, float z0, float z1, uint32_t colour)
    {
        const P3 b[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
        const P3 t[4] = {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        const P3 normals[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            Quad({b[i], b[j], t[j], t[i]}, normals[i], colour);
        }
        Quad({t[0], t[1], t[2], t[3]}, {0, 0, 1}, colour);
    }
};

// The world render point of a simulation point: (x, y, z) lies at (z, -x, y).
P3 ToWorld(float x, float y, float z) { return {z, -x, y}; }

// Where a board stands in the world: the middle of its face, the direction it looks, the viewer's
// right along it, and its bottom and top heights.
struct BoardFrame {
    P3 centre, normal, right;
    float half, bottom, top;
};

BoardFrame FrameOf(const DemoBillboard& b)
{
    BoardFrame f;
    const float street = kDemoStreetLevel;
    const float length = std::sqrt(b.faceX * b.faceX + b.faceZ * b.faceZ);
    const P3 n = ToWorld(b.faceX / length, 0.0f, b.faceZ / length);
    f.normal = n;
    // Seen from the front (looking along -n, up +z) the viewer's right is (-n.y, n.x, 0).
    f.right = {-n.y, n.x, 0.0f};
    f.half = 0.5f * b.width;
    f.bottom = street + b.bottom;
    f.top = street + b.top;
    const P3 foot = ToWorld(b.x, 0.0f, b.z);
    f.centre = {foot.x, foot.y, 0.5f * (f.bottom + f.top)};
    return f;
}

SolidDesc BoardSolid(const DemoBillboard& b, const BoardFrame& f)
{
    Builder board;
    const P3 left = Add(f.centre, Scale(f.right, -f.half)), right = Add(f.centre, Scale(f.right, f.half));
    const P3 corners[4] = {{left.x, left.y, f.bottom}, {right.x, right.y, f.bottom}, {right.x, right.y, f.top},
                           {left.x, left.y, f.top}};
    // The picture upright as the viewer faces it: its first row along the top edge.
    static const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    board.Quad(corners, f.normal, 0xFFFFFFFFu, kUv);
    SolidDesc s = DemoMeshSolid(std::string("DEMO_BOARD_") + b.surface, board.vertices, board.indices,
                                kDemoWorldMaterial);
    s.textures = {{bStringHash(b.surface), 0}};
    return s;
}

SolidDesc FrameSolid(const DemoBillboard& b, const BoardFrame& f)
{
    Builder frame;
    // The board's back, a hand's breadth behind its face.
    const P3 back = Add(f.centre, Scale(f.normal, -0.1f));
    const P3 l = Add(back, Scale(f.right, -f.half)), r = Add(back, Scale(f.right, f.half));
    frame.Quad({{r.x, r.y, f.bottom}, {l.x, l.y, f.bottom}, {l.x, l.y, f.top}, {r.x, r.y, f.top}},
               Scale(f.normal, -1.0f), kFrameColour);
    // A post under each end, from the ground to the board's top.
    const float ground = kDemoStreetLevel - kDemoGroundDrop;
    for (float side : {-1.0f, 1.0f}) {
        const P3 at = Add(back, Scale(f.right, side * (f.half + kPostSize)));
        frame.Box(at.x - kPostSize, at.y - kPostSize, at.x + kPostSize, at.y + kPostSize, ground, f.top, kFrameColour);
    }
    return DemoMeshSolid(std::string("DEMO_BOARD_FRAME_") + b.surface, frame.vertices, frame.indices,
                         kDemoWorldMaterial);
}

// The solid's instance in the section's scenery: an info of its model and one instance over its
// bounds in a leaf of its own under the culling tree's root (made when the tree has none).
void AddInstance(SceneryPackDesc& pack, const SolidDesc& solid, int32_t id)
{
    SceneryInfoDesc info;
    const uint32_t hash = bStringHash(solid.name.c_str());
    info.modelHashes = {hash, hash, hash, hash};
    float radius = 0.0f;
    for (int a = 0; a < 3; ++a)
        radius = std::max({radius, std::fabs(solid.boundsMin[a]), std::fabs(solid.boundsMax[a])});
    info.radius = radius * 1.7320508f;
    pack.infos.push_back(info);
    SceneryInstanceDesc in;
    for (int a = 0; a < 3; ++a) {
        in.boxMin[a] = solid.boundsMin[a];
        in.boxMax[a] = solid.boundsMax[a];
    }
    in.flags = 0xc0;
    in.infoIndex = int16_t(pack.infos.size() - 1);
    in.id = id;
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

// The board's ad element: its quad as the corners A (bottom left) and B (top right) about its
// middle, the reference axis and the normal both the way it faces, placed by its world matrix.
SceneryAdPlacementDesc Placement(const DemoBillboard& b, const BoardFrame& f, int32_t section)
{
    SceneryAdPlacementDesc ad;
    ad.sectionNumber = section;
    ad.element = b.element;
    ad.name = b.surface;
    const float low = f.bottom - f.centre.z, high = f.top - f.centre.z;
    const float a[4] = {-f.right.x * f.half, -f.right.y * f.half, low, 0.0f};
    const float c[4] = {f.right.x * f.half, f.right.y * f.half, high, 0.0f};
    const float n[4] = {f.normal.x, f.normal.y, f.normal.z, 0.0f};
    for (int i = 0; i < 4; ++i) {
        ad.boxMin[i] = a[i];
        ad.boxMax[i] = c[i];
        ad.reference[i] = n[i];
        ad.normal[i] = n[i];
    }
    ad.world[12] = f.centre.x;
    ad.world[13] = f.centre.y;
    ad.world[14] = f.centre.z;
    return ad;
}

} // namespace

TexturePackTexture DemoAdSurfaceTexture(const char* name)
{
    TexturePackTexture t;
    t.record.name = name;
    t.record.width = uint16_t(kDemoAdTextureWidth);
    t.record.height = uint16_t(kDemoAdTextureHeight);
    t.record.format = 34; // DXT1, as the creatives are
    t.record.levels = 1;
    // Blocks whose two end colours are the same and every index 0: one colour throughout.
    const uint8_t block[8] = {uint8_t(kDemoBlankBoardColour & 0xFF), uint8_t(kDemoBlankBoardColour >> 8),
                              uint8_t(kDemoBlankBoardColour & 0xFF), uint8_t(kDemoBlankBoardColour >> 8), 0, 0, 0, 0};
    for (uint32_t i = 0; i < (kDemoAdTextureWidth / 4) * (kDemoAdTextureHeight / 4); ++i)
        t.image.insert(t.image.end(), block, block + 8);
    return t;
}

const std::vector<DemoBillboard>& DemoBillboards()
{
    // Over the loop's south side (the sprint drives east along z = 0 from x = 40), then over its
    // east side (north along x = 300): each looks back at the cars coming.
    static const std::vector<DemoBillboard> boards = {
        {"ADS_BBS_01_D", 110.0f, 0.0f, -1.0f, 0.0f, 12.0f, 5.0f, 11.0f, 1001},
        {"ADS_KANDN_01_D", 230.0f, 0.0f, -1.0f, 0.0f, 12.0f, 5.0f, 11.0f, 1002},
        {"ADS_TMOBILE_01_D", 300.0f, 70.0f, 0.0f, -1.0f, 12.0f, 5.0f, 11.0f, 1003},
        {"ADS_PROGRESSIVE_01_D", 300.0f, 150.0f, 0.0f, -1.0f, 12.0f, 5.0f, 11.0f, 1004},
    };
    return boards;
}

void AddDemoBillboards(const DemoCollisionSection& area, SceneryPackDesc& scenery, std::vector<SolidDesc>& solids)
{
    int32_t next = int32_t(area.section) * 100 + 50;
    for (const DemoBillboard& b : DemoBillboards()) {
        if (b.x < area.x0 || b.x >= area.x1 || b.z < area.z0 || b.z >= area.z1)
            continue;
        const BoardFrame f = FrameOf(b);
        solids.push_back(BoardSolid(b, f));
        AddInstance(scenery, solids.back(), next++);
        solids.push_back(FrameSolid(b, f));
        AddInstance(scenery, solids.back(), next++);
        scenery.ads.push_back(Placement(b, f, int32_t(area.section)));
    }
}

} // namespace nrtools
