#pragma once
// The achievement manager: the client's single owner of achievement state. It keeps a store of
// achievement definitions (which achievements exist, in which groups, with which attributes and
// display names) with the local user's progress on each, builds the lists of achievement objects
// the game reads, talks to the achievement service, and reports results through the game's
// listeners. Achievements the title lets the game award offline come from the title parameters,
// are counted locally, survive in the game's save data as a text blob this manager writes and
// checks, and reach the server at the next login. A component of the connection manager: a login
// completes only once the definitions and the user's progress are loaded. Game thread only.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "packages/vorn/achievements/AchievementObjects.h"
#include "packages/vorn/achievements/AchievementService.h"
#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/base/TxnFunctor.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {

class ServiceHubImpl;

class AchievementManagerListener {
public:
    virtual ~AchievementManagerListener() = default;
    virtual void OnGroupAdvanced(AchievementGroupProgress* progress, int32_t error) = 0;
    virtual void OnGroupRegressed(AchievementGroupProgress* progress, int32_t error) = 0;
    virtual void OnGroupProgressHistoriesLoaded(AchievementGroupProgress* progress, int32_t error) = 0;
    virtual void OnAchievementHistoriesLoaded(Achievement* achievement, int32_t error) = 0;
    virtual void OnAchievementAwarded(Achievement* achievement, int32_t error) = 0;
    virtual void OnAchievementUnset(Achievement* achievement, int32_t error) = 0;
    virtual void OnGroupHistoriesLoaded(AchievementGroup* group, int32_t error) = 0;
    virtual void OnOwnerAchievementsLoaded(int32_t error) = 0;
    virtual void OnOwnerGroupProgressLoaded(int32_t error) = 0;
    // The list and the map live only for the call.
    virtual void OnAchievementsAwarded(AchievementList* list, int32_t error, AchievementErrorMap* errors) = 0;
    virtual void OnAchievementsUnset(AchievementList* list, int32_t error, AchievementErrorMap* errors) = 0;
    virtual void OnGroupsAdvanced(AchievementGroupProgressList* list, int32_t error, AchievementErrorMap* errors) = 0;
    virtual void OnGroupsRegressed(AchievementGroupProgressList* list, int32_t error,
                                   AchievementErrorMap* errors) = 0;
};

using AchievementText = std::basic_string<char, std::char_traits<char>, StlAllocator<char>>;
// Keys in byte order, the shorter first on a tie.
using AchievementAttributes =
    std::map<AchievementText, AchievementText, std::less<>,
             StlAllocator<std::pair<const AchievementText, AchievementText>>>;

struct AchievementDefinition {
    AchievementAttributes attributes;
    char groupName[kAchievementNameSize] = {};
    const char* displayName = "";
    char name[kAchievementNameSize] = {};
    int32_t platformId = -1;
    int32_t position = -1;
    int32_t count = 0;
    VornDateTime date;
    uint8_t offlineAwardable = 0;
};

using AchievementDefinitionMap =
    std::map<AchievementText, AchievementDefinition, std::less<>,
             StlAllocator<std::pair<const AchievementText, AchievementDefinition>>>;

struct AchievementGroupDefinition {
    AchievementAttributes attributes;
    char name[kAchievementNameSize] = {};
    const char* displayName = "";
    int32_t isProgression = 0;
    AchievementDefinitionMap definitions;
};

using AchievementGroupMap =
    std::map<AchievementText, AchievementGroupDefinition, std::less<>,
             StlAllocator<std::pair<const AchievementText, AchievementGroupDefinition>>>;

// The game's interface to the manager.
class AchievementManager {
public:
    virtual ~AchievementManager() = default;
    virtual void AddListener(AchievementManagerListener* listener) = 0;
    virtual void RemoveListener(AchievementManagerListener* listener) = 0;
    virtual int32_t GetLastServerError() const = 0;
    virtual void ResetLocalProgress() = 0;
    virtual int LoadOfflineProgress(char* text, int length) = 0;
    virtual void SaveOfflineProgress(char* buffer, int length) = 0;
    virtual int GetOfflineProgressSize() const = 0;
    virtual int GetMaxOfflineProgressSize() const = 0;
    virtual AchievementGroupList* GetGroups() = 0;
    virtual AchievementGroup* FindGroup(const char* name) = 0;
    virtual Achievement* FindAchievement(const char* name) = 0;
    virtual AchievementGroupProgressList* GetGroupProgressList() = 0;
    virtual AchievementGroupProgress* FindGroupProgress(const char* groupName) = 0;
    virtual void RequestOwnerAchievementsByGroup(const Owner* owners, int ownerCount, const char* const* groupNames,
                                                 int groupCount) = 0;
    virtual void RequestOwnerAchievements(const Owner* owners, int ownerCount, const char* const* names,
                                          int nameCount) = 0;
    virtual AchievementList* GetOwnerAchievements() = 0;
    virtual void ClearOwnerAchievements() = 0;
    virtual void RequestOwnerGroupProgress(const Owner* owners, int ownerCount, const char* const* groupNames,
                                           int groupCount) = 0;
    virtual AchievementGroupProgressList* GetOwnerGroupProgress() = 0;
    virtual void ClearOwnerGroupProgress() = 0;
    virtual void AwardAchievements(const Owner* owner, const char* const* names, int count) = 0;
    virtual void UnsetAchievements(const Owner* owner, const char* const* names, int count) = 0;
    virtual void EvaluateAchievements(const Owner* owner, const char* const* names, int count) = 0;
    virtual void EvaluateGroups(const Owner* owner, const char* const* groupNames, int count) = 0;
    virtual void EvaluateGroupsAgain(const Owner* owner, const char* const* groupNames, int count) = 0;
};

class AchievementManagerImpl final : public AchievementManager, public ConnMgrComponent, public IdleClient {
public:
    enum LoadState : int32_t { kCreated = 1, kOfflineLoaded = 2, kReady = 3, kFailed = 5 };
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr int kOfflineHeaderSize = 128;
    static constexpr int kOfflineEntrySize = 96;
    static constexpr int kOfflineVersion = 3;

    explicit AchievementManagerImpl(ServiceHubImpl* hub);
    ~AchievementManagerImpl() override;
    AchievementManagerImpl(const AchievementManagerImpl&) = delete;
    AchievementManagerImpl& operator=(const AchievementManagerImpl&) = delete;

    // The game's interface.
    void AddListener(AchievementManagerListener* listener) override { m_listeners.Add(listener); }
    void RemoveListener(AchievementManagerListener* listener) override { m_listeners.Remove(listener); }
    int32_t GetLastServerError() const override { return m_lastServerError; }
    void ResetLocalProgress() override;
    int LoadOfflineProgress(char* text, int length) override;
    void SaveOfflineProgress(char* buffer, int length) override;
    int GetOfflineProgressSize() const override;
    int GetMaxOfflineProgressSize() const override;
    AchievementGroupList* GetGroups() override;
    AchievementGroup* FindGroup(const char* name) override;
    Achievement* FindAchievement(const char* name) override;
    AchievementGroupProgressList* GetGroupProgressList() override;
    AchievementGroupProgress* FindGroupProgress(const char* groupName) override;
    void RequestOwnerAchievementsByGroup(const Owner* owners, int ownerCount, const char* const* groupNames,
                                         int groupCount) override;
    void RequestOwnerAchievements(const Owner* owners, int ownerCount, const char* const* names,
                                  int nameCount) override;
    AchievementList* GetOwnerAchievements() override { return &m_ownerAchievements; }
    void ClearOwnerAchievements() override { m_ownerAchievements.Clear(); }
    void RequestOwnerGroupProgress(const Owner* owners, int ownerCount, const char* const* groupNames,
                                   int groupCount) override;
    AchievementGroupProgressList* GetOwnerGroupProgress() override { return &m_ownerGroupProgress; }
    void ClearOwnerGroupProgress() override { m_ownerGroupProgress.Clear(); }
    void AwardAchievements(const Owner* owner, const char* const* names, int count) override;
    void UnsetAchievements(const Owner* owner, const char* const* names, int count) override;
    void EvaluateAchievements(const Owner* owner, const char* const* names, int count) override;
    void EvaluateGroups(const Owner* owner, const char* const* groupNames, int count) override;
    void EvaluateGroupsAgain(const Owner* owner, const char* const* groupNames, int count) override
    {
        EvaluateGroups(owner, groupNames, count);
    }
    const AchievementSource* GetSource() const { return &m_source; }

    // Connection-manager component.
    void OnInit() override;
    void OnContextChanged(void*) override {}
    void OnOnline() override;
    void OnLocalStart() override {}
    void OnDisconnected() override;
    void OnShutdown() override {}
    void Update(uint32_t) override {}
    int32_t GetOnlineStatus() override { return m_loadState; }
    int32_t GetLocalStatus() override { return 0; }
    int32_t GetOnlineError() override { return m_loadError; }
    int32_t GetLocalError() override { return 0; }
    // Delivers the failures of requests that could not be sent.
    void Idle(uint32_t now) override;

    // What the objects use.
    int32_t MapError(int32_t raw);
    bool LoggedIn() const;
    int64_t CurrentUserId() const;
    Owner CurrentUser() const { return Owner(CurrentUserId(), Owner::kTypeUser); }
    TransactorImpl* Transactor() const;
    AchievementService* Service() const;
    const AchievementGroupDefinition* FindGroupDefinition(const char* name) const;
    const AchievementDefinition* FindDefinition(const char* groupName, const char* name) const;
    const AchievementDefinition* FindDefinitionByName(const char* name) const;
    // Inserts a definition the store does not hold (a held one stays unchanged).
    void InsertDefinition(const AchievementDefinition& definition);
    // Replaces the stored definition's attributes, group name, display name, position, count and
    // date with the record's; nothing when the store has no such definition.
    void UpdateDefinition(const AchievementDefinition& definition);
    // The stored definition at that position of the group (the first in key order), or null.
    const AchievementDefinition* DefinitionAtPosition(const char* groupName, int32_t position) const;
    // The highest position among the group's earned definitions, -1 when none.
    int32_t HighestEarnedPosition(const char* groupName) const;
    int GroupStepCount(const char* groupName) const;
    // Runs `functor` at the next idle with an empty reply carrying `code`, as if a request bound to
    // `object` had failed so. An object that goes away first gets it at once, as a cancellation.
    void Defer(void* object, const TxnFunctor& functor, int32_t code);
    void CancelDeferred(void* object);
    // Cancels the object's pending requests and deferred failures.
    void CancelForObject(void* object);
    // Sends through the account engine with the manager's time-out, bound to `object` (its
    // destructor cancels it); without an engine the completion fails at the next idle (-105).
    void SendBound(FieldPacket& request, const TxnFunctor& functor, void* object);
    void SendOneway(FieldPacket& request);
    ListenerList& Listeners() { return m_listeners; }
    int32_t LoadState() const { return m_loadState; }
    int32_t LoadError() const { return m_loadError; }
    const AchievementGroupMap& Definitions() const { return m_definitions; }
    // The offline progress body of the store as it stands (without its terminator).
    AchievementText OfflineProgressBody() const;

private:
    struct DeferredFailure {
        void* object;
        TxnFunctor functor;
        int32_t code;
    };
    struct BatchRequest;

    AchievementDefinition* MutableDefinition(const char* groupName, const char* name);
    AchievementGroupDefinition& GroupFor(const char* name);
    const char* KeepDisplayName(const AchievementAttributes& attributes);
    void RebuildAllAchievements();
    void RebuildGroups();
    void RebuildGroupProgress();
    void FailLoad(int32_t raw);
    void SendGroupDefinitions();
    void OnSynchReply(FieldPacket* reply, void* data, int length);
    void OnGroupDefinitionsReply(FieldPacket* reply, void* data, int length);
    void OnDefinitionsReply(FieldPacket* reply, void* data, int length);
    void OnUserAchievementsReply(FieldPacket* reply, void* data, int length);
    void OnOwnerAchievementsReply(FieldPacket* reply, void* data, int length);
    void OnOwnerAchievementsByGroupReply(FieldPacket* reply, void* data, int length);
    void OnOwnerGroupProgressReply(FieldPacket* reply, void* data, int length);
    void OnAwardReply(FieldPacket* reply, void* data, int length);
    void OnUnsetReply(FieldPacket* reply, void* data, int length);
    void OnStatusChange(FieldPacket* packet, void* data, int length);
    void ReadOwnerAchievements(FieldPacket& reply, bool byGroup);
    BatchRequest* MakeBatch(const Owner* owner, const char* const* names, int count);
    void FinishBatch(BatchRequest* batch);
    // The names of the group lists, groups first, for the definition and progress requests.
    int GroupNames(const char** out, int capacity) const;

    AchievementSource m_source;
    int32_t m_lastServerError = 0;
    ServiceHubImpl* m_hub;
    int32_t m_platformIdCount = 0;
    int32_t m_offlineAwardCount = 0;
    int32_t m_loadState = kCreated;
    int32_t m_loadError = 0;
    AchievementList m_allAchievements;
    AchievementGroupList m_groups;
    AchievementGroupProgressList m_groupProgress;
    AchievementList m_ownerAchievements;
    AchievementGroupProgressList m_ownerGroupProgress;
    ListenerList m_listeners;
    AchievementGroupMap m_definitions;
    std::list<VornDateTime, StlAllocator<VornDateTime>> m_awardDates;
    std::list<AchievementText, StlAllocator<AchievementText>> m_displayNames;
    std::list<DeferredFailure, StlAllocator<DeferredFailure>> m_deferred;
    std::list<DeferredFailure, StlAllocator<DeferredFailure>> m_running;
    std::list<BatchRequest*, StlAllocator<BatchRequest*>> m_batches;
    bool m_inIdleTable = false;
};

} // namespace Vorn
