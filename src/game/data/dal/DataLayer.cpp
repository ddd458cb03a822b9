#include "game/data/dal/DataLayer.h"

#include "game/data/commands/DALOnline.h"
#include "game/data/commands/PauseTests.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/save/ControllerSettings.h"
#include "game/data/save/MemcardFlowBoot.h"
#include "game/data/save/UserProfile.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <new>

namespace {

DataLayer gDataLayer;
[[maybe_unused]] const bool gDataLayerInstalled = (Seam<IData>::Install(&gDataLayer), true);

} // namespace

DataLayer& DataLayer::Get() { return gDataLayer; }

void DataLayer::InitDataAccessLayer()
{
    DALManager& manager = DALManager::Get();
    manager.Init();
    int created = 0;
    for (int32_t i = 0; i < kDALInterfaceCount; ++i)
        created += manager.GetInterface(i) != nullptr ? 1 : 0;
    char line[96];
    std::snprintf(line, sizeof(line), "data layer: %d data-access interfaces created\n", created);
    host::DebugOutput(line);
}

bool DataLayer::GetInt(int32_t id, int32_t* value) { return DALManager::Get().GetInt(id, value, -1, -1, -1); }

void DataLayer::SetInt(int32_t id, int32_t value) { DALManager::Get().SetInt(id, value, -1, -1, -1); }

void DataLayer::CreateUserProfile()
{
    // The profile's garage: built once, kept for the run.
    if (GetPlayerCarDB() != nullptr)
        return;
    FEPlayerCarDB* db = new (std::nothrow) FEPlayerCarDB;
    if (db == nullptr) {
        host::DebugOutput("data layer: no memory for the player car database\n");
        return;
    }
    db->Build();
    SetPlayerCarDB(db);
    // The profile's play time and name take part in every save.
    Database::CreateUserProfileNotifiable();
    // So do the input bindings, through the ControlConfig table.
    Database::CreateControllerSettings();
    int cars = 0;
    for (const FECarRecord& car : db->cars)
        cars += car.InUse() ? 1 : 0;
    char line[112];
    std::snprintf(line, sizeof(line), "data layer: player car database built (%d cars, checksum 0x%08X)\n", cars,
                  db->ComputeChecksum());
    host::DebugOutput(line);
}

void DataLayer::CreateGameDatabase()
{
    SetSQLVersionHook(&DALCareerVersionHook);
    SQLDatabase* database = CreateSQLDatabase();
    // A database that still holds login texts in the clear loses them at once.
    DALOnline::ScrubLoginRows();
    const bool open = database != nullptr && database->GetConnection() != nullptr;
    // Without a sound disc image (missing or refused, as said above) the database is empty.
    host::DebugOutput(!open                        ? "data layer: game database not open\n"
                      : database->HoldsDiscImage() ? "data layer: game database open\n"
                                                   : "data layer: game database open but empty: its disc image is "
                                                     "missing or damaged\n");
    // The boot flow's save operations follow once the database they load into exists.
    Qv::Memcard::StartSaveSystem();
}

bool DataLayer::GetIntAt(int32_t id, int32_t index, int32_t* value)
{
    return DALManager::Get().GetInt(id, value, index, -1, -1);
}

bool DataLayer::GetFloat(int32_t id, int32_t index, float* value)
{
    return DALManager::Get().GetFloat(id, value, index, -1, -1);
}

void DataLayer::SetFloat(int32_t id, int32_t index, float value)
{
    DALManager::Get().SetFloat(id, value, index, -1, -1);
}

bool DataLayer::FindCarRecord(int32_t carId, uint32_t* modelKey, const CarCustomisation** customisation)
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return false;
    FECarRecord* car = db->GetCarRecord(carId);
    if (car == nullptr)
        return false;
    if (modelKey != nullptr)
        *modelKey = car->vehicleKey;
    if (customisation != nullptr) {
        // The customisation structure is handed on as its bytes.
        FECustomizationRecord* record = db->GetCarCustomization(*car);
        *customisation = record != nullptr ? reinterpret_cast<const CarCustomisation*>(&record->data) : nullptr;
    }
    return true;
}

bool DataLayer::IsPauseAllowed() { return PauseTests::IsPauseAllowedOffline(); }

bool DataLayer::CameraViewAvailable(int32_t view) { return PauseTests::CameraViewAllowed(view); }

int32_t DataLayer::CycleCameraView(int32_t direction) { return PauseTests::CycleCameraView(direction); }

bool DataLayer::CameraRestoreBlocked() { return PauseTests::CameraViewChanged(); }

void DataLayer::SetCameraRestoreBlocked(bool blocked) { PauseTests::SetCameraViewChanged(blocked); }
