#pragma once
// The engine services reach the joylog through its own header.
#include "game/engine/joylog/Joylog.h"
