/*
 * Builds leaderboard pages through asynchronous ranking transactions and posts new scores once a
 * friends' page has been tried. A request moves from Start to its reply handlers: a friends page
 * takes one reply, while a page around a user chains three, each handler sending the next
 * transaction and reusing the key, period and rank order that Start stored. Each request ends in
 * one listener call, ready or failed, unless it is cancelled. The cache and the reporter are both
 * such listeners and own their requests, so a callback may destroy the request that made it. For
 * that reason owners store a request before starting it, and a request touches none of its members
 * after calling its listener.
 */
#include "game/online/RVarRank.h"
#include "game/online/OnlineHub.h"

#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/data/dal/DALManager.h"
#include "game/online/ConnectionSys.h"
#include "game/online/QvMessenger.h"
#include "game/online/OnlineStats.h"
#include "game/online/OnlineVornClient.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/rankings/RankingService.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/UserManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

std::vector<int64_t> RrNoFriends() { return {}; }
// Never null, since SetRankFriendsSource turns a null source back into RrNoFriends; the friends
// request can therefore call it without a check.
RankFriendsSource gRankFriends = &RrNoFriends;
// The single reporter, owned here: null before Create and again after Destroy.
RVarLBReporter* gReporter = nullptr;

// Callers test both this result and its transactor for null before sending anything.
Vorn::RankingService* RrRanking() { return OnlineHubService<Vorn::RankingService>(Vorn::ServiceHubImpl::kRankingSlot); }

// Null without a hub. The cast is unchecked, so the slot must hold a UserManager.
Vorn::UserManager* RrUsers()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    return hub != nullptr ? static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager))
                          : nullptr;
}

void RrCopy(char* out, size_t size, const char* text) { OnlineCopyText(out, size, text); }

// The client's name of a user (the local user's own name for them; "" when it does not know the user).
void RrNameOf(int64_t id, char (&out)[32])
{
    Vorn::UserManager* users = RrUsers();
    const Vorn::User* user = users != nullptr ? users->FindUserById(id) : nullptr;
    // Id 0 is kept from matching the local identity, so an entry without a user id gets an empty
    // name instead of the local user's.
    if (user == nullptr && id != 0 && id == OnlineIdentityUserId()) {
        RrCopy(out, sizeof out, OnlineIdentityUserName());
        return;
    }
    RrCopy(out, sizeof out, user != nullptr ? user->GetName() : "");
}

constexpr int32_t kRrMaxWindow = 500;

} // namespace

// Passing null restores the empty source, after which a friends board holds the local user alone.
void SetRankFriendsSource(RankFriendsSource source) { gRankFriends = source != nullptr ? source : &RrNoFriends; }

// Ranges start at 2 at the lowest because rank 1 is fetched separately for result 0. With window
// 50 and capacity 102, rank 51 gives 2 to 102, rank 500 gives 450 to 550, and rank 951 gives 899
// to 1000. kNoRank (1001) falls into the first case, so a user without a score sees the top of the
// board.
void RankWindowFor(int32_t rank, int32_t window, int32_t capacity, int32_t* minRank, int32_t* maxRank)
{
    if (rank < window + 2 || rank > 1000) {
        *minRank = 2;
        *maxRank = capacity;
    } else if (rank > 1000 - window) {
        *minRank = 999 - 2 * window;
        *maxRank = 1000;
    } else {
        *minRank = rank - window;
        *maxRank = rank + window;
    }
}

// ---- the request ----

RVarRankRequest::~RVarRankRequest() { Cancel(); }

// Must run before a request: Start rejects a capacity below 2, which is what an object has before
// Init. The window is clamped to 0 to 500, so window 50 gives 102 results: one for the leader, 50
// on each side of the user and the user's own. The results are allocated here at full capacity and
// the reply handlers write into them by index, so the vector must not shrink later.
void RVarRankRequest::Init(IRVarRankListener* listener, int32_t window)
{
    Cancel();
    mListener = listener;
    mWindow = std::clamp(window, 0, kRrMaxWindow);
    mCapacity = 2 * mWindow + 2;
    mResults.assign(size_t(mCapacity), Result());
    mKey[0] = '\0';
    mCount = 0;
}

// Also run by the destructor, so that no transaction stays bound to a destroyed object. The
// pending state is cleared before the transactor is called, and the listener is not told.
void RVarRankRequest::Cancel()
{
    if (!mPending)
        return;
    mPending = false;
    mTid = 0;
    if (Vorn::RankingService* ranking = RrRanking())
        if (Vorn::TransactorImpl* t = ranking->GetTransactor())
            t->CancelForObject(this);
}

void RVarRankRequest::Fail(int32_t error)
{
    // The listener may free this request: nothing follows the call.
    if (mListener != nullptr)
        mListener->OnRankFailed(this, error);
}

void RVarRankRequest::Request(uint32_t period, int32_t mode, int32_t ownerType, uint32_t userLow, uint32_t userHigh,
                              int index, bool withSuffix, uint32_t suffixArgument)
{
    Start(period, mode, ownerType, int64_t((uint64_t(userHigh) << 32) | userLow), index, false, withSuffix,
          suffixArgument);
}

void RVarRankRequest::RequestAny(uint32_t period, int32_t mode, int32_t ownerType, uint32_t userLow,
                                 uint32_t userHigh, int index, bool withSuffix, uint32_t suffixArgument)
{
    Start(period, mode, ownerType, int64_t((uint64_t(userHigh) << 32) | userLow), index, true, withSuffix,
          suffixArgument);
}

// Each failure path returns straight after Fail, because the listener may already have destroyed
// this object. User 0 stands for the local user, and the user matters in kAroundUser mode alone.
void RVarRankRequest::Start(uint32_t period, int32_t mode, int32_t ownerType, int64_t user, int index, bool any,
                            bool withSuffix, uint32_t suffixArgument)
{
    if (!IsOnlineLoggedIn()) {
        Fail(kNotLoggedIn);
        return;
    }
    // Drops the transaction of an earlier request on this object, so its reply cannot be mixed
    // into the new page.
    Cancel();
    // RequestAny accepts the larger index range. A bad index and a missing Init are reported with
    // the same code as a missing log-in.
    if (index < 0 || index >= (any ? kOnlineStatIdCount : kOnlineStatCount) || mCapacity < 2) {
        Fail(kNotLoggedIn);
        return;
    }
    char key[kOnlineStatKeyTextSize];
    if (withSuffix)
        StatKeyTextWithSuffix(key, index, suffixArgument);
    else
        StatKeyText(key, index);
    // Kept in the object because the range and leader transactions are encoded later, from the
    // reply handlers, with this same key.
    RrCopy(mKey, sizeof mKey, key);
    // The flag is inverted: a flag of 0 gives rank order 1, where lower scores rank first, and any
    // other flag gives order 0, where higher scores do.
    mRankOrder = (any ? GetAnyStatOrderFlag(index) : GetStatOrderFlag(index)) == 0 ? 1 : 0;
    mPeriod = period;
    mOwnerType = ownerType;
    mCount = 0;
    Vorn::RankingService* ranking = RrRanking();
    Vorn::TransactorImpl* transactor = ranking != nullptr ? ranking->GetTransactor() : nullptr;
    if (transactor == nullptr) {
        Fail(Vorn::TransactorImpl::kErrorWrongState);
        return;
    }
    Vorn::FieldPacket packet;
    const char* keys[1] = {mKey};
    if (mode == kAroundUser) {
        const Vorn::Owner owner(user != 0 ? user : OnlineIdentityUserId(), ownerType);
        ranking->EncodeGetRankedStatsByKeys(packet, &owner, keys, 1, period, 0);
        mPending = true;
        transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<RVarRankRequest, &RVarRankRequest::OnUserReply>(this),
                             this, kOnlineRequestTimeoutMs);
    } else if (mode == kFriends) {
        // The friend source's ids do not include the local user as a matter of course, so that id
        // is appended; OnFriendsReply looks for it to place the page. Owner type 1 is used here
        // whatever type the caller passed.
        std::vector<Vorn::Owner> owners;
        for (int64_t id : gRankFriends())
            owners.emplace_back(id, 1);
        owners.emplace_back(OnlineIdentityUserId(), 1);
        ranking->EncodeGetStatsForOwners(packet, owners.data(), int(owners.size()), keys, 1, period);
        mPending = true;
        transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<RVarRankRequest, &RVarRankRequest::OnFriendsReply>(this),
                             this, kOnlineRequestTimeoutMs);
    } else {
        Fail(kUnsupportedMode);
        return;
    }
    mTid = transactor->LastTid();
}

// Returns true when the handler must stop at once. A null reply counts as error -1. On an ordinary
// error the state is reset before Fail, because the listener may destroy the request inside that
// call.
bool RVarRankRequest::TakeError(Vorn::FieldPacket* reply)
{
    const int32_t error = reply != nullptr ? reply->Error() : -1;
    if (error == 0)
        return false;
    // A cancelled transaction leaves the members and the listener alone: Cancel has already reset
    // the state, and a newer request may be using it.
    if (error == kOnlineRequestCancelled)
        return true;
    mTid = 0;
    mPending = false;
    Fail(error);
    return true;
}

// Sorts the scores on the client, since the reply is read per owner and carries no use of a rank
// here; ranks are positions in the sorted list, so equal scores still get different ranks. An
// empty board is reported as ready with no results.
void RVarRankRequest::OnFriendsReply(Vorn::FieldPacket* reply, void*, int)
{
    if (TakeError(reply))
        return;
    mTid = 0;
    mPending = false;
    struct Entry {
        float score;
        char text[128];
        int64_t id;
    };
    std::vector<Entry> entries;
    Vorn::OwnerStatsReader reader(*reply);
    for (int o = 0; o < reader.OwnerCount(); ++o) {
        Vorn::Owner owner;
        if (!reader.GetOwner(o, owner))
            continue;
        for (int s = 0; s < reader.StatCount(); ++s) {
            Vorn::StatValue stat;
            // A score of 0 counts as no score, so such owners take no place on the board.
            if (!reader.GetStat(o, s, stat) || stat.value == 0.0f)
                continue;
            Entry e{stat.value, {}, owner.id};
            RrCopy(e.text, sizeof e.text, stat.text);
            // Lower first for rank order 1, higher first otherwise; equal scores keep their order.
            auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) {
                return mRankOrder == 1 ? x.score > e.score : x.score < e.score;
            });
            entries.insert(at, e);
        }
    }
    const int64_t local = OnlineIdentityUserId();
    // Stays -1 when the local user has no score; the page then starts at the top.
    int p = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == local) {
            p = int(i);
            break;
        }
    mCount = 0;
    const int n = int(entries.size());
    if (n > 0) {
        auto fill = [&](int slot, const Entry& e, int32_t rank) {
            Result& r = mResults[size_t(slot)];
            r = Result();
            RrNameOf(e.id, r.name);
            r.rank = rank;
            r.score = e.score;
            RrCopy(r.text, sizeof r.text, e.text);
            r.userId = e.id;
        };
        fill(0, entries[0], 1);
        mCount = 1;
        int s = 1;
        // The page moves down only when the board overflows the capacity and the user lies beyond
        // the first window. The first guess is the last full page; if that would start at or after
        // the user, the user is centred instead. With window 2, capacity 6 and 10 entries, a user
        // at index 5 gives s = 5, changed to 3, so ranks 4 to 8 follow the leader. A user at index
        // 8 keeps s = 5, giving ranks 6 to 10.
        if (mCapacity < n && mWindow < p) {
            s = n - mCapacity + 1;
            if (s >= p)
                s = p - mWindow;
        }
        for (int i = std::max(s, 1); i < n && mCount < mCapacity; ++i)
            fill(mCount++, entries[size_t(i)], i + 1);
    }
    if (mListener != nullptr)
        mListener->OnRankReady(this);
}

// First step of the page around a user. The user's entry is parked in result 0, where OnRangeReply
// picks it up, and the rank found here decides which range is asked for next.
void RVarRankRequest::OnUserReply(Vorn::FieldPacket* reply, void*, int)
{
    if (TakeError(reply))
        return;
    mTid = 0;
    mPending = false;
    Result& me = mResults[0];
    me = Result();
    Vorn::StatsReader reader(*reply);
    Vorn::StatValue stat;
    if (reader.Get(0, stat)) {
        me.score = stat.value;
        me.rank = stat.rank;
        RrCopy(me.text, sizeof me.text, stat.text);
    }
    me.userId = OnlineIdentityUserId();
    RrCopy(me.name, sizeof me.name, OnlineIdentityUserName());
    // Without a score the rank is replaced by 1001, which makes RankWindowFor choose ranks 2 to
    // capacity.
    if (me.score == 0.0f)
        me.rank = kNoRank;
    int32_t minRank = 0, maxRank = 0;
    RankWindowFor(me.rank, mWindow, mCapacity, &minRank, &maxRank);
    Vorn::RankingService* ranking = RrRanking();
    Vorn::TransactorImpl* transactor = ranking != nullptr ? ranking->GetTransactor() : nullptr;
    if (transactor == nullptr) {
        Fail(Vorn::TransactorImpl::kErrorWrongState);
        return;
    }
    Vorn::FieldPacket packet;
    ranking->EncodeGetTopN(packet, mKey, mOwnerType, minRank, maxRank, mPeriod, 0, mRankOrder);
    mPending = true;
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<RVarRankRequest, &RVarRankRequest::OnRangeReply>(this), this,
                         kOnlineRequestTimeoutMs);
    mTid = transactor->LastTid();
}

// Second step: merges the user's own entry into the range the board returned, then asks for rank
// 1.
void RVarRankRequest::OnRangeReply(Vorn::FieldPacket* reply, void*, int)
{
    if (TakeError(reply))
        return;
    mTid = 0;
    mPending = false;
    const Result me = mResults[0];
    // Result 0 keeps the user until the leader's answer; the window fills results 1 on.
    int32_t count = 0;
    bool placed = false;
    bool raising = false;
    Vorn::StatsReader reader(*reply);
    Vorn::RankedStat entry;
    // One slot fewer than the capacity, because result 0 is reserved for the leader.
    for (int i = 0; i < reader.Count() && count < mCapacity - 1; ++i) {
        if (!reader.GetRanked(i, entry) || entry.value == 0.0f)
            continue;
        // The board's range may not agree with the user's own score, so the user goes in before
        // the first entry that is not better, taking its rank. Later entries move down by one
        // until the user's listed entry is met and skipped. With higher scores first and a user at
        // 90, a board of 95 (rank 4), 80 (5), the user's 70 (6) and 60 (7) becomes 95 (4), user
        // (5), 80 (6), 60 (7). A user of rank 1 is not inserted, since the leader's reply supplies
        // that entry.
        if (!placed && me.score != 0.0f && me.rank != 1 &&
            (mRankOrder == 1 ? me.score <= entry.value : me.score >= entry.value)) {
            Result copy = me;
            copy.rank = entry.rank;
            mResults[size_t(1 + count++)] = copy;
            placed = true;
            raising = true;
            if (count >= mCapacity - 1)
                break;
        }
        // The user's listed entry is recognised by name, ignoring case. Its place is now free, so
        // the ranks after it need no shift.
        if (strcasecmp(entry.name, me.name) == 0) {
            raising = false;
            continue;
        }
        Result& r = mResults[size_t(1 + count++)];
        r = Result();
        RrCopy(r.name, sizeof r.name, entry.name);
        r.rank = entry.rank + (raising ? 1 : 0);
        r.score = entry.value;
        RrCopy(r.text, sizeof r.text, entry.text);
        r.userId = entry.ownerId;
    }
    // Counts the window without result 0; OnLeaderReply adds one when it fills that slot.
    mCount = count;
    Vorn::RankingService* ranking = RrRanking();
    Vorn::TransactorImpl* transactor = ranking != nullptr ? ranking->GetTransactor() : nullptr;
    if (transactor == nullptr) {
        Fail(Vorn::TransactorImpl::kErrorWrongState);
        return;
    }
    Vorn::FieldPacket packet;
    ranking->EncodeGetTopN(packet, mKey, mOwnerType, 1, 1, mPeriod, 0, mRankOrder);
    mPending = true;
    transactor->Nonblock(packet, Vorn::TxnFunctor::Bind<RVarRankRequest, &RVarRankRequest::OnLeaderReply>(this),
                         this, kOnlineRequestTimeoutMs);
    mTid = transactor->LastTid();
}

// Last step: the first entry with a score replaces the user parked in result 0, and the page is
// complete.
void RVarRankRequest::OnLeaderReply(Vorn::FieldPacket* reply, void*, int)
{
    if (TakeError(reply))
        return;
    mTid = 0;
    mPending = false;
    Vorn::StatsReader reader(*reply);
    Vorn::RankedStat entry;
    for (int i = 0; i < reader.Count(); ++i) {
        if (!reader.GetRanked(i, entry) || entry.value == 0.0f)
            continue;
        Result& r = mResults[0];
        r = Result();
        RrCopy(r.name, sizeof r.name, entry.name);
        r.rank = entry.rank;
        r.score = entry.value;
        RrCopy(r.text, sizeof r.text, entry.text);
        r.userId = entry.ownerId;
        ++mCount;
        break;
    }
    if (mListener != nullptr)
        mListener->OnRankReady(this);
}

// ---- the cache ----

RVarRankerCache::RVarRankerCache(IRVarRankerCacheListener* listener, int32_t window, int32_t mode, int32_t ownerType,
                                 int64_t user, uint32_t period)
    : mListener(listener), mWindow(window), mMode(mode), mOwnerType(ownerType), mUser(user), mPeriod(period)
{
}

// Destroying the map destroys the requests, and each one cancels its own pending transaction.
RVarRankerCache::~RVarRankerCache() = default;

RVarRankRequest* RVarRankerCache::Find(const char* key) const
{
    auto it = key != nullptr ? mRequests.find(key) : mRequests.end();
    return it != mRequests.end() ? it->second.get() : nullptr;
}

// Returns an existing request whether it is still pending or already answered, so a finished page
// is not fetched again while it stays in the map. Null means not logged in, or a request that
// failed at once.
RVarRankRequest* RVarRankerCache::RequestRank(int index, bool withSuffix, uint32_t suffixArgument)
{
    char key[kOnlineStatKeyTextSize];
    if (withSuffix)
        StatKeyTextWithSuffix(key, index, suffixArgument);
    else
        StatKeyText(key, index);
    if (RVarRankRequest* existing = Find(key))
        return existing;
    if (!IsOnlineLoggedIn())
        return nullptr;
    auto request = std::make_unique<RVarRankRequest>();
    RVarRankRequest* raw = request.get();
    raw->Init(this, mWindow);
    // Stored before it is started, because Request can fail inside the call and OnRankFailed then
    // erases it from the map.
    mRequests.emplace(key, std::move(request));
    raw->Request(mPeriod, mMode, mOwnerType, uint32_t(uint64_t(mUser)), uint32_t(uint64_t(mUser) >> 32), index,
                 withSuffix, suffixArgument);
    // Looked up again instead of returning raw, which dangles if the request failed and was erased
    // during the call above.
    return Find(key);
}

// Finished pages stay available. Erasing yields the next iterator, so the loop advances by itself
// only past entries it keeps.
void RVarRankerCache::CancelPending()
{
    for (auto it = mRequests.begin(); it != mRequests.end();) {
        if (it->second->IsPending()) {
            it->second->Cancel();
            it = mRequests.erase(it);
        } else {
            ++it;
        }
    }
}

void RVarRankerCache::OnRankReady(RVarRankRequest* request)
{
    if (mListener != nullptr)
        mListener->OnRankReady(request);
}

void RVarRankerCache::OnRankFailed(RVarRankRequest* request, int32_t)
{
    // The listener hears of the request before it is freed.
    if (mListener != nullptr)
        mListener->OnRankFailed(request);
    // Compared by address. Once erased, the key is free again, so a later RequestRank for it
    // starts afresh.
    for (auto it = mRequests.begin(); it != mRequests.end(); ++it)
        if (it->second.get() == request) {
            mRequests.erase(it);
            break;
        }
}

// ---- the reporter ----

RVarLBReporter* RVarLBReporter::Create()
{
    if (gReporter == nullptr)
        gReporter = new RVarLBReporter();
    return gReporter;
}

// Reports still waiting go with the reporter: their requests cancel themselves, and their scores
// are not added to the statistics buffer.
void RVarLBReporter::Destroy()
{
    delete gReporter;
    gReporter = nullptr;
}

RVarLBReporter* GetRVarLBReporter() { return gReporter; }

void RVarLBReporter::ReportValue(int index, int periodFlag, float score, const char* label)
{
    ReportValueWithKey(index, 0, periodFlag, score, label);
}

// An extraKey of 0 means no key, and the request then uses the empty suffix. The user is passed as
// 0 because friends mode does not read it.
void RVarLBReporter::ReportValueWithKey(int index, uint32_t extraKey, int periodFlag, float score, const char* label)
{
    auto report = std::make_unique<Report>();
    report->index = index;
    report->extraKey = extraKey;
    report->periodFlag = periodFlag;
    report->score = score;
    RrCopy(report->label, sizeof report->label, label);
    report->request = std::make_unique<RVarRankRequest>();
    report->request->Init(this, kWindow);
    RVarRankRequest* request = report->request.get();
    // The report must be in the list before the request starts: a request that fails at once, for
    // example while logged out, calls Finish, which searches the list and still posts the score.
    mReports.push_back(std::move(report));
    request->Request(1, RVarRankRequest::kFriends, 1, 0, 0, index, extraKey != 0, extraKey);
}

void RVarLBReporter::OnRankReady(RVarRankRequest* request) { Finish(request, true); }
void RVarLBReporter::OnRankFailed(RVarRankRequest* request, int32_t) { Finish(request, false); }

// On false, key and count are left unwritten. Index 22 yields two values, 31 to 33 yield the name
// key alone, and the other accepted indexes yield none.
bool RVarLBReporter::ChooseAlert(int index, uint32_t eventNameKey, int32_t eventKind, int32_t eventSubKind,
                                 int32_t* key, int32_t values[kMaxAlertValues], int* count)
{
    int n = 0;
    uint32_t k = 0;
    switch (index) {
    case 22: {
        k = 0xD95DDBE1u;
        uint32_t kindKey = 0x5C3E78CEu;
        switch (eventKind) {
        case 3: kindKey = 0xE7AADBFBu; break;
        case 4: kindKey = 0x804AE1CBu; break;
        case 10: kindKey = 0xA564EE3Bu; break;
        case 11: kindKey = 0x531528D2u; break;
        // Kind 9 is further split by sub-kind: 1 and 3 have keys of their own and the rest share
        // one.
        case 9: kindKey = eventSubKind == 1 ? 0x086B947Du : eventSubKind == 3 ? 0x440A8480u : 0x9C0B62E0u; break;
        default: break;
        }
        values[n++] = int32_t(eventNameKey);
        values[n++] = int32_t(kindKey);
        break;
    }
    case 23: k = 0x6A9507D3u; break;
    case 24: k = 0xC0EE6D2Cu; break;
    case 27: k = 0x9BE43029u; break;
    case 28: k = 0x37812B25u; break;
    case 31: k = 0x15B2D60Bu; values[n++] = int32_t(eventNameKey); break;
    case 32: k = 0x875346CCu; values[n++] = int32_t(eventNameKey); break;
    case 33: k = 0xEE12FDE9u; values[n++] = int32_t(eventNameKey); break;
    default: return false;
    }
    *key = int32_t(k);
    *count = n;
    return true;
}

// Relies on the results being in rank order: entries behind the local user's old one were already
// beaten, so the scan stops there. With index 31, scores A 900, B 800, local 700, C 600 and a new
// score of 850, the answer is position 1, B alone. Ties are not beaten, and without a local entry
// the whole page is checked.
std::vector<int> RVarLBReporter::BeatenEntries(const RVarRankRequest::Result* results, int count,
                                               int64_t localUserId, int index, float score)
{
    std::vector<int> beaten;
    for (int i = 0; i < count; ++i) {
        if (results[i].userId == localUserId)
            break;
        const bool worse = index == 22 ? results[i].score > score : results[i].score < score;
        if (worse)
            beaten.push_back(i);
    }
    return beaten;
}

// Sends nothing when the messenger, its friend list or an alert for the statistic is absent.
// Without an extraKey the event's name, kind and sub-kind stay 0.
void RVarLBReporter::AlertBeatenFriends(const Report& report)
{
    QvMessenger* messenger = GetQvMessenger();
    const QvMessengerUserList* friends = messenger != nullptr ? messenger->FindList("TessarFriends") : nullptr;
    if (friends == nullptr || report.request == nullptr)
        return;
    int32_t nameKey = 0, kind = 0, subKind = 0;
    if (report.extraKey != 0) {
        DALManager::Get().GetInt(3037, &nameKey, int32_t(report.extraKey));
        DALManager::Get().GetInt(3010, &kind, int32_t(report.extraKey));
        DALManager::Get().GetInt(3011, &subKind, int32_t(report.extraKey));
    }
    int32_t key = 0, values[kMaxAlertValues] = {};
    int valueCount = 0;
    if (!ChooseAlert(report.index, uint32_t(nameKey), kind, subKind, &key, values, &valueCount))
        return;
    const RVarRankRequest& request = *report.request;
    std::vector<RVarRankRequest::Result> results;
    for (int i = 0; i < request.ResultCount(); ++i)
        results.push_back(request.GetResult(i));
    for (int i : BeatenEntries(results.data(), int(results.size()), OnlineIdentityUserId(), report.index,
                               report.score)) {
        const int64_t id = results[size_t(i)].userId;
        // Results carry just an id, while SendAlert needs the messenger's user object, so the id
        // is matched against the friend list. A beaten entry that is not on the list gets no
        // alert.
        for (int f = 0; f < friends->GetCount(); ++f) {
            QvMessengerUser* user = friends->GetUser(f);
            if (user != nullptr && user->GetId() == id) {
                messenger->SendAlert(user, key, values, valueCount);
                break;
            }
        }
    }
}

// The score is posted whether the board answered or failed; a failure costs the alerts alone,
// since they need the board's results.
void RVarLBReporter::Finish(RVarRankRequest* request, bool ready)
{
    auto it = std::find_if(mReports.begin(), mReports.end(),
                           [request](const std::unique_ptr<Report>& r) { return r->request.get() == request; });
    if (it == mReports.end())
        return;
    const Report& r = **it;
    if (ready)
        AlertBeatenFriends(r);
    // The suffix has to take the same form as in the request: an extraKey of 0x1A2B is written as
    // "1A2B", and no key gives an empty suffix.
    if (r.extraKey != 0)
        RVarStatsBuffer::Add(GetAnyStatKey(r.index), r.score, r.label, r.periodFlag, 0, 1, GetStatCategoryFlag(r.index),
                             "%X", r.extraKey);
    else
        RVarStatsBuffer::Add(GetAnyStatKey(r.index), r.score, r.label, r.periodFlag, 0, 1, GetStatCategoryFlag(r.index),
                             "%s", "");
    // This destroys the report and the request whose callback is still running, so neither r nor
    // request may be used below.
    mReports.erase(it);
    // Flushing waits for the last open report, so three reports in flight together go out in one
    // flush when the third finishes.
    if (mReports.empty())
        RVarStatsBuffer::Flush(nullptr);
}
