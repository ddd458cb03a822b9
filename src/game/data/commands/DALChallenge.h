#pragma once
// DALChallenge: interface 10 (ids 10002 to 10025), challenge-event questions; the first argument
// is an event key. Event facts come from the race database (Seam<IGameplay>::GetEvent and its
// record flags) and, for what those do not carry, from the gameplay layer's race parameters and
// race database (Seam<IGameplay>::ChallengeEvent and its record value and unlock test).
#include "game/data/dal/DALInterface.h"
#include "game/engine/Seam.h"

#include <cstdint>

class DALChallenge final : public DALInterface {
public:
    DALChallenge() : DALInterface(kDALChallenge) {}
    const char* GetName() const override { return "DALChallenge"; }

    bool IsAvailable(int32_t, int32_t = -1, int32_t = -1, int32_t = -1) override { return true; }
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
};
