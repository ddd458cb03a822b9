// The car's box measured from its loaded models: the body's models give the box and the pivot the
// car is placed by, the wheel models the tyre width and wheel radius; and the demo car placed on
// its resting body, drawn on the GL device from the side, stands with its tyres on the road.
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarShapes.h"
#include "demo/DemoCars.h"
#include "demo/DemoShaders.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/cars/LoadedSolidBundle.h"

#include <cstring>
#include <initializer_list>

namespace car_box_test {

using namespace host::d3d9;
using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::Models;
using carconntest::ScriptedCarPeer;

class CarBoxTest : public CarConnFixture {
protected:
    void SetUp() override
    {
        CarConnFixture::SetUp();
        // Models bound to the loaded solids, kept only when their solid is there.
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        hooks.acquireModel = [](uint32_t key) -> eModel* {
            auto* m = new eModel(key);
            if (m->GetSolid() == nullptr) {
                delete m;
                return nullptr;
            }
            Models()[m] = key;
            return m;
        };
        SetCarRenderDrawHooks(hooks);
    }
    // A solid of the given name and box (its mesh a single triangle).
    static nrtools::SolidDesc Boxed(uint32_t key, bVector3 low, bVector3 high)
    {
        nrtools::SolidDesc s;
        s.name = "BOXED";
        s.hash = key;
        const float l[3] = {low.x, low.y, low.z}, h[3] = {high.x, high.y, high.z};
        std::copy(l, l + 3, s.boundsMin);
        std::copy(h, h + 3, s.boundsMax);
        return s;
    }
    // The model keys of a part list at every level of detail.
    std::vector<uint32_t> LodKeys(int list)
    {
        std::vector<uint32_t> keys;
        for (int lod = 0; lod < 5; ++lod)
            keys.push_back(Part(0, list).GetModelNameHash(0, lod, 0));
        return keys;
    }
};

TEST_F(CarBoxTest, TheBoxAndPivotAreTheBodysModelsAndTheWheelsMeasureTheirOwn)
{
    LoadedSolidBundle bundle("CARBOX");
    std::vector<nrtools::SolidDesc> solids;
    for (uint32_t key : LodKeys(carconntest::kBodyList))
        solids.push_back(Boxed(key, {-2.3f, -0.95f, 0.0f}, {2.4f, 0.95f, 1.4f}));
    for (uint32_t key : LodKeys(carconntest::kWheelList))
        solids.push_back(Boxed(key, {-0.33f, -0.12f, -0.33f}, {0.33f, 0.12f, 0.33f}));
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);

    // Without any model the box is not known: the pivot is the body's own place, and no shadow.
    RideInfo bare = Ride(0, {});
    CarRenderInfo none(&bare);
    EXPECT_FALSE(none.BoundsKnown());
    EXPECT_EQ(none.ModelPivot().z, 0.0f);
    EXPECT_FLOAT_EQ(none.TyreWidth(0), 0.225f);
    EXPECT_FLOAT_EQ(none.WheelRadius(1), 0.32f);

    // The body (slot 7) gives the box; the wheels (95, the rear falling back to the front's model)
    // stay out of it and give the tyre width (across) and radius (half along).
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    CarRenderInfo info(&ride);
    ASSERT_TRUE(info.BoundsKnown());
    EXPECT_FLOAT_EQ(info.BoundsMin().x, -2.3f);
    EXPECT_FLOAT_EQ(info.BoundsMax().x, 2.4f);
    EXPECT_FLOAT_EQ(info.BoundsMin().z, 0.0f) << "the wheels' models reach under the body's box";
    EXPECT_FLOAT_EQ(info.BoundsMax().z, 1.4f);
    EXPECT_NEAR(info.ModelPivot().x, 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(info.ModelPivot().y, 0.0f);
    EXPECT_FLOAT_EQ(info.ModelPivot().z, 0.7f);
    for (int axle : {0, 1}) {
        EXPECT_FLOAT_EQ(info.TyreWidth(axle), 0.24f) << axle;
        EXPECT_FLOAT_EQ(info.WheelRadius(axle), 0.33f) << axle;
    }

    // The connection hands out the body's matrix less the pivot.
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 77);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{5.0f, 6.0f, 7.0f, 1.0f};
    SetBody(77, body);
    AttachAll();
    ASSERT_GE(car->State, 2);
    Frame({1});
    bMatrix4 world;
    car->GetWorldMatrix(&world);
    EXPECT_NEAR(world.v3.x, 4.95f, 1e-5f);
    EXPECT_NEAR(world.v3.z, 7.0f - 0.7f - 0.03f, 1e-5f) << "less the pivot and the 3 cm the body is lowered by";
    car->Release();
    ReleaseBodies();
}

// ---- the picture ----

constexpr UINT kSize = 200;
constexpr uint32_t kSky = 0xFF80A0E0u;
// The side view: 5 m wide, centred 1.2 m over the road under the car.
constexpr float kHalf = 2.5f, kCentreZ = 1.2f;

// Draws the demo car's body shape placed by `world` (render axes) from its left, as the demo's car
// programs draw it, orthographic, into a picture of kSize x kSize (A8R8G8B8 words, rows from the top).
std::vector<uint32_t> DrawFromTheSide(const nrtools::DemoCarType& car, const bMatrix4& world, float centreX)
{
    std::vector<uint32_t> pixels;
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
        return pixels;
    }
    const std::vector<uint8_t> vb = nrtools::DemoShaderProgram("car", "vs_main", false, 3);
    const std::vector<uint8_t> pb = nrtools::DemoShaderProgram("car", "ps_main", true, 3);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(vb.data()), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(pb.data()), &ps), D3D_OK);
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

    // Row vectors: clip = (x, y, z, 1) x world x view. The view looks along -y (from the car's
    // left): the picture's right is +x, its up +z, nearer is +y.
    const float k = 1.0f / kHalf, depth = 1.0f / 40.0f;
    const float view[4][4] = {{k, 0, 0, 0}, {0, 0, -depth, 0}, {0, k, 0, 0}, {-centreX * k, -kCentreZ * k, 0.5f, 1}};
    const bVector4* rows[4] = {&world.v0, &world.v1, &world.v2, &world.v3};
    float m[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float w[4] = {rows[r]->x, rows[r]->y, rows[r]->z, rows[r]->w};
            m[r * 4 + c] = w[0] * view[0][c] + w[1] * view[1][c] + w[2] * view[2][c] + w[3] * view[3][c];
        }
    device->SetVertexShaderConstantF(0, m, 4);
    const float light[4] = {0, 1, 0, 0}, eye[4] = {0, 0, 1000, 1};
    device->SetVertexShaderConstantF(4, light, 1);
    device->SetVertexShaderConstantF(5, eye, 1);
    const float pixelConstants[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    device->SetPixelShaderConstantF(0, pixelConstants, 2);

    const nrtools::DemoCarShape shape = nrtools::DemoCarBodyShape(car);
    const std::vector<uint8_t> vertices = nrtools::PackSolidVertices(shape.vertices);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0);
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
    pixels.resize(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y)
        std::memcpy(&pixels[y * kSize], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, kSize * 4);
    copy->UnlockRect();
    for (IUnknown* o : std::initializer_list<IUnknown*>{copy, rt, texture, declaration, vs, ps})
        o->Release();
    device->Release();
    d3d->Release();
    return pixels;
}

bool Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The player's car of the demo on its body as the simulation rests it on a flat road (its body's
// centre 0.71 m over the road at z = 0), with the demo's geometry of its body: seen from its left,
// the lowest row of tyre under each wheel is the road's row, neither above it (the car floating)
// nor more than a few centimetres under it.
TEST_F(CarBoxTest, TheDemoCarOnItsRestingBodyStandsWithItsTyresOnTheRoad)
{
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    const nrtools::DemoCarType& demo = nrtools::DemoCarTypes()[0];
    ASSERT_STREQ(demo.name, "ptn_901_tur_06");
    // The body's solids of the demo car under the names of the test's body list.
    const std::vector<nrtools::SolidDesc> geometry = nrtools::DemoCarGeometrySolids(demo);
    ASSERT_FALSE(geometry.empty());
    LoadedSolidBundle bundle("CARBOX");
    std::vector<nrtools::SolidDesc> solids;
    for (uint32_t key : LodKeys(carconntest::kBodyList)) {
        solids.push_back(geometry[0]);
        solids.back().hash = key;
        solids.back().textures.clear(); // no texture pack here: the picture samples the paint itself
    }
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);

    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 78);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    constexpr float kBodyOverRoad = 0.707f;
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{0.0f, 0.0f, kBodyOverRoad, 1.0f};
    SetBody(78, body);
    AttachAll();
    carconntest::ConnTestMover chase;
    eGetView(1)->SetCameraMover(&chase);
    Draws().clear();
    Frame({1});
    const std::vector<uint32_t> keys = LodKeys(carconntest::kBodyList);
    const carconntest::ConnDraw* drawn = nullptr;
    for (const auto& d : Draws())
        if (std::find(keys.begin(), keys.end(), d.key) != keys.end())
            drawn = &d;
    ASSERT_NE(drawn, nullptr) << "the body is not drawn";

    const std::vector<uint32_t> picture = DrawFromTheSide(demo, drawn->world, 0.0f);
    ASSERT_EQ(picture.size(), size_t(kSize) * kSize);
    // The road's surface (z = 0) lies on this row of the picture; a pixel is 2.5 cm.
    const float roadRow = (1.0f - (0.0f - kCentreZ) / kHalf) * 0.5f * kSize;
    const uint32_t tyre = nrtools::DemoCarCellColour(demo, nrtools::DemoCarCell::kTyre);
    for (const nrtools::DemoCarWheelPlace& w : nrtools::DemoCarWheelPlaces(demo)) {
        if (w.y < 0.0f)
            continue; // the far side's wheels stand behind the near ones
        const int column = int((w.x - 0.0f) / kHalf * 0.5f * kSize + 0.5f * kSize);
        int lowest = -1;
        for (int row = 0; row < int(kSize); ++row)
            if (Near(picture[size_t(row) * kSize + size_t(column)] | 0xFF000000u, tyre, 12))
                lowest = row;
        ASSERT_GE(lowest, 0) << "no tyre under the wheel at x " << w.x;
        // The tyre's lowest row is the road's row (the renderer lowers the body 3 cm; a tyre may
        // dip as far into the road).
        EXPECT_GE(float(lowest) + 1.0f, roadRow) << "the tyre at x " << w.x << " hangs over the road";
        EXPECT_LE(float(lowest), roadRow + 2.0f) << "the tyre at x " << w.x << " sinks into the road";
    }
    car->Release();
    ReleaseBodies();
}

} // namespace car_box_test
