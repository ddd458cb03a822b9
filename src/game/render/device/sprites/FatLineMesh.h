#pragma once
// Fat-line meshes: 2-D polylines and curves (map routes, mini-map routes, world-map markings) made
// into a mesh of lines of constant width. Building welds equal points, splits strips where another
// strip touches them, joins strips that meet end to end, closes junctions and free ends with fans,
// and gives every interior corner a miter point on the inner side and a bevel on the outer side;
// each bevel becomes a join (the corner and its two offset points) drawn as a round fan. The built
// points are then packed as two u16 per point relative to their bounding box.
//
// The mesh does not draw itself: it emits 4-vertex groups (two triangles, or one triangle with its
// last vertex repeated) to a renderer interface (FatLineMesh::IRenderer; the front end's is
// FLM::FERenderer). Colours, offsets and the anti-aliasing width come from line styles.
//
// Points are indexed by u16: a build that would need more than 65,535 points is refused.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct eTextureInfo;

// The values one line style sets. Every change of a value counts one change.
struct FatLineStyleBlock {
    uint32_t dirty = 1; // set while the block has not been styled since it was made
    float offsetX = 0.0f, offsetY = 0.0f;
    uint32_t textured = 0;
    float recipDepthWidth = 0.0f;
    float alpha = 1.0f;
    uint32_t outerColour = 0xFFFFFFFFu; // packed RGBA, red in the top byte
    uint32_t innerColour = 0xFFFFFFFFu;
    uint32_t changes = 0;
};

// A line style as its attribute collection (class 0xc1efab01) holds it.
struct FatLineStyle {
    float inner[4] = {1, 1, 1, 1}; // r, g, b, a in 0..1: the inner vertices
    float outer[4] = {1, 1, 1, 1}; // the outer vertices
    bool textured = false;
    float offsetX = 0.0f, offsetY = 0.0f;
    float alphaPercent = 100.0f;
    float widthPercent = 100.0f;
    std::vector<uint32_t> subStyles; // collection keys, applied before the style itself
};

// The line styles by collection key, filled by whoever loads them (the front end's style data).
namespace FatLineStyles {
constexpr uint32_t kClassKey = 0xc1efab01u;
void Register(uint32_t key, const FatLineStyle& style);
const FatLineStyle* Find(uint32_t key);
void Clear();
// The collection key of a style name (the attribute key of the name).
uint32_t KeyOf(const char* name);
} // namespace FatLineStyles

// pack(r, g, b, a) with the alpha multiplied by `opacity`: red in the top byte.
uint32_t FatLinePackColour(const float rgba[4], float opacity);

class FatLineMesh {
public:
    static constexpr uint32_t kMaxPoints = 65535;
    static constexpr int kMaxStackedStyles = 4;
    static constexpr float kMiterLimit = 4.0f; // miter distance at most 4 half widths

    struct Point {
        float x, y;
    };
    // The vertex the mesh emits (32 bytes): position, the anti-aliasing coordinates z (0 on the
    // outer vertices) and w (1 - alpha), texture coordinates, colour bytes (the packed colour in
    // memory order), flags (bit 0: inner vertex).
    struct Vertex {
        float x, y, z, w, u, v;
        uint8_t colour[4];
        uint32_t flags;
    };
    static_assert(sizeof(Vertex) == 32);
    static constexpr uint32_t kInnerVertex = 1;

    // A corner and its two outer offset points, drawn as a round fan.
    struct Join {
        uint16_t a, b, c;
    };
    // A run of triangles (index triples into the points) with its bounds (min x, min y, max x,
    // max y).
    struct Strip {
        float bounds[4];
        uint32_t firstIndex;
        uint32_t indexCount;
    };

    // What the mesh draws through.
    class IRenderer {
    public:
        virtual ~IRenderer() = default;
        virtual void BeginClip(eTextureInfo* texture, eTextureInfo* second, const float* clipRect) = 0;
        virtual void EndClip() = 0;
        virtual void BeginLines(int32_t mode) = 0;
        virtual void EndLines() = 0;
        virtual void DrawStrip(const Vertex* vertices, int32_t count, eTextureInfo* texture, eTextureInfo* second,
                               bool matrix) = 0;
    };

    // `hasContent`: the build data's has-content byte (a mesh without content builds nothing).
    explicit FatLineMesh(bool hasContent = true);
    ~FatLineMesh();
    FatLineMesh(const FatLineMesh&) = delete;
    FatLineMesh& operator=(const FatLineMesh&) = delete;

    // ---- building ----
    // Appends a strip of the points (each welded to an equal point already added); nothing after
    // Build or for fewer than two points.
    void AddPolyline(const Point* points, uint32_t count);
    // The polyline p0, the subdivision points of the cubic Bezier (p0, q1, q2, p3), p3.
    void AddCurve(const Point& p0, const Point& q1, const Point& q2, const Point& p3, float tolerance);
    // Builds the mesh with the half width and frees the build data; false (nothing built) without
    // content, with a half width that is not positive, or past kMaxPoints.
    bool Build(float halfWidth);
    // Frees the build data and every built buffer.
    void Release();
    bool Built() const { return mBuilt; }

    // The packed points from the float points (bounding box, extent, n pairs of u16).
    void PackPoints();

    // ---- styles ----
    // Applies one style to the current style block; false when no style has the key.
    bool ApplyStyle(uint32_t key);
    // Makes the mesh's own copy of the block current, applies the style's sub-styles in order
    // (stacking a copy after each while fewer than 4 are stacked), then the style.
    bool ApplyStyleByName(const char* name);
    void SetStyleBlock(FatLineStyleBlock* block) { mStyle = block != nullptr ? block : &mOwnStyle; }
    const FatLineStyleBlock& Style() const { return *mStyle; }
    const std::vector<FatLineStyleBlock>& StackedStyles() const { return mStacked; }
    void SetOpacity(float opacity) { mOpacity = opacity; }
    float Opacity() const { return mOpacity; }
    void SetDepth(float depth) { mDepth = depth; }
    float Depth() const { return mDepth; }

    // ---- drawing ----
    // Texture and texture matrix (identity when none is given; 16 floats, row vectors).
    void SetTexture(eTextureInfo* texture, const float* matrix = nullptr);
    eTextureInfo* Texture() const { return mTexture; }
    // The texture matrix in use (null before the first SetTexture).
    const float* TextureMatrix() const { return mTexMatrixPointer; }
    // The texture rectangle from two points; null arguments clear it.
    void SetTextureRect(const Point* p0, const Point* p1);
    void SetCullRect(float x0, float y0, float x1, float y1);
    // Every strip whose bounds meet the cull rectangle, as 4-vertex groups.
    void DrawStrips(IRenderer& renderer) const;
    // Every join as a round fan around its corner, in 4-vertex groups.
    void DrawJoins(IRenderer& renderer) const;
    // The segments of a join's fan (at least 2, even), from the 16-bit angle between its edges.
    static uint32_t JoinSegments(const Point& a, const Point& b, const Point& c);

    // ---- the built mesh ----
    const std::vector<Point>& Points() const { return mPoints; }
    const std::vector<uint8_t>& PointFlags() const { return mPointFlags; } // bit 0 inner
    const std::vector<uint16_t>& PackedPoints() const { return mPacked; }  // x, y pairs
    Point Origin() const { return {mOrigin[0], mOrigin[1]}; }
    Point Scale() const { return {mScale[0], mScale[1]}; }
    const std::vector<Strip>& Strips() const { return mStrips; }
    const std::vector<uint16_t>& Triangles() const { return mTriangles; }
    const std::vector<Join>& Joins() const { return mJoins; }
    // The centre lines after splitting and joining (point indices), kept for inspection.
    const std::vector<std::vector<uint16_t>>& Lines() const { return mLines; }
    uint32_t FanTriangleCount() const { return mFanTriangles; }
    float HalfWidth() const { return mHalfWidth; }
    // The position a packed point stands for (origin + p / 65535 x scale).
    Point Unpacked(uint16_t index) const;

private:
    struct BuildData;

    uint16_t AddPoint(const Point& p, bool inner);
    void SplitAtJunctions();
    void JoinStrips();
    void BuildJunctionFans();
    void BuildStrips();
    void AddTriangle(std::vector<uint16_t>& out, uint16_t a, uint16_t b, uint16_t c);
    void CloseStrip(uint32_t firstIndex);
    Vertex MakeVertex(uint16_t index) const;
    Vertex MakeVertexAt(const Point& p, bool inner) const;
    void ApplyValues(const FatLineStyle& style);

    std::unique_ptr<BuildData> mBuild;
    bool mBuilt = false;
    bool mOverflow = false;
    float mHalfWidth = 0.0f;
    float mDepth = 1.0f;
    float mOpacity = 1.0f;

    std::vector<Point> mPoints;
    std::vector<uint8_t> mPointFlags;
    std::vector<uint16_t> mPacked;
    float mMin[2] = {0, 0}, mMax[2] = {0, 0};
    float mOrigin[2] = {0, 0}, mScale[2] = {0, 0};
    std::vector<std::vector<uint16_t>> mLines;
    std::vector<Strip> mStrips;
    std::vector<uint16_t> mTriangles;
    std::vector<Join> mJoins;
    uint32_t mFanTriangles = 0;

    float mCull[4];
    eTextureInfo* mTexture = nullptr;
    const float* mTexMatrixPointer = nullptr;
    float mTexMatrix[16];
    float mTexRect[4] = {0, 0, 0, 0}; // x0, y0, 1/(x1-x0), 1/(y1-y0)
    bool mTexRectEnabled = false;

    FatLineStyleBlock* mStyle;
    FatLineStyleBlock mOwnStyle;
    std::vector<FatLineStyleBlock> mStacked;
};
