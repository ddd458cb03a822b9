#pragma once
// DALVehicle: interface 2 (ids 2000 to 2999), live vehicles in the world for the HUD (speedometer,
// nitrous gauge, speed-breaker meter, heat meter, wrong-way indicator) and the availability tests.
// The first argument of every value is a vehicle id: the first player vehicle of that id.
// DALFeVehicle: interface 7 (ids 7000 to 7999), the front end's questions about the player's cars
// in the player car database, and the current car.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALVehicle final : public DALInterface {
public:
    DALVehicle() : DALInterface(kDALVehicle) {}
    const char* GetName() const override { return "DALVehicle"; }
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
};

class DALFeVehicle final : public DALInterface {
public:
    static constexpr int kTextCapacity = 64;   // 7016: at most 63 characters and a NUL
    static constexpr float kRatingScale = 0.800000011920929f;
    static constexpr float kRatingBase = 0.20000000298023224f;

    DALFeVehicle() : DALInterface(kDALFeVehicle) {}
    const char* GetName() const override { return "DALFeVehicle"; }
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    // 7014 (handle): the heat the car keeps, stored as its tuning record's level (1.0..5.999),
    // which the 7014 read answers.
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
    bool SetString(int32_t id, const char* text, int32_t a = -1, int32_t b = -1, int32_t c = -1,
                   int32_t d = -1) override;

private:
    char mText[kTextCapacity] = {};
};
