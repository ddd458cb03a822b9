/*
 * Builds the world that the table tests run in and turns what an event does into a list of text
 * lines to compare. SetUp registers the event types, points the global services at recorders owned
 * by the fixture and puts handlers on the message ports; services and handlers write to the one
 * log behind Calls(). For each row, RUN_ROWS rebuilds the scene, lets the row change it, and has
 * Fire create the event from its record and drain the queue. The lines logged in between must then
 * equal the row's expected lines, in order, after Expand has filled in the handles. TearDown takes
 * the scene and the global pointers down again before the base fixture goes.
 */
#pragma once
// The fixture of the scene and world event tests: the event system with the post office, every
// recording service installed, recording handlers on the ports the events send to, and a scene of
// one local player (index 0, with a HUD) driving "car", a second car "other" and a model.
#include "SceneWorldServices.h"

#include <cstring>

namespace sw {

class SceneWorld : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        // The base comes up first, since the type registration and the handlers below need its
        // event system; TearDown mirrors this by calling the base last. ASSERT_TRUE returns from
        // SetUp on failure, so nothing is installed when the types can't be registered.
        eventtest::EventSysFixture::SetUp();
        ASSERT_TRUE(EventSys::RegisterSceneWorldEventTypes());
        InstallServices();
        // The port name is also the prefix of the logged line, so music flow sent to "Audition"
        // and to "Custom" can be told apart although the message type is the same.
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
        ResetScene();
        Calls().clear();
    }


    // Installs every recording service.
    void InstallServices()
    {
        // These are addresses of fixture members, not of heap objects, so calling this again just
        // restores the same pointers. ResetScene relies on that to undo a row that swapped a
        // service or set it to null. A service added here also needs its line in TearDown.
        CameraAI::Set(&camera);
        Targets::GlobalInstance<CinematicMoment>::Set(&moment);
        CameraShake::Set(&shake);
        ICEPlayer::Set(&ice);
        ICameraServices::Set(&cameraServices);
        cRenderGlobals::Set(&render);
        WorldRenderSettings::Set(&worldRender);
        RenderEffects::Set(&effects);
        IRenderServices::Set(&renderServices);
        ICarRenderParts::Set(&carParts);
        NISOverlay::Set(&overlay);
        FEDisplay::Set(&display);
        NISServices::Set(&nis);
        IEncounterMgr::Set(&encounters);
        Career::Set(&career);
        IGameStatus::Set(&gameStatus);
        IMissionStatus::Set(&mission);
        QvXSound::Set(&sound);
        SoundAI::Set(&soundAI);
        IAudioMoments::Set(&audio);
        FELocalizer::Set(&localizer);
        IFrontEndServices::Set(&frontEnd);
        FEManager::Set(&feManager);
        DALManager::Set(&dal);
        FEButtonGlyphs::Set(&glyphs);
        IEventAttributes::Set(&attributes);
        IAttributeCollections::Set(&collections);
        Sim::IWorldEffects::Set(&world);
        ITriggerFlags::Set(&triggerFlags);
        MissionHudState::Set(&hudState);
    }

    // Removes the players, cars, HUDs and model, newest first, and empties the lists.
    void ClearScene()
    {
        // Player holds raw pointers to its car and HUD, so the players go before the HUDs and cars
        // they were built with. The members are declared in the opposite order, which gives the
        // same sequence if the destructor does the work.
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

    // A fresh scene and services in their first state, before each row of a table.
    void ResetScene()
    {
        ClearScene();
        // By default a row has no running scene and no race. A row that needs one installs `scene`
        // or `raceStatus` in its setup, and these two lines take it away again before the next
        // row.
        INIS::Set(nullptr);
        IRaceStatus::Set(nullptr);
        InstallServices();
        // Assigning over the object keeps its address, so the pointer installed just above stays
        // valid; the same goes for hudState below.
        camera = RecCameraAI{};
        cameraServices.copCam = true;
        raceStatus.raceState = 2;
        gameStatus.restarting = false;
        world.tickStep = 1.0f / 60.0f;
        world.next = nullptr;
        nis.canPlay = true;
        renderServices.conn.ready = true;
        // The map holds plain pointers to vehicles, and ClearScene has just destroyed the cars, so
        // entries from the previous row must not survive.
        encounters.racers.clear();
        mission.objects.clear();
        localizer.strings.clear();
        dal.answers = true;
        attributes.collections.clear();
        hudState = MissionHudState{};
        // Set although the scene is not installed at this point, so that a row which installs it
        // starts from a running take.
        scene.takeRunning = true;
        car = std::make_unique<Car>("car", 0xCA1);
        other = std::make_unique<Car>("other", 0x07E);
        hud = std::make_unique<Hud>("hud0");
        player = std::make_unique<Player>(0, car.get(), true, hud.get());
        model = std::make_unique<Model>("model");
        // The same number the first car is built with, so FindVehicleRenderConn answers for "car"
        // and returns null for "other" (0x07E).
        renderServices.connectedWorldId = 0xCA1;
        // Comes last, so that nothing logged while the scene was torn down and rebuilt reaches a
        // test.
        Calls().clear();
    }

    void TearDown() override
    {
        // The scene goes while the services are still installed, so code that runs as the objects
        // are destroyed still finds them.
        ClearScene();
        CameraAI::Set(nullptr);
        Targets::GlobalInstance<CinematicMoment>::Set(nullptr);
        CameraShake::Set(nullptr);
        ICEPlayer::Set(nullptr);
        ICameraServices::Set(nullptr);
        cRenderGlobals::Set(nullptr);
        WorldRenderSettings::Set(nullptr);
        RenderEffects::Set(nullptr);
        IRenderServices::Set(nullptr);
        ICarRenderParts::Set(nullptr);
        NISOverlay::Set(nullptr);
        FEDisplay::Set(nullptr);
        NISServices::Set(nullptr);
        // InstallServices sets neither this nor IRaceStatus, but a row may have. The recorders die
        // with the fixture, so a pointer left behind would dangle into the next test.
        INIS::Set(nullptr);
        IEncounterMgr::Set(nullptr);
        IRaceStatus::Set(nullptr);
        Career::Set(nullptr);
        IGameStatus::Set(nullptr);
        IMissionStatus::Set(nullptr);
        QvXSound::Set(nullptr);
        SoundAI::Set(nullptr);
        IAudioMoments::Set(nullptr);
        FELocalizer::Set(nullptr);
        IFrontEndServices::Set(nullptr);
        FEManager::Set(nullptr);
        DALManager::Set(nullptr);
        FEButtonGlyphs::Set(nullptr);
        IEventAttributes::Set(nullptr);
        IAttributeCollections::Set(nullptr);
        Sim::IWorldEffects::Set(nullptr);
        ITriggerFlags::Set(nullptr);
        MissionHudState::Set(nullptr);
        eventtest::EventSysFixture::TearDown();
    }

    // Creates the event of the record with the context, then fires everything; the calls seen.
    std::vector<std::string> Fire(const std::vector<uint8_t>& record, const EventSys::DynamicData& context)
    {
        // Drops what the row's setup logged; only creation and the drain count.
        Calls().clear();
        EventSys::Event* event = EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), context);
        // Kept apart from the log because a row that expects no calls would otherwise pass even
        // when the record produced no event at all.
        created = event != nullptr;
        Drain();
        return Calls();
    }
    // Needs a built scene, because Context reads the car and the model.
    std::vector<std::string> Fire(const std::vector<uint8_t>& record) { return Fire(record, Context()); }

    // The trigger context: the player's car activated it, on the scene's model.
    EventSys::DynamicData Context() const
    {
        // Value-initialised, so the fields not set here are zero; a row's setup can fill in
        // others.
        EventSys::DynamicData c{};
        c.activator = car->Handle();
        c.model = model->handle;
        return c;
    }

    void ListenOn(const char* port, uint32_t type)
    {
        // The port name travels as the handler's user pointer and is read back in OnMessage. The
        // text isn't copied here, so it must outlive the handler; the string literals passed by
        // SetUp do.
        Pellian::Handler h = Pellian::Handler::ForFunction(&OnMessage, const_cast<char*>(port), type);
        ASSERT_NE(Pellian::Handler::Register(h, UCrc32::HashString(port)), 0u);
    }
    // The type tag decides the cast, so each branch must pair a kType with its own struct. A type
    // without a branch logs nothing: listening for a new message needs a ListenOn call and a
    // branch here. A flow value of 5 sent to "Custom" logs "Custom:MNotifyMusicFlow(5)".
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
            Log("%s:MSetTrafficSpeed(%s,%u,%u,%u)", port, Hex(c.fWorldID).c_str(), c.fValue1, c.fValue2, c.fValue3);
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
        // Handles are known only once the scene exists, so tables write placeholders. If the car's
        // handle were 7, "NISCarList::Release(%car%)" would become "NISCarList::Release(7)". The
        // list is taken by value, which leaves the row's own text untouched.
        for (std::string& line : lines) {
            Replace(line, "%car%", std::to_string(car->Handle()));
            Replace(line, "%other%", std::to_string(other->Handle()));
        }
        return lines;
    }
    static void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        // The search resumes after the inserted text, so a replacement that contains `from` can't
        // loop. With "%car%,%car%" and "12", the first pass gives "12,%car%", the search goes on
        // from 2, finds 3 and ends with "12,12". `from` must not be empty.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    RecCameraAI camera;
    RecCinematicMoment moment;
    RecCameraShake shake;
    RecICE ice;
    RecCameraServices cameraServices;
    RecRenderGlobals render;
    RecWorldRender worldRender;
    RecRenderEffects effects;
    RecRenderServices renderServices;
    RecCarRenderParts carParts;
    RecOverlay overlay;
    RecFEDisplay display;
    RecNISServices nis;
    RecScene scene;
    RecEncounters encounters;
    RecRaceStatus raceStatus;
    RecCareer career;
    RecGameStatus gameStatus;
    RecMission mission;
    RecSound sound;
    RecSoundAI soundAI;
    RecAudio audio;
    RecLocalizer localizer;
    RecFrontEnd frontEnd;
    RecFEManager feManager;
    RecDAL dal;
    RecGlyphs glyphs;
    RecAttributes attributes;
    RecCollections collections;
    RecWorld world;
    RecTriggerFlags triggerFlags;
    MissionHudState hudState;

    std::unique_ptr<Car> car;
    std::unique_ptr<Car> other;
    std::unique_ptr<Hud> hud;
    std::unique_ptr<Player> player;
    std::unique_ptr<Model> model;
    std::unique_ptr<Hud> extraHud;
    std::unique_ptr<Player> extra; // a second player some rows add
    // Written by Fire and checked by RUN_ROWS after the calls are compared.
    bool created = false;
};

// One row of a table: what it shows, the record, a setup, and the calls expected.
struct Row {
    const char* what;
    // A function, not bytes, because it is called after ResetScene and the row's setup, and so can
    // build on the scene of that row.
    std::function<std::vector<uint8_t>()> record;
    std::vector<std::string> expected;
    // Gets the context by reference before the event is created, so it can change the activator or
    // model as well as the services.
    std::function<void(EventSys::DynamicData&)> setup = nullptr;
    std::function<void()> check = nullptr; // state checks after the calls
};

// The record names its event type by hash, so a misspelt name compiles and shows up only as a
// record that creates no event.
inline EventSys::EventRecordBuilder Record(const char* name) { return EventSys::EventRecordBuilder(UCrc32::HashString(name)); }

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
