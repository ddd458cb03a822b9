/*
 * Exercises the online commands through a scripted online layer that records calls and holds back
 * its answers. A command runs first, then the test plays the server by calling the stored handler
 * or listener, and only then checks results and status. That makes the waiting, failed and
 * cancelled states reachable in a fixed order without a network. Matchmaking, player lists, game
 * settings, race leaving, user statistics and terms of service are covered, including the cases
 * where login, game or transport is absent.
 */
#include "ResultTestSupport.h"
#include "game/data/commands/OnlineCommands.h"

#include <cstring>
#include <string>

namespace {

// A hub that keeps the transaction for the test to answer.
class OnlineCmdHub : public ResScriptedOnline {
public:
    bool hub = true, account = true;
    int32_t timeout = 0;
    std::function<void(const DALOnlineAnswer&)> handler;
    bool HasServiceHub() override { return hub; }
    bool HasAccountService() override { return account; }
    int32_t BuildTermsOfServiceRequest(uint8_t* buffer, int32_t capacity) override
    {
        const char request[] = "tos-request";
        // sizeof counts the terminator, so the request takes 12 bytes for its 11 characters, and
        // the returned length includes it.
        if (capacity < static_cast<int32_t>(sizeof(request)))
            return -1;
        std::memcpy(buffer, request, sizeof(request));
        return static_cast<int32_t>(sizeof(request));
    }
    // Nothing is answered here. The handler is kept until a test calls it, which lets the test
    // check the state between request and answer.
    bool SendTransaction(const uint8_t*, int32_t, int32_t timeoutMs,
                         std::function<void(const DALOnlineAnswer&)> onAnswer) override
    {
        timeout = timeoutMs;
        handler = std::move(onAnswer);
        return true;
    }

    // Statistics: key 0x1000 + index, default 0.5; one retriever answering from `answers`.
    class Retriever : public DALOnlineRetriever {
    public:
        std::map<std::string, float> answers;
        std::vector<std::string> requests;
        bool started = false, cancelled = false;
        void AddRequest(const char* name) override { requests.push_back(name); }
        void Start() override { started = true; }
        void Cancel() override { cancelled = true; }
        // A name without an answer yields the caller's default, which is how the statistics
        // table's 0.5 reaches a command.
        float Value(const char* name, float otherwise) const override
        {
            auto it = answers.find(name);
            return it == answers.end() ? otherwise : it->second;
        }
    };
    // Points to the latest retriever while it exists; DestroyRetriever deletes the object and
    // resets this to null, so tests must not use it after the command is gone.
    Retriever* retriever = nullptr;
    IRVarRetrieveListener* listener = nullptr;
    int32_t created = 0, destroyed = 0;
    uint64_t localId = 0;
    // The key carries the index, so request names can be traced back: index 0x42 gives 0x1042 and
    // the name "00001042_".
    bool Statistic(int32_t index, uint32_t* key, float* otherwise) override
    {
        *key = 0x1000u + static_cast<uint32_t>(index);
        *otherwise = 0.5f;
        return true;
    }
    DALOnlineRetriever* CreateRetriever(int32_t count, IRVarRetrieveListener* l, uint64_t, int32_t users) override
    {
        EXPECT_EQ(count, 9);
        EXPECT_EQ(users, 1);
        ++created;
        listener = l;
        retriever = new Retriever();
        return retriever;
    }
    void DestroyRetriever(DALOnlineRetriever* r) override
    {
        ++destroyed;
        delete r;
        if (r == retriever)
            retriever = nullptr;
    }
    bool HasOnlineDB() override { return true; }
    uint64_t LocalUserId() override { return localId; }
};

class OnlineCmdAnswer : public DALOnlineAnswer {
public:
    bool error = false;
    std::string versionText, terms;
    bool IsError() const override { return error; }
    // Every field other than "version" gets the terms. strncpy adds no terminator when the text
    // fills the buffer, so an overlong version tests whether the reader closes the string itself.
    bool ReadField(const char* name, char* buffer, int32_t size) const override
    {
        const std::string& value = std::strcmp(name, "version") == 0 ? versionText : terms;
        std::strncpy(buffer, value.c_str(), static_cast<size_t>(size));
        return true;
    }
};

class OnlineCmdListener : public IOnlineTermsListener {
public:
    std::string text;
    int32_t successes = 0, failures = 0;
    void OnTermsOfService(const char* t) override
    {
        text = t;
        ++successes;
    }
    void OnTermsOfServiceFailed() override { ++failures; }
};

class OnlineCommandsTest : public ResultWorldTest {
protected:
    void SetUp() override
    {
        ResultWorldTest::SetUp();
        Seam<IOnline>::Install(&hub);
    }
    void AddPlayer(const std::string& tag, const std::string& name, uint32_t key)
    {
        // Each player takes two entries, tag then name, and BindNames relies on this pairing to
        // find them at 2 * i and 2 * i + 1.
        hub.names.push_back(tag);
        hub.names.push_back(name);
        DALOnlinePlayer player;
        player.key = key;
        player.playerId = static_cast<int32_t>(key);
        hub.players.push_back(player);
    }
    // Player texts point into `names`, which must no longer grow.
    void BindNames()
    {
        // Pointers are set in one pass after the last player is added, because a growing vector
        // moves its strings and can leave earlier c_str() results dangling.
        for (size_t i = 0; i < hub.players.size(); ++i) {
            hub.players[i].clanTag = hub.names[2 * i].c_str();
            hub.players[i].name = hub.names[2 * i + 1].c_str();
            hub.players[i].userName = hub.names[2 * i + 1].c_str();
        }
    }
    OnlineCmdHub hub;
};

} // namespace

TEST_F(OnlineCommandsTest, MatchmakingErrorTextsByCode)
{
    frontEnd.texts[0xA900F925u] = "generic failure";
    frontEnd.texts[0x1A014D25u] = "code zero";
    frontEnd.texts[0x66F6453Cu] = "code twelve";
    using DALOnlineMatchmakingCommands::GetMatchmakingErrorText;
    // 13 and -1 lie outside the known codes and fall back to the generic text. Code 9 is known but
    // has the generic key as its own.
    EXPECT_STREQ(GetMatchmakingErrorText(13), "generic failure");
    EXPECT_STREQ(GetMatchmakingErrorText(-1), "generic failure");
    EXPECT_STREQ(GetMatchmakingErrorText(0), "code zero");
    EXPECT_STREQ(GetMatchmakingErrorText(12), "code twelve");
    EXPECT_EQ(DALOnlineMatchmakingCommands::MatchmakingErrorKey(9), 0xA900F925u); // the layer's key
}

TEST_F(OnlineCommandsTest, MatchmakingRunsOnlyLoggedInWithAManager)
{
    DALOnlineMatchmakingCommands::StartQuickMatch quick;
    DALOnlineMatchmakingCommands::CancelQuickMatch cancel;
    // A matchmaking manager alone is not enough: the first Execute leaves no call until loggedIn
    // is set as well.
    hub.matchmaking = true;
    quick.Execute();
    EXPECT_TRUE(hub.stateCalls.empty());
    hub.loggedIn = true;
    quick.Execute();
    cancel.Execute();
    ASSERT_EQ(hub.stateCalls.size(), 2u);
    EXPECT_EQ(hub.stateCalls[0], std::make_pair(0, true));
    EXPECT_EQ(hub.stateCalls[1], std::make_pair(7, false));
}

TEST_F(OnlineCommandsTest, PlayersInfoNamesAndStopsAtEight)
{
    hub.activeGame = hub.transport = true;
    AddPlayer("NR", "alice", 1);
    AddPlayer("X", "bob", 2);
    AddPlayer("", "host", 3);
    // The combined text is cut to 31 characters and a terminator: the tag with its brackets takes
    // 17, which leaves 14 for the name.
    AddPlayer("VERYLONGCLANTAG", "averyveryverylongplayername", 4);
    // Brings the list to ten players. Eight are copied, so the last entry is the player with key
    // 8, "p8".
    for (uint32_t i = 5; i <= 10; ++i)
        AddPlayer("", "p" + std::to_string(i), i);
    BindNames();
    // Opponent data is found by player key. Key 1 is alice, so bob's value stays 0.
    hub.opponents[1] = {7, 16, 2};
    DALOnlineCommands::GetOnlinePlayersInfoCommand command;
    command.Execute();
    ASSERT_EQ(command.playerCount, 8);
    EXPECT_STREQ(command.players[0].displayName, "<NR>alice");
    // A one-letter tag is left out of the display name, whereas "NR" is shown in brackets.
    EXPECT_STREQ(command.players[1].displayName, "bob");
    EXPECT_EQ(command.players[2].isHost, 1);
    EXPECT_EQ(command.players[0].isHost, 0);
    EXPECT_EQ(std::strlen(command.players[3].displayName), 31u);
    EXPECT_EQ(std::string(command.players[3].displayName), std::string("<VERYLONGCLANTAG>averyveryveryl"));
    EXPECT_EQ(command.players[0].opponentValue, 7);
    EXPECT_EQ(command.players[0].opponentReady, 1);
    EXPECT_EQ(command.players[1].opponentValue, 0);
    EXPECT_STREQ(command.players[7].displayName, "p8");
    // Without the transport the count goes back to 0, so a repeated Execute does not leave the
    // earlier eight players looking current.
    hub.transport = false;
    command.Execute();
    EXPECT_EQ(command.playerCount, 0);
}

TEST_F(OnlineCommandsTest, GameSettingsOnlyFromTheRoomOwner)
{
    hub.activeGame = true;
    DALOnlineCommands::UpdateGameSettingsCommand command(nullptr, 11, 22, 1);
    command.Execute();
    // An active game is not sufficient; the settings are sent once the local name is the room
    // owner's.
    EXPECT_EQ(hub.settingsCalls, 0);
    hub.local = "owner";
    command.Execute();
    EXPECT_EQ(hub.settingsCalls, 1);
    EXPECT_EQ(hub.settingsFirst, 22);   // value B first
    EXPECT_EQ(hub.settingsSecond, 11);
}

TEST_F(OnlineCommandsTest, LeavingTheRaceTellsTheGameTheLocalPlayerEscaped)
{
    DALOnlineCommands::LeaveOnlineRaceCommand command;
    // Outside a game the command does nothing. Later the exact count of one leave and one message
    // shows that this first run left nothing queued.
    command.Execute();
    EXPECT_EQ(hub.leaves, 0);
    hub.activeGame = hub.transport = true;
    command.Execute();
    EXPECT_EQ(hub.leaves, 1);
    ASSERT_EQ(hub.messages.size(), 1u);
    EXPECT_EQ(hub.messages[0], (std::vector<int64_t>{0x20d60dbf, 0x72e0831b, 20, 0, 2}));
}

TEST_F(OnlineCommandsTest, UserStatsRequestsNineAndClampsNegatives)
{
    int32_t calls = 0;
    DALOnlineStats::GetUserStatsCommand command([&calls](DALOnlineStats::RVarRetrieverCommand&) { ++calls; }, 0x55);
    command.Execute();
    ASSERT_NE(hub.retriever, nullptr);
    // Execute just starts the request; the status stays at waiting until the listener is called.
    EXPECT_EQ(command.status, kDLCommandWaiting);
    // Each name is the statistic's key as eight hex digits and an underscore. The vector
    // comparison fixes the order of the requests too.
    const std::vector<std::string> expected = {"00001042_", "00001039_", "0000100D_", "0000100E_", "00001048_",
                                               "00001049_", "00001024_", "0000100C_", "00001043_"};
    EXPECT_EQ(hub.retriever->requests, expected);
    EXPECT_TRUE(hub.retriever->started);
    command.Execute();   // already running: nothing
    EXPECT_EQ(hub.created, 1);
    EXPECT_EQ(hub.retriever->requests.size(), 9u);
    // A negative answer is raised to 0 and 87.5 passes through. The cash statistic gets no answer
    // and therefore keeps the default of 0.5.
    hub.retriever->answers["0000100D_"] = -5.0f;   // ranked races
    hub.retriever->answers["00001042_"] = 87.5f;   // completion
    hub.listener->OnRetrieved();
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(command.rankedRaces, 0.0f);
    EXPECT_FLOAT_EQ(command.careerCompletion, 87.5f);
    EXPECT_FLOAT_EQ(command.highestCareerCash, 0.5f);   // the table's default
    EXPECT_FALSE(command.IsLocalUser());
    // The local id is looked up on each call, so the same finished command changes its answer when
    // the id becomes 0x55.
    hub.localId = 0x55;
    EXPECT_TRUE(command.IsLocalUser());
}

TEST_F(OnlineCommandsTest, FailedAndCancelledRetrievals)
{
    int32_t calls = 0;
    {
        DALOnlineStats::GetUserStatsCommand command([&calls](DALOnlineStats::RVarRetrieverCommand&) { ++calls; }, 1);
        command.Execute();
        hub.listener->OnRetrieveFailed();
        EXPECT_EQ(command.status, kDLCommandFailed);
        // After a failed retrieval the fields hold the table defaults, so they are usable though
        // the status says failed.
        EXPECT_FLOAT_EQ(command.rankedWins, 0.5f);
    }
    // The inner scope ended the first command's life, and its destruction gave the retriever back
    // to the hub.
    EXPECT_EQ(hub.destroyed, 1);
    DALOnlineStats::GetUserStatsCommand command([&calls](DALOnlineStats::RVarRetrieverCommand&) { ++calls; }, 1);
    command.Execute();
    command.Cancel();
    EXPECT_TRUE(hub.retriever->cancelled);
    // The failure arrives after Cancel and must not turn the status into failed. The callback
    // still runs, which makes two calls over both commands.
    hub.listener->OnRetrieveFailed();
    EXPECT_EQ(command.status, kDLCommandCancelled);
    EXPECT_EQ(calls, 2);
}

TEST_F(OnlineCommandsTest, TermsOfServiceComeThroughTheHub)
{
    OnlineDB db;
    OnlineCmdListener listener;
    // Without the hub no request can be sent, and the returned 0 tells the caller that no answer
    // will follow.
    hub.hub = false;
    EXPECT_EQ(db.RequestTermsOfService(&listener), 0);
    hub.hub = true;
    EXPECT_NE(db.RequestTermsOfService(&listener), 0);
    EXPECT_EQ(hub.timeout, 30000);
    ASSERT_TRUE(hub.handler);
    OnlineCmdAnswer answer;
    answer.versionText = std::string(100, 'v');   // longer than its 32-byte buffer
    answer.terms = "Be kind.";
    hub.handler(answer);
    EXPECT_EQ(listener.successes, 1);
    EXPECT_EQ(listener.text, "Be kind.");
    // The version buffer has 32 bytes, so 31 of the 100 characters remain before the terminator.
    EXPECT_EQ(std::strlen(db.version), 31u);
    // The listener is released with the answer, so the error case below has to register it again
    // through a new request.
    EXPECT_EQ(db.listener, nullptr);
    EXPECT_NE(db.RequestTermsOfService(&listener), 0);
    answer.error = true;
    hub.handler(answer);
    EXPECT_EQ(listener.failures, 1);
}

TEST_F(OnlineCommandsTest, UserStatsWithoutARetrieverFailAndSaySo)
{
    Seam<IOnline>::Install(&online);   // a layer that makes no retriever
    int32_t calls = 0;
    DALOnlineStats::GetUserStatsCommand command([&calls](DALOnlineStats::RVarRetrieverCommand&) { ++calls; }, 9);
    command.Execute();
    // With no retriever there is nothing to wait for: the command fails inside Execute and runs
    // its callback once, so a caller is not left waiting.
    EXPECT_EQ(command.status, kDLCommandFailed);
    EXPECT_EQ(calls, 1);
    // The value is 0 and not the 0.5 seen elsewhere, because this command never received the hub's
    // defaults.
    EXPECT_FLOAT_EQ(command.careerCompletion, 0.0f);
}
