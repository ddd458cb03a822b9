#include "game/gameplay/racestatus/GRaceBonus.h"

namespace {

constexpr int kMaxFactories = 16;

struct Registered {
    int raceType;
    GRaceBonusFactory factory;
};
Registered gFactories[kMaxFactories];
int gFactoryCount = 0;

} // namespace

namespace GRaceBonusRegistry {

bool Register(int raceType, GRaceBonusFactory factory)
{
    if (factory == nullptr || gFactoryCount >= kMaxFactories)
        return false;
    gFactories[gFactoryCount++] = Registered{raceType, factory};
    return true;
}

GRaceBonus* Create(int raceType, IEventParameters* parameters)
{
    for (int i = gFactoryCount - 1; i >= 0; --i) {
        if (gFactories[i].raceType != raceType)
            continue;
        if (GRaceBonus* bonus = gFactories[i].factory(raceType, parameters))
            return bonus;
    }
    return nullptr;
}

void Clear() { gFactoryCount = 0; }

} // namespace GRaceBonusRegistry
