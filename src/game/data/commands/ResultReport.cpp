/*
 * Builds the pieces of a result report: Add appends lines to one fixed buffer, and the free
 * functions turn a speed into a whole number and a vehicle key into a display-name key.
 */
#include "game/data/commands/ResultReport.h"

#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <cstdio>
#include <cstring>

void ResultReportText::Add(const char* name, uint32_t value)
{
    char line[96];
    const int n = std::snprintf(line, sizeof(line), "%s:\t0x%X\n", name != nullptr ? name : "", value);
    // snprintf returns the length it wanted, so 96 or more means a cut line. The sum must stay
    // below the capacity to leave room for the terminator.
    if (n <= 0 || n >= static_cast<int>(sizeof(line)) || mLength + n >= kCapacity)
        return;
    std::memcpy(mText + mLength, line, static_cast<size_t>(n));
    mLength += n;
    mText[mLength] = '\0';
}

void ResultReportText::Clear()
{
    mText[0] = '\0';
    mLength = 0;
}

bool ResultMetricUnits()
{
    int32_t units = 0;
    return DALManager::Get().GetInt(5048, &units) && units == 1;
}

int32_t ResultReportSpeed(float speed)
{
    float value = speed;
    if (ResultMetricUnits()) {
        // For example 36 becomes about 10, then 22.37, and 22 is returned.
        value = static_cast<float>(value * 0.2777777910232544f);
        value = static_cast<float>(value * 2.236999988555908f);
    }
    return static_cast<int32_t>(value + 0.5f);
}

uint32_t ResultCarNameKey(uint32_t vehicleKey)
{
    FECarRecord car{};
    car.handle = -1;
    car.vehicleKey = vehicleKey;
    car.customizationIndex = 255;
    car.careerIndex = 255;
    return CarDisplayNameKey(car);
}
