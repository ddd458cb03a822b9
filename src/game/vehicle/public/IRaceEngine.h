#pragma once
// The race engine's rev-hold band, asked by whoever launches a car from a standing start.
#include "game/engine/events/targets/UcomInterface.h"

class IRaceEngine : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IRaceEngine)
    virtual float GetRevHoldBand(float* width) = 0;
};
