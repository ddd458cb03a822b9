#pragma once
// The fixture of the scene and world event tests: the event system with the post office, every
// recording service installed, recording handlers on the ports the events send to, and a scene of
// one local player (index 0, with a HUD) driving "car", a second car "other" and a model.
#include "RecordByName.h"
#include "SceneWorldServices.h"

#include "game/engine/sim/SimSystem.h"
#include "../SimTestGameState.h"

#include <cstring>

namespace sw {

class SceneWorld : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        ASSERT_TRUE(EventSys::RegisterEventCatalogue());
        ResetScene();
        ListenOn("ForceRaceMusic", MNotifyMusicFlow::kType);
        ListenOn("Audition", MNotifyMusicFlow::kType);
        ListenOn("StopCustom", MNotifyMusicFlow::kType);
        ListenOn("Custom", MNotifyMusicFlow::kType);
        ListenOn("Terminate", MNotifyMusicFlow::kType);
        ListenOn("Gameplay", MCommandRacerStart::kType);
        ListenOn("AIAction", MSetTrafficSpeed::kType);
        ListenOn("TireBlo", MGamePlayMoment::kType);
        ListenOn("CameraMessagePort", MICECarAttach::kType);
        ListenOn("SFXCTL_GameFlow", MSetMixerInput::kType);
        Calls().clear();
    }

    // Installs every recording service.
    void InstallServices()
    {
        Seam<ICameras>::Install(&cameras);
        Seam<IRenderer>::Install(&renderer);
        Seam<IRenderWorld>::Install(&renderWorld);
        Seam<ICarRender>::Install(&carRender);
        Seam<IHudSystem>::Install(&hudSystem);
        Seam<IAISystem>::Install(&ai);
        Seam<IGameplay>::Install(&gameplay);
        Seam<IAudio>::Install(&sound);
        Seam<ISpeech>::Install(&speech);
        Seam<IFrontEnd>::Install(&frontEnd);
        Seam<IData>::Install(&data);
        Seam<IPhysics>::Install(&physics);
        Seam<IWorld>::Install(&world);
    }
    static void UninstallServices()
    {
        Seam<ICameras>::Install(nullptr);
        Seam<IRenderer>::Install(nullptr);
        Seam<IRenderWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        Seam<IHudSystem>::Install(nullptr);
        Seam<IAISystem>::Install(nullptr);
        Seam<IGameplay>::Install(nullptr);
        Seam<IAudio>::Install(nullptr);
        Seam<ISpeech>::Install(nullptr);
        Seam<IFrontEnd>::Install(nullptr);
        Seam<IData>::Install(nullptr);
        Seam<IPhysics>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
    }

    // Removes the players, cars, HUDs and model, newest first, and empties the lists.
    void ClearScene()
    {
        extra.reset();
        extraHud.reset();
        model.reset();
        player.reset();
        hud.reset();
        other.reset();
        car.reset();
        PlayerList::Clear();
        VehicleList::Clear();
    }

    // A fresh scene, services in their first state, a running simulation and an attribute database
    // holding one flash pattern, before each row of a table.
    void ResetScene()
    {
        ClearScene();
        cameras = RecCameras{};
        cameras.created = &createdScene;
        renderer = RecRenderer{};
        renderWorld = RecRenderWorld{};
        carRender = RecCarRender{};
        hudSystem = RecHudSystem{};
        hudState = MissionHudState{};
        hudSystem.state = &hudState;
        ai = RecAI{};
        raceStatus = RecRaceStatus{};
        gameStatus.restarting = false;
        gameplay = RecGameplay{};
        gameplay.mission = &mission;
        gameplay.gameStatus = &gameStatus;
        mission.objects.clear();
        frontEnd = RecFrontEnd{};
        data = RecData{};
        physics = RecPhysics{};
        InstallServices();
        createdScene = RecScene{};
        scene.takeRunning = true;
        simtest::StartSimulation();
        attributes.reset();
        attributes = std::make_unique<TestAttributeDatabase>();
        AddCollection(0x05079AA6, 0x00000F1A, "flash:0");
        car = std::make_unique<Car>("car", 0xCA1);
        other = std::make_unique<Car>("other", 0x07E);
        hud = std::make_unique<Hud>("hud0");
        player = std::make_unique<Player>(0, car.get(), true, hud.get());
        model = std::make_unique<Model>("model");
        carRender.connectedWorldId = 0xCA1;
        Calls().clear();
    }

    // A collection of the attribute database, logged under `name`; its third layout word is `word`.
    const Attrib::Collection* AddCollection(uint32_t classKey, uint32_t key, const char* name, uint32_t word = 0)
    {
        if (Attrib::Database::Get()->GetClass(classKey) == nullptr)
            attributes->AddClass(classKey, {{0x00000001, 0}, {0x00000002, 4}, {0x00000003, 8}});
        Attrib::Collection* c = attributes->AddCollection(classKey, key);
        TestAttributeDatabase::SetValue(c, 8, word);
        CollectionNames()[c] = name;
        return c;
    }

    void TearDown() override
    {
        ClearScene();
        UninstallServices();
        attributes.reset();
        CollectionNames().clear();
        simtest::StopSimulation();
        eventtest::EventSysFixture::TearDown();
    }

    // Creates the event of the record with the context, then fires everything; the calls seen.
    std::vector<std::string> Fire(const std::vector<uint8_t>& record, const EventSys::DynamicData& context)
    {
        Calls().clear();
        EventSys::Event* event = EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), context);
        created = event != nullptr;
        Drain();
        return Calls();
    }
    std::vector<std::string> Fire(const std::vector<uint8_t>& record) { return Fire(record, Context()); }

    // The trigger context: the player's car activated it, on the scene's model.
    EventSys::DynamicData Context() const
    {
        EventSys::DynamicData c{};
        c.activator = car->Handle();
        c.model = model->handle;
        return c;
    }

    void ListenOn(const char* port, uint32_t type)
    {
        Pellian::Handler h = Pellian::Handler::ForFunction(&OnMessage, const_cast<char*>(port), type, 0, true);
        ASSERT_NE(Pellian::Handler::Register(h, UCrc32::HashString(port)), 0u);
    }
    static void OnMessage(const Pellian::Message& m, void* user)
    {
        const char* port = static_cast<const char*>(user);
        if (m.type == MNotifyMusicFlow::kType) {
            Log("%s:MNotifyMusicFlow(%u)", port, reinterpret_cast<const MNotifyMusicFlow&>(m).fValue);
        } else if (m.type == MCommandRacerStart::kType) {
            const auto& c = reinterpret_cast<const MCommandRacerStart&>(m);
            Log("%s:MCommandRacerStart(%u,%u)", port, c.fVehicle, c.fValue);
        } else if (m.type == MSetTrafficSpeed::kType) {
            const auto& c = reinterpret_cast<const MSetTrafficSpeed&>(m);
            Log("%s:MSetTrafficSpeed(%s,%g,%g,%u)", port, Hex(c.header.filter).c_str(), double(c.fMinSpeed), double(c.fMaxSpeed), c.fLock);
        } else if (m.type == MGamePlayMoment::kType) {
            const auto& c = reinterpret_cast<const MGamePlayMoment&>(m);
            Log("%s:MGamePlayMoment(%s,%g,%u)", port, V3(c.fPosition).c_str(), c.fIntensity, c.fObject);
        } else if (m.type == MICECarAttach::kType) {
            Log("%s:MICECarAttach(%u)", port, reinterpret_cast<const MICECarAttach&>(m).fVehicle);
        } else if (m.type == MSetMixerInput::kType) {
            const auto& c = reinterpret_cast<const MSetMixerInput&>(m);
            Log("%s:MSetMixerInput(%u,%u,0x%X)", port, c.fValue1, c.fValue2, c.fValue3);
        }
    }

    // Replaces "%car%" and "%other%" by the cars' handles.
    std::vector<std::string> Expand(std::vector<std::string> lines) const
    {
        for (std::string& line : lines) {
            Replace(line, "%car%", std::to_string(car->Handle()));
            Replace(line, "%other%", std::to_string(other->Handle()));
        }
        return lines;
    }
    static void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    RecCameras cameras;
    RecRenderer renderer;
    RecRenderWorld renderWorld;
    RecCarRender carRender;
    RecHudSystem hudSystem;
    MissionHudState hudState;
    RecScene scene;
    RecScene createdScene;
    RecAI ai;
    RecRaceStatus raceStatus;
    RecGameStatus gameStatus;
    RecMission mission;
    RecGameplay gameplay;
    RecSound sound;
    RecSpeech speech;
    RecFrontEnd frontEnd;
    RecData data;
    RecPhysics physics;
    RecWorld world;
    std::unique_ptr<TestAttributeDatabase> attributes;

    std::unique_ptr<Car> car;
    std::unique_ptr<Car> other;
    std::unique_ptr<Hud> hud;
    std::unique_ptr<Player> player;
    std::unique_ptr<Model> model;
    std::unique_ptr<Hud> extraHud;
    std::unique_ptr<Player> extra; // a second player some rows add
    bool created = false;
};

// One row of a table: what it shows, the record, a setup, and the calls expected.
struct Row {
    const char* what;
    std::function<std::vector<uint8_t>()> record;
    std::vector<std::string> expected;
    std::function<void(EventSys::DynamicData&)> setup = nullptr;
    std::function<void()> check = nullptr; // state checks after the calls
};

using cataloguetest::Record;

} // namespace sw

// Runs the rows of a table: each row's setup, then its record through creation and the pump. The
// scene and the services start fresh for every row.
#define RUN_ROWS(rows)                                                            \
    for (const sw::Row& row : rows) {                                             \
        SCOPED_TRACE(row.what);                                                   \
        ResetScene();                                                             \
        EventSys::DynamicData context = Context();                                \
        if (row.setup)                                                            \
            row.setup(context);                                                   \
        EXPECT_EQ(Fire(row.record(), context), Expand(row.expected));             \
        EXPECT_TRUE(created) << "the record created no event";                   \
        if (row.check)                                                            \
            row.check();                                                          \
    }
