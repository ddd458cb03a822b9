/*
 * Checks how a view turns world sizes into pixel sizes, which ids count as depth or shadow views,
 * and how a matrix is scaled about the camera. ViewUtilPlace supplies the matrices that give a
 * view its position, while ViewUtilMover supplies the camera whose absence changes the result. The
 * expected sizes are built from the view's own PixelScale(), read after the matrices are set.
 */
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eView.h"

#include <gtest/gtest.h>

namespace {

// Gives the view a camera to find; its contents are left at their defaults.
class ViewUtilMover final : public eCameraMover {
public:
    int GetType() const override { return 0; }
    const eCamera* GetCamera() const override { return &camera; }
    eCamera camera;
};

// A view at the origin looking along +z (identity view matrix), pixel scale 100.
void ViewUtilPlace(eView& view, const bVector3& position)
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    // The view matrix moves the world the opposite way, with the translation in row 3: from
    // position (1, 2, 3) the row is (-1, -2, -3).
    m.At(3, 0) = -position.x;
    m.At(3, 1) = -position.y;
    m.At(3, 2) = -position.z;
    view.BuildMatrices(m, 16384, 0.5f, 1000.0f, 1.0f, 1.0f);
}

} // namespace

TEST(eViewUtil, PixelSizesOfSpheresAndSegments)
{
    eView view(1);
    EXPECT_EQ(view.GetPixelSize(bVector3{0, 0, 10}, 1.0f), 1000); // no camera
    ViewUtilMover mover;
    view.SetCameraMover(&mover);
    ViewUtilPlace(view, bVector3{0, 0, 0});
    const float scale = view.PixelScale();
    // Distance runs to the near side of the sphere: centre 11 and radius 1 give d = 10 and scale /
    // 10. Once d is at most r / 2 the result stays at 2 * scale, and a sphere wholly behind the
    // eye gives 0.
    struct Case {
        bVector3 centre;
        float r;
        int want;
    } const cases[] = {
        {{0, 0, 11}, 1.0f, int(scale * 1.0f / 10.0f)},
        {{0, 0, 0.5f}, 1.0f, int(scale * 2.0f)},  // contains the camera
        {{0, 0, -5}, 1.0f, 0},                   // behind
        {{0, 0, -0.5f}, 1.0f, int(scale * 2.0f)}, // behind the eye but reaching in front
        {{0, 0, 1.2f}, 1.0f, int(scale * 2.0f)},  // d = 0.2 <= r / 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.GetPixelSize(c.centre, c.r), c.want) << c.centre.z;
    EXPECT_EQ(view.GetPixelSizeAtDistance(2.0f, 8.0f), int(scale * 0.25f));
    // Treated as a sphere around the midpoint with half the length as radius: radius 1 at depth 21
    // leaves d = 20.
    EXPECT_EQ(view.GetSegmentPixelSize(bVector3{-1, 0, 21}, bVector3{1, 0, 21}), int(scale * 1.0f / 20.0f));
    // A segment through the camera gives scale, half the limit for spheres.
    EXPECT_EQ(view.GetSegmentPixelSize(bVector3{-1, 0, 0}, bVector3{1, 0, 0}), int(scale));
    EXPECT_EQ(view.GetSegmentPixelSize(bVector3{-1, 0, -9}, bVector3{1, 0, -9}), 0);
    // mover is declared after view and destroyed before it, so the view must let go of it first.
    view.SetCameraMover(nullptr);
}

TEST(eViewUtil, ViewKindsAndShadowConstants)
{
    struct Case {
        int id;
        bool depth, shadow;
        float constant;
    } const cases[] = {
        {EVIEW_DEPTHTEXTURE, true, false, 0},
        {EVIEW_DEPTHTEXTURE_TRANSPARENT, true, false, 0},
        {EVIEW_SHADOWMAP10, false, true, 70.0f},
        {EVIEW_SHADOWMAP11, false, true, 5.0f},
        {EVIEW_SHADOWMAP12, false, true, 30.0f},
        {1, false, false, 0},
    };
    for (const Case& c : cases) {
        eView view(c.id);
        EXPECT_EQ(view.IsDepthTextureView(), c.depth) << c.id;
        EXPECT_EQ(view.IsShadowMapView(), c.shadow) << c.id;
        if (c.shadow) {
            // Shadow views divide by a fixed constant instead of a distance: radius 35 with
            // constant 70 gives half the scale. They need no camera either.
            EXPECT_EQ(view.GetPixelSize(bVector3{0, 0, 0}, 35.0f), int(view.PixelScale() * 35.0f / c.constant)) << c.id;
        }
    }
}

TEST(eViewUtil, ScaleAboutCameraKeepsTheCameraFixed)
{
    eView view(1);
    ViewUtilMover mover;
    view.SetCameraMover(&mover);
    ViewUtilPlace(view, bVector3{1, 2, 3});
    bMatrix4 m;
    bIdentityMatrix(&m);
    // The object sits 2 units from the camera along x. Scaling by 2 doubles that offset, so x
    // becomes 1 + 2 * 2 = 5, while y has no offset and stays 2.
    m.At(3, 0) = 3;
    m.At(3, 1) = 2;
    m.At(3, 2) = 3;
    view.ScaleAboutCamera(&m, 2.0f);
    EXPECT_FLOAT_EQ(m.At(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(m.At(2, 2), 2.0f);
    EXPECT_FLOAT_EQ(m.At(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(m.At(3, 1), 2.0f);
    EXPECT_FLOAT_EQ(m.At(3, 3), 1.0f);
    view.SetCameraMover(nullptr);
}
