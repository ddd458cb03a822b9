// The online front end: the online manager's notification and error rules, the PC login flow's
// deferred transitions, answers and stored credentials, and the login screens' texts.
#include "FrameworkTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/data/commands/DALOnline.h"
#include "game/data/dal/DALManager.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/online/FEOnlineLoginStateManager.h"
#include "game/frontend/online/FEOnlineManager.h"
#include "game/frontend/online/FEOnlineMatchmakingStateManager.h"
#include "game/frontend/online/FEOnlineOptionsStateManager.h"
#include "game/frontend/online/FENewsScreen.h"
#include "game/frontend/online/FEOnlineTOS.h"
#include "game/frontend/online/FEPlayerProfile.h"
#include "game/frontend/online/PCOnlineLoginScreens.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/InvitationManager.h"
#include "game/online/OnlineGameRoom.h"
#include "packages/vorn/login/LoginRecords.h"
#include "tests/game/engine/ScopedSeam.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The connection manager as the login flow drives it: every call recorded.
class OnlineFeClient final : public IOnlineConnectionClient {
public:
    void Idle() override {}
    bool HasConnectionManager() override { return true; }
    int32_t ConnectionManagerState() override { return managerState; }
    void Connect(int32_t kind, const char*, const char*) override { calls.push_back("connect " + std::to_string(kind)); }
    void Disconnect(int32_t, const char*) override { calls.push_back("disconnect"); }
    void Continue() override { calls.push_back("continue"); }
    void Login(const char* email, const char* password) override
    {
        calls.push_back(std::string("login ") + email + " " + password);
    }
    void SubmitAccount(const Vorn::AccountInfo& a) override
    {
        account = a;
        calls.push_back("account");
    }
    void SelectCountry(const char* code) override { calls.push_back(std::string("country ") + code); }
    void AcceptTerms() override { calls.push_back("accept terms"); }
    void SelectPersona(const char* name) override { calls.push_back(std::string("persona ") + name); }
    void AddPersona(const Vorn::PersonaRecord& p) override { calls.push_back(std::string("new persona ") + p.name); }
    int32_t managerState = 0;
    std::vector<std::string> calls;
    Vorn::AccountInfo account;
};

std::vector<std::pair<std::string, int32_t>> gOnlineFeChyrons;
void OnlineFeRecordChyron(const char* text, int32_t kind, bool) { gOnlineFeChyrons.emplace_back(text, kind); }

bool gOnlineFeReady = true;
bool OnlineFeReady() { return gOnlineFeReady; }

FEStateManager* OnlineFeCurrent()
{
    FEOnlineManager* om = FEOnlineManager::Get();
    return om != nullptr ? om->Deepest() : nullptr;
}

int OnlineFeCount(const std::vector<std::string>& log, const std::string& entry)
{
    int n = 0;
    for (const std::string& s : log)
        n += s == entry;
    return n;
}

class OnlineFrontEndFixture : public FrameworkFixture {
protected:
    // Every screen on the stack still has its movie: the root was last asked to load it on the
    // screen's level and no pop of that level came after (a screen pushed onto a level that the
    // screen it replaced still held loses its movie when that one pops).
    bool MoviesIntact() const
    {
        FEScreenManager& screens = FEScreenManager::Get();
        for (int32_t i = 0; i < screens.Depth(); ++i) {
            const FE::MoxMenuScreen* screen = screens.At(i);
            const std::string level = std::to_string(screen->GetLevel());
            const std::string push = "_level0.gblPushScreen(" + std::string(screen->GetMovieName()) + "," + level + ")";
            const std::string pop = "_level0.gblPopScreen(" + level + ")";
            size_t pushed = movie.calls.size();
            for (size_t k = 0; k < movie.calls.size(); ++k)
                if (movie.calls[k] == push)
                    pushed = k;
            if (pushed == movie.calls.size())
                return false;
            for (size_t k = pushed + 1; k < movie.calls.size(); ++k)
                if (movie.calls[k] == pop)
                    return false;
        }
        return true;
    }
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        ASSERT_TRUE(ConnectionSys::Create(&client));
        if (DALManager::Get().GetInterface(11) == nullptr) {
            DALManager::Get().SetInterface(11, new DALOnline());
            ownDal = true;
        }
        gOnlineFeChyrons.clear();
        gOnlineFeReady = true;
        FEOnlineManager::SetChyronSink(&OnlineFeRecordChyron);
        FEOnlineManager::SetGameStatusReadyQuery(&OnlineFeReady);
        FE::ErrorMessageManager::Get().OnErrorScreenGone();
        om = static_cast<FEOnlineManager*>(FEOnlineManager::Create());
        FEScreenManager::Get().SetCurrentManager(&OnlineFeCurrent);
    }
    void TearDown() override
    {
        FE::FEKeyboard::Get().Cancel();
        om->Cleanup();
        delete om;
        FEScreenManager::Get().Clear();
        FE::ErrorMessageManager::Get().OnErrorScreenGone();
        ConnectionSys::Destroy();
        FEOnlineManager::SetChyronSink(nullptr);
        FEOnlineManager::SetGameStatusReadyQuery(nullptr);
        FE::SetYearClock(nullptr);
        if (ownDal)
            DALManager::Get().SetInterface(11, nullptr);
        FrameworkFixture::TearDown();
    }
    void Run(int n)
    {
        for (int i = 0; i < n; ++i) {
            om->Update();
            om->UpdateActiveState();
        }
    }
    FEPCOnlineLoginStateManager* StartLogin(int32_t type = 0)
    {
        auto* flow = static_cast<FEPCOnlineLoginStateManager*>(CreatePCOnlineLoginStateManager(type));
        EXPECT_TRUE(om->PushChildManager(flow, 0));
        return flow;
    }
    // The connection logged in without a login flow.
    void LogIn()
    {
        ConnectionSys::Get()->Connect();
        ConnectionSys::Get()->CompleteLogin(false);
        client.managerState = 5;
        ASSERT_TRUE(IsOnlineLoggedIn());
    }
    void Type(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            FE::FEKeyboard::Get().OnKeyChar(char16_t(*p));
    }
    OnlineFeClient client;
    FEOnlineManager* om = nullptr;
    bool ownDal = false;
};

// ---- the online manager ----

TEST_F(OnlineFrontEndFixture, TwoDisconnectNotificationsInOneFrameKeepTheFirstKind)
{
    om->OnConnectionInterrupted();
    om->OnDisconnected(false);
    EXPECT_EQ(om->PendingErrorKind(), FEOnlineManager::kErrorInterrupted);
    EXPECT_TRUE(om->OnlineRaceFlag());

    Run(1); // the interruption in a race: its error screen, which then stays up
    EXPECT_EQ(om->PendingErrorKind(), 0);
    EXPECT_EQ(FE::ErrorMessageManager::Get().messageIndex, 1);
    // The other order: the disconnection's kind and flag stay (the error step waits for the
    // screen up).
    om->OnDisconnected(false);
    om->OnConnectionInterrupted();
    Run(1);
    EXPECT_EQ(om->PendingErrorKind(), FEOnlineManager::kErrorDisconnected);
    EXPECT_FALSE(om->OnlineRaceFlag());
}

TEST_F(OnlineFrontEndFixture, ALogoutWhileKickedIsPendingChangesNothing)
{
    om->RaisePendingError(FEOnlineManager::kErrorKicked);
    om->OnLoggedOut();
    om->OnDisconnected(true);
    EXPECT_EQ(om->PendingErrorKind(), FEOnlineManager::kErrorKicked);
    EXPECT_FALSE(om->OnlineRaceFlag());
}

TEST_F(OnlineFrontEndFixture, ShowOnlineErrorTwiceBeforeTheScreenClosesShowsOneScreen)
{
    om->ShowOnlineError(2, false);
    om->ShowOnlineError(5, true);
    Run(2);
    EXPECT_EQ(OnlineFeCount(FEScreenManager::Get().log, "PUSH 35"), 1);
    EXPECT_EQ(FE::ErrorMessageManager::Get().messageIndex, 2);
    EXPECT_TRUE(om->ErrorShown());
    // Once the screen has gone, a later error shows again.
    FEScreenManager::Get().LeaveScreen(0);
    Run(3);
    EXPECT_FALSE(om->ErrorShown());
    om->ShowOnlineError(4, true);
    Run(2);
    EXPECT_EQ(OnlineFeCount(FEScreenManager::Get().log, "PUSH 35"), 2);
}

TEST_F(OnlineFrontEndFixture, DisconnectOutsideARaceBecomesAChyron)
{
    om->OnDisconnected(false);
    Run(1);
    EXPECT_EQ(om->PendingErrorKind(), 0);
    ASSERT_EQ(gOnlineFeChyrons.size(), 1u);
    EXPECT_EQ(gOnlineFeChyrons[0].first, FELocalizer::GetString(0xC29CA9A4));
    EXPECT_EQ(gOnlineFeChyrons[0].second, 2);
    EXPECT_EQ(OnlineFeCount(FEScreenManager::Get().log, "PUSH 35"), 0);
}

TEST_F(OnlineFrontEndFixture, ADisconnectedRaceWaitsForTheGameStatusEveryFrame)
{
    gOnlineFeReady = false;
    om->OnDisconnected(true);
    Run(3);
    EXPECT_EQ(om->PendingErrorKind(), FEOnlineManager::kErrorDisconnected);
    EXPECT_EQ(OnlineFeCount(FEScreenManager::Get().log, "PUSH 35"), 0);
    gOnlineFeReady = true;
    Run(1);
    EXPECT_EQ(om->PendingErrorKind(), 0);
    EXPECT_FALSE(om->OnlineRaceFlag());
    EXPECT_EQ(FE::ErrorMessageManager::Get().messageIndex, 0);
    Run(1);
    EXPECT_EQ(OnlineFeCount(FEScreenManager::Get().log, "PUSH 35"), 1);
}

TEST_F(OnlineFrontEndFixture, TheOnlineManagerHearsLoginEventsWhenNoFlowHoldsTheRole)
{
    // A login flow holds the role while it runs and hands it back when it goes.
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    flow->CancelLogin();
    Run(4);
    ASSERT_EQ(om->GetChild(), nullptr);
    ConnectionSys::Get()->OnConnectFailed(-1);
    ASSERT_EQ(gOnlineFeChyrons.size(), 1u);
    EXPECT_EQ(gOnlineFeChyrons[0].second, 2);
    EXPECT_EQ(gOnlineFeChyrons[0].first,
              FELocalizer::GetString(FEOnlineManager::LoginEndedTextKey(ConnectionSys::Get()->GetReason())));
}

// With the online front end's root registered, the front end's root manager is the online
// manager, which then hears the connection: a lost connection outside a race becomes a banner.
TEST_F(OnlineFrontEndFixture, TheRegisteredRootIsTheOnlineManager)
{
    om->Cleanup();
    delete om;
    FEManager::Destroy();
    FEFlowHooks& hooks = FEGetFlowHooks();
    auto* previous = hooks.createRoot;
    hooks.createRoot = &FEOnlineManager::Create;
    FEManager& root = FEManager::GetOrCreate();
    hooks.createRoot = previous;
    om = FEOnlineManager::Get();
    ASSERT_NE(om, nullptr);
    EXPECT_EQ(static_cast<FEManager*>(om), &root);
    ConnectionSys::Get()->OnConnectFailed(-1);
    ASSERT_EQ(gOnlineFeChyrons.size(), 1u) << "the login events reach it";
    EXPECT_EQ(gOnlineFeChyrons[0].second, 2);
    // The fixture's tear-down deletes the manager; the root table forgets it with it.
    FEManager::Destroy();
    om = static_cast<FEOnlineManager*>(FEOnlineManager::Create());
}

// The invitation manager, made after the online manager, is given it as its listener at the next
// frame: a join that fails with -612 shows the banner of kind 5; so does the active game's.
TEST_F(OnlineFrontEndFixture, AFailedInvitationJoinBecomesABanner)
{
    PCInvitationManager* invitations = CreateInvitationManager();
    ASSERT_NE(invitations, nullptr);
    Run(1);
    EXPECT_EQ(invitations->ActiveGameListener(), static_cast<OnlineActiveGameEventListener*>(om));
    invitations->OnJoinResult(nullptr, -612, 0, nullptr);
    ASSERT_EQ(gOnlineFeChyrons.size(), 1u);
    EXPECT_EQ(gOnlineFeChyrons[0].first, FELocalizer::GetString(0x66F6457Au));
    EXPECT_EQ(gOnlineFeChyrons[0].second, 2);
    DestroyInvitationManager();

    ASSERT_TRUE(OnlineActiveGameManager::Create());
    om->RegisterActiveGameListener();
    EXPECT_EQ(OnlineActiveGameManager::Get()->EventListener(), static_cast<OnlineActiveGameEventListener*>(om));
    OnlineActiveGameManager::Get()->ReportJoinError(-603);
    ASSERT_EQ(gOnlineFeChyrons.size(), 2u);
    EXPECT_EQ(gOnlineFeChyrons[1].first, FELocalizer::GetString(0x66F64559u));
    OnlineActiveGameManager::Destroy();
}

TEST_F(OnlineFrontEndFixture, LoginEndedReasonsHaveTheirTexts)
{
    const struct {
        int32_t reason;
        uint32_t key;
    } kCases[] = {{1, 0xEFE3756A}, {7, 0x49B4E6E5}, {23, 0x49B4E6E5}, {25, 0x2AB38DA0}, {32, 0xE64C5A36}, {99, 0x5934A42C}};
    for (const auto& c : kCases)
        EXPECT_EQ(FEOnlineManager::LoginEndedTextKey(c.reason), c.key) << c.reason;
    EXPECT_EQ(FE::PCLoginReasonTextKey(33), 0xE64C5A36u);
    EXPECT_EQ(FE::PCLoginReasonTextKey(23), 0x881F8EFAu);
    EXPECT_EQ(FE::PCLoginReasonTextKey(1), 0xEFE3756Au);
}

// ---- the login flow ----

TEST_F(OnlineFrontEndFixture, WidgetNamesHashToThePublishedKeys)
{
    EXPECT_EQ(bStringHash("mContent.option_email"), 0xB1D75435u);
    EXPECT_EQ(bStringHash("mContent.option_password"), 0xDA76F080u);
    EXPECT_EQ(bStringHash("mContent.option_login"), 0xB2573206u);
    EXPECT_EQ(bStringHash("mContent.option_cancel"), 0xE7456A73u);
    EXPECT_EQ(bStringHash("mContent.option_submit"), 0x0DFB7521u);
    EXPECT_EQ(bStringHash("mContent.option_year"), 0x14F2543Eu);
}

TEST_F(OnlineFrontEndFixture, ANotificationDuringAScreenChangeRunsAfterEnterCompleteAndOnlyTheLast)
{
    FEScreenManager::Get().moviesReportEnter = true;
    FEPCOnlineLoginStateManager* flow = StartLogin();
    EXPECT_EQ(client.calls.at(0), "connect 2");
    Run(1);
    EXPECT_EQ(flow->GetState(), 0);
    EXPECT_TRUE(flow->IsBusy());
    // Two notifications while the connecting dialog is still entering.
    flow->OnCredentialsRequired();
    flow->OnNoticeRestart();
    EXPECT_EQ(flow->DeferredKind(), 5);
    EXPECT_EQ(flow->DeferredState(), 5);
    EXPECT_EQ(flow->GetState(), 0);
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
    EXPECT_EQ(flow->DeferredKind(), 0);
    Run(3);
    EXPECT_EQ(flow->GetState(), 5);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(27), nullptr); // the earlier request was dropped
}

TEST_F(OnlineFrontEndFixture, BirthDateDefaultsWhenThePlayerDoesNotEditIt)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    EXPECT_EQ(flow->BirthYear(), 1980);
    EXPECT_EQ(flow->BirthMonth(), 1);
    EXPECT_EQ(flow->BirthDay(), 1);
    flow->OnAccountFieldsRequired(nullptr);
    Run(4);
    ASSERT_EQ(flow->GetState(), 11);
    ASSERT_NE(FE::PCCreateAccount::Get(), nullptr);
    for (const char* field : {"mContent.option_email", "mContent.option_password", "mContent.option_confirmPassword"}) {
        flow->Answer(bStringHash(field));
        EXPECT_TRUE(flow->IsKeyboardActive());
        Type(std::string(field).find("email") != std::string::npos ? "racer@example.test" : "hunter22");
        flow->Answer(bStringHash(field));
        EXPECT_FALSE(flow->IsKeyboardActive());
    }
    EXPECT_TRUE(movie.Called(std::string(FE::PCCreateAccount::Get()->GetScreenPath()) +
                             ".UpdateText(txtConfirmPassword,********)"));
    flow->Answer(bStringHash("mContent.option_submit"));
    ASSERT_EQ(client.account.dateOfBirth.Year(), 1980);
    EXPECT_EQ(client.account.dateOfBirth.Month(), 1);
    EXPECT_EQ(client.account.dateOfBirth.Day(), 1);
    EXPECT_STREQ(client.account.name, "racer@example.test");
}

TEST_F(OnlineFrontEndFixture, MismatchedConfirmationStopsAccountCreation)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    flow->OnAccountFieldsRequired(nullptr);
    Run(4);
    flow->Answer(bStringHash("mContent.option_password"));
    Type("abc");
    flow->Answer(bStringHash("mContent.option_password"));
    flow->Answer(bStringHash("mContent.option_submit"));
    Run(3);
    EXPECT_EQ(flow->GetState(), 24);
    EXPECT_EQ(OnlineFeCount(client.calls, "account"), 0);
}

TEST_F(OnlineFrontEndFixture, TypedLoginGoesToTheConnectionAndStaysInMemoryOnly)
{
    // Nothing the flow writes to the log shows the typed password.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    flow->OnCredentialsRequired();
    Run(3);
    ASSERT_EQ(flow->GetState(), 8);
    flow->Answer(bStringHash("mContent.option_useExistingAccount"));
    Run(4);
    ASSERT_EQ(flow->GetState(), 6);
    ASSERT_NE(FE::PCOnlineLogin::Get(), nullptr);
    flow->Answer(bStringHash("mContent.option_email"));
    EXPECT_EQ(FE::FEKeyboard::Get().RequestCode(), 25);
    // An e-mail longer than its buffer is cut at 127 characters.
    Type(std::string(140, 'e').c_str());
    flow->Answer(bStringHash("mContent.option_email"));
    EXPECT_EQ(std::string(flow->Email()).size(), 127u);
    flow->Answer(bStringHash("mContent.option_password"));
    EXPECT_EQ(FE::FEKeyboard::Get().RequestCode(), 32);
    Type("%s%n%x-secret-pass-0");
    flow->Answer(bStringHash("mContent.option_password"));
    EXPECT_EQ(flow->PasswordLength(), 20u);
    EXPECT_TRUE(movie.Called(std::string(FE::PCOnlineLogin::Get()->GetScreenPath()) +
                             ".UpdateText(txtPassword,********************)"));
    flow->Answer(bStringHash("mContent.option_login"));
    EXPECT_TRUE(flow->LoginAttempted());
    EXPECT_EQ(client.calls.back(), "login " + std::string(127, 'e') + " %s%n%x-secret-pass-0");
    char stored[64] = {};
    ASSERT_TRUE(DALManager::Get().GetString(11015, stored, sizeof stored));
    EXPECT_STREQ(stored, "%s%n%x-secret-pass-0");
    Run(3);
    EXPECT_EQ(flow->GetState(), 0);
    // A failure the flow did not start shows its reason in state 42; answering a reason outside
    // the retry and cancel lists forgets the automatic login.
    DALManager::Get().SetInt(11000, 1);
    flow->OnLoginEnded(1);
    Run(3);
    EXPECT_EQ(flow->GetState(), 42);
    EXPECT_EQ(flow->LastLoginReason(), 1);
    EXPECT_TRUE(FEDialogAnswer(0));
    EXPECT_EQ(client.calls.back(), "continue");
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("secret-pass"), std::string::npos);
}

TEST_F(OnlineFrontEndFixture, StoredCredentialsLogInOnlyWhenAutomaticLoginIsOn)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    flow->StoreCredentials("a@b.c", "pw");
    const size_t before = client.calls.size();
    DALManager::Get().SetInt(11000, 0);
    flow->OnCredentialsRequired();
    EXPECT_EQ(client.calls.size(), before); // asks the player instead
    flow->StoreCredentials("", "");
}

TEST_F(OnlineFrontEndFixture, ASecondCountrySelectionSendsNothing)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    Vorn::CountryList list;
    Vorn::Country c1, c2;
    std::snprintf(c1.description, sizeof c1.description, "Belgium");
    std::memcpy(c1.isoCode, "BE\0\0", 4);
    std::snprintf(c2.description, sizeof c2.description, "Canada");
    std::memcpy(c2.isoCode, "CA\0\0", 4);
    list.Add(c1);
    list.Add(c2);
    flow->OnCountryChoiceRequired(list);
    Run(4);
    EXPECT_EQ(flow->GetState(), 20);
    flow->OnOptionSelected(1, 0, 0);
    flow->OnOptionSelected(0, 0, 0);
    EXPECT_EQ(OnlineFeCount(client.calls, "country CA"), 1);
    EXPECT_EQ(OnlineFeCount(client.calls, "country BE"), 0);
}

TEST_F(OnlineFrontEndFixture, AFlowStartedWhileConnectingWaitsAndExitsWhenTheConnectionSettles)
{
    client.managerState = 2;
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(3);
    EXPECT_EQ(flow->GetState(), 14);
    EXPECT_EQ(OnlineFeCount(client.calls, "connect 2"), 0);
    client.managerState = 0;
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, LoggedInShowsTheWelcomeAndExits)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    flow->OnLoggedIn();
    Run(3);
    EXPECT_EQ(flow->GetState(), 9);
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(3);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, TermsAgainShowTheTermsScreenAndTheTextIsCutAtItsBuffer)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    std::string text(300000, 'a');
    flow->OnTermsOfServiceAgain(text.c_str());
    Run(4);
    EXPECT_EQ(flow->GetState(), 2);
    EXPECT_NE(FEScreenManager::Get().FindScreen(19), nullptr);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(3), nullptr);
    ASSERT_NE(flow->TermsText(), nullptr);
    EXPECT_EQ(std::string(flow->TermsText()).size(), FEOnlineLoginStateManager::kTermsBytes - 1);
    // The terms screen shows the flow's text, as one word, in the login's mode.
    ASSERT_NE(FE::FEOnlineTOS::Get(), nullptr);
    ASSERT_NE(FE::TOSText(), nullptr);
    EXPECT_EQ(std::string(FE::TOSText()), std::string(flow->TermsText()));
    EXPECT_EQ(FE::FEOnlineTOS::Get()->PieceCount(), 1u);
    EXPECT_EQ(FE::TOSScreenMode(), 1);
    // "Accept" goes back to waiting, and the connection is told once that dialog has entered.
    flow->Answer(bStringHash("Accept"));
    Run(4);
    EXPECT_EQ(flow->GetState(), 1);
    EXPECT_EQ(OnlineFeCount(client.calls, "accept terms"), 1);
}

TEST_F(OnlineFrontEndFixture, SuggestedNamesShowOnANoticeOfOurs)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    const char* names[] = {"NightOwl7", "NightOwl8"};
    flow->OnNoticeWithValues(names, 2);
    Run(2);
    EXPECT_EQ(flow->GetState(), 28);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(5), nullptr);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    const std::string message = FE::FEDialogConfig::Current().message;
    EXPECT_NE(message.find("NightOwl7, NightOwl8"), std::string::npos);
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(4);
    EXPECT_EQ(flow->GetState(), 13);
}

TEST_F(OnlineFrontEndFixture, PersonaScreenChoosesFromTheSortedListOrTypesANewName)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    Vorn::NameList list;
    list.Add("zed");
    list.Add("Alpha");
    list.Add("beta");
    flow->OnPersonaChoiceRequired(list);
    Run(4);
    ASSERT_EQ(flow->GetState(), 21);
    FE::PCOnlinePersona* screen = FE::PCOnlinePersona::Get();
    ASSERT_NE(screen, nullptr);
    screen->names = FE::SortedPersonaNames(flow->Personas());
    EXPECT_EQ(screen->names, (std::vector<std::string>{"Alpha", "beta", "zed"}));
    // A new name is cut at 16 characters by the keyboard.
    flow->StartPersonaName();
    EXPECT_EQ(flow->GetState(), 23);
    EXPECT_TRUE(screen->EnteringName());
    Type("AVeryLongPersonaNameIndeed");
    flow->Answer(0);
    EXPECT_EQ(client.calls.back(), "new persona AVeryLongPersona");
    flow->SelectPersona(screen->names[1].c_str());
    EXPECT_EQ(client.calls.back(), "persona beta");
    Run(4);
    EXPECT_EQ(flow->GetState(), 0);
}

namespace {

// The screen ids on the stack, bottom first.
std::string OnlineFeStack()
{
    std::string s;
    for (int32_t i = 0; i < FEScreenManager::Get().Depth(); ++i)
        s += (s.empty() ? "" : ",") + std::to_string(FEScreenManager::Get().At(i)->GetId());
    return s;
}

} // namespace

TEST_F(OnlineFrontEndFixture, EachLoginScreenTakesThePlaceOfTheWaitingMessageAndTheScreenBefore)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(3);
    ASSERT_EQ(flow->GetState(), 0);
    EXPECT_EQ(OnlineFeStack(), "1") << "the connecting message";
    EXPECT_TRUE(MoviesIntact());
    ConnectionSys::Get()->OnLoginRequired();
    Run(4);
    EXPECT_EQ(flow->GetState(), 8);
    EXPECT_EQ(OnlineFeStack(), "27") << "the choice replaces the message";
    EXPECT_TRUE(MoviesIntact());
    flow->Answer(bStringHash("mContent.option_useExistingAccount"));
    Run(4);
    EXPECT_EQ(flow->GetState(), 6);
    EXPECT_EQ(OnlineFeStack(), "28") << "the login screen replaces the choice";
    EXPECT_TRUE(MoviesIntact());
    flow->Answer(bStringHash("mContent.option_login"));
    Run(4);
    EXPECT_EQ(flow->GetState(), 0);
    EXPECT_EQ(OnlineFeStack(), "1");
    EXPECT_TRUE(MoviesIntact());
    Vorn::NameList list;
    list.Add("Blaze");
    ConnectionSys::Get()->OnPersonaList(list);
    Run(4);
    EXPECT_EQ(flow->GetState(), 21);
    EXPECT_EQ(OnlineFeStack(), "29");
    EXPECT_TRUE(MoviesIntact());
    // Logged in: the welcome replaces the waiting message, and its answer leaves nothing behind.
    flow->SelectPersona("Blaze");
    Run(4);
    EXPECT_EQ(OnlineFeStack(), "1");
    EXPECT_TRUE(MoviesIntact());
    ConnectionSys::Get()->CompleteLogin(false);
    client.managerState = 5;
    Run(4);
    EXPECT_EQ(flow->GetState(), 9);
    EXPECT_EQ(OnlineFeStack(), "1");
    EXPECT_TRUE(MoviesIntact());
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
    EXPECT_EQ(OnlineFeStack(), "");
}

TEST_F(OnlineFrontEndFixture, ANewPersonasNameEndsWithTheKeyboardsEnterOrEsc)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    Vorn::NameList none;
    flow->OnPersonaChoiceRequired(none);
    Run(4);
    ASSERT_EQ(flow->GetState(), 21);
    flow->StartPersonaName();
    Type("Blaze");
    FE::FEKeyboard::Get().Cancel(); // Esc
    EXPECT_EQ(flow->GetState(), 21);
    EXPECT_TRUE(std::find(client.calls.begin(), client.calls.end(), "new persona Blaze") == client.calls.end());
    flow->StartPersonaName();
    Type("Blaze");
    FE::FEKeyboard::Get().Accept(); // Enter
    ASSERT_FALSE(client.calls.empty());
    EXPECT_EQ(client.calls.back(), "new persona Blaze");
    EXPECT_FALSE(FE::FEKeyboard::Get().IsActive());
}

TEST_F(OnlineFrontEndFixture, MatchmakingShowsOneMessageAtATime)
{
    LogIn();
    auto* flow = static_cast<FE::FEOnlineMatchmakingStateManager*>(FE::CreateOnlineMatchmakingStateManager(1, 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(3);
    EXPECT_EQ(flow->GetState(), 1);
    EXPECT_EQ(OnlineFeStack(), "1");
    EXPECT_TRUE(MoviesIntact());
    // Waiting and the result in the same frame: each replaces the message before it.
    flow->OnSearchWaiting();
    flow->OnSearchResult(3);
    Run(4);
    EXPECT_EQ(flow->GetState(), 8);
    EXPECT_EQ(OnlineFeStack(), "1");
    EXPECT_TRUE(MoviesIntact());
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
    EXPECT_EQ(OnlineFeStack(), "");
    // A joined game ends the flow with its joining message.
    flow = static_cast<FE::FEOnlineMatchmakingStateManager*>(FE::CreateOnlineMatchmakingStateManager(1, 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(3);
    flow->OnJoining();
    Run(3);
    EXPECT_EQ(flow->GetState(), 4);
    EXPECT_EQ(OnlineFeStack(), "1");
    EXPECT_TRUE(MoviesIntact());
    flow->OnJoined(0, 0);
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
    EXPECT_EQ(OnlineFeStack(), "");
}

// The room's join flag: raised by the matchmaking flow as it joins a game (in its joining state
// only), lowered through the online layer when the connection goes or the player is logged out.
TEST_F(OnlineFrontEndFixture, AJoinRaisesTheRoomsJoinFlagAndALostConnectionLowersIt)
{
    struct Layer final : IOnline {
        void ClearGameRoomFlag() override
        {
            if (OnlineGameRoom* r = OnlineGameRoom::Get())
                r->joinFlag = false;
        }
    } layer;
    ScopedSeam<IOnline> seam{&layer};
    LogIn();
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    room->joinFlag = false;
    auto* flow = static_cast<FE::FEOnlineMatchmakingStateManager*>(FE::CreateOnlineMatchmakingStateManager(1, 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(3);
    flow->OnJoined(0, 0);
    EXPECT_FALSE(room->joinFlag) << "not joining: the notification is ignored";
    flow->OnJoining();
    Run(3);
    ASSERT_EQ(flow->GetState(), 4);
    flow->OnJoined(0, 0);
    EXPECT_TRUE(room->joinFlag);
    Run(4);
    for (const auto lose : {+[](FEOnlineManager* m) { m->OnDisconnected(false); },
                            +[](FEOnlineManager* m) { m->OnLoggedOut(); },
                            +[](FEOnlineManager* m) { m->OnConnectionInterrupted(); }}) {
        room->joinFlag = true;
        lose(om);
        EXPECT_FALSE(room->joinFlag);
    }
    OnlineGameRoom::Destroy();
}

TEST_F(OnlineFrontEndFixture, CountryScreenJumpsByFirstUpperCaseLetter)
{
    FEPCOnlineLoginStateManager* flow = StartLogin();
    Run(2);
    Vorn::CountryList list;
    for (const char* name : {"Austria", "belize", "Belgium", "Brazil"}) {
        Vorn::Country c;
        std::snprintf(c.description, sizeof c.description, "%s", name);
        list.Add(c);
    }
    flow->OnCountryChoiceRequired(list);
    Run(4);
    FE::PCCountrySelect* screen = FE::PCCountrySelect::Get();
    ASSERT_NE(screen, nullptr);
    screen->IndexCountries(flow->CountryNames());
    EXPECT_EQ(screen->JumpIndex(u'b'), 2);
    EXPECT_EQ(screen->JumpIndex(u'B'), 2);
    EXPECT_EQ(screen->JumpIndex(u'a'), 0);
    EXPECT_EQ(screen->JumpIndex(u'z'), -1);
    FE::FEKeyboard::Get().Activate(0, 0, 16);
    FE::FEKeyboard::Get().OnKeyChar(u'b');
    EXPECT_TRUE(movie.Called(std::string(screen->GetScreenPath()) + ".JumpToCountry(2)"));
}

TEST(OnlinePCLoginScreens, ToggleItemsOfferCreateFirstWithoutPersonas)
{
    FE::PersonaToggleItem items[2];
    FE::PersonaToggleItems(false, items);
    EXPECT_STREQ(items[0].text, "create");
    EXPECT_EQ(items[0].id, 0);
    EXPECT_STREQ(items[1].label, "~ON_ONLINE_PERSONA_USE_EXISTING");
    FE::PersonaToggleItems(true, items);
    EXPECT_STREQ(items[0].text, "use");
    EXPECT_EQ(items[0].id, 1);
}

// ---- matchmaking ----

TEST_F(OnlineFrontEndFixture, MatchmakingLogsInFirstThenSearches)
{
    auto* flow = static_cast<FE::FEOnlineMatchmakingStateManager*>(FE::CreateOnlineMatchmakingStateManager(2, 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    EXPECT_EQ(flow->GetState(), 0);
    auto* login = dynamic_cast<FEPCOnlineLoginStateManager*>(flow->GetChild());
    ASSERT_NE(login, nullptr);
    Run(2);
    // The login succeeds: the connection reports it and the welcome is answered.
    ConnectionSys::Get()->CompleteLogin(false);
    client.managerState = 5;
    ASSERT_TRUE(IsOnlineLoggedIn());
    Run(3);
    EXPECT_EQ(login->GetState(), 9);
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(4);
    EXPECT_EQ(flow->GetChild(), nullptr);
    EXPECT_EQ(flow->GetState(), 1);
    EXPECT_TRUE(flow->IsRegistered());
    // Result 0 changes nothing; 10 continues at the next tick without a state change.
    flow->OnSearchResult(0);
    EXPECT_EQ(flow->GetState(), 1);
    flow->OnSearchResult(10);
    EXPECT_TRUE(flow->ContinuePending());
    Run(1);
    EXPECT_FALSE(flow->ContinuePending());
    EXPECT_EQ(flow->GetState(), 1);
    // A second flow does not take the listener.
    FE::FEOnlineMatchmakingStateManager second(1);
    EXPECT_FALSE(SetMatchmakingListener(&second));
    // A result with a failure shows its text; after the flow leaves, events are ignored.
    flow->OnSearchResult(3);
    Run(3);
    EXPECT_EQ(flow->GetState(), 8);
    EXPECT_TRUE(FEDialogAnswer(0));
    EXPECT_TRUE(flow->IsExiting());
    flow->OnSearchWaiting();
    EXPECT_EQ(flow->GetState(), 8);
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, MatchmakingWithoutALoginGivesUp)
{
    auto* flow = FE::CreateOnlineMatchmakingStateManager(1, 0);
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(2);
    auto* login = dynamic_cast<FEPCOnlineLoginStateManager*>(flow->GetChild());
    ASSERT_NE(login, nullptr);
    login->CancelLogin();
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr);
}

// ---- the screens ----

TEST(OnlinePCLoginScreens, MaskedTextHasOneStarPerCharacter)
{
    EXPECT_EQ(FE::MaskedText("abcdefghijklmnopqrst"), std::string(20, '*'));
    EXPECT_EQ(FE::MaskedText("\xC3\xA9t\xC3\xA9"), "***");
    EXPECT_EQ(FE::MaskedText(""), "");
    EXPECT_EQ(FE::MaskedText(nullptr), "");
}

int64_t OnlineFeClock2005() { return 1104537600 + 86400 * 100; } // April 2005
int64_t OnlineFeClock2031() { return 1924992000 + 86400; }       // January 2031

TEST(OnlinePCLoginScreens, YearInfoFollowsTheClockFrom2008)
{
    FE::SetYearClock(&OnlineFeClock2005);
    FE::YearInfo info = FE::GetYearInfo();
    EXPECT_EQ(info.min, 1908);
    EXPECT_EQ(info.max, 2008);
    FE::SetYearClock(&OnlineFeClock2031);
    info = FE::GetYearInfo();
    EXPECT_EQ(info.min, 1931);
    EXPECT_EQ(info.max, 2031);
    FE::SetYearClock(nullptr);
}

} // namespace

// ---- the terms and news screens ----

namespace {

// The service side of the terms request: the request is "sent" and remembered.
class OnlineFeTermsService final : public IOnline {
public:
    bool HasServiceHub() override { return true; }
    bool HasAccountService() override { return true; }
    int32_t BuildTermsOfServiceRequest(uint8_t* buffer, int32_t capacity) override
    {
        (void)buffer;
        return capacity > 0 ? 1 : -1;
    }
    bool SendTransaction(const uint8_t*, int32_t, int32_t, std::function<void(const DALOnlineAnswer&)>) override
    {
        ++requests;
        return true;
    }
    int requests = 0;
};

std::vector<std::string> OnlineFePieces(const char* text)
{
    const std::vector<uint32_t> offsets = FE::TermsPieceOffsets(text, std::strlen(text) + 1);
    std::vector<std::string> pieces;
    for (size_t i = 0; i < offsets.size(); ++i)
        pieces.push_back(FE::TermsPiece(text, std::strlen(text) + 1, offsets, i));
    return pieces;
}

} // namespace

TEST(OnlineTermsScreen, TheTextSplitsIntoWordsAndSingleSeparatorsInTurn)
{
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(OnlineFePieces("a b"), (Pieces{"a", " ", "b"}));
    EXPECT_EQ(OnlineFePieces("terms\nof\tuse"), (Pieces{"terms", "\n", "of", "\t", "use"}));
    EXPECT_EQ(OnlineFePieces("a  b"), (Pieces{"a", " ", "", " ", "b"}));
    EXPECT_EQ(OnlineFePieces("word"), (Pieces{"word"}));
    EXPECT_EQ(OnlineFePieces("end "), (Pieces{"end", " ", ""}));
    EXPECT_TRUE(OnlineFePieces("").empty());
    // A text without its terminator is read only as far as its buffer.
    const char unterminated[3] = {'a', ' ', 'b'};
    const std::vector<uint32_t> offsets = FE::TermsPieceOffsets(unterminated, 2);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(FE::TermsPiece(unterminated, 2, offsets, 2), "");
    // A piece longer than 2048 characters is cut there, never inside a character.
    std::string longWord;
    for (int i = 0; i < 2100; ++i)
        longWord += "\xC3\xA9"; // e-acute, two bytes
    const std::vector<std::string> pieces = OnlineFePieces(longWord.c_str());
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].size(), 2 * FE::FEOnlineTOS::kPieceCharacters);
}

TEST(OnlineTermsScreen, AWordRangeNeverReachesPastTheLastPiece)
{
    struct Case {
        size_t count;
        int32_t first, n;
        size_t returned;
    };
    const Case cases[] = {{3, 2, 10, 1}, {3, 0, 2, 2}, {3, 0, 3, 3}, {3, 3, 1, 0}, {3, -1, 2, 0}, {3, 1, 0, 0},
                          {3, 1, -4, 0}, {0, 0, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FE::TermsRangeCount(c.count, c.first, c.n), c.returned) << c.count << " " << c.first << " " << c.n;
}

TEST(OnlineNewsScreen, TheTitleAndBodyComeFromTheirTagsElseTheWholeTextIsTheBody)
{
    struct Case {
        const char* text;
        const char* title;
        const char* content;
    };
    const Case cases[] = {
        {"<h>Night league</h><b>Races every Friday.</b>", "^Night league", "^Races every Friday."},
        {"Plain news", "", "^Plain news"},
        {"<h>Only a title</h>", "", "^<h>Only a title</h>"},
        {"<h>Open<b>body</b>", "", "^<h>Open<b>body</b>"},
        {"", "", "^"},
    };
    for (const Case& c : cases) {
        const FE::NewsParts parts = FE::SplitNews(c.text);
        EXPECT_EQ(parts.title, c.title) << c.text;
        EXPECT_EQ(parts.content, c.content) << c.text;
    }
}

TEST_F(OnlineFrontEndFixture, TheTermsViewerFetchesTheTermsAndShowsThemToReadOnly)
{
    OnlineFeTermsService service;
    ScopedSeam<IOnline> seam{&service};
    LogIn();
    auto* viewer = static_cast<FE::FEViewTOSStateManager*>(FE::CreateViewTOSStateManager(0));
    ASSERT_TRUE(om->PushChildManager(viewer, 0));
    EXPECT_EQ(viewer->GetState(), 3);
    EXPECT_EQ(FE::FEViewTOSStateManager::Get(), viewer);
    Run(3);
    EXPECT_EQ(service.requests, 1) << "asked once the fetching message is up";
    EXPECT_TRUE(viewer->ExitAllowed());
    viewer->OnTermsOfService("You agree\nto race fair.");
    EXPECT_FALSE(viewer->ExitAllowed());
    Run(4);
    EXPECT_EQ(viewer->GetState(), 0);
    ASSERT_NE(FE::FEOnlineTOS::Get(), nullptr);
    EXPECT_EQ(std::string(FE::TOSText()), "You agree\nto race fair.");
    EXPECT_EQ(FE::FEOnlineTOS::Get()->PieceCount(), 9u);
    EXPECT_EQ(FE::FEOnlineTOS::Get()->Piece(6), "race");
    EXPECT_EQ(FE::TOSScreenMode(), 0) << "the viewer shows it";
    // A second text while reading changes nothing.
    viewer->OnTermsOfService("other");
    EXPECT_EQ(std::string(FE::TOSText()), "You agree\nto race fair.");
    viewer->OnPadBack();
    EXPECT_TRUE(viewer->IsDone());
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr);
    EXPECT_EQ(FE::FEOnlineTOS::Get(), nullptr);
    EXPECT_EQ(FE::TOSText(), nullptr) << "the text goes with the screen";
    EXPECT_EQ(FE::TOSScreenMode(), 2);
}

TEST_F(OnlineFrontEndFixture, AnExitRequestWhileTheTermsAreFetchedLeavesOnceItMay)
{
    OnlineFeTermsService service;
    ScopedSeam<IOnline> seam{&service};
    LogIn();
    auto* viewer = static_cast<FE::FEViewTOSStateManager*>(FE::CreateViewTOSStateManager(0));
    ASSERT_TRUE(om->PushChildManager(viewer, 0));
    EXPECT_FALSE(viewer->ExitAllowed()) << "the fetching message is not up yet";
    viewer->OnExitRequest();
    EXPECT_TRUE(viewer->ExitRequested());
    EXPECT_FALSE(viewer->IsDone());
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr) << "it left (and is gone)";
    EXPECT_EQ(service.requests, 0) << "it left before asking";
}

TEST_F(OnlineFrontEndFixture, TheTermsViewerWithoutAServiceOrALoginEnds)
{
    // Logged in, but nothing to send the request through: it ends rather than waiting.
    LogIn();
    auto* viewer = FE::CreateViewTOSStateManager(0);
    ASSERT_TRUE(om->PushChildManager(viewer, 0));
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr);
    // Not logged in: the login flow comes first; giving up on it ends the viewer.
    client.managerState = 0;
    ConnectionSys::Get()->Logout();
    viewer = FE::CreateViewTOSStateManager(0);
    ASSERT_TRUE(om->PushChildManager(viewer, 0));
    Run(2);
    auto* login = dynamic_cast<FEPCOnlineLoginStateManager*>(viewer->GetChild());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->GetType(), FEOnlineLoginStateManager::kTypeFromFlow);
    login->CancelLogin();
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, TheNewsFlowShowsItsScreenWhenLoggedInAndLeavesOnBack)
{
    LogIn();
    auto* flow = static_cast<FE::FENewsScreenStateManager*>(FE::CreateNewsScreenStateManager(0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(3);
    EXPECT_NE(FE::FENewsScreen::Get(), nullptr);
    EXPECT_TRUE(flow->HandleMessage(3));
    EXPECT_FALSE(flow->HandleMessage(4));
    flow->OnNewsReady();
    EXPECT_TRUE(flow->NewsReceived());
    flow->OnPadBack();
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr);
    EXPECT_EQ(FE::FENewsScreen::Get(), nullptr);
}

// ---- the player profile and feedback ----

namespace {

// The statistics service: a retrieval that stays open until the test answers it.
class OnlineFeStatsService final : public IOnline {
public:
    class Retriever final : public DALOnlineRetriever {
    public:
        void AddRequest(const char*) override {}
        void Start() override {}
        void Cancel() override { cancelled = true; }
        float Value(const char*, float otherwise) const override { return otherwise; }
        bool cancelled = false;
    };
    bool Statistic(int32_t index, uint32_t* key, float* otherwise) override
    {
        *key = 0x1000u + uint32_t(index);
        *otherwise = 12.6f;
        return true;
    }
    DALOnlineRetriever* CreateRetriever(int32_t, IRVarRetrieveListener* l, uint64_t user, int32_t) override
    {
        listener = l;
        asked = user;
        retriever = new Retriever();
        return retriever;
    }
    void DestroyRetriever(DALOnlineRetriever* r) override
    {
        if (r == retriever)
            retriever = nullptr;
        delete r;
    }
    IRVarRetrieveListener* listener = nullptr;
    Retriever* retriever = nullptr;
    uint64_t asked = 0;
};

} // namespace

TEST(OnlinePlayerFeedback, EachListOptionSendsItsCodeAndAnyOtherSendsSixty)
{
    const std::pair<int32_t, int32_t> cases[] = {{1, 50}, {2, 14}, {3, 21}, {4, 12}, {5, 11}, {6, 13}, {7, 60}, {0, 60}, {-1, 60}};
    for (const auto& [option, code] : cases)
        EXPECT_EQ(FE::PlayerFeedbackCode(option), code) << option;
}

TEST(OnlinePlayerProfile, WithoutDataEveryStatisticShowsDotsAndWithDataTheRoundedNumbers)
{
    auto config = FE::PlayerProfileConfig("Rival", nullptr);
    ASSERT_EQ(config.size(), 10u);
    EXPECT_EQ(config[0], (std::pair<std::string, std::string>{"PlayerName", "Rival"}));
    for (size_t i = 1; i < config.size(); ++i)
        EXPECT_EQ(config[i].second, "...") << config[i].first;
    DALOnlineStats::GetUserStatsCommand stats(nullptr, 5);
    stats.careerCompletion = 41.6f;
    stats.highestCareerLevel = 3.0f;
    stats.rankedRaces = 20.0f;
    stats.rankedWins = 7.0f;
    stats.rankedWinPercentage = 35.5f;
    stats.bestRankedWinStreak = 4.0f;
    stats.achievementsUnlocked = 9.0f;
    stats.disconnectPercentage = 2.4f;
    config = FE::PlayerProfileConfig("Rival", &stats);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PlayerName", "Rival"}, {"CareerCompletion", "42"}, {"BountyLevel", "3"}, {"RankedRaces", "20"},
        {"RankedWins", "7"},     {"WinPercent", "36"},       {"WinStreak", "4"}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(config[i], expected[i]);
    EXPECT_EQ(config[7].first, "TotalCash");
    EXPECT_EQ(config[8], (std::pair<std::string, std::string>{"Achievements", "9"}));
    EXPECT_EQ(config[9], (std::pair<std::string, std::string>{"DisconnectPercent", "2"}));
}

TEST_F(OnlineFrontEndFixture, AProfileOfTypeThreeExitsWithoutShowingAnything)
{
    const int32_t depth = FEScreenManager::Get().Depth();
    ASSERT_TRUE(om->PushChildManager(FE::CreatePlayerProfileStateManager(77, "Rival", 3), 0));
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
    EXPECT_EQ(FEScreenManager::Get().Depth(), depth);
}

TEST_F(OnlineFrontEndFixture, AProfileLoadsTheStatisticsThenShowsItsScreen)
{
    OnlineFeStatsService service;
    ScopedSeam<IOnline> seam{&service};
    LogIn();
    auto* flow = static_cast<FE::FEPlayerProfileStateManager*>(FE::CreatePlayerProfileStateManager(77, "Rival", 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    EXPECT_EQ(flow->GetState(), 1);
    Run(3);
    ASSERT_NE(service.listener, nullptr) << "the request goes out once the loading message is up";
    EXPECT_EQ(service.asked, 77u);
    EXPECT_EQ(flow->Stats(), nullptr);
    service.listener->OnRetrieved();
    Run(4);
    EXPECT_EQ(flow->GetState(), 0);
    EXPECT_NE(FEScreenManager::Get().FindScreen(FE::PlayerProfile::kScreenId), nullptr);
    ASSERT_NE(flow->Stats(), nullptr);
    EXPECT_EQ(FE::PlayerProfileConfig(flow->PlayerName(), flow->Stats())[1].second, "13");
    flow->OnPadBack();
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, AnExitRequestWhileTheStatisticsLoadLeavesAtTheTickAfterTheEnter)
{
    OnlineFeStatsService service;
    ScopedSeam<IOnline> seam{&service};
    LogIn();
    auto* flow = static_cast<FE::FEPlayerProfileStateManager*>(FE::CreatePlayerProfileStateManager(77, "Rival", 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    flow->OnExitRequest(); // before the loading message has entered
    EXPECT_FALSE(flow->IsExiting());
    Run(6);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, AFailedLoadShowsTheFailureAndItsAnswerLeaves)
{
    OnlineFeStatsService service;
    ScopedSeam<IOnline> seam{&service};
    LogIn();
    auto* flow = static_cast<FE::FEPlayerProfileStateManager*>(FE::CreatePlayerProfileStateManager(77, "Rival", 0));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(3);
    ASSERT_NE(service.listener, nullptr);
    service.listener->OnRetrieveFailed();
    Run(3);
    EXPECT_EQ(flow->GetState(), 2);
    EXPECT_TRUE(FEDialogAnswer(0));
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
}

TEST_F(OnlineFrontEndFixture, TheFeedbackFlowAsksThenLeavesWithoutAMessenger)
{
    auto* flow = static_cast<FE::FEPlayerFeedbackStateManager*>(FE::CreatePlayerFeedbackStateManager(0, 77));
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(3);
    EXPECT_NE(FEScreenManager::Get().FindScreen(FE::PlayerFeedback::kScreenId), nullptr);
    flow->OnOptionSelected(7, 0, 0);
    Run(3);
    EXPECT_EQ(flow->GetState(), 1);
    EXPECT_EQ(flow->ChosenOption(), 7);
    EXPECT_TRUE(FEDialogAnswer(1));
    Run(4);
    EXPECT_EQ(om->GetChild(), nullptr);
}

// ---- the online options ----

namespace {

// The ids of the main-menu tree's top level.
std::vector<int32_t> OnlineFeTreeIds()
{
    std::vector<int32_t> ids;
    auto* tree = dynamic_cast<FE::MoxMenuTree*>(FEScreenManager::Get().FindScreen(FEScreenIds::kTreeMenu));
    if (tree != nullptr && tree->TopLevel() != nullptr)
        for (const FE::FETreeDataNode& node : *tree->TopLevel())
            ids.push_back(node.id);
    return ids;
}

bool OnlineFeHas(const std::vector<int32_t>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

TEST_F(OnlineFrontEndFixture, LoggingInFromTheOnlineOptionsTurnsTheEntryIntoLogOutOnlyOnSuccess)
{
    om->PushScreenWithState(FEScreenIds::kTreeMenu, 0, -1);
    Run(2);
    auto* flow = FE::CreateOnlineOptionsStateManager();
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(2);
    std::vector<int32_t> ids = OnlineFeTreeIds();
    EXPECT_TRUE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemLogIn));
    EXPECT_TRUE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemAccount));
    EXPECT_TRUE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemTerms));
    // A login that is given up leaves the entry as it was.
    flow->OnOptionSelected(FE::FEOnlineOptionsStateManager::kItemLogIn, 0, 0);
    EXPECT_EQ(flow->GetState(), 3);
    auto* login = dynamic_cast<FEPCOnlineLoginStateManager*>(flow->GetChild());
    ASSERT_NE(login, nullptr);
    login->CancelLogin();
    Run(6);
    EXPECT_EQ(flow->GetChild(), nullptr);
    EXPECT_EQ(flow->GetState(), 0);
    ids = OnlineFeTreeIds();
    EXPECT_TRUE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemLogIn));
    EXPECT_FALSE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemLogOut));
    // A login that succeeds turns it into "log out".
    flow->OnOptionSelected(FE::FEOnlineOptionsStateManager::kItemLogIn, 0, 0);
    login = dynamic_cast<FEPCOnlineLoginStateManager*>(flow->GetChild());
    ASSERT_NE(login, nullptr);
    Run(2);
    ConnectionSys::Get()->CompleteLogin(false);
    client.managerState = 5;
    Run(3);
    EXPECT_TRUE(FEDialogAnswer(0)); // the welcome
    Run(6);
    EXPECT_EQ(flow->GetChild(), nullptr);
    ids = OnlineFeTreeIds();
    EXPECT_TRUE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemLogOut));
    EXPECT_FALSE(OnlineFeHas(ids, FE::FEOnlineOptionsStateManager::kItemLogIn));
}

TEST_F(OnlineFrontEndFixture, LogOutAsksFirstButTheRightPadLogsOutAtOnce)
{
    LogIn();
    om->PushScreenWithState(FEScreenIds::kTreeMenu, 0, -1);
    Run(2);
    auto* flow = FE::CreateOnlineOptionsStateManager();
    ASSERT_TRUE(om->PushChildManager(flow, 0));
    Run(2);
    ASSERT_TRUE(OnlineFeHas(OnlineFeTreeIds(), FE::FEOnlineOptionsStateManager::kItemLogOut));
    flow->OnOptionSelected(FE::FEOnlineOptionsStateManager::kItemLogOut, 0, 0);
    EXPECT_EQ(flow->GetState(), 10) << "the question first";
    EXPECT_TRUE(IsOnlineLoggedIn());
    Run(3);
    EXPECT_TRUE(FEDialogAnswer(0)); // no
    Run(3);
    EXPECT_EQ(flow->GetState(), 0);
    EXPECT_TRUE(IsOnlineLoggedIn());
    flow->OnTreePadRight(FE::FEOnlineOptionsStateManager::kItemLogOut, 0);
    EXPECT_EQ(flow->GetState(), 4) << "logged out without asking";
    EXPECT_FALSE(IsOnlineLoggedIn());
    EXPECT_TRUE(OnlineFeHas(OnlineFeTreeIds(), FE::FEOnlineOptionsStateManager::kItemLogIn));
}
