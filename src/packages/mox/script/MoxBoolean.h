#pragma once
// The two shared boolean values: every operation that produces a boolean hands out one of them.
#include "packages/mox/script/MoxValue.h"

class MoxBoolean : public MoxPermanentValue {
public:
    explicit MoxBoolean(uint8_t value);
    uint8_t GetValue() const { return mValue; }

    // True for a flag whose low byte is 1, false for every other flag (2 gives false).
    static MoxBoolean* Get(int32_t flag);
    // Makes both values unless they exist; releases them (false, then true).
    static void CreateValues();
    static void ReleaseValues();

private:
    uint8_t mValue;
};
