/*
 * Turns a settings struct into a race that loads without going through the front end.
 * GSkipFEPrepare writes controller ports to the front end, then the car and options to the data
 * layer. GSetUpSkipFERace calls it before starting the load, so the load begins with those values
 * in place.
 */
#include "game/gameplay/race/GSkipFERace.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/DataLayerServices.h"
#include "game/engine/Seam.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/public/IFrontEnd.h"

namespace {

constexpr int32_t kValueCurrentCar = 6003;
constexpr int32_t kValueDefaultCar = 7006;
constexpr int32_t kValueProfileChoice = 5037;
constexpr int32_t kValueSlotClass = 5040;
constexpr int32_t kKeepSourceType = 4;
constexpr int32_t kNoPort = 255;

const Attrib::Collection* FindIn(const char* className, const std::string& name)
{
    return Attrib::FindCollection(Attrib::StringToKey(className), Attrib::StringToKey(name.c_str()));
}

// A missing record and one not in use both give -1, so callers need only test for a handle of 0 or
// more.
int32_t HandleOf(const FECarRecord* car) { return car != nullptr && car->InUse() ? car->handle : -1; }

} // namespace

int32_t GSkipFEFindCar(const char* name)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr || name == nullptr || name[0] == '\0')
        return -1;
    // A vehicle the database lists for lookup, else a preset ride of that name.
    auto find = [db](const std::string& text) {
        const uint32_t key = Attrib::StringToKey(text.c_str());
        // A vehicle whose record is missing or not in use falls through to the preset ride of the
        // same name.
        if (FindIn("pvehicle", text) != nullptr)
            if (int32_t handle = HandleOf(db->FindCarByKey(key)); handle >= 0)
                return handle;
        if (FindIn("presetride", text) != nullptr)
            return HandleOf(db->FindCarByKeyFlags(key));
        return -1;
    };
    const std::string text = name;
    if (int32_t handle = find(text); handle >= 0)
        return handle;
    // The suffix is dropped only once: "ptn_901_tur_06" is retried as "ptn_901_tur" and no
    // shorter. The cut > 0 test keeps a name such as "_06" from being retried as empty text.
    const size_t cut = text.rfind('_');
    return cut != std::string::npos && cut > 0 ? find(text.substr(0, cut)) : -1;
}

GSkipFEOutcome GSkipFEPrepare(const GSkipFESettings& settings)
{
    GSkipFEOutcome outcome;
    IFrontEnd& frontEnd = Seam<IFrontEnd>::Get();
    for (int32_t player = 0; player < 4; ++player) {
        // Player 0 gets port 0 whatever the count; a playerCount of 2 gives 0, 1, 255, 255.
        outcome.ports[player] = player == 0 ? 0 : (settings.playerCount > player ? player : kNoPort);
        frontEnd.SetControllerPort(player, outcome.ports[player]);
    }

    DALManager& data = DALManager::Get();
    outcome.carId = GSkipFEFindCar(settings.carName.c_str());
    if (outcome.carId < 0) {
        int32_t fallback = -1;
        // The stored default car stands in for a name that finds nothing. A failed read or a
        // negative value leaves carId at -1, and no car is made below.
        if (data.GetInt(kValueDefaultCar, &fallback) && fallback >= 0)
            outcome.carId = fallback;
    }
    if (outcome.carId >= 0) {
        DALVehicleCommands::CreateCustomizableCar create(outcome.carId, 0, 0, kKeepSourceType);
        data.ExecuteCommand(&create, -1);
        outcome.playerCar = create.newHandle;
        // A zero handle means no copy was made, so the current car is left as it was.
        if (create.newHandle != 0)
            data.SetInt(kValueCurrentCar, create.newHandle);
    }

    for (int32_t slot = 0; slot < 2; ++slot)
        if (settings.profileOptions[slot] != -1)
            data.SetInt(kValueProfileChoice, settings.profileOptions[slot], slot);
    for (int32_t slot = 0; slot < 2; ++slot)
        data.SetInt(kValueSlotClass, CarTypeToSlotClass(settings.carType), slot);
    return outcome;
}

GSkipFEOutcome GSetUpSkipFERace(const GSkipFESettings& settings)
{
    GSkipFEOutcome outcome = GSkipFEPrepare(settings);
    if (GameFlowState::GetPhase() == GameFlowState::kFrontEnd) {
        GameFlowState::UnloadFrontend();
        outcome.frontEndUnloaded = true;
    } else {
        LoadTrack();
    }
    outcome.trackLoadStarted = true;
    return outcome;
}
