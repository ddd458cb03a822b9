/*
 * Draws the sun's glare with an alpha taken from how many pixels of a test square passed an
 * occlusion query. DrawSunGlare projects the sun, MeasureSunVisibility collects the earlier
 * query's result and starts the next, and BuildSunGlareQuad shapes both the test square and the
 * glare. RecreateSunGlareQueries has to run first: without the two textures DrawSunGlare returns
 * early, and without a query the visibility stays at its last value.
 */
#include "game/render/device/flares/SunGlare.h"

#include "game/core/math/bAngle.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/eView.h"
#include "game/render/device/materials/eMaterialServices.h"

#include <algorithm>
#include <cmath>

using namespace host::d3d9;

namespace {

SunGlareObject gGlares[kSunGlareObjects];
SunGlareInputs gInputs;
SunGlareTextures gTextures;
SunGlareStats gStats;
eSunGlareQuadSink gSink = nullptr;
// The global render flags (bit 2: an occlusion query is pending) and the named record chosen.
uint32_t gRenderFlags = 0;
uint32_t gNamedRecord = 0;

void Emit(const SunGlareQuad& quad, eTextureInfo* texture, bool queryPass)
{
    if (gSink)
        gSink(quad, texture, queryPass);
}

void TargetSize(const eView* view, float* w, float* h)
{
    const eRenderTarget* target = view ? view->RenderTarget() : nullptr;
    if (target && target->width > 0 && target->height > 0) {
        *w = float(target->width);
        *h = float(target->height);
    } else {
        *w = 640.0f;
        *h = 480.0f;
    }
}

} // namespace

SunGlareObject* eSunGlareObjects() { return gGlares; }
SunGlareInputs& eGetSunGlareInputs() { return gInputs; }
SunGlareTextures& eGetSunGlareTextures() { return gTextures; }
SunGlareStats& eGetSunGlareStats() { return gStats; }
void eSetSunGlareQuadSink(eSunGlareQuadSink sink) { gSink = sink; }

int BuildSunGlareQuad(const SunGlareSprite& sprite, float x, float y, float m, float w, float h, float visibility,
                      float haze, SunGlareQuad* out)
{
    const float s = sprite.size;
    // m feeds the turn below but not the drawn size, which comes from the sprite alone.
    if (sprite.sizeIsMinimum == 0)
        m = std::max(m, s);
    // The sprite turns as it crosses the screen: x from -m to w + m maps to 0..1 of a turn of
    // 65536 units, scaled by rotationFactor. The uint16_t cast below wraps the angle.
    const float turn = ((m + x) / (2.0f * m + w)) * sprite.rotationFactor * -65536.0f;
    const int angle = int(uint16_t(int(sprite.baseAngle) - int(turn)));
    const float co = bCos(angle), si = bSin(angle);
    const float hx = (w / 1280.0f) * s / 2.0f, hy = (h / 720.0f) * s / 2.0f;
    const float u = co * hx - si * hy, v = co * hy + si * hx;
    const float cx = x + sprite.offsetX, cy = y + sprite.offsetY;
    out->corners[0] = {cx - v, cy - u, 0.999f};
    out->corners[1] = {cx + u, cy - v, 0.999f};
    out->corners[2] = {cx + v, cy + u, 0.999f};
    out->corners[3] = {cx - u, cy + v, 0.999f};
    float a;
    // Haze dims the glare, but its factor stays at 0.2 or more. Haze 0.5, visibility 0.8 and
    // alphaFactor 1 give 0.4, stored as 102.
    if (sprite.alphaFactor < 0.0f)
        a = -sprite.alphaFactor;
    else
        a = std::min(std::max(1.0f - haze, 0.2f), 1.0f) * visibility * sprite.alphaFactor;
    const int alpha = std::clamp(int(256.0f * a), 0, 255);
    for (auto& c : out->colours) {
        c[0] = sprite.red;
        c[1] = sprite.green;
        c[2] = sprite.blue;
        c[3] = uint8_t(alpha);
    }
    // For an unturned quad u and v are the half extents: size 32 on a 1280 x 720 target gives 16 *
    // 16 * 4 = 1024 pixels, the divisor for the pixel count.
    return int(u * v * 4.0f);
}

bool MeasureSunVisibility(SunGlareObject& glare, float x, float y, float w, float h)
{
    // A query a reset released and its rebuild did not make again: the object is skipped.
    if (glare.query == nullptr) {
        ++gStats.skippedWithoutQuery;
        return false;
    }
    gRenderFlags |= 4u;
    SunGlareSprite square;
    square.size = 32.0f;
    square.alphaFactor = 1.0f;
    square.red = gInputs.queryColour[0];
    square.green = gInputs.queryColour[1];
    square.blue = gInputs.queryColour[2];
    SunGlareQuad quad;
    const int area = BuildSunGlareQuad(square, x, y, 0.0f, w, h, 1.0f, 0.0f, &quad);
    // A query not yet issued has no result to read. A result that is not ready fails the S_OK test
    // without waiting, and the old visibility stays. 256 passed pixels of 1024 give 0.25.
    if (glare.issued) {
        uint32_t pixels = 0;
        if (glare.query->GetData(&pixels, 4, 0) == S_OK && pixels < 16777216u && area > 0)
            glare.visibility = std::min(float(pixels) / float(area), 1.0f);
    }
    // The square is emitted between BEGIN and END so that its pixels are the ones counted. The
    // texture's blend mode is changed for this one sink call and put back afterwards.
    glare.query->Issue(D3DISSUE_BEGIN);
    eTextureInfo* texture = gTextures.query;
    const uint8_t blendMode = texture ? texture->blendMode : 0;
    if (texture)
        texture->blendMode = 2;
    Emit(quad, texture, true);
    if (texture)
        texture->blendMode = blendMode;
    glare.query->Issue(D3DISSUE_END);
    glare.issued = 1;
    ++gStats.queriesIssued;
    return true;
}

bool SunScreenPosition(const eView* view, const bVector4& sun, bool widescreen, float* x, float* y)
{
    const bVector3 p{sun.x, sun.y, sun.z};
    bVector4 q;
    bTransformVector3(&q, &p, &view->Matrices().viewProjection);
    // The clip w is the depth in front of the camera: below 0 the sun is behind it.
    if (q.w < 0.0f)
        return false;
    const float wq = q.w != 0.0f ? q.w : 1e-7f;
    // Projected coordinates of -1..1 map to 960 or 1280 by 720 with y flipped, so the centre is
    // (640, 360) in widescreen. The clamps bound the values when w is close to 0.
    const float width = widescreen ? 1280.0f : 960.0f;
    *x = std::clamp((q.x / wq + 1.0f) * 0.5f * width, -10000.0f, 10000.0f);
    *y = std::clamp((q.y / wq - 1.0f) * -0.5f * 720.0f, -10000.0f, 10000.0f);
    return true;
}

bool DrawSunGlare(const eView* view, SunGlareObject* glare)
{
    gNamedRecord = bStringHash("E3DEMO");
    if (!gTextures.glare || !gTextures.query || view == nullptr || view->GetId() != 1 || glare == nullptr)
        return false;
    float x = 0.0f, y = 0.0f;
    if (!SunScreenPosition(view, gInputs.sunPosition, gInputs.widescreen, &x, &y)) {
        // A sun behind the camera clears the visibility, so no stale value is left for readers.
        glare->visibility = 0.0f;
        return false;
    }
    float w, h;
    TargetSize(view, &w, &h);
    MeasureSunVisibility(*glare, x, y, w, h);
    float m = 0.0f;
    // The largest enabled size becomes m, so the other entries can affect how entry 2 turns
    // although only entry 2 is drawn.
    for (const SunGlareLookEntry& e : gInputs.entries)
        if (e.enabled > 0.0f && e.disabled == 0)
            m = std::max(m, e.size);
    SunGlareQuad quad;
    BuildSunGlareQuad(gInputs.entries[2].sprite, x, y, m, w, h, glare->visibility, gInputs.haze, &quad);
    Emit(quad, gTextures.glare, false);
    ++gStats.glaresDrawn;
    return true;
}

void ReleaseSunGlareQueries()
{
    for (SunGlareObject& g : gGlares)
        SafeRelease(g.query);
}

void RecreateSunGlareQueryObjects()
{
    for (uint32_t i = 0; i < uint32_t(kSunGlareObjects); ++i) {
        SunGlareObject& g = gGlares[i];
        SafeRelease(g.query);
        if (gD3DDevice && FAILED(gD3DDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, &g.query)))
            g.query = nullptr;
        // A new query has no result yet; clearing the mark keeps MeasureSunVisibility from reading
        // it before its first issue.
        g.issued = 0;
        g.index = i;
    }
}

void RecreateSunGlareQueries()
{
    RecreateSunGlareQueryObjects();
    gTextures.glare = eFindTextureByName("SUNCOMBINED");
    gTextures.query = eFindTextureByName("CLEARALPHA");
}
