// The car recorder's view of the running game: the simulation clock and the vehicles of the
// simulation's vehicle list, their bodies and driver controls. Installed before the program's main
// function runs, so the program-wide replay object always drives the real cars.
#include "game/camera/recorder/AnimCarReplay.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/audio/public/IAudio.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/VehicleParams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The vehicle a playback makes for a recorded car the simulation lacks, and its creation flags.
constexpr const char* kReplayCarCollection = "350n_track";
constexpr uint32_t kReplayCarFlags = 1028;
// The replay scene's attribute collection, which lists the cars a playback needs.
constexpr const char* kReplaySceneCollection = "_recorder";

// Cancels what the tick has accumulated on the body (adds the negation of its force and torque).
void CancelAccumulated(IRigidBody* body)
{
    const bVector3* force = body->GetForceAccumulator();
    const bVector3* torque = body->GetTorqueAccumulator();
    if (force == nullptr && torque == nullptr)
        return;
    const bVector3 zero{0.0f, 0.0f, 0.0f};
    const bVector3 f = force != nullptr ? *force : zero;
    const bVector3 t = torque != nullptr ? *torque : zero;
    body->AddForceAndTorque(bVector3{-f.x, -f.y, -f.z}, bVector3{-t.x, -t.y, -t.z});
}

IVehicle* VehicleAt(int index)
{
    if (index < 0 || index >= VehicleList::Count(VEHICLE_ALL))
        return nullptr;
    return VehicleList::At(VEHICLE_ALL, index);
}

IVehicleInput* InputOf(ISimable* simable)
{
    return simable != nullptr ? FindSibling<IVehicleInput>(simable) : nullptr;
}

IAttachmentSystem* AttachmentSystemOf(ISimable* simable)
{
    const IDamageable* damageable = simable != nullptr ? FindSibling<IDamageable>(simable) : nullptr;
    return damageable != nullptr ? damageable->GetDamageSystem() : nullptr;
}

bool VehicleModelPresent(uint32_t modelKey)
{
    for (int i = 0; i < VehicleList::Count(VEHICLE_ALL); ++i)
        if (IVehicle* vehicle = VehicleList::At(VEHICLE_ALL, i); vehicle != nullptr && vehicle->GetVehicleKey() == modelKey)
            return true;
    return false;
}

void CreateReplayVehicle(uint32_t modelKey)
{
    VehicleParams params(nullptr, 0, kReplayCarFlags, modelKey, nullptr);
    (void)Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
}

// The cars the replay scene's collection "_recorder" lists (its "Cars" entries, vehicle
// references: class key, collection key, cache word): each model no vehicle of the simulation
// is of gets made.
void MakeListedReplayCars()
{
    Attrib::Collection* collection = Attrib::FindCollection(Attrib::StringToKey(NISAttributeNames::kClass),
                                                            Attrib::StringToLowerCaseKey(kReplaySceneCollection));
    if (collection == nullptr)
        return;
    const Attrib::Instance in(collection, nullptr);
    const Attrib::Attribute cars = in.Get(Attrib::StringToKey(NISAttributeNames::kCars));
    if (!cars.IsValid() || cars.GetTypeDesc().GetSize() < 8)
        return;
    const uint32_t length = cars.GetLength();
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(cars.GetElementPointer(i));
        if (p == nullptr)
            break;
        uint32_t modelKey;
        std::memcpy(&modelKey, p + 4, 4);
        if (!VehicleModelPresent(modelKey))
            CreateReplayVehicle(modelKey);
    }
}

class GameCarReplayWorld final : public CarReplayWorld {
public:
    float SimulationTime() const override { return float(double(Sim::GetTimeMicroseconds()) * 1e-6); }
    bool IsSimulationRunning() const override { return Sim::GetState() == Sim::kStateRunning; }
    int VehicleCount() const override { return VehicleList::Count(VEHICLE_ALL); }

    void SampleCar(int index, CarAnimRecord* record) override
    {
        IVehicle* vehicle = VehicleAt(index);
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        if (simable == nullptr)
            return;
        if (IRigidBody* body = simable->GetRigidBody()) {
            bVector4 q;
            body->GetOrientation(&q);
            record->orientation[0] = q.x, record->orientation[1] = q.y;
            record->orientation[2] = q.z, record->orientation[3] = q.w;
            if (const bVector3* p = body->GetPosition()) {
                record->position[0] = p->x, record->position[1] = p->y, record->position[2] = p->z;
            }
        }
        if (IVehicleInput* input = InputOf(simable)) {
            record->controls[0] = input->GetControlSteering();
            record->controls[1] = input->GetControlGas();
            record->controls[2] = input->GetControlBrake();
            record->controls[3] = input->GetControlHandBrake();
            record->controls[4] = input->GetControlClutch();
            record->controls[5] = input->GetControlNOS() ? 1.0f : 0.0f;
        }
        // Every record carries the first player's engine sound (zeros while there is none).
        float audio[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        if (!Seam<IAudio>::Get().GetPlayerEngineAudioState(audio))
            std::fill(audio, audio + 5, 0.0f);
        std::copy(audio, audio + 5, record->audio);
    }

    void ApplyCar(int index, const CarAnimRecord& record, const bVector3& position, const bVector4& orientation) override
    {
        IVehicle* vehicle = VehicleAt(index);
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        if (simable == nullptr)
            return;
        if (IRigidBody* body = simable->GetRigidBody()) {
            body->SetPosition(position);
            body->SetOrientation(orientation);
            body->SetLinearVelocity(bVector3{0.0f, 0.0f, 0.0f});
            body->SetAngularVelocity(bVector3{0.0f, 0.0f, 0.0f});
            CancelAccumulated(body);
        }
        if (IAttachmentSystem* system = AttachmentSystemOf(simable))
            system->OnBodyMoved();
        if (IVehicleInput* input = InputOf(simable)) {
            input->SetControlSteering(record.controls[0]);
            input->SetControlGas(record.controls[1]);
            input->SetControlBrake(record.controls[2]);
            input->SetControlHandBrake(record.controls[3]);
            input->SetControlClutch(record.controls[4]);
            input->SetControlNOS(record.controls[5] != 0.0f);
        }
        // The replay drives the gearbox as a cut-scene does.
        ITransmission* transmission = FindSibling<ITransmission>(simable);
        if (transmission != nullptr && transmission->GetShiftMode() != 3)
            transmission->SetShiftMode(3);
    }

    void PrepareCar(int index) override
    {
        IVehicle* vehicle = VehicleAt(index);
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        // Once per playback start (the first car is always prepared first).
        if (index == 0)
            MakeListedReplayCars();
        if (simable == nullptr)
            return;
        vehicle->SetSpeed(0.0f);
        if (IRigidBody* body = simable->GetRigidBody()) {
            body->SetLinearVelocity(bVector3{0.0f, 0.0f, 0.0f});
            body->SetAngularVelocity(bVector3{0.0f, 0.0f, 0.0f});
        }
        if (IVehicleInput* input = InputOf(simable))
            input->ClearInput();
    }

    void EndCarPlayback(int index) override
    {
        IVehicle* vehicle = VehicleAt(index);
        if (IAttachmentSystem* system = AttachmentSystemOf(vehicle != nullptr ? vehicle->GetSimable() : nullptr))
            system->OnPlaybackEnded();
    }

    bool CreateReplayCar() override
    {
        VehicleParams params(nullptr, 0, kReplayCarFlags, Attrib::StringToKey(kReplayCarCollection), nullptr);
        return Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params) != nullptr;
    }

    void KillCreatedCars(int count) override
    {
        // The cars playback made are the last of the list: take them all first, as a kill may take
        // a car off the list at once.
        const int total = VehicleList::Count(VEHICLE_ALL);
        std::vector<ISimable*> made;
        for (int i = std::max(0, total - count); i < total; ++i)
            if (IVehicle* vehicle = VehicleAt(i))
                if (ISimable* simable = vehicle->GetSimable())
                    made.push_back(simable);
        for (ISimable* simable : made)
            simable->Kill();
    }
};

GameCarReplayWorld gGameCarReplayWorld;
[[maybe_unused]] const bool gCarReplayWorldInstalled = (AnimCarReplay::Get().SetWorld(&gGameCarReplayWorld), true);

} // namespace
