#pragma once
// The game's 50 achievements: their state in the game database (table Achievement: 0 not earned,
// 1 earned here and not yet on the server, 2 held by the server; an achievement's index is its
// AchKey), mirrored to the online service through the client's achievement manager. A pass either
// retrieves (asks the server which of the not-yet-confirmed achievements it holds, then awards) or
// awards (catches up the totals-based achievements, then awards every state-1 achievement, for
// the local user when logged in, else queued in the client). The first pass of a run, and the
// first after a load or a failed award, retrieves; every other one awards. Requests made while a
// pass runs collapse into one further pass.
#include "game/data/save/MemcardSavable.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

constexpr int kAchievementCount = 50;

// The definition table (filled at start-up): name, category "default", a zero word.
struct AchievementDefinitionEntry {
    char name[32];
    char category[32];
    int32_t reserved;
};
void BuildAchievementDefinitions();
const AchievementDefinitionEntry* GetAchievementDefinition(int index);
// The index of the definition with exactly this name, -1 for none.
int FindAchievementIndex(const char* name);
// The count of achievements the server holds.
int32_t GetAwardedAchievementCount();

// Raises achievement `index` to state 1 (a higher state stays).
void MarkAchievementEarned(int index);

// What the manager asks of the client's achievement manager. Its answers come back through
// AchievementManager::OnStatusRetrieved and AchievementManager::OnAwarded.
class IOnlineAchievementClient {
public:
    virtual ~IOnlineAchievementClient() = default;
    // Asks which of `names` the local user holds; false when it cannot be asked (no answer comes).
    virtual bool RequestStatus(const std::vector<std::string>& names) = 0;
    // After a status answer: whether the server holds `name` for the local user.
    virtual bool IsAwarded(const char* name) = 0;
    // Awards `names` for the local user, or (forLocalUser false) keeps them for the next login;
    // false when it cannot be asked.
    virtual bool Award(bool forLocalUser, const std::vector<std::string>& names) = 0;
    // The client's offline achievement cache: the most bytes it takes (0 without a client), a copy
    // into `buffer` (`size` bytes), and a cache read back from the save game.
    virtual int CacheSize() { return 0; }
    virtual void SaveCache(char* buffer, int size) { (void)buffer, (void)size; }
    virtual void RestoreCache(char* bytes, int size) { (void)bytes, (void)size; }
};
// The client's achievement manager by default; null restores it.
void SetOnlineAchievementClient(IOnlineAchievementClient* client);
// The client is going away: its achievement manager is listened to afresh next time.
void OnlineAchievementClientStopped();

class AchievementManager final : public Qv::Memcard::IMemcardNotifiable {
public:
    static constexpr uint32_t kAwardChyronKey = 0xB51D303Eu;
    static constexpr int32_t kAwardChyronKind = 3;
    static constexpr int kAchievementsStat = 12; // ACHIEVEMENTS_UNLOCKED

    static AchievementManager* Create();
    static void Destroy();

    // `name` among the 50 is marked earned; any other name does nothing.
    void AwardByName(const char* name);
    void RequestSync();

    // The client's answers.
    void OnStatusRetrieved(bool error);
    void OnAwarded(const std::vector<std::string>& awarded, bool error);

    // The row of table Blobs that holds the client's achievement cache in the save game.
    static constexpr uint32_t kCacheBlobId = 0x907F6F7Bu;

    // A sync, then the client's cache into the blob row.
    void BeforeSave() override;
    // Offline, the client's cache comes back from the blob row (a blob larger than the client's
    // cache is refused); logged in, the server is the source and nothing is read. Either way the
    // next pass retrieves (asks the server what it holds) before it awards.
    void AfterLoad() override;

    bool IsRunning() const { return mRunning; }
    bool IsPending() const { return mPending; }
    int Mode() const { return mMode; }

private:
    AchievementManager() = default;
    void RetrievePass();
    void AwardPass();
    void RunPass();
    void EndPass();

    std::vector<int> mKept; // the AchKeys of the retrieve pass's query
    uint8_t mMode = 0;      // 0: retrieve next, 1: award next
    bool mRunning = false;
    bool mPending = false;
};
AchievementManager* GetAchievementManager();

// The database the achievements live in: the game database's by default (tests give theirs; null
// restores the default).
void SetAchievementDatabase(sqlite3* connection);
