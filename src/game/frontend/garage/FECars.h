#pragma once
// The garage's car-information panel (screen 63, "CarsMenu"): the car's name, tier, performance
// bars, price, the player's cash, heat and strikes. The garage and customisation flows fill and
// toggle it through these calls; each does nothing while the panel is not on the screen stack.
#include <cstdint>

namespace FE {

class FECars {
public:
    static constexpr int32_t kScreenId = 63;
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
