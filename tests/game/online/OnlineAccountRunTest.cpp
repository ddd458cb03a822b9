// A seeded run of the online layer against our own service on loopback (its account, statistics,
// achievement and blob records in SQLite, the news from its file service): logins, logouts,
// saves and loads of the game database through its save block, awards earned offline and online,
// profile statistics, leaderboard posts and photo uploads. After every step the game database's
// Achievement and OnlineStats rows, the service's records and a plain model must agree; a
// mismatch names the seed, the step and the operations so far. A second run searches everything
// the run leaves behind (the client's and the service's logs, the service's database, the save
// image) for the typed password.
#include "formats/GameDbImageWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/data/DbTestSupport.h"
#include "game/data/dal/DALManager.h"
#include "game/data/save/BinarySavableHelpers.h"
#include "game/data/save/MemcardSavable.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/engine/Seam.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineNews.h"
#include "game/online/OnlinePhotoUpload.h"
#include "game/online/OnlineServices.h"
#include "game/online/OnlineStats.h"
#include "game/online/OnlineVornClient.h"
#include "game/online/QvMessenger.h"
#include "game/online/RVarRank.h"
#include "packages/vorn/VornOnlineSupport.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "service/NightrunService.h"
#include "service/ServiceStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace oarfs = std::filesystem;

// ---- the client's frame and its quiet points ----

bool OarFramesUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        Seam<IOnline>::Get().UpdateOnline();
        OnlineLayerUpdate();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Nothing of the online layer is waiting for the service: no achievement pass, statistics sync or
// leaderboard report running, no transaction open.
bool OarIdle()
{
    if (AchievementManager* a = GetAchievementManager(); a != nullptr && (a->IsRunning() || a->IsPending()))
        return false;
    if (OnlineStatsSync* s = OnlineStatsSync::Get(); s != nullptr && s->IsRunning())
        return false;
    if (RVarLBReporter* r = GetRVarLBReporter(); r != nullptr && r->PendingReports() > 0)
        return false;
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    Vorn::TransactorImpl* t = hub != nullptr ? hub->AccountTransactor() : nullptr;
    return t == nullptr || t->PendingCount() == 0;
}

// What keeps the online layer busy.
std::string OarBusy()
{
    std::string out;
    if (AchievementManager* a = GetAchievementManager(); a != nullptr && (a->IsRunning() || a->IsPending()))
        out += std::string("an achievement pass ") + (a->IsRunning() ? "runs " : "") + (a->IsPending() ? "is pending " : "");
    if (OnlineStatsSync* s = OnlineStatsSync::Get(); s != nullptr && s->IsRunning())
        out += "the statistics sync runs ";
    if (RVarLBReporter* r = GetRVarLBReporter(); r != nullptr && r->PendingReports() > 0)
        out += std::to_string(r->PendingReports()) + " leaderboard reports wait ";
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    if (Vorn::TransactorImpl* t = hub != nullptr ? hub->AccountTransactor() : nullptr; t != nullptr && t->PendingCount() > 0)
        out += std::to_string(t->PendingCount()) + " transactions open";
    return out;
}

// Idle for a run of frames in a row (a reply may start the next request).
bool OarSettle()
{
    int quiet = 0;
    return OarFramesUntil([&] { return OarIdle() ? ++quiet >= 8 : (quiet = 0, false); });
}

// ---- the statistics the run touches ----

// A profile value the save-time sync copies: its UserData name, its statistic, lower-is-better.
struct OarProfileStat {
    const char* source;
    int stat;
    bool lower;
};
constexpr OarProfileStat kOarProfile[] = {
    {"NUM_PURSUITS_ESCAPED", 37, false},         {"NUM_ROADBLOCKS_DODGED_TOTAL", 52, false},
    {"NUM_COPS_DISABLED_TOTAL", 45, false},      {"NUM_SPIKE_STRIPS_DODGED_TOTAL", 43, false},
    {"SHORTEST_PURSUIT", 41, true},              {"CAREER_CASH", 36, false},
};
constexpr int kOarProfileCount = int(sizeof kOarProfile / sizeof kOarProfile[0]);
constexpr double kOarShortestStart = 100000.0;

// The achievements earned from the profile's totals: AchKey, the profile value and its bound.
struct OarCatchUp {
    int key;
    int profile; // index into kOarProfile
    double bound;
};
constexpr OarCatchUp kOarCatchUps[] = {{34, 0, 49}, {41, 1, 49}, {44, 0, 4}, {45, 2, 99}, {48, 3, 11}};

constexpr uint32_t kOarEvents[] = {0x2F, 0x31, 0x4A};
constexpr int kOarAchievementsStat = 12;
constexpr int kOarEventScoreStat = 22; // lower first
constexpr int kOarBountyStat = 23;     // higher first
constexpr int kOarPhotoAchievement = 19;
constexpr int kOarLoginAchievement = 0;

std::string OarStatKey(int stat)
{
    char key[kOnlineStatKeyTextSize];
    StatKeyText(key, stat);
    return key;
}

std::string OarEventKey(uint32_t event)
{
    char key[kOnlineStatKeyTextSize];
    StatKeyTextWithSuffix(key, kOarEventScoreStat, event);
    return key;
}

// ---- the plain model ----

struct OarGameRows {
    std::array<int, kAchievementCount> state{};
    std::array<double, kOarProfileCount> profile{};
    std::array<double, kOarProfileCount> online{}; // OnlineStats values
    std::array<int, kOarProfileCount> dirty{};
};

struct OarModel {
    OarGameRows rows;
    OarGameRows saved;
    bool hasSave = false;
    bool loggedIn = false;
    bool retrieveNext = true; // the first pass of a run (and the first after a load) asks the server
    std::map<std::string, int> held;     // the service's achievements of the persona: name -> grants
    std::map<std::string, double> stats; // the service's statistics of the persona
    int photos = 0;
    // Awards sent just before a logout (and the totals-based ones their pass may have reached):
    // each may have gone further here or on the server, until the next logged-in pass settles it.
    std::set<int> uncertain;
    // A statistics sync sent just before a logout: its rows may or may not have reached the
    // service and been cleared here, until the next logged-in sync.
    bool statsUncertain = false;

    void Earn(int key)
    {
        if (rows.state[size_t(key)] < 1)
            rows.state[size_t(key)] = 1;
    }
    // An achievement pass (of a sync request) as it ends.
    void Sync()
    {
        // An award whose answer was lost with the connection: the next logged-in pass asks the
        // server first, so it ends confirmed here and held once whatever reached the server.
        if (loggedIn && !uncertain.empty()) {
            uncertain.clear();
            retrieveNext = true;
        }
        for (const OarCatchUp& c : kOarCatchUps)
            if (rows.state[size_t(c.key)] == 0 && rows.profile[size_t(c.profile)] > c.bound)
                rows.state[size_t(c.key)] = 1;
        if (!loggedIn)
            return;
        if (retrieveNext) {
            for (int i = 0; i < kAchievementCount; ++i)
                if (rows.state[size_t(i)] != 2 && held.count(GetAchievementDefinition(i)->name) != 0)
                    rows.state[size_t(i)] = 2;
            retrieveNext = false;
        }
        int awarded = 0;
        for (int i = 0; i < kAchievementCount; ++i)
            if (rows.state[size_t(i)] == 1) {
                rows.state[size_t(i)] = 2;
                ++held[GetAchievementDefinition(i)->name];
                ++awarded;
            }
        if (awarded > 0) {
            int count = 0;
            for (int s : rows.state)
                count += s == 2 ? 1 : 0;
            stats[OarStatKey(kOarAchievementsStat)] = count;
        }
    }
    // The save-time statistics sync.
    void SyncStats()
    {
        if (!loggedIn)
            return;
        statsUncertain = false;
        for (int p = 0; p < kOarProfileCount; ++p) {
            const bool better = kOarProfile[p].lower ? rows.profile[size_t(p)] < rows.online[size_t(p)]
                                                     : rows.profile[size_t(p)] > rows.online[size_t(p)];
            if (better) {
                rows.online[size_t(p)] = rows.profile[size_t(p)];
                rows.dirty[size_t(p)] = 1;
            }
        }
        for (int p = 0; p < kOarProfileCount; ++p)
            if (rows.dirty[size_t(p)] != 0) {
                stats[OarStatKey(kOarProfile[p].stat)] = rows.online[size_t(p)];
                rows.dirty[size_t(p)] = 0;
            }
    }
    // The copy statements of a sync alone (what happens here before anything is sent).
    void CopyStats()
    {
        for (int p = 0; p < kOarProfileCount; ++p) {
            const bool better = kOarProfile[p].lower ? rows.profile[size_t(p)] < rows.online[size_t(p)]
                                                     : rows.profile[size_t(p)] > rows.online[size_t(p)];
            if (better) {
                rows.online[size_t(p)] = rows.profile[size_t(p)];
                rows.dirty[size_t(p)] = 1;
            }
        }
    }
    // Every pass a request starts may get as far as awarding the earned ones and the totals-based
    // ones before a logout, or not.
    void MarkPassUncertain()
    {
        for (int i = 0; i < kAchievementCount; ++i)
            if (rows.state[size_t(i)] == 1)
                uncertain.insert(i);
        for (const OarCatchUp& c : kOarCatchUps)
            if (rows.state[size_t(c.key)] == 0 && rows.profile[size_t(c.profile)] > c.bound)
                uncertain.insert(c.key);
    }
    // A leaderboard post keeps the better score.
    void Post(const std::string& key, double score, bool lower)
    {
        if (!loggedIn)
            return;
        auto it = stats.find(key);
        if (it == stats.end() || (lower ? score < it->second : score > it->second))
            stats[key] = score;
    }
};

// ---- the run ----

constexpr const char* kOarPersona = "Oarun";
constexpr const char* kOarPassword = "Oar-typed-pass-7713";
constexpr const char* kOarEmail = "oarun@nightrun.test";

std::string gOarClientLog;
void OarClientLog(const char* text) { gOarClientLog += text; }

std::string OarFileBytes(const std::string& path)
{
    std::string all;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        std::ifstream in(path + suffix, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

class OnlineAccountRun : public dbtest::GameDbFixture {
protected:
    void SetUp() override
    {
        GameDbFixture::SetUp();
        // The disc database: every achievement unearned, the profile values and their
        // OnlineStats rows, the empty achievement-cache blob.
        nrtools::GameDbImageWriter writer;
        std::string sql;
        for (int i = 0; i < kAchievementCount; ++i)
            sql += "INSERT INTO Achievement VALUES (" + std::to_string(i) + ", 0);";
        for (const OarProfileStat& p : kOarProfile) {
            const double start = p.lower ? kOarShortestStart : 0.0;
            writer.UserReal(bStringHash(p.source), start);
            sql += "INSERT INTO OnlineStats VALUES (" + std::to_string(int32_t(GetStatDefinitionKey(p.stat))) + ", " +
                   std::to_string(start) + ", 1, 0);";
        }
        // The login texts' rows (e-mail, password, saved login, persona name), empty on the disc.
        for (uint32_t key : {0xeb331403u, 0x051122f6u, 0x6647c1f0u, 0x7a050237u})
            sql += "INSERT OR REPLACE INTO UserData VALUES (" + std::to_string(key) + ", '');";
        std::string error;
        ASSERT_TRUE(writer.Exec(sql, &error)) << error;
        WriteDisc(writer.Image(dbtest::kTestIv));
        ASSERT_NE(CreateSQLDatabase(), nullptr);
        SetAchievementDatabase(nullptr);
        DALManager::Get().Init(); // as the game's boot does: the login texts go through it

        mDir = oarfs::temp_directory_path() / ("nightrun-oar-" + std::to_string(::getpid()));
        oarfs::create_directories(mDir);
        mDb = (mDir / "service.db").string();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            oarfs::remove(mDb + suffix);
        nrservice::ServiceOptions options;
        options.databasePath = mDb;
        options.secure = false;
        options.accountPort = 0;
        options.lobbyPort = 0;
        options.filePort = 0;
        options.passwordIterations = 1000;
        options.log = [this](const std::string& line) { mServiceLog += line + "\n"; };
        mService = std::make_unique<nrservice::NightrunService>(options);
        ASSERT_TRUE(mService->Start()) << mServiceLog;
        mNewsPath = std::string("/news/") + OnlineRegionName() + "_UNKNOWN_PC.txt";
        ASSERT_TRUE(mService->Publish(mNewsPath, "Tonight: the loopback cup."));
        const std::string base = "http://127.0.0.1:" + std::to_string(mService->FilePort()) + "/news/";
        OnlineNews::SetBaseAddress(base.c_str());

        gOarClientLog.clear();
        OnlineClientSettings settings;
        std::strcpy(settings.accountHost, "127.0.0.1");
        settings.accountPort = mService->AccountPort();
        std::strcpy(settings.lobbyHost, "127.0.0.1");
        settings.lobbyPort = mService->LobbyPort();
        settings.secureStreamDisabled = true;
        settings.skipNetworkProbes = true;
        settings.gameListenPort = 0;
        settings.debugOutput = &OarClientLog;
        SetOnlineClientSettings(settings);
        OnlineServices::Start();
        ASSERT_TRUE(StartOnlineConnection());
        Vorn::GetConnMgr()->AddListener(&mListener);
    }

    void TearDown() override
    {
        if (Vorn::GetConnMgr() != nullptr)
            Vorn::GetConnMgr()->RemoveListener(&mListener);
        if (IsOnlineLoggedIn()) {
            LogoutIfConnected();
            OarFramesUntil([] { return ConnectionSys::Get() == nullptr ||
                                       ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; },
                           5000);
        }
        StopOnlineConnection();
        OnlineServices::Stop();
        SetOnlineClientSettings(OnlineClientSettings());
        OnlineNews::SetBaseAddress(nullptr);
        SetAchievementDatabase(nullptr);
        mReader.reset();
        if (mService)
            mService->Stop();
        mService.reset();
        std::error_code ec;
        oarfs::remove_all(mDir, ec);
        GameDbFixture::TearDown();
    }

    bool Heard(const std::string& call) const
    {
        for (const std::string& c : mListener.calls)
            if (c == call)
                return true;
        return false;
    }
    bool HeardPrefix(const std::string& prefix) const
    {
        for (const std::string& c : mListener.calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    // A login as the game's login screen runs it: the address and the typed password go through
    // the login values (kept in memory only), the first login makes the account and the persona.
    bool LogIn()
    {
        mListener.calls.clear();
        DALManager::Get().SetString(11014, kOarEmail);
        DALManager::Get().SetString(11015, kOarPassword);
        ConnectionSys::Get()->Connect();
        if (!OarFramesUntil([&] { return Heard("OnLoginRequired"); }))
            return false;
        Vorn::ConnMgr* cm = Vorn::GetConnMgr();
        char email[128] = {}, password[64] = {};
        DALManager::Get().GetString(11014, email, sizeof email);
        DALManager::Get().GetString(11015, password, sizeof password);
        if (email[0] == 0 || password[0] == 0)
            return false;
        if (!mAccountMade) {
            cm->StartAccountCreation();
            if (!OarFramesUntil([&] { return HeardPrefix("OnCountryList"); }))
                return false;
            cm->SelectCountry("US");
            if (!OarFramesUntil([&] { return HeardPrefix("OnTermsOfService"); }))
                return false;
            cm->AcceptTos(true);
            if (!OarFramesUntil([&] { return Heard("OnAccountInfoRequired"); }))
                return false;
            Vorn::AccountInfo account;
            std::strcpy(account.name, email);
            std::strcpy(account.password, password);
            std::strcpy(account.country, "US");
            account.dateOfBirth.Set(5, 4, 1990);
            cm->CreateAccount(&account, 0);
            std::memset(account.password, 0, sizeof account.password);
            if (!OarFramesUntil([&] { return Heard("OnPersonaList()"); }))
                return false;
            Vorn::PersonaRecord record;
            std::strcpy(record.name, kOarPersona);
            cm->AddPersona(&record);
            mAccountMade = true;
        } else {
            ConnectionSys::Get()->Login(email, password);
        }
        std::memset(password, 0, sizeof password);
        if (!OarFramesUntil([&] { return Heard(std::string("OnPersonaList(") + kOarPersona + ")"); }))
            return false;
        cm->LoginPersona(kOarPersona);
        if (!OarFramesUntil([] { return IsOnlineLoggedIn(); }))
            return false;
        mPersona = OnlineIdentityUserId();
        return true;
    }

    bool LogOut()
    {
        LogoutIfConnected();
        return OarFramesUntil([] { return ConnectionSys::Get()->GetState() == ConnectionSys::kLoggedOut; });
    }

    // A save as the save flow runs it: every notifiable told, the online work it starts finished,
    // then the game database's save block written.
    bool Save()
    {
        for (Qv::Memcard::IMemcardNotifiable* n : Qv::Memcard::GetNotifiableList())
            n->BeforeSave();
        if (!OarSettle())
            return false;
        mSaveImage.assign(SQLDatabase::Get()->GetImageSize() + 64 + 32, 0);
        Qv::Memcard::DatabaseBinarySavableHelper block;
        block.Register(Qv::Memcard::DatabaseBinarySavableHelper::kName, true);
        block.blockStart = mSaveImage.data();
        block.cursor = mSaveImage.data() + 16;
        block.end = mSaveImage.data() + mSaveImage.size();
        block.blockSize = uint32_t(mSaveImage.size() - 12);
        return block.Save(0);
    }

    // A load of the last save: the save block read back, then every notifiable told.
    bool Load()
    {
        Qv::Memcard::DatabaseBinarySavableHelper block;
        block.Register(Qv::Memcard::DatabaseBinarySavableHelper::kName, true);
        block.blockStart = mSaveImage.data();
        block.cursor = mSaveImage.data() + 16;
        block.end = mSaveImage.data() + mSaveImage.size();
        block.blockSize = uint32_t(mSaveImage.size() - 12);
        if (!block.Load(0))
            return false;
        SetAchievementDatabase(nullptr);
        for (Qv::Memcard::IMemcardNotifiable* n : Qv::Memcard::GetNotifiableList())
            n->AfterLoad();
        return true;
    }

    sqlite3* Game() const { return SQLDatabase::Get()->GetConnection(); }

    void SetProfile(int p, double value)
    {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(Game(), "UPDATE UserData SET UDValue = ? WHERE UDKey = ?", -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_double(st, 1, value);
        sqlite3_bind_int64(st, 2, int64_t(bStringHash(kOarProfile[p].source)));
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

    // What the game database holds.
    OarGameRows ReadRows()
    {
        OarGameRows out;
        out.state.fill(-1);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(Game(), "SELECT AchKey, State FROM Achievement", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int key = sqlite3_column_int(st, 0);
                if (key >= 0 && key < kAchievementCount)
                    out.state[size_t(key)] = sqlite3_column_int(st, 1);
            }
        sqlite3_finalize(st);
        for (int p = 0; p < kOarProfileCount; ++p) {
            out.online[size_t(p)] = -1;
            out.dirty[size_t(p)] = -1;
            out.profile[size_t(p)] = -1;
            if (sqlite3_prepare_v2(Game(), "SELECT StatValue, Dirty FROM OnlineStats WHERE StatKey = ?", -1, &st,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(st, 1, int32_t(GetStatDefinitionKey(kOarProfile[p].stat)));
                if (sqlite3_step(st) == SQLITE_ROW) {
                    out.online[size_t(p)] = sqlite3_column_double(st, 0);
                    out.dirty[size_t(p)] = sqlite3_column_int(st, 1);
                }
            }
            sqlite3_finalize(st);
            if (sqlite3_prepare_v2(Game(), "SELECT UDValue FROM UserData WHERE UDKey = ?", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_int64(st, 1, int64_t(bStringHash(kOarProfile[p].source)));
                if (sqlite3_step(st) == SQLITE_ROW)
                    out.profile[size_t(p)] = sqlite3_column_double(st, 0);
            }
            sqlite3_finalize(st);
        }
        return out;
    }

    // Every difference between the game database, the service's records and the model.
    // Awards whose answer a logout may have lost take the outcome found (earned here or
    // confirmed; held once or not at all), which the next logged-in pass then settles.
    std::string Compare(OarModel& model)
    {
        std::string out;
        const OarGameRows rows = ReadRows();
        for (int key : model.uncertain)
            if (rows.state[size_t(key)] >= model.rows.state[size_t(key)] && rows.state[size_t(key)] <= 2)
                model.rows.state[size_t(key)] = rows.state[size_t(key)];
        for (int i = 0; i < kAchievementCount; ++i)
            if (rows.state[size_t(i)] != model.rows.state[size_t(i)])
                out += "  achievement " + std::to_string(i) + " (" + GetAchievementDefinition(i)->name +
                       "): state " + std::to_string(rows.state[size_t(i)]) + ", the model " +
                       std::to_string(model.rows.state[size_t(i)]) + "\n";
        for (int p = 0; model.statsUncertain && p < kOarProfileCount; ++p)
            if (model.rows.dirty[size_t(p)] == 1 && rows.dirty[size_t(p)] == 0)
                model.rows.dirty[size_t(p)] = 0; // the service's answer came: it holds the row
        for (int p = 0; p < kOarProfileCount; ++p) {
            if (rows.online[size_t(p)] != model.rows.online[size_t(p)] ||
                rows.dirty[size_t(p)] != model.rows.dirty[size_t(p)])
                out += std::string("  OnlineStats row of ") + kOarProfile[p].source + ": " +
                       std::to_string(rows.online[size_t(p)]) + " dirty " + std::to_string(rows.dirty[size_t(p)]) +
                       ", the model " + std::to_string(model.rows.online[size_t(p)]) + " dirty " +
                       std::to_string(model.rows.dirty[size_t(p)]) + "\n";
            if (rows.profile[size_t(p)] != model.rows.profile[size_t(p)])
                out += std::string("  UserData ") + kOarProfile[p].source + ": " +
                       std::to_string(rows.profile[size_t(p)]) + ", the model " +
                       std::to_string(model.rows.profile[size_t(p)]) + "\n";
        }
        if (mPersona == 0)
            return out;
        if (!mReader) {
            mReader = std::make_unique<nrservice::ServiceStore>(1000);
            if (!mReader->Open(mDb))
                return out + "  the service's database does not open: " + mReader->Error() + "\n";
        }
        nrservice::ServiceStore& store = *mReader;
        std::map<std::string, int> held;
        for (const nrservice::ServiceStore::AchievementRow& a : store.Achievements(mPersona))
            held[a.name] = int(a.count);
        for (int key : model.uncertain) {
            const std::string name = GetAchievementDefinition(key)->name;
            if (held.count(name) == 0)
                model.held.erase(name);
            else if (held[name] == 1)
                model.held[name] = 1;
        }
        if (held != model.held) {
            out += "  the service holds:";
            for (const auto& [name, count] : held)
                out += " " + name + "x" + std::to_string(count);
            out += "; the model:";
            for (const auto& [name, count] : model.held)
                out += " " + name + "x" + std::to_string(count);
            out += "\n";
        }
        std::vector<std::string> keys = {OarStatKey(kOarAchievementsStat), OarStatKey(kOarBountyStat)};
        for (const OarProfileStat& p : kOarProfile)
            keys.push_back(OarStatKey(p.stat));
        for (uint32_t e : kOarEvents)
            keys.push_back(OarEventKey(e));
        int confirmed = 0;
        for (int st : rows.state)
            confirmed += st == 2 ? 1 : 0;
        for (const std::string& key : keys) {
            const nrservice::ServiceStore::StatRow r = store.Stat(mPersona, key, true);
            // What a logout may have cut short: a posted row or count either reached the service
            // (then the value is the one sent) or not (the one before).
            if (r.owner != 0 && model.statsUncertain)
                for (int p = 0; p < kOarProfileCount; ++p)
                    if (key == OarStatKey(kOarProfile[p].stat) && model.rows.dirty[size_t(p)] == 1 &&
                        r.value == model.rows.online[size_t(p)])
                        model.stats[key] = r.value;
            if (r.owner != 0 && (model.statsUncertain || !model.uncertain.empty()) &&
                key == OarStatKey(kOarAchievementsStat) && r.value == confirmed)
                model.stats[key] = r.value;
            auto it = model.stats.find(key);
            const bool there = r.owner != 0, expected = it != model.stats.end();
            if (there != expected || (there && std::abs(r.value - it->second) > 1e-3))
                out += "  the service's statistic " + key + ": " + (there ? std::to_string(r.value) : "none") +
                       ", the model " + (expected ? std::to_string(it->second) : "none") + "\n";
        }
        const std::vector<nrservice::ServiceStore::BlobRow> blobs = store.Blobs(mPersona, "PHOTO_*");
        const int photos = int(blobs.size());
        for (const nrservice::ServiceStore::BlobRow& b : blobs)
            if (b.type != 12 || b.attributes.find("name=\"VModel\"\n") == std::string::npos ||
                b.attributes.find("value=\"268435457\"\n") == std::string::npos || b.name.size() != 7)
                out += "  photo " + b.name + " of type " + std::to_string(b.type) + " with attributes " + b.attributes +
                       "\n";
        if (photos != model.photos)
            out += "  the service keeps " + std::to_string(photos) + " photos, the model " +
                   std::to_string(model.photos) + "\n";
        return out;
    }

    vorntest::RecordingConnectionListener mListener;
    std::unique_ptr<nrservice::NightrunService> mService;
    std::unique_ptr<nrservice::ServiceStore> mReader; // the service's records, read beside it
    oarfs::path mDir;
    std::string mDb;
    std::string mNewsPath;
    std::string mServiceLog;
    std::vector<uint8_t> mSaveImage;
    int64_t mPersona = 0;
    bool mAccountMade = false;
};

// The messenger listens to its client's association and presence managers and holds that client's
// users: it goes when the client goes (while those managers still exist), and the next client's
// first login makes a new one over the new client, its mailboxes fetched again.
TEST_F(OnlineAccountRun, TheMessengerGoesWithItsClientAndTheNextClientsFirstLoginMakesANewOne)
{
    ASSERT_TRUE(LogIn());
    ASSERT_NE(GetQvMessenger(), nullptr);
    const int fetches = OnlineServices::MailboxFetches();
    ASSERT_TRUE(LogOut());
    EXPECT_NE(GetQvMessenger(), nullptr) << "a logout keeps the client, and the messenger with it";
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(OnlineServices::MailboxFetches(), fetches) << "a later login of the same client keeps the messenger";

    Vorn::GetConnMgr()->RemoveListener(&mListener);
    StopOnlineConnection();
    EXPECT_EQ(GetQvMessenger(), nullptr);

    ASSERT_TRUE(StartOnlineConnection());
    Vorn::GetConnMgr()->AddListener(&mListener);
    EXPECT_EQ(GetQvMessenger(), nullptr) << "no messenger before the new client's login";
    ASSERT_TRUE(LogIn());
    QvMessenger* messenger = GetQvMessenger();
    ASSERT_NE(messenger, nullptr);
    EXPECT_EQ(OnlineServices::MailboxFetches(), fetches + 1);
    EXPECT_NE(messenger->FindList("TessarFriends"), nullptr);
}

// What photo mode hears of an upload.
int32_t gOarPhotoState = 0;
void OarPhotoSink(int32_t state) { gOarPhotoState = state; }

enum OarOp { kOarLogIn, kOarLogOut, kOarSave, kOarLoad, kOarAward, kOarProfileUp, kOarPost, kOarPhoto, kOarOps };
const char* const kOarOpNames[kOarOps] = {"login", "logout", "save", "load", "award", "profile", "post", "photo"};

TEST_F(OnlineAccountRun, ASeededRunKeepsTheGameTheServiceAndTheModelInAgreement)
{
    // The service knows the game's achievements by the game's names.
    const std::vector<std::string> known = nrservice::ServiceAchievementNames();
    ASSERT_EQ(known.size(), size_t(kAchievementCount));
    for (int i = 0; i < kAchievementCount; ++i)
        EXPECT_EQ(known[size_t(i)], GetAchievementDefinition(i)->name) << i;
    OnlinePhoto::SetStateSink(&OarPhotoSink);
    // One model for the whole run: the second seed goes on from where the first ended.
    OarModel model;
    model.rows = ReadRows();
    bool agreed = true;
    for (uint32_t seed : {20261221u, 7u}) {
        if (HasFatalFailure() || !agreed)
            break;
        std::mt19937 rng(seed);
        if (model.loggedIn) {
            ASSERT_TRUE(LogOut());
            model.loggedIn = false;
        }
        std::vector<std::string> done;
        for (int step = 0; step < 125; ++step) {
            // Logged out, the next step mostly logs in again.
            const int pick = int(rng() % 100);
            OarOp op;
            if (!model.loggedIn && pick < 35)
                op = kOarLogIn;
            else
                op = OarOp(pick % kOarOps);
            std::string what = kOarOpNames[op];
            bool ok = true;
            switch (op) {
            case kOarLogIn:
                if (model.loggedIn) {
                    what += " (already)";
                    break;
                }
                ok = LogIn();
                model.loggedIn = ok;
                model.Earn(kOarLoginAchievement);
                model.Sync();
                break;
            case kOarLogOut:
                if (!model.loggedIn) {
                    what += " (already)";
                    break;
                }
                if (const uint32_t race = rng() % 3; race == 0) {
                    // An award the gameplay earns just before the player logs out: its answer may
                    // or may not come before the connection goes.
                    const int key = 1 + int(rng() % (kAchievementCount - 1));
                    what += std::string(" right after awarding ") + GetAchievementDefinition(key)->name;
                    Seam<IOnline>::Get().AwardAchievement(GetAchievementDefinition(key)->name);
                    model.Earn(key);
                    model.MarkPassUncertain();
                } else if (race == 1) {
                    // A save's online work (the statistics sync and an achievement pass) just
                    // started when the player logs out.
                    what += " right after a save began";
                    for (Qv::Memcard::IMemcardNotifiable* n : Qv::Memcard::GetNotifiableList())
                        n->BeforeSave();
                    model.CopyStats();
                    model.statsUncertain = true;
                    model.MarkPassUncertain();
                }
                ok = LogOut();
                model.loggedIn = false;
                break;
            case kOarSave:
                ok = Save();
                // The sync the save requests, then the statistics.
                model.Sync();
                model.SyncStats();
                model.saved = model.rows;
                model.hasSave = true;
                break;
            case kOarLoad:
                if (!model.hasSave) {
                    what += " (no save)";
                    break;
                }
                ok = Load();
                model.rows = model.saved;
                model.retrieveNext = true;
                break;
            case kOarAward: {
                // Awards the gameplay earns, by name, one at a time.
                const int key = 1 + int(rng() % (kAchievementCount - 1));
                what += std::string(" ") + GetAchievementDefinition(key)->name + (model.loggedIn ? " online" : " offline");
                Seam<IOnline>::Get().AwardAchievement(GetAchievementDefinition(key)->name);
                model.Earn(key);
                model.Sync();
                break;
            }
            case kOarProfileUp: {
                const int p = int(rng() % kOarProfileCount);
                double value = model.rows.profile[size_t(p)];
                if (kOarProfile[p].lower)
                    value = std::min(value, double(20 + rng() % 400));
                else
                    value += double(1 + rng() % 30);
                what += std::string(" ") + kOarProfile[p].source + "=" + std::to_string(int64_t(value));
                SetProfile(p, value);
                model.rows.profile[size_t(p)] = value;
                break;
            }
            case kOarPost: {
                if (rng() % 2 == 0) {
                    const uint32_t event = kOarEvents[rng() % 3];
                    const float score = float(30 + rng() % 90) + 0.25f * float(rng() % 4);
                    what += " lap " + std::to_string(score) + " on event " + std::to_string(event);
                    Seam<IOnline>::Get().ReportKeyedValue(kOarEventScoreStat, event, 1, score, "lap");
                    model.Post(OarEventKey(event), score, true);
                } else {
                    const float bounty = float(1000 * (1 + rng() % 50));
                    what += " bounty " + std::to_string(bounty);
                    Seam<IOnline>::Get().ReportValue(kOarBountyStat, 1, bounty, "bounty");
                    model.Post(OarStatKey(kOarBountyStat), bounty, false);
                }
                break;
            }
            case kOarPhoto: {
                if (!model.loggedIn) {
                    what += " (offline: not sent)";
                    EXPECT_FALSE(UploadOnlinePhoto({0xFF, 0xD8, 0xFF, 0xD9}));
                    break;
                }
                std::vector<uint8_t> jpeg = {0xFF, 0xD8, uint8_t(step), uint8_t(seed), 0xFF, 0xD9};
                gOarPhotoState = 0;
                GetOnlinePhoto().SetCarFigures(268435457u, OnlinePhoto::CarFigures{});
                ok = UploadOnlinePhoto(jpeg) &&
                     OarFramesUntil([] { return gOarPhotoState != 0; });
                if (ok && gOarPhotoState == OnlinePhoto::kStorageFull) {
                    what += " (full: the oldest replaced)";
                    gOarPhotoState = 0;
                    GetOnlinePhoto().ReplaceOldest();
                    ok = OarFramesUntil([] { return gOarPhotoState != 0; });
                } else {
                    ++model.photos;
                }
                ok = ok && gOarPhotoState == OnlinePhoto::kSucceeded;
                model.Earn(kOarPhotoAchievement);
                model.Sync();
                break;
            }
            default:
                break;
            }
            done.push_back(what);
            const bool settled = ok && OarSettle();
            const std::string differences =
                settled ? Compare(model)
                        : "  the step did not finish; the connection manager heard: " +
                              ::testing::PrintToString(mListener.calls) + "; connection state " +
                              std::to_string(ConnectionSys::Get()->GetState()) + "; " + OarBusy() + "\n";
            if (!differences.empty()) {
                std::string list;
                for (size_t i = 0; i < done.size(); ++i)
                    list += "  " + std::to_string(i) + ": " + done[i] + "\n";
                ADD_FAILURE() << "seed " << seed << ", step " << step << " (" << what << "):\n"
                              << differences << "operations so far:\n"
                              << list;
                agreed = false;
                break;
            }
        }
    }
    OnlinePhoto::SetStateSink(nullptr);
    // The news came from the service's file service at the logins.
    ASSERT_NE(OnlineNews::Get(), nullptr);
    EXPECT_TRUE(OarFramesUntil([] { return OnlineNews::Get()->IsReady(); }));
    EXPECT_EQ(std::string(OnlineNews::Get()->Text()), "Tonight: the loopback cup.");

    // The typed password is nowhere: not in the client's or the service's log, not in the
    // service's database, not in the save image (its game database deciphered, and its bytes).
    ASSERT_TRUE(Save());
    const std::vector<uint8_t> file(mSaveImage.begin() + 16 + 16, mSaveImage.end());
    const std::vector<uint8_t> database = nrtools::DecipherGameDbImage(
        std::vector<uint8_t>(mSaveImage.begin() + 32, mSaveImage.begin() + 32 + SQLDatabase::Get()->GetImageSize() + 16),
        SQLDatabase::GetIvMask());
    const std::string saved(database.begin(), database.end());
    ASSERT_NE(saved.find("SQLite format 3"), std::string::npos) << "the save block holds the game database";
    EXPECT_EQ(saved.find(kOarPassword), std::string::npos) << "the password is not in the save image";
    EXPECT_EQ(saved.find(kOarEmail), std::string::npos) << "nor the typed address";
    EXPECT_EQ(std::string(file.begin(), file.end()).find(kOarPassword), std::string::npos);
    EXPECT_EQ(gOarClientLog.find(kOarPassword), std::string::npos) << "the client's log";
    EXPECT_EQ(mServiceLog.find(kOarPassword), std::string::npos) << "the service's log";
    mReader.reset();
    mService->Stop();
    EXPECT_EQ(OarFileBytes(mDb).find(kOarPassword), std::string::npos) << "the service's database";
}

} // namespace
