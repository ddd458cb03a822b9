#pragma once
// The garage's car-information panel (screen 63, "CarsMenu"): the car's name, tier, performance
// bars, price, the player's cash, heat and strikes. The garage and customisation flows fill and
// toggle it through these calls; each does nothing while the panel is not on the screen stack.
// The panel's movie asks the front end which flow it stands beside through the screen's natives.
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>

class MoxValue;

namespace FE {

class FECars final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 63;
    static constexpr const char* kMovie = "CarsMenu";
    static constexpr const char* kCommandName = "cmdFECars";
    FECars(int32_t screenId, const char* movieName);
    ~FECars() override;
    // The panel while one exists, else null.
    static FECars* Get();
    void RegisterScreenCommands() override;
    // Enters the panel's class in the front end's screen table.
    static void Register();

    // The natives, as the movie calls them. "GetButtonInfo": {"A": "true", "B": "true", "RT": t},
    // t "false" beside the in-game performance flow (kind 2) or the owned cars of the impound (type
    // 2); "InCarLot", "InPerformance", "InAftermarket": whether that flow exists; "IsCarLoading":
    // whether the showroom is still rebuilding or loading its car; "EnteredFromImpound": a dealership
    // of type 1 or owned cars of type 2 exists.
    static MoxValue* GetButtonInfo(MoxValue* self, int32_t count);
    static MoxValue* InCarLot(MoxValue* self, int32_t count);
    static MoxValue* InPerformance(MoxValue* self, int32_t count);
    static MoxValue* InAftermarket(MoxValue* self, int32_t count);
    static MoxValue* IsCarLoading(MoxValue* self, int32_t count);
    static MoxValue* EnteredFromImpound(MoxValue* self, int32_t count);

    static bool Exists();

    // Each bar's value followed by its change: value1, change1, value2, change2, value3, change3.
    static void UpdatePerformanceBars(float value1, float value2, float value3, float change1, float change2,
                                      float change3);
    static void UpdateCarInfo(const char* name, const char* tierClass, const char* tier, const char* price,
                              const char* cash, const char* balance, const char* status, bool affordable);
    static void SetHeat(float heat);
    static void SetDelta(float change);
    static void UpdateStrikes(int32_t strikes);
    static void ShowCarStats(bool show);
    // The shown car priced at `cost`: cash, balance (the "not enough" text when negative) and
    // whether the car is affordable. Nothing without a shown car in the database.
    static void UpdateCarInfoWithCost(int32_t cost, const char* caption);
};

} // namespace FE
