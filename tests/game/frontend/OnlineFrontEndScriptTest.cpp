// A scripted player drives the online front end headless, end to end: the online manager is the
// root, the real online client talks to our loopback service and an in-process relay runs the
// online game. The player's presses arrive as the screens' natives queue them (FEScreenInput), the
// screens' own natives are called by name through the UI runtime as their movies call them, and
// the keyboard's characters come as typed; after every step the flows' states and the screen stack
// are checked. The steps: a new account, a login with it, a quick match, the game room (chat, vote,
// car), the race start, then the messenger, the leaderboards, the news, the online options and
// the logout.
#include "FrameworkHostSupport.h"
#include "FrameworkTestSupport.h"

#include "game/core/util/WorldFrameClock.h"
#include "game/data/commands/DALOnline.h"
#include "game/data/dal/DALManager.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/garage/FELeaderboardScreen.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/online/FEMessenger.h"
#include "game/frontend/online/FENewsScreen.h"
#include "game/frontend/online/FEOnlineGameroomStateManager.h"
#include "game/frontend/online/FEOnlineLeaderboard.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/frontend/online/FEOnlineMatchmakingStateManager.h"
#include "game/frontend/online/FEOnlineOptionsStateManager.h"
#include "game/frontend/online/PCOnlineLoginScreens.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/online/QvMessenger.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/script/ScriptMessages.h"
#include "online/OnlineRebroadcaster.h"
#include "online/PlayNowConfigWriter.h"
#include "service/NightrunService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The screen ids on the stack, bottom first ("27,35").
std::string OfsStack()
{
    FEScreenManager& screens = FEScreenManager::Get();
    std::string s;
    for (int32_t i = 0; i < screens.Depth(); ++i)
        if (FE::MoxMenuScreen* screen = screens.At(i))
            s += (s.empty() ? "" : ",") + std::to_string(screen->GetId());
    return s;
}

// The states of the flows below the root, from the root's first child down ("0 8").
std::string OfsChain()
{
    std::string s;
    FEManager* root = FEManager::Get();
    int n = 0;
    for (FEStateManager* m = root != nullptr ? root->GetChild() : nullptr; m != nullptr && n < 16; m = m->GetChild(), ++n)
        s += (s.empty() ? "" : " ") + std::to_string(m->GetState());
    return s;
}

std::string OfsTempDb()
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(base != nullptr ? base : std::filesystem::temp_directory_path().string()) /
                                      ("fe-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path db = dir / "service.db";
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(db.string() + suffix);
    return db.string();
}

// The race datagrams' wire types this script looks for.
constexpr uint32_t kOfsVoteRaceNow = 8;
constexpr uint32_t kOfsChatLine = 19;
constexpr uint32_t kOfsEventReady = 21;

// The wire type of a race datagram (its first 32 bits, most significant first).
uint32_t OfsTypeOf(const std::vector<uint8_t>& d)
{
    return d.size() < 4 ? 0u : uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
}

// The online game as the relay runs it, in this process: what the game sends goes to the relay
// (as its peer 0), what the relay sends back is handed to the active game at the next frame.
struct OfsRelayGame final : IOnlinePeerGame {
    static constexpr int32_t kHost = 100;
    static constexpr int32_t kLocal = 1; // the relay's racer id of peer 0
    OnlineRebroadcaster* relay = nullptr;
    float now = 0.0f;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<uint8_t>> inbox;
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        sent.emplace_back(bytes, bytes + count);
        if (relay != nullptr)
            relay->OnDatagram(0, bytes, size_t(count), now);
    }
    int32_t PlayerCount() override { return 2; }
    int32_t PlayerAt(int32_t i) override { return i == 0 ? kHost : i == 1 ? kLocal : -1; }
    int32_t LocalPlayer() override { return kLocal; }
    const char* PlayerName(int32_t id) override { return id == kHost ? "host" : id == kLocal ? "Blaze" : nullptr; }
    int SentOfType(uint32_t type) const
    {
        int n = 0;
        for (const auto& d : sent)
            n += OfsTypeOf(d) == type;
        return n;
    }
};

struct OfsHeapBlocks final : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::calloc(1, size); }
    void Free(void* p, std::size_t, const char*) override { std::free(p); }
};

// Bundle reads that finish at once.
class OfsContent final : public FE::IWorldMapContent {
public:
    void ReadBundle(const char* name, int32_t, Done done, uintptr_t context) override
    {
        reads.push_back(name);
        done(context, 0);
    }
    bool BundleOpen(const char*) override { return false; }
    void WaitForBundle(const char*) override {}
    std::vector<std::string> reads;
};

class OfsEvents final : public FE::ILeaderboardEvents {
public:
    std::vector<Event> Events() override { return {{0x201, 1, false, false}, {0x202, 1, false, false}}; }
    int32_t BestValue(uint32_t) override { return 0; }
    std::string EventName(uint32_t) override { return "event"; }
    int32_t Mode() override { return 0; }
};

// The ids of the tree menu's top level.
std::vector<int32_t> OfsTreeIds()
{
    std::vector<int32_t> ids;
    auto* tree = dynamic_cast<FE::MoxMenuTree*>(FEScreenManager::Get().FindScreen(FEScreenIds::kTreeMenu));
    if (tree != nullptr && tree->TopLevel() != nullptr)
        for (const FE::FETreeDataNode& node : *tree->TopLevel())
            ids.push_back(node.id);
    return ids;
}
bool OfsHas(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// What the online client wrote to its log during the test.
std::vector<std::string> gOfsClientLog;

// The online layer the program installs, taken before any test runs (a test may put another
// object behind the seam).
IOnline* gOfsOnlineLayer = nullptr;
class OfsOnlineLayerCapture : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (Seam<IOnline>::Installed())
            gOfsOnlineLayer = &Seam<IOnline>::Get();
    }
};
[[maybe_unused]] ::testing::Environment* const gOfsCapture = ::testing::AddGlobalTestEnvironment(new OfsOnlineLayerCapture);

// The screens' calls into their movies: each is recorded and then made on the UI host's movies,
// the demo's online screen packages (whose "Screen" object answers and records them).
class OfsScreenMovie final : public FE::IScreenMovie {
public:
    bool HasRootMovie() override { return real != nullptr && real->HasRootMovie(); }
    bool Call(const char* objectPath, const char* name, int32_t count, const char* const* args, char* result,
              uint32_t size, bool* undefined) override
    {
        std::string call = std::string(objectPath) + "." + name + "(";
        for (int32_t i = 0; i < count; ++i)
            call += std::string(i ? "," : "") + (args[i] != nullptr ? args[i] : "");
        calls.push_back(call + ")");
        // The UI host holds its lock while a native the test calls runs, and that lock is not
        // re-entrant: what such a native calls back on the movies is recorded only.
        if (real == nullptr || insideNative) {
            if (result != nullptr && size > 0)
                result[0] = '\0';
            if (undefined != nullptr)
                *undefined = true;
            return insideNative;
        }
        return real->Call(objectPath, name, count, args, result, size, undefined);
    }
    bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    FE::IScreenMovie* real = nullptr;
    bool insideNative = false;
    std::vector<std::string> calls;
};

// The UI host runs on the demo's front end: each screen loads its movie, the demo's online
// packages; the player's choices are the widgets of those movies, whose scripts send them to the
// front end, and the movies' first frames ask the screens' natives what they show.
class OnlineFrontEndScript : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        WriteDemoFrontEnd();
        ASSERT_NE(StartHost(), nullptr);
        movie.real = &FE::ScreenMovie();
        FE::SetScreenMovie(&movie);
        // The widgets of the movies answer through the front end's screen natives.
        ASSERT_TRUE(FERegisterScreenCommands());
        FEStateManager::SetChildDeleter([](FEStateManager* child) { delete child; });
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().moviesReportEnter = false;
        FEGetFlowHooks() = FEFlowHooks{};
        FEGetFlowStandInLog() = FEFlowStandInLog{};
        if (DALManager::Get().GetInterface(11) == nullptr) {
            DALManager::Get().SetInterface(11, new DALOnline());
            ownDal = true;
        }
        FE::ErrorMessageManager::Get().OnErrorScreenGone();
        ASSERT_NE(gOfsOnlineLayer, nullptr) << "the program's online layer";
        previousOnline = Seam<IOnline>::Install(gOfsOnlineLayer);
        onlineSwapped = true;
        nrservice::ServiceOptions options;
        databasePath = OfsTempDb();
        options.databasePath = databasePath;
        options.secure = false;
        options.accountPort = 0;
        options.lobbyPort = 0;
        options.filePort = 0;
        options.passwordIterations = 1000;
        service = std::make_unique<nrservice::NightrunService>(options);
        ASSERT_TRUE(service->Start());
        // The news the client fetches after each login.
        const std::string base = "http://127.0.0.1:" + std::to_string(service->FilePort()) + "/news/";
        OnlineNews::SetBaseAddress(base.c_str());
        char address[256];
        OnlineNews::FormatAddress(address);
        ASSERT_TRUE(service->Publish(std::string(address).substr(base.size() - std::strlen("/news/")),
                                     "<h>Tonight</h><b>The docks sprint is open.</b>"));
        OnlineClientSettings settings;
        std::strcpy(settings.accountHost, "127.0.0.1");
        settings.accountPort = service->AccountPort();
        std::strcpy(settings.lobbyHost, "127.0.0.1");
        settings.lobbyPort = service->LobbyPort();
        settings.secureStreamDisabled = true;
        settings.skipNetworkProbes = true;
        settings.gameListenPort = 0;
        // The client's log is kept (and shown when asked for): the typed login is searched for in it.
        gOfsClientLog.clear();
        settings.debugOutput = [](const char* text) {
            gOfsClientLog.emplace_back(text != nullptr ? text : "");
            if (std::getenv("NR_ONLINE_CLIENT_LOG") != nullptr)
                std::fputs(text, stderr);
        };
        SetOnlineClientSettings(settings);
        Seam<IOnline>::Get().InitOnline();
        ASSERT_TRUE(StartOnlineConnection());
        FE::RegisterGarageScreens(); // the leaderboard screen
        FEFlowHooks& hooks = FEGetFlowHooks();
        hooks.createRoot = &FEOnlineManager::Create;
        root = &FEManager::GetOrCreate();
        ASSERT_EQ(FEOnlineManager::Get(), root) << "the online manager is the root";
        FEScreenManager::Get().SetCurrentManager([]() -> FEStateManager* {
            FEManager* r = FEManager::Get();
            return r != nullptr ? r->Deepest() : nullptr;
        });
        FEScreenInput::Clear();
        // The post office the room's gameplay messages go through.
        if (!EventSys::IsInitialized()) {
            EventSys::Config config;
            config.allocator = &blocks;
            config.queueSize[0] = 0x8000;
            config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 2048;
            config.postOffice = 1;
            ownEvents = EventSys::Init(config);
            if (ownEvents)
                EventSys::ChainGameQueues();
        }
    }
    void TearDown() override
    {
        FE::FEKeyboard::Get().Cancel();
        FEManager::Destroy();
        if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
            if (OnlineActiveGameManager::HasActiveGame())
                manager->OnGameLeft();
        relay.reset();
        FEScreenManager::Get().Clear();
        FEScreenInput::Clear();
        if (IsOnlineLoggedIn()) {
            LogoutIfConnected();
            Until([] { return ConnectionSys::Get() == nullptr || ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; }, 5000);
        }
        StopOnlineConnection();
        SetOnlineClientSettings(OnlineClientSettings());
        // The messenger made at the first login goes with the client it was made over.
        DestroyQvMessenger();
        service.reset();
        OnlineNews::SetBaseAddress(nullptr);
        if (onlineSwapped)
            Seam<IOnline>::Install(previousOnline);
        if (ownEvents)
            EventSys::Shutdown();
        FE::ErrorMessageManager::Get().OnErrorScreenGone();
        if (ownDal)
            DALManager::Get().SetInterface(11, nullptr);
        FEScreenManager::Get().SetCurrentManager(nullptr);
        FEStateManager::SetChildDeleter(nullptr);
        FE::SetScreenMovie(nullptr);
        FEGetFlowHooks() = FEFlowHooks{};
        EXPECT_EQ(FE::MoxMenuScreen::LiveCount(), 0);
        FrameworkHostRoot::TearDown();
    }
    // A native of a screen's command object, called through the runtime as a movie calls it; its
    // result as text.
    std::string Native(const char* object, const char* function, std::vector<const char*> args = {})
    {
        char out[256] = {};
        const std::string name = std::string(object) + "." + function;
        movie.insideNative = true;
        MoxManager::Get()->CallFunction("_level0", name.c_str(), out, sizeof out, int32_t(args.size()),
                                        args.empty() ? nullptr : args.data());
        movie.insideNative = false;
        return out;
    }
    // One frame of the program: the online layer, then the front end's root.
    void Frame()
    {
        if (relay != nullptr) {
            game.now += 1.0f / 60.0f;
            relay->Step(game.now);
            std::vector<std::vector<uint8_t>> due;
            due.swap(game.inbox);
            for (const auto& d : due)
                if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
                    manager->OnGameData(0, d.data(), int32_t(d.size()));
            gFrameCounter.gameTimeTicks += 8;
        }
        Seam<IOnline>::Get().UpdateOnline();
        if (EventSys::IsInitialized())
            for (int i = 0; i < 64 && EventSys::Pump(3); ++i) {
            }
        root->Update();
        root->UpdateActiveState();
        // The UI frame: the movies pushed since load and run their first frames.
        if (MoxManager* host = MoxManager::Get())
            host->Update();
    }
    // Frames until `done` holds; false after `limitMs` of real time (the pause only paces the
    // loop: every wait ends on its condition).
    bool Until(const std::function<bool()>& done, int limitMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            if (FEManager::Get() != nullptr)
                Frame();
            else
                Seam<IOnline>::Get().UpdateOnline();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // The player's presses, as the screens' natives queue them.
    void Answer(int32_t button) { FEScreenInput::Queue(FEScreenInput::kDialogButton, button); }
    void Press(FEStateManager::Button button) { FEScreenInput::Queue(FEScreenInput::kButton, button); }
    void Command(int32_t code) { FEScreenInput::Queue(FEScreenInput::kCommand, code); }
    void Type(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            FE::FEKeyboard::Get().OnKeyChar(char16_t(*p));
    }
    // Types `text` into the field behind the widget `widget` of screen `screenId` (picking it
    // opens the keyboard, picking it again takes the text).
    void TypeField(int32_t screenId, const char* widget, const char* text)
    {
        ASSERT_TRUE(Pick(screenId, widget)) << widget << ", " << Where();
        Frames(1);
        Type(text);
        ASSERT_TRUE(Pick(screenId, widget)) << widget << ", " << Where();
        Frames(1);
    }
    // The deepest flow in state `state` with the screen stack `stack`, the screen stack settled.
    bool Reached(int32_t state, const std::string& stack)
    {
        FEStateManager* deepest = root->Deepest();
        return deepest != root && deepest->GetState() == state && (stack == "*" || OfsStack() == stack) &&
               FEScreenManager::Get().IsIdle() && FEScreenManager::Get().Entering() == 0 && MoviesIn();
    }
    // Every screen on the stack shows its own movie: each on a level of its own, its movie's first
    // frame run (a screen that shared its level with one that went would have lost its movie).
    bool MoviesIn()
    {
        FEScreenManager& screens = FEScreenManager::Get();
        std::vector<int32_t> levels;
        for (int32_t i = 0; i < screens.Depth(); ++i) {
            const int32_t level = screens.At(i)->GetLevel();
            if (std::find(levels.begin(), levels.end(), level) != levels.end())
                return false;
            levels.push_back(level);
            const std::string clip = "OVERLAY_" + std::to_string(level);
            if (Variable((clip + ".ready").c_str()) != "true" && Variable((clip + ".selected").c_str()) == "undefined")
                return false;
        }
        return true;
    }
    std::string Where()
    {
        std::string levels;
        for (int32_t i = 0; i < FEScreenManager::Get().Depth(); ++i)
            levels += (levels.empty() ? "" : ",") + std::to_string(FEScreenManager::Get().At(i)->GetLevel());
        return "chain [" + OfsChain() + "], screens [" + OfsStack() + "] on levels [" + levels + "]" +
               (MoviesIn() ? "" : ", a screen without its movie");
    }

    // A variable of the movie of the screen `screenId` on the stack ("" when it has none).
    std::string MovieVar(int32_t screenId, const char* name)
    {
        FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(screenId);
        if (screen == nullptr || screen->GetLevel() <= 0)
            return "";
        return Variable(("OVERLAY_" + std::to_string(screen->GetLevel()) + "." + name).c_str());
    }
    // Frames until the movie of screen `screenId` has run its first frame.
    bool MovieReady(int32_t screenId)
    {
        return Until([&] { return MovieVar(screenId, "ready") == "true"; }, 5000);
    }
    // The player picks `widget` on the movie of screen `screenId`: the movie's script sends it.
    bool Pick(int32_t screenId, const char* widget)
    {
        if (!MovieReady(screenId))
            return false;
        FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(screenId);
        char out[8];
        return MoxManager::Get()->CallFunction(screen->GetScreenPath(), widget, out, sizeof out, 0, nullptr);
    }

    OfsScreenMovie movie;
    std::unique_ptr<nrservice::NightrunService> service;
    std::string databasePath;
    FEManager* root = nullptr;
    IOnline* previousOnline = nullptr;
    bool onlineSwapped = false;
    OfsHeapBlocks blocks;
    bool ownEvents = false;
    OfsRelayGame game;
    std::unique_ptr<OnlineRebroadcaster> relay;
    bool ownDal = false;
};

TEST_F(OnlineFrontEndScript, APlayerCreatesAnAccountLogsInRacesAndVisitsEveryOnlineScreen)
{
    // ---- a new account ----
    FEPCOnlineLoginStateManager* login = static_cast<FEPCOnlineLoginStateManager*>(CreatePCOnlineLoginStateManager(0));
    ASSERT_TRUE(root->PushChildManager(login, 0));
    ASSERT_TRUE(Until([&] { return Reached(8, "27"); })) << "the account choice screen, " << Where();
    ASSERT_TRUE(Pick(27, "option_createNewAccount"));
    ASSERT_TRUE(Until([&] { return Reached(20, "31"); })) << "the country screen, " << Where();
    ASSERT_FALSE(login->CountryNames().empty());
    EXPECT_EQ(login->CountryNames()[0], "United States");
    // The country screen's movie listed the flow's countries.
    ASSERT_TRUE(MovieReady(31));
    EXPECT_EQ(MovieVar(31, "countries"), std::to_string(login->CountryNames().size()));
    EXPECT_EQ(MovieVar(31, "firstCountry"), "United States");
    EXPECT_EQ(Native("cmdPCOnlineLogin", "GetCountryList"), "[object Object]");
    Native("cmdPCOnlineLogin", "CountrySelected", {"0"});
    ASSERT_TRUE(Until([&] { return Reached(2, "19"); })) << "the terms screen, " << Where();
    ASSERT_NE(login->TermsText(), nullptr);
    EXPECT_STREQ(login->TermsText(), "Race fair and have fun.");
    // The terms screen's movie pages the text: five words and their four separators.
    EXPECT_EQ(Native("cmdFEOnlineTOS", "GetNumTOSWords"), "9");
    EXPECT_EQ(Native("cmdFEOnlineTOS", "GetMode"), "1") << "while the login flow runs";
    ASSERT_TRUE(MovieReady(19));
    EXPECT_EQ(MovieVar(19, "words"), "9");
    EXPECT_EQ(MovieVar(19, "mode"), "1");
    EXPECT_EQ(MovieVar(19, "firstWord"), "Race");
    ASSERT_TRUE(Pick(19, "Accept"));
    ASSERT_TRUE(Until([&] { return Reached(11, "16"); })) << "the new account's form, " << Where();
    ASSERT_TRUE(MovieReady(16));
    EXPECT_EQ(MovieVar(16, "yearMax"), std::to_string(FE::GetYearInfo().max));
    TypeField(16, "option_email", "racer@example.org");
    EXPECT_EQ(MovieVar(16, "Screen.UpdateTextArg"), "txtEmail");
    EXPECT_EQ(MovieVar(16, "Screen.UpdateTextArg2"), "racer@example.org");
    TypeField(16, "option_password", "s3cret-pw");
    // The password field shows one star per typed character, never the text.
    EXPECT_EQ(MovieVar(16, "Screen.UpdateTextArg"), "txtPassword");
    EXPECT_EQ(MovieVar(16, "Screen.UpdateTextArg2"), "*********");
    TypeField(16, "option_confirmPassword", "s3cret-pw");
    EXPECT_EQ(MovieVar(16, "Screen.UpdateTextArg"), "txtConfirmPassword");
    EXPECT_EQ(MovieVar(16, "Screen.UpdateTextArg2"), "*********");
    EXPECT_STREQ(login->Email(), "racer@example.org");
    EXPECT_EQ(login->PasswordLength(), 9u);
    ASSERT_TRUE(Pick(16, "option_submit"));
    ASSERT_TRUE(Until([&] { return Reached(21, "29"); })) << "the persona screen, " << Where();
    EXPECT_TRUE(login->Personas().empty());
    EXPECT_EQ(MovieVar(29, "personas"), "0") << "the persona screen's movie listed none";
    EXPECT_EQ(MovieVar(29, "firstToggle"), "create") << "and offers a new one first";
    Native("cmdPCOnlineLogin", "CreateNewPersona");
    EXPECT_EQ(login->GetState(), 23);
    Type("Blaze");
    FE::FEKeyboard::Get().Accept(); // Enter
    ASSERT_TRUE(Until([&] { return Reached(21, "29") && !login->Personas().empty(); })) << Where();
    EXPECT_EQ(login->Personas(), std::vector<std::string>{"Blaze"});
    EXPECT_EQ(MovieVar(29, "personas"), "1") << "the persona screen came again with the new persona";
    EXPECT_EQ(MovieVar(29, "firstToggle"), "use");
    EXPECT_EQ(Native("cmdPCOnlineLogin", "GetPersonas"), "[object Object]");
    Native("cmdPCOnlineLogin", "PersonaSelected", {"0"});
    ASSERT_TRUE(Until([&] { return IsOnlineLoggedIn() && Reached(9, "1"); })) << "the welcome, " << Where();
    EXPECT_STREQ(Seam<IOnline>::Get().LocalUserName(), "Blaze");
    Answer(0);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr; })) << "the login flow ends, " << Where();
    EXPECT_EQ(OfsStack(), "") << "the login flow took its screens with it";

    // ---- a login with the new account ----
    LogoutIfConnected();
    ASSERT_TRUE(Until([] { return ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; }));
    login = static_cast<FEPCOnlineLoginStateManager*>(CreatePCOnlineLoginStateManager(0));
    ASSERT_TRUE(root->PushChildManager(login, 0));
    ASSERT_TRUE(Until([&] { return Reached(8, "27"); })) << "the account choice screen, " << Where();
    ASSERT_TRUE(Pick(27, "option_useExistingAccount"));
    ASSERT_TRUE(Until([&] { return Reached(6, "28"); })) << "the login screen, " << Where();
    TypeField(28, "option_email", "racer@example.org");
    TypeField(28, "option_password", "s3cret-pw");
    EXPECT_EQ(MovieVar(28, "Screen.UpdateTextArg2"), "*********");
    ASSERT_TRUE(Pick(28, "option_login"));
    ASSERT_TRUE(Until([&] { return Reached(21, "29"); })) << "the persona screen, " << Where();
    EXPECT_EQ(login->Personas(), std::vector<std::string>{"Blaze"});
    EXPECT_EQ(Native("cmdPCOnlineLogin", "GetPersonas"), "[object Object]");
    Native("cmdPCOnlineLogin", "PersonaSelected", {"0"});
    ASSERT_TRUE(Until([&] { return IsOnlineLoggedIn() && Reached(9, "1"); })) << "the welcome, " << Where();
    Answer(0);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr; })) << "the login flow ends, " << Where();
    EXPECT_EQ(OfsStack(), "");
    EXPECT_EQ(service->Counters().logins, 2u);

    // ---- a quick match: the lone player finds no host ----
    // The search runs by the configuration the demo content ships (the test has no disc).
    OnlineMatchmakingManager::Destroy();
    const std::string playNow = nrtools::WritePlayNowConfig(nrtools::DemoPlayNowConfig());
    ASSERT_TRUE(OnlineMatchmakingManager::Create(&GetVornMatchmakingClient(), playNow.c_str()));
    auto* match = FE::CreateOnlineMatchmakingStateManager(FE::FEOnlineMatchmakingStateManager::kQuickRace, 0);
    ASSERT_TRUE(root->PushChildManager(match, 0));
    ASSERT_TRUE(Until([&] { return Reached(8, "1"); })) << "the search's result, " << Where();
    EXPECT_EQ(static_cast<FE::FEOnlineMatchmakingStateManager*>(match)->LastResult(), 3);
    EXPECT_EQ(service->Counters().quickMatches, 0u) << "nobody hosts a game";
    Answer(0);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr; })) << "the matchmaking flow ends, " << Where();
    EXPECT_EQ(OfsStack(), "");

    // ---- the room: the relay runs the game the player joins ----
    OnlineRebroadcaster::Config config;
    config.fingerprint = GetOnlineBuildFingerprint();
    config.peers = 1;
    config.seed = 147;
    config.maxDelaySteps = 2;
    relay = std::make_unique<OnlineRebroadcaster>(config, [this](int, const std::vector<uint8_t>& bytes) {
        game.inbox.push_back(bytes);
    });
    game.relay = relay.get();
    ASSERT_NE(OnlineActiveGameManager::Get(), nullptr) << "made at login";
    ASSERT_NE(OnlineGameRoom::Get(), nullptr) << "made at login";
    OnlineGameRoom* room = OnlineGameRoom::Get();
    OnlineActiveGameManager::Get()->OnGameJoined(&game, 0);
    ASSERT_TRUE(OnlineActiveGameManager::HasActiveGame());
    auto* roomFlow = static_cast<FE::FEOnlineGameroomStateManager*>(FE::CreateOnlineGameroomStateManager(0));
    ASSERT_TRUE(root->PushChildManager(roomFlow, 0));
    ASSERT_TRUE(Until([&] { return Reached(FE::FEOnlineGameroomStateManager::kStateMain, "17") && roomFlow->ChatAllowed(); }))
        << "the room screen, " << Where();
    ASSERT_TRUE(Until([&] { return room->stateManager.GetState() == 3 && roomFlow->LastRoomState() == 3; }))
        << "the relay opens the room, room state " << room->stateManager.GetState();
    EXPECT_TRUE(movie.Called(std::string(FEScreenManager::Get().FindScreen(17)->GetScreenPath()) +
                             ".UpdateRoomStatus(~ON_GAME_ROOM_STATE_OPEN)"));
    EXPECT_EQ(Native("cmdOnlineGameRoom", "GetPlayerList"), "[object Object]");
    EXPECT_EQ(MovieVar(17, "treeId"), "17") << "the room's movie asked its tree";

    // ---- chat ----
    Command(FE::FEOnlineGameroomStateManager::kCommandChat);
    ASSERT_TRUE(Until([&] { return Reached(FE::FEOnlineGameroomStateManager::kStateChat, "17"); })) << Where();
    Type("hello room");
    Press(FEStateManager::kButtonAccept);
    ASSERT_TRUE(Until([&] { return game.SentOfType(kOfsChatLine) == 1; })) << "the line goes out";
    EXPECT_EQ(roomFlow->GetState(), FE::FEOnlineGameroomStateManager::kStateMain);
    EXPECT_EQ(OfsStack(), "17");
    bool carried = false;
    for (const auto& d : game.sent)
        if (OfsTypeOf(d) == kOfsChatLine)
            carried = std::string(d.begin(), d.end()).find(">hello room") != std::string::npos;
    EXPECT_TRUE(carried) << "the typed line";
    // A line the room hears reaches the room's chat window.
    room->AddChatLine("<host>welcome");
    ASSERT_TRUE(Until([&] {
        return movie.Called(std::string(FEScreenManager::Get().FindScreen(17)->GetScreenPath()) +
                            ".UpdateChatWindow(<host>welcome)");
    })) << "the chat window shows the room's lines";
    EXPECT_EQ(MovieVar(17, "Screen.UpdateChatWindowArg"), "<host>welcome");

    // ---- vote ----
    ASSERT_TRUE(room->CanVoteRaceNow());
    Press(FEStateManager::kButton4);
    ASSERT_TRUE(Until([&] { return game.SentOfType(kOfsVoteRaceNow) == 1; })) << "the vote goes out";
    EXPECT_FALSE(room->CanVoteRaceNow()) << "one vote";
    EXPECT_TRUE(Reached(FE::FEOnlineGameroomStateManager::kStateMain, "17")) << Where();

    // ---- car ----
    FEScreenInput::Queue(FEScreenInput::kOptionSelected, FE::FEOnlineGameroomStateManager::kOptionCar);
    // The garage's car choice for the room's tier comes up over the room; the player backs out.
    ASSERT_TRUE(Until([&] { return FECarSelectStateManager::Get() != nullptr && Reached(0, "17,62"); }))
        << "the car choice runs, " << Where();
    // (The room has no settings yet: a tier it does not know lists every car.)
    EXPECT_EQ(FECarSelectStateManager::Get()->GetTier(), room->carTier > 0 ? room->carTier : 0);
    Press(FEStateManager::kButtonBack);
    ASSERT_TRUE(Until([&] { return Reached(FE::FEOnlineGameroomStateManager::kStateMain, "17"); })) << Where();
    EXPECT_EQ(FECarSelectStateManager::Get(), nullptr);
    EXPECT_TRUE(movie.Called(std::string(FEScreenManager::Get().FindScreen(17)->GetScreenPath()) + ".ReturnedtoRoot()"));
    EXPECT_NE(MovieVar(17, "Screen.ReturnedtoRootCount"), "0") << "the room's movie heard it";

    // ---- race start ----
    // The relay has loaded the event; once the game says it is ready the grid and the start come.
    ASSERT_TRUE(Until([] { return OnlineRaceState::Get().state == 3; })) << "the event loads";
    // The race has loaded (no race runs in this program: the ready message goes to the relay as
    // the game sends it).
    const uint8_t ready[4] = {0, 0, 0, uint8_t(kOfsEventReady)};
    relay->OnDatagram(0, ready, sizeof ready, game.now);
    ASSERT_TRUE(Until([] { return OnlineRaceState::Get().state == OnlineRaceState::kWaitingForStart; }))
        << "the start time came, race state " << OnlineRaceState::Get().state;
    // The race load asks the front end to unload its showroom: the room ends.
    GameCore::Lua::Messages::MRequestCarHeavenUnload unload;
    Pellian::PortMessage::SendNow(&unload.header, 0x20D60DBFu);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr && OfsStack().empty(); })) << "the room leaves, " << Where();
    OnlineActiveGameManager::Get()->OnGameLeft();
    relay.reset();
    game.relay = nullptr;

    // ---- the messenger: a search the service cannot answer ----
    auto* messenger = static_cast<FE::FEMessengerStateManager*>(FE::CreateMessengerStateManager(0));
    ASSERT_TRUE(root->PushChildManager(messenger, 0));
    ASSERT_TRUE(Until([&] { return Reached(FE::FEMessengerStateManager::kStateList, "20"); })) << "the messenger, " << Where();
    EXPECT_EQ(Native("cmdMessenger", "GetMessengerConfig"), "[object Object]");
    EXPECT_NE(MovieVar(20, "listSize"), "undefined") << "the messenger's movie asked its list";
    Press(FEStateManager::kButton4);
    Frames(1);
    Type("Bla");
    Press(FEStateManager::kButtonAccept);
    ASSERT_TRUE(Until([&] { return messenger->GetState() != FE::FEMessengerStateManager::kStateSearchTyping &&
                                   messenger->GetState() != FE::FEMessengerStateManager::kStateSearching; }))
        << "the search ends, " << Where();
    ASSERT_TRUE(Until([&] { return Reached(FE::FEMessengerStateManager::kStateNobodyFound, "20,1"); })) << Where();
    Answer(0);
    ASSERT_TRUE(Until([&] { return Reached(FE::FEMessengerStateManager::kStateList, "20"); })) << Where();
    Press(FEStateManager::kButtonBack);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr && OfsStack().empty(); })) << "the messenger ends, " << Where();

    // ---- the leaderboards ----
    OfsContent content;
    OfsEvents events;
    FE::SetWorldMapContent(&content);
    FE::ILeaderboardEvents* previousEvents = FE::SetLeaderboardEvents(&events);
    auto* board = static_cast<FE::FEOnlineLeaderboardStateManager*>(FE::CreateOnlineLeaderboardStateManager(0, 0));
    ASSERT_TRUE(root->PushChildManager(board, 0));
    ASSERT_TRUE(Until([&] { return Reached(FE::FEOnlineLeaderboardStateManager::kBrowsing, "22") &&
                                   FE::FELeaderboardScreen::Get() != nullptr && board->RequestsSent() == 1; }))
        << "the board's first page, " << Where();
    EXPECT_EQ(Native(FE::FELeaderboardScreen::kCommandName, "RetrieveData"), "[object Object]") << "the page's ranks";
    // The page as the movie shows it: the headings; the ranks a row each (rank, player, score
    // text) and nothing past them; the loading message while a request waits.
    auto read = [&](const std::string& clip) {
        char out[128];
        FEResolveMovieText(MovieVar(22, (clip + ".text").c_str()).c_str(), out, sizeof out);
        return std::string(out);
    };
    FE::FELeaderboardScreen* page = FE::FELeaderboardScreen::Get();
    // Headings come with a current leaderboard (its four column labels after the rank and the
    // player).
    FE::LeaderboardDescriptor descriptor;
    descriptor.columnKeys[0] = 0x5C0E01u;
    page->SetLeaderboards({descriptor}, 0);
    page->CallScreenFunction("UpdateColumnHeadings", nullptr, 0, 0);
    page->CallScreenFunction("UpdateAutoSizeFilters", nullptr, 0, 0);
    EXPECT_EQ(MovieVar(22, "head0.text"), "~OL_SUBTITLE_RANK");
    EXPECT_EQ(MovieVar(22, "head1.text"), "~OL_SUBTITLE_GAME_TAG");
    char column[128];
    std::snprintf(column, sizeof column, "^%s", FELocalizer::GetString(0x5C0E01u));
    EXPECT_EQ(MovieVar(22, "head2.text"), column) << "the leaderboard's first column";
    page->StoreRanks({{"Vex", 1, 120.5f, "1:02.50", 7}, {"Kai", 2, 118.0f, "1:04.10", 8}});
    page->CallScreenFunction("ShowLoadingMessage", nullptr, 0, 0);
    EXPECT_EQ(MovieVar(22, "loading._visible"), "true");
    EXPECT_EQ(MovieVar(22, "loading.text"), "~OL_LOADING");
    page->CallScreenFunction("UpdateScreen", nullptr, 0, 0);
    page->CallScreenFunction("HideLoadingMessage", nullptr, 0, 0);
    EXPECT_EQ(MovieVar(22, "loading._visible"), "false");
    const std::vector<std::vector<std::string>> shown = {
        {read("rank0"), read("name0"), read("score0")}, {read("rank1"), read("name1"), read("score1")}, {read("rank2"), read("name2"), read("score2")}};
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"1", "Vex", "1:02.50"}, {"2", "Kai", "1:04.10"}, {"", "", ""}}));
    Press(FEStateManager::kButtonBack);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr && OfsStack().empty(); })) << "the board ends, " << Where();
    FE::SetLeaderboardEvents(previousEvents);
    FE::SetWorldMapContent(nullptr);

    // ---- the news ----
    auto* news = static_cast<FE::FENewsScreenStateManager*>(FE::CreateNewsScreenStateManager(0));
    ASSERT_TRUE(root->PushChildManager(news, 0));
    ASSERT_TRUE(Until([&] { return Reached(0, "23") && FE::FENewsScreen::Get() != nullptr; })) << "the news screen, " << Where();
    ASSERT_TRUE(Until([] { return OnlineNews::Get() != nullptr && OnlineNews::Get()->IsReady(); })) << "the login fetched the news";
    const FE::NewsParts parts = FE::SplitNews(OnlineNews::Get()->Text());
    EXPECT_EQ(parts.title, "^Tonight");
    EXPECT_EQ(parts.content, "^The docks sprint is open.");
    EXPECT_EQ(Native("cmdNewsScreen", "GetNews"), "[object Object]");
    EXPECT_EQ(MovieVar(23, "newsTitle"), "^Tonight") << "the news screen's movie shows the title";
    Press(FEStateManager::kButtonBack);
    ASSERT_TRUE(Until([&] { return root->GetChild() == nullptr && OfsStack().empty(); })) << "the news ends, " << Where();

    // ---- the online options, then the logout ----
    root->PushScreenWithState(FEScreenIds::kTreeMenu, 0, -1);
    ASSERT_TRUE(Until([&] { return OfsStack() == std::to_string(FEScreenIds::kTreeMenu); }));
    FEStateManager* options = FE::CreateOnlineOptionsStateManager();
    ASSERT_TRUE(root->PushChildManager(options, 0));
    ASSERT_TRUE(Until([&] { return OfsHas(OfsTreeIds(), FE::FEOnlineOptionsStateManager::kItemLogOut); }))
        << "logged in, the options offer the logout, " << Where();
    FEScreenInput::Queue(FEScreenInput::kOptionSelected, FE::FEOnlineOptionsStateManager::kItemLogOut);
    ASSERT_TRUE(Until([&] { return Reached(10, std::to_string(FEScreenIds::kTreeMenu) + ",1"); })) << "the question, " << Where();
    Answer(1); // yes
    ASSERT_TRUE(Until([&] { return !IsOnlineLoggedIn() && OfsHas(OfsTreeIds(), FE::FEOnlineOptionsStateManager::kItemLogIn); }))
        << "logged out, the options offer the login, " << Where();
    ASSERT_TRUE(Until([] { return ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; }));
    ASSERT_TRUE(Until([&] { return Reached(4, std::to_string(FEScreenIds::kTreeMenu) + ",1"); })) << "the logged-out notice, " << Where();
    Answer(0);
    ASSERT_TRUE(Until([&] { return Reached(0, std::to_string(FEScreenIds::kTreeMenu)); })) << "back on the options, " << Where();
    EXPECT_FALSE(IsOnlineLoggedIn());

    // The typed password went to the service only: its log and its database never hold it, and
    // neither the client's log nor the screens show it.
    for (const std::string& line : service->LogLines())
        EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
    EXPECT_FALSE(gOfsClientLog.empty()) << "the client wrote its log";
    for (const std::string& line : gOfsClientLog)
        EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
    for (const std::string& call : movie.calls)
        EXPECT_EQ(call.find("s3cret-pw"), std::string::npos) << call;
    std::string stored;
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(databasePath + suffix, std::ios::binary);
        stored.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("s3cret-pw"), std::string::npos);
    EXPECT_NE(stored.find("racer@example.org"), std::string::npos) << "the account is stored";
}

} // namespace
