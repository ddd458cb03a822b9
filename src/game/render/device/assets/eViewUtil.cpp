// The size utilities of render views.
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eView.h"

#include <cmath>

namespace {

struct ViewCameraFrame {
    bVector3 position;
    bVector3 forward;
};

ViewCameraFrame ViewCamera(const eView& view)
{
    // Row 3 of the inverse view is the camera's world position and row 2 its forward axis.
    const bMatrix4& inv = view.Matrices().inverseView;
    return {bVector3{inv.At(3, 0), inv.At(3, 1), inv.At(3, 2)}, bVector3{inv.At(2, 0), inv.At(2, 1), inv.At(2, 2)}};
}

float ViewShadowConstant(int id)
{
    switch (id) {
    case EVIEW_SHADOWMAP10: return 70.0f;
    case EVIEW_SHADOWMAP11: return 5.0f;
    case EVIEW_SHADOWMAP12: return 30.0f;
    // 0 would become a divisor in the pixel sizes, so each id that IsShadowMapView accepts needs a
    // case above.
    default: return 0.0f;
    }
}

float ViewLength(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The sphere test shared by the pixel sizes: 0 behind the camera, else the distance to its surface.
bool ViewSphereInFront(const ViewCameraFrame& c, const bVector3& centre, float r, float* distance)
{
    const float vx = centre.x - c.position.x, vy = centre.y - c.position.y, vz = centre.z - c.position.z;
    // Rejects a sphere wholly behind the camera plane: with r = 2, a centre 3 units behind fails
    // and one 1 unit behind passes. The distance goes negative when the camera is inside the
    // sphere.
    if (-r > c.forward.x * vx + c.forward.y * vy + c.forward.z * vz)
        return false;
    *distance = ViewLength(vx, vy, vz) - r;
    return true;
}

} // namespace

bool eView::IsDepthTextureView() const
{
    const int id = GetId();
    return id == EVIEW_DEPTHTEXTURE || id == EVIEW_DEPTHTEXTURE_TRANSPARENT;
}

bool eView::IsShadowMapView() const
{
    const int id = GetId();
    return id >= EVIEW_SHADOWMAP10 && id <= EVIEW_SHADOWMAP12;
}

int eView::GetPixelSize(const bVector3& centre, float radius) const
{
    // Shadow map sizes ignore distance: a scale of 700 and radius 2 in EVIEW_SHADOWMAP10 give 700
    // * 2 / 70 = 20.
    if (IsShadowMapView())
        return int(PixelScale() * radius / ViewShadowConstant(GetId()));
    if (!HasCamera())
        return 1000;
    float d = 0.0f;
    if (!ViewSphereInFront(ViewCamera(*this), centre, radius, &d))
        return 0;
    return GetPixelSizeAtDistance(radius, d);
}

int eView::GetPixelSizeAtDistance(float radius, float distance) const
{
    // Caps the result at twice the scale, the value reached at half a radius. This also covers
    // zero and negative distances.
    if (distance > radius * 0.5f)
        return int(PixelScale() * radius / distance);
    return int(PixelScale() * 2.0f);
}

int eView::GetSegmentPixelSize(const bVector3& a, const bVector3& b) const
{
    const bVector3 centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    const float r = ViewLength(b.x - a.x, b.y - a.y, b.z - a.z) * 0.5f;
    if (IsShadowMapView())
        return int(PixelScale() * r / ViewShadowConstant(GetId()));
    if (!HasCamera())
        return 1000;
    float d = 0.0f;
    if (!ViewSphereInFront(ViewCamera(*this), centre, r, &d))
        return 0;
    // The cap here is the scale itself, reached when the distance equals the half length.
    return d > r ? int(PixelScale() * r / d) : int(PixelScale());
}

void eView::ScaleAboutCamera(bMatrix4* m, float k) const
{
    if (!m)
        return;
    const ViewCameraFrame c = ViewCamera(*this);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m->At(row, col) *= k;
    // The offset from the camera shrinks or grows with the axes: camera at 10, translation 14 and
    // k = 0.5 give 12.
    m->At(3, 0) = c.position.x + (m->At(3, 0) - c.position.x) * k;
    m->At(3, 1) = c.position.y + (m->At(3, 1) - c.position.y) * k;
    m->At(3, 2) = c.position.z + (m->At(3, 2) - c.position.z) * k;
}
