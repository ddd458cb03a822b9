#pragma once
// What the rest of the game asks of the advertising glue (the game's ad manager over the ad
// client): starting it for the product and ending it with the run. Reached through Seam<IAds>; the method below is the
// do-nothing default used while advertising is absent.
#include "game/engine/Seam.h"

class IAds {
public:
    static constexpr const char* kSubsystem = "advertising";
    virtual ~IAds() = default;
    // Starts the ad manager for the product code.
    virtual void StartAdvertising(const char* productCode) { (void)productCode; }
    // Ends advertising once the run's last frame has gone: the impressions not yet sent go to the
    // service and the session closes.
    virtual void StopAdvertising() {}
};
