/*
 * Turns camera and body positions into drawing data for what floats over a car: a label opacity
 * and a textured quad. The functions keep no state. BuildBillboard derives growth and rise from
 * the ground distance, takes a side axis at right angles to the view direction, then places the
 * corners along that axis and straight up. When it returns false the output is untouched.
 */
#include "game/render/cars/CarOverlays.h"

#include <algorithm>
#include <cmath>

namespace CarOverlays {

float GroundDistance(const bVector3& a, const bVector3& b) { return std::fabs(a.y - b.y) + std::fabs(a.x - b.x); }

int NameLabelAlpha(float d)
{
    if (d < 50.0f)
        return 255;
    // At d = 60 this is 255 - 80 = 175. The cast below truncates, so a result under 1 already
    // counts as not drawn.
    const float alpha = 255.0f - (d - 50.0f) * 8.0f;
    return alpha > 0.0f ? int(alpha) : 0;
}

bool BuildBillboard(const BillboardInput& in, CarBillboard* out)
{
    const float u = std::clamp(GroundDistance(in.camera, in.body) * 0.01f, 0.0f, 1.0f);
    const float v = u * 0.37499997f + 0.15f;
    const float size = v * (in.iconSize + 1.0f);
    const bVector3 centre{in.body.x, in.body.y, in.body.z + (in.height + 1.5f) * (1.0f + u)};
    const float w = in.textureWidth, h = in.textureHeight;
    const float halfHeight = size * in.heightScale * (h < w && w > 0.0f ? h / w : 1.0f);
    const float halfWidth = size * in.widthScale * (w < h && h > 0.0f ? w / h : 1.0f);
    // With progress 0.25 the right edge moves in to half of halfWidth and its u below becomes
    // 0.75, so the picture is cut off, not squeezed.
    const float x0 = -halfWidth, x1 = halfWidth - 2.0f * halfWidth * in.progress;
    const float y0 = -halfHeight - 0.05f, y1 = halfHeight - 0.05f;
    // Upright, turned about the vertical to face the camera: side s = up x f.
    bVector3 f{in.camera.x - centre.x, in.camera.y - centre.y, in.camera.z - centre.z};
    const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (!(length > 0.0f))
        return false;
    f = f * (1.0f / length);
    // s keeps the horizontal length of f, so a camera high above narrows the quad: f = (0.6, 0,
    // 0.8) gives 60% of the width.
    const bVector3 s{-f.y, f.x, 0.0f};
    if (s.x == 0.0f && s.y == 0.0f)
        return false;
    // The spin about the billboard's own vertical turns its side axis within the ground plane.
    const float c = std::cos(in.spinAngle), sn = std::sin(in.spinAngle);
    const bVector3 forward{-s.y, s.x, 0.0f}; // (0, 0, 1) x s
    const bVector3 side{s.x * c - forward.x * sn, s.y * c - forward.y * sn, 0.0f};
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {0.0f, 1.0f - in.progress, 1.0f - in.progress, 0.0f}, vs[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        out->corner[i] = bVector3{centre.x + side.x * xs[i], centre.y + side.y * xs[i], centre.z + ys[i]};
        out->uv[i][0] = us[i];
        out->uv[i][1] = vs[i];
    }
    out->centre = centre;
    return true;
}

} // namespace CarOverlays
