#pragma once
// Leaderboards: one page of a statistic's ranking from the service's ranking service. A request
// fetches either the player's friends (mode 0: the friends and the local user, sorted by score) or
// a window around a user (mode 2: the user's own rank, then the ranks around it, then the leader
// on top). The rank cache keeps requests by key text for the world-map screens; the leaderboard
// reporter posts a new score through the statistics buffer once the friends' board has answered.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vorn {
class FieldPacket;
}

class RVarRankRequest;

class IRVarRankListener {
public:
    virtual ~IRVarRankListener() = default;
    virtual void OnRankReady(RVarRankRequest* request) = 0;
    virtual void OnRankFailed(RVarRankRequest* request, int32_t error) = 0;
};

// The friends a friends board asks for (the messenger's friend list; none while it is absent).
using RankFriendsSource = std::vector<int64_t> (*)();
void SetRankFriendsSource(RankFriendsSource source);

// The ranks a window around rank `rank` asks for (the user's own entry is result 0): ranks 2 to
// `capacity` near the top or beyond 1000, 999 - 2w to 1000 near 1000, else rank ± window.
void RankWindowFor(int32_t rank, int32_t window, int32_t capacity, int32_t* minRank, int32_t* maxRank);

class RVarRankRequest {
public:
    enum Mode : int32_t { kFriends = 0, kUnsupported = 1, kAroundUser = 2 };
    static constexpr int32_t kNotLoggedIn = -1;
    static constexpr int32_t kUnsupportedMode = 2006;
    static constexpr int32_t kNoRank = 1001;

    struct Result {
        char name[32] = {};
        int32_t rank = 0;
        float score = 0.0f;
        char text[128] = {};
        int64_t userId = 0;
    };

    RVarRankRequest() = default;
    ~RVarRankRequest();
    RVarRankRequest(const RVarRankRequest&) = delete;
    RVarRankRequest& operator=(const RVarRankRequest&) = delete;

    // Listener and window (at most 500); the capacity is 2 × window + 2.
    void Init(IRVarRankListener* listener, int32_t window);
    // Statistic `index` (0 to 66; RequestAny 0 to 73) with the suffix "%X" of `suffixArgument`, or
    // the empty suffix when `withSuffix` is false.
    void Request(uint32_t period, int32_t mode, int32_t ownerType, uint32_t userLow, uint32_t userHigh, int index,
                 bool withSuffix = false, uint32_t suffixArgument = 0);
    void RequestAny(uint32_t period, int32_t mode, int32_t ownerType, uint32_t userLow, uint32_t userHigh, int index,
                    bool withSuffix = false, uint32_t suffixArgument = 0);
    void Cancel();

    const char* Key() const { return mKey; }
    uint8_t RankOrder() const { return mRankOrder; }
    int32_t ResultCount() const { return mCount; }
    int32_t Capacity() const { return mCapacity; }
    int32_t Window() const { return mWindow; }
    const Result& GetResult(int i) const { return mResults[size_t(i)]; }
    bool IsPending() const { return mPending; }

    // The service's answers (the transactions' completions).
    void OnFriendsReply(Vorn::FieldPacket* reply, void* data, int length);
    void OnUserReply(Vorn::FieldPacket* reply, void* data, int length);
    void OnRangeReply(Vorn::FieldPacket* reply, void* data, int length);
    void OnLeaderReply(Vorn::FieldPacket* reply, void* data, int length);

private:
    void Start(uint32_t period, int32_t mode, int32_t ownerType, int64_t user, int index, bool any, bool withSuffix,
               uint32_t suffixArgument);
    bool TakeError(Vorn::FieldPacket* reply);
    void Fail(int32_t error);

    uint32_t mTid = 0;
    bool mPending = false;
    int32_t mWindow = 0;
    int32_t mCapacity = 0;
    char mKey[64] = {};
    uint8_t mRankOrder = 0;
    int32_t mCount = 0;
    uint32_t mPeriod = 1;
    int32_t mOwnerType = 1;
    IRVarRankListener* mListener = nullptr;
    std::vector<Result> mResults;
};

class IRVarRankerCacheListener {
public:
    virtual ~IRVarRankerCacheListener() = default;
    virtual void OnRankReady(RVarRankRequest* request) = 0;
    virtual void OnRankFailed(RVarRankRequest* request) = 0;
};

class RVarRankerCache final : public IRVarRankListener {
public:
    RVarRankerCache(IRVarRankerCacheListener* listener, int32_t window, int32_t mode, int32_t ownerType,
                    int64_t user, uint32_t period);
    ~RVarRankerCache() override;
    // Statistic `index` with the empty suffix, or "%X" of `suffixArgument`: a request is made (while
    // logged in) unless one for that key exists.
    RVarRankRequest* RequestRank(int index, bool withSuffix = false, uint32_t suffixArgument = 0);
    RVarRankRequest* Find(const char* key) const;
    void CancelPending();
    int Count() const { return int(mRequests.size()); }

    void OnRankReady(RVarRankRequest* request) override;
    void OnRankFailed(RVarRankRequest* request, int32_t error) override;

private:
    IRVarRankerCacheListener* mListener;
    int32_t mWindow, mMode, mOwnerType;
    int64_t mUser;
    uint32_t mPeriod;
    std::map<std::string, std::unique_ptr<RVarRankRequest>> mRequests;
};

// Posts a new leaderboard score once the friends' board has answered, and alerts the friends the
// new score beats through the messenger.
class RVarLBReporter final : public IRVarRankListener {
public:
    static constexpr int32_t kWindow = 50;

    static RVarLBReporter* Create();
    static void Destroy();

    void ReportValue(int index, int periodFlag, float score, const char* label);
    void ReportValueWithKey(int index, uint32_t extraKey, int periodFlag, float score, const char* label);
    int PendingReports() const { return int(mReports.size()); }

    void OnRankReady(RVarRankRequest* request) override;
    void OnRankFailed(RVarRankRequest* request, int32_t error) override;

    static constexpr int kMaxAlertValues = 2;
    // The alert of statistic `index`: its key and values (the event's name key, and for index 22
    // the key of the event's kind and sub-kind); false for a statistic without one.
    static bool ChooseAlert(int index, uint32_t eventNameKey, int32_t eventKind, int32_t eventSubKind, int32_t* key,
                            int32_t values[kMaxAlertValues], int* count);
    // The entries before the local user's (by id) whose score the new one beats: a lower score
    // beats for index 22, a higher one for the others.
    static std::vector<int> BeatenEntries(const RVarRankRequest::Result* results, int count, int64_t localUserId,
                                          int index, float score);

private:
    struct Report {
        int32_t index = 0;
        uint32_t extraKey = 0;
        int32_t periodFlag = 0;
        float score = 0.0f;
        char label[128] = {};
        std::unique_ptr<RVarRankRequest> request;
    };
    RVarLBReporter() = default;
    void Finish(RVarRankRequest* request, bool ready);
    void AlertBeatenFriends(const Report& report);

    std::vector<std::unique_ptr<Report>> mReports;
};
RVarLBReporter* GetRVarLBReporter();
