// Photo mode: the garage starts it on the car on show, the in-game presets cycle both ways while the
// garage cannot cycle them, the zoom stops at the ends of the kind's range (once per excursion),
// releasing the controls stops the rotate sound, and a picture taken while logged in is written as
// a JPEG file that decodes back to the frame, then offered for upload; logged out, the login flow
// runs and its failure shows the message.
#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoFrontEnd.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/camera/driving/SelectCarMover.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/MoxManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEPhotoModeStateManager.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/PhotoModePhoto.h"
#include "game/input/ActionQueue.h"
#include "game/input/GameDevice.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "host/InputDevices.h"
#include "game/online/ConnectionSys.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/render/device/views/eJpegCodec.h"
#include "host/d3d9/NullDevice.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/frontend/FrameworkTestSupport.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include "game/render/device/views/eViewFocusSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kPhotoCar = 917;
constexpr uint32_t kPhotoWidth = 48;
constexpr uint32_t kPhotoHeight = 32;

class LoggedInOnline : public garagetest::Online {
public:
    bool IsOnlineLoggedIn() override { return loggedIn; }
    bool loggedIn = true;
};

// A smooth gradient frame (JPEG keeps it within a few levels).
bool PhotoGradientFrame(std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height)
{
    *width = kPhotoWidth;
    *height = kPhotoHeight;
    rgb->resize(size_t(kPhotoWidth) * kPhotoHeight * 3);
    for (uint32_t y = 0; y < kPhotoHeight; ++y)
        for (uint32_t x = 0; x < kPhotoWidth; ++x) {
            uint8_t* p = rgb->data() + (size_t(y) * kPhotoWidth + x) * 3;
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 7);
            p[2] = 128;
        }
    return true;
}

bool PhotoNoFrame(std::vector<uint8_t>*, uint32_t*, uint32_t*) { return false; }

// The renderer's device (the null one, which keeps pixels) and its main render target, whose
// picture the frame's composition captures.
class PhotoScreen {
public:
    PhotoScreen()
    {
        d3d = host::d3d9::CreateNullDirect3D(host::d3d9::DefaultNullScript());
        host::d3d9::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 48;
        pp.BackBufferFormat = host::d3d9::D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = host::d3d9::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        if (d3d == nullptr || d3d->CreateDevice(0, host::d3d9::D3DDEVTYPE_HAL, nullptr,
                                                host::d3d9::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != 0)
            return;
        if (device->CreateRenderTarget(64, 48, host::d3d9::D3DFMT_X8R8G8B8, host::d3d9::D3DMULTISAMPLE_NONE, 0, 1,
                                       &main) != 0)
            return;
        previousDevice = gD3DDevice;
        previousMain = gRenderTargets[0].surface;
        gD3DDevice = device;
        gRenderTargets[0].surface = main;
    }
    ~PhotoScreen()
    {
        eCancelScreenCapture();
        if (main != nullptr) {
            gRenderTargets[0].surface = previousMain;
            gD3DDevice = previousDevice;
            main->Release();
        }
        if (device != nullptr)
            device->Release();
        if (d3d != nullptr)
            d3d->Release();
    }
    PhotoScreen(const PhotoScreen&) = delete;
    PhotoScreen& operator=(const PhotoScreen&) = delete;
    bool Ready() const { return main != nullptr; }
    // The whole picture one colour (R, G, B).
    void Show(uint8_t r, uint8_t g, uint8_t b)
    {
        host::d3d9::D3DLOCKED_RECT locked{};
        ASSERT_EQ(main->LockRect(&locked, nullptr, 0), 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
        main->UnlockRect();
    }

    host::d3d9::IDirect3D9* d3d = nullptr;
    host::d3d9::IDirect3DDevice9* device = nullptr;
    host::d3d9::IDirect3DSurface9* main = nullptr;
    host::d3d9::IDirect3DDevice9* previousDevice = nullptr;
    host::d3d9::IDirect3DSurface9* previousMain = nullptr;
};

// The online service's connection while it lives: a client that never answers by itself.
class PhotoLoginClient final : public IOnlineConnectionClient {
public:
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return 0; }
    void Connect(int32_t, const char*, const char*) override { ++connects; }
    void Disconnect(int32_t, const char*) override {}
    void Continue() override {}
    int connects = 0;
};
class PhotoLoginService {
public:
    PhotoLoginService() { ConnectionSys::Create(&client); }
    ~PhotoLoginService() { ConnectionSys::Destroy(); }
    PhotoLoginService(const PhotoLoginService&) = delete;
    PhotoLoginService& operator=(const PhotoLoginService&) = delete;
    PhotoLoginClient client;
};

std::vector<uint32_t> gPhotoSounds;
void RecordPhotoSound(uint32_t key) { gPhotoSounds.push_back(key); }

class GaragePhotoMode : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::RegisterGarageScreens();
        env = std::make_unique<garagetest::Environment>();
        previousOnline = Seam<IOnline>::Install(&online);
        env->AddCareerCar(kPhotoCar, 0xCA917, garagetest::CarInfo{"mako", 2, 5000, 0});
        env->values.ints[GarageScreens::kValueCurrentCar] = kPhotoCar;
        FECarHeaven::Create();
        env->render.FinishLoads();
        char folder[] = "/tmp/nr-photo-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        documents = folder;
        const char* old = std::getenv("NIGHTRUN_DOCUMENTS");
        hadDocuments = old != nullptr;
        if (hadDocuments)
            oldDocuments = old;
        setenv("NIGHTRUN_DOCUMENTS", documents.c_str(), 1);
        previousGrabber = Photo::SetGrabber(&PhotoGradientFrame);
        // The recording stand-in, not the online service's uploader the program installs.
        previousUploader = Photo::SetUploader(nullptr);
        GetPhoto().Reset();
        Photo::UploadLog().clear();
        gPhotoSounds.clear();
        // The front end's services installed the sound system's player once for the process: it is
        // put back for the tests after this one.
        previousPlayer = FEUISoundTable::SetPlayer(&RecordPhotoSound);
    }
    void TearDown() override
    {
        FEUISoundTable::SetPlayer(previousPlayer);
        FEManager::Destroy();
        Photo::SetGrabber(previousGrabber);
        Photo::SetUploader(previousUploader);
        GetPhoto().Reset();
        Seam<IOnline>::Install(previousOnline);
        env.reset();
        if (hadDocuments)
            setenv("NIGHTRUN_DOCUMENTS", oldDocuments.c_str(), 1);
        else
            unsetenv("NIGHTRUN_DOCUMENTS");
        for (int n = 1; n < 10; ++n)
            std::remove(Photo::PhotoPath(documents, n).c_str());
        rmdir((documents + "/Photos").c_str());
        rmdir(documents.c_str());
        FrameworkFixture::TearDown();
    }
    FEManager& Root() { return FEManager::GetOrCreate(); }

    // Photo mode as the root's child (in game, kind 0) or from the garage (kind 1).
    FE::FEPhotoModeStateManager* OpenInGame(int32_t car)
    {
        Root().PushChildManager(FE::CreatePhotoModeStateManager(FE::FEPhotoModeStateManager::kInGame, car), 0);
        Frames(Root(), 4);
        return Ready();
    }
    FE::FEPhotoModeStateManager* OpenFromGarage()
    {
        garage = new FECarsStateManager(0);
        Root().PushChildManager(garage, 0);
        Frames(Root(), 8);
        EXPECT_TRUE(garage->IsMenuReady());
        garage->OnPadRTrigger();
        Frames(Root(), 12);
        return Ready();
    }
    FE::FEPhotoModeStateManager* Ready()
    {
        FE::FEPhotoModeStateManager* photo = FE::FEPhotoModeStateManager::Get();
        if (photo != nullptr && photo->GetState() == FE::FEPhotoModeStateManager::kStateCamera)
            photo->OnEnterComplete();
        return photo;
    }
    void Pad(FE::FEPhotoModeStateManager* photo, ActionID action, float value)
    {
        ActionQueue* pad = photo->PadQueue(0);
        ASSERT_NE(pad, nullptr);
        ASSERT_TRUE(pad->QueueAction(QueuedAction{action, 0, value}));
        photo->Update();
    }
    // The global sound table with the rotate sounds (sound ids 501, 502).
    void LoadRotateSounds()
    {
        nrtools::UISoundTableSpec global;
        global.sounds[bStringHash("ROTATE_START")] = 501;
        global.sounds[bStringHash("ROTATE_STOP")] = 502;
        const std::vector<uint8_t> image = nrtools::WriteUISoundTables({global});
        ASSERT_EQ(FEUISoundTable::LoadTables(image.data(), image.size()), FEUISoundTable::LoadResult::Ok);
    }
    size_t Played(uint32_t soundId) const
    {
        size_t n = 0;
        for (uint32_t id : gPhotoSounds)
            n += id == soundId ? 1 : 0;
        return n;
    }

    std::unique_ptr<garagetest::Environment> env;
    LoggedInOnline online;
    FECarsStateManager* garage = nullptr;
    std::string documents;
    std::string oldDocuments;
    bool hadDocuments = false;
    Photo::Grabber previousGrabber = nullptr;
    Photo::Uploader previousUploader = nullptr;
    FEUISoundTable::Player previousPlayer = nullptr;
    IOnline* previousOnline = nullptr;
};

} // namespace

TEST_F(GaragePhotoMode, TheGarageStartsItOnTheCarOnShowAndCannotCyclePresets)
{
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(garage->GetState(), FECarsStateManager::kStatePhotoMode);
    EXPECT_EQ(photo->Kind(), FE::FEPhotoModeStateManager::kGarage);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    EXPECT_EQ(photo->CarHandle(), FECarHeaven::Get()->GetShownCarHandle());
    EXPECT_FALSE(photo->CarSearchRaised());
    EXPECT_EQ(photo->Mover(), FECarHeaven::Get()->GetCameraMover());
    size_t hidden = 0;
    for (const std::string& call : movie.calls)
        hidden += call.find("HideCycleCameraCallout(") != std::string::npos ? 1 : 0;
    EXPECT_GE(hidden, 1u);
    EXPECT_EQ(FEGetFrontEndModeValue(), 1);
    photo->OnPadButton1();
    photo->OnPadButton0();
    EXPECT_EQ(photo->PresetIndex(), 0);

    // Only photo mode's screen is up while it runs: the garage's panel and tree menu have left.
    EXPECT_EQ(FEScreenManager::Get().Depth(), 1);
    EXPECT_NE(FEScreenManager::Get().FindScreen(75), nullptr);

    photo->OnPadBack();
    Frames(Root(), 8);
    EXPECT_EQ(FE::FEPhotoModeStateManager::Get(), nullptr);
    EXPECT_EQ(FEGetFrontEndModeValue(), 0);
    EXPECT_FALSE(FECarHeaven::Get()->IsCameraLocked());
    // Back in the garage: its panel and tree menu once each, nothing left over from before.
    EXPECT_EQ(FEScreenManager::Get().Depth(), 2);
    ASSERT_NE(FEScreenManager::Get().At(0), nullptr);
    EXPECT_EQ(FEScreenManager::Get().At(0)->GetId(), GarageScreens::kPanelScreen);
    EXPECT_NE(FEScreenManager::Get().FindScreen(GarageScreens::kTreeScreen), nullptr);
}

// The demo's front-end vault gives photo mode from the garage its default preset: the showroom's
// orbit camera eases to it and then stands 7 m from the car, within the garage's zoom range, a
// little above the car on its -x side, looking at it (without a preset it stayed at the car).
TEST_F(GaragePhotoMode, FromTheGarageTheDemoPresetStandsTheCameraOutsideTheCarWithinTheZoomRange)
{
    attribtest::OwnDatabaseScope database;
    ASSERT_TRUE(database.Load(nrtools::WriteDemoAttributesPack()));
    const std::vector<uint8_t> pack = nrtools::WriteDemoFrontEndVaultPack();
    ASSERT_TRUE(FEFrontEndVault::RegisterFrontendVault(pack.data(), pack.size()));
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    SelectCarCameraMover* mover = photo->Mover();
    ASSERT_NE(mover, nullptr);
    for (int frame = 0; frame < 60; ++frame) {
        photo->Update();
        mover->Update(1.0f / 60.0f);
    }
    using P = nrtools::DemoPhotoModePreset;
    const OrbitParams& orbit = mover->GetOrbit();
    EXPECT_NEAR(orbit.distance, P::kDistanceMetres, 1e-4f);
    EXPECT_GE(orbit.distance, photo->Zoom().Get().minimum);
    EXPECT_LE(orbit.distance, photo->Zoom().Get().maximum);
    EXPECT_NEAR(orbit.pitch, P::kPitchDegrees, 1e-3f);
    EXPECT_NEAR(orbit.yaw, P::kYawDegrees, 1e-3f);
    EXPECT_NEAR(orbit.fieldOfView, P::kFieldOfViewDegrees, 1e-3f);
    float car[3] = {};
    FECarHeaven::Get()->GetCarPosition(car);
    bMatrix4 view;
    bVector3 eye{};
    mover->BuildOrbitMatrix(&view, &eye);
    const bVector3 lookAt{car[0], car[1], car[2] + P::kLookAtHeight};
    const bVector3 d{eye.x - lookAt.x, eye.y - lookAt.y, eye.z - lookAt.z};
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), P::kDistanceMetres, 1e-3f);
    EXPECT_LT(d.x, -6.5f) << "on the car's -x side";
    EXPECT_NEAR(d.y, 0.0f, 0.05f);
    EXPECT_GT(d.z, 0.5f) << "above the car";
    EXPECT_LT(d.z, 1.5f);
    photo->OnPadBack();
    Frames(Root(), 8);
    FEFrontEndVault::UnloadFrontendVault();
}

TEST_F(GaragePhotoMode, InGamePresetsCycleBothWaysOverSixPresets)
{
    FE::FEPhotoModeStateManager* photo = OpenInGame(kPhotoCar);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->CarHandle(), kPhotoCar);
    // Car slots of the presets 1..5: body, rear bumper, hood, front and rear wheels.
    EXPECT_EQ(FE::FEPhotoModeStateManager::kPresetSlots[3], 78);
    const int forward[] = {1, 2, 3, 4, 5, 0};
    for (int expected : forward) {
        photo->OnPadButton1();
        EXPECT_EQ(photo->PresetIndex(), expected);
    }
    photo->OnPadButton0();
    EXPECT_EQ(photo->PresetIndex(), 5);
    // The preset buttons arrive through the pad queue as well.
    Pad(photo, FRONTENDACTION_BUTTON1, 1.0f);
    EXPECT_EQ(photo->PresetIndex(), 0);
    // The default preset's key depends on the kind and the widescreen value.
    env->values.ints[GarageScreens::kValueWidescreen] = 0;
    const uint32_t narrow = photo->PresetKeyOf(0);
    env->values.ints[GarageScreens::kValueWidescreen] = 1;
    EXPECT_NE(photo->PresetKeyOf(0), narrow);
    EXPECT_EQ(photo->PresetKeyOf(6), 0u);
}

TEST_F(GaragePhotoMode, ZoomStopsAtTheEndsOfTheRangeOncePerExcursion)
{
    EXPECT_FLOAT_EQ(PhotoModeZoom::LimitsOf(0).minimum, 2.0f);
    EXPECT_FLOAT_EQ(PhotoModeZoom::LimitsOf(0).maximum, 20.0f);
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    SelectCarCameraMover* mover = photo->Mover();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(photo->Zoom().Get().minimum, 5.0f);
    EXPECT_FLOAT_EQ(photo->Zoom().Get().maximum, 10.0f);
    const bVector3 none{0.0f, 0.0f, 0.0f};

    // Inside the range the left trigger zooms out.
    mover->SetOrbit(bVector3{10.0f, 0.0f, 7.0f}, 0.0f, 40.0f, none);
    Pad(photo, FRONTENDACTION_LTRIGGER, 1.0f);
    EXPECT_TRUE(photo->ZoomOutSoundRunning());
    mover->Update(0.5f);
    EXPECT_GT(mover->GetOrbit().distance, 7.0f);

    // At the far end it does not.
    mover->SetOrbit(bVector3{10.0f, 0.0f, 10.0f}, 0.0f, 40.0f, none);
    mover->SetZoomRate(0.0f, true);
    Pad(photo, FRONTENDACTION_LTRIGGER, 1.0f);
    mover->Update(0.5f);
    EXPECT_FLOAT_EQ(mover->GetOrbit().distance, 10.0f);
    // The right trigger zooms in from there.
    Pad(photo, FRONTENDACTION_RTRIGGER, 1.0f);
    EXPECT_TRUE(photo->ZoomInSoundRunning());
    mover->Update(0.5f);
    EXPECT_LT(mover->GetOrbit().distance, 10.0f);

    // Past an end the zoom is stopped once, and once more only after coming back in.
    const int stops = photo->ZoomStops();
    mover->SetOrbit(bVector3{10.0f, 0.0f, 10.5f}, 0.0f, 40.0f, none);
    photo->Update();
    photo->Update();
    EXPECT_EQ(photo->ZoomStops(), stops + 1);
    EXPECT_FALSE(photo->ZoomInSoundRunning());
    mover->SetOrbit(bVector3{10.0f, 0.0f, 7.0f}, 0.0f, 40.0f, none);
    photo->Update();
    mover->SetOrbit(bVector3{10.0f, 0.0f, 4.5f}, 0.0f, 40.0f, none);
    photo->Update();
    EXPECT_EQ(photo->ZoomStops(), stops + 2);
}

TEST_F(GaragePhotoMode, ReleasingTheControlsStopsTheRotateSound)
{
    LoadRotateSounds();
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    Pad(photo, FRONTENDACTION_RLEFT, 0.8f);
    EXPECT_FLOAT_EQ(photo->HorizontalSpeed(), 0.8f);
    EXPECT_TRUE(photo->RotateSoundRunning());
    EXPECT_TRUE(photo->CameraMoved());
    EXPECT_EQ(Played(501), 1u);
    Pad(photo, FRONTENDACTION_UP, 0.5f);
    EXPECT_FLOAT_EQ(photo->VerticalSpeed(), 0.5f);
    EXPECT_EQ(Played(501), 1u); // already running
    Pad(photo, FRONTENDACTION_RLEFT, 0.0f);
    Pad(photo, FRONTENDACTION_UP, 0.0f);
    EXPECT_FLOAT_EQ(photo->HorizontalSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(photo->VerticalSpeed(), 0.0f);
    EXPECT_FALSE(photo->RotateSoundRunning());
    EXPECT_EQ(Played(502), 1u);
    Pad(photo, FRONTENDACTION_RRIGHT, 0.4f);
    EXPECT_FLOAT_EQ(photo->HorizontalSpeed(), -0.4f);
    FEUISoundTable::ClearTables();
}

TEST_F(GaragePhotoMode, APictureIsWrittenAsAJpegFileAndOfferedForUpload)
{
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    Frames(Root(), 6);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateAskUpload);
    ASSERT_TRUE(GetPhoto().HasPicture());
    const std::string file = GetPhoto().LastFile();
    EXPECT_EQ(file, Photo::PhotoPath(documents, 1));
    EXPECT_EQ(GetPhoto().LastCarHandle(), photo->CarHandle());

    // The file is a whole JPEG image of the frame.
    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<uint8_t> bytes;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in))
        bytes.push_back(uint8_t(c));
    std::fclose(in);
    EXPECT_EQ(bytes, GetPhoto().Jpeg());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(eDecodeJpeg(bytes.data(), bytes.size(), &w, &h, &rgb));
    EXPECT_EQ(w, kPhotoWidth);
    EXPECT_EQ(h, kPhotoHeight);
    std::vector<uint8_t> frame;
    PhotoGradientFrame(&frame, &w, &h);
    int worst = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        worst = std::max(worst, std::abs(int(frame[i]) - int(rgb[i])));
    EXPECT_LE(worst, 12);
    // A second opinion from the system's file-type tool when it is there.
    if (access("/usr/bin/file", X_OK) == 0) {
        const std::string command = "/usr/bin/file -b '" + file + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char kind[256] = {};
        const size_t got = std::fread(kind, 1, sizeof kind - 1, pipe);
        pclose(pipe);
        EXPECT_NE(std::string(kind, got).find("JPEG image data"), std::string::npos) << kind;
    }

    // Yes: the picture goes to the upload, which reports back.
    ASSERT_TRUE(FEDialogAnswer(1));
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateUploading);
    ASSERT_EQ(Photo::UploadLog().size(), 1u);
    EXPECT_EQ(Photo::UploadLog()[0], "upload 1.0 30000 ms " + std::to_string(bytes.size()) + " bytes");
    GetPhoto().OnUploadDone();
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateUploaded);
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    EXPECT_NE(FEScreenManager::Get().FindScreen(FE::PhotoModeScreen::kScreenId), nullptr);

    // A second picture never replaces the first file.
    photo->OnPadAccept();
    Frames(Root(), 6);
    EXPECT_EQ(GetPhoto().LastFile(), Photo::PhotoPath(documents, 2));
}

TEST_F(GaragePhotoMode, NoFrameShowsTheFailureAndBackReturnsToTheCamera)
{
    Photo::SetGrabber(&PhotoNoFrame);
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateFailed);
    EXPECT_FALSE(GetPhoto().HasPicture());
    EXPECT_TRUE(GetPhoto().LastFile().empty());
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    // -104 from the online service is never passed on.
    GetPhoto().OnResult(Photo::kDropped);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
}

TEST_F(GaragePhotoMode, AcceptWhileLoggedOutRunsTheLoginAndItsFailureShowsTheMessage)
{
    online.loggedIn = false;
    PhotoLoginService service;
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateLogin);
    ASSERT_NE(photo->GetChild(), nullptr);
    photo->GetChild()->ExitToParent(1);
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateNotLoggedIn);
    EXPECT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_FALSE(GetPhoto().HasPicture());
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
}

// A player who was not logged in logs in from photo mode: once the login flow has ended logged in,
// the photo is taken (the JPEG written) and offered for upload, with no message in between.
TEST_F(GaragePhotoMode, ALoginFromPhotoModeGoesOnToTakeThePhoto)
{
    online.loggedIn = false;
    PhotoLoginService service;
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateLogin);
    ASSERT_NE(photo->GetChild(), nullptr);
    Frames(Root(), 4);
    EXPECT_EQ(service.client.connects, 1);
    EXPECT_FALSE(GetPhoto().HasPicture()) << "no photo before the login";
    online.loggedIn = true;
    photo->GetChild()->ExitToParent(0);
    Frames(Root(), 8);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateAskUpload);
    ASSERT_TRUE(GetPhoto().HasPicture());
    EXPECT_EQ(GetPhoto().LastFile(), Photo::PhotoPath(documents, 1));
    std::FILE* in = std::fopen(Photo::PhotoPath(documents, 1).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const int first = std::fgetc(in), second = std::fgetc(in);
    std::fclose(in);
    EXPECT_EQ(first, 0xFF);
    EXPECT_EQ(second, 0xD8);
    ASSERT_TRUE(FEDialogAnswer(0)); // no upload: back to the camera
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
}

TEST_F(GaragePhotoMode, OfflineAcceptSaysOnceWhyAndReturnsToTheCamera)
{
    online.loggedIn = false;
    ASSERT_EQ(ConnectionSys::Get(), nullptr);
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    EXPECT_EQ(photo->GetChild(), nullptr) << "no login flow without a service to log in to";
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateNotLoggedIn);
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    EXPECT_EQ(FEDialogScreenActive(), nullptr) << "one dialog, answered once";
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    EXPECT_FALSE(GetPhoto().HasPicture());
}

TEST_F(GaragePhotoMode, ALoginThatSaidWhyItFailedReturnsWithoutASecondMessage)
{
    online.loggedIn = false;
    PhotoLoginService service;
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    ASSERT_NE(photo->GetChild(), nullptr);
    Frames(Root(), 4);
    EXPECT_EQ(service.client.connects, 1);
    ConnectionSys::Get()->OnConnectFailed(-250); // the login flow shows this reason
    Frames(Root(), 4);
    ASSERT_NE(GetConnectionReason(), 0);
    ConnectionSys::Get()->Continue(); // the player answered it: the reason is cleared
    EXPECT_EQ(GetConnectionReason(), 0);
    photo->GetChild()->ExitToParent(1);
    Frames(Root(), 8);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    EXPECT_EQ(FEDialogScreenActive(), nullptr) << "no dialog left up and none stacked on it";
}

TEST_F(GaragePhotoMode, AFailedUploadAndAFullStoreShowTheirStatesAndYesReplacesTheOldest)
{
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    photo->OnPadAccept();
    Frames(Root(), 6);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateAskUpload);
    ASSERT_TRUE(FEDialogAnswer(1));
    Frames(Root(), 4);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateUploading);
    // The store is full: the question again, and yes replaces the oldest photo.
    GetPhoto().OnStorageFull();
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateAskUpload);
    ASSERT_TRUE(FEDialogAnswer(1));
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateUploading);
    ASSERT_EQ(Photo::UploadLog().size(), 2u);
    EXPECT_EQ(Photo::UploadLog()[1], "replace oldest");
    // The replacement fails: the failure's message, then back to the camera.
    GetPhoto().OnUploadFailed();
    Frames(Root(), 4);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateFailed);
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    EXPECT_FALSE(GetPhoto().HasPicture());
    // An answer that comes when nothing is being uploaded changes nothing.
    GetPhoto().OnStorageFull();
    GetPhoto().OnUploadFailed();
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
}

TEST_F(GaragePhotoMode, ThePauseMenusHookMakesInGamePhotoModeThatFindsItsCar)
{
    ASSERT_NE(FEGetFlowHooks().createPhotoMode, nullptr);
    env->values.ints[3014] = 1; // in a race: the current car
    env->values.ints[GarageScreens::kValueCurrentCar] = 42;
    FEStateManager* made = FEGetFlowHooks().createPhotoMode(0, -1);
    auto* photo = dynamic_cast<FE::FEPhotoModeStateManager*>(made);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Kind(), FE::FEPhotoModeStateManager::kInGame);
    EXPECT_EQ(photo->CarHandle(), 42);
    EXPECT_FALSE(photo->CarSearchRaised());
    EXPECT_EQ(photo->PadCount(), 4);
    delete made;
    EXPECT_EQ(FE::FEPhotoModeStateManager::Get(), nullptr);

    // The quick-race car when only that value says so.
    env->values.ints[3014] = 0;
    env->values.ints[3015] = 1;
    env->values.ints[GarageScreens::kValueQuickRaceCar] = 77;
    made = FEGetFlowHooks().createPhotoMode(0, -1);
    EXPECT_EQ(static_cast<FE::FEPhotoModeStateManager*>(made)->CarHandle(), 77);
    delete made;
}

TEST_F(GaragePhotoMode, TheCameraWritesThePhotoFocusOfItsViewUnlessTheViewsSettingsAreLocked)
{
    eResetViewFocusSettings();
    const float blurred[4] = {12.0f, 4.0f, 0.5f, 2.0f};
    FE::FEPhotoModeStateManager* photo = OpenInGame(kPhotoCar);
    ASSERT_NE(photo, nullptr);
    const int32_t view = photo->ViewIndex();
    ASSERT_NE(eGetViewFocusSettings(view), nullptr);
    ASSERT_TRUE(eSetViewFocusValues(view, blurred));
    Frames(Root(), 2);
    const eViewFocus& focus = *eGetViewFocusSettings(view);
    EXPECT_EQ(focus.focusDistance, 0.0f);
    EXPECT_EQ(focus.focusRange, 0.0f);
    EXPECT_EQ(focus.blurFloor, 1.0f);
    EXPECT_EQ(focus.blurScale, 3.0f);
    // Locked settings stay as they are.
    ASSERT_TRUE(eSetViewFocusValues(view, blurred));
    eSetViewFocusLocked(true);
    Frames(Root(), 2);
    EXPECT_EQ(focus.focusDistance, 12.0f);
    EXPECT_EQ(focus.blurScale, 2.0f);
    EXPECT_FALSE(eSetViewFocusValues(view, blurred));
    EXPECT_FALSE(eSetViewFocusValues(kViewFocusViewCount, blurred)); // no such view
    eResetViewFocusSettings();
}

TEST_F(GaragePhotoMode, MouseLookFollowsTheFramesMouseMotionWhileLeftControlIsHeld)
{
    host::ScriptedInputSource source;
    host::InstallInputSystem(&source);
    const uint32_t keys = source.AddKeyboard("Keys");
    const uint32_t mouse = source.AddMouse("Rodent");
    auto device = std::make_unique<GameDevice>(0);
    OstrelInputSystem* system = PCInputLayer::Get()->System();
    device->Initialise();

    FE::FEPhotoModeStateManager* photo = OpenInGame(kPhotoCar);
    ASSERT_NE(photo, nullptr);
    host::MouseState move{};
    move.x = 40; // beyond the speed limit
    move.y = -6;
    source.SetMouseState(mouse, move);
    device->Poll();
    Frames(Root(), 1);
    EXPECT_FALSE(photo->MouseLook()); // the mouse alone does not look around
    source.SetKey(keys, 0x1D, true);
    source.SetMouseState(mouse, move);
    device->Poll();
    Frames(Root(), 1);
    EXPECT_TRUE(photo->MouseLook());
    EXPECT_EQ(photo->HorizontalSpeed(), 25.0f);
    EXPECT_EQ(photo->VerticalSpeed(), -6.0f);
    // A frame without motion stops the look (the device still remembers its last motion).
    device->Poll();
    Frames(Root(), 1);
    EXPECT_TRUE(photo->MouseLook());
    EXPECT_EQ(photo->VerticalSpeed(), 0.0f);
    // Releasing the key ends it.
    source.SetKey(keys, 0x1D, false);
    device->Poll();
    Frames(Root(), 1);
    EXPECT_FALSE(photo->MouseLook());
    EXPECT_EQ(photo->HorizontalSpeed(), 0.0f);

    photo->OnPadBack();
    Frames(Root(), 8);
    device.reset();
    while (system != nullptr && system->Release() > 0) {
    }
    host::InstallInputSystem(nullptr);
}

// The photo is the world as the frame's composition has it, before the wait dialog and the screens
// go over it: photo mode waits on its dialog until a frame has taken the picture, and the picture
// is the composition's (red), not the dialog on show when Accept was pressed nor drawn after (blue).
// With no frame drawn, photo mode gives up after 120 frames and shows the failure; a picture the
// player backed out of is never written.
TEST_F(GaragePhotoMode, ThePhotoIsTheWorldTheFramesCompositionTookNotTheDialogOverIt)
{
    PhotoScreen screen;
    ASSERT_TRUE(screen.Ready());
    Photo::SetGrabber(nullptr);
    FE::FEPhotoModeStateManager* photo = OpenFromGarage();
    ASSERT_NE(photo, nullptr);
    screen.Show(20, 40, 230);
    photo->OnPadAccept();
    Frames(Root(), 6);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateTaking);
    EXPECT_FALSE(GetPhoto().HasPicture());
    // The next frame: the world composed, the capture taken, the dialog drawn over it.
    screen.Show(230, 30, 20);
    eRunPendingScreenCapture();
    screen.Show(20, 40, 230);
    Frames(Root(), 4);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateAskUpload);
    ASSERT_TRUE(GetPhoto().HasPicture());
    EXPECT_EQ(GetPhoto().LastFile(), Photo::PhotoPath(documents, 1));
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(eDecodeJpeg(GetPhoto().Jpeg().data(), GetPhoto().Jpeg().size(), &w, &h, &rgb));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    for (const uint32_t at : {0u, 320u * 240u, 640u * 480u - 1u}) {
        const uint8_t* p = rgb.data() + size_t(at) * 3;
        EXPECT_GT(p[0], 200) << "pixel " << at;
        EXPECT_LT(p[2], 60) << "pixel " << at;
    }

    // Back to the camera; a second picture with no frame drawn.
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    photo->OnPadAccept();
    Frames(Root(), 100);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateTaking);
    Frames(Root(), 40);
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateFailed);
    EXPECT_FALSE(GetPhoto().Capturing());
    // The capture given up is not taken by a later frame.
    eRunPendingScreenCapture();
    EXPECT_EQ(eCollectScreenCapture(nullptr), eScreenCaptureState::None);

    // The player backing out while the picture is waited for: it is dropped, and a frame drawn
    // after writes nothing.
    ASSERT_TRUE(FEDialogAnswer(0));
    Frames(Root(), 6);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateCamera);
    photo->OnPadAccept();
    Frames(Root(), 6);
    ASSERT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateTaking);
    photo->OnExitRequest();
    EXPECT_EQ(photo->GetState(), FE::FEPhotoModeStateManager::kStateFailed);
    eRunPendingScreenCapture();
    Frames(Root(), 4);
    EXPECT_FALSE(GetPhoto().HasPicture());
    EXPECT_FALSE(GetPhoto().Capturing());
    std::FILE* second = std::fopen(Photo::PhotoPath(documents, 2).c_str(), "rb");
    EXPECT_EQ(second, nullptr) << "a photo written after the player backed out";
    if (second != nullptr)
        std::fclose(second);
}
