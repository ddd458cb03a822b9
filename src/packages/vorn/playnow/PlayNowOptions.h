#pragma once
// What a PlayNow matchmaking search asks for: the session type, how many players to pool and for
// how long, the pool thresholds, and three sorted collections of named rules (filters, integer
// preferences, string preferences). The options own their rules. They are read from and printed
// as the options text (the matchmaking configuration's form); every problem goes to the debug log.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "packages/vorn/playnow/PlayNowRules.h"

namespace Vorn {

struct PlayNowTextCursor;

class PlayNowOptions {
public:
    static constexpr int32_t kNoPoolTimeout = 2147483647;

    // New options read from the text (constructed as (FindServer, "", 1)), or null when the text
    // does not parse. Delete with Destroy.
    static PlayNowOptions* CreateFromString(const char* text, size_t length);
    static void Destroy(PlayNowOptions* options);

    PlayNowOptions(PlayNowSessionType sessionType, const char* gameProtocolVersion, int32_t version);
    virtual ~PlayNowOptions();
    PlayNowOptions(const PlayNowOptions&) = delete;
    PlayNowOptions& operator=(const PlayNowOptions&) = delete;

    // Every default back, both threshold lists and the protocol version emptied, every rule deleted.
    void Reset();

    // False for null data or a text that does not parse (what was read up to the fault stays);
    // true otherwise, whatever Validate then reports.
    virtual bool InitFromString(const char* data, size_t length);
    // The options text with its terminator; true only when it fits in `size`.
    virtual bool WriteToString(char* buffer, size_t size) const;
    // Length of the options text plus 1.
    virtual size_t GetStringLength() const;
    // Appends the options text; false when the session type or the debug level has no name.
    bool PrintText(PlayNowText& text) const;

    virtual int32_t GetVersion() const { return m_version; }
    // Only 0 and 1 are stored.
    virtual void SetVersion(int32_t version);
    virtual void SetPoolMaxPlayers(uint32_t n) { m_poolMaxPlayers = n; }
    virtual uint32_t GetPoolMaxPlayers() const { return m_poolMaxPlayers; }
    virtual void SetPoolTimeout(int32_t seconds) { m_poolTimeout = seconds; }
    virtual int32_t GetPoolTimeout() const { return m_poolTimeout; }
    // Ignored for value 0, and for ListServers with a value above 1.
    virtual void AddPoolPlayerCountThreshold(uint32_t time, uint32_t value);
    virtual PlayNowThresholdList& GetPoolPlayerCountThresholds() { return m_countThresholds; }
    virtual void AddPoolPlayerFitThreshold(uint32_t time, uint32_t value) { m_fitThresholds.Add(time, value); }
    virtual PlayNowThresholdList& GetPoolPlayerFitThresholds() { return m_fitThresholds; }

    virtual PlayNowFilter* AddFilter(const char* name, const char* const* possibleValues, size_t count,
                                     const char* matchingGameAttrib);
    virtual PlayNowFilter* GetFilter(const char* name);
    virtual void RemoveFilter(const char* name);
    virtual void RemoveAllFilters();
    virtual void ResetFilterIterator() { m_filterPosition = 0; }
    virtual PlayNowFilter* NextFilter();

    virtual PlayNowStringPreference* AddStringPreference(const char* name, uint32_t weight, const char* const* labels,
                                                         size_t labelCount, const float* fitTable,
                                                         size_t fitTableCount, const char* matchingGameAttrib,
                                                         PlayNowMatchingOption matchingOption,
                                                         PlayNowVotingMethod votingMethod);
    virtual PlayNowStringPreference* GetStringPreference(const char* name);
    virtual void RemoveStringPreference(const char* name);
    virtual void RemoveAllStringPreferences();
    virtual void ResetStringPreferenceIterator() { m_stringPosition = 0; }
    virtual PlayNowStringPreference* NextStringPreference();

    virtual PlayNowIntegerPreference* AddIntegerPreference(const char* name, uint32_t weight, uint32_t scale,
                                                           const char* matchingGameAttrib,
                                                           PlayNowMatchingOption matchingOption);
    virtual PlayNowIntegerPreference* GetIntegerPreference(const char* name);
    virtual void RemoveIntegerPreference(const char* name);
    virtual void RemoveAllIntegerPreferences();
    virtual void ResetIntegerPreferenceIterator() { m_integerPosition = 0; }
    virtual PlayNowIntegerPreference* NextIntegerPreference();

    virtual void SetSessionType(PlayNowSessionType type) { m_sessionType = type; }
    virtual PlayNowSessionType GetSessionType() const { return m_sessionType; }
    // A null text is ignored.
    virtual void SetGameProtocolVersion(const char* text);
    virtual const char* GetGameProtocolVersion() const { return m_gameProtocolVersion.c_str(); }
    virtual void SetHostSetupTimeout(uint32_t seconds) { m_hostSetupTimeout = seconds; }
    virtual uint32_t GetHostSetupTimeout() const { return m_hostSetupTimeout; }
    virtual void SetCountServersAvailableForReset(bool on) { m_countServersAvailableForReset = on; }
    virtual bool GetCountServersAvailableForReset() const { return m_countServersAvailableForReset; }
    virtual void SetListServersMaxCount(uint32_t n) { m_listServersMaxCount = n; }
    virtual uint32_t GetListServersMaxCount() const { return m_listServersMaxCount; }
    // The sum of every integer and then every string preference weight.
    virtual float GetMaxFitScore() const;
    // score / GetMaxFitScore() within 0..1; 1 when the maximum is 0.
    virtual float NormalizeFitScore(float score) const;
    virtual bool Validate();
    virtual void SetDebugLevel(PlayNowDebugLevel level) { m_debugLevel = level; }
    virtual PlayNowDebugLevel GetDebugLevel() const { return m_debugLevel; }
    virtual void SetDebugHostAssignment(int64_t userId) { m_debugHostAssignment = userId; }
    virtual int64_t GetDebugHostAssignment() const { return m_debugHostAssignment; }

    // Read-only views in name order (the request encoder and comparisons use them).
    size_t FilterCount() const { return m_filters.size(); }
    const PlayNowFilter& FilterAt(size_t i) const { return *m_filters[i].second; }
    size_t StringPreferenceCount() const { return m_strings.size(); }
    const PlayNowStringPreference& StringPreferenceAt(size_t i) const { return *m_strings[i].second; }
    size_t IntegerPreferenceCount() const { return m_integers.size(); }
    const PlayNowIntegerPreference& IntegerPreferenceAt(size_t i) const { return *m_integers[i].second; }
    const PlayNowThresholdList& PoolPlayerCountThresholds() const { return m_countThresholds; }
    const PlayNowThresholdList& PoolPlayerFitThresholds() const { return m_fitThresholds; }

    // The error form of the options text's messages, at the cursor's line and character.
    static void ReportSyntaxError(const char* message, const PlayNowTextCursor& cursor);

private:
    template <class T>
    using RuleMap = std::vector<std::pair<PlayNowText, T*>, StlAllocator<std::pair<PlayNowText, T*>>>;

    bool ParseHeader(PlayNowTextCursor& cursor);
    bool ParseBlocks(PlayNowTextCursor& cursor);
    bool ParseFilter(PlayNowTextCursor& cursor);
    bool ParseIntegerPreference(PlayNowTextCursor& cursor);
    bool ParseStringPreference(PlayNowTextCursor& cursor);
    bool CheckPool();
    bool CheckPermutations() const;

    PlayNowSessionType m_sessionType = PlayNowSessionType::FindServer;
    PlayNowDebugLevel m_debugLevel = PlayNowDebugLevel::Off;
    uint32_t m_hostSetupTimeout = 60;
    int32_t m_version = 1;
    uint32_t m_poolMaxPlayers = 1;
    int32_t m_poolTimeout = 30;
    PlayNowThresholdList m_countThresholds;
    PlayNowThresholdList m_fitThresholds;
    PlayNowText m_gameProtocolVersion;
    RuleMap<PlayNowFilter> m_filters;
    RuleMap<PlayNowStringPreference> m_strings;
    RuleMap<PlayNowIntegerPreference> m_integers;
    size_t m_filterPosition = 0;
    size_t m_stringPosition = 0;
    size_t m_integerPosition = 0;
    uint32_t m_listServersMaxCount = 20;
    bool m_countServersAvailableForReset = false;
    int64_t m_debugHostAssignment = 0;
};

// The parse position in an options text.
struct PlayNowTextCursor {
    const char* p = nullptr;
    const char* end = nullptr;
    int32_t line = 1;
    int32_t character = 1;
    bool broken = false; // a comment ran to the end of the text
};

} // namespace Vorn
