#pragma once
// The online statistics of the player on the service's ranking service: the key text a statistic
// is stored under, the update buffer the game posts through (the 40-entry list the gameplay keeps),
// the sender that hands a flushed list to the service, the retriever that reads statistics of one
// or more owners back, and the save-time synchronisation that copies profile values of the game
// database into the service's statistics.
//
// Key text: "%08X_%s" of the definition's key and a suffix format, formatted once more with the
// suffix's arguments, at most 31 characters ("6ACDA290_2F" for LEADERBOARD_EVENT_SCORE with
// suffix "%X" and 47).
#include "game/data/save/MemcardSavable.h"
#include "game/online/public/IOnline.h"

#include <cstdint>
#include <vector>

struct sqlite3;

namespace Vorn {
class FieldPacket;
}

constexpr int kOnlineStatKeyTextSize = 32;
constexpr int kOnlineStatResultTextSize = 128;
constexpr int kOnlineRequestTimeoutMs = 10000;
// A cancelled request comes back with this error and is never reported.
constexpr int32_t kOnlineRequestCancelled = -104;

// The key text of `key` with the suffix format and its arguments (cut to 31 characters).
void FormatStatKeyText(char (&out)[kOnlineStatKeyTextSize], uint32_t key, const char* suffixFormat, ...)
    __attribute__((format(printf, 3, 4)));
// The key text of statistic `index` (0 to 73) with the empty suffix, or with "%X" of `suffixArgument`.
void StatKeyText(char (&out)[kOnlineStatKeyTextSize], int index);
void StatKeyTextWithSuffix(char (&out)[kOnlineStatKeyTextSize], int index, uint32_t suffixArgument);
// The default of statistic `index` (0 for the rows without one and outside the table).
float StatDefaultValue(int index);

// The statistics updater's entry points over the gameplay's 40-entry list.
struct RVarStatsBuffer {
    // Fills the next entry: text null → ""; period type 23 when periodFlag is 1, else 1; owner 0 is
    // the local user. The 40th entry flushes the list at once.
    static void Add(uint32_t key, float value, const char* text, int periodFlag, uint64_t ownerId, int32_t ownerType,
                    int32_t updateType, const char* suffixFormat, ...) __attribute__((format(printf, 8, 9)));
    // Add with statistic `index`'s key, its update type and the suffix "%X" of `suffixArgument`.
    static void AddStatWithSuffix(int index, uint32_t suffixArgument, int periodFlag, float value, const char* text,
                                  uint32_t ownerIdLow, uint32_t ownerIdHigh, int32_t ownerType);
    // Sends the list (when logged in); `completion` (may be null) hears 1 on success, 0 on failure.
    static void Flush(void (*completion)(int ok));
    static int Count();
};

// Hands the flushed statistic updates to the service's ranking service ("UpdateStats") and names
// the logged-in user; installed behind the gameplay's statistics services at online start-up.
void InstallOnlineStatSender();
void RemoveOnlineStatSender();
// Every update still waiting for the service's answer is told it failed (the client is stopping).
void FailPendingStatSends();

// Reads statistics of owners back ("GetStatsForOwners").
class RVarRetriever {
public:
    static constexpr int kMaxOwners = 100;
    static constexpr int kMaxKeys = 64;

    RVarRetriever() = default;
    ~RVarRetriever();
    RVarRetriever(const RVarRetriever&) = delete;
    RVarRetriever& operator=(const RVarRetriever&) = delete;

    // The owner count is set before Init (at most 100).
    void SetOwnerCount(int count);
    // Key capacity (at most 64), listener, period and the owners (`ownerIds` holds the owner count
    // of ids; null: every id 0, the local user).
    void Init(int keyCapacity, IRVarRetrieveListener* listener, uint32_t period, const uint64_t* ownerIds,
              int32_t ownerType);
    // Adds statistic `index`'s key (empty suffix, or "%X" of the argument); adding to a complete
    // retriever starts a new key list. False when the keys are full.
    bool SetKey(int index);
    bool SetKeyWithSuffix(int index, uint32_t suffixArgument);
    bool SetKeyText(const char* keyText);
    // The value an owner's key came back with; the definition's default when the key was not
    // added or not answered.
    float GetValue(int ownerIndex, int index) const;
    float GetValueWithSuffix(int ownerIndex, int index, uint32_t suffixArgument) const;
    float GetValueOfKey(int ownerIndex, const char* keyText, float otherwise) const;
    const char* GetText(int ownerIndex, int index) const;

    // Sends the request; the listener hears done or failed (failed at once without keys, or when not
    // logged in and not allowed offline).
    void Request();
    // The open request cancelled (silently).
    void Cancel();
    // Owners, keys and results freed.
    void Destroy();

    void SetAllowOffline(bool allow) { mAllowOffline = allow; }
    bool IsComplete() const { return mComplete; }
    bool IsPending() const { return mPending; }
    uint64_t OwnerId(int index) const { return index >= 0 && index < int(mOwners.size()) ? mOwners[index].id : 0; }
    int OwnerCount() const { return mOwnerCount; }
    int KeyCount() const { return mLastKey + 1; }
    uint32_t Period() const { return mPeriod; }

    // The service's answer (the transaction's completion).
    void OnReply(Vorn::FieldPacket* reply, void* data, int length);

private:
    struct Result {
        float value = 0.0f;
        char text[kOnlineStatResultTextSize] = {};
        bool answered = false;
    };
    struct OwnerData {
        uint64_t id = 0;
        std::vector<Result> results;
    };
    int FindKey(const char* keyText) const;
    void Fail();

    uint32_t mTid = 0;
    bool mPending = false;
    IRVarRetrieveListener* mListener = nullptr;
    std::vector<OwnerData> mOwners;
    std::vector<char> mKeys; // kOnlineStatKeyTextSize bytes each
    int32_t mOwnerType = 1;
    uint32_t mPeriod = 1;
    int mOwnerCount = 1;
    int mKeyCapacity = 0;
    int mLastKey = -1;
    int mRetrievedKey = -1;
    bool mAllowOffline = false;
    bool mComplete = false;
};

// Before every save, while logged in: the profile values of the game database copied into its
// OnlineStats rows (marked dirty when they improve), the dirty rows posted to the service, and,
// once the service took them, each row cleared by its key and exact value.
class OnlineStatsSync final : public Qv::Memcard::IMemcardNotifiable {
public:
    static constexpr int kCopyStatements = 32;

    static OnlineStatsSync* Create();
    static void Destroy();
    static OnlineStatsSync* Get();

    void BeforeSave() override;
    void AfterLoad() override {}
    // The synchronisation on `connection` (the game database's when null); nothing while not
    // logged in or while one runs.
    void Sync(sqlite3* connection = nullptr);
    bool IsRunning() const { return mRunning; }
    // The rows posted by the last sync.
    int PostedRows() const { return int(mRows.size()); }

    // The statistic index and UserData name of copy statement `i` (0 to 31).
    static int CopyStatistic(int i);
    static const char* CopySourceName(int i);
    // The text of copy statement `i`, its values left as parameters.
    static const char* CopyStatementText(int i);

    // The database steps of a sync: the 32 copy statements; the dirty rows (key, value and
    // operation) read; the posted rows cleared by key and exact value.
    struct Row {
        int32_t key;
        double value;
        int32_t operation;
    };
    static void RunCopyStatements(sqlite3* connection);
    static void ReadDirtyRows(sqlite3* connection, std::vector<Row>& rows);
    static void ClearRows(sqlite3* connection, const std::vector<Row>& rows);

private:
    OnlineStatsSync() = default;
    static void OnFlushed(int ok);

    bool mRunning = false;
    sqlite3* mConnection = nullptr;
    std::vector<Row> mRows;
};
