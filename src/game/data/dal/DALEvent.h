#pragma once
// DALEvent: interface 3 (ids 3000 to 3045), facts about the career events and the race being
// played, asked of the gameplay layer's race database, event parameters, gameplay status and
// mission status. The first extra argument is an event key, or -1 for the event being played.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

struct DALEventInfo;

class DALEvent final : public DALInterface {
public:
    DALEvent();
    const char* GetName() const override { return "DALEvent"; }

    // True when the race database exists.
    bool IsAvailable(int32_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;

    // The front end's event type code of an event (0 and false when there is none).
    static bool EventTypeCode(int32_t key, int32_t* code);
    static int32_t RaceTypeCode(int32_t raceType);

private:
    uint8_t mFlag = 0;
};
