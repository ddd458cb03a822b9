#include "game/camera/cutscene/CutSceneGame.h"

#include "game/camera/public/NISInterfaces.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/camera/cutscene/NISBankCarAnimation.h"
#include "game/camera/cutscene/NISBundleLoader.h"
#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "game/vehicle/public/INISCarControl.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/world/public/IWorld.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t NisKey(const char* name) { return Attrib::StringToKey(name); }

// Markers of one arrest-location type looked at (the walk over the track's markers is bounded).
constexpr int kMaxArrestMarkers = 256;
// The class key of a helicopter.
constexpr uint32_t kHelicopterClass = UCrc32::Constant("CHOPPER");

// An integer attribute (a bool, int32 or float element 0); false when the collection lacks it.
bool ReadInt(const Attrib::Instance& in, const char* name, int* out)
{
    const Attrib::Attribute a = in.Get(NisKey(name));
    if (!a.IsValid())
        return false;
    const void* p = a.GetElementPointer(0);
    if (p == nullptr)
        return false;
    const uint32_t size = a.GetTypeDesc().GetSize();
    static const uint32_t kFloat = NisKey("float");
    if (size == 1) {
        *out = *static_cast<const uint8_t*>(p);
    } else if (size == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        *out = v;
    } else if (size >= 4 && a.GetType() == kFloat) {
        float v;
        std::memcpy(&v, p, 4);
        // A value no integer holds (a damaged record) reads as absent.
        if (!(v > -2.0e9f && v < 2.0e9f))
            return false;
        *out = int(v);
    } else if (size >= 4) {
        int32_t v;
        std::memcpy(&v, p, 4);
        *out = v;
    } else {
        return false;
    }
    return true;
}

void ReadFlag(const Attrib::Instance& in, const char* name, bool* out)
{
    int v = 0;
    if (ReadInt(in, name, &v))
        *out = v != 0;
}

// ---- the chooser's questions ----

class GameNISChooserServices final : public NISChooserServices {
public:
    bool ReadAttributes(uint32_t collectionKey, NISAttributes* out) override
    {
        return CutSceneGame::ReadAttributes(collectionKey, out);
    }
    bool IsOnline() override { return Seam<IOnline>::Get().IsGameActive(); }
    int GameMode() override
    {
        IGameStatus* status = Seam<IGameplay>::Get().GameStatus();
        return status != nullptr ? status->GetMode() : 0;
    }
    bool HasRaceStatus() override { return Seam<IGameplay>::Get().RaceStatus() != nullptr; }
    bool PlayerWon() override
    {
        IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
        IRacerInfo* winner = race != nullptr ? race->GetWinner() : nullptr;
        return winner != nullptr && winner->GetIsLocalPlayer();
    }
    // Among the arrest-location markers of the loaded track regions, the one nearest to the first
    // player's car (world convention).
    std::string NearestArrestLocation() override
    {
        IVehicle* vehicle = PlayerVehicle();
        if (vehicle == nullptr)
            return {};
        const bVector3 from = Sim::SimToWorld(vehicle->GetPosition());
        IRenderWorld& world = Seam<IRenderWorld>::Get();
        std::string nearest;
        float best = 1e37f;
        for (const char* type : {"BustedAlley", "BustedCity", "BustedHwy"}) {
            const uint32_t hash = bStringHash(type);
            IRenderWorld::TrackMarkerPlace marker;
            for (int n = 0; n < kMaxArrestMarkers && world.FindTrackMarkerAt(hash, n, &marker); ++n) {
                const float dx = marker.position.x - from.x;
                const float dy = marker.position.y - from.y;
                const float dz = marker.position.z - from.z;
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < best) {
                    best = d;
                    nearest = type;
                }
            }
        }
        return nearest;
    }
    bool GetRace(int* type, int* secondaryType) override
    {
        IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
        if (race == nullptr)
            return false;
        *type = race->GetRaceType();
        *secondaryType = 0;
        return true;
    }
};

// ---- the bundle files ----

// Reads a bundle whole through the game's file layer when asked and loads its chunks; the loader
// hears of the completion at the next service step, as it would from the streamer.
class GameNISBundleServices final : public NISBundleServices {
public:
    int64_t FileSize(const std::string& name) override { return bFileSize(name.c_str()); }
    // The scenes' memory comes from the game's own heap: nothing else asks for it.
    bool Hold(int64_t cost) override { return cost >= 0; }
    bool Lend(int64_t size) override { return size >= 0; }
    bool StartRead(int item, const std::string& name, std::vector<uint8_t>* buffer) override
    {
        int size = 0;
        void* data = bGetFile(name.c_str(), &size, 0);
        if (data == nullptr)
            return false;
        if (size < 0 || size_t(size) != buffer->size()) {
            bFree(data);
            return false;
        }
        std::memcpy(buffer->data(), data, size_t(size));
        bFree(data);
        bLoadChunks(buffer->data(), buffer->size(), name.c_str());
        mLoaded.push_back(Loaded{item, buffer->data(), buffer->size(), name});
        mFinished.push_back(item);
        ++mFiles;
        return true;
    }
    void UnloadRead(int item, std::vector<uint8_t>* buffer) override
    {
        for (size_t i = 0; i < mLoaded.size(); ++i) {
            if (mLoaded[i].item == item && mLoaded[i].data == buffer->data()) {
                bUnloadChunks(buffer->data(), buffer->size(), mLoaded[i].name.c_str(), false);
                mLoaded.erase(mLoaded.begin() + long(i));
                return;
            }
        }
    }
    void WaitRead(int item) override
    {
        // Reads finish inside StartRead: only a completion not yet handed on is left, and the
        // item goes with it.
        for (size_t i = 0; i < mFinished.size(); ++i)
            if (mFinished[i] == item)
                mFinished.erase(mFinished.begin() + long(i));
        for (size_t i = 0; i < mLoaded.size(); ++i) {
            if (mLoaded[i].item == item) {
                bUnloadChunks(mLoaded[i].data, mLoaded[i].size, mLoaded[i].name.c_str(), false);
                mLoaded.erase(mLoaded.begin() + long(i));
                return;
            }
        }
    }

    bool Service()
    {
        // Completing an item may start (and finish) the next one: take the list first.
        std::vector<int> finished;
        finished.swap(mFinished);
        for (int item : finished)
            NISBundleLoader::Get().Complete(item);
        return !mFinished.empty();
    }
    int Files() const { return mFiles; }

private:
    struct Loaded {
        int item;
        uint8_t* data;
        size_t size;
        std::string name;
    };
    std::vector<Loaded> mLoaded;
    std::vector<int> mFinished;
    int mFiles = 0;
};

// ---- the playing scene activity ----

// A car the scene activity lends to the scene, driven through its rigid body and driver controls
// (simulation convention, as the body keeps it).
class GameNISCar final : public NISCarVehicle {
public:
    GameNISCar(ISimable* car, int driverClass) : mCar(car), mDriverClass(driverClass) {}
    ISimable* Car() const { return mCar; }
    int DriverClass() const override { return mDriverClass; }
    bool CastGround(const bVector3& at, float* height, bVector3* normal) override
    {
        // The world answers in its own convention: a simulation point (x, y, z) is (z, -x, y).
        const bVector3 world{at.z, -at.x, at.y};
        bVector3 n{0.0f, 0.0f, 1.0f};
        if (!Seam<IWorld>::Get().FindGround(world, height, &n))
            return false;
        *normal = bVector3{-n.y, n.z, n.x};
        return true;
    }
    bool PlaceOnGround(const bVector3& at, const bVector4& rotation, float* bodyHeight) override
    {
        IVehicle* vehicle = mCar != nullptr ? FindSibling<IVehicle>(mCar) : nullptr;
        IRigidBody* body = mCar != nullptr ? mCar->GetRigidBody() : nullptr;
        if (vehicle == nullptr || body == nullptr)
            return false;
        // Facing the rotation's forward axis (the third).
        const bVector4& q = rotation;
        const bVector3 forward{2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
                               1.0f - 2.0f * (q.x * q.x + q.y * q.y)};
        if (!vehicle->SetVehicleOnGround(at, forward, false))
            return false;
        const bVector3* p = body->GetPosition();
        if (p == nullptr)
            return false;
        *bodyHeight = p->y;
        return true;
    }
    void Blend(const bVector3& position, const bVector4& rotation) override
    {
        IBlendable* blend = mCar != nullptr ? FindSibling<IBlendable>(mCar) : nullptr;
        if (blend == nullptr) {
            PlaceHard(position, rotation);
            return;
        }
        const bVector3 gain{1.0f, 1.0f, 1.0f};
        blend->AddBlend(bVector4{position.x, position.y, position.z, 0.0f}, gain, BlendCommand::kPosition, false);
        blend->AddBlend(rotation, gain, BlendCommand::kOrientation, false);
    }
    void ResetBlend() override
    {
        if (IBlendable* blend = mCar != nullptr ? FindSibling<IBlendable>(mCar) : nullptr)
            blend->ClearBlends();
    }
    bool IsReady() const override { return mCar != nullptr && mCar->GetRigidBody() != nullptr; }
    void GetBody(bVector3* position, bVector4* rotation) const override
    {
        IRigidBody* body = mCar != nullptr ? mCar->GetRigidBody() : nullptr;
        if (body == nullptr)
            return;
        if (const bVector3* p = body->GetPosition())
            *position = *p;
        body->GetOrientation(rotation);
    }
    void PlaceHard(const bVector3& position, const bVector4& rotation) override
    {
        IRigidBody* body = mCar != nullptr ? mCar->GetRigidBody() : nullptr;
        if (body == nullptr)
            return;
        body->SetPosition(position);
        body->SetOrientation(rotation);
        body->SetLinearVelocity(bVector3{0.0f, 0.0f, 0.0f});
        body->SetAngularVelocity(bVector3{0.0f, 0.0f, 0.0f});
        CancelForces();
    }
    // What the tick has gathered on the body is cancelled.
    void CancelForces() override
    {
        IRigidBody* body = mCar != nullptr ? mCar->GetRigidBody() : nullptr;
        if (body == nullptr)
            return;
        const bVector3* force = body->GetForceAccumulator();
        const bVector3* torque = body->GetTorqueAccumulator();
        if (force != nullptr || torque != nullptr) {
            const bVector3 f = force != nullptr ? *force : bVector3{0.0f, 0.0f, 0.0f};
            const bVector3 t = torque != nullptr ? *torque : bVector3{0.0f, 0.0f, 0.0f};
            body->AddForceAndTorque(bVector3{-f.x, -f.y, -f.z}, bVector3{-t.x, -t.y, -t.z});
        }
    }
    void SetVelocities(const bVector3& linear, const bVector3& angular) override
    {
        if (IRigidBody* body = mCar != nullptr ? mCar->GetRigidBody() : nullptr) {
            body->SetLinearVelocity(linear);
            body->SetAngularVelocity(angular);
        }
    }
    void SetControls(float steering, float second, float third, float fourth, float fifth, bool flag) override
    {
        IVehicleInput* input = mCar != nullptr ? FindSibling<IVehicleInput>(mCar) : nullptr;
        if (input == nullptr)
            return;
        input->SetControlSteering(steering);
        input->SetControlGas(second);
        input->SetControlBrake(third);
        input->SetControlHandBrake(fourth);
        input->SetControlClutch(fifth);
        input->SetControlNOS(flag);
    }
    // The chassis's wheels turn with the car's animated speed along its forward axis.
    void SetChassisSpeed(float speed, int flag) override
    {
        if (IChassis* chassis = mCar != nullptr ? FindSibling<IChassis>(mCar) : nullptr)
            chassis->MatchSpeed(speed, flag != 0);
    }
    // A helicopter flies its animation as it stands (no ground, no tilt).
    bool IsHelicopter() const override
    {
        const IVehicle* vehicle = mCar != nullptr ? FindSibling<IVehicle>(mCar) : nullptr;
        return vehicle != nullptr && vehicle->GetVehicleClass() == kHelicopterClass;
    }
    // The scene's control value (-100..100, 0 when the car is handed back) is the extra speed the
    // chassis gives the driven wheels: an animated car can spin its wheels.
    void SetSceneControl(float value) override
    {
        if (INISCarControl* control = mCar != nullptr ? FindSibling<INISCarControl>(mCar) : nullptr)
            control->SetDriveSpeed(value);
    }
    void SetAttachmentValues(float first, float second) override
    {
        if (IAttachmentSystem* system = AttachmentSystem()) {
            system->SetSceneValue(0, first);
            system->SetSceneValue(1, second);
        }
    }
    void AfterHardPlacement() override
    {
        if (IAttachmentSystem* system = AttachmentSystem())
            system->OnBodyMoved();
    }
    // The gearbox's mode: 3 while the scene drives the car, 0 when it hands the car back.
    void SetTransmissionMode(int mode) override
    {
        ITransmission* transmission = mCar != nullptr ? FindSibling<ITransmission>(mCar) : nullptr;
        if (transmission != nullptr && transmission->GetShiftMode() != mode)
            transmission->SetShiftMode(mode);
    }

private:
    IAttachmentSystem* AttachmentSystem() const
    {
        const IDamageable* damageable = mCar != nullptr ? FindSibling<IDamageable>(mCar) : nullptr;
        return damageable != nullptr ? damageable->GetDamageSystem() : nullptr;
    }

    ISimable* mCar;
    int mDriverClass;
};

class GameAnimSceneServices final : public CAnimSceneServices {
public:
    bool GetPlacement(uint32_t nameKey, bMatrix4* out) override
    {
        (void)nameKey;
        INIS* nis = INIS::Published();
        if (nis == nullptr)
            return false;
        nis->GetSceneMatrix(out);
        return true;
    }
    int LentCarCount() override
    {
        INIS* nis = INIS::Published();
        // The cars of scenes that went, and their animations, are forgotten once no scene lives.
        if (CAnimPlayer::Get().LiveCount() == 0) {
            mCars.clear();
            mAnimations.clear();
        }
        return nis != nullptr ? std::max(0, nis->GetCarCount()) : 0;
    }
    NISCarVehicle* LentCar(int index) override
    {
        INIS* nis = INIS::Published();
        ISimable* car = nis != nullptr ? nis->GetCar(index) : nullptr;
        if (car == nullptr)
            return nullptr;
        for (const std::unique_ptr<GameNISCar>& c : mCars)
            if (c->Car() == car)
                return c.get();
        const NISSceneCar* table = nis->GetCarTable();
        ++mLent;
        mCars.push_back(std::make_unique<GameNISCar>(car, table != nullptr ? table[index].driverClass : 0));
        // The run's account of where the car was taken and where the scene stands (the scene's
        // animation moves the car relative to that place).
        bVector3 body{0.0f, 0.0f, 0.0f};
        bVector4 rotation;
        mCars.back()->GetBody(&body, &rotation);
        bMatrix4 placement;
        nis->GetSceneMatrix(&placement);
        char line[240];
        std::snprintf(line, sizeof line,
                      "cut-scene car %d: lent with its body at (%.3f, %.3f, %.3f); the scene stands at world "
                      "(%.3f, %.3f, %.3f), its x axis along (%.3f, %.3f, %.3f)\n",
                      index + 1, double(body.x), double(body.y), double(body.z), double(placement.v3.x),
                      double(placement.v3.y), double(placement.v3.z), double(placement.v0.x), double(placement.v0.y),
                      double(placement.v0.z));
        host::DebugOutput(line);
        return mCars.back().get();
    }
    // The cars are handed back when the camera work of the scene's take ends: the take that the
    // scene's kind (its cinematic context), key and take index select, measured in scene time
    // (for a take made of sub-takes, where its last sub-take ends). 0 when no take is loaded.
    float ReleaseTime(int kind, uint32_t nameKey, int takeIndex) override
    {
        const float t = ICEManager::GetSceneTakeLength(kind, nameKey, takeIndex);
        // A damaged take's length (negative, infinite, not a number) hands the cars back at 0 s.
        return std::isfinite(t) && t > 0.0f ? t : 0.0f;
    }
    // The longest clip of the animation bank registered under the scene's animation key.
    float AnimationLength(uint32_t nameKey) override
    {
        const char* name = NISCatalogue::Name(nameKey);
        const cBxaSingleton* banks = cBxaSingleton::Get();
        const cAnimBank* bank = name != nullptr && banks != nullptr ? banks->FindBank(AnimSys::Hash(name)) : nullptr;
        float length = 0.0f;
        if (bank != nullptr)
            for (const AnimClip& clip : bank->clips)
                length = std::max(length, clip.Duration());
        return length;
    }
    // Car number n of the scene's clip bank; none when the bank has no body channel for it.
    NISCarAnimation* CarAnimation(uint32_t nameKey, int carNumber) override
    {
        const char* name = NISCatalogue::Name(nameKey);
        if (name == nullptr)
            return nullptr;
        const uint32_t bank = AnimSys::Hash(name);
        NISBankCarAnimation* found = nullptr;
        for (const std::unique_ptr<NISBankCarAnimation>& a : mAnimations)
            if (a->BankHash() == bank && a->CarNumber() == carNumber)
                found = a.get();
        if (found == nullptr) {
            mAnimations.push_back(std::make_unique<NISBankCarAnimation>(bank, carNumber));
            found = mAnimations.back().get();
        }
        if (!found->HasBody())
            return nullptr;
        ++mAnimated;
        return found;
    }
    void SetDriverHidden(int index, bool hide) override
    {
        INIS* nis = INIS::Published();
        ISimable* car = nis != nullptr && index >= 0 && index < nis->GetCarCount() ? nis->GetCar(index) : nullptr;
        if (car == nullptr)
            return;
        ICarRender& render = Seam<ICarRender>::Get();
        VehicleRenderConn* connection = render.FindVehicleRenderConn(car->GetWorldID());
        const int slot = render.FindCarSlotByName("DRIVER");
        // The render side acts only on a connection that has its render data; state 1 hides.
        if (connection != nullptr && slot >= 0)
            render.SetPartState(connection, slot, hide ? 1 : 0);
    }
    int CarDriverClass(int index) override
    {
        INIS* nis = INIS::Published();
        const NISSceneCar* cars = nis != nullptr ? nis->GetCarTable() : nullptr;
        return cars != nullptr && index >= 0 && index < nis->GetCarCount() ? cars[index].driverClass : 0;
    }

    // The run's account of every step a scene's animation gives a lent car: the scene time, the
    // body channel (the scene's frame), where the car is sent and where its body stands.
    void CarDriven(uint32_t nameKey, const CNISCarController& car) override
    {
        bVector3 channel, target;
        if (!car.AnimatedBody(&channel, &target))
            return;
        const char* name = NISCatalogue::Name(nameKey);
        const uint32_t bank = name != nullptr ? AnimSys::Hash(name) : 0;
        uint32_t instance = 0;
        for (const std::unique_ptr<NISBankCarAnimation>& a : mAnimations)
            if (a->BankHash() == bank && a->CarNumber() == car.index + 1 && a->Instance() != nullptr)
                instance = a->InstanceKey();
        bVector3 body{0.0f, 0.0f, 0.0f};
        bVector4 rotation;
        if (car.Vehicle() != nullptr)
            car.Vehicle()->GetBody(&body, &rotation);
        char line[320];
        std::snprintf(line, sizeof line,
                      "cut-scene car %d: scene time %.4f s, the animation's body at (%.3f, %.3f, %.3f) "
                      "(animation instance %08x), sent to (%.3f, %.3f, %.3f), its body at (%.3f, %.3f, %.3f)\n",
                      car.index + 1, double(car.time), double(channel.x), double(channel.y), double(channel.z),
                      unsigned(instance), double(target.x), double(target.y), double(target.z), double(body.x),
                      double(body.y), double(body.z));
        host::DebugOutput(line);
    }

    // The animations stay (a later scene of the same name takes them again); the animation
    // system's instances behind them go, and are made again should the animations be sampled.
    void CarsReleased(uint32_t nameKey) override
    {
        const char* name = NISCatalogue::Name(nameKey);
        const uint32_t bank = name != nullptr ? AnimSys::Hash(name) : 0;
        for (const std::unique_ptr<NISBankCarAnimation>& a : mAnimations)
            if (a->BankHash() == bank)
                a->ReleaseInstance();
    }

    int Lent() const { return mLent; }
    int Animated() const { return mAnimated; }
    NISCarVehicle* Find(const ISimable* car) const
    {
        for (const std::unique_ptr<GameNISCar>& c : mCars)
            if (car != nullptr && c->Car() == car)
                return c.get();
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<GameNISCar>> mCars;
    std::vector<std::unique_ptr<NISBankCarAnimation>> mAnimations;
    int mLent = 0;
    int mAnimated = 0;
};

GameNISChooserServices gChooserServices;
GameNISBundleServices gBundleServices;
GameAnimSceneServices gSceneServices;

[[maybe_unused]] const bool gCutSceneGameInstalled = [] {
    CNISChooser::Get().SetServices(&gChooserServices);
    NISBundleLoader::Get().SetServices(&gBundleServices);
    CAnimPlayer::Get().SetServices(&gSceneServices);
    return true;
}();

} // namespace

namespace CutSceneGame {

bool ReadAttributes(uint32_t collectionKey, NISAttributes* out)
{
    namespace N = NISAttributeNames;
    Attrib::Collection* collection = Attrib::FindCollection(NisKey(N::kClass), collectionKey);
    if (collection == nullptr)
        return false;
    const Attrib::Instance in(collection, nullptr);
    ReadFlag(in, N::kEnabled, &out->enabled);
    ReadInt(in, N::kKind, &out->kind);
    ReadInt(in, N::kOnlineAvailability, &out->onlineAvailability);
    ReadInt(in, N::kFinishOutcome, &out->finishOutcome);
    ReadInt(in, N::kRaceType, &out->raceType);
    ReadInt(in, N::kArrestLocation, &out->arrestLocation);
    ReadInt(in, N::kPlacementMode, &out->placementMode);
    static const uint32_t kText = NisKey("Qv::Reflection::Text");
    if (const Attrib::Attribute name = in.Get(NisKey(N::kPlacementName)); name.IsValid() && name.GetType() == kText) {
        // (A type table that gives texts fewer bytes than a pointer holds none.)
        const char* text = nullptr;
        name.ReadElement(0, &text);
        // The text is read bounded: a location name is short.
        if (text != nullptr)
            out->placementName.assign(text, strnlen(text, 256));
    }
    ReadFlag(in, N::kSceneHeight, &out->sceneHeight);
    ReadFlag(in, N::kNeverEnds, &out->neverEnds);
    ReadFlag(in, N::kNoAnimation, &out->noAnimation);
    ReadInt(in, N::kContext, &out->context);
    const Attrib::Attribute cars = in.Get(NisKey(N::kCars));
    out->carCount = cars.IsValid() ? int(cars.GetLength()) : 0;
    return true;
}

bool ServiceReads() { return gBundleServices.Service(); }

int FilesLoaded() { return gBundleServices.Files(); }

NISChooserServices& ChooserServices() { return gChooserServices; }

CAnimSceneServices& SceneServices() { return gSceneServices; }

int CarsLent() { return gSceneServices.Lent(); }

int CarsAnimated() { return gSceneServices.Animated(); }

NISCarVehicle* LentCarOf(const ISimable* car) { return gSceneServices.Find(car); }

} // namespace CutSceneGame
