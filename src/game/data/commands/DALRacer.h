#pragma once
// DALRacer: interface 1 (ids 1000 to 1999), the racer values of the in-race HUD (tachometer, race
// information, lap and split times, leader board, time extension) and of the post-race commands,
// read from the race status, its racer records and the player vehicle. Nothing here writes game
// state. The first argument of most values is a racer selector:
//   0      the player's racer (the first player vehicle's record; none without a player vehicle)
//   1      racer record 1, looked up again through its simulation object
//   2..9   the racer whose finishing position is selector - 1
//   other  nobody
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALRacerView;
class DALRaceStatusView;

class DALRacer final : public DALInterface {
public:
    static constexpr double kMphPerMetrePerSecond = 2.236989974975586;
    static constexpr double kKmhPerMph = 1.6093100309371948;

    DALRacer() : DALInterface(kDALRacer) {}
    const char* GetName() const override { return "DALRacer"; }

    // The game status exists and the selector names a racer.
    bool IsAvailable(int32_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;

    // The racer a selector names; null for nobody (and without a race status).
    static const DALRacerView* SelectRacer(int32_t selector);
    // The position of the racer's opponent key among the racer records; -1 when not found.
    static int32_t RacerIndex(const DALRaceStatusView& status, const DALRacerView& racer);
    // A speed in m/s in the player's unit (mph, or km/h when metric).
    static float DisplaySpeed(float metresPerSecond);
    // Whether the player's unit is km/h (else mph).
    static bool MetricSpeed();
};
