#pragma once
// Shared by the garage tests: recording stand-ins for what the garage reads of the game (data
// values, the player car database's car attributes, the online layer's achievements and telemetry,
// the render side's rides and car loads, the pricing rules), and a player car database of up to
// 330 records built in the test.
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/data/public/IData.h"
#include "game/data/commands/CarData.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderer.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace garagetest {

// Data values by id; value 6001 by front-end key says whether a car is available.
class Values : public IData {
public:
    bool GetInt(int32_t id, int32_t* value) override
    {
        auto it = ints.find(id);
        if (it == ints.end())
            return false;
        *value = it->second;
        return true;
    }
    void SetInt(int32_t id, int32_t value) override
    {
        ints[id] = value;
        writes.push_back(id);
    }
    bool GetIntAt(int32_t id, int32_t index, int32_t* value) override
    {
        if (id != 6001)
            return false;
        *value = available.count(static_cast<uint32_t>(index)) != 0 ? 1 : 0;
        return true;
    }
    int32_t Int(int32_t id, int32_t fallback = -12345) const
    {
        auto it = ints.find(id);
        return it == ints.end() ? fallback : it->second;
    }
    bool Written(int32_t id) const
    {
        for (int32_t w : writes)
            if (w == id)
                return true;
        return false;
    }
    std::map<int32_t, int32_t> ints;
    std::vector<int32_t> writes;
    std::set<uint32_t> available;
};

// A car's attributes, by vehicle key (a bought copy keeps its source's key).
struct CarInfo {
    std::string make;
    int32_t tier = 1;
    int32_t price = 0;
    int32_t carClass = 0;      // 0..2: tier classes 0x10000, 0x20000, 0x40000
    bool special = false;
};

class CarData : public IDALCarData {
public:
    bool Names(const FECarRecord& car, DALCarNames* names) override
    {
        auto it = cars.find(car.vehicleKey);
        if (it == cars.end())
            return false;
        names->vehicleName = "car";
        names->manufacturer = it->second.make.c_str();
        names->model = "model";
        return true;
    }
    int32_t FrontEndPrice(const FECarRecord& car) override { return Find(car).price; }
    int32_t CarClass(const FECarRecord& car) override { return Find(car).carClass; }
    int32_t Tier(const FECarRecord& car) override { return Find(car).tier; }
    bool IsSpecialUnlock(const FECarRecord& car) override { return Find(car).special; }
    CarInfo Find(const FECarRecord& car) const
    {
        auto it = cars.find(car.vehicleKey);
        return it == cars.end() ? CarInfo{} : it->second;
    }
    std::map<uint32_t, CarInfo> cars;
};

class Online : public IOnline {
public:
    void AwardAchievement(const char* name) override { achievements.push_back(name); }
    void RequestAchievementSync() override { ++syncs; }
    void SendTelemetryEvent(int category, int code, const char* text) override
    {
        telemetry.push_back(std::to_string(category) + "/" + std::to_string(code) + " " + text);
    }
    std::vector<std::string> achievements;
    int syncs = 0;
    std::vector<std::string> telemetry;
};

class Rules : public ISelectableRules {
public:
    bool IsFreeMode() override { return freeMode; }
    bool UnlockSystemLoaded() override { return unlockSystem; }
    bool IsUnlockKeyUnlocked(uint32_t key) override
    {
        asked.push_back(key);
        return unlocked.count(key) != 0;
    }
    bool freeMode = false;
    bool unlockSystem = true;
    std::set<uint32_t> unlocked;
    std::vector<uint32_t> asked;
};

// Rides of player cars (car type = the car's vehicle key, the handle in the body-kit level), and
// car loads that finish only when the test says.
class Render : public IShowroomRender {
public:
    bool BuildCarRide(int32_t carHandle, RideInfo* out) override
    {
        FEPlayerCarDB* db = GetPlayerCarDB();
        const FECarRecord* car = db != nullptr ? db->GetCarRecord(carHandle) : nullptr;
        if (car == nullptr)
            return false;
        out->CarType = car->vehicleKey;
        out->KitLevel = static_cast<uint32_t>(carHandle);
        if (const FECustomizationRecord* record = db->GetCarCustomization(*car)) {
            out->KitType = record->data.kitType;
            for (int slot = 0; slot < FECustomizationData::kSlotCount; ++slot) {
                const FEInstalledPart& p = record->data.installedParts[slot];
                CarPart part;
                if (p.collectionKey != 0) {
                    part.valid = 1;
                    part.collectionKey = p.collectionKey;
                    part.upgradeLevel = static_cast<uint16_t>(p.upgradeLevel);
                }
                out->Parts[static_cast<size_t>(slot)] = part;
            }
        }
        return true;
    }
    int32_t StartLoad(const RideInfo& ride) override
    {
        const int32_t handle = nextHandle++;
        started.push_back(ride);
        inFlight.push_back(handle);
        return handle;
    }
    bool IsLoaded(int32_t handle) override { return loaded.count(handle) != 0; }
    void Release(int32_t handle) override { released.push_back(handle); }
    void PostCaption(const char* text) override { captions.push_back(text); }
    void DebugText(const char* text) override { debug.push_back(text); }
    // Every load started so far completes.
    void FinishLoads()
    {
        for (int32_t h : inFlight)
            loaded.insert(h);
        inFlight.clear();
    }
    int32_t nextHandle = 1;
    std::vector<RideInfo> started;
    std::vector<int32_t> inFlight;
    std::set<int32_t> loaded;
    std::vector<int32_t> released;
    std::vector<std::string> captions;
    std::vector<std::string> debug;
};

// The money texts while it lives: the money format "${0:d}" and the "not enough" text.
class MoneyTexts {
public:
    static constexpr uint32_t kMoneyFormatKey = 0x1AC20237;
    static constexpr uint32_t kNotEnoughKey = 0x474BDA26;
    MoneyTexts()
    {
        nrtools::LanguagePack pack;
        pack.texts[kMoneyFormatKey] = "${0:d}";
        pack.texts[kNotEnoughKey] = "NOT ENOUGH";
        bytes = nrtools::WriteLanguagePack(pack);
        loaded = table.Load(bytes.data(), bytes.size()) == FELanguageTableData::LoadResult::Ok &&
                 FELocalizer::AddTable(&table);
    }
    ~MoneyTexts()
    {
        if (loaded)
            FELocalizer::RemoveTable(&table);
    }
    MoneyTexts(const MoneyTexts&) = delete;
    MoneyTexts& operator=(const MoneyTexts&) = delete;
    std::vector<uint8_t> bytes;
    FELanguageTableData table;
    bool loaded = false;
};

// The renderer's look of the front end's car: every mode the garage set, in order.
class ShowroomLook : public IRenderer {
public:
    void SetShowroomRenderMode(int32_t mode) override { modes.push_back(mode); }
    std::vector<int32_t> modes;
};

// Installs the stand-ins and an empty player car database; takes everything back at the end.
class Environment {
public:
    // The garage's cart is the process's one: each garage starts and ends with it empty, so a
    // test never sees the parts an earlier test left in it.
    Environment() : db(new FEPlayerCarDB())
    {
        ShoppingCart::Get().ClearAll();
        db->Reset();
        previousDb = SetPlayerCarDB(db.get());
        Seam<IData>::Install(&values);
        Seam<IDALCarData>::Install(&carData);
        Seam<IOnline>::Install(&online);
        Seam<ISelectableRules>::Install(&rules);
        previousRenderer = Seam<IRenderer>::Install(&look);
        SetShowroomRender(&render);
    }
    ~Environment()
    {
        ShoppingCart::Get().ClearAll();
        CustomizationSession::Get().End();
        FECarHeaven::Destroy();
        FE::FECarLoader::Destroy();
        SetShowroomRender(nullptr);
        Seam<IRenderer>::Install(previousRenderer);
        Seam<ISelectableRules>::Install(nullptr);
        Seam<IOnline>::Install(nullptr);
        Seam<IDALCarData>::Install(nullptr);
        Seam<IData>::Install(nullptr);
        SetPlayerCarDB(previousDb);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // A car record with the given flags (category and tier-class bits) and vehicle key.
    FECarRecord& AddCar(int32_t handle, uint32_t vehicleKey, uint32_t flags, const CarInfo& info)
    {
        FECarRecord* car = db->FirstFreeCar();
        car->handle = handle;
        car->frontEndKey = vehicleKey ^ 0x5A5A0000u;
        car->vehicleKey = vehicleKey;
        car->presetKey = 0;
        car->flags = flags;
        car->customizationIndex = FEPlayerCarDB::kNoIndex;
        car->careerIndex = FEPlayerCarDB::kNoIndex;
        car->flagByte = 0;
        carData.cars[vehicleKey] = info;
        values.available.insert(car->frontEndKey);
        return *car;
    }
    // A career car (owned, customisable) with its customisation and career records.
    FECarRecord& AddCareerCar(int32_t handle, uint32_t vehicleKey, const CarInfo& info, uint32_t extraFlags = 0)
    {
        FECarRecord& car = AddCar(handle, vehicleKey, 0x10000u | FECarRecord::kFlagCustomizable | extraFlags, info);
        for (int i = 0; i < FEPlayerCarDB::kCustomizationRecords; ++i) {
            if (db->IsCustomizationFree(i)) {
                car.customizationIndex = static_cast<uint8_t>(i);
                db->customizations[i].partListHead = FEPartNode::kEnd;
                db->customizations[i].data = FECustomizationData{};
                break;
            }
        }
        if (FECareerRecord* career = db->AllocateCareerRecord())
            car.careerIndex = static_cast<uint8_t>(career - db->careers);
        return car;
    }
    // A dealer stock car of tier class 0 (0x10000), 1 or 2.
    FECarRecord& AddStockCar(int32_t handle, uint32_t vehicleKey, CarInfo info)
    {
        return AddCar(handle, vehicleKey, (0x10000u << info.carClass) | FECarRecord::kFlagLookup, info);
    }

    std::unique_ptr<FEPlayerCarDB> db;
    FEPlayerCarDB* previousDb = nullptr;
    Values values;
    CarData carData;
    Online online;
    Rules rules;
    Render render;
    ShowroomLook look;
    IRenderer* previousRenderer = nullptr;
};

} // namespace garagetest
