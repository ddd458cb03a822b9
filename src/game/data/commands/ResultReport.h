#pragma once
// The text that rides with a leaderboard report: one line per value, "%s:\t" + the value as
// "0x%X" + "\n". Fixed capacity; a line that would not fit is dropped whole.
#include <cstdint>

class ResultReportText {
public:
    static constexpr int kCapacity = 512;

    void Add(const char* name, uint32_t value);
    void Add(const char* name, int32_t value) { Add(name, static_cast<uint32_t>(value)); }
    const char* Text() const { return mText; }
    void Clear();

private:
    char mText[kCapacity] = {};
    int mLength = 0;
};

// Speeds reported as "ts": value + 0.5 truncated; in metric units (option 5048 = 1) first
// converted by x 0.2777777910232544 then x 2.236999988555908, each product in single precision.
int32_t ResultReportSpeed(float speed);
// True when the speed unit option reads 1 (metric).
bool ResultMetricUnits();
// The display-name key of a car built from a vehicle key (a car record with handle -1).
uint32_t ResultCarNameKey(uint32_t vehicleKey);
