#include "demo/DemoCarShapes.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCarGeometry.h"

#include <array>
#include <cmath>
#include <string_view>

namespace nrtools {

namespace {

struct P {
    float x, y, z;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P Cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The proportions of a car's body, as fractions of its half length (x) and in metres (z).
struct Proportions {
    float beltHeight;             // top of the lower body
    float cabinHeight;            // roof above the belt
    float cabinBottom[2];         // rear and front ends of the cabin at the belt
    float cabinTop[2];            // ... and at the roof
    float wheelRadius;
};

Proportions ProportionsOf(const DemoCarType& car)
{
    const std::string_view cls = car.carClass != nullptr ? car.carClass : "";
    if (car.typeClass == kDemoCopTypeClass)
        return {0.80f, 0.58f, {-0.66f, 0.28f}, {-0.46f, 0.04f}, 0.34f};
    if (cls == "tuner")
        return {0.72f, 0.54f, {-0.74f, 0.30f}, {-0.46f, 0.00f}, 0.31f};
    if (cls == "muscle")
        return {0.80f, 0.50f, {-0.70f, 0.08f}, {-0.48f, -0.12f}, 0.35f};
    if (cls == "exotic")
        return {0.64f, 0.46f, {-0.56f, 0.46f}, {-0.36f, 0.06f}, 0.33f};
    // The traffic car: a station wagon, its roof running to the tailgate.
    return {0.80f, 0.60f, {-0.96f, 0.30f}, {-0.93f, 0.04f}, 0.32f};
}

class Builder {
public:
    explicit Builder(P centre) : mCentre(centre) {}

    // A flat face of four corners in order around it, in one cell, its normal turned away from
    // the vehicle's centre.
    void Quad(P a, P b, P c, P d, DemoCarCell cell)
    {
        P n = Cross(b - a, c - a);
        const float length = std::sqrt(Dot(n, n));
        if (!(length > 0.0f))
            return;
        n = {n.x / length, n.y / length, n.z / length};
        const P middle{(a.x + b.x + c.x + d.x) / 4, (a.y + b.y + c.y + d.y) / 4, (a.z + b.z + c.z + d.z) / 4};
        if (Dot(n, middle - mCentre) < 0.0f)
            n = {-n.x, -n.y, -n.z};
        Face({{a, b, c, d}}, n, cell);
    }

    // A box between two corners; `cells` gives the cell of its faces: -x, +x, -y, +y, -z, +z.
    void Box(P lo, P hi, const DemoCarCell (&cells)[6])
    {
        const P c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const P centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const P keep = mCentre;
        mCentre = centre;
        Quad(c[0], c[3], c[7], c[4], cells[0]);
        Quad(c[1], c[2], c[6], c[5], cells[1]);
        Quad(c[0], c[1], c[5], c[4], cells[2]);
        Quad(c[3], c[2], c[6], c[7], cells[3]);
        Quad(c[0], c[1], c[2], c[3], cells[4]);
        Quad(c[4], c[5], c[6], c[7], cells[5]);
        mCentre = keep;
    }
    void Box(P lo, P hi, DemoCarCell cell) { Box(lo, hi, {cell, cell, cell, cell, cell, cell}); }

    // A wheel: a cylinder about the y axis at (x, z = radius), from y0 to y1, its outer face
    // (at y1) the rim, its tread and inner face the tyre.
    void Wheel(float x, float y0, float y1, float radius)
    {
        constexpr int kSides = 12;
        const float outerSign = y1 > y0 ? 1.0f : -1.0f;
        for (int i = 0; i < kSides; ++i) {
            const float a0 = float(2.0 * M_PI * i / kSides), a1 = float(2.0 * M_PI * (i + 1) / kSides);
            const float xa = x + radius * std::cos(a0), za = radius + radius * std::sin(a0);
            const float xb = x + radius * std::cos(a1), zb = radius + radius * std::sin(a1);
            const float am = (a0 + a1) / 2;
            Face({{{xa, y0, za}, {xb, y0, zb}, {xb, y1, zb}, {xa, y1, za}}}, {std::cos(am), 0.0f, std::sin(am)},
                 DemoCarCell::kTyre);
            // The caps as triangles about the hub (a degenerate fourth corner).
            const P hubOut{x, y1, radius}, hubIn{x, y0, radius};
            const float rim = 0.7f;
            const P ra{x + rim * radius * std::cos(a0), y1, radius + rim * radius * std::sin(a0)};
            const P rb{x + rim * radius * std::cos(a1), y1, radius + rim * radius * std::sin(a1)};
            Face({{hubOut, ra, rb, rb}}, {0.0f, outerSign, 0.0f}, DemoCarCell::kRim);
            Face({{ra, {xa, y1, za}, {xb, y1, zb}, rb}}, {0.0f, outerSign, 0.0f}, DemoCarCell::kTyre);
            Face({{hubIn, {xa, y0, za}, {xb, y0, zb}, {xb, y0, zb}}}, {0.0f, -outerSign, 0.0f}, DemoCarCell::kTyre);
        }
    }

    DemoCarShape Take() { return std::move(mShape); }

private:
    void Face(const std::array<P, 4>& corners, P n, DemoCarCell cell)
    {
        const int index = int(cell);
        const float u = float((index % 4) * 4 + 2) / float(kDemoCarPaintTextureSize);
        const float v = float((index / 4) * 4 + 2) / float(kDemoCarPaintTextureSize);
        const uint16_t first = uint16_t(mShape.vertices.size());
        for (const P& p : corners) {
            SolidVertex out;
            out.x = p.x, out.y = p.y, out.z = p.z;
            out.s = u, out.t = v;
            out.nx = n.x, out.ny = n.y, out.nz = n.z;
            out.tx = 1.0f;
            mShape.vertices.push_back(out);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            mShape.indices.push_back(uint16_t(first + i));
    }

    P mCentre;
    DemoCarShape mShape;
};

DemoCarShape HelicopterShape()
{
    using C = DemoCarCell;
    Builder b({0.0f, 0.0f, 1.4f});
    const C paint = C::kPaint, second = C::kSecondPaint, glass = C::kGlass, trim = C::kTrim;
    // The cabin: its upper half in the paint, its belly in the second paint.
    b.Box({-1.2f, -1.0f, 1.35f}, {2.4f, 1.0f, 2.3f}, {paint, glass, glass, glass, paint, paint});
    b.Box({-1.2f, -1.0f, 0.5f}, {2.4f, 1.0f, 1.35f}, {second, second, second, second, second, paint});
    // The glass nose.
    b.Box({2.4f, -0.85f, 0.7f}, {3.4f, 0.85f, 2.1f}, {glass, glass, glass, glass, second, glass});
    // The tail boom and its fin.
    b.Box({-5.3f, -0.25f, 1.55f}, {-1.2f, 0.25f, 2.05f}, paint);
    b.Box({-5.45f, -0.06f, 2.05f}, {-4.75f, 0.06f, 3.0f}, second);
    b.Box({-5.3f, -0.7f, 1.7f}, {-4.9f, 0.7f, 1.8f}, second);
    // The skids and their struts.
    for (float side : {-1.0f, 1.0f}) {
        b.Box({-1.3f, side * 0.9f - 0.06f, 0.0f}, {2.7f, side * 0.9f + 0.06f, 0.1f}, trim);
        for (float x : {-0.6f, 1.8f})
            b.Box({x - 0.05f, side * 0.9f - 0.05f, 0.1f}, {x + 0.05f, side * 0.9f + 0.05f, 0.5f}, trim);
    }
    // The mast and the main rotor's two blades, crossed.
    b.Box({0.3f, -0.12f, 2.3f}, {0.55f, 0.12f, 2.65f}, trim);
    // The blades lie across the diagonals, clear of the tail boom.
    for (float turn : {1.0f, -1.0f}) {
        const float d = 5.2f * 0.7071f, w = 0.16f * 0.7071f;
        const P hub{0.425f, 0.0f, 2.68f};
        b.Quad({hub.x - d + w, hub.y - turn * (d + w), hub.z}, {hub.x + d + w, hub.y + turn * (d - w), hub.z},
               {hub.x + d - w, hub.y + turn * (d + w), hub.z}, {hub.x - d - w, hub.y - turn * (d - w), hub.z}, trim);
    }
    // A beacon on the belly: red and blue.
    b.Box({0.2f, -0.3f, 0.4f}, {0.6f, 0.0f, 0.5f}, C::kBarBlue);
    b.Box({0.2f, 0.0f, 0.4f}, {0.6f, 0.3f, 0.5f}, C::kBarRed);
    return b.Take();
}

} // namespace

float DemoCarBeltHeight(const DemoCarType& car) { return ProportionsOf(car).beltHeight; }

bool DemoCarIsHelicopter(const DemoCarType& car) { return std::string_view(car.name) == kDemoCopHelicopter; }

uint32_t DemoCarCellColour(const DemoCarType& car, DemoCarCell cell)
{
    const bool police = car.typeClass == kDemoCopTypeClass;
    switch (cell) {
    case DemoCarCell::kPaint: return DemoCarPaintColour(car.name);
    case DemoCarCell::kGlass: return 0xFF2C3A58u;
    case DemoCarCell::kTyre: return 0xFF141414u;
    case DemoCarCell::kRim: return 0xFFA8A8B0u;
    case DemoCarCell::kHeadlight: return 0xFFFFF6D8u;
    case DemoCarCell::kTaillight: return 0xFFB00808u;
    case DemoCarCell::kTrim: return 0xFF26262Au;
    case DemoCarCell::kBarRed: return 0xFFFF1010u;
    case DemoCarCell::kBarBlue: return 0xFF1030FFu;
    case DemoCarCell::kSecondPaint: return police ? 0xFF101014u : DemoCarPaintColour(car.name);
    case DemoCarCell::kCount: break;
    }
    return DemoCarPaintColour(car.name);
}

std::vector<uint8_t> DemoCarPaintTexels(const DemoCarType& car)
{
    constexpr uint32_t n = kDemoCarPaintTextureSize;
    std::vector<uint8_t> texels(size_t(n) * n * 4);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t cell = (y / 4) * 4 + x / 4;
            const uint32_t colour = cell < uint32_t(DemoCarCell::kCount) ? DemoCarCellColour(car, DemoCarCell(cell))
                                                                        : DemoCarPaintColour(car.name);
            uint8_t* t = &texels[(size_t(y) * n + x) * 4];
            t[0] = uint8_t(colour), t[1] = uint8_t(colour >> 8), t[2] = uint8_t(colour >> 16), t[3] = uint8_t(colour >> 24);
        }
    return texels;
}

std::vector<DemoCarWheelPlace> DemoCarWheelPlaces(const DemoCarType& car)
{
    if (DemoCarIsHelicopter(car))
        return {};
    const float length = car.halfExtents[2], width = car.halfExtents[0];
    const float r = ProportionsOf(car).wheelRadius;
    std::vector<DemoCarWheelPlace> wheels;
    for (float x : {0.66f * length, -0.64f * length})
        for (float y : {width - 0.12f, -(width - 0.12f)})
            wheels.push_back({x, y, r});
    return wheels;
}

namespace {

constexpr float kSill = 0.22f;

// The cabin's corners: at the belt rear right, front right, front left, rear left, then the same
// at the roof.
std::array<P, 8> CabinCorners(const DemoCarType& car, const Proportions& p)
{
    const float L = car.halfExtents[2], W = car.halfExtents[0];
    const float belt = p.beltHeight, roof = p.beltHeight + p.cabinHeight;
    const float wb = W * 0.9f, wt = W * 0.76f;
    return {{{p.cabinBottom[0] * L, -wb, belt}, {p.cabinBottom[1] * L, -wb, belt},
             {p.cabinBottom[1] * L, wb, belt},  {p.cabinBottom[0] * L, wb, belt},
             {p.cabinTop[0] * L, -wt, roof},    {p.cabinTop[1] * L, -wt, roof},
             {p.cabinTop[1] * L, wt, roof},     {p.cabinTop[0] * L, wt, roof}}};
}

} // namespace

bool DemoCarHasWindscreenPart(const DemoCarType& car) { return std::string_view(car.name) == kDemoPlayerCar; }

DemoCarShape DemoCarWindscreenShape(const DemoCarType& car)
{
    DemoCarShape shape;
    if (DemoCarIsHelicopter(car))
        return shape;
    const Proportions p = ProportionsOf(car);
    const std::array<P, 8> c = CabinCorners(car, p);
    const P centre{0.0f, 0.0f, (kSill + p.beltHeight + p.cabinHeight) / 2};
    // The pane from its bottom edge (the belt, t = 1) to its top (the roof, t = 0), right (s = 0)
    // to left (s = 1), its normal out of the car.
    const P corners[4] = {c[1], c[2], c[6], c[5]};
    const float st[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    P n = Cross(corners[1] - corners[0], corners[2] - corners[0]);
    const float length = std::sqrt(Dot(n, n));
    n = {n.x / length, n.y / length, n.z / length};
    const P middle{(c[1].x + c[2].x + c[6].x + c[5].x) / 4, (c[1].y + c[2].y + c[6].y + c[5].y) / 4,
                   (c[1].z + c[2].z + c[6].z + c[5].z) / 4};
    if (Dot(n, middle - centre) < 0.0f)
        n = {-n.x, -n.y, -n.z};
    for (int i = 0; i < 4; ++i) {
        SolidVertex v;
        v.x = corners[i].x, v.y = corners[i].y, v.z = corners[i].z;
        v.s = st[i][0], v.t = st[i][1];
        v.nx = n.x, v.ny = n.y, v.nz = n.z;
        v.tx = 1.0f;
        shape.vertices.push_back(v);
    }
    shape.indices = {0, 1, 2, 0, 2, 3};
    return shape;
}

std::vector<uint8_t> DemoWindscreenTexels(DemoGlassState state)
{
    constexpr int n = int(kDemoWindscreenTextureSize);
    const uint32_t glass = 0xFF2C3A58u;
    std::vector<uint8_t> texels(size_t(n) * n * 4);
    // The crack web: from a hit low on the driver's side, eight straight cracks running out to the
    // pane's edges and two rings about it; a shattered pane is crazed all over, pale and cloudy.
    const float hx = 0.32f * n, hy = 0.62f * n;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint32_t colour = glass;
            const float dx = float(x) + 0.5f - hx, dy = float(y) + 0.5f - hy;
            const float r = std::sqrt(dx * dx + dy * dy);
            bool crack = false;
            for (int k = 0; k < 8 && !crack; ++k) {
                const float a = float(k) * 0.785398f + 0.3f;
                const float ux = std::cos(a), uy = std::sin(a);
                const float along = dx * ux + dy * uy, across = std::fabs(dx * uy - dy * ux);
                crack = along > 0.0f && across < 0.75f;
            }
            crack = crack || std::fabs(r - 0.12f * n) < 0.6f || std::fabs(r - 0.27f * n) < 0.6f;
            if (state == DemoGlassState::kCracked && crack)
                colour = 0xFFE8ECF0u;
            if (state == DemoGlassState::kShattered)
                colour = crack || (x * 7 + y * 13) % 9 == 0 ? 0xFF606870u : 0xFFC8D0D8u;
            uint8_t* t = &texels[(size_t(y) * n + size_t(x)) * 4];
            t[0] = uint8_t(colour), t[1] = uint8_t(colour >> 8), t[2] = uint8_t(colour >> 16), t[3] = uint8_t(colour >> 24);
        }
    return texels;
}

DemoCarShape DemoCarBodyShape(const DemoCarType& car, bool withWindscreen)
{
    if (DemoCarIsHelicopter(car))
        return HelicopterShape();
    using C = DemoCarCell;
    const Proportions p = ProportionsOf(car);
    const float L = car.halfExtents[2], W = car.halfExtents[0];
    const float sill = kSill, belt = p.beltHeight, roof = p.beltHeight + p.cabinHeight;
    Builder b({0.0f, 0.0f, (sill + roof) / 2});
    const bool police = car.typeClass == kDemoCopTypeClass;
    const C paint = C::kPaint, nose = police ? C::kSecondPaint : C::kPaint;
    // The lower body: the nose and the tail (black on a police car), the doors between.
    const float noseEnd = p.cabinBottom[1] * L, tailEnd = p.cabinBottom[0] * L;
    b.Box({noseEnd, -W, sill}, {L, W, belt - 0.04f}, nose);
    b.Box({tailEnd, -W, sill}, {noseEnd, W, belt}, paint);
    b.Box({-L, -W, sill}, {tailEnd, W, belt - 0.02f}, nose);
    // The cabin: glass on every side under the roof (the windscreen, where the car wears it as a
    // part of its own, is that part's model).
    const float wt = W * 0.76f;
    const std::array<P, 8> c = CabinCorners(car, p);
    if (withWindscreen)
        b.Quad(c[1], c[2], c[6], c[5], C::kGlass); // the windscreen
    b.Quad(c[0], c[3], c[7], c[4], C::kGlass); // the rear window
    b.Quad(c[0], c[1], c[5], c[4], C::kGlass); // the right side
    b.Quad(c[3], c[2], c[6], c[7], C::kGlass); // the left side
    b.Quad(c[4], c[5], c[6], c[7], paint);     // the roof
    // The bumpers, the grille and the lights.
    b.Box({L - 0.04f, -W * 0.98f, sill - 0.02f}, {L + 0.05f, W * 0.98f, sill + 0.14f}, C::kTrim);
    b.Box({-L - 0.05f, -W * 0.98f, sill - 0.02f}, {-L + 0.04f, W * 0.98f, sill + 0.14f}, C::kTrim);
    const float lightTop = belt - 0.1f, lightBottom = belt - 0.24f;
    b.Quad({L + 0.01f, -W * 0.34f, sill + 0.17f}, {L + 0.01f, W * 0.34f, sill + 0.17f},
           {L + 0.01f, W * 0.34f, lightTop}, {L + 0.01f, -W * 0.34f, lightTop}, C::kTrim);
    for (float side : {-1.0f, 1.0f}) {
        b.Quad({L + 0.01f, side * W * 0.42f, lightBottom}, {L + 0.01f, side * W * 0.88f, lightBottom},
               {L + 0.01f, side * W * 0.88f, lightTop}, {L + 0.01f, side * W * 0.42f, lightTop}, C::kHeadlight);
        b.Quad({-L - 0.01f, side * W * 0.4f, lightBottom}, {-L - 0.01f, side * W * 0.92f, lightBottom},
               {-L - 0.01f, side * W * 0.92f, lightTop + 0.04f}, {-L - 0.01f, side * W * 0.4f, lightTop + 0.04f},
               C::kTaillight);
    }
    // The police light bar across the roof: red on the left, blue on the right.
    if (police) {
        const float x0 = (p.cabinTop[0] * 0.35f + p.cabinTop[1] * 0.65f) * L - 0.12f, x1 = x0 + 0.24f;
        b.Box({x0, 0.0f, roof}, {x1, wt * 0.9f, roof + 0.13f}, C::kBarRed);
        b.Box({x0, -wt * 0.9f, roof}, {x1, 0.0f, roof + 0.13f}, C::kBarBlue);
    }
    // The wheels, their outer faces just outside the body's sides.
    for (const DemoCarWheelPlace& w : DemoCarWheelPlaces(car)) {
        const float outer = w.y > 0 ? W + 0.02f : -(W + 0.02f);
        const float inner = w.y > 0 ? W - 0.24f : -(W - 0.24f);
        b.Wheel(w.x, inner, outer, w.radius);
    }
    return b.Take();
}

} // namespace nrtools
