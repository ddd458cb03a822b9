/*
 * Moves statistics between the game and the ranking service in three ways. Updates gather in the
 * gameplay's pending list through RVarStatsBuffer; a flushed list reaches the installed sender,
 * which encodes it and holds each completion until the answer comes. RVarRetriever goes the other
 * way: owner count, Init, keys, Request, then values read once the listener has heard.
 * OnlineStatsSync joins the database to the first path, copying improved profile values, posting
 * the dirty rows and clearing them when the post succeeds. Both directions meet in the key text,
 * which is compared as a string, so writer and reader must format it alike.
 */
#include "game/online/OnlineStats.h"
#include "game/online/OnlineHub.h"

#include "game/core/string/bStringHash.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/ConnectionSys.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineVornClient.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/rankings/RankingService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

Vorn::RankingService* OsRanking() { return OnlineHubService<Vorn::RankingService>(Vorn::ServiceHubImpl::kRankingSlot); }

Vorn::TransactorImpl* OsRankingTransactor()
{
    Vorn::RankingService* ranking = OsRanking();
    return ranking != nullptr ? ranking->GetTransactor() : nullptr;
}

void OsCopyText(char* out, size_t size, const char* text) { OnlineCopyText(out, size, text); }

// ---- the sender of flushed updates ----

class OnlineStatSender final : public GPlayerStatServices {
public:
    uint64_t SignedInUserId() override { return uint64_t(OnlineIdentityUserId()); }
    void RequestAchievementSync() override
    {
        if (AchievementManager* achievements = GetAchievementManager())
            achievements->RequestSync();
    }

    // Turns each set into one owner with exactly one update and sends them as a single
    // transaction. With no transactor `done` hears an error at once; an empty list hears success
    // at once, and nothing is sent.
    void SendStatSets(const std::vector<GOwnerStatUpdateSet>& sets, int timeoutMs,
                      std::function<void(bool error)> done) override
    {
        Vorn::RankingService* ranking = OsRanking();
        Vorn::TransactorImpl* transactor = ranking != nullptr ? ranking->GetTransactor() : nullptr;
        if (transactor == nullptr || sets.empty()) {
            if (done)
                done(transactor == nullptr);
            return;
        }
        // Both vectors get their final size before the loop, because each owner keeps a pointer
        // into `updates`; growing that vector later would leave those pointers dangling.
        std::vector<Vorn::SingleStatUpdate> updates(sets.size());
        std::vector<Vorn::OwnerStatUpdateSet> owners(sets.size());
        for (size_t i = 0; i < sets.size(); ++i) {
            const GOwnerStatUpdateSet& s = sets[i];
            updates[i].updateType = s.update.operation;
            updates[i].periods = uint32_t(s.update.category);
            updates[i].key = s.update.name;
            updates[i].value = s.update.value;
            updates[i].text = s.update.text;
            owners[i].owner = Vorn::Owner(int64_t(s.owner.id), s.owner.type);
            owners[i].updateCount = 1;
            owners[i].updates = &updates[i];
        }
        Vorn::FieldPacket packet;
        ranking->EncodeUpdateStats(packet, owners.data(), int(owners.size()));
        // The serial travels as the transaction's user data and is the key by which OnReply finds
        // the callback. The entry goes into the map before Nonblock, so an answer delivered within
        // that call would still find it.
        const uint32_t serial = ++mSerial;
        mPending[serial] = std::move(done);
        transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<OnlineStatSender, &OnlineStatSender::OnReply>(this),
                             reinterpret_cast<void*>(uintptr_t(serial)), uint32_t(timeoutMs));
    }

    // An unknown serial is ignored. That covers an answer arriving after FailPending has emptied
    // the map, so a completion is not told twice.
    void OnReply(Vorn::FieldPacket* reply, void* data, int)
    {
        auto it = mPending.find(uint32_t(reinterpret_cast<uintptr_t>(data)));
        if (it == mPending.end())
            return;
        // The entry leaves the map before the callback runs; a callback that sends again or fails
        // the pending sends then changes a map that no iterator here still points into.
        std::function<void(bool)> done = std::move(it->second);
        mPending.erase(it);
        // No reply at all counts as a failure, the same as a reply that carries an error.
        if (done)
            done(reply == nullptr || reply->Error() != 0);
    }

    void FailPending()
    {
        // The map is swapped out first, so a completion that sends new updates adds them to the
        // fresh mPending. Those are not failed by this pass and do not disturb the loop.
        std::map<uint32_t, std::function<void(bool)>> pending;
        pending.swap(mPending);
        for (auto& [serial, done] : pending)
            if (done)
                done(true);
    }

private:
    uint32_t mSerial = 0;
    // Completions still waiting for an answer, by serial. An entry leaves through OnReply or
    // FailPending, whichever comes first.
    std::map<uint32_t, std::function<void(bool)>> mPending;
};

OnlineStatSender gOnlineStatSender;

} // namespace

void InstallOnlineStatSender() { GPlayerStatServices::Install(&gOnlineStatSender); }
void RemoveOnlineStatSender()
{
    // Another sender installed in the meantime stays in place; only this one is taken out.
    if (&GPlayerStatServices::Get() == &gOnlineStatSender)
        GPlayerStatServices::Install(nullptr);
}
void FailPendingStatSends() { gOnlineStatSender.FailPending(); }

// ---- key texts ----

void FormatStatKeyText(char (&out)[kOnlineStatKeyTextSize], uint32_t key, const char* suffixFormat, ...)
{
    // Two passes: the first puts the key in front of the suffix format, the second fills in the
    // suffix's arguments. The hex digits and the underscore hold no percent sign, so the second
    // pass sees just the suffix's conversions. Key 0x1A with "%X" and 255 becomes "0000001A_%X",
    // then "0000001A_FF". The key part takes 9 characters, which leaves 22 for the suffix before
    // the text is cut.
    char format[kOnlineStatKeyTextSize];
    std::snprintf(format, sizeof format, "%08X_%s", key, suffixFormat != nullptr ? suffixFormat : "");
    va_list args;
    va_start(args, suffixFormat);
    std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
}

void StatKeyText(char (&out)[kOnlineStatKeyTextSize], int index) { FormatStatKeyText(out, GetAnyStatKey(index), "%s", ""); }

void StatKeyTextWithSuffix(char (&out)[kOnlineStatKeyTextSize], int index, uint32_t suffixArgument)
{
    FormatStatKeyText(out, GetAnyStatKey(index), "%X", suffixArgument);
}

float StatDefaultValue(int index) { return GetStatDefinitionFloat(index); }

// ---- the update buffer ----

void RVarStatsBuffer::Add(uint32_t key, float value, const char* text, int periodFlag, uint64_t ownerId,
                          int32_t ownerType, int32_t updateType, const char* suffixFormat, ...)
{
    GOnlineStatUpdate update;
    char format[kOnlineStatKeyTextSize];
    // The same two passes as in FormatStatKeyText, written out again because a variadic function
    // cannot hand its own arguments on to another one that takes an ellipsis. A change to the key
    // layout has to be made in both places, or the retriever no longer finds what was posted.
    std::snprintf(format, sizeof format, "%08X_%s", key, suffixFormat != nullptr ? suffixFormat : "");
    va_list args;
    va_start(args, suffixFormat);
    std::vsnprintf(update.name, sizeof update.name, format, args);
    va_end(args);
    update.value = value;
    OsCopyText(update.text, sizeof update.text, text);
    update.category = periodFlag == 1 ? 23 : 1;
    update.ownerId = ownerId;
    update.ownerType = ownerType;
    update.operation = updateType;
    GOnlineStats::Get().Queue(update);
}

void RVarStatsBuffer::AddStatWithSuffix(int index, uint32_t suffixArgument, int periodFlag, float value,
                                        const char* text, uint32_t ownerIdLow, uint32_t ownerIdHigh, int32_t ownerType)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    const uint64_t owner = (uint64_t(ownerIdHigh) << 32) | ownerIdLow;
    Add(GetAnyStatKey(index), value, text, periodFlag, owner, ownerType, GetStatCategoryFlag(index), "%X",
        suffixArgument);
}

void RVarStatsBuffer::Flush(void (*completion)(int ok)) { FlushOnlineStats(completion); }
int RVarStatsBuffer::Count() { return int(GOnlineStats::Get().Pending().size()); }

// ---- the retriever ----

RVarRetriever::~RVarRetriever() { Cancel(); }

// Clamped to 1 to 100: 0 becomes 1 and 250 becomes 100. The owner table itself is sized in Init,
// so a count set afterwards has no effect on it until the next Init.
void RVarRetriever::SetOwnerCount(int count) { mOwnerCount = count < 1 ? 1 : (count > kMaxOwners ? kMaxOwners : count); }

void RVarRetriever::Init(int keyCapacity, IRVarRetrieveListener* listener, uint32_t period, const uint64_t* ownerIds,
                         int32_t ownerType)
{
    // An open request is withdrawn first, so its answer is not written into the new owner and key
    // tables.
    Cancel();
    mKeyCapacity = keyCapacity < 0 ? 0 : (keyCapacity > kMaxKeys ? kMaxKeys : keyCapacity);
    mListener = listener;
    mPeriod = period;
    mOwnerType = ownerType;
    mOwners.assign(size_t(mOwnerCount), OwnerData());
    // Every owner gets one result per key slot, and result k belongs to key k. FindKey's index can
    // therefore be used on any owner's results.
    for (int i = 0; i < mOwnerCount; ++i) {
        mOwners[size_t(i)].id = ownerIds != nullptr ? ownerIds[i] : 0;
        mOwners[size_t(i)].results.assign(size_t(mKeyCapacity), Result());
    }
    // One flat block of fixed 32-byte slots: key 3 starts at byte 96. It keeps its size until the
    // next Init or Destroy, so pointers into it hold while a request is encoded.
    mKeys.assign(size_t(mKeyCapacity) * kOnlineStatKeyTextSize, '\0');
    mLastKey = -1;
    mRetrievedKey = -1;
    mComplete = false;
}

// Adding to a finished retriever drops the old keys and all results before anything else, even
// when the new text is null and the call then returns false. After Destroy the capacity is 0, so
// every key is refused until Init runs again.
bool RVarRetriever::SetKeyText(const char* keyText)
{
    if (mComplete) {
        // A new key list.
        mLastKey = -1;
        mRetrievedKey = -1;
        mComplete = false;
        for (OwnerData& owner : mOwners)
            owner.results.assign(size_t(mKeyCapacity), Result());
    }
    // mLastKey is the index of the last key, -1 when there is none. With a capacity of 2, keys are
    // accepted at -1 and 0 and refused at 1.
    if (keyText == nullptr || mLastKey + 1 >= mKeyCapacity)
        return false;
    ++mLastKey;
    OsCopyText(&mKeys[size_t(mLastKey) * kOnlineStatKeyTextSize], kOnlineStatKeyTextSize, keyText);
    return true;
}

bool RVarRetriever::SetKey(int index)
{
    char key[kOnlineStatKeyTextSize];
    StatKeyText(key, index);
    return SetKeyText(key);
}

bool RVarRetriever::SetKeyWithSuffix(int index, uint32_t suffixArgument)
{
    char key[kOnlineStatKeyTextSize];
    StatKeyTextWithSuffix(key, index, suffixArgument);
    return SetKeyText(key);
}

// Exact comparison, first match wins. A key added twice uses two slots, but answers and lookups
// both go to the first.
int RVarRetriever::FindKey(const char* keyText) const
{
    for (int k = 0; k <= mLastKey; ++k)
        if (std::strcmp(&mKeys[size_t(k) * kOnlineStatKeyTextSize], keyText) == 0)
            return k;
    return -1;
}

float RVarRetriever::GetValueOfKey(int ownerIndex, const char* keyText, float otherwise) const
{
    if (ownerIndex < 0 || ownerIndex >= int(mOwners.size()) || keyText == nullptr)
        return otherwise;
    const int k = FindKey(keyText);
    if (k < 0)
        return otherwise;
    // In range because k is at most mLastKey, which stays below the key capacity that sized the
    // results. A key the service did not answer gives the caller's fallback, so a returned 0 is
    // either a real 0 or the default.
    const Result& r = mOwners[size_t(ownerIndex)].results[size_t(k)];
    return r.answered ? r.value : otherwise;
}

float RVarRetriever::GetValue(int ownerIndex, int index) const
{
    char key[kOnlineStatKeyTextSize];
    StatKeyText(key, index);
    return GetValueOfKey(ownerIndex, key, StatDefaultValue(index));
}

float RVarRetriever::GetValueWithSuffix(int ownerIndex, int index, uint32_t suffixArgument) const
{
    char key[kOnlineStatKeyTextSize];
    StatKeyTextWithSuffix(key, index, suffixArgument);
    return GetValueOfKey(ownerIndex, key, StatDefaultValue(index));
}

// The text belongs to the retriever: the pointer must not be used after Init, Destroy or the
// destructor, and a later answer overwrites what it points to.
const char* RVarRetriever::GetText(int ownerIndex, int index) const
{
    char key[kOnlineStatKeyTextSize];
    StatKeyText(key, index);
    if (ownerIndex < 0 || ownerIndex >= int(mOwners.size()))
        return "";
    const int k = FindKey(key);
    return k >= 0 ? mOwners[size_t(ownerIndex)].results[size_t(k)].text : "";
}

void RVarRetriever::Fail()
{
    if (mListener != nullptr)
        mListener->OnRetrieveFailed();
}

// The refusals for missing keys, login, transactor or owners come before Cancel, so a call turned
// down there leaves an earlier request running. Once past them the earlier request is withdrawn
// and replaced. Results from an earlier answer stay readable until a new one overwrites them.
void RVarRetriever::Request()
{
    if (mLastKey < 0) {
        Fail();
        return;
    }
    if (!IsOnlineLoggedIn() && !mAllowOffline) {
        Fail();
        return;
    }
    Vorn::RankingService* ranking = OsRanking();
    Vorn::TransactorImpl* transactor = ranking != nullptr ? ranking->GetTransactor() : nullptr;
    if (transactor == nullptr || mOwners.empty()) {
        Fail();
        return;
    }
    Cancel();
    // The real id has to be stored in the table, because OnReply matches the answer's owners
    // against it by id.
    if (mOwners[0].id == 0)
        mOwners[0].id = uint64_t(OnlineIdentityUserId());
    std::vector<Vorn::Owner> owners;
    for (const OwnerData& o : mOwners)
        owners.emplace_back(int64_t(o.id), mOwnerType);
    std::vector<const char*> keys;
    for (int k = 0; k <= mLastKey; ++k)
        keys.push_back(&mKeys[size_t(k) * kOnlineStatKeyTextSize]);
    // The size argument grows with keys times owners: 10 keys for 3 owners give 7680.
    Vorn::FieldPacket packet(uint32_t(keys.size() * owners.size() * 256));
    ranking->EncodeGetStatsForOwners(packet, owners.data(), int(owners.size()), keys.data(), int(keys.size()),
                                     mPeriod);
    if (packet.HasError()) {
        Fail();
        return;
    }
    mComplete = false;
    // Set before Nonblock, because an answer arriving within that call clears it again. The line
    // after the call then sees false and leaves mTid at 0 instead of recording a finished
    // transaction.
    mPending = true;
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<RVarRetriever, &RVarRetriever::OnReply>(this), this,
                         kOnlineRequestTimeoutMs);
    mTid = mPending ? transactor->LastTid() : 0;
}

// The state is reset before the transactor is asked, and OnReply drops the cancelled error, so the
// listener hears nothing. The destructor depends on this call to withdraw the callback bound to
// this object.
void RVarRetriever::Cancel()
{
    if (!mPending)
        return;
    mPending = false;
    mTid = 0;
    if (Vorn::TransactorImpl* transactor = OsRankingTransactor())
        transactor->CancelForObject(this);
}

// The owner count, listener, period and offline permission survive, so a later Init can reuse the
// count without another SetOwnerCount.
void RVarRetriever::Destroy()
{
    Cancel();
    mOwners.clear();
    mKeys.clear();
    mKeyCapacity = 0;
    mLastKey = -1;
    mRetrievedKey = -1;
    mComplete = false;
}

void RVarRetriever::OnReply(Vorn::FieldPacket* reply, void*, int)
{
    // A missing reply becomes -1, an ordinary failure that the listener hears about, unlike the
    // cancelled code.
    const int32_t error = reply != nullptr ? reply->Error() : -1;
    if (error == kOnlineRequestCancelled)
        return;
    mPending = false;
    mTid = 0;
    if (error != 0) {
        Fail();
        return;
    }
    Vorn::OwnerStatsReader reader(*reply);
    for (int o = 0; o < reader.OwnerCount(); ++o) {
        Vorn::Owner owner;
        if (!reader.GetOwner(o, owner))
            continue;
        // The answer may list its owners in another order than the request, so each one is matched
        // by id. If the same id was asked for twice, the first entry receives the values.
        int index = -1;
        for (size_t i = 0; i < mOwners.size(); ++i)
            if (mOwners[i].id == uint64_t(owner.id)) {
                index = int(i);
                break;
            }
        // An owner that was not asked for is skipped: the answer still completes.
        if (index < 0)
            continue;
        for (int s = 0; s < reader.StatCount(); ++s) {
            Vorn::StatValue stat;
            if (!reader.GetStat(o, s, stat))
                continue;
            const int k = FindKey(stat.key);
            if (k < 0)
                continue;
            Result& r = mOwners[size_t(index)].results[size_t(k)];
            r.value = stat.value;
            OsCopyText(r.text, sizeof r.text, stat.text);
            r.answered = true;
        }
    }
    // Complete means that the answer was read, not that every key had a value. The flags are set
    // before the listener runs, so it can read the values or begin a new key list straight away.
    mRetrievedKey = mLastKey;
    mComplete = true;
    // The listener may destroy this retriever: nothing follows the call.
    if (mListener != nullptr)
        mListener->OnRetrieved();
}

// ---- the save-time synchronisation ----

namespace {

// The flush completion is a plain function without a context argument, so OnFlushed reaches the
// running sync through this pointer.
OnlineStatsSync* gOnlineStatsSync = nullptr;

constexpr int kOsTestStat = 35;
constexpr int kOsHighestCareerCash = 36;
constexpr int kOsShortestPursuit = 41;
constexpr int kOsHighestBountyTotal = 48;

// Binds four values: profile key, statistic key, then both again. The comparison is strict, so an
// equal value leaves the row clean. Without a matching UserData row EXISTS is false, which keeps
// the statistic from being overwritten with NULL.
const char* const kOsCopyGreater =
    "UPDATE OnlineStats SET Statvalue = ( SELECT UserData.UDValue FROM UserData WHERE UserData.UDKey = ?), "
    "Dirty = 1 WHERE onlinestats.StatKey = ? and EXISTS ( SELECT UserData.UDValue FROM UserData WHERE "
    "UserData.UDKey = ? and onlinestats.StatKey = ? and UserData.UDValue>onlinestats.StatValue)";
// The counterpart for a statistic where less is better: the profile value replaces the stored one
// just when it is smaller.
const char* const kOsCopySmaller =
    "UPDATE OnlineStats SET Statvalue = ( SELECT UserData.UDValue FROM UserData WHERE UserData.UDKey = ?), "
    "Dirty = 1 WHERE onlinestats.StatKey = ? and EXISTS ( SELECT UserData.UDValue FROM UserData WHERE "
    "UserData.UDKey = ? and onlinestats.StatKey = ? and UserData.UDValue<onlinestats.StatValue)";

} // namespace

int OnlineStatsSync::CopyStatistic(int i)
{
    if (i < 0 || i >= kCopyStatements)
        return -1;
    // The statistics follow each other without a gap: 0 gives 35, 1 gives 36, 2 gives 37 and the
    // last, 31, gives 66. Statement 6 is therefore the shortest pursuit (41) and 13 the highest
    // bounty total (48).
    return i == 0 ? kOsTestStat : (i == 1 ? kOsHighestCareerCash : 37 + (i - 2));
}

// Three statistics are stored in UserData under another name than their definition's; the rest use
// the definition name. RunCopyStatements hashes the result to get the profile key.
const char* OnlineStatsSync::CopySourceName(int i)
{
    const int stat = CopyStatistic(i);
    if (stat < 0)
        return "";
    if (stat == kOsTestStat)
        return "Test";
    if (stat == kOsHighestCareerCash)
        return "CAREER_CASH";
    if (stat == kOsHighestBountyTotal)
        return "BOUNTY_TOTAL";
    return GetStatDefinitionName(stat);
}

const char* OnlineStatsSync::CopyStatementText(int i)
{
    return CopyStatistic(i) == kOsShortestPursuit ? kOsCopySmaller : kOsCopyGreater;
}

OnlineStatsSync* OnlineStatsSync::Create()
{
    if (gOnlineStatsSync == nullptr)
        gOnlineStatsSync = new OnlineStatsSync();
    return gOnlineStatsSync;
}

// An answer that arrives after this finds a null pointer in OnFlushed and is ignored, so its rows
// are not cleared.
void OnlineStatsSync::Destroy()
{
    delete gOnlineStatsSync;
    gOnlineStatsSync = nullptr;
}

OnlineStatsSync* OnlineStatsSync::Get() { return gOnlineStatsSync; }

void OnlineStatsSync::BeforeSave() { Sync(nullptr); }

void OnlineStatsSync::Sync(sqlite3* connection)
{
    // One sync at a time: a second one would replace mRows while the first still waits, and the
    // answer would then clear rows that it does not speak for.
    if (!IsOnlineLoggedIn() || mRunning)
        return;
    if (connection == nullptr && SQLDatabase::Get() != nullptr)
        connection = SQLDatabase::Get()->GetConnection();
    if (connection == nullptr)
        return;
    mRunning = true;
    // Kept for OnFlushed, which clears the rows on it, so the connection has to stay open until
    // the answer has come.
    mConnection = connection;
    mRows.clear();
    RunCopyStatements(connection);
    ReadDirtyRows(connection, mRows);
    int lastPeriod = 0;
    // An operation outside 0 to 2 takes over the flag of the row before it. Operations 1, 7, 0
    // give the flags 1, 1, 0, which Add turns into categories 23, 23, 1.
    for (const Row& row : mRows) {
        if (row.operation >= 0 && row.operation <= 2)
            lastPeriod = row.operation;
        // The service gets the value narrowed to float; mRows keeps the stored double, which the
        // clearing statement needs.
        RVarStatsBuffer::Add(uint32_t(row.key), float(row.value), nullptr, lastPeriod, 0, 1, 0, "%s", "");
    }
    if (mRows.empty() || RVarStatsBuffer::Count() == 0) {
        // Nothing to post, or the list's 40th entry sent it already (without a completion): the
        // rows stay dirty for the next save.
        mRunning = false;
        return;
    }
    // mRunning, mConnection and mRows must be in place by now, because the sender can report
    // failure within this call when there is no transactor.
    RVarStatsBuffer::Flush(&OnlineStatsSync::OnFlushed);
    // Not logged in any more by the flush's time: the list was dropped without an answer.
    if (RVarStatsBuffer::Count() == 0 && mRunning && !IsOnlineLoggedIn())
        mRunning = false;
}

void OnlineStatsSync::RunCopyStatements(sqlite3* connection)
{
    SqlQuery statement(connection);
    for (int i = 0; i < kCopyStatements; ++i) {
        // The profile value is read under its UserData key (unsigned, as the profile writes it);
        // the OnlineStats row is named by the same word as a signed integer.
        const uint32_t source = bStringHash(CopySourceName(i));
        // Same 32 bits, read as signed: a definition key of 0xFFFFFFFE is bound as -2.
        const int32_t statKey = int32_t(GetStatDefinitionKey(CopyStatistic(i)));
        statement.Exec(kQueryStatement, {SqlArg(CopyStatementText(i)), SqlArg(source), SqlArg(int(statKey)),
                                         SqlArg(source), SqlArg(int(statKey))});
    }
}

// Appends to `rows`, reading key, value and operation from columns 0, 1 and 2. If the statement
// cannot be prepared the list stays as it was, and a sync then has nothing to post.
void OnlineStatsSync::ReadDirtyRows(sqlite3* connection, std::vector<Row>& rows)
{
    SqlQuery dirty(connection);
    if (!dirty.Prepare(3, connection, {}))
        return;
    // The table holds one row per statistic; a larger one is read no further than that.
    while (rows.size() < 4096 && dirty.Step() == SQLITE_ROW) {
        // The key and the value exactly as stored, so the clearing update finds the same row.
        const int64_t key = sqlite3_column_int64(dirty.GetStatement(), 0);
        const double value = sqlite3_column_double(dirty.GetStatement(), 1);
        rows.push_back(Row{int32_t(key), value, dirty.GetInt(2)});
    }
    // The loop can stop with rows left over, and SQLite keeps the read open on such a statement
    // until it is reset.
    dirty.Reset();
}

// Matching on the value as well as the key protects newer progress: if 500 was posted and the row
// has become 600 since, the statement finds no row and 600 stays dirty for the next save.
void OnlineStatsSync::ClearRows(sqlite3* connection, const std::vector<Row>& rows)
{
    SqlQuery clear(connection);
    for (const Row& row : rows)
        clear.Exec(4, {SqlArg(int(row.key)), SqlArg(row.value)});
}

// On failure the rows stay dirty, so the next save posts them again. Either way the running mark
// is lifted, without which no later sync would start.
void OnlineStatsSync::OnFlushed(int ok)
{
    OnlineStatsSync* sync = gOnlineStatsSync;
    if (sync == nullptr)
        return;
    if (ok != 0 && sync->mConnection != nullptr)
        ClearRows(sync->mConnection, sync->mRows);
    sync->mRunning = false;
}
