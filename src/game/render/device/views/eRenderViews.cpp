// The render views: the 47 view objects, the view mode, the per-frame update, the snapshots, the
// list of views drawn this frame and the shadow cascades.
#include "game/render/device/views/eRenderViews.h"

#include "game/render/device/cGlobalScope.h"
#include "game/render/device/cRenderGlobals.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Holds the state of all render views and brings it up to date once a frame. ChooseMode picks a
// mode from the cameras present; UpdateFrame applies it, publishes the light counts, rebuilds the
// matrices from each view's current camera mover, copies player 1's into the depth views and then
// places the shadow cascades around that player. BuildDrawList turns the switches and settings
// into the list of views to draw. All of them share the file's globals, and just the light
// counters are atomic. Matrices act on row vectors, so a translation sits in row 3.
constexpr float kTwoPi = 6.28318530717958647692f;

struct ViewTable {
    eView views[EVIEW_COUNT];
    ViewTable()
    {
        for (int i = 0; i < EVIEW_COUNT; ++i) {
            views[i].SetId(i);
            views[i].SetIdentityMatrices();
        }
    }
};
// Built at the first call, so eGetView also works from static initialisers of other files. Each
// view's id equals its index.
ViewTable& Views()
{
    static ViewTable table;
    return table;
}

eRenderViewSettings gSettings;
eRenderViewHooks gHooks;
eViewSnapshot gSnapshots[EVIEW_COUNT];

int gAutomaticMode = 0;
int gCurrentMode = 0;
eCameraMover* gRememberedMover = nullptr;
bool gParity = false;
bool gRow2Refresh = false;
float gFovFactor = 1.0f;
// CountLight adds to these during a frame; UpdateFrame moves the totals to gPublishedLights and
// starts again from zero.
std::atomic<uint32_t> gLightCounters[3];
uint32_t gPublishedLights[3] = {};
float gLightDimming = 1.0f;

// Shadow cascades.
float gSplitScale = 1.0f;
// Kept at unit length by SetSunDirection, because Update takes it directly as the light's z axis.
bVector3 gSunDirection{0.0f, 0.0f, -1.0f};
bMatrix4 gLightView{};
bMatrix4 gCascades[ShadowCascades::kCascades] = {};
float gCascadeSplits[ShadowCascades::kCascades] = {};
// In each entry x and y are an offset and z and w a scale ratio; an entry is zero when its farther
// cascade is not in use.
bVector4 gLookupOffsets[2] = {};
int gCascadeCount = 0;
// Limit on |x| and |y| in a cascade's clip space; 1 is the edge of the shadow map.
float gCasterBound = 1.0f;

bool HasCamera(int id)
{
    return eGetView(id)->HasCamera();
}

void SetIdentity(bMatrix4* m)
{
    bIdentityMatrix(m);
}

float Dot(const bVector3& a, const bVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero, and SetSunDirection detects
// that case by its length.
bVector3 Normalised(const bVector3& v)
{
    const float len = std::sqrt(Dot(v, v));
    return len > 0.0f ? v * (1.0f / len) : v;
}

// A full turn is 65536 units, so 16384 is a quarter turn, about 1.5708 radians.
float AngleRadians(float angle16)
{
    return angle16 * (kTwoPi / 65536.0f);
}

// Left-handed perspective from the half angles (radians). The cameras' view space has its y axis
// pointing down (x right, z forward), so the projection turns y over: clip y points up, and what
// lies above the line of sight is drawn in the upper half of the picture.
void Perspective(bMatrix4* out, float halfH, float halfV, float n, float z)
{
    *out = bMatrix4{};
    const float th = std::tan(halfH), tv = std::tan(halfV);
    // A zero angle gives a zero scale instead of an infinite one.
    out->At(0, 0) = th != 0.0f ? 1.0f / th : 0.0f;
    out->At(1, 1) = tv != 0.0f ? -1.0f / tv : 0.0f;
    // Maps the near plane to depth 0 and the far plane to 1. With near 1 and far 101, q is 1.01: z
    // = 1 gives (1.01 - 1.01) / 1 = 0 and z = 101 gives (102.01 - 1.01) / 101 = 1.
    const float q = z != n ? z / (z - n) : 1.0f;
    out->At(2, 2) = q;
    out->At(2, 3) = 1.0f;
    out->At(3, 2) = -q * n;
}

// These views get the player's widened field of view in BuildMatrices. EVIEW_PLAYER1_PIP is not
// listed, as it is tested there separately and corrected further.
bool PlayerLike(int id)
{
    return id == EVIEW_PLAYER1 || id == EVIEW_PLAYER2 || id == EVIEW_PLAYER1_REFLECTION ||
           id == EVIEW_PLAYER2_REFLECTION || id == EVIEW_SHADOWMATTE || id == EVIEW_PLAYER1_GLOW ||
           id == EVIEW_PLAYER2_GLOW || id == EVIEW_PLAYER1_SMOKE || id == EVIEW_PLAYER2_SMOKE ||
           id == EVIEW_PLAYER1_SPECULAR || id == EVIEW_PLAYER2_SPECULAR || id == EVIEW_DEPTHTEXTURE ||
           id == EVIEW_DEPTHTEXTURE_TRANSPARENT;
}

void Invert(bMatrix4* out, const bMatrix4& m)
{
    *out = m;
    bInvertMatrixGeneral(out);
}

// A hook, when set, replaces the real wait, so the views can run without a render thread.
void WaitForRenderThread()
{
    if (gHooks.waitForRenderThread != nullptr)
        gHooks.waitForRenderThread();
    else
        eWaitForRenderThread();
}

// The wait comes before the write, so the render thread has caught up before the mode changes. An
// unchanged mode costs no wait.
void MakeCurrent(int mode)
{
    if (mode == gCurrentMode)
        return;
    WaitForRenderThread();
    gCurrentMode = mode;
}

// Skips views that are switched off, so the switches have to be set before this call. The id must
// be valid, as the null from eGetView is not tested.
void Add(std::vector<int>* list, int id)
{
    if (eGetView(id)->Enabled())
        list->push_back(id);
}

} // namespace

// Null for an id out of range. The pointer stays good for the whole run, as the table is never
// resized.
eView* eGetView(int id)
{
    return id >= 0 && id < EVIEW_COUNT ? &Views().views[id] : nullptr;
}

eRenderViewSettings& eGetRenderViewSettings()
{
    return gSettings;
}

eRenderViewHooks& eGetRenderViewHooks()
{
    return gHooks;
}

// ---- eView's own data ----

const char* eView::Name() const
{
    const char* name = eViewName(mId);
    return name != nullptr ? name : "";
}

// Replaces the whole list. Here and in the three methods below, mCameraMover is the front of
// mMovers, or null when the list is empty. The view stores plain pointers and deletes none of
// them.
void eView::SetCameraMover(eCameraMover* mover)
{
    mMovers.clear();
    if (mover != nullptr)
        mMovers.push_back(mover);
    mCameraMover = mover;
}

// Adds at the back, so the current mover changes only if the list was empty. A mover already
// listed is ignored.
void eView::AttachCameraMover(eCameraMover* mover)
{
    if (mover == nullptr || std::find(mMovers.begin(), mMovers.end(), mover) != mMovers.end())
        return;
    mMovers.push_back(mover);
    mCameraMover = mMovers.front();
}

// Puts the mover in front and makes it current; the previous one waits behind it and returns when
// this one is detached. A mover already in the list keeps its place.
void eView::PushCameraMover(eCameraMover* mover)
{
    if (mover == nullptr || std::find(mMovers.begin(), mMovers.end(), mover) != mMovers.end())
        return;
    mMovers.insert(mMovers.begin(), mover);
    mCameraMover = mover;
}

// With A in front of B, detaching A makes B current, while detaching B leaves A. A mover that is
// not listed changes nothing.
void eView::DetachCameraMover(eCameraMover* mover)
{
    mMovers.erase(std::remove(mMovers.begin(), mMovers.end(), mover), mMovers.end());
    mCameraMover = mMovers.empty() ? nullptr : mMovers.front();
}

// The state of a view without a camera. With zero planes PointVisible rejects every point, whereas
// BoxVisible answers EVISIBLE_INSIDE. The field of view, pixel scale and eye keep their last
// values.
void eView::SetIdentityMatrices()
{
    eViewMatrices& m = mMatrices;
    SetIdentity(&m.view);
    SetIdentity(&m.projection);
    SetIdentity(&m.projectionOffset);
    SetIdentity(&m.viewProjection);
    SetIdentity(&m.inverseView);
    SetIdentity(&m.inverseProjection);
    SetIdentity(&m.inverseViewProjection);
    for (bVector4& p : m.planes)
        p = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
    mDrawView.view = m.view;
    mDrawView.viewProjection = m.viewProjection;
}

// fieldOfView is in 65536ths of a turn. The method scales it separately for width and height,
// builds both projections, and leaves the products, inverses and planes to FinishMatrices.
void eView::BuildMatrices(const bMatrix4& view, uint16_t fieldOfView, float nearClip, float farClip, float factor,
                          float displayAspect)
{
    const float f = float(fieldOfView);
    const bool cube = mId >= EVIEW_ENVMAP0F && mId <= EVIEW_ENVMAP0D;
    // Height over width of the picture. Cube faces are square, and an aspect of zero or less is
    // also treated as square.
    const float a = cube || displayAspect <= 0.0f ? 1.0f : 1.0f / displayAspect;
    // The limit lies just above 4:3 (1.333), so that shape takes the other branch.
    const bool widescreen = displayAspect > 1.34f;
    float h = factor, v = a;
    if (PlayerLike(mId) || mId == EVIEW_PLAYER1_PIP) {
        if (widescreen) {
            // 0.0054931640625 is 360 / 65536, which turns the angle into degrees. At 90 degrees h
            // = (1.175 - 80 x 0.003) x 1.24 = 1.1594, about 104 degrees across; at 16:9 v = 0.5625
            // x 1.48 = 0.8325, about 75 degrees. The factor argument has no part in this branch.
            h = (1.175f - (f * 0.0054931640625f - 10.0f) * 0.003f) * 1.24f;
            v = a * 1.48f;
        } else {
            h = factor;
            v = factor * 1.1f * a;
        }
        if (mId == EVIEW_PLAYER1_PIP) {
            if (widescreen) {
                h *= 0.985f;
                v *= 0.837f;
            } else {
                v *= 1.1f;
            }
        }
    }
    eViewMatrices& m = mMatrices;
    m.view = view;
    const float angleH = f * h, angleV = f * v;
    Perspective(&m.projection, AngleRadians(angleH * 0.5f), AngleRadians(angleV * 0.5f), nearClip, farClip);
    // Moving both clip distances out makes the same point come out slightly nearer in depth: with
    // near 1 and far 101, a point at z = 10 gets about 0.9085 instead of 0.9090. x and y do not
    // change.
    Perspective(&m.projectionOffset, AngleRadians(angleH * 0.5f), AngleRadians(angleV * 0.5f), nearClip + 0.005f,
                farClip + 0.005f);
    mFovH = uint16_t(uint32_t(angleH));
    mFovV = uint16_t(uint32_t(angleV));
    // Uses a quarter of the unscaled angle, so the widescreen corrections do not affect it. For
    // 16384 that is 22.5 degrees, giving 640 / 0.4142, about 1545. A zero angle falls back to 10.
    const float t = std::tan(AngleRadians(f * 0.25f));
    mPixelScale = t != 0.0f ? 640.0f / t : 10.0f;
    FinishMatrices();
    // Row 3 of the inverse view is the camera's world position, so this has to follow
    // FinishMatrices.
    mDrawView.eye = bVector3{m.inverseView.At(3, 0), m.inverseView.At(3, 1), m.inverseView.At(3, 2)};
}

// The draw data is copied whole and then gets this view's own id back. Camera movers and the
// enabled switch are not taken over.
void eView::FollowView(const eView& other)
{
    mMatrices = other.mMatrices;
    mFovH = other.mFovH;
    mFovV = other.mFovV;
    mPixelScale = other.mPixelScale;
    mDrawView = other.mDrawView;
    mDrawView.id = mId;
}

// For views whose projection is not built from a field of view, such as the cascades. The eye is
// passed in because it may differ from the view matrix's own origin. The field of view and pixel
// scale are left alone.
void eView::SetMatrices(const bMatrix4& view, const bMatrix4& projection, const bVector3& eye)
{
    eViewMatrices& m = mMatrices;
    m.view = view;
    m.projection = projection;
    m.projectionOffset = projection;
    FinishMatrices();
    mDrawView.eye = eye;
}

// Derives everything that depends on view and projection, so both must be written first. Changing
// either one directly leaves the products, inverses, planes and draw data stale until this runs.
void eView::FinishMatrices()
{
    eViewMatrices& m = mMatrices;
    eMulMatrix(&m.viewProjection, &m.view, &m.projection);
    Invert(&m.inverseView, m.view);
    Invert(&m.inverseProjection, m.projection);
    Invert(&m.inverseViewProjection, m.viewProjection);
    // Clip coordinates are p x M, so each plane is a combination of the matrix's columns.
    const bMatrix4& vp = m.viewProjection;
    auto column = [&vp](int c) { return bVector4{vp.At(0, c), vp.At(1, c), vp.At(2, c), vp.At(3, c)}; };
    const bVector4 c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
    auto sum = [](const bVector4& p, const bVector4& q, float s) {
        return bVector4{p.x + s * q.x, p.y + s * q.y, p.z + s * q.z, p.w + s * q.w};
    };
    // A point is inside on the left when clip x >= -w, that is x + w >= 0, hence column 4 plus
    // column 1. The other planes follow likewise; near is column 3 alone because depth starts at
    // 0, not at -w.
    m.planes[0] = sum(c4, c1, 1.0f);  // left
    m.planes[1] = sum(c4, c1, -1.0f); // right
    m.planes[2] = sum(c4, c2, -1.0f); // top
    m.planes[3] = sum(c4, c2, 1.0f);  // bottom
    m.planes[4] = c3;                 // near
    m.planes[5] = sum(c4, c3, -1.0f); // far
    // With a unit normal, the plane's value at a point is its distance in world units, positive
    // inside. A plane with no normal stays as it is, which avoids a division by zero.
    for (bVector4& p : m.planes) {
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 0.0f) {
            const float s = 1.0f / len;
            p = bVector4{p.x * s, p.y * s, p.z * s, p.w * s};
        }
    }
    mDrawView.view = m.view;
    mDrawView.viewProjection = m.viewProjection;
}

// A point lying exactly on a plane counts as not visible.
bool eView::PointVisible(const bVector3& point) const
{
    for (const bVector4& p : mMatrices.planes)
        if (p.x * point.x + p.y * point.y + p.z * point.z + p.w <= 0.0f)
            return false;
    return true;
}

// extents are half sizes. With a world matrix the box turns into three scaled axes, so it is
// tested as an oriented box and needs no new bounds.
eVisibleState eView::BoxVisible(const bVector3& centre, const bVector3& extents, const bMatrix4* world) const
{
    bVector3 c = centre;
    bVector3 axes[3] = {{extents.x, 0.0f, 0.0f}, {0.0f, extents.y, 0.0f}, {0.0f, 0.0f, extents.z}};
    if (world != nullptr) {
        eTransformVector3(&c, world, &centre);
        for (int i = 0; i < 3; ++i) {
            const float e = (&extents.x)[i];
            axes[i] = bVector3{world->At(i, 0) * e, world->At(i, 1) * e, world->At(i, 2) * e};
        }
    }
    bool intersects = false;
    for (const bVector4& p : mMatrices.planes) {
        const bVector3 n{p.x, p.y, p.z};
        const float d = Dot(n, c) + p.w;
        // The box's reach along the plane normal. With extents 1, 2, 3 and normal (0, 0, 1) it is
        // 3: a centre at distance 2 intersects, one at -4 is outside.
        const float r = std::fabs(Dot(n, axes[0])) + std::fabs(Dot(n, axes[1])) + std::fabs(Dot(n, axes[2]));
        // One plane with the whole box behind it is enough to reject. A box near a corner of the
        // frustum can pass all six and still be out of sight, so the answer errs towards visible.
        if (d + r < 0.0f)
            return EVISIBLE_OUTSIDE;
        if (d - r < 0.0f)
            intersects = true;
    }
    return intersects ? EVISIBLE_INTERSECTS : EVISIBLE_INSIDE;
}

bVector3 eView::ProjectToPixels(const bVector3& point, float width, float height) const
{
    bVector4 clip;
    bTransformVector3(&clip, &point, &mMatrices.viewProjection);
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    const float x = clip.x / w, y = clip.y / w;
    // Pixel y runs downwards: clip y = 1 gives 0 and -1 gives the full height, so at 1280 x 720
    // the centre lands on (640, 360). The z returned is the clip depth.
    return bVector3{(x + 1.0f) * 0.5f * width, (y - 1.0f) * -0.5f * height, clip.z / w};
}

// ---- modes and the frame ----

namespace RenderViews {

// 0 without a camera on player 1, 1 for one player, 2 with the mirror as well, 3 for two players.
// It only records the result; ApplyMode puts it into force.
int ChooseMode()
{
    int mode = 0;
    if (HasCamera(EVIEW_PLAYER1)) {
        if (HasCamera(EVIEW_PLAYER2)) {
            mode = 3;
        } else {
            const eCameraMover* first = eGetView(EVIEW_PLAYER1)->GetCameraMover();
            mode = HasCamera(EVIEW_PLAYER1_RVM) && !first->HidesRearViewMirror() ? 2 : 1;
        }
    }
    gAutomaticMode = mode;
    return mode;
}

int AutomaticMode()
{
    return gAutomaticMode;
}

int CurrentMode()
{
    return gCurrentMode;
}

void ApplyMode()
{
    const eRenderViewSettings& s = gSettings;
    // An override other than 0 wins, but the automatic mode is still tracked below, so it is up to
    // date when the override is lifted.
    MakeCurrent(s.overrideMode != 0 ? s.overrideMode : gAutomaticMode);
    // The automatic mode follows the mirror on the HUD.
    if (gAutomaticMode == 1) {
        gRememberedMover = eGetView(EVIEW_PLAYER1)->GetCameraMover();
        if (HasCamera(EVIEW_PLAYER1) && HasCamera(EVIEW_PLAYER1_RVM) && s.hudShowsRearViewMirror)
            gAutomaticMode = 2;
    } else if (gAutomaticMode == 2) {
        if (!HasCamera(EVIEW_PLAYER1_RVM) || !s.hudShowsRearViewMirror)
            gAutomaticMode = 1;
    }
    // Repeated so that a mirror shown or hidden on the HUD takes effect in this frame and not the
    // next.
    if (s.overrideMode == 0)
        MakeCurrent(gAutomaticMode);
    eGetView(EVIEW_DEPTHTEXTURE)->SetEnabled(s.smokeBuffers);
    eGetView(EVIEW_DEPTHTEXTURE_TRANSPARENT)->SetEnabled(s.smokeBuffers);
    static const bool kEnabled[4][5] = {
        // view 1, 2, 3, 5, 6
        {true, false, false, false, false},
        {true, false, false, true, false},
        {true, false, true, true, false},
        {true, true, false, true, true},
    };
    // An override outside the table leaves the five switches as they were.
    if (gCurrentMode < 0 || gCurrentMode > 4)
        return;
    // Mode 4 has no row of its own and uses the two-player row.
    const bool* row = kEnabled[gCurrentMode == 4 ? 3 : gCurrentMode];
    const int ids[5] = {EVIEW_PLAYER1, EVIEW_PLAYER2, EVIEW_PLAYER1_RVM, EVIEW_PLAYER1_REFLECTION,
                        EVIEW_PLAYER2_REFLECTION};
    for (int i = 0; i < 5; ++i)
        eGetView(ids[i])->SetEnabled(row[i]);
}

// Relaxed order is enough, since only the totals matter and no other data is passed along with
// them.
void CountLight(int counter)
{
    if (counter >= 0 && counter < 3)
        gLightCounters[counter].fetch_add(1, std::memory_order_relaxed);
}

uint32_t PublishedLightCount(int counter)
{
    return counter >= 0 && counter < 3 ? gPublishedLights[counter] : 0;
}

float LightDimming()
{
    return gLightDimming;
}

float FovFactor()
{
    return gFovFactor;
}

// The depth views draw the first player's scene into the depth texture, which lies under that
// view's picture texel for texel: they see through player 1's camera with its matrices, pixel scale,
// eye and velocity (a copy, so no mover of theirs outlives the player's). Without a camera on player
// 1 they keep the identity and draw nothing.
namespace {

void FollowPlayerWithDepthViews()
{
    const eView* player = eGetView(EVIEW_PLAYER1);
    for (int id : {int(EVIEW_DEPTHTEXTURE), int(EVIEW_DEPTHTEXTURE_TRANSPARENT)}) {
        eView* view = eGetView(id);
        if (!view->Enabled() || !player->HasCamera())
            continue;
        view->FollowView(*player);
    }
}

} // namespace

// Tests the same condition under which FollowPlayerWithDepthViews copies the camera, so the two
// have to change together.
bool DepthViewPlaced(const eView* view)
{
    return view != nullptr && view->IsDepthTextureView() && view->Enabled() && eGetView(EVIEW_PLAYER1)->HasCamera();
}

// The order matters: the mode sets the switches that the loop tests, the light totals are taken
// after the lighting hook, and the dimming is ready before the sun and sky hook.
void UpdateFrame()
{
    ApplyMode();
    if (gHooks.updateWorldLighting != nullptr)
        gHooks.updateWorldLighting();
    // Reading and clearing are one atomic step, so a light counted meanwhile falls into this
    // frame's total or the next and is not lost.
    for (int i = 0; i < 3; ++i)
        gPublishedLights[i] = gLightCounters[i].exchange(0, std::memory_order_relaxed);
    // Each light of counter 2 takes off 0.2, down to a floor of 0.25: two lights give 0.6, four or
    // more give 0.25.
    gLightDimming = std::max(0.25f, 1.0f - 0.2f * float(gPublishedLights[2]));
    if (gHooks.updateSunAndSky != nullptr)
        gHooks.updateSunAndSky();
    if (gHooks.frontEndActive != nullptr)
        gHooks.frontEndActive(gSettings.frontEndActive);
    if (gHooks.updateReflectionViews != nullptr)
        gHooks.updateReflectionViews();
    const eCameraMover* first = eGetView(EVIEW_PLAYER1)->GetCameraMover();
    gFovFactor = first != nullptr && first->CinematicFraming() ? 0.9f : 1.0f;
    for (int id = 0; id < EVIEW_COUNT; ++id) {
        // Below EVIEW_ENVMAP0F a disabled view is skipped and keeps its old matrices; from there
        // on views are rebuilt even when disabled.
        eView* view = eGetView(id);
        if (!view->Enabled() && id < EVIEW_ENVMAP0F)
            continue;
        const eCameraMover* mover = view->GetCameraMover();
        const eCamera* camera = mover != nullptr ? mover->GetCamera() : nullptr;
        if (camera != nullptr)
            view->BuildMatrices(camera->matrix, camera->fieldOfView, camera->nearClip, camera->farClip, gFovFactor,
                                gSettings.displayAspect);
        else
            view->SetIdentityMatrices();
    }
    // Has to follow the loop, which has just rebuilt player 1's matrices and would otherwise
    // overwrite the copies. The cascades come last because they read player 1's inverse view.
    FollowPlayerWithDepthViews();
    ShadowCascades::Update();
}

void Snapshot()
{
    for (int id = 0; id < EVIEW_COUNT; ++id) {
        const eView* view = eGetView(id);
        eViewSnapshot& s = gSnapshots[id];
        // Cleared first, so a view that has lost its camera does not keep the position and clip
        // distances of an earlier snapshot.
        s = eViewSnapshot{};
        const eCameraMover* mover = view->GetCameraMover();
        const eCamera* camera = mover != nullptr ? mover->GetCamera() : nullptr;
        s.hasCamera = camera != nullptr ? 1 : 0;
        s.enabled = view->Enabled() ? 1 : 0;
        s.fovH = view->HorizontalFov();
        s.fovV = view->VerticalFov();
        s.matrices = view->Matrices();
        if (camera != nullptr) {
            // Inverted in a copy, leaving the camera untouched. Rows 0 to 2 of the inverse are the
            // camera's axes in the world and row 3 is its position.
            bMatrix4 eye = camera->matrix;
            bInvertMatrixGeneral(&eye);
            s.eye = camera->matrix;
            s.right = bVector3{eye.At(0, 0), eye.At(0, 1), eye.At(0, 2)};
            s.up = bVector3{eye.At(1, 0), eye.At(1, 1), eye.At(1, 2)};
            s.direction = bVector3{eye.At(2, 0), eye.At(2, 1), eye.At(2, 2)};
            s.position = bVector3{eye.At(3, 0), eye.At(3, 1), eye.At(3, 2)};
            s.nearClip = camera->nearClip;
            s.farClip = camera->farClip;
        }
    }
}

// An id out of range gets the snapshot of view 0. The contents change only when Snapshot runs
// again.
const eViewSnapshot& SnapshotOf(int id)
{
    return gSnapshots[id >= 0 && id < EVIEW_COUNT ? id : 0];
}

void RequestEnvRow2Refresh()
{
    gRow2Refresh = true;
}

// Does more than collect: it also sets the environment views' switches, advances gParity and uses
// up the refresh request, so call it once a frame.
void BuildDrawList(std::vector<int>* list)
{
    list->clear();
    const eRenderViewSettings& s = gSettings;
    // Returns before gParity and gRow2Refresh are touched, so a pending refresh waits for the next
    // frame that draws the world.
    if (!s.worldDrawing || s.gameState == 4 || s.gameState == 5)
        return;
    Add(list, EVIEW_PLAYER1);
    Add(list, EVIEW_PLAYER2);
    if (s.smokeBuffers) {
        Add(list, EVIEW_DEPTHTEXTURE);
        Add(list, EVIEW_DEPTHTEXTURE_TRANSPARENT);
    }
    for (int id = EVIEW_ENVMAP0F; id <= EVIEW_ENVMAP0D; ++id)
        eGetView(id)->SetEnabled(false);
    for (int row = 0; row < 2; ++row) {
        bool front = false, back = false;
        if (s.envMapsNeedUpdate) {
            // At level 1 the halves take turns. gParity flips once per call, at row 0, and both
            // rows use it: one call draws the two fronts, the next the two backs. Other levels
            // draw both halves each time.
            if (s.carEffects == 1) {
                if (row == 0)
                    gParity = !gParity;
                front = gParity;
                back = !gParity;
            } else {
                front = back = true;
            }
        }
        // Front and back ids alternate, so a row is two ids further on.
        eGetView(EVIEW_ENVMAP_PARABOLOID0_FRONT + 2 * row)->SetEnabled(front);
        eGetView(EVIEW_ENVMAP_PARABOLOID0_BACK + 2 * row)->SetEnabled(back);
    }
    const bool row2 = gRow2Refresh || s.row2Switch;
    eGetView(EVIEW_ENVMAP_PARABOLOID2_FRONT)->SetEnabled(row2);
    eGetView(EVIEW_ENVMAP_PARABOLOID2_BACK)->SetEnabled(row2);
    for (int row = 0; row < 3; ++row) {
        Add(list, EVIEW_ENVMAP_PARABOLOID0_FRONT + 2 * row);
        Add(list, EVIEW_ENVMAP_PARABOLOID0_BACK + 2 * row);
    }
    // A request lasts for one list, while row2Switch keeps row 2 on as long as it is set.
    gRow2Refresh = false;
    if (s.gameState == 3) {
        eGetView(EVIEW_ENVMAP_PLANE0_FRONT)->SetEnabled(true);
        list->push_back(EVIEW_ENVMAP_PLANE0_FRONT);
    }
    if (s.roadReflections != 0) {
        Add(list, EVIEW_PLAYER1_REFLECTION);
        Add(list, EVIEW_PLAYER2_REFLECTION);
    }
    Add(list, EVIEW_PLAYER1_RVM);
    Add(list, EVIEW_PLAYER1_PIP);
    if (s.worldShadows != 0) {
        Add(list, EVIEW_SHADOWMAP10);
        Add(list, EVIEW_SHADOWMAP11);
        Add(list, EVIEW_SHADOWMAP12);
    }
}

// Writes only the view matrices and their draw copies; projections, products and inverses stay as
// they are.
void UpdateReflections(const bVector3& point)
{
    // Row r's front looks along the world axes from the point; its back turns x and z round.
    for (int row = 0; row < 3; ++row) {
        for (int half = 0; half < 2; ++half) {
            bMatrix4 view;
            bIdentityMatrix(&view);
            const float sign = half == 0 ? 1.0f : -1.0f;
            view.At(0, 0) = sign;
            view.At(2, 2) = sign;
            // Moves the point to the origin after the axes are turned. For the back half and point
            // x = 10, the translation is +10 and 10 x -1 + 10 = 0.
            view.At(3, 0) = -point.x * sign;
            view.At(3, 1) = -point.y;
            view.At(3, 2) = -point.z * sign;
            eView* v = eGetView(EVIEW_ENVMAP_PARABOLOID0_FRONT + 2 * row + half);
            v->Matrices().view = view;
            v->DrawView().view = view;
        }
    }
    eView* plane = eGetView(EVIEW_ENVMAP_PLANE0_FRONT);
    bMatrix4 view;
    bIdentityMatrix(&view);
    view.At(3, 0) = -point.x;
    view.At(3, 1) = -point.y;
    view.At(3, 2) = -point.z;
    plane->Matrices().view = view;
    plane->DrawView().view = view;
}

// Copies the matrices, so it has to run again after UpdateReflections for new ones to reach the
// scopes. The three slots get the same values, and for the paraboloids only the front halves are
// taken.
void PublishEnvMatrices()
{
    cGlobalScope* scope = eGetGlobalScope();
    if (scope == nullptr)
        return;
    for (int k = 0; k < 3; ++k) {
        cGlobalScope::Slot& slot = scope->SlotValues(k);
        for (int row = 0; row < 3; ++row)
            slot.envMapParaboloid[row] = eGetView(EVIEW_ENVMAP_PARABOLOID0_FRONT + 2 * row)->Matrices().view;
        slot.envMapPlane0 = eGetView(EVIEW_ENVMAP_PLANE0_FRONT)->Matrices().view;
    }
    // The environment maps' camera set tells that the matrices are in the scopes.
    if (cRenderGlobals* globals = eGetRenderGlobals(); globals != nullptr && globals->environmentMap != nullptr)
        globals->environmentMap->matricesPublished = 1;
}

// Each target table entry names its view by id; entries not in use or with an invalid id are
// passed over. The views keep pointers into gRenderTargets.
void WireStartup()
{
    for (int entry : {3, 4, 5, 8}) {
        eRenderTarget& target = gRenderTargets[entry];
        if (eView* view = eGetView(target.view); view != nullptr && target.inUse)
            view->SetRenderTarget(&target);
    }
    PublishEnvMatrices();
}

void ResetForTests()
{
    for (int id = 0; id < EVIEW_COUNT; ++id) {
        eView* v = eGetView(id);
        v->SetCameraMover(nullptr);
        v->SetEnabled(false);
        v->SetIdentityMatrices();
        v->SetRenderTarget(nullptr);
        v->SetFadeRecord(nullptr);
    }
    gSettings = eRenderViewSettings{};
    gHooks = eRenderViewHooks{};
    gAutomaticMode = gCurrentMode = 0;
    gRememberedMover = nullptr;
    gParity = gRow2Refresh = false;
    gFovFactor = gLightDimming = 1.0f;
    for (auto& c : gLightCounters)
        c = 0;
    for (uint32_t& c : gPublishedLights)
        c = 0;
    gSplitScale = 1.0f;
    gSunDirection = bVector3{0.0f, 0.0f, -1.0f};
    gCascadeCount = 0;
    gCasterBound = 1.0f;
    for (int i = 0; i < ShadowCascades::kCascades; ++i) {
        bIdentityMatrix(&gCascades[i]);
        gCascadeSplits[i] = 0.0f;
    }
}

} // namespace RenderViews

// ---- shadow cascades ----

namespace ShadowCascades {

void SetSplitScale(float scale)
{
    gSplitScale = scale;
}

float SplitScale()
{
    return gSplitScale;
}

// Half widths in world units of the area each cascade covers; at scale 1 they are 5, 30 and 170.
void Splits(float out[kCascades])
{
    const float s = gSplitScale;
    out[0] = 4.0f * s + 1.0f;
    out[1] = 18.0f * s + 12.0f;
    out[2] = 106.0f * s + 64.0f;
}

// A zero direction is ignored and the last one stays, so the light always has an axis.
void SetSunDirection(const bVector3& direction)
{
    const bVector3 d = Normalised(direction);
    if (Dot(d, d) > 0.0f)
        gSunDirection = d;
}

const bVector3& SunDirection()
{
    return gSunDirection;
}

// Needs player 1's matrices of this frame, which is why UpdateFrame calls it last.
void Update()
{
    float splits[kCascades];
    Splits(splits);
    // The light looks along the sun direction; a sun straight overhead takes x as its up axis.
    const bVector3 z = gSunDirection;
    bVector3 up{0.0f, 0.0f, 1.0f};
    // Near the vertical the cross product with z would be close to zero and give no usable axis.
    // The starting direction (0, 0, -1) takes this path.
    if (std::fabs(Dot(z, up)) > 0.999f)
        up = bVector3{1.0f, 0.0f, 0.0f};
    const bVector3 x = Normalised(Cross(up, z));
    const bVector3 y = Cross(z, x);
    bIdentityMatrix(&gLightView);
    const bVector3 axes[3] = {x, y, z};
    // The axes go into the columns because points are row vectors. The light view has no
    // translation; the camera's position enters through each projection.
    for (int c = 0; c < 3; ++c) {
        gLightView.At(0, c) = axes[c].x;
        gLightView.At(1, c) = axes[c].y;
        gLightView.At(2, c) = axes[c].z;
    }
    const eView* player = eGetView(EVIEW_PLAYER1);
    const bMatrix4& inv = player->Matrices().inverseView;
    const bVector3 camera{inv.At(3, 0), inv.At(3, 1), inv.At(3, 2)};
    bVector3 lightCamera;
    eTransformVector3(&lightCamera, &gLightView, &camera);

    const int n = std::clamp(gSettings.worldShadows, 0, kCascades);
    gCascadeCount = n;
    // Clip space is 2 wide and the map 1024 texels, so one clip unit is 512 texels.
    constexpr float kTexel = float(std::min(1024, 1024)) * 0.5f;
    for (int i = 0; i < kCascades; ++i) {
        if (i >= n) {
            bIdentityMatrix(&gCascades[i]);
            gCascadeSplits[i] = 0.0f;
            continue;
        }
        // With fewer than three cascades the shortest split is dropped: at scale 1 a single
        // cascade uses 30, and two use 30 and 170.
        const float split = splits[n == 3 ? i : i + 1];
        gCascadeSplits[i] = split;
        const float scale = 1.0f / split;
        // Depth covers 200 units along the light, from 100 before the camera to 100 behind it, so
        // the camera itself sits near 0.5.
        const float nearDepth = lightCamera.z - 100.0f;
        bMatrix4 projection{};
        projection.At(0, 0) = scale;
        projection.At(1, 1) = scale;
        projection.At(2, 2) = 1.0f / 200.0f;
        projection.At(3, 3) = 1.0f;
        float t[3] = {-lightCamera.x * scale, -lightCamera.y * scale, -nearDepth / 200.0f};
        t[0] -= 1.5f * scale;
        // Rounds the translation down to whole texels, so a moving camera shifts the map by full
        // texels and shadow edges do not crawl. For example 0.003 x 512 = 1.536 becomes 1 / 512.
        for (float& v : t)
            v = std::floor(v * kTexel) / kTexel;
        projection.At(3, 0) = t[0];
        projection.At(3, 1) = t[1];
        projection.At(3, 2) = t[2];
        eMulMatrix(&gCascades[i], &gLightView, &projection);
        // The cascade's view draws its casters through the cascade matrix; distances (the
        // materials' fades) are still measured from the player's camera.
        eGetView(EVIEW_SHADOWMAP10 + i)->SetMatrices(gLightView, projection, camera);
    }
    for (int i = 0; i < 2; ++i) {
        gLookupOffsets[i] = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
        // The entry stays zero when cascade i + 1 is not in use, which also keeps its zero split
        // out of the division below.
        if (i + 1 >= n)
            continue;
        bMatrix4 inverse0 = gCascades[0];
        bInvertMatrixGeneral(&inverse0);
        const bVector4 corner{-1.0f, -1.0f, 0.0f, 1.0f};
        bVector4 world, next;
        eTransformVector4(&world, &inverse0, &corner);
        eTransformVector4(&next, &gCascades[i + 1], &world);
        const float ratio = gCascadeSplits[i] / gCascadeSplits[i + 1];
        gLookupOffsets[i] = bVector4{next.x + ratio, next.y + ratio, ratio, ratio};
    }
}

int CascadeCount()
{
    return gCascadeCount;
}

float CascadeSplit(int i)
{
    return i >= 0 && i < kCascades ? gCascadeSplits[i] : 0.0f;
}

// An index out of range gets the matrix of cascade 0; one at or above CascadeCount gets the
// identity.
const bMatrix4& CascadeMatrix(int i)
{
    return gCascades[i >= 0 && i < kCascades ? i : 0];
}

const bMatrix4& LightView()
{
    return gLightView;
}

const bVector4& LookupOffset(int i)
{
    return gLookupOffsets[i == 1 ? 1 : 0];
}

// Tests the bounding sphere of the caster's box against the cascade's x and y limits only, not its
// depth. Ask only below CascadeCount, as an unused cascade holds the identity and would compare
// world coordinates.
bool CasterInCascade(const eShadowCaster& caster, int cascade)
{
    if (cascade < 0 || cascade >= kCascades)
        return false;
    const bVector3 centre = (caster.boundsMin + caster.boundsMax) * 0.5f;
    const bVector3 half = (caster.boundsMax - caster.boundsMin) * 0.5f;
    const float radius = std::sqrt(Dot(half, half));
    const bVector3 moved = centre + gSunDirection * radius;
    const bMatrix4& m = gCascades[cascade];
    bVector3 light;
    eTransformVector3(&light, &m, &moved);
    // The radius in light space: the cascade's scale along its x axis.
    const float scale = std::sqrt(m.At(0, 0) * m.At(0, 0) + m.At(1, 0) * m.At(1, 0) + m.At(2, 0) * m.At(2, 0));
    // At split 5 the scale is 0.2, so a radius of 2 becomes 0.4, and with a bound of 1 the caster
    // is kept up to |x| = 1.4.
    const float r = radius * scale;
    return !(std::fabs(light.x) - r > gCasterBound || std::fabs(light.y) - r > gCasterBound);
}

void SetCasterBound(float bound)
{
    gCasterBound = bound;
}

// Run it after Update. All matrices are copied, with the identity for cascades not in use, and the
// shadow level is the clamped count rather than the raw setting.
void FillGlobalSources(eGlobalFrameSources* out)
{
    if (out == nullptr)
        return;
    for (int i = 0; i < kCascades; ++i)
        out->cascades[i] = gCascades[i];
    out->csm0to1 = gLookupOffsets[0];
    out->csm0to2 = gLookupOffsets[1];
    out->worldShadowLevel = gCascadeCount;
}

} // namespace ShadowCascades
