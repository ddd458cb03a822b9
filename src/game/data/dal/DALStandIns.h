#pragma once
// Stand-ins for the data-access interfaces that are not built yet: each answers as the base class
// does (every value false, commands run at once) under its own index and name, so that the
// manager's table is full from start-up. The save system's interface keeps one value, the save
// manager's settable word (12010), which the player car database's build sets.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALStandIn : public DALInterface {
public:
    DALStandIn(int32_t index, const char* name) : DALInterface(index), mName(name) {}
    const char* GetName() const override { return mName; }

private:
    const char* mName;
};

// Interface 12 until the save system's own is built: 12010 gets and sets the settable word.
class DALMemcardStandIn final : public DALStandIn {
public:
    static constexpr int32_t kSettableWord = 12010;
    DALMemcardStandIn() : DALStandIn(12, "DALMemcard") {}
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;

private:
    int32_t mSettableWord = 0;
};

// Interface 14 until the world map's own is built; reachable through GetDALWorldMap while it lives.
class DALWorldMapStandIn final : public DALStandIn {
public:
    DALWorldMapStandIn();
    ~DALWorldMapStandIn() override;
};
