#pragma once
// The mission constraint lives with the missions.
#include "game/gameplay/missions/GMissionConstraint.h"
