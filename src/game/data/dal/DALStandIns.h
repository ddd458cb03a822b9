#pragma once
// Stand-ins for the data-access interfaces that are not built yet: each answers as the base class
// does (every value false, commands run at once) under its own index and name, so that the
// manager's table is full from start-up.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALStandIn : public DALInterface {
public:
    DALStandIn(int32_t index, const char* name) : DALInterface(index), mName(name) {}
    const char* GetName() const override { return mName; }

private:
    const char* mName;
};
