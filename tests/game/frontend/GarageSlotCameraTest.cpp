// The showroom's slot cameras from a front-end vault written in its stored 32-bit form: the camera
// table's entries (a name text slot and two camera keys each) found by slot name in any case, the
// widescreen key when that option is on, and the camera record handed to the orbit camera once.
#include "demo/DemoAttributes.h"
#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoFrontEnd.h"
#include "formats/VaultWriter.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/camera/driving/SelectCarMover.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/GarageTestSupport.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"
#include "tests/game/frontend/GarageVaultSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* kSlotCameraEntryType = "FECameraTableEntry";
constexpr uint16_t kSlotCameraEntrySize = 24;
constexpr uint32_t kVinylNormal = 0x5C0001, kVinylWide = 0x5C0002, kHoodNormal = 0x5C0003;

// The demo writes the table by the keys the showroom reads it by.
static_assert(nrtools::kSlotCameraTableKey == FECarHeaven::kCameraTableKey);
static_assert(nrtools::kSlotCameraNamesKey == FECarHeaven::kCameraNamesKey);
static_assert(nrtools::kSlotCameraReferenceKey == FECarHeaven::kCameraReferenceKey);

uint32_t CamKey(const char* name) { return Attrib::StringToKey(name); }

// The camera record of a camera collection's layout: 16 words.
std::vector<uint8_t> CameraLayout(float base)
{
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = base + float(i);
    f[6] = 370.0f; // +24: above 360, reduced by 360
    std::vector<uint8_t> bytes(sizeof f);
    std::memcpy(bytes.data(), f, sizeof f);
    const int32_t halfCycles = 3;
    std::memcpy(bytes.data() + 4, &halfCycles, 4);
    return bytes;
}

std::vector<uint8_t> SlotCameraVaultPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64,
                  {{"uint8_t", 1}, {"float", 4}, {"Attrib::RefSpec", 12}, {kSlotCameraEntryType, kSlotCameraEntrySize}});
    nrtools::VaultClass frontend;
    frontend.key = CamKey("frontend");
    frontend.collectionSlots = 8;
    frontend.definitions = {{FECarHeaven::kCameraNamesKey, CamKey(kSlotCameraEntryType), 0, kSlotCameraEntrySize, 0, 0x01},
                            {FECarHeaven::kCameraReferenceKey, CamKey("Attrib::RefSpec"), 0, 12, 0, 0}};
    w.AddClass(frontend);
    nrtools::VaultClass camera;
    camera.key = CamKey("showroom_camera");
    camera.collectionSlots = 4;
    camera.layoutSize = 64;
    camera.definitions = {{FECarHeaven::kCameraLockedKey, CamKey("uint8_t"), 0, 1, 0, 0},
                          {FECarHeaven::kCameraOrbitSpeedKey, CamKey("float"), 0, 4, 0, 0}};
    w.AddClass(camera);

    // The table: "VINYL" (normal and widescreen entries) and "HOOD" (normal only, no entry
    // collection behind its widescreen key).
    const uint32_t tableAt =
        nrtools::AddSlotCameraTableArray(w, {{"VINYL", kVinylWide, kVinylNormal}, {"HOOD", 0x5C00FF, kHoodNormal}});
    nrtools::VaultCollection fe;
    fe.key = FECarHeaven::kCameraTableKey;
    fe.classKey = frontend.key;
    fe.nodes.push_back({FECarHeaven::kCameraNamesKey, tableAt, CamKey(kSlotCameraEntryType), 0x02});
    w.AddCollection(fe);

    // Entries naming their cameras, and the cameras.
    struct Cam {
        uint32_t entry;
        const char* camera;
        float base;
        uint8_t locked;
        float speed;
    };
    const Cam cams[] = {{kVinylNormal, "cam_vinyl", 100.0f, 0, 7.5f},
                        {kVinylWide, "cam_vinyl_wide", 200.0f, 1, 2.0f},
                        {kHoodNormal, "cam_hood", 300.0f, 0, 0.0f}};
    for (const Cam& c : cams) {
        const std::vector<uint8_t> layout = CameraLayout(c.base);
        nrtools::VaultCollection cam;
        cam.key = CamKey(c.camera);
        cam.classKey = camera.key;
        cam.hasLayout = true;
        cam.layoutOffset = w.AddData(layout.data(), layout.size());
        cam.nodes.push_back({FECarHeaven::kCameraLockedKey, w.AddData(&c.locked, 1, 4), CamKey("uint8_t"), 0x00});
        cam.nodes.push_back({FECarHeaven::kCameraOrbitSpeedKey, w.AddData(&c.speed, 4, 4), CamKey("float"), 0x00});
        w.AddCollection(cam);
        const uint32_t reference[3] = {camera.key, cam.key, 0};
        nrtools::VaultCollection entry;
        entry.key = c.entry;
        entry.classKey = frontend.key;
        entry.nodes.push_back(
            {FECarHeaven::kCameraReferenceKey, w.AddData(reference, sizeof reference, 4), CamKey("Attrib::RefSpec"), 0x00});
        w.AddCollection(entry);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class GarageSlotCamera : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(SlotCameraVaultPack())) << Attrib::GetLastVaultError();
        env = std::make_unique<garagetest::Environment>();
        scene = FECarHeaven::Create();
    }
    void TearDown() override
    {
        env.reset();
        VaultFixture::TearDown();
    }
    std::unique_ptr<garagetest::Environment> env;
    FECarHeaven* scene = nullptr;
};

} // namespace

TEST_F(GarageSlotCamera, TheTableEntryOfTheSlotNameGivesItsCameraInAnyCase)
{
    scene->SetSlotCamera("vinyl");
    EXPECT_EQ(scene->GetSlotCameraKey(), kVinylNormal);
    scene->SetSlotCameraById(78); // "HOOD"
    EXPECT_EQ(scene->GetSlotCameraKey(), kHoodNormal);
    scene->SetSlotCamera("SPOILER"); // not in the table
    EXPECT_EQ(scene->GetSlotCameraKey(), 0u);
    scene->SetSlotCamera(nullptr);
    EXPECT_EQ(scene->GetSlotCameraKey(), 0u);
    scene->SetSlotCameraById(500); // no such slot
    EXPECT_EQ(scene->GetSlotCameraKey(), 0u);

    env->values.ints[GarageScreens::kValueWidescreen] = 1;
    scene->SetSlotCamera("Vinyl");
    EXPECT_EQ(scene->GetSlotCameraKey(), kVinylWide);
}

TEST_F(GarageSlotCamera, TheCameraRecordGoesToTheOrbitCameraOnce)
{
    scene->SetSlotCamera("VINYL");
    scene->Update(0.0f);
    EXPECT_EQ(scene->GetAppliedCameraKey(), kVinylNormal);
    EXPECT_FALSE(scene->IsCameraLocked());
    EXPECT_FLOAT_EQ(scene->GetYawInput(), 7.5f);
    ASSERT_NE(scene->GetCameraMover(), nullptr);
    const OrbitParams& orbit = scene->GetCameraMover()->GetOrbit();
    // Limits from +24, +28, +8, +12 (370 at +24 is reduced by 360).
    EXPECT_FLOAT_EQ(orbit.yawMin, 10.0f);
    EXPECT_FLOAT_EQ(orbit.yawMax, 107.0f);
    EXPECT_FLOAT_EQ(orbit.pitchMin, 102.0f);
    EXPECT_FLOAT_EQ(orbit.pitchMax, 103.0f);

    // Applied once: a stick input is not undone by the next frames.
    scene->OnStickAction(57, 0.25f);
    scene->Update(0.0f);
    EXPECT_FLOAT_EQ(scene->GetYawInput(), 0.25f);

    // A new mover gets the camera again; the widescreen camera is locked.
    scene->RecreateCameraMover();
    EXPECT_EQ(scene->GetAppliedCameraKey(), 0u);
    env->values.ints[GarageScreens::kValueWidescreen] = 1;
    scene->SetSlotCamera("VINYL");
    scene->Update(0.0f);
    EXPECT_EQ(scene->GetAppliedCameraKey(), kVinylWide);
    EXPECT_TRUE(scene->IsCameraLocked());
    EXPECT_FLOAT_EQ(scene->GetYawInput(), 2.0f);
    EXPECT_FLOAT_EQ(scene->GetCameraMover()->GetOrbit().pitchMin, 202.0f);
}

// The demo's front-end vault holds the vinyl screen's slot camera: the table's "VINYL" entry names
// a camera that eases the orbit camera round to the car's right side, level with a point above
// the car's middle, and holds it there (auto-orbit off).
TEST(GarageDemoSlotCamera, TheVinylSlotCameraOfTheDemoLooksAtTheCarsRightSide)
{
    {
        attribtest::OwnDatabaseScope database;
        ASSERT_TRUE(database.Load(nrtools::WriteDemoAttributesPack()));
        const std::vector<uint8_t> pack = nrtools::WriteDemoFrontEndVaultPack();
        ASSERT_TRUE(FEFrontEndVault::RegisterFrontendVault(pack.data(), pack.size()));
        garagetest::Environment env;
        FECarHeaven* scene = FECarHeaven::Create();
        ASSERT_NE(scene, nullptr);
        using S = nrtools::DemoSlotCamera;
        EXPECT_EQ(FECarHeaven::SlotCameraKeyOf("vinyl"), Attrib::StringToKey(S::kEntry));
        env.values.ints[GarageScreens::kValueWidescreen] = 1;
        EXPECT_EQ(FECarHeaven::SlotCameraKeyOf("VINYL"), Attrib::StringToKey(S::kWideEntry));
        env.values.ints[GarageScreens::kValueWidescreen] = 0;
        EXPECT_EQ(FECarHeaven::SlotCameraKeyOf("HOOD"), 0u) << "the demo frames the vinyl screen's slot only";

        scene->SetSlotCamera("VINYL");
        SelectCarCameraMover* mover = scene->GetCameraMover();
        ASSERT_NE(mover, nullptr);
        for (int frame = 0; frame < 60; ++frame) {
            scene->Update(1.0f / 60.0f);
            mover->Update(1.0f / 60.0f);
        }
        EXPECT_EQ(scene->GetAppliedCameraKey(), Attrib::StringToKey(S::kEntry));
        EXPECT_TRUE(scene->IsCameraLocked());
        EXPECT_FLOAT_EQ(scene->GetYawInput(), 0.0f);
        const OrbitParams& orbit = mover->GetOrbit();
        EXPECT_NEAR(orbit.distance, S::kDistanceMetres, 1e-4f);
        EXPECT_NEAR(orbit.pitch, S::kPitchDegrees, 1e-3f);
        EXPECT_NEAR(std::remainder(orbit.yaw - S::kYawDegrees, 360.0f), 0.0f, 1e-3f);
        EXPECT_NEAR(orbit.fieldOfView, S::kFieldOfViewDegrees, 1e-3f);
        // The eye from the point it looks at: on the -y side (the right of a car heading along +x),
        // level with it.
        float car[3] = {};
        scene->GetCarPosition(car);
        bMatrix4 view;
        bVector3 eye{};
        mover->BuildOrbitMatrix(&view, &eye);
        const bVector3 d{eye.x - car[0], eye.y - car[1], eye.z - (car[2] + S::kLookAtHeight)};
        EXPECT_NEAR(d.x, 0.0f, 0.05f);
        EXPECT_NEAR(d.y, -S::kDistanceMetres, 0.05f);
        EXPECT_NEAR(d.z, 0.0f, 0.05f);
        FECarHeaven::Destroy();
        FEFrontEndVault::UnloadFrontendVault();
    }
}
