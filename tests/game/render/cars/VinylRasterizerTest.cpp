/*
 * Checks the vinyl rasterizer at three levels: whole skins painted to a canvas, the masks of
 * single shapes, and the helpers that stamp brushes, measure distances and blur. A painter object
 * owns the canvas, masks and float memory, loads a pack built in memory and hands both to a
 * rasterizer, which is then driven by Step, by RunToEnd or by a direct RasterizeShape call.
 * Results are held against known pixels, a second run driven another way, or slow reference
 * versions written here. Masks have twice the canvas resolution in both directions, so coordinates
 * 0 to 1 span 64 subsamples on a 32-pixel canvas. Packs are looked up by key, so the packs loaded
 * here carry different keys.
 */
#include "game/core/chunk/bChunk.h"
#include "game/render/cars/vinyl/VinylRasterizer.h"

#include "formats/VinylWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vinyl_rasterizer_test {

using namespace VinylSystem;

// A canvas with its masks and float map, and the loaded packs it paints.
struct VinylPainter {
    // Members initialise in declaration order, and outline and stroke take their length from fill,
    // so fill must stay declared ahead of them. The canvas keeps a raw pointer into pixels, which
    // therefore must not be resized later. Its pitch counts pixels, while the vector counts bytes,
    // four to a pixel.
    explicit VinylPainter(int w, int h)
        : W(w), H(h), pixels(size_t(w * h) * 4, 0), fill(Rasterizer::MaskWords(w, h)), outline(fill.size()),
          stroke(fill.size()), floats(Rasterizer::FloatCount(w, h))
    {
        canvas.pixels = pixels.data();
        canvas.width = w, canvas.height = h, canvas.pitch = w;
    }
    ~VinylPainter()
    {
        // Unloading uses the same chunk addresses that loading used. It has to happen in this
        // body, because the chunk bytes are freed with the members right after it.
        for (auto& chunk : chunks)
            UnloadVinylPack(bChunk::At(chunk.data()));
    }
    const VinylPack* Load(const nrtools::VinylPackDesc& desc)
    {
        // Growing the outer vector moves the inner vectors but not their heap buffers, so the
        // address of a chunk loaded earlier stays valid for the destructor even after further
        // loads.
        chunks.push_back(nrtools::VinylPackChunk(desc));
        if (!LoadVinylPack(bChunk::At(chunks.back().data())))
            return nullptr;
        return FindVinylPack(desc.key);
    }
    void Begin(Rasterizer& r, const VinylPack* pack, const Transform& t = Transform::Identity())
    {
        // The rasterizer receives raw pointers to this painter's buffers and canvas, so the
        // painter has to outlive its use. The tests declare the painter first for that reason of
        // lifetime; locals are destroyed in reverse order.
        r.Init(W, H);
        r.AttachMemory(fill.data(), outline.data(), stroke.data(), floats.data());
        r.canvas = &canvas;
        r.vinyl = pack;
        r.transform = t;
    }
    uint32_t Pixel(int x, int y) const { return canvas.GetPixel(x, y); }

    int W, H;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> fill, outline, stroke;
    std::vector<float> floats;
    BitMap32 canvas;
    std::vector<std::vector<uint8_t>> chunks;
};

nrtools::VinylShapeDesc RectShape(float x0, float y0, float x1, float y1)
{
    nrtools::VinylShapeDesc s;
    nrtools::AddVinylRectanglePath(s, x0, y0, x1, y1);
    return s;
}

// Prepares a direct call of RasterizeShape, which the mask tests make without going through Step.
// The frame scale is the mask size, two subsamples per pixel, so on a 32-pixel canvas a coordinate
// of 0.25 lands on 0.25 x 64 = 16. It is called again before each shape so that the bounds of the
// previous one do not carry over.
void FrameFor(Rasterizer& r)
{
    r.frameScaleX = float(2 * r.W);
    r.frameScaleY = float(2 * r.H);
    r.frameTransform = r.transform;
    // The bounds start inside out, minimum at the top and maximum at 0, so that the first point
    // met can lower the one and raise the other.
    r.minX = r.minY = 0xFFFF;
    r.maxX = r.maxY = 0;
}

int CountSet(const SubsampleMask& m)
{
    int n = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            n += m.Get(x, y) ? 1 : 0;
    return n;
}

TEST(VinylRasterizer, TwoEdgesTogglingTheSameSubsampleCancel)
{
    // Shape 0 holds the same square as two paths and shape 1 holds it once, so the pair separates
    // cancelling from not painting at all: if rasterizing did nothing, the second count would
    // fail.
    VinylPainter p(32, 32);
    nrtools::VinylShapeDesc twice = RectShape(0.25f, 0.25f, 0.75f, 0.75f);
    nrtools::AddVinylRectanglePath(twice, 0.25f, 0.25f, 0.75f, 0.75f);
    nrtools::VinylShapeDesc once = RectShape(0.25f, 0.25f, 0.75f, 0.75f);
    const VinylPack* pack = p.Load({0x51, 1.0f, {twice, once}});
    ASSERT_NE(pack, nullptr);
    Rasterizer r;
    p.Begin(r, pack);
    FrameFor(r);
    r.RasterizeShape(pack->shapes[0]);
    EXPECT_EQ(CountSet(r.fillMask), 0); // the same edges twice: even-odd leaves nothing inside
    FrameFor(r);
    r.RasterizeShape(pack->shapes[1]);
    // 32 x 32 subsamples of the square's interior (from 16 to 48 on a 64-subsample mask).
    EXPECT_NEAR(CountSet(r.fillMask), 32 * 32, 70);
    // The tolerance of 70 allows one subsample more or less per axis: 33 x 33 = 1089 is 65 too
    // many and 31 x 31 = 961 is 63 too few, while 34 x 34 = 1156 would be 132 off. The two probes
    // then fix the position: 32 is the middle of 16 to 48, and 8 lies before it.
    EXPECT_TRUE(r.fillMask.Get(32, 32));
    EXPECT_FALSE(r.fillMask.Get(8, 8));
}

TEST(VinylRasterizer, APathWithoutSegmentsAddsNothing)
{
    VinylPainter p(16, 16);
    nrtools::VinylShapeDesc s;
    // The four points are the corners of the whole unit square, so an edge drawn between them by
    // mistake would show up in the masks. 65534 is the stored value that stands for 1.0.
    s.points = {{0, 0}, {65534, 0}, {65534, 65534}, {0, 65534}};
    s.paths = {{0, 0}};
    const VinylPack* pack = p.Load({0x52, 1.0f, {s}});
    ASSERT_NE(pack, nullptr);
    Rasterizer r;
    p.Begin(r, pack);
    FrameFor(r);
    r.RasterizeShape(pack->shapes[0]);
    EXPECT_EQ(CountSet(r.fillMask), 0);
    EXPECT_EQ(CountSet(r.outlineMask), 0);
}

TEST(VinylRasterizer, AWholeCanvasLayerPaintsTheLastColumnAndRow)
{
    VinylPainter p(16, 16);
    nrtools::VinylShapeDesc s = RectShape(-0.1f, -0.1f, 1.1f, 1.1f);
    s.fill = 0xFF00FF00u;
    // The rectangle writer clamps to the unit square; stretch it past the edges with the transform.
    const VinylPack* pack = p.Load({0x53, 1.0f, {s}});
    ASSERT_NE(pack, nullptr);
    Rasterizer r;
    Transform t;
    // The scale and offset take 0 to 1.2 x 0 - 0.1 = -0.1 and 1 to 1.2 - 0.1 = 1.1, so the square
    // overhangs the canvas by a tenth on each side and its right and bottom edges lie beyond the
    // mask.
    t.Set(1.2f, 0.0f, 0.0f, 1.2f, -0.1f, -0.1f);
    p.Begin(r, pack, t);
    r.RunToEnd();
    // The far ends of the pixel rectangle are exclusive: 16 is needed for column and row 15 to be
    // painted. An end clipped to 15 would leave the last column and row at 0, which the corner
    // pixels below would reveal.
    EXPECT_EQ(r.pixelRect.x1, 16);
    EXPECT_EQ(r.pixelRect.y1, 16);
    EXPECT_EQ(p.Pixel(15, 15), 0xFF00FF00u);
    EXPECT_EQ(p.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(p.Pixel(15, 0), 0xFF00FF00u);
}

TEST(VinylRasterizer, EdgesLeftOfTheCanvasFillFromColumnZero)
{
    VinylPainter p(16, 16);
    nrtools::VinylShapeDesc s = RectShape(0.0f, 0.25f, 1.0f, 0.75f);
    s.fill = 0xFFFFFFFFu;
    const VinylPack* pack = p.Load({0x54, 1.0f, {s}});
    Rasterizer r;
    Transform t;
    // The left edge falls outside the canvas and the right edge at 0.25 x 16 = pixel 4. The
    // crossing on the left must still count as entering the shape, or the row would be filled from
    // the right edge onward instead of from column 0.
    t.Set(0.5f, 0.0f, 0.0f, 1.0f, -0.25f, 0.0f); // x from -0.25 to 0.25
    p.Begin(r, pack, t);
    r.RunToEnd();
    // Rows 4 to 11 are covered, from 0.25 and 0.75 of 16. Columns 0 and 2 of row 8 are inside,
    // column 8 is past the right edge, and row 1 is above the shape.
    EXPECT_EQ(p.Pixel(0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(p.Pixel(2, 8), 0xFFFFFFFFu);
    EXPECT_EQ(p.Pixel(8, 8), 0u);
    EXPECT_EQ(p.Pixel(0, 1), 0u);
}

// Sets a fill and all the optional effects these tests use, so that no stage is skipped for want
// of data when effects are enabled. The stage lists and step counts below depend on that: dropping
// one effect here changes them.
nrtools::VinylShapeDesc EverythingShape()
{
    nrtools::VinylShapeDesc s = RectShape(0.2f, 0.2f, 0.8f, 0.7f);
    s.fill = 0xFF2040C0u;
    s.outline = nrtools::VinylOutlineDesc{0xFFFFFF00u, 0.02f, 2};
    s.shadow = nrtools::VinylShadowDesc{0x80000000u, 0.03f, 0.04f, 0.02f};
    s.edgeBand = nrtools::VinylEdgeBandDesc{0xC0FF0000u, 1, 0.05f, 0.3f};
    s.offsetEdgeBand = nrtools::VinylOffsetEdgeBandDesc{0x6000FF00u, 0.01f, 0.02f, 0.04f, 0.5f};
    s.gradient = nrtools::VinylGradientDesc{30.0f, 0x800000FFu, 0xFFFF0000u, 0.1f, 0.9f, 0.0f, 1.0f, 0.0f, 0.0f};
    return s;
}

TEST(VinylRasterizer, WithEffectsDisabledOnlyTheBasicStagesRun)
{
    VinylPainter p(32, 32);
    const VinylPack* pack = p.Load({0x55, 1.0f, {EverythingShape()}});
    ASSERT_NE(pack, nullptr);
    Rasterizer r;
    p.Begin(r, pack);
    r.effectsEnabled = 0;
    std::vector<int> ran;
    // Step returns true when nothing is left to do. After a step the stage field already names the
    // next one, so stage - 1 is what ran: 8 means that 7 did, even if 4 to 6 were skipped on the
    // way. After stage 14 the field is either 15 or back at 2 with a raised shapeIndex, and both
    // are recorded as 14. The guard ends the loop if the rasterizer never finishes.
    for (int guard = 0; guard < 100 && !r.Step(1.0f); ++guard)
        ran.push_back(r.stage == 15 || (r.stage == 2 && r.shapeIndex > 0) ? 14 : r.stage - 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 7}));
    // Enabled, every stage of the shape runs.
    VinylPainter q(32, 32);
    const VinylPack* pack2 = q.Load({0x56, 1.0f, {EverythingShape()}});
    Rasterizer all;
    q.Begin(all, pack2);
    ran.clear();
    for (int guard = 0; guard < 100 && !all.Step(1.0f); ++guard)
        ran.push_back(all.stage == 15 || (all.stage == 2 && all.shapeIndex > 0) ? 14 : all.stage - 1);
    // This list also protects the first one: it shows that the shape really has work for the
    // stages that were skipped with effects disabled.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST(VinylRasterizer, AnOutlineBrushBelowOneSubsamplePaintsNothing)
{
    nrtools::VinylShapeDesc thin = RectShape(0.3f, 0.3f, 0.7f, 0.7f);
    thin.fill = 0xFF808080u;
    // A width of 0.0001 is 0.0064 subsamples on a 64-subsample mask, less than one, so the brush
    // has no subsample to set. The other shape differs only in having a width of 0, which makes
    // byte-for-byte equal canvases the right expectation.
    thin.outline = nrtools::VinylOutlineDesc{0xFFFF0000u, 0.0001f, 2};
    nrtools::VinylShapeDesc plain = RectShape(0.3f, 0.3f, 0.7f, 0.7f);
    plain.fill = 0xFF808080u;
    plain.outline = nrtools::VinylOutlineDesc{0xFFFF0000u, 0.0f, 2}; // same fill filter, no stroke
    VinylPainter a(32, 32), b(32, 32);
    const VinylPack* pa = a.Load({0x57, 1.0f, {thin}});
    const VinylPack* pb = b.Load({0x58, 1.0f, {plain}});
    Rasterizer ra, rb;
    a.Begin(ra, pa);
    b.Begin(rb, pb);
    ra.RunToEnd();
    rb.RunToEnd();
    EXPECT_LT(ra.strokeDiameter, 1.0f);
    EXPECT_EQ(CountSet(ra.strokeMask), 0);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(VinylRasterizer, ASkinPaintedStageByStageEqualsTheOneCallPainter)
{
    nrtools::VinylShapeDesc second = RectShape(0.1f, 0.5f, 0.5f, 0.9f);
    second.fill = 0xFF00A0A0u;
    second.outline = nrtools::VinylOutlineDesc{0xFF101010u, 0.03f, 1};
    VinylPainter stepped(64, 64), whole(64, 64);
    const VinylPack* p1 = stepped.Load({0x59, 1.0f, {EverythingShape(), second}});
    const VinylPack* p2 = whole.Load({0x5A, 1.0f, {EverythingShape(), second}});
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    Transform t = Transform::FromScaleRotation(0.8f, 0.8f, 0.15f, 0.1f, 0.2f);
    // Both canvases start from a non-zero background, so that blending with what is already there
    // takes part in the comparison; on a black canvas an error in the old colour's share could
    // vanish.
    for (VinylPainter* p : {&stepped, &whole})
        std::fill(p->pixels.begin(), p->pixels.end(), 0x40);
    Rasterizer a, b;
    stepped.Begin(a, p1, t);
    whole.Begin(b, p2, t);
    a.mirror = b.mirror = true;
    // The key equals the fill of the second shape exactly. Its outline and the colours of the
    // first shape do not match it, so they keep their own values.
    const uint32_t keys[1] = {0xFF00A0A0u}, colours[1] = {0xFF00FF00u};
    a.SetColourSwaps(keys, colours, 1);
    b.SetColourSwaps(keys, colours, 1);
    int steps = 0;
    // With a budget of 0 each call does a single stage and returns, which makes the number of
    // calls that returned false equal to the number of stages. The second shape does not repeat
    // stage 1 and skips the effect stages it has no data for.
    while (!a.Step(0.0f) && steps < 1000)
        ++steps;
    b.RunToEnd();
    EXPECT_EQ(steps, 14 + 5); // first shape all stages, second: 2, 3, 7, 13, 14
    EXPECT_EQ(stepped.pixels, whole.pixels);
    // The second shape's fill colour was swapped (key colour replaced by the user colour).
    int green = 0;
    // Only pixels that carry the user colour exactly are counted, so pixels blended at the shape's
    // borders do not matter; one fully covered pixel is enough.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            green += stepped.Pixel(x, y) == 0xFF00FF00u ? 1 : 0;
    EXPECT_GT(green, 0);
}

// An independent painter of flat, box-filtered rectangle fills, from the rules alone: the canvas
// is sampled at twice its resolution; subsample (i, j) lies inside a rectangle whose corners are at
// X0..X1, Y0..Y1 subsamples when X0 < i <= X1 and Y0 < j <= Y1; a pixel's coverage is its set
// subsamples over four, and each byte blends as truncate(old (1 - k) + k channel), the alpha byte
// with the colour's alpha. With the mirror, each pixel's blend is followed by the same blend of
// the pixel at W - 1 - x of its row.
struct PainterCheckRect {
    float x0, y0, x1, y1; // subsamples
    uint32_t colour;
};

// Blends the four bytes one by one, truncating and not rounding, because the comparison is exact.
// With old 64, new 255 and k = 0.25 the sum is 48 + 63.75 = 111.75 and the byte becomes 111.
// Coverage is a multiple of a quarter, so 1 - k has no rounding error, and the sum cannot exceed
// 255 and spill into the next byte.
uint32_t PainterCheckBlend(uint32_t old, uint32_t colour, float k)
{
    const float rest = 1.0f - k;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double was = double((old >> shift) & 0xFF), to = double((colour >> shift) & 0xFF);
        out |= uint32_t(was * double(rest) + double(k) * to) << shift;
    }
    return out;
}

std::vector<uint32_t> PainterCheckPaint(int w, int h, const std::vector<PainterCheckRect>& rects, bool mirror,
                                        uint32_t background)
{
    std::vector<uint32_t> canvas(size_t(w * h), background);
    for (const PainterCheckRect& r : rects)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Counts the pixel's 2 x 2 subsamples inside the rectangle. For columns from 2.5
                // to 5.5 the subsamples 3, 4 and 5 are inside: pixel 1 owns columns 2 and 3 and
                // gets half coverage, 2 of 4 in a full row, while pixel 2 owns 4 and 5 and gets
                // all of it.
                int n = 0;
                for (int j = 2 * y; j < 2 * y + 2; ++j)
                    for (int i = 2 * x; i < 2 * x + 2; ++i)
                        n += (r.x0 < float(i) && float(i) <= r.x1 && r.y0 < float(j) && float(j) <= r.y1) ? 1 : 0;
                if (n == 0)
                    continue;
                const float k = float(n) / 4.0f;
                canvas[size_t(y * w + x)] = PainterCheckBlend(canvas[size_t(y * w + x)], r.colour, k);
                // The mirrored blend comes directly after the pixel's own and not in a separate
                // pass. A rectangle covering both x = 10 and x = 29 of a 40-pixel row blends each
                // of them twice, and since each blend truncates, another order could give other
                // bytes.
                if (mirror) {
                    uint32_t& other = canvas[size_t(y * w + (w - 1 - x))];
                    other = PainterCheckBlend(other, r.colour, k);
                }
            }
    return canvas;
}

TEST(VinylRasterizer, FlatFillsPaintAsAnIndependentPainterPaintsThem)
{
    constexpr int kW = 40, kH = 24;
    // The fixed seed makes the rectangles the same from run to run, so a reported round and pixel
    // can be found again.
    std::mt19937 rng(1234);
    // Edges half-way between subsamples, clear of the last pixel column and row.
    std::uniform_int_distribution<int> column(1, 2 * kW - 4), row(1, 2 * kH - 4);
    for (int round = 0; round < 6; ++round) {
        const bool mirror = round % 2 == 1;
        std::vector<nrtools::VinylShapeDesc> shapes;
        for (int n = 0; n < 4; ++n) {
            // The ends are drawn in no order, so the minimum and maximum are taken below; the
            // reference test needs X0 <= X1. Two equal draws give a rectangle without width, which
            // must paint nothing on either side. The largest column draw is 76, so the edge at
            // 76.5 stays clear of subsamples 78 and 79, the last pixel.
            const int ia = column(rng), ib = column(rng), ic = row(rng), id = row(rng);
            const float a = (float(ia) + 0.5f) / float(2 * kW), b = (float(ib) + 0.5f) / float(2 * kW);
            const float c = (float(ic) + 0.5f) / float(2 * kH), d = (float(id) + 0.5f) / float(2 * kH);
            nrtools::VinylShapeDesc s = RectShape(std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d));
            const uint32_t colour = uint32_t(rng());
            // Setting this bit keeps a random colour from having an alpha byte of 0.
            s.fill = colour | 0x01000000u;
            shapes.push_back(s);
        }
        VinylPainter stepped(kW, kH), whole(kW, kH);
        const VinylPack* p1 = stepped.Load({uint32_t(0x70 + 2 * round), 1.0f, shapes});
        const VinylPack* p2 = whole.Load({uint32_t(0x71 + 2 * round), 1.0f, shapes});
        ASSERT_NE(p1, nullptr);
        ASSERT_NE(p2, nullptr);
        // The rectangles as stored, in subsamples; none of their edges on a subsample.
        std::vector<PainterCheckRect> rects;
        for (const Shape& shape : p1->shapes) {
            const uint32_t first = shape.PathFirst(0);
            // Turns a stored 16-bit coordinate into subsamples. 65534 x 32769 is 2147483646, which
            // over 2147483648 rounds to 1.0 as a float, so 65534 lands on the far edge of the
            // mask. The reference must start from these stored values, because storing rounds the
            // coordinates: one step is about 80 / 65534 = 0.0012 subsamples across the width.
            auto sub = [](uint16_t u, int size) { return float(2 * size) * float(double(u) * 32769.0 / 2147483648.0); };
            // The first point of the path and the one six places later are opposite corners of the
            // rectangle, smaller coordinates first. A change in how the rectangle writer lays out
            // its points would break this.
            PainterCheckRect r{sub(shape.PointX(first), kW), sub(shape.PointY(first), kH),
                               sub(shape.PointX(first + 6), kW), sub(shape.PointY(first + 6), kH), shape.fill.colour};
            for (float v : {r.x0, r.y0, r.x1, r.y1})
                ASSERT_GT(std::fabs(v - std::round(v)), 0.01f) << "round " << round << ": an edge on a subsample";
            rects.push_back(r);
        }
        const uint32_t background = 0x40404040u;
        for (VinylPainter* p : {&stepped, &whole})
            std::fill(p->pixels.begin(), p->pixels.end(), uint8_t(0x40));
        Rasterizer a, b;
        stepped.Begin(a, p1);
        whole.Begin(b, p2);
        a.mirror = b.mirror = mirror;
        for (int guard = 0; guard < 1000 && !a.Step(0.0f); ++guard) {
        }
        b.RunToEnd();
        const std::vector<uint32_t> expected = PainterCheckPaint(kW, kH, rects, mirror, background);
        int painted = 0, wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t want = expected[size_t(y * kW + x)];
                painted += want != background ? 1 : 0;
                wrong += stepped.Pixel(x, y) != want || whole.Pixel(x, y) != want ? 1 : 0;
                // Reports the first wrong pixel only. The count stays at 1 while correct pixels
                // follow, so the second condition is needed to keep them from being reported too.
                if (wrong == 1 && (stepped.Pixel(x, y) != want || whole.Pixel(x, y) != want))
                    ADD_FAILURE() << "round " << round << " pixel (" << x << ", " << y << "): " << std::hex
                                  << stepped.Pixel(x, y) << " / " << whole.Pixel(x, y) << " against " << want;
            }
        EXPECT_EQ(wrong, 0) << "round " << round;
        // Guards against a round that agrees because hardly anything was painted: two untouched
        // canvases would also be equal.
        EXPECT_GT(painted, 50) << "round " << round;
    }
}

TEST(VinylRasterizer, SingleColourModePaintsFlatFillsWithinItsBudget)
{
    VinylPainter p(32, 32);
    const VinylPack* pack = p.Load({0x5B, 1.0f, {EverythingShape()}});
    Rasterizer r;
    p.Begin(r, pack);
    r.singleColourMode = true;
    r.singleColour = 0xFF123456u;
    // The large budget lets one call run several stages, in contrast to the budget of 0 used
    // elsewhere; whatever the number of calls, the rasterizer must end at stage 15.
    for (int guard = 0; guard < 100 && !r.Step(1000.0f); ++guard) {
    }
    EXPECT_EQ(r.stage, 15);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t c = p.Pixel(x, y);
            // The canvas starts at 0, so a partly covered pixel blended at the edge would give a
            // value between the two. Allowing only these two values demands hard edges and no
            // trace of the shape's effects.
            EXPECT_TRUE(c == 0u || c == 0xFF123456u) << x << "," << y;
        }
    EXPECT_EQ(p.Pixel(16, 14), 0xFF123456u);
}

TEST(VinylRasterizer, BrushDiametersAreClampedToSignedByteOffsets)
{
    // The offsets are signed bytes, so a diameter far beyond their range must be cut down and not
    // wrap around. NaN fails every ordered comparison and can slip past a clamp, which is why it
    // has its own check: it must give an empty brush.
    const Brush huge(100000.0f);
    EXPECT_GT(huge.Count(), 0);
    EXPECT_GE(huge.minX, -127);
    EXPECT_LE(huge.maxX, 127);
    EXPECT_EQ(Brush(0.5f).Count(), 0);
    EXPECT_EQ(Brush(std::numeric_limits<float>::quiet_NaN()).Count(), 0);
    const Brush three(3.0f);
    EXPECT_EQ(three.Count(), 9 - 0); // a disc of diameter 3 keeps the whole 3 x 3 (corners at distance sqrt 2)
    EXPECT_EQ(three.minX, -1);
    EXPECT_EQ(three.maxX, 1);
}

// The brush placed at every set source subsample of the rectangle, one subsample at a time: what
// a stamp must leave, whichever way it is made.
void PlainStamp(SubsampleMask& target, const SubsampleMask& source, const SubsampleMask* constraint, const Brush& brush,
                const Rect& rect, bool outside)
{
    // The first and last positions keep the whole brush off the border. With diameter 3 and a mask
    // 200 wide, xs is at least 1 + 1 = 2 and xe at most 200 - 1 - 1 = 198.
    const int32_t w = std::min(target.width, source.width), h = std::min(target.height, source.height);
    const int32_t xs = std::max(rect.x0, 1 - brush.minX), xe = std::min(rect.x1, w - brush.maxX - 1);
    const int32_t ys = std::max(rect.y0, 1 - brush.minY), ye = std::min(rect.y1, h - brush.maxY - 1);
    // The x range is tested with > and the y range with >=, because xe itself is still stamped
    // while ye is exclusive.
    if (brush.Count() == 0 || xs > xe || ys >= ye)
        return;
    // The source is read up to the end of the 32-subsample word that holds xe, so columns past the
    // rectangle also stamp: an xe of 97 gives 96 + 31 = 127. The start is not widened in this way.
    const int32_t xLast = std::min(((xe >> 5) << 5) + 31, w - 1);
    for (int32_t y = ys; y < ye; ++y)
        for (int32_t x = xs; x <= xLast; ++x) {
            if (!source.Get(x, y))
                continue;
            for (int i = 0; i < brush.Count(); ++i) {
                const int32_t tx = x + brush.offsets[size_t(2 * i)], ty = y + brush.offsets[size_t(2 * i + 1)];
                // Needed because of the widened end: a source subsample in the last column puts
                // part of the brush past the right edge of the target.
                if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height)
                    continue;
                // One comparison serves both modes. With outside true, targets where the
                // constraint is set are skipped; with it false, targets where it is clear are
                // skipped.
                if (constraint != nullptr && constraint->Get(tx, ty) == outside)
                    continue;
                target.Set(tx, ty);
            }
        }
}

TEST(VinylRasterizer, AStampIsTheBrushAtEverySetSourceSubsample)
{
    // Sources of single subsamples, runs across word edges and whole rows; brushes from one
    // subsample to the widest; no constraint, inside and outside one; rectangles cutting runs.
    struct Case {
        float diameter;
        int constraint; // 0 none, 1 inside, 2 outside
        Rect rect;
    };
    const Case cases[] = {
        {1.0f, 0, {0, 0, 200, 120}},   {2.0f, 1, {0, 0, 200, 120}},   {3.0f, 2, {5, 3, 150, 100}},
        {6.5f, 0, {31, 10, 97, 90}},   {11.0f, 1, {0, 0, 200, 120}},  {17.3f, 2, {33, 2, 190, 119}},
        {40.0f, 0, {0, 0, 200, 120}},  {90.0f, 1, {60, 30, 140, 90}}, {100.0f, 2, {0, 0, 200, 120}},
    };
    const int32_t W = 200, H = 120;
    const int32_t pitch = SubsampleMask::PitchFor(W);
    std::mt19937 rng(7);
    std::vector<uint32_t> sourceWords(size_t(pitch) * H), constraintWords(sourceWords.size());
    SubsampleMask source{sourceWords.data(), W, H, pitch}, constraint{constraintWords.data(), W, H, pitch};
    for (int32_t y = 0; y < H; ++y) {
        // A few runs of random lengths (some across word edges), a lone subsample and a full row.
        for (int k = 0; k < 3; ++k) {
            // Lengths run from 0 to 69, so a run can be empty, stay within a 32-subsample word or
            // cross two word edges.
            const int32_t x0 = int32_t(rng() % uint32_t(W)), len = int32_t(rng() % 70);
            for (int32_t x = x0; x < std::min(W, x0 + len); ++x)
                source.Set(x, y);
        }
        source.Set(int32_t(rng() % uint32_t(W)), y);
        // The widest brush reaches about 50 rows each way, so of 120 rows only source rows near
        // the middle can be stamped. The full row at 60 is among them and gives the large brushes
        // something to stamp.
        if (y == 60)
            for (int32_t x = 0; x < W; ++x)
                source.Set(x, y);
        // Blocks of 7 x 5 with two of three set. Since 7 does not divide 32, the block edges fall
        // on changing bit positions within the words.
        for (int32_t x = 0; x < W; ++x)
            if ((x / 7 + y / 5) % 3 != 0)
                constraint.Set(x, y);
    }
    for (const Case& c : cases) {
        const Brush brush(c.diameter);
        std::vector<uint32_t> got(sourceWords.size()), want(sourceWords.size());
        SubsampleMask gotMask{got.data(), W, H, pitch}, wantMask{want.data(), W, H, pitch};
        const SubsampleMask* limit = c.constraint != 0 ? &constraint : nullptr;
        StampMask(gotMask, source, limit, brush, c.rect, c.constraint == 2);
        PlainStamp(wantMask, source, limit, brush, c.rect, c.constraint == 2);
        int set = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                set += wantMask.Get(x, y);
                ASSERT_EQ(gotMask.Get(x, y), wantMask.Get(x, y))
                    << "diameter " << c.diameter << " constraint " << c.constraint << " at " << x << "," << y;
            }
        EXPECT_GT(set, 0) << "diameter " << c.diameter;
    }
}

TEST(VinylRasterizer, AnOutsideStrokeStaysOutsideTheFill)
{
    nrtools::VinylShapeDesc s = RectShape(0.3f, 0.3f, 0.7f, 0.7f);
    s.outline = nrtools::VinylOutlineDesc{0xFFFFFFFFu, 0.05f, 1};
    VinylPainter p(32, 32);
    const VinylPack* pack = p.Load({0x5C, 1.0f, {s}});
    Rasterizer r;
    p.Begin(r, pack);
    r.RunToEnd();
    // Without a stroke the loop below would pass with nothing checked. The masks can be read after
    // the run because this pack has a single shape and nothing overwrites them.
    ASSERT_GT(CountSet(r.strokeMask), 0);
    for (int y = 0; y < r.maskH; ++y)
        for (int x = 0; x < r.maskW; ++x)
            if (r.strokeMask.Get(x, y)) {
                ASSERT_FALSE(r.fillMask.Get(x, y)) << x << "," << y;
            }
}

TEST(VinylRasterizer, GaussianBlurKeepsAConstantFieldAndTheDistanceMapMeasures)
{
    std::vector<float> v(32 * 32, 2.0f);
    FloatMap m{v.data(), 32, 32, 32};
    GaussianBlur(m, 3.0f, Rect{0, 0, 32, 32});
    EXPECT_NEAR(m.At(16, 16), 2.0f, 1e-3f);
    // The distance to a single outline pixel.
    std::vector<uint32_t> words(Rasterizer::MaskWords(16, 16), 0);
    SubsampleMask outline{words.data(), 32, 32, SubsampleMask::PitchFor(32)};
    // Subsample (10, 10) belongs to pixel (5, 5), and one set subsample is enough to make that
    // pixel distance 0. Pixel (8, 9) is then 3 across and 4 down, hence 5.
    outline.Set(2 * 5, 2 * 5);
    std::vector<float> d(16 * 16, 0.0f);
    FloatMap dm{d.data(), 16, 16, 16};
    DistanceTransform(dm, outline, Rect{0, 0, 16, 16});
    EXPECT_EQ(dm.At(5, 5), 0.0f);
    EXPECT_EQ(dm.At(8, 5), 3.0f);
    EXPECT_FLOAT_EQ(dm.At(8, 9), 5.0f);
}

// The distance map gives, bit for bit, what the two passes give comparing one cell with one
// neighbour at a time (down the rows: above, then left, then right; up the rows: below, then
// right, then left), over scattered outlines and rectangles of every width modulo 4.
TEST(VinylRasterizer, TheDistanceMapMatchesTheCellByCellPasses)
{
    const auto reference = [](FloatMap& map, const SubsampleMask& outline, const Rect& rect) {
        const int32_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
        const int32_t x1 = std::min({rect.x1, map.width, outline.width / 2});
        const int32_t y1 = std::min({rect.y1, map.height, outline.height / 2});
        // The far vector is finite and capped so that it fits 16 bits and two squares, 2 x 32001 x
        // 32001, still fit 32 bits. A step of -1 takes a far 61 to 60, which counts as nearer, so
        // the order of the passes shapes the values even where the rectangle holds no outline
        // pixel.
        const int16_t farX = int16_t(std::min(map.width, 32000)), farY = int16_t(std::min(map.height, 32000));
        std::vector<int16_t> dx(map.values == nullptr ? 0 : size_t(map.pitch) * size_t(map.height)), dy(dx.size());
        auto at = [&](int32_t x, int32_t y) { return size_t(x) + size_t(y) * size_t(map.pitch); };
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const bool on = outline.CountPixel(x, y) != 0;
                dx[at(x, y)] = on ? 0 : farX, dy[at(x, y)] = on ? 0 : farY;
            }
        // Carries a neighbour's vector one step further and keeps it only if strictly shorter. On
        // a tie the present vector stays; (3, 4) and (5, 0) are equally long but lead to different
        // values in later cells, so the comparison must stay strict.
        auto consider = [&](int32_t x, int32_t y, int32_t nx, int32_t ny, int ox, int oy) {
            const int32_t kx = dx[at(nx, ny)] + ox, ky = dy[at(nx, ny)] + oy;
            const int32_t cx = dx[at(x, y)], cy = dy[at(x, y)];
            if (kx * kx + ky * ky < cx * cx + cy * cy)
                dx[at(x, y)] = int16_t(kx), dy[at(x, y)] = int16_t(ky);
        };
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                if (y > y0)
                    consider(x, y, x, y - 1, 0, 1);
                if (x > x0)
                    consider(x, y, x - 1, y, 1, 0);
            }
            // The sweep back starts at x1 - 2 because the last cell has no right neighbour inside
            // the rectangle. It runs before the next row, which reads this row's finished values
            // from above.
            for (int32_t x = x1 - 2; x >= x0; --x)
                consider(x, y, x + 1, y, -1, 0);
        }
        for (int32_t y = y1 - 1; y >= y0; --y) {
            for (int32_t x = x1 - 1; x >= x0; --x) {
                if (y < y1 - 1)
                    consider(x, y, x, y + 1, 0, -1);
                if (x < x1 - 1)
                    consider(x, y, x + 1, y, -1, 0);
            }
            for (int32_t x = x0 + 1; x < x1; ++x)
                consider(x, y, x - 1, y, 1, 0);
        }
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const int32_t cx = dx[at(x, y)], cy = dy[at(x, y)];
                map.At(x, y) = std::sqrt(float(cx * cx + cy * cy));
            }
    };
    const int32_t W = 61, H = 47;
    std::mt19937 rng(11);
    std::vector<uint32_t> words(Rasterizer::MaskWords(W, H));
    SubsampleMask outline{words.data(), 2 * W, 2 * H, SubsampleMask::PitchFor(2 * W)};
    // A few outline pixels, a stroke across and a corner left empty.
    for (int i = 0; i < 9; ++i)
        outline.Set(int32_t(rng() % uint32_t(2 * W - 20)), int32_t(rng() % uint32_t(2 * H - 20)));
    for (int32_t x = 30; x < 90; ++x)
        outline.Set(x, 2 * 30 + x / 8);
    const Rect rects[] = {{0, 0, W, H}, {3, 2, 40, 33}, {5, 1, 42, 46}, {7, 4, 45, 30}, {1, 9, 62, 40}, {10, 10, 11, 12}};
    for (const Rect& rect : rects) {
        // Both maps start at -1, a value no distance can have, and are compared in full, so a
        // write outside the rectangle is caught as well. One rectangle ends at column 62 of a
        // 61-wide map to exercise the clipping.
        std::vector<float> got(size_t(W) * H, -1.0f), want(got.size(), -1.0f);
        FloatMap gotMap{got.data(), W, H, W}, wantMap{want.data(), W, H, W};
        DistanceTransform(gotMap, outline, rect);
        reference(wantMap, outline, rect);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::memcmp(&got[i], &want[i], 4), 0)
                << "rect " << rect.x0 << "," << rect.y0 << "-" << rect.x1 << "," << rect.y1 << " cell " << i % W << ","
                << i / W << ": " << got[i] << " against " << want[i];
    }
}

// The blur gives, value for value and bit for bit, what one line at a time gives (rows first,
// then columns), over rectangles of every width modulo 4, clipped by the map's edges or not.
TEST(VinylRasterizer, GaussianBlurMatchesTheLineByLineFilterExactly)
{
    const auto reference = [](FloatMap& map, float sigma, const Rect& rect) {
        // The square root is reached only for sigma below 2.5, where 1 - 0.26891 x sigma stays
        // positive. Sigma 2.0 gives q of about 1.153, and 6.5 takes the linear side with about
        // 5.453; the sigmas tested cover both.
        const float q = sigma >= 2.5f ? 0.98711f * sigma - 0.96330f : 3.97156f - 4.14554f * std::sqrt(1.0f - 0.26891f * sigma);
        const float q2 = q * q, q3 = q2 * q;
        const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
        const float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
        const float b2 = -(1.4281f * q2 + 1.26661f * q3);
        const float b3 = 0.422205f * q3;
        // B and the three feedback weights over b0 add up to 1, so a constant field comes out
        // unchanged apart from rounding.
        const float B = 1.0f - (b1 + b2 + b3) / b0;
        // The filter reads three cells before and three after the span it changes. The margin of 4
        // keeps those reads inside the map.
        const int32_t xs = std::max(rect.x0, 4), xe = std::min(rect.x1, map.width - 4);
        const int32_t ys = std::max(rect.y0, 4), ye = std::min(rect.y1, map.height - 4);
        if (xs >= xe || ys >= ye)
            return;
        // Filters one line in place, forward and then backward over the forward result. Both
        // directions start from the untouched cells next to the span, not from zero. The stride is
        // 1 along a row and the pitch down a column.
        auto run = [&](float* first, int32_t count, ptrdiff_t stride) {
            float w1 = first[-stride], w2 = first[-2 * stride], w3 = first[-3 * stride];
            for (int32_t i = 0; i < count; ++i) {
                float& v = first[i * stride];
                const float w = B * v + (b1 * w1 + b2 * w2 + b3 * w3) / b0;
                v = w;
                w3 = w2, w2 = w1, w1 = w;
            }
            float* end = first + count * stride;
            w1 = end[0], w2 = end[stride], w3 = end[2 * stride];
            for (int32_t i = count - 1; i >= 0; --i) {
                float& v = first[i * stride];
                const float w = B * v + (b1 * w1 + b2 * w2 + b3 * w3) / b0;
                v = w;
                w3 = w2, w2 = w1, w1 = w;
            }
        };
        // Columns work on the output of the rows. Swapping the two would change the float
        // rounding, and the bitwise comparison would no longer hold.
        for (int32_t y = ys; y < ye; ++y)
            run(&map.At(xs, y), xe - xs, 1);
        for (int32_t x = xs; x < xe; ++x)
            run(&map.At(x, ys), ye - ys, map.pitch);
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (const Rect rect : {Rect{0, 0, 40, 37}, Rect{5, 6, 18, 30}, Rect{7, 4, 26, 13}, Rect{9, 9, 12, 33}, Rect{6, 5, 20, 35}, Rect{4, 4, 15, 15},
                            Rect{3, 2, 41, 44}})
        for (float sigma : {0.8f, 2.0f, 6.5f}) {
            // The pitch of 44 exceeds the width of 40, so each row ends in four spare floats. The
            // comparison covers the whole buffer and fails if the blur touches those or the border
            // cells.
            std::vector<float> a(44 * 41), b;
            for (float& f : a)
                f = value(rng);
            b = a;
            FloatMap ma{a.data(), 40, 41, 44}, mb{b.data(), 40, 41, 44};
            GaussianBlur(ma, sigma, rect);
            reference(mb, sigma, rect);
            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)))
                << "rect " << rect.x0 << "," << rect.y0 << "-" << rect.x1 << "," << rect.y1 << " sigma " << sigma;
        }
}

} // namespace vinyl_rasterizer_test
