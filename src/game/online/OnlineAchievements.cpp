/*
 * Keeps the achievement rows of the game database in step with the online client, one pass at a
 * time. RequestSync opens a pass, which hands names to the client behind gOaClient and stays open
 * until OnStatusRetrieved or OnAwarded brings the answer. EndPass closes it and starts the further
 * pass that was asked for meanwhile. The rows are the shared state: earning raises one to 1, the
 * client's answers raise it to 2, and no statement here lowers one. Around a save and a load, the
 * client's offline cache travels through a blob row of the same database.
 */
#include "game/online/OnlineAchievements.h"

#include "game/core/string/bStringHash.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineStats.h"
#include "game/online/OnlineVornClient.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "packages/vorn/achievements/AchievementManager.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The position in this array is the AchKey, from 0 for the first name to 49 for ACH_ONLINE_WON_25.
// Reordering the names would attach the rows of existing saves to other achievements. An entry
// left out would leave a null at the end, which the strcmp in FindAchievementIndex can't take.
const char* const kOaNames[kAchievementCount] = {
    "ACH_Qv_NATION", "ACH_COMMUNITY_DAY", "ACH_WON_ONLINE", "ACH_WON_8_ONLINE", "ACH_VIRUS_COPSNROBBERS",
    "ACH_WON_COPSNROBBERS", "ACH_FIRST_CAR", "ACH_CUST_FIRST_CAR", "ACH_TAKEDOWN1", "ACH_TAKEDOWN2",
    "ACH_TAKEDOWN3", "ACH_TAKEDOWN4", "ACH_TAKEDOWN5", "ACH_BOSS1", "ACH_BOSS2", "ACH_BOSS3", "ACH_BOSS4",
    "ACH_BOSS5", "ACH_ALL_HOT_CAR", "ACH_PHOTO", "ACH_ELITE1", "ACH_ELITE2", "ACH_ELITE3", "ACH_ELITE4",
    "ACH_ELITE5", "ACH_ELITE6", "ACH_ELITE7", "ACH_ELITE8", "ACH_PROSHOP1", "ACH_TUNINGSHOP", "ACH_ALL_HIGHWAY",
    "ACH_PURSUIT_HELI", "ACH_PURSUIT_DESTROY", "ACH_PURSUIT_ROADBLOCK", "ACH_PURSUIT_50", "ACH_FIFTH_CAR",
    "ACH_CITY_B", "ACH_CITY_C", "ACH_CAREER_DONE", "ACH_CAREER_DONE100", "ACH_ALL_GOONS",
    "ACH_PURSUIT_ROADBLOCK_TOTAL", "ACH_PURSUIT_CTS", "ACH_PURSUIT_SPIKE", "ACH_PURSUIT_5",
    "ACH_PURSUIT_DESTROY100", "ACH_ONLINE_119", "ACH_DOMINATE_25", "ACH_PURSUIT_SPIKE_TOTAL", "ACH_ONLINE_WON_25"};

AchievementDefinitionEntry gOaDefinitions[kAchievementCount] = {};
bool gOaBuilt = false;
// Lives in memory only: it is 0 until a logged-in retrieve pass reckons it from the rows, and
// OnStatusRetrieved and OnAwarded raise it from there.
int32_t gOaAwarded = 0;
AchievementManager* gOaManager = nullptr;
sqlite3* gOaDatabase = nullptr;

sqlite3* OaConnection()
{
    if (gOaDatabase != nullptr)
        return gOaDatabase;
    // Looked up on each call, so a connection set through SetAchievementDatabase, or a change of
    // the game's own, takes effect at the next statement.
    return SQLDatabase::Get() != nullptr ? SQLDatabase::Get()->GetConnection() : nullptr;
}

// "UPDATE Achievement SET State = %d WHERE AchKey = %d AND State < %d"
void OaRaiseState(int state, int key)
{
    sqlite3* db = OaConnection();
    if (db == nullptr || key < 0 || key >= kAchievementCount)
        return;
    // The state goes in twice, as the new value and as the limit. Raising to 1 therefore leaves a
    // row at 2 alone, while raising to 2 takes rows at 0 and at 1.
    SqlQuery(db).Exec(60, {SqlArg(state), SqlArg(key), SqlArg(state)});
}

// The AchKeys of a query's rows (template `queryId` with one state argument).
std::vector<int> OaKeys(int queryId, int state)
{
    // No database and a failed prepare give an empty list, the same as no rows. Both passes end on
    // an empty list.
    std::vector<int> keys;
    sqlite3* db = OaConnection();
    if (db == nullptr)
        return keys;
    SqlQuery query(db);
    if (!query.Prepare(queryId, db, {SqlArg(state)}))
        return keys;
    // At most one row per achievement is taken (the table is keyed by AchKey).
    while (keys.size() < size_t(kAchievementCount) * 4 && query.Step() == SQLITE_ROW) {
        // A key outside 0 to 49 is dropped here because OaNamesOf and OnStatusRetrieved index
        // kOaNames without a check.
        const int key = query.GetInt(0);
        if (key >= 0 && key < kAchievementCount)
            keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> OaNamesOf(const std::vector<int>& keys)
{
    std::vector<std::string> names;
    for (int key : keys)
        names.emplace_back(kOaNames[key]);
    return names;
}

// The totals-based achievements: AchKey, the UserData name and the value to exceed.
struct OaCatchUp {
    int key;
    const char* source;
    // The bound itself does not qualify, since the statement compares with greater-than: 49 awards
    // at the 50th, 4 at the 5th.
    int bound;
};
// Keys 34 and 44 read the same total. A save with 50 pursuits escaped raises both in one pass, one
// with 5 raises only 44.
const OaCatchUp kOaCatchUps[5] = {{34, "NUM_PURSUITS_ESCAPED", 49},
                                  {41, "NUM_ROADBLOCKS_DODGED_TOTAL", 49},
                                  {44, "NUM_PURSUITS_ESCAPED", 4},
                                  {45, "NUM_COPS_DISABLED_TOTAL", 99},
                                  {48, "NUM_SPIKE_STRIPS_DODGED_TOTAL", 11}};
// Only a row at state 0 changes, so running this in every award pass does not pull a confirmed
// achievement back to 1. A total without a UserData row fails the EXISTS and awards nothing. The
// parameters are bound in the order key, hashed source name, bound.
const char* const kOaCatchUpStatement =
    "UPDATE Achievement Set State = 1 WHERE State = 0 AND AchKey = ? AND EXISTS( SELECT UserData.UDKey FROM "
    "UserData WHERE UserData.UDKey=? AND UserData.UDValue>?)";

// ---- the client's achievement manager ----

Vorn::AchievementManager* OaVornManager()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::AchievementManagerImpl*>(
                                hub->GetManager(Vorn::ServiceHubImpl::kAchievementManager))
                          : nullptr;
}

// Turns the client manager's callbacks into the two answers AchievementManager waits for. The
// receiver is looked up when the callback arrives, so an answer that comes after Destroy is
// dropped.
class VornAchievementClient final : public IOnlineAchievementClient, public Vorn::AchievementManagerListener {
public:
    bool RequestStatus(const std::vector<std::string>& names) override
    {
        // Listening comes before the request, so that this object is registered by the time the
        // answer is sent.
        Vorn::AchievementManager* manager = Listen();
        if (manager == nullptr)
            return false;
        std::vector<const char*> list;
        // The pointers refer to the strings in names and hold only as long as the caller keeps
        // that vector unchanged.
        for (const std::string& n : names)
            list.push_back(n.c_str());
        const Vorn::Owner me(OnlineIdentityUserId(), Vorn::Owner::kTypeUser);
        manager->RequestOwnerAchievements(&me, 1, list.data(), int(list.size()));
        return true;
    }
    bool IsAwarded(const char* name) override
    {
        // Reads the list the client holds at this moment. A missing manager, a missing list or an
        // unlisted name all count as not held, so the achievement stays a candidate for awarding.
        Vorn::AchievementManager* manager = OaVornManager();
        Vorn::AchievementList* list = manager != nullptr ? manager->GetOwnerAchievements() : nullptr;
        const int count = list != nullptr ? list->Count() : 0;
        for (int i = 0; i < count; ++i) {
            Vorn::Achievement* a = list->GetAt(i);
            if (a != nullptr && std::strcmp(a->GetName(), name) == 0)
                return a->IsEarned();
        }
        return false;
    }
    bool Award(bool forLocalUser, const std::vector<std::string>& names) override
    {
        Vorn::AchievementManager* manager = Listen();
        if (manager == nullptr)
            return false;
        std::vector<const char*> list;
        for (const std::string& n : names)
            list.push_back(n.c_str());
        const Vorn::Owner me(OnlineIdentityUserId(), Vorn::Owner::kTypeUser);
        // Set before the call because an offline award may be answered inside it, and
        // OnAchievementsAwarded reads this flag to tell a server award from a queued one.
        mAwardOnline = forLocalUser;
        // A null owner is the offline form, which queues the names in the client.
        manager->AwardAchievements(forLocalUser ? &me : nullptr, list.data(), int(list.size()));
        return true;
    }

    int CacheSize() override
    {
        Vorn::AchievementManager* manager = OaVornManager();
        // The 0 without a manager makes BeforeSave and AfterLoad skip the blob altogether.
        return manager != nullptr ? manager->GetMaxOfflineProgressSize() : 0;
    }
    void SaveCache(char* buffer, int size) override
    {
        if (Vorn::AchievementManager* manager = OaVornManager())
            manager->SaveOfflineProgress(buffer, size);
    }
    void RestoreCache(char* bytes, int size) override
    {
        if (Vorn::AchievementManager* manager = OaVornManager())
            manager->LoadOfflineProgress(bytes, size);
    }

    void OnGroupAdvanced(Vorn::AchievementGroupProgress*, int32_t) override {}
    void OnGroupRegressed(Vorn::AchievementGroupProgress*, int32_t) override {}
    void OnGroupProgressHistoriesLoaded(Vorn::AchievementGroupProgress*, int32_t) override {}
    void OnAchievementHistoriesLoaded(Vorn::Achievement*, int32_t) override {}
    void OnAchievementAwarded(Vorn::Achievement*, int32_t) override {}
    void OnAchievementUnset(Vorn::Achievement*, int32_t) override {}
    void OnGroupHistoriesLoaded(Vorn::AchievementGroup*, int32_t) override {}
    void OnOwnerAchievementsLoaded(int32_t error) override
    {
        if (AchievementManager* m = GetAchievementManager())
            m->OnStatusRetrieved(error != 0);
    }
    void OnOwnerGroupProgressLoaded(int32_t) override {}
    void OnAchievementsAwarded(Vorn::AchievementList* list, int32_t error, Vorn::AchievementErrorMap*) override
    {
        AchievementManager* m = GetAchievementManager();
        if (m == nullptr)
            return;
        std::vector<std::string> names;
        // Queued offline, nothing is on the server yet: the achievements stay earned here and go
        // with the next online pass.
        const int count = list != nullptr && mAwardOnline ? list->Count() : 0;
        for (int i = 0; i < count; ++i)
            if (Vorn::Achievement* a = list->GetAt(i))
                names.emplace_back(a->GetName());
        // Called for a queued award too, with no names. That raises no row but still ends the
        // pass, which would otherwise stay open and turn every later request into a pending one.
        m->OnAwarded(names, error != 0);
    }
    void OnAchievementsUnset(Vorn::AchievementList*, int32_t, Vorn::AchievementErrorMap*) override {}
    void OnGroupsAdvanced(Vorn::AchievementGroupProgressList*, int32_t, Vorn::AchievementErrorMap*) override {}
    void OnGroupsRegressed(Vorn::AchievementGroupProgressList*, int32_t, Vorn::AchievementErrorMap*) override {}

private:
    // The current client manager, with this listening to it.
    Vorn::AchievementManager* Listen()
    {
        Vorn::AchievementManager* manager = OaVornManager();
        // The pointer comparison registers this object once per manager, however many passes run,
        // and again when the hub hands out a different manager.
        if (manager != nullptr && manager != mListened) {
            manager->AddListener(this);
            mListened = manager;
        }
        return manager;
    }
public:
    void Forget()
    {
        // The remembered manager is touched only while the hub still returns the same one. A
        // pointer to an earlier manager may be dangling, so it is just dropped.
        if (mListened != nullptr && mListened == OaVornManager())
            mListened->RemoveListener(this);
        mListened = nullptr;
    }

private:
    Vorn::AchievementManager* mListened = nullptr;
    bool mAwardOnline = false;
};

VornAchievementClient gOaVornClient;
// Not null at any time, since the setter puts the default client in place of null. The passes call
// through it without a check.
IOnlineAchievementClient* gOaClient = &gOaVornClient;

} // namespace

void SetOnlineAchievementClient(IOnlineAchievementClient* client) { gOaClient = client != nullptr ? client : &gOaVornClient; }
void OnlineAchievementClientStopped() { gOaVornClient.Forget(); }
void SetAchievementDatabase(sqlite3* connection) { gOaDatabase = connection; }

void BuildAchievementDefinitions()
{
    for (int i = 0; i < kAchievementCount; ++i) {
        AchievementDefinitionEntry& d = gOaDefinitions[i];
        // The name field takes 31 characters and the terminator; the longest name in the table,
        // ACH_PURSUIT_ROADBLOCK_TOTAL, has 27.
        std::snprintf(d.name, sizeof d.name, "%s", kOaNames[i]);
        std::snprintf(d.category, sizeof d.category, "%s", "default");
        d.reserved = 0;
    }
    gOaBuilt = true;
}

const AchievementDefinitionEntry* GetAchievementDefinition(int index)
{
    if (!gOaBuilt)
        BuildAchievementDefinitions();
    return index >= 0 && index < kAchievementCount ? &gOaDefinitions[index] : nullptr;
}

int FindAchievementIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    // Searches the static names and not the definition table, so it works before the definitions
    // are built.
    for (int i = 0; i < kAchievementCount; ++i)
        if (std::strcmp(kOaNames[i], name) == 0)
            return i;
    return -1;
}

int32_t GetAwardedAchievementCount() { return gOaAwarded; }

// Writes only the row. The client hears of it in the next award pass, which a caller has to start
// with RequestSync or a save.
void MarkAchievementEarned(int index) { OaRaiseState(1, index); }

// ---- the manager ----

AchievementManager* AchievementManager::Create()
{
    if (gOaManager == nullptr)
        gOaManager = new AchievementManager();
    return gOaManager;
}

void AchievementManager::Destroy()
{
    delete gOaManager;
    gOaManager = nullptr;
    gOaAwarded = 0;
}

AchievementManager* GetAchievementManager() { return gOaManager; }

void AchievementManager::AwardByName(const char* name)
{
    const int index = FindAchievementIndex(name);
    if (index >= 0)
        MarkAchievementEarned(index);
}

void AchievementManager::BeforeSave()
{
    // The sync runs before the cache is copied. An offline award pass queues its names in the
    // client, and a cache copied earlier would go into the save without them.
    RequestSync();
    const int size = gOaClient->CacheSize();
    if (size <= 0)
        return;
    std::vector<char> buffer(size_t(size), '\0');
    gOaClient->SaveCache(buffer.data(), size);
    SqlQuery::UpdateBlob("Blobs", "BlobID", "Blob", kCacheBlobId, buffer.data(), size, OaConnection());
}

void AchievementManager::AfterLoad()
{
    // The loaded rows may predate awards the server took since (or never have seen the ones it
    // holds): the next pass asks the server again before it awards, so nothing it holds is awarded
    // twice and nothing it holds stays unearned here.
    mMode = 0;
    if (IsOnlineLoggedIn())
        return; // the server is the source
    const int size = gOaClient->CacheSize();
    if (size <= 0)
        return;
    std::vector<char> buffer(size_t(size), '\0');
    int read = 0;
    // A stored blob longer than the client's cache is refused whole, never cut or overrun.
    if (SqlQuery::SelectBlob("Blobs", "BlobID", "Blob", kCacheBlobId, buffer.data(), size, &read, OaConnection()) !=
        SQLITE_OK)
        return;
    // An empty blob leaves the client's present cache as it is.
    if (read > 0)
        gOaClient->RestoreCache(buffer.data(), read);
}

void AchievementManager::RequestSync()
{
    if (mRunning) {
        // A flag and not a count: three requests during one pass lead to a single further pass.
        mPending = true;
        return;
    }
    // Set before the pass starts, because an answer may come inside the call and both answer
    // methods ignore one that arrives with no pass running.
    mRunning = true;
    RunPass();
}

void AchievementManager::RunPass()
{
    if (mMode == 1)
        AwardPass();
    else
        RetrievePass();
}

void AchievementManager::EndPass()
{
    mKept.clear();
    // Both flags are cleared before the new request. With mRunning still set, RequestSync would
    // only mark itself pending again; with mPending still set, each pass would start another
    // without end.
    mRunning = false;
    if (mPending) {
        mPending = false;
        RequestSync();
    }
}

void AchievementManager::RetrievePass()
{
    if (!IsOnlineLoggedIn()) {
        // Offline there is nobody to ask, so the pass awards straight away. mMode stays 0, and the
        // first pass after a login still retrieves.
        AwardPass();
        return;
    }
    // Stored before the request, since the answer walks this list.
    mKept = OaKeys(59, 2);
    // The kept keys are those not yet confirmed, so 47 of them mean that 3 of the 50 are held by
    // the server.
    gOaAwarded = kAchievementCount - int32_t(mKept.size());
    if (mKept.empty() || !gOaClient->RequestStatus(OaNamesOf(mKept))) {
        EndPass();
        return;
    }
}

void AchievementManager::OnStatusRetrieved(bool error)
{
    if (!mRunning)
        return;
    // The mode stays 0 after an error: nothing is awarded in this pass and the next one asks
    // again.
    if (error) {
        EndPass();
        return;
    }
    for (int key : mKept)
        if (gOaClient->IsAwarded(kOaNames[key])) {
            OaRaiseState(2, key);
            gOaAwarded = std::min<int32_t>(gOaAwarded + 1, kAchievementCount);
        }
    mKept.clear();
    // Set before AwardPass, which may be answered with an error inside the call. Setting it
    // afterwards would overwrite the 0 that OnAwarded puts there to force a retrieve.
    mMode = 1;
    AwardPass();
}

void AchievementManager::AwardPass()
{
    // The catch-ups run ahead of the query below, so the rows they raise to 1 are awarded in this
    // same pass.
    if (sqlite3* db = OaConnection()) {
        SqlQuery statement(db);
        for (const OaCatchUp& c : kOaCatchUps)
            statement.Exec(kQueryStatement,
                           {SqlArg(kOaCatchUpStatement), SqlArg(c.key), SqlArg(bStringHash(c.source)), SqlArg(c.bound)});
    }
    const std::vector<int> earned = OaKeys(58, 1);
    if (earned.empty()) {
        EndPass();
        return;
    }
    // Read once, so that the announcement and the kind of award agree even if the login changes in
    // between.
    const bool online = IsOnlineLoggedIn();
    if (online) {
        char text[128];
        OnlineFrontEndHooks::Get().FormatLocalized(text, sizeof text, kAwardChyronKey, 0);
        OnlineFrontEndHooks::Get().PostChyron(text, kAwardChyronKind);
    }
    // The answer may come inside the call (queued offline): nothing follows it.
    if (!gOaClient->Award(online, OaNamesOf(earned)))
        EndPass();
}

void AchievementManager::OnAwarded(const std::vector<std::string>& awarded, bool error)
{
    if (!mRunning)
        return;
    // A failed award (a logout cancelled it, say) may still have reached the server: the next pass
    // asks the server what it holds before it awards again.
    if (error)
        mMode = 0;
    if (!error) {
        // Limits the addition so the total stops at 50: with 48 counted and three names returned,
        // count is 2.
        const int32_t count = std::min<int32_t>(int32_t(awarded.size()), kAchievementCount - gOaAwarded);
        gOaAwarded += std::max<int32_t>(count, 0);
        if (count > 0) {
            // The stat receives the running total, not the number gained by this answer.
            RVarStatsBuffer::Add(GetStatDefinitionKey(kAchievementsStat), float(gOaAwarded), nullptr, 1, 0, 1,
                                 GetStatCategoryFlag(kAchievementsStat), "%s", "");
            RVarStatsBuffer::Flush(nullptr);
        }
        for (int32_t i = 0; i < count; ++i) {
            const int index = FindAchievementIndex(awarded[size_t(i)].c_str());
            if (index < 0)
                continue;
            OaRaiseState(2, index);
            SendTelemetryEvent(4, 8, "%u~", unsigned(index));
        }
    }
    // Comes after the rows are raised to 2. It may start the pending pass at once, and rows still
    // at 1 would be awarded a second time.
    EndPass();
}
