#include "game/data/dal/DALStandIns.h"

#include "game/data/dal/DALManager.h"

bool DALMemcardStandIn::GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t)
{
    if (id != kSettableWord || out == nullptr)
        return false;
    *out = mSettableWord;
    return true;
}

bool DALMemcardStandIn::SetInt(int32_t id, int32_t value, int32_t, int32_t, int32_t)
{
    if (id != kSettableWord)
        return false;
    mSettableWord = value;
    return true;
}

DALWorldMapStandIn::DALWorldMapStandIn() : DALStandIn(14, "DALWorldMap") { SetDALWorldMap(this); }

DALWorldMapStandIn::~DALWorldMapStandIn()
{
    if (GetDALWorldMap() == this)
        SetDALWorldMap(nullptr);
}
