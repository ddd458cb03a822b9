/*
 * Holds the rules of a play-now request, lets callers edit them by name, and checks them before
 * use. Filters, string preferences and integer preferences each sit in a container sorted by name,
 * which allows binary search and a stable order when stepping through. The options own their
 * rules: a pointer handed out stays good until that rule is removed, the options are reset or they
 * are destroyed. Each container has one shared cursor for stepping, and adding to or removing from
 * it starts the stepping over. Most limits are not enforced while editing but reported by
 * validation, which logs what it finds.
 */
#include "packages/vorn/playnow/PlayNowOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "packages/vorn/base/TitleParameters.h"

namespace Vorn {

namespace {

// Builds an object in allocator memory and gives null when there is none, so callers must test the
// result. What is made here must be released through DeleteRule, not with delete.
template <class T, class... A>
T* NewRule(A&&... args)
{
    void* block = Allocator::Alloc(sizeof(T));
    return block != nullptr ? new (block) T(static_cast<A&&>(args)...) : nullptr;
}

template <class T>
void DeleteRule(T* rule)
{
    if (rule == nullptr)
        return;
    // Placement new has no matching delete, so the destructor is run by hand before the block is
    // freed.
    rule->~T();
    Allocator::Free(rule);
}

// Gives the first entry whose name is not less than the one asked for. That is either the entry
// itself or the place where it would have to go, so callers still compare the name. The name must
// not be null.
template <class Map>
auto FindSlot(Map& map, const char* name)
{
    return std::lower_bound(map.begin(), map.end(), name,
                            [](const auto& entry, const char* key) { return std::strcmp(entry.first.c_str(), key) < 0; });
}

template <class Map>
auto Lookup(Map& map, const char* name) -> decltype(map.begin()->second)
{
    if (name == nullptr)
        return nullptr;
    // With "a" and "c" stored, asking for "b" lands on "c"; the second comparison turns that into
    // null.
    auto it = FindSlot(map, name);
    return it != map.end() && std::strcmp(it->first.c_str(), name) == 0 ? it->second : nullptr;
}

template <class Map>
void RemoveNamed(Map& map, const char* name)
{
    if (name == nullptr)
        return;
    auto it = FindSlot(map, name);
    if (it != map.end() && std::strcmp(it->first.c_str(), name) == 0) {
        // The rule is deleted before its entry is erased, because the container holds only a plain
        // pointer. The name is not used after this, so it may be the rule's own text.
        DeleteRule(it->second);
        map.erase(it);
    }
}

template <class Map>
void RemoveAll(Map& map)
{
    for (auto& entry : map)
        DeleteRule(entry.second);
    map.clear();
}

// Takes over the rule and keeps the container sorted. It does not look for duplicates, so the
// caller must have made sure that the name is free.
template <class Map>
void InsertNamed(Map& map, decltype(map.begin()->second) rule)
{
    auto it = FindSlot(map, rule->GetName());
    map.insert(it, {PlayNowText(rule->GetName()), rule});
}

// Gives the entry at the cursor and moves on. At the end it gives null and leaves the cursor
// there, so further calls keep giving null until the cursor is set back.
template <class Map>
auto NextOf(Map& map, size_t& position) -> decltype(map.begin()->second)
{
    return position < map.size() ? map[position++].second : nullptr;
}

} // namespace

PlayNowOptions* PlayNowOptions::CreateFromString(const char* text, size_t length)
{
    // The type and version given here are only a start for InitFromString to work on.
    auto* options = NewRule<PlayNowOptions>(PlayNowSessionType::FindServer, "", 1);
    if (options == nullptr)
        return nullptr;
    if (!options->InitFromString(text, length)) {
        // A text that cannot be read leaves nothing behind: the half-filled options are destroyed
        // and the caller gets null.
        Destroy(options);
        return nullptr;
    }
    return options;
}

void PlayNowOptions::Destroy(PlayNowOptions* options) { DeleteRule(options); }

PlayNowOptions::PlayNowOptions(PlayNowSessionType sessionType, const char* gameProtocolVersion, int32_t version)
{
    // Must come first, since it would overwrite the version, protocol text and threshold set
    // below.
    Reset();
    // A version of 2 or more is ignored and leaves the 1 set by Reset.
    if (version < 2)
        m_version = version;
    m_sessionType = sessionType;
    if (gameProtocolVersion != nullptr)
        m_gameProtocolVersion = gameProtocolVersion;
    // Listing servers starts with the one threshold that fits it: one player from time 0.
    if (sessionType == PlayNowSessionType::ListServers)
        m_countThresholds.Add(0, 1);
}

PlayNowOptions::~PlayNowOptions()
{
    // The containers hold plain pointers, so the rules have to be deleted here or they would leak.
    RemoveAll(m_filters);
    RemoveAll(m_strings);
    RemoveAll(m_integers);
}

// Puts back the default settings and deletes each rule, so pointers to rules obtained earlier are
// dead afterwards. The session type is left as it is.
void PlayNowOptions::Reset()
{
    m_debugLevel = PlayNowDebugLevel::Off;
    m_hostSetupTimeout = 60;
    m_version = 1;
    m_poolMaxPlayers = 1;
    m_poolTimeout = 30;
    m_countThresholds.Clear();
    m_fitThresholds.Clear();
    m_gameProtocolVersion.clear();
    RemoveAll(m_filters);
    RemoveAll(m_strings);
    RemoveAll(m_integers);
    m_listServersMaxCount = 20;
    m_countServersAvailableForReset = false;
    m_debugHostAssignment = 0;
    // The containers are empty now, so cursors from an earlier walk must not carry over to the
    // rules added next.
    m_filterPosition = m_stringPosition = m_integerPosition = 0;
}

void PlayNowOptions::SetVersion(int32_t version)
{
    // Other values are dropped without a message and the old version stays.
    if (version == 0 || version == 1)
        m_version = version;
}

void PlayNowOptions::AddPoolPlayerCountThreshold(uint32_t time, uint32_t value)
{
    // A threshold of no players is ignored, and so is one above a single player when servers are
    // listed. Nothing is logged or returned, so the caller cannot tell.
    if (value == 0 || (m_sessionType == PlayNowSessionType::ListServers && value > 1))
        return;
    m_countThresholds.Add(time, value);
}

void PlayNowOptions::SetGameProtocolVersion(const char* text)
{
    if (text != nullptr)
        m_gameProtocolVersion = text;
}

// Gives the new filter, still owned by the options, or null when the name is empty or taken,
// memory runs out or the filter finds itself invalid.
PlayNowFilter* PlayNowOptions::AddFilter(const char* name, const char* const* possibleValues, size_t count,
                                         const char* matchingGameAttrib)
{
    // Set back even when the add fails, so a failed call also restarts a walk with NextFilter.
    m_filterPosition = 0;
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    if (Lookup(m_filters, name) != nullptr) {
        PlayNowLogf("Error: PlayNowFilter named '%.32s' already exists.\n", name);
        return nullptr;
    }
    auto* filter = NewRule<PlayNowFilter>(name, possibleValues, count, matchingGameAttrib);
    if (filter == nullptr)
        return nullptr;
    // The constructor has no return value, so a bad argument shows only here; the object is
    // dropped before it gets into the container.
    if (!filter->IsValid()) {
        DeleteRule(filter);
        return nullptr;
    }
    InsertNamed(m_filters, filter);
    // Called for its log messages only. A filter that goes over the limit stays in, and Validate
    // fails later unless values are taken away.
    CheckPermutations();
    m_filterPosition = 0;
    return filter;
}

PlayNowFilter* PlayNowOptions::GetFilter(const char* name) { return Lookup(m_filters, name); }

void PlayNowOptions::RemoveFilter(const char* name)
{
    RemoveNamed(m_filters, name);
    // The entries behind the removed one have moved down, so the old position could skip one.
    m_filterPosition = 0;
}

void PlayNowOptions::RemoveAllFilters()
{
    RemoveAll(m_filters);
    m_filterPosition = 0;
}

// A loop over all filters runs until null comes back. To walk again, the cursor must first be set
// back by an add, a remove or Reset.
PlayNowFilter* PlayNowOptions::NextFilter() { return NextOf(m_filters, m_filterPosition); }

namespace {

// A name taken by either kind of preference refuses a new preference of that name.
template <class Strings, class Integers>
bool PreferenceNameTaken(Strings& strings, Integers& integers, const char* name)
{
    // Both kinds share one set of names, so the string container is searched first and the integer
    // one only if needed. Filters are not looked at: a filter and a preference may have the same
    // name.
    const bool isString = Lookup(strings, name) != nullptr;
    if (!isString && Lookup(integers, name) == nullptr)
        return false;
    PlayNowLogf("Error: Cannot add a PlayNowPreference named \"%.32s\", a %sPreference already exists with that name.",
                name, isString ? "String" : "Integer");
    return true;
}

} // namespace

// Follows the same steps as AddFilter, but the name must be free among the integer preferences
// too. The number of preferences is not limited here.
PlayNowStringPreference* PlayNowOptions::AddStringPreference(const char* name, uint32_t weight,
                                                             const char* const* labels, size_t labelCount,
                                                             const float* fitTable, size_t fitTableCount,
                                                             const char* matchingGameAttrib,
                                                             PlayNowMatchingOption matchingOption,
                                                             PlayNowVotingMethod votingMethod)
{
    m_stringPosition = 0;
    if (name == nullptr || name[0] == '\0' || PreferenceNameTaken(m_strings, m_integers, name))
        return nullptr;
    auto* pref = NewRule<PlayNowStringPreference>(name, weight, labels, labelCount, fitTable, fitTableCount,
                                                  matchingGameAttrib, matchingOption, votingMethod);
    if (pref == nullptr)
        return nullptr;
    // An invalid preference is deleted before it is listed, so stored preferences have all passed
    // this test.
    if (!pref->IsValid()) {
        DeleteRule(pref);
        return nullptr;
    }
    InsertNamed(m_strings, pref);
    return pref;
}

PlayNowStringPreference* PlayNowOptions::GetStringPreference(const char* name) { return Lookup(m_strings, name); }

void PlayNowOptions::RemoveStringPreference(const char* name)
{
    RemoveNamed(m_strings, name);
    m_stringPosition = 0;
}

void PlayNowOptions::RemoveAllStringPreferences()
{
    RemoveAll(m_strings);
    m_stringPosition = 0;
}

PlayNowStringPreference* PlayNowOptions::NextStringPreference() { return NextOf(m_strings, m_stringPosition); }

// The name must also be free among the string preferences; the result is owned by the options and
// null on failure.
PlayNowIntegerPreference* PlayNowOptions::AddIntegerPreference(const char* name, uint32_t weight, uint32_t scale,
                                                               const char* matchingGameAttrib,
                                                               PlayNowMatchingOption matchingOption)
{
    m_integerPosition = 0;
    if (name == nullptr || name[0] == '\0' || PreferenceNameTaken(m_strings, m_integers, name))
        return nullptr;
    auto* pref = NewRule<PlayNowIntegerPreference>(name, weight, scale, matchingGameAttrib, matchingOption);
    if (pref == nullptr)
        return nullptr;
    if (!pref->IsValid()) {
        DeleteRule(pref);
        return nullptr;
    }
    InsertNamed(m_integers, pref);
    return pref;
}

PlayNowIntegerPreference* PlayNowOptions::GetIntegerPreference(const char* name) { return Lookup(m_integers, name); }

void PlayNowOptions::RemoveIntegerPreference(const char* name)
{
    RemoveNamed(m_integers, name);
    m_integerPosition = 0;
}

void PlayNowOptions::RemoveAllIntegerPreferences()
{
    RemoveAll(m_integers);
    m_integerPosition = 0;
}

PlayNowIntegerPreference* PlayNowOptions::NextIntegerPreference() { return NextOf(m_integers, m_integerPosition); }

// The best possible score is the sum of the weights of both kinds: weights of 3 and 1 give 4.
// Filters add nothing.
float PlayNowOptions::GetMaxFitScore() const
{
    float sum = 0.0f;
    for (const auto& entry : m_integers)
        sum += float(entry.second->GetWeight());
    for (const auto& entry : m_strings)
        sum += float(entry.second->GetWeight());
    return sum;
}

float PlayNowOptions::NormalizeFitScore(float score) const
{
    const float max = GetMaxFitScore();
    // With no preferences, or only weights of 0, there is nothing to miss, so each score counts as
    // perfect; this also avoids a division by zero.
    if (max == 0.0f)
        return 1.0f;
    // With a maximum of 4 a score of 2 becomes 0.5, while 5 is held at 1 and a negative score at
    // 0.
    return std::clamp(score / max, 0.0f, 1.0f);
}

// Counts the values that are set and those that could be set. Only the first count can fail the
// check; the second merely logs a warning, because unused possible values cost nothing yet.
bool PlayNowOptions::CheckPermutations() const
{
    uint32_t potential = 0;
    uint32_t actual = 0;
    for (const auto& entry : m_filters) {
        const PlayNowFilter& f = *entry.second;
        // A filter with one value or none leaves no choice and adds nothing. Filters with 3 and 4
        // values count as 7, which is still within the limit of 8.
        if (f.PossibleValues().Count() > 1)
            potential += uint32_t(f.PossibleValues().Count());
        if (f.Values().Count() > 1)
            actual += uint32_t(f.Values().Count());
    }
    // No choice at all is still one combination, so the messages do not report 0.
    potential = potential == 0 ? 1 : potential;
    actual = actual == 0 ? 1 : actual;
    if (actual > 8) {
        PlayNowLogf("Error: This PlayNowOptions object has %u actual filterValue permutations. (You can only have 8 "
                    "actual filterValue permutations.)\n",
                    actual);
        return false;
    }
    if (potential > 8)
        PlayNowLogf("Warning: This PlayNowOptions object has %u potential filterValue permutations. (This is ok, "
                    "though, since you only have %u actual filterValue permutations.)\n",
                    potential, actual);
    return true;
}

bool PlayNowOptions::CheckPool()
{
    // The checks below depend on the version, so an unknown one ends the function at once. After
    // this point errors are gathered, so that one run logs them all.
    if (m_version > 1) {
        PlayNowLogf("Error: PlayNowOptionsVersion should be between 0 and %d; but is set to %d...\n", 1, m_version);
        return false;
    }
    bool ok = true;
    const bool serverSearch =
        m_sessionType == PlayNowSessionType::FindServer || m_sessionType == PlayNowSessionType::ListServers;
    if (m_poolMaxPlayers == 0) {
        PlayNowLogf("Error: PlayNowOptions PoolMaxPlayers must be > 0...\n");
        ok = false;
    } else if (m_poolMaxPlayers > 1 && serverSearch) {
        PlayNowLogf("Warning: LIST_SERVERS & FIND_SERVER search types override max pool players.  Value ignored.\n");
    }
    // Both sides are widened to 64 bits, so a signed and an unsigned count compare correctly. A
    // pool as large as the title's maximum passes, and without title parameters the test is
    // skipped.
    if (TitleParameters::Exists() &&
        int64_t(TitleParameters::Instance()->GetGameManagerParameters().GetMaxGamePlayers()) <
            int64_t(m_poolMaxPlayers)) {
        PlayNowLogf("Error: PlayNowOptions PoolMaxPlayers must be < the MaxPossibleGamePlayerCount specified in the "
                    "GameManagerParameters.\n");
        ok = false;
    }
    // Count thresholds may not go beyond the pool's own timeout and size, which are passed here as
    // the bounds.
    if (!PlayNowCheckThresholds(m_countThresholds, uint32_t(m_poolTimeout), m_poolMaxPlayers,
                                "PoolPlayerCountThresholds", "PoolPlayerTimeout", "PoolMaxPlayers"))
        ok = false;
    // Pool-wide fit thresholds belong to version 0. In version 1 a single one is an error; in
    // version 0 they are checked against the sum of the weights, so the preferences should be in
    // place before this runs.
    if (m_version == 1 && m_fitThresholds.Count() != 0) {
        PlayNowLogf("Error: PlayNowOptions PoolPlayerFitThresholdList is only valid for PlayNowOptions version 0.  "
                    "This object is version %d\n",
                    m_version);
        ok = false;
    } else if (m_version == 0 &&
               !PlayNowCheckThresholds(m_fitThresholds, uint32_t(m_poolTimeout), uint32_t(GetMaxFitScore()),
                                       "PoolPlayerFitThresholds", "PoolPlayerTimeout", "'max fit score'")) {
        ok = false;
    }
    if (serverSearch) {
        PlayNowText text;
        for (size_t i = 0; i < m_countThresholds.Count(); ++i) {
            char pair[32];
            // Writes the list as time:value pairs, so thresholds of 4 at time 0 and 2 at time 10
            // become "0:4|10:2". Only the exact list "0:1" passes without the warning, and the
            // warning does not fail the check.
            std::snprintf(pair, sizeof(pair), "%s%d:%d", i == 0 ? "" : "|", int32_t(m_countThresholds.At(i).GetTime()),
                          int32_t(m_countThresholds.At(i).GetValue()));
            text += pair;
        }
        if (text != "0:1")
            PlayNowLogf("Warning: LIST_SERVER and FIND_SERVER search types override PlayerCountThresholds.  Values "
                        "ignored.\n");
    }
    return ok;
}

bool PlayNowOptions::Validate()
{
    // The older version is still accepted; this only logs.
    if (m_version == 0)
        PlayNowLogf("Warning: the current playNowOptions version is %d, but this is only version %d.\n", 1, 0);
    // A bad pool ends validation here, so problems in filters and preferences are not logged until
    // the pool is right.
    if (!CheckPool())
        return false;
    // From here on a failure is remembered and the loops go on, so the log names each faulty rule
    // in one run.
    bool ok = CheckPermutations();
    for (const auto& entry : m_filters)
        if (entry.second->Values().Count() == 0) {
            PlayNowLogf("Error in %s named '%s' :\n\t%s\n", "PlayNowFilter", entry.second->GetName(),
                        "Filter is Empty. (Filters must have at least 1 value.)");
            ok = false;
        }
    // Shared by both loops: each preference gets the same flag, so one of either kind is enough to
    // set it.
    bool anyFitThresholds = false;
    for (const auto& entry : m_strings)
        if (!entry.second->Check(m_version, m_poolTimeout, &anyFitThresholds))
            ok = false;
    for (const auto& entry : m_integers)
        if (!entry.second->Check(m_version, m_poolTimeout, &anyFitThresholds))
            ok = false;
    // In version 1 having no fit threshold at all fails the validation, even when the rules
    // themselves passed. Version 0 is exempt.
    if (m_version == 1 && !anyFitThresholds) {
        PlayNowLogf("Warning: no preferences define a fitThreshold; each will default to 0:0, causing you to match "
                    "anybody...\n");
        return false;
    }
    return ok;
}

bool PlayNowOptions::WriteToString(char* buffer, size_t size) const
{
    if (buffer == nullptr)
        return false;
    PlayNowText text;
    PrintText(text);
    // Equal is too small as well, because the terminator needs a byte. When the text does not fit,
    // the buffer is left untouched.
    if (text.size() >= size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

size_t PlayNowOptions::GetStringLength() const
{
    // The text is built in full just to measure it. The result includes the terminator: a text of
    // 40 characters gives 41, and a buffer of exactly that size satisfies WriteToString as long as
    // the options do not change in between.
    PlayNowText text;
    PrintText(text);
    return text.size() + 1;
}

} // namespace Vorn
