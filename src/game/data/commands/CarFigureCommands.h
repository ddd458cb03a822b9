#pragma once
// The commands that change the player's car collection (buy a car into the career or the second
// customisable group, sell one) and compute the figures the garage screens show for a car: resale
// value, vehicle key, headline statistics and the three performance bars that move while the
// player tries parts. Missing database, handle or record: Execute returns and the results keep
// their defaults.
#include "game/data/commands/CarData.h"
#include "game/data/dal/DLCommandObject.h"

#include <cstdint>

namespace DALVehicleCommands {

class CreateCustomizableCar final : public DLCommandObject {
public:
    CreateCustomizableCar(int32_t source, uint8_t second, uint8_t mark, int32_t type)
        : sourceHandle(source), carType(type), secondGroup(second), marker(mark)
    {
    }
    void Execute() override;

    int32_t sourceHandle;
    int32_t carType;        // 4 keeps the source's
    uint8_t secondGroup;
    uint8_t marker;
    int32_t newHandle = 0;
};

// The career's car as a career is entered from the front end: a customisable copy of the front
// end's chosen car (data value 7006) keeping its car type, stored as the player's current car
// (value 6003), with value 6007 set to 1. Without a chosen car, or with the car table full,
// nothing changes and newHandle stays 0.
class CreateCareerCar final : public DLCommandObject {
public:
    void Execute() override;
    int32_t chosenHandle = -1;
    int32_t newHandle = 0;
};

class RemoveCustomizableCar final : public DLCommandObject {
public:
    explicit RemoveCustomizableCar(int32_t car) : handle(car) {}
    void Execute() override;
    int32_t handle;
};

class GetResaleValue final : public DLCommandObject {
public:
    explicit GetResaleValue(int32_t car) : handle(car) {}
    void Execute() override;
    int32_t handle;
    float resaleValue = 0.0f;
};

class GetPVehicleKey final : public DLCommandObject {
public:
    explicit GetPVehicleKey(int32_t car) : handle(car) {}
    void Execute() override;
    int32_t handle;
    uint32_t vehicleKey = 0;
};

class GetCarStats final : public DLCommandObject {
public:
    explicit GetCarStats(uint32_t key) : vehicleKey(key) {}
    void Execute() override;
    uint32_t vehicleKey;
    float stat0 = 0.0f, stat1 = 0.0f, stat2 = 0.0f, stat3 = 0.0f;
    float topSpeed = 0.0f;
    float topSpeedKmh = 0.0f;
    float stat6 = 0.0f, stat7 = 0.0f, stat8 = 0.0f;
};

class GetVehiclePerformance final : public DLCommandObject {
public:
    GetVehiclePerformance(DALRide* ride, uint32_t vehicle, int32_t ratingMode)
        : mRide(ride), vehicleKey(vehicle), mode(ratingMode)
    {
    }
    ~GetVehiclePerformance() override;
    void Execute() override;

private:
    DALRide* mRide;
    uint8_t mOwnsRide = 0;

public:
    uint32_t vehicleKey;
    int32_t mode;
    float rating = 0.0f;
};

class GetSliderStats final : public DLCommandObject {
public:
    // The bar value that reads full.
    static constexpr float kFull = 0.99f;

    // By car handle: the command makes and owns the car's ride.
    explicit GetSliderStats(int32_t handle);
    // By ride and vehicle key: the ride stays the caller's.
    GetSliderStats(DALRide* ride, uint32_t vehicleKey);
    ~GetSliderStats() override;
    void Execute() override;

    // A bar's reading of a computed value: 0.99 from 0.99 up, 0 below 0.
    static float Bar(float value);

    float bar1 = 0.0f;
    float bar2 = 0.0f;
    float bar3 = 0.0f;

private:
    void ComputeBaseline();

    DALRide* mRide = nullptr;
    uint32_t mVehicleKey = 0;
    uint8_t mOwnsRide = 0;
    DALCorrectedPerformance mPerformance;
    DALRatingTable mBaseline;
};

} // namespace DALVehicleCommands
