#include "game/data/dal/DALStandIns.h"

#include "game/data/dal/DALManager.h"
