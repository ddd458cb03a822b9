/*
 * Supplies the map's game services from plain fields and gives tests a ready district view on a
 * recording movie. Queries read what the test assigned, while actions such as starting an event or
 * playing a sound are appended to lists that the test inspects afterwards. The fixture installs
 * the game and an empty flow state as globals, then registers the screen, and this has to happen
 * before a screen is pushed. Teardown clears both globals while the objects behind them still
 * exist. The recorded movie calls come from the base fixture and are counted by prefix.
 */
#pragma once
// Shared by the world-map tests: a recording game for the map (a player car, a hub event list,
// attempts, the mouse, sounds) and a fixture that pushes the district view on a recording movie.
#include "FrameworkTestSupport.h"

#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/UITrackMapStreamer.h"
#include "game/frontend/worldmap/WorldMapServices.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The defaults describe a quiet game: no car, no pursuit, no running event, no objective, but a
// hub and map data present. A test changes only the fields it is about.
class WorldMapRecordingGame : public FE::IWorldMapServices {
public:
    // Without a car the outputs are left as they were, so a caller must look at the result first.
    // The direction is fixed at (1, 0), along positive x.
    bool PlayerCar(float position[3], float direction[2]) override
    {
        if (!hasCar)
            return false;
        for (int i = 0; i < 3; ++i)
            position[i] = car[i];
        direction[0] = 1.0f;
        direction[1] = 0.0f;
        return true;
    }
    bool PlayerInPursuit() override { return pursuit; }
    // The race type is written even when the answer is false. -1 stands for no event, so race type
    // 0 counts as a running one.
    bool RunningEvent(int32_t& raceType) override
    {
        raceType = runningRaceType;
        return runningRaceType >= 0;
    }
    float CareerLevel() override { return level; }
    bool MouseIsPointer() override { return mouse; }
    // The movement is not used up by reading: the same step comes back on the next call until the
    // test sets the fields to zero.
    void MouseMovement(int32_t& dx, int32_t& dy) override
    {
        dx = mouseDx;
        dy = mouseDy;
    }
    bool HasHub() override { return hub; }
    void HubEvents(std::vector<FE::FEWMEvent>& out) override { out = events; }
    void NewEvents(bool career, std::vector<uint32_t>& out) override
    {
        (void)career;
        out = fresh;
    }
    void AttemptedEvents(std::vector<std::pair<uint32_t, int32_t>>& out) override { out = attempted; }
    bool HasMapData() override { return mapData; }
    void PlaySound(const char* name) override { sounds.emplace_back(name); }
    bool SavePending() override { return savePending; }
    // The mode changes share one list, so a test can check their order as well as their number.
    // StartChosenEvent adds its index, as in "start 3".
    void EnterQuickRaceMode() override { modes.push_back("quick race"); }
    void StartChosenEvent(int32_t listIndex) override { modes.push_back("start " + std::to_string(listIndex)); }
    void ReturnToFreeRoamMode() override { modes.push_back("free roam"); }
    int32_t CurrentGameMode() override { return gameMode; }
    bool OnlineGameActive() override { return online; }
    void StartCareerPlay() override { modes.push_back("career"); }
    // An unknown key returns false and leaves the position untouched.
    bool EventStartPosition(uint32_t key, float position[3]) override
    {
        auto it = starts.find(key);
        if (it == starts.end())
            return false;
        for (int i = 0; i < 3; ++i)
            position[i] = it->second[size_t(i)];
        return true;
    }
    bool MissionObjective(float position[3]) override
    {
        if (!hasObjective)
            return false;
        for (int i = 0; i < 3; ++i)
            position[i] = objective[i];
        return true;
    }

    // A missing number sets the value to 0 and returns false, so a stored 0 can still be told from
    // no entry.
    bool SheetNumber(uint32_t key, int32_t code, float& value) override
    {
        auto it = numbers.find({key, code});
        value = it != numbers.end() ? it->second : 0.0f;
        return it != numbers.end();
    }
    float RepeatCashFactor() override { return repeatFactor; }
    uint32_t RunningEventKey() override { return runningKey; }
    // A kind without an entry empties the output, so objects from an earlier query do not linger
    // in a reused vector.
    void MapObjects(MapObjectKind kind, std::vector<MapObject>& out) override
    {
        auto it = objects.find(int32_t(kind));
        out = it != objects.end() ? it->second : std::vector<MapObject>{};
    }
    bool PursuitCoolingDown() override { return coolingDown; }
    void ActiveRoute(std::vector<RouteCurve>& out) override { out = activeRoute; }

    std::vector<RouteCurve> activeRoute;
    std::map<std::pair<uint32_t, int32_t>, float> numbers;
    float repeatFactor = 1.0f;
    uint32_t runningKey = 0;
    std::map<int32_t, std::vector<MapObject>> objects;
    bool coolingDown = false;
    bool hasCar = false;
    float car[3] = {};
    bool pursuit = false;
    int32_t runningRaceType = -1;
    float level = 0.0f;
    bool mouse = false;
    int32_t mouseDx = 0, mouseDy = 0;
    bool hub = true;
    bool mapData = true;
    bool savePending = false;
    int32_t gameMode = 0;
    bool online = false;
    std::map<uint32_t, std::array<float, 3>> starts;
    bool hasObjective = false;
    float objective[3] = {};
    std::vector<FE::FEWMEvent> events;
    std::vector<uint32_t> fresh;
    std::vector<std::pair<uint32_t, int32_t>> attempted;
    std::vector<std::string> sounds;
    std::vector<std::string> modes;
};

class WorldMapFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::SetWorldMapServices(&game);
        FE::FEWMSetCurrentFlow(&flow);
        // This record is static and would outlive a test. Since the view skips a background
        // placement that has not changed, a leftover record could hide the first placement of the
        // next test.
        FE::UITrackMapStreamer::ResetPlacedRecord();
        FE::FEWMDistrictViewScreen::RegisterScreen();
    }
    void TearDown() override
    {
        // The pointers are cleared before the base teardown, so nothing that runs there can reach
        // the flow or the game through them.
        FE::FEWMSetCurrentFlow(nullptr);
        FE::SetWorldMapServices(nullptr);
        FrameworkFixture::TearDown();
    }
    // Pushes screen 79 and runs the push.
    FE::FEWMDistrictViewScreen* PushDistrict()
    {
        // The cast is unchecked and relies on the registration in SetUp making this type for the
        // id. PushScreen alone is not enough; the Update after it carries out the push.
        auto* screen = static_cast<FE::FEWMDistrictViewScreen*>(
            FEScreenManager::Get().PushScreen(FE::FEWMDistrictViewScreen::kScreenId));
        FEScreenManager::Get().Update();
        return screen;
    }
    static FE::FEWMEvent MakeEvent(uint32_t key, const char* id, int32_t kind, float mapX, float mapY)
    {
        FE::FEWMEvent e;
        e.key = key;
        // A longer id is cut to fit the field and stays terminated.
        std::snprintf(e.id, sizeof e.id, "%s", id);
        e.kind = kind;
        e.mapX = mapX;
        e.mapY = mapY;
        return e;
    }
    // The screen's event icons in list order (the route markers and other icons left out).
    static std::vector<FE::MoxMapItem*> EventIcons(const FE::FEWMScreen* screen)
    {
        std::vector<FE::MoxMapItem*> out;
        for (FE::MoxMapItem* icon : screen->Icons())
            if (icon->type == FE::MapIconType::kEvent)
                out.push_back(icon);
        return out;
    }
    size_t CountCalls(const std::string& prefix) const
    {
        size_t n = 0;
        // Adds 1 when the call starts with the prefix. A match further inside does not count, so
        // the prefix must include the movie path. A call shorter than the prefix compares unequal
        // and adds 0.
        for (const std::string& c : movie.calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    WorldMapRecordingGame game;
    FE::FEWMFlowState flow;
};
