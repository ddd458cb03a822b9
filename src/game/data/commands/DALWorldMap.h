#pragma once
// DALWorldMap: interface 14. Value 14000 tells whether the world map may be opened; the world-map
// screens also call the direct operations below (the argument is an event key). Event facts come
// from the race database (Seam<IGameplay>::GetEvent) and, beyond those, from
// the gameplay layer's race parameters, activity and player vehicle (Seam<IGameplay>); texts from the front end's localiser (FELocalize, game/frontend/IFrontEnd.h).
#include "game/data/dal/DALInterface.h"
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

class DALWorldMap final : public DALInterface {
public:
    DALWorldMap();
    ~DALWorldMap() override;
    const char* GetName() const override { return "DALWorldMap"; }

    bool IsAvailable(int32_t, int32_t = -1, int32_t = -1, int32_t = -1) override { return true; }
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;

    // The interface (null before it is created).
    static DALWorldMap* Get();

    // 10 for a mission, the race type for a race, -1 otherwise.
    int32_t EventIconKind(int32_t key) const;
    // "Event_Name_%s" of the event's name as text; "NO EVENT ID" when the key names no event.
    std::string EventTitle(int32_t key) const;
    std::string RaceTypeTitle(int32_t raceType) const;
    float EventLength(int32_t key) const;
    int32_t EventLaps(int32_t key) const;
    // The event's time attribute, or its stored high-score time when that is positive and the
    // attribute is 0 (within 0.001) or larger.
    float EventTime(int32_t key) const;
    std::string Value32Text(int32_t key) const;
    std::string Value31Text(int32_t key) const;
    void SwitchToFrontEndMode() const;   // game mode 3
    void SwitchToNoMode() const;         // game mode 0
    static bool RowShown(int32_t index);
    static bool IsChallengeType(int32_t raceType) { return raceType >= 7 && raceType <= 9; }
    static int32_t MapState(int32_t state);
    std::string StateText(int32_t state) const;
    static const char* IconClipName() { return "icon_states_mc"; }
};
