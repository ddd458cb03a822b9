/*
 * Tells whether the world map may be opened and supplies the titles, lengths, laps and times its
 * screens show. Most operations take an event key, fetch the facts from the gameplay layer on
 * every call and turn text keys into strings through the localiser. Nothing is cached here. The
 * object registers itself on construction, and Get() finds it through that registration.
 */
#include "game/data/commands/DALWorldMap.h"

#include "game/data/commands/PauseTests.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/db/SqlQuery.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/IGameplay.h"

#include <cmath>

namespace {

// A missing translation becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string Text(uint32_t key)
{
    const char* text = FELocalize(key);
    return text != nullptr ? text : "";
}

bool EventOf(int32_t key, DALEventInfo* info) { return Seam<IGameplay>::Get().GetEvent(key, false, info); }
bool RaceOf(int32_t key, DALEventInfo* info) { return Seam<IGameplay>::Get().GetEvent(key, true, info); }

} // namespace

DALWorldMap::DALWorldMap() : DALInterface(kDALWorldMap) { SetDALWorldMap(this); }

DALWorldMap::~DALWorldMap()
{
    // Clears the registration only if it still points here, so destroying an older instance does
    // not remove a newer one.
    if (GetDALWorldMap() == this)
        SetDALWorldMap(nullptr);
}

DALWorldMap* DALWorldMap::Get() { return dynamic_cast<DALWorldMap*>(GetDALWorldMap()); }

bool DALWorldMap::GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t)
{
    if (id != 14000 || out == nullptr)
        return false;
    IGameplay& data = Seam<IGameplay>::Get();
    // Any single reason refuses the map: a scene playing, pausing not allowed, the race
    // parameters, or the player's vehicle. The answer is then 0, but the call itself succeeds.
    const bool refused = Seam<IDALPauseWorld>::Get().ScenePlaying() || !PauseTests::IsPauseAllowedOffline() ||
                         data.RaceParametersRefuseWorldMap() || !data.PlayerVehicleAllowsWorldMap();
    *out = refused ? 0 : 1;
    return true;
}

int32_t DALWorldMap::EventIconKind(int32_t key) const
{
    DALEventInfo info;
    if (!EventOf(key, &info))
        return -1;
    return info.isMission ? 10 : info.raceType;
}

std::string DALWorldMap::EventTitle(int32_t key) const
{
    DALEventInfo info;
    if (!EventOf(key, &info))
        return "NO EVENT ID";
    return Text(DALHashPrintf("Event_Name_%s", info.name));
}

std::string DALWorldMap::RaceTypeTitle(int32_t raceType) const
{
    static constexpr uint32_t kKeys[12] = {0x5C0E10E5u, 0xFDD51778u, 0x2BE8DC4Du, 0x2F9E420Bu, 0x531528D2u, 0x66F4A912u,
                                           0u,          0x8740DC22u, 0x870EAFA4u, 0x3B93C616u, 0x885C6591u, 0xDC1D5CB7u};
    // Type 6 is turned away along with the out-of-range ones, since its slot in the table has no
    // text key.
    if (raceType < 0 || raceType > 11 || raceType == 6)
        return "UNRECOGNIZED TYPE";
    return Text(kKeys[raceType]);
}

float DALWorldMap::EventLength(int32_t key) const
{
    DALEventInfo info;
    return RaceOf(key, &info) ? info.totalLength : 0.0f;
}

int32_t DALWorldMap::EventLaps(int32_t key) const
{
    DALEventInfo info;
    return RaceOf(key, &info) ? info.numLaps : 0;
}

float DALWorldMap::EventTime(int32_t key) const
{
    DALWorldMapEvent event;
    if (!Seam<IGameplay>::Get().WorldMapEvent(key, &event))
        return 0.0f;
    // A stored time of 0 or less is ignored. With 85 stored, an attribute of 0 or 90 gives 85,
    // while an attribute of 80 stays 80.
    float time = event.timeAttribute;
    const float best = SqlQuery::SelectFloat("HighScores", "Key", "Time", static_cast<uint32_t>(key));
    if (best > 0.0f && (std::fabs(time) < 0.001f || time > best))
        time = best;
    return time;
}

std::string DALWorldMap::Value32Text(int32_t key) const
{
    static constexpr uint32_t kKeys[5] = {0x8CDC3937u, 0x91FF49CEu, 0x522D72ECu, 0x803874AAu, 0xEB605C09u};
    DALWorldMapEvent event;
    // The range test must come last, after the lookup has filled `event`, and it guards the index
    // into the five keys.
    if (!Seam<IGameplay>::Get().WorldMapEvent(key, &event) || event.value32 < 0 || event.value32 > 4)
        return "";
    return Text(kKeys[event.value32]);
}

std::string DALWorldMap::Value31Text(int32_t key) const
{
    DALEventInfo info;
    DALWorldMapEvent event;
    if (!RaceOf(key, &info) || !Seam<IGameplay>::Get().WorldMapEvent(key, &event))
        return "";
    return Text(static_cast<uint32_t>(event.value31));
}

void DALWorldMap::SwitchToFrontEndMode() const
{
    // Asks for the switch only when the mode differs, so repeated calls do not restart it.
    if (Seam<IGameplay>::Get().GetCurrentGameMode() != 3)
        Seam<IGameplay>::Get().SwitchToGameMode(3);
}

void DALWorldMap::SwitchToNoMode() const
{
    if (Seam<IGameplay>::Get().GetCurrentGameMode() != 0)
        Seam<IGameplay>::Get().SwitchToGameMode(0);
}

// Rows 0, 1, 2, 4 and 5 are shown.
bool DALWorldMap::RowShown(int32_t index) { return index >= 0 && index <= 5 && index != 3; }

int32_t DALWorldMap::MapState(int32_t state)
{
    // Not a plain renumbering: 0 becomes 3 and 3 becomes 2, while 2 and unknown states share 0.
    switch (state) {
    case 0: return 3;
    case 1: return 1;
    case 3: return 2;
    default: return 0;
    }
}

std::string DALWorldMap::StateText(int32_t state) const
{
    static constexpr uint32_t kKeys[4] = {0xFF05C8BDu, 0xC3159F4Au, 0xB502A040u, 0xB09BF07Fu};
    if (state < 0 || state > 3)
        return "";
    return Text(kKeys[state]);
}
