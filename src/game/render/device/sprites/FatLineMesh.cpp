/*
 * Builds thick lines out of polylines and cubic curves and draws them as 4-vertex groups. Added
 * points go into one shared table, and lines are lists of 16-bit indices into it, so lines that
 * touch share an index. Build, which works once, cuts and merges the lines, adds the outline
 * vertices and triangles, packs the points to 16 bits and frees the build data; adding lines after
 * that does nothing. Drawing reads the packed points and takes colours, offsets and width from the
 * current style block, which can change without a rebuild.
 */
#include "game/render/device/sprites/FatLineMesh.h"

#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr float kFatLineTwoPi = 6.28318530717958647692f;
constexpr int kFatLineCurveDepth = 16; // subdivision levels at most (2^16 points per curve)

using FLPoint = FatLineMesh::Point;

FLPoint FatLineSub(const FLPoint& a, const FLPoint& b) { return {a.x - b.x, a.y - b.y}; }
FLPoint FatLineMid(const FLPoint& a, const FLPoint& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }
float FatLineLength(const FLPoint& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A zero-length vector yields a zero direction instead of a division by zero, so callers get a
// zero offset from it.
FLPoint FatLineUnit(const FLPoint& a)
{
    const float len = FatLineLength(a);
    return len > 0.0f ? FLPoint{a.x / len, a.y / len} : FLPoint{0.0f, 0.0f};
}
// The direction turned a right angle counter-clockwise.
FLPoint FatLineLeft(const FLPoint& d) { return {-d.y, d.x}; }
FLPoint FatLineOffset(const FLPoint& p, const FLPoint& n, float s) { return {p.x + s * n.x, p.y + s * n.y}; }
FLPoint FatLineRotate(const FLPoint& d, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {d.x * c - d.y * s, d.x * s + d.y * c};
}
bool FatLineFinite(const FLPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The 16-bit angle of a direction (65536 = a full turn).
uint16_t FatLineAngle16(const FLPoint& d)
{
    float a = std::atan2(d.y, d.x);
    if (a < 0.0f)
        a += kFatLineTwoPi;
    // Straight up, (0, 1), is a quarter turn and gives 16384. The mask folds a value that rounds
    // up to 65536 back to 0.
    return uint16_t(int32_t(a * (65536.0f / kFatLineTwoPi)) & 0xFFFF);
}

// Distance of q from the line through a and b (from a when they coincide).
float FatLineDistanceToLine(const FLPoint& q, const FLPoint& a, const FLPoint& b)
{
    const FLPoint ab = FatLineSub(b, a);
    const float len = FatLineLength(ab);
    const FLPoint aq = FatLineSub(q, a);
    if (len <= 0.0f)
        return FatLineLength(aq);
    // The cross product is the area of the parallelogram on ab and aq; divided by the base length
    // it leaves the height, which is the distance.
    return std::fabs(ab.x * aq.y - ab.y * aq.x) / len;
}

// Halves a cubic curve by repeated midpoints and recurses into both halves. Only interior points
// are appended, in order from p0 to p3, so the caller must add both end points itself.
void FatLineSubdivide(const FLPoint& p0, const FLPoint& q1, const FLPoint& q2, const FLPoint& p3,
                      std::vector<FLPoint>& out, float tolerance, int depth)
{
    const float chord = FatLineLength(FatLineSub(p3, p0));
    // Flat enough: with a chord of 100, both control points lie less than 5 from its line. A chord
    // of length 0 never passes this strict test, so a curve that returns to its start still gets
    // divided.
    if (FatLineDistanceToLine(q1, p0, p3) < 0.05f * chord && FatLineDistanceToLine(q2, p0, p3) < 0.05f * chord)
        return;
    const FLPoint m01 = FatLineMid(p0, q1), m12 = FatLineMid(q1, q2), m23 = FatLineMid(q2, p3);
    const FLPoint a = FatLineMid(m01, m12), b = FatLineMid(m12, m23);
    const FLPoint onCurve = FatLineMid(a, b);
    const FLPoint e1 = FatLineSub(q1, m01), e2 = FatLineSub(q2, m23);
    const float deviation = e1.x * e1.x + e1.y * e1.y + e2.x * e2.x + e2.y * e2.y;
    // The deviation is a sum of squared lengths, each half the distance from a control point to
    // its own end. With control points 4 away from their ends it is 2 * 2 + 2 * 2 = 8, which stops
    // at chord 10 and tolerance 1 but divides further at chord 5. The depth limit bounds the
    // recursion whatever the tolerance.
    if (deviation <= chord * tolerance || depth >= kFatLineCurveDepth)
        return;
    FatLineSubdivide(p0, m01, a, onCurve, out, tolerance, depth + 1);
    out.push_back(onCurve);
    FatLineSubdivide(onCurve, b, m23, p3, out, tolerance, depth + 1);
}

int32_t FatLineToInt(float f)
{
    // Converting an out-of-range float to an integer is undefined, so anything outside 2^24 either
    // way becomes 0. The negated test also catches NaN, for which both comparisons are false.
    if (!(f > -16777216.0f && f < 16777216.0f))
        return 0;
    return int32_t(f);
}

std::map<uint32_t, FatLineStyle>& FatLineStyleTable()
{
    // Constructed at the first call, so styles can be registered from static initialisers in other
    // files.
    static std::map<uint32_t, FatLineStyle> table;
    return table;
}

} // namespace

// ---- styles ----

void FatLineStyles::Register(uint32_t key, const FatLineStyle& style) { FatLineStyleTable()[key] = style; }

// The pointer leads into the table itself: it survives the registration of other keys but not
// Clear, and registering the same key again changes what it points at.
const FatLineStyle* FatLineStyles::Find(uint32_t key)
{
    auto& table = FatLineStyleTable();
    const auto it = table.find(key);
    return it != table.end() ? &it->second : nullptr;
}

void FatLineStyles::Clear() { FatLineStyleTable().clear(); }

uint32_t FatLineStyles::KeyOf(const char* name) { return name != nullptr ? Attrib::StringToKey(name) : 0; }

// Packs red into the highest byte and alpha into the lowest. Fractions are cut off: (1, 0.5, 0, 1)
// at opacity 1 gives 255, 127, 0, 255, that is 0xFF7F00FF. The masks keep a large channel from
// spilling into the one above it.
uint32_t FatLinePackColour(const float rgba[4], float opacity)
{
    const uint32_t r = uint32_t(FatLineToInt(rgba[0] * 255.0f));
    const uint32_t g = uint32_t(FatLineToInt(rgba[1] * 255.0f));
    const uint32_t b = uint32_t(FatLineToInt(rgba[2] * 255.0f));
    const uint32_t a = uint32_t(FatLineToInt(rgba[3] * opacity * 255.0f));
    return (r << 24) | ((g << 16) & 0xFFFFFFu) | ((b << 8) & 0xFFFFu) | (a & 0xFFu);
}

// ---- the build data ----

struct FatLineMesh::BuildData {
    // Build refuses to run while this is false, whatever lines have been added.
    bool hasContent = false;
    std::vector<std::vector<uint16_t>> strips;
    std::map<std::pair<float, float>, uint16_t> pointMap; // by x, then y
};

FatLineMesh::FatLineMesh(bool hasContent)
    : mBuild(std::make_unique<BuildData>())
{
    mBuild->hasContent = hasContent;
    mStyle = &mOwnStyle;
    SetCullRect(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
    for (int i = 0; i < 16; ++i)
        mTexMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Defined here because the build data is a complete type only in this file, and the unique pointer
// needs that to delete it.
FatLineMesh::~FatLineMesh() = default;

// Returns the index of the point, reusing the entry whose coordinates are exactly equal. The inner
// flag is only ever added: an outline vertex that coincides with a line point stays an inner one.
uint16_t FatLineMesh::AddPoint(const Point& p, bool inner)
{
    auto& map = mBuild->pointMap;
    const auto key = std::make_pair(p.x, p.y);
    const auto it = map.find(key);
    if (it != map.end()) {
        if (inner)
            mPointFlags[it->second] |= kInnerVertex;
        return it->second;
    }
    // Index 0 is a mere placeholder here; the overflow flag is what tells callers to give up and
    // makes Build fail.
    if (mPoints.size() >= kMaxPoints) {
        mOverflow = true;
        return 0;
    }
    const uint16_t index = uint16_t(mPoints.size());
    mPoints.push_back(p);
    mPointFlags.push_back(inner ? kInnerVertex : 0);
    map.emplace(key, index);
    return index;
}

void FatLineMesh::AddPolyline(const Point* points, uint32_t count)
{
    if (mBuild == nullptr || mBuilt || points == nullptr || count < 2)
        return;
    std::vector<uint16_t> strip;
    strip.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A NaN key would break the ordering of the point map. The point is skipped and its
        // neighbours are connected directly.
        if (!FatLineFinite(points[i]))
            continue;
        const uint16_t index = AddPoint(points[i], true);
        if (mOverflow)
            return;
        // Repeated neighbours collapse, so no segment has length zero: A, A, B becomes A, B, while
        // A, A leaves a single index and is dropped below. The later steps rely on at least two
        // indices per strip.
        if (strip.empty() || strip.back() != index)
            strip.push_back(index);
    }
    if (strip.size() >= 2)
        mBuild->strips.push_back(std::move(strip));
}

void FatLineMesh::AddCurve(const Point& p0, const Point& q1, const Point& q2, const Point& p3, float tolerance)
{
    if (mBuild == nullptr || mBuilt)
        return;
    std::vector<Point> list;
    list.reserve(64);
    list.push_back(p0);
    // With a control point that is not finite, the curve falls back to the straight line from p0
    // to p3.
    if (FatLineFinite(p0) && FatLineFinite(q1) && FatLineFinite(q2) && FatLineFinite(p3))
        FatLineSubdivide(p0, q1, q2, p3, list, tolerance, 0);
    list.push_back(p3);
    AddPolyline(list.data(), uint32_t(list.size()));
}

// Cuts strips at inner points that are used more than once, so that lines meet only at strip ends.
// With A-B-C and D-B, point B has two uses, and the result is A-B, B-C and D-B. Both pieces keep
// the cut point. A plain loop A-B-C-A stays whole, since its repeated point is already at its
// ends.
void FatLineMesh::SplitAtJunctions()
{
    auto& strips = mBuild->strips;
    std::vector<uint32_t> uses(mPoints.size(), 0);
    for (const auto& s : strips)
        for (uint16_t i : s)
            ++uses[i];
    std::vector<std::vector<uint16_t>> out;
    for (const auto& s : strips) {
        std::vector<uint16_t> piece{s.front()};
        for (size_t k = 1; k < s.size(); ++k) {
            piece.push_back(s[k]);
            if (k + 1 < s.size() && uses[s[k]] > 1) {
                out.push_back(piece);
                piece.assign(1, s[k]);
            }
        }
        out.push_back(std::move(piece));
    }
    strips = std::move(out);
}

// Merges strips wherever exactly two ends of different strips meet, so that such a point becomes
// an ordinary corner instead of a junction. A-B and C-B become A-B-C. Three or more ends remain a
// junction, and a closed loop is not merged with itself.
void FatLineMesh::JoinStrips()
{
    auto& strips = mBuild->strips;
    for (;;) {
        // The ends at each point: (strip, at the back?).
        std::map<uint16_t, std::vector<std::pair<size_t, bool>>> ends;
        for (size_t s = 0; s < strips.size(); ++s) {
            ends[strips[s].front()].push_back({s, false});
            ends[strips[s].back()].push_back({s, true});
        }
        bool merged = false;
        for (const auto& [point, list] : ends) {
            if (list.size() != 2 || list[0].first == list[1].first)
                continue;
            std::vector<uint16_t> a = strips[list[0].first];
            std::vector<uint16_t> b = strips[list[1].first];
            if (!list[0].second)
                std::reverse(a.begin(), a.end()); // the shared point at a's back
            if (list[1].second)
                std::reverse(b.begin(), b.end()); // and at b's front
            // Skips b's first index, which is the shared point that a already ends with.
            a.insert(a.end(), b.begin() + 1, b.end());
            const size_t keep = std::min(list[0].first, list[1].first);
            const size_t drop = std::max(list[0].first, list[1].first);
            strips[keep] = std::move(a);
            // Erasing the higher index leaves the kept strip in its place. The strips behind it
            // shift, which makes the map of ends stale, hence the break and the rebuild on the
            // next round. Each merge removes one strip, so the loop ends.
            strips.erase(strips.begin() + std::ptrdiff_t(drop));
            merged = true;
            break;
        }
        if (!merged)
            return;
    }
}

void FatLineMesh::AddTriangle(std::vector<uint16_t>& out, uint16_t a, uint16_t b, uint16_t c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// Records the triangles added since firstIndex as one strip with its bounding box, which
// DrawStrips uses for culling. The box is taken from the mesh's own coordinates, without the
// style's offset.
void FatLineMesh::CloseStrip(uint32_t firstIndex)
{
    const uint32_t count = uint32_t(mTriangles.size()) - firstIndex;
    if (count == 0)
        return;
    Strip strip{{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}, firstIndex, count};
    for (uint32_t i = firstIndex; i < firstIndex + count; ++i) {
        const Point& p = mPoints[mTriangles[i]];
        strip.bounds[0] = std::min(strip.bounds[0], p.x);
        strip.bounds[1] = std::min(strip.bounds[1], p.y);
        strip.bounds[2] = std::max(strip.bounds[2], p.x);
        strip.bounds[3] = std::max(strip.bounds[3], p.y);
    }
    mStrips.push_back(strip);
}

// Fills the area around each strip end point. The segments leaving the point are sorted by angle,
// and each gap between neighbours, including the one from last to first, gets one or two
// triangles. A free end has only itself as neighbour, so its gap is a full turn and its single
// triangle is flat.
void FatLineMesh::BuildJunctionFans()
{
    struct End {
        uint16_t angle;
        Point dir;
        float length;
    };
    const float h = mHalfWidth;
    std::map<uint16_t, std::vector<End>> ends;
    for (const auto& s : mBuild->strips) {
        const size_t n = s.size();
        const uint16_t atEnd[2] = {s[0], s[n - 1]};
        const uint16_t next[2] = {s[1], s[n - 2]};
        for (int e = 0; e < 2; ++e) {
            // The direction points from the end into its strip, so all directions at a junction
            // lead away from it.
            const Point d = FatLineSub(mPoints[next[e]], mPoints[atEnd[e]]);
            const Point u = FatLineUnit(d);
            ends[atEnd[e]].push_back({FatLineAngle16(u), u, FatLineLength(d)});
        }
    }
    for (auto& [index, list] : ends) {
        std::stable_sort(list.begin(), list.end(), [](const End& a, const End& b) { return a.angle < b.angle; });
        // A copy, not a reference: AddPoint below may grow the point vector and move its elements.
        const Point p = mPoints[index];
        const uint32_t first = uint32_t(mTriangles.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const End& a = list[i];
            const End& b = list[(i + 1) % list.size()];
            float d = float(int32_t(b.angle) - int32_t(a.angle)) * (kFatLineTwoPi / 65536.0f);
            // The last gap runs back to the first angle and comes out negative. For angles 0 and
            // 16384 the gaps are a quarter turn and, after adding a full one, three quarters.
            if (d <= 0.0f)
                d += kFatLineTwoPi;
            const uint16_t sideA = AddPoint(FatLineOffset(p, FatLineLeft(a.dir), h), false);
            const uint16_t sideB = AddPoint(FatLineOffset(p, FatLineLeft(b.dir), -h), false);
            if (d <= 3.14159265358979f) {
                // The facing edges of the two segments cross on the bisector at h / sin(d / 2),
                // about 1.414 h for a right angle. As the gap narrows this grows without limit, so
                // it is capped by the longer segment plus h.
                const float reach = std::min(h / std::sin(d * 0.5f), h + std::max(a.length, b.length));
                const Point dir = FatLineRotate(a.dir, d * 0.5f);
                const uint16_t corner = AddPoint(FatLineOffset(p, dir, reach), false);
                // Both triangles start at the centre and share the corner, the pattern that
                // DrawStrips recognises as one quad.
                AddTriangle(mTriangles, index, sideA, corner);
                AddTriangle(mTriangles, index, corner, sideB);
                mFanTriangles += 2;
            } else {
                // A gap wider than half a turn has no crossing of edges to reach, so one triangle
                // between the two sides closes it.
                AddTriangle(mTriangles, index, sideA, sideB);
                mFanTriangles += 1;
            }
        }
        CloseStrip(first);
    }
}

// Lays a band of width 2 h along each line. A segment has its own left and right vertices at both
// ends; at a corner the inner side moves to a shared miter point, and the outer side stays open as
// a wedge that is stored as a join for DrawJoins.
void FatLineMesh::BuildStrips()
{
    const float h = mHalfWidth;
    for (const auto& line : mBuild->strips) {
        const size_t n = line.size();
        // Per point: the left and right vertices of its incoming and outgoing segment.
        std::vector<uint16_t> inL(n), inR(n), outL(n), outR(n);
        for (size_t i = 0; i < n; ++i) {
            const uint16_t pi = line[i];
            // Copied because AddPoint can reallocate the point vector.
            const Point p = mPoints[pi];
            if (i > 0) {
                const Point n1 = FatLineLeft(FatLineUnit(FatLineSub(p, mPoints[line[i - 1]])));
                inL[i] = AddPoint(FatLineOffset(p, n1, h), false);
                inR[i] = AddPoint(FatLineOffset(p, n1, -h), false);
            }
            if (i + 1 < n) {
                const Point n2 = FatLineLeft(FatLineUnit(FatLineSub(mPoints[line[i + 1]], p)));
                outL[i] = AddPoint(FatLineOffset(p, n2, h), false);
                outR[i] = AddPoint(FatLineOffset(p, n2, -h), false);
            }
            if (i == 0 || i + 1 == n)
                continue;
            const Point d1 = FatLineUnit(FatLineSub(p, mPoints[line[i - 1]]));
            const Point d2 = FatLineUnit(FatLineSub(mPoints[line[i + 1]], p));
            // Cross and dot product of two unit directions: the sign of the first tells left from
            // right, and the second tells straight on from a reversal.
            const float turn = d1.x * d2.y - d1.y * d2.x;
            const float dot = d1.x * d2.x + d1.y * d2.y;
            if (turn == 0.0f && dot > 0.0f)
                continue; // straight: both sides keep their offsets
            const Point sum{d1.x + d2.x, d1.y + d2.y};
            // The cosine of half the turning angle: 1 for straight on, about 0.707 for a right
            // angle, and towards 0 for a reversal. Requiring more than 1 / kMiterLimit keeps the
            // miter shorter than kMiterLimit half widths.
            const float cosHalf = FatLineUnit(sum).x * d1.x + FatLineUnit(sum).y * d1.y;
            if (FatLineLength(sum) < 1e-6f || !(cosHalf > 1.0f / kMiterLimit)) {
                // A reversal or a corner too sharp for a miter: both sides are bevelled.
                mJoins.push_back({pi, inL[i], outL[i]});
                mJoins.push_back({pi, inR[i], outR[i]});
                continue;
            }
            const Point bisector = FatLineUnit(sum);
            // Going right and then up, the bisector's left is (-0.707, 0.707) and the reach 1.414
            // h, so the miter lands at p + (-h, h), where the two left edges cross.
            const float reach = h / cosHalf;
            if (turn > 0.0f) {
                // Left turn: the miter on the left, the bevel (a join) on the right.
                const uint16_t m = AddPoint(FatLineOffset(p, FatLineLeft(bisector), reach), false);
                inL[i] = outL[i] = m;
                mJoins.push_back({pi, inR[i], outR[i]});
            } else {
                const uint16_t m = AddPoint(FatLineOffset(p, FatLineLeft(bisector), -reach), false);
                // Both segments now use the miter. The plain offsets they replace stay in the
                // point table and still count towards its limit and the packed range.
                inR[i] = outR[i] = m;
                mJoins.push_back({pi, inL[i], outL[i]});
            }
        }
        const uint32_t first = uint32_t(mTriangles.size());
        for (size_t i = 0; i + 1 < n; ++i) {
            const uint16_t a = line[i], b = line[i + 1];
            // Left half (a, aL, bL, b) and right half (a, b, bR, aR), each two triangles of a quad.
            AddTriangle(mTriangles, a, outL[i], inL[i + 1]);
            AddTriangle(mTriangles, a, inL[i + 1], b);
            AddTriangle(mTriangles, a, b, inR[i + 1]);
            AddTriangle(mTriangles, a, inR[i + 1], outR[i]);
        }
        CloseStrip(first);
    }
}

// Turns the added lines into the drawable mesh, and returns false if there is nothing to build, it
// is already built, the half width is not positive and finite, or the points overflow. Splitting
// comes before joining so that only true junctions keep separate ends.
bool FatLineMesh::Build(float halfWidth)
{
    if (mBuild == nullptr || mBuilt || !mBuild->hasContent || !(halfWidth > 0.0f) || !std::isfinite(halfWidth) ||
        mOverflow)
        return false;
    SplitAtJunctions();
    JoinStrips();
    mHalfWidth = halfWidth;
    mStrips.clear();
    mTriangles.clear();
    mJoins.clear();
    mFanTriangles = 0;
    BuildJunctionFans();
    BuildStrips();
    // The triangles may contain the placeholder index 0, so the whole mesh is discarded. The build
    // data goes too, which means the lines cannot be built again with another width.
    if (mOverflow) {
        Release();
        return false;
    }
    mLines = std::move(mBuild->strips);
    // Packing comes last because its range must cover the outline vertices as well as the line
    // points.
    PackPoints();
    mBuild.reset();
    mBuilt = true;
    return true;
}

void FatLineMesh::Release()
{
    mBuild.reset();
    mBuilt = false;
    mPoints.clear();
    mPointFlags.clear();
    mPacked.clear();
    mLines.clear();
    mStrips.clear();
    mTriangles.clear();
    mJoins.clear();
    mFanTriangles = 0;
}

// Stores each coordinate as a 16-bit fraction of the mesh's bounding box. With x running from 10
// to 30, the value 20 gives 0.5 * 65535, cut to 32767, and unpacks to just under 20. An axis
// without extent packs to 0 and unpacks to the origin.
void FatLineMesh::PackPoints()
{
    const size_t n = mPoints.size();
    mPacked.assign(n * 2, 0);
    if (n == 0)
        return;
    mMin[0] = mMax[0] = mPoints[0].x;
    mMin[1] = mMax[1] = mPoints[0].y;
    for (const Point& p : mPoints) {
        mMin[0] = std::min(mMin[0], p.x), mMax[0] = std::max(mMax[0], p.x);
        mMin[1] = std::min(mMin[1], p.y), mMax[1] = std::max(mMax[1], p.y);
    }
    const float extent[2] = {mMax[0] - mMin[0], mMax[1] - mMin[1]};
    const float factor[2] = {extent[0] > 0.0f ? 1.0f / extent[0] : 0.0f, extent[1] > 0.0f ? 1.0f / extent[1] : 0.0f};
    for (size_t i = 0; i < n; ++i) {
        const float c[2] = {mPoints[i].x, mPoints[i].y};
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t v = FatLineToInt((c[axis] - mMin[axis]) * factor[axis] * 65535.0f);
            mPacked[i * 2 + size_t(axis)] = uint16_t(std::clamp(v, 0, 65535));
        }
    }
    mOrigin[0] = mMin[0], mOrigin[1] = mMin[1];
    mScale[0] = extent[0], mScale[1] = extent[1];
}

FatLineMesh::Point FatLineMesh::Unpacked(uint16_t index) const
{
    // An index outside the packed data yields the box's minimum corner instead of reading past the
    // end.
    if (size_t(index) * 2 + 1 >= mPacked.size())
        return {mOrigin[0], mOrigin[1]};
    return {mOrigin[0] + float(mPacked[size_t(index) * 2]) / 65535.0f * mScale[0],
            mOrigin[1] + float(mPacked[size_t(index) * 2 + 1]) / 65535.0f * mScale[1]};
}

// ---- styles ----

void FatLineMesh::ApplyValues(const FatLineStyle& style)
{
    // Writes the style into the current block and raises its change counter once per field that
    // really differs, so applying an equal style again leaves the counter alone.
    FatLineStyleBlock& b = *mStyle;
    auto set = [&b](auto& field, auto value) {
        if (field != value) {
            field = value;
            ++b.changes;
        }
    };
    if (b.dirty != 0) {
        b.dirty = 0;
        ++b.changes;
    }
    set(b.textured, uint32_t(style.textured ? 1 : 0));
    set(b.outerColour, FatLinePackColour(style.outer, mOpacity));
    set(b.innerColour, FatLinePackColour(style.inner, mOpacity));
    set(b.offsetX, style.offsetX);
    set(b.offsetY, style.offsetY);
    set(b.alpha, style.alphaPercent * 0.01f);
    // The depth cancels out when a vertex is made: at 50 percent and depth 4, w is 2 and its
    // reciprocal 0.5, so an inner vertex gets 4 * 0.5 = 2. A width that is not positive gives 0.
    const float w = style.widthPercent * mDepth * 0.01f;
    set(b.recipDepthWidth, w > 0.0f ? 1.0f / w : 0.0f);
}

bool FatLineMesh::ApplyStyle(uint32_t key)
{
    const FatLineStyle* style = FatLineStyles::Find(key);
    if (style == nullptr)
        return false;
    ApplyValues(*style);
    return true;
}

// Applies the sub-styles in order and the named style last, so its own values win. An unknown name
// returns before anything is touched.
bool FatLineMesh::ApplyStyleByName(const char* name)
{
    const FatLineStyle* style = FatLineStyles::Find(FatLineStyles::KeyOf(name));
    if (style == nullptr)
        return false;
    // Takes over the values of the block used so far, then writes only to the mesh's own one,
    // which leaves the other block unchanged.
    if (mStyle != &mOwnStyle)
        mOwnStyle = *mStyle;
    mStyle = &mOwnStyle;
    mStacked.clear();
    const std::vector<uint32_t> subs = style->subStyles; // the table may change under a sub-style
    for (uint32_t sub : subs) {
        ApplyStyle(sub);
        // Keeps a snapshot of the block after each sub-style, up to the limit; later sub-styles
        // are still applied.
        if (mStacked.size() < size_t(kMaxStackedStyles))
            mStacked.push_back(*mStyle);
    }
    ApplyValues(*style);
    return true;
}

// ---- drawing ----

void FatLineMesh::SetTexture(eTextureInfo* texture, const float* matrix)
{
    mTexture = texture;
    for (int i = 0; i < 16; ++i)
        mTexMatrix[i] = matrix != nullptr ? matrix[i] : ((i % 5 == 0) ? 1.0f : 0.0f);
    mTexMatrixPointer = mTexMatrix;
}

void FatLineMesh::SetTextureRect(const Point* p0, const Point* p1)
{
    if (p0 == nullptr || p1 == nullptr) {
        mTexRectEnabled = false;
        mTexRect[0] = mTexRect[1] = mTexRect[2] = mTexRect[3] = 0.0f;
        return;
    }
    const float dx = p1->x - p0->x, dy = p1->y - p0->y;
    mTexRect[0] = p0->x;
    mTexRect[1] = p0->y;
    // Stores reciprocals so that each vertex only multiplies: a side from 10 to 30 keeps 0.05, and
    // 20 maps to (20 - 10) * 0.05 = 0.5. A side of length 0 maps everything to 0.
    mTexRect[2] = dx != 0.0f ? 1.0f / dx : 0.0f;
    mTexRect[3] = dy != 0.0f ? 1.0f / dy : 0.0f;
    mTexRectEnabled = true;
}

void FatLineMesh::SetCullRect(float x0, float y0, float x1, float y1)
{
    mCull[0] = x0, mCull[1] = y0, mCull[2] = x1, mCull[3] = y1;
}

// The style's offset moves the position only; the texture coordinates come from the unshifted
// point. Inner and outline vertices differ in colour and in z, which falls to 0 at the outline.
FatLineMesh::Vertex FatLineMesh::MakeVertexAt(const Point& p, bool inner) const
{
    const FatLineStyleBlock& s = *mStyle;
    Vertex v{};
    v.x = s.offsetX + p.x;
    v.y = s.offsetY + p.y;
    v.z = inner ? mDepth * s.recipDepthWidth : 0.0f;
    v.w = 1.0f - s.alpha;
    if (mTexMatrixPointer != nullptr) {
        const float* m = mTexMatrixPointer;
        float tu = p.x * m[0] + p.y * m[4] + m[12];
        float tv = p.x * m[1] + p.y * m[5] + m[13];
        if (mTexRectEnabled) {
            tu = (tu - mTexRect[0]) * mTexRect[2];
            tv = (tv - mTexRect[1]) * mTexRect[3];
        }
        v.u = tu, v.v = tv;
    }
    const uint32_t colour = inner ? s.innerColour : s.outerColour;
    std::memcpy(v.colour, &colour, 4);
    v.flags = inner ? kInnerVertex : 0;
    return v;
}

FatLineMesh::Vertex FatLineMesh::MakeVertex(uint16_t index) const
{
    const bool inner = index < mPointFlags.size() && (mPointFlags[index] & kInnerVertex) != 0;
    return MakeVertexAt(Unpacked(index), inner);
}

void FatLineMesh::DrawStrips(IRenderer& renderer) const
{
    const bool matrix = mTexMatrixPointer != nullptr;
    for (const Strip& strip : mStrips) {
        // Skips a strip only when its box lies wholly outside the cull rectangle; a box that
        // merely touches the edge is drawn.
        if (strip.bounds[2] < mCull[0] || strip.bounds[0] > mCull[2] || strip.bounds[3] < mCull[1] ||
            strip.bounds[1] > mCull[3])
            continue;
        const uint32_t end = std::min<uint32_t>(strip.firstIndex + strip.indexCount, uint32_t(mTriangles.size()));
        uint32_t i = strip.firstIndex;
        while (i + 3 <= end) {
            const uint16_t* t = &mTriangles[i];
            Vertex group[4];
            group[0] = MakeVertex(t[0]);
            group[1] = MakeVertex(t[1]);
            group[2] = MakeVertex(t[2]);
            // Two triangles of one quad (a, b, c), (a, c, d) go as (a, b, c, d); a lone triangle
            // repeats its last vertex.
            if (i + 6 <= end && t[3] == t[0] && t[4] == t[2]) {
                group[3] = MakeVertex(t[5]);
                i += 6;
            } else {
                group[3] = group[2];
                i += 3;
            }
            renderer.DrawStrip(group, 4, mTexture, nullptr, matrix);
        }
    }
}

// Counts one step per started quarter turn between the two arms, with at least 2. The count must
// be even because DrawJoins uses two steps per group. A right angle is 16384, which gives 1 and is
// raised to 2; a half turn, 32768, gives 2 directly.
uint32_t FatLineMesh::JoinSegments(const Point& a, const Point& b, const Point& c)
{
    const Point u = FatLineUnit(FatLineSub(b, a)), v = FatLineUnit(FatLineSub(c, a));
    const float dot = std::clamp(u.x * v.x + u.y * v.y, -1.0f, 1.0f);
    const int32_t asin16 = int32_t(std::asin(dot) * (65536.0f / kFatLineTwoPi));
    const int32_t angle16 = 0x4000 - asin16;
    uint32_t n = uint32_t((4 * int64_t(angle16) + 65535) / 65536);
    if (n < 2)
        n = 2;
    if (n & 1)
        ++n;
    return n;
}

// Fills the open wedges at the corners with fans around the line point. The centre is an inner
// vertex and the rim is outline, so the shading matches the bands on either side.
void FatLineMesh::DrawJoins(IRenderer& renderer) const
{
    const bool matrix = mTexMatrixPointer != nullptr;
    for (const Join& join : mJoins) {
        const Point a = Unpacked(join.a), b = Unpacked(join.b), c = Unpacked(join.c);
        const Point ab = FatLineSub(b, a), ac = FatLineSub(c, a);
        const float rb = FatLineLength(ab), rc = FatLineLength(ac);
        // A zero radius has no direction to rotate, so the wedge is skipped.
        if (!(rb > 0.0f) || !(rc > 0.0f))
            continue;
        const uint32_t n = JoinSegments(a, b, c);
        const Point ub = FatLineUnit(ab), uc = FatLineUnit(ac);
        const float dot = std::clamp(ub.x * uc.x + ub.y * uc.y, -1.0f, 1.0f);
        // The arc cosine has no sign; the cross product supplies it, so the rim sweeps the short
        // way from b to c.
        const float angle = std::acos(dot) * ((ub.x * uc.y - ub.y * uc.x) < 0.0f ? -1.0f : 1.0f);
        // The rim from b to c, the radius going linearly from |ab| to |ac|.
        std::vector<Vertex> rim(n + 1);
        for (uint32_t k = 0; k <= n; ++k) {
            Point p;
            // The two ends use the stored points instead of rotated ones, so that rounding opens
            // no gap to the neighbouring bands.
            if (k == 0) {
                p = b;
            } else if (k == n) {
                p = c;
            } else {
                const float t = float(k) / float(n);
                const Point d = FatLineRotate(ub, angle * t);
                p = FatLineOffset(a, d, rb + (rc - rb) * t);
            }
            rim[k] = MakeVertexAt(p, false);
        }
        const Vertex centre = MakeVertex(join.a);
        // Successive groups share a rim vertex: two steps give one group, the centre with rim 0, 1
        // and 2.
        for (uint32_t k = 0; k + 2 <= n; k += 2) {
            const Vertex group[4] = {centre, rim[k], rim[k + 1], rim[k + 2]};
            renderer.DrawStrip(group, 4, mTexture, nullptr, matrix);
        }
    }
}
