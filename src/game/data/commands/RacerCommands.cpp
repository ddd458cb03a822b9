/*
 * Fills the fields behind the HUD's tachometer and its race distance display. For each command
 * Setup takes the vehicle and reads values that Execute does not refresh, such as the speed units,
 * the full scale of the needle and the event distance. Execute then updates the moving values, so
 * a change to the units shows only after another Setup.
 */
#include "game/data/commands/RacerCommands.h"

#include "game/data/commands/DALRacerWorld.h"
#include "game/data/dal/DALManager.h"

#include <cmath>

namespace DALRacerCommands {

namespace {

constexpr int32_t kValueSpeedUnits = 5048;
using V = DALLiveVehicle;

} // namespace

void TachCmd::Setup(DALLiveVehicle* hudVehicle)
{
    vehicle = hudVehicle;
    DALManager::Get().GetInt(kValueSpeedUnits, &speedUnits, -1, -1, -1);
    if (vehicle == nullptr || !vehicle->Has(V::kIVehicle | V::kIEngine | V::kITransmission) || !vehicle->Has(V::kIInput))
        return;
    inputDisabled = vehicle->InputSlot20() ? 0 : 1;
    gear = vehicle->Gear();
    transmissionValue = vehicle->TransmissionSlot2();
    maxRpm = vehicle->EngineFullScale();
    engineValue = vehicle->EngineSlot3();
}

void TachCmd::Execute()
{
    if (vehicle == nullptr ||
        !vehicle->Has(V::kIVehicle | V::kIEngine | V::kIChassis | V::kITransmission | V::kIRaceEngine))
        return;
    const float metresPerSecond = std::fabs(vehicle->Speed());
    Seam<IGameplay>::Get().ReportSpeed(metresPerSecond);
    // Units of 1 give km/h, and any other value gives mph: 50 m/s becomes about 180 or 111.8. The
    // speed reported just above stays in metres per second.
    speed = static_cast<float>(static_cast<double>(metresPerSecond) *
                               (speedUnits == 1 ? kKmhPerMetrePerSecond : kMphPerMetrePerSecond));
    const bool held = vehicle->IsHeld();
    // While the vehicle is held the shown gear is 0, but `gear` still takes the real one.
    shownGear = held ? 0 : vehicle->ShownGear();
    shifting = vehicle->IsShifting();
    rpm = vehicle->EngineSpeed();
    gear = vehicle->Gear();
    float start = 0.0f;
    float width = 0.0f;
    // This compares with the rpm read above, so that must come first. Both ends count: a start of
    // 3000 and a width of 500 accept 3000 to 3500, and only while held.
    launchWindow = (held && vehicle->LaunchWindow(&start, &width) && start > 0.0f && width > 0.0f && start <= rpm &&
                    rpm <= start + width)
                       ? 1
                       : 0;
}

void PositionCmd::Setup(DALLiveVehicle* hudVehicle, int32_t hudMode)
{
    vehicle = hudVehicle;
    mode = hudMode;
    const DALRaceStatusView* status = Seam<IGameplay>::Get().LiveRaceStatus();
    if (status != nullptr && status->HasEventParameters())
        eventValue = status->EventDistance();
}

void PositionCmd::Execute()
{
    const DALRaceStatusView* status = Seam<IGameplay>::Get().LiveRaceStatus();
    if (vehicle == nullptr || status == nullptr || !status->HasEventParameters())
        return;
    const DALRacerView* racer = status->RacerOf(vehicle);
    if (racer == nullptr)
        return;
    racerValue = racer->ObserverDistance();
    // Every mode gets racerValue; only this one goes on to the rival.
    if (mode != kModeDistanceToRival)
        return;
    const DALRacerView* rival = status->RacerCount() > 1 ? status->Racer(1) : nullptr;
    const DALLiveVehicle* other = rival != nullptr ? rival->Simable() : nullptr;
    // If the rival has no vehicle or is not among the racers, the last distance stays.
    if (other == nullptr || status->RacerOf(other) == nullptr)
        return;
    float mine[3];
    float theirs[3];
    vehicle->Position(mine);
    other->Position(theirs);
    const float dx = theirs[0] - mine[0];
    const float dy = theirs[1] - mine[1];
    const float dz = theirs[2] - mine[2];
    // This is the straight line through space, not the way along the road: offsets of 3, 4 and 12
    // give 13.
    distance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace DALRacerCommands
