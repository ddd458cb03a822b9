#pragma once
// Where a quick game (quick race or free play) places the player's car: a table of defaults per
// loaded track region, then the current event's own start (or the career's stored one), then fixed
// overrides for four open-world tracks, then, when the game runs without the front end, the track
// marker "SkipFEStartPosition". Positions and directions are in simulation axes (a world point
// (x, y, z) is (-y, z, x) there).
#include "game/core/math/bVector.h"

// The gameplay start data the search asks for. The default has none of it (no event parameters,
// no game manager, the front end shown); gameplay installs its own through SetQuickGameStartData.
class IQuickGameStartData {
public:
    virtual ~IQuickGameStartData() = default;
    // The current event parameters' start position and direction; false without event parameters.
    virtual bool GetEventStart(bVector3* position, bVector3* direction)
    {
        (void)position, (void)direction;
        return false;
    }
    // The game manager's career start; false while there is no game manager.
    virtual bool GetCareerStart(bVector3* position, bVector3* direction)
    {
        (void)position, (void)direction;
        return false;
    }
    // The skip-front-end switch (benchmark runs).
    virtual bool SkipFrontEnd() { return false; }
};
// Installs the start data (null: the default); returns the one it replaced.
IQuickGameStartData* SetQuickGameStartData(IQuickGameStartData* data);

// The search for a region name (null: no region); the position keeps the caller's value when no
// rule applies, the direction is always written.
void FindQuickGameStartPosition(const char* region, bVector3* position, bVector3* direction);
// The same for the loaded region.
void FindQuickGameStartPosition(bVector3* position, bVector3* direction);
