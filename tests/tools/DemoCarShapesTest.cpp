// The demo vehicles' shapes drawn with the demo's car programs on the GL device (offscreen): seen
// from the side, a car shows its paint on the doors, glass above them and its wheels (dark tyres,
// grey rims) at the wheel places; from the front its headlights, from behind its tail lights; a
// police car from above its light bar, red on the left and blue on the right, over a white roof and
// a black bonnet; the helicopter its rotor beyond its fuselage and its glass nose. The cars are
// each a shape of their own.
#include "demo/DemoCarShapes.h"
#include "demo/DemoCars.h"
#include "demo/DemoShaders.h"

#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace host::d3d9;
namespace car_shapes_test {

using nrtools::DemoCarCell;

constexpr UINT kSize = 160;
constexpr uint32_t kBackground = 0xFF40C040u;

// An orthographic view of car space: the picture's right along `right`, its up along `up`, the
// viewer on the side of `toward`; `half` metres from the picture's centre `centre` to its edge.
struct View {
    float right[3], up[3], toward[3];
    float centre[3];
    float half;
};

struct Picture {
    std::vector<uint32_t> pixels;
    View view;
    // The pixel a car-space point lands on.
    uint32_t At(float x, float y, float z) const
    {
        const float p[3] = {x - view.centre[0], y - view.centre[1], z - view.centre[2]};
        const float sx = (p[0] * view.right[0] + p[1] * view.right[1] + p[2] * view.right[2]) / view.half;
        const float sy = (p[0] * view.up[0] + p[1] * view.up[1] + p[2] * view.up[2]) / view.half;
        const int px = int((sx + 1.0f) * 0.5f * kSize), py = int((1.0f - sy) * 0.5f * kSize);
        if (px < 0 || py < 0 || px >= int(kSize) || py >= int(kSize))
            return 0;
        return pixels[size_t(py) * kSize + size_t(px)] | 0xFF000000u;
    }
};

bool Near(uint32_t got, uint32_t want, int tolerance = 8)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Draws the car type's body shape with its paint texture through the demo's car programs, lit
// straight from the viewer (no ambient), the eye well away from the light so the highlight stays
// out of the faces that face the viewer: those show their cells' colours as they are.
Picture Draw(const nrtools::DemoCarType& car, const View& view)
{
    Picture out;
    out.view = view;
    IDirect3D9* d3d = CreateNullDirect3D(gl::GlScript({}));
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    if (device == nullptr) {
        d3d->Release();
        return out;
    }
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("car", "vs_main", false, 3);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("car", "ps_main", true, 3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
    // The solid's packed 32-byte vertex.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 8, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 12, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          {0, 16, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_SHORT4N, 0, D3DDECLUSAGE_TANGENT, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    const std::vector<uint8_t> texels = nrtools::DemoCarPaintTexels(car);
    constexpr UINT n = nrtools::kDemoCarPaintTextureSize;
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(n, n, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < n; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, &texels[size_t(y) * n * 4], n * 4);
    texture->UnlockRect(0);

    // Row vectors: clip = (x, y, z, 1) x M, the rows in c0..c3; depth 0.5 at the centre, nearer
    // towards the viewer.
    const float k = 1.0f / view.half, depth = 1.0f / 40.0f;
    float m[16];
    for (int axis = 0; axis < 3; ++axis) {
        m[axis * 4 + 0] = view.right[axis] * k;
        m[axis * 4 + 1] = view.up[axis] * k;
        m[axis * 4 + 2] = -view.toward[axis] * depth;
        m[axis * 4 + 3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        m[12 + c] = -(view.centre[0] * m[c] + view.centre[1] * m[4 + c] + view.centre[2] * m[8 + c]);
    m[14] += 0.5f;
    m[15] = 1.0f;
    device->SetVertexShaderConstantF(0, m, 4);
    const float light[4] = {view.toward[0], view.toward[1], view.toward[2], 0.0f};
    const float eye[4] = {view.up[0] * 1000.0f, view.up[1] * 1000.0f, view.up[2] * 1000.0f, 1.0f};
    device->SetVertexShaderConstantF(4, light, 1);
    device->SetVertexShaderConstantF(5, eye, 1);
    const float pixelConstants[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    device->SetPixelShaderConstantF(0, pixelConstants, 2);

    const nrtools::DemoCarShape shape = nrtools::DemoCarBodyShape(car);
    const std::vector<uint8_t> vertices = nrtools::PackSolidVertices(shape.vertices);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetTexture(0, texture);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(shape.vertices.size()),
                                             UINT(shape.indices.size() / 3), shape.indices.data(), D3DFMT_INDEX16,
                                             vertices.data(), 32),
              D3D_OK);
    device->EndScene();

    IDirect3DSurface9* rt = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &rt);
    IDirect3DSurface9* copy = nullptr;
    device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    device->GetRenderTargetData(rt, copy);
    copy->LockRect(&lr, nullptr, 0);
    out.pixels.resize(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y)
        std::memcpy(&out.pixels[y * kSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, kSize * 4);
    copy->UnlockRect();
    EXPECT_EQ(NullControl(device)->ValidationErrors(), 0u) << NullControl(device)->LastValidationMessage();
    EXPECT_EQ(gl::GlSkippedDraws(), 0u) << gl::GlLastSkipReason();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, texture, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
    return out;
}

// From the car's left (+y), from its front (+x), from behind (-x) and from above (+z).
View Side(float half) { return {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0.8f}, half}; }
View Front() { return {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0.8f}, 1.4f}; }
View Back() { return {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 0.8f}, 1.4f}; }
View Top(float half) { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, half}; }

struct Probe {
    const char* what;
    float x, y, z;
    DemoCarCell cell; // kCount: the background
    int tolerance = 8; // a face that leans away from the viewer catches some of the highlight
};

void ExpectProbes(const nrtools::DemoCarType& car, const Picture& picture, const std::vector<Probe>& probes,
                  const char* view)
{
    for (const Probe& p : probes) {
        const uint32_t want = p.cell == DemoCarCell::kCount ? kBackground : nrtools::DemoCarCellColour(car, p.cell);
        const uint32_t got = picture.At(p.x, p.y, p.z);
        EXPECT_TRUE(Near(got, want, p.tolerance)) << car.name << " from " << view << ", " << p.what << ": got " << std::hex << got
                                     << ", want " << want;
    }
}

bool HaveGl()
{
    std::string why;
    return gl::GlAvailable(&why);
}

TEST(DemoCarShapes, ACarShowsItsPaintGlassWheelsAndLights)
{
    if (!HaveGl())
        GTEST_SKIP() << "no OpenGL context here";
    for (const nrtools::DemoCarType* car : nrtools::DemoRacingCars()) {
        const float L = car->halfExtents[2], W = car->halfExtents[0];
        const std::vector<nrtools::DemoCarWheelPlace> wheels = nrtools::DemoCarWheelPlaces(*car);
        ASSERT_EQ(wheels.size(), 4u);
        const float r = wheels[0].radius;
        const float lights = nrtools::DemoCarBeltHeight(*car) - 0.17f;
        std::vector<Probe> side = {
            {"the door", 0.0f, W, 0.45f, DemoCarCell::kPaint},
            {"the side window", -0.1f * L, W, 0.9f, DemoCarCell::kGlass, 24},
            {"under the sill between the wheels", 0.0f, W, 0.08f, DemoCarCell::kCount},
            {"above the roof", 0.0f, W, 1.8f, DemoCarCell::kCount},
        };
        for (const nrtools::DemoCarWheelPlace& w : wheels)
            if (w.y > 0) {
                side.push_back({"a wheel's hub", w.x, W, r, DemoCarCell::kRim});
                side.push_back({"a wheel's tyre", w.x, W, 0.1f * r, DemoCarCell::kTyre});
                side.push_back({"a wheel's tyre wall", w.x + 0.85f * r, W, r, DemoCarCell::kTyre});
            }
        ExpectProbes(*car, Draw(*car, Side(L + 0.4f)), side, "the side");
        ExpectProbes(*car,
                     Draw(*car, Front()),
                     {{"the left headlight", 0, 0.65f * W, lights, DemoCarCell::kHeadlight},
                      {"the right headlight", 0, -0.65f * W, lights, DemoCarCell::kHeadlight},
                      {"beside the car", 0, 1.3f, 0.5f, DemoCarCell::kCount}},
                     "the front");
        ExpectProbes(*car,
                     Draw(*car, Back()),
                     {{"the left tail light", 0, 0.66f * W, lights, DemoCarCell::kTaillight},
                      {"the right tail light", 0, -0.66f * W, lights, DemoCarCell::kTaillight},
                      {"the boot between them", 0, 0.0f, lights, DemoCarCell::kPaint}},
                     "behind");
    }
}

TEST(DemoCarShapes, TheCarsAreShapesOfTheirOwnAndThePoliceCarCarriesItsLightBar)
{
    if (!HaveGl())
        GTEST_SKIP() << "no OpenGL context here";
    // Seen from the side, no two classes of car show the same outline.
    std::vector<std::vector<bool>> outlines;
    std::vector<std::string> names;
    for (const char* name : {"kto_rx7_fd_99", "frd_mst_gt_05", "lmb_mrc_lp_06", "default", nrtools::kDemoPatrolCopCar}) {
        const nrtools::DemoCarType& car = nrtools::DemoCarTypeNamed(name);
        const Picture p = Draw(car, Side(2.8f));
        std::vector<bool> outline(p.pixels.size());
        for (size_t i = 0; i < p.pixels.size(); ++i)
            outline[i] = !Near(p.pixels[i] | 0xFF000000u, kBackground, 2);
        outlines.push_back(outline);
        names.push_back(name);
    }
    for (size_t a = 0; a < outlines.size(); ++a)
        for (size_t b = a + 1; b < outlines.size(); ++b) {
            size_t differ = 0;
            for (size_t i = 0; i < outlines[a].size(); ++i)
                differ += outlines[a][i] != outlines[b][i] ? 1 : 0;
            EXPECT_GT(differ, size_t(kSize * kSize / 100)) << names[a] << " and " << names[b] << " look alike";
        }

    const nrtools::DemoCarType& cop = nrtools::DemoCarTypeNamed(nrtools::kDemoPatrolCopCar);
    const float L = cop.halfExtents[2];
    const Picture top = Draw(cop, Top(L + 0.3f));
    // The bar's middle lies across the roof, a little ahead of the roof's middle: find it along
    // the car's centre line as the first red from the front.
    float barX = -100.0f;
    for (float x = L; x > -L; x -= 0.02f)
        if (Near(top.At(x, 0.3f, 0), nrtools::DemoCarCellColour(cop, DemoCarCell::kBarRed))) {
            barX = x - 0.05f;
            break;
        }
    ASSERT_GT(barX, -L) << "no red light bar on the police car's roof";
    ExpectProbes(cop, top,
                 {{"the bar's left half", barX, 0.3f, 0, DemoCarCell::kBarRed},
                  {"the bar's right half", barX, -0.3f, 0, DemoCarCell::kBarBlue},
                  {"the roof behind the bar", barX - 0.4f, 0.0f, 0, DemoCarCell::kPaint},
                  {"the bonnet", 0.8f * L, 0.0f, 0, DemoCarCell::kSecondPaint},
                  {"the boot", -0.85f * L, 0.0f, 0, DemoCarCell::kSecondPaint}},
                 "above");
    EXPECT_TRUE(Near(nrtools::DemoCarCellColour(cop, DemoCarCell::kPaint), 0xFFF4F4F4u));
    EXPECT_TRUE(Near(nrtools::DemoCarCellColour(cop, DemoCarCell::kSecondPaint), 0xFF101014u));

    // No racing car carries the bar.
    const nrtools::DemoCarType& racer = nrtools::DemoCarTypeNamed("nsn_z33_nis_05");
    const Picture racerTop = Draw(racer, Top(L + 0.3f));
    for (size_t i = 0; i < racerTop.pixels.size(); ++i) {
        ASSERT_FALSE(Near(racerTop.pixels[i] | 0xFF000000u, nrtools::DemoCarCellColour(racer, DemoCarCell::kBarRed), 30));
        ASSERT_FALSE(Near(racerTop.pixels[i] | 0xFF000000u, nrtools::DemoCarCellColour(racer, DemoCarCell::kBarBlue), 30));
    }
}

TEST(DemoCarShapes, TheHelicopterShowsItsRotorBeyondItsFuselageAndItsGlassNose)
{
    if (!HaveGl())
        GTEST_SKIP() << "no OpenGL context here";
    const nrtools::DemoCarType& heli = nrtools::DemoCarTypeNamed(nrtools::kDemoCopHelicopter);
    ASSERT_TRUE(nrtools::DemoCarIsHelicopter(heli));
    EXPECT_TRUE(nrtools::DemoCarWheelPlaces(heli).empty());
    ExpectProbes(heli, Draw(heli, Top(6.0f)),
                 {{"a blade ahead on the left", 0.425f + 3.0f, 3.0f, 0, DemoCarCell::kTrim},
                  {"a blade ahead on the right", 0.425f + 3.0f, -3.0f, 0, DemoCarCell::kTrim},
                  {"a blade behind on the left", 0.425f - 3.0f, 3.0f, 0, DemoCarCell::kTrim},
                  {"the tail boom", -4.0f, 0.0f, 0, DemoCarCell::kPaint},
                  {"beyond the nose", 4.5f, 0.0f, 0, DemoCarCell::kCount},
                  {"beside the cabin, between the blades", 0.425f, 3.0f, 0, DemoCarCell::kCount}},
                 "above");
    ExpectProbes(heli, Draw(heli, Side(6.0f)),
                 {{"the cabin's window", 1.0f, 1.0f, 1.9f, DemoCarCell::kGlass, 24},
                  {"the belly", 1.0f, 1.0f, 0.9f, DemoCarCell::kSecondPaint},
                  {"the fin", -5.1f, 0.0f, 2.6f, DemoCarCell::kSecondPaint},
                  {"under the boom", -3.0f, 0.0f, 1.0f, DemoCarCell::kCount}},
                 "the side");
}

} // namespace car_shapes_test
