/*
 * Builds and checks the rules of a matchmaking search: threshold lists, sorted string sets,
 * filters, and integer and string preferences. A rule is built in stages: the base constructor
 * checks the name and attribute and sets m_baseValid, then the derived constructor goes on only
 * with that flag and sets m_valid as its last step. A constructor that rejects its input logs the
 * reason and returns early, so callers have to look at the flag. Later changes are tested against
 * the values or labels given at construction. The Check methods look at the finished state again,
 * since fit tables and thresholds can change after values were chosen.
 */
#include "packages/vorn/playnow/PlayNowRules.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <strings.h>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/gamemanager/GameManagerPlayer.h"

namespace Vorn {

namespace {

// Measures first, then writes. An empty result and a formatting error (n of 0 or below) both give
// an empty text.
PlayNowText FormatV(const char* format, va_list args)
{
    // The measuring call uses up the list it is given, so it gets a copy and `args` stays usable
    // for the second call.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    PlayNowText text;
    if (n <= 0)
        return text;
    // One extra char makes room for the terminator vsnprintf writes; the second resize drops it
    // again. "x%d" with 12 gives n = 3, a buffer of 4 and a final size of 3.
    text.resize(size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    return text;
}

void Emit(const PlayNowText& text)
{
    Debug* d = Debug::Instance();
    if (d == nullptr || !d->IsOutputSet())
        return;
    // The text goes in as an argument of "%s", so a percent sign in a rule name or label is
    // printed and not taken as a format.
    d->Printf(int(text.size()) + 1, "%s", text.c_str());
}

bool Empty(const char* s) { return s == nullptr || s[0] == '\0'; }

// Messages are formatted only when someone reads them.
bool Listening()
{
    const Debug* d = Debug::Instance();
    return d != nullptr && d->IsOutputSet();
}

} // namespace

// Without a debug output only the formatting is saved: the caller's arguments are still evaluated,
// so they should have no side effects.
void PlayNowLogf(const char* format, ...)
{
    if (!Listening())
        return;
    va_list args;
    va_start(args, format);
    const PlayNowText text = FormatV(format, args);
    va_end(args);
    Emit(text);
}

// ---- threshold list ----

const PlayNowThresholdPair* PlayNowThresholdList::Next()
{
    // At the end the position stays put, so further calls keep returning null until ResetIterator.
    // The pointer refers to the list's own element; don't hold it across Clear.
    return m_position < m_pairs.size() ? &m_pairs[m_position++] : nullptr;
}

void PlayNowThresholdList::Clear()
{
    m_pairs.clear();
    ResetIterator();
}

// Keeps one pair per time: a known time gets the new value in its old place, a new time goes to
// the end. Add(0, 4), Add(30, 2), Add(0, 3) leaves (0:3), (30:2). Pairs stay in order of first
// insertion, not sorted by time, and an iteration under way starts over in either case.
void PlayNowThresholdList::Add(uint32_t time, uint32_t value)
{
    auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
                           [time](const PlayNowThresholdPair& p) { return p.GetTime() == time; });
    if (it != m_pairs.end())
        it->SetValue(value);
    else
        m_pairs.emplace_back(time, value);
    ResetIterator();
}

// Compares position by position, so the same pairs added in a different order are unequal. The
// iterator position plays no part.
bool PlayNowThresholdList::operator==(const PlayNowThresholdList& other) const
{
    if (m_pairs.size() != other.m_pairs.size())
        return false;
    for (size_t i = 0; i < m_pairs.size(); ++i)
        if (m_pairs[i].GetTime() != other.m_pairs[i].GetTime() || m_pairs[i].GetValue() != other.m_pairs[i].GetValue())
            return false;
    return true;
}

// Looks at the whole list before answering, so one call logs each faulty pair. Both limits are
// inclusive: with timeLimit 30 and maxValue 4, (0:4) and (30:2) pass while (0:5) and (31:1) fail.
// A pair for time 0 is required, so an empty list fails too. A pair over both limits is logged
// once, for its value.
bool PlayNowCheckThresholds(const PlayNowThresholdList& list, uint32_t timeLimit, uint32_t maxValue,
                            const char* listName, const char* timeName, const char* maxName)
{
    bool ok = true;
    bool zero = false;
    for (size_t i = 0; i < list.Count(); ++i) {
        const PlayNowThresholdPair& p = list.At(i);
        if (p.GetValue() > maxValue) {
            PlayNowLogf("Warning: PlayNowOptions %s found threshold pair (%d:%d) with value > maxValue (%s: %d)\n",
                        listName, int32_t(p.GetTime()), int32_t(p.GetValue()), maxName, int32_t(maxValue));
            ok = false;
        } else if (p.GetTime() > timeLimit) {
            PlayNowLogf("Warning: PlayNowOptions %s found threshold pair (%d:%d) with value > maxValue (%s: %d)\n",
                        listName, int32_t(p.GetTime()), int32_t(p.GetValue()), timeName, int32_t(timeLimit));
            ok = false;
        }
        // Tested apart from the limits: a pair such as (0:9) with too high a value still counts as
        // the one for time 0 and doesn't cause a second message.
        if (p.GetTime() == 0)
            zero = true;
    }
    if (!zero) {
        PlayNowLogf("Warning: PlayNowOptions %s couldn't find a threshold defined for time 0.\n", listName);
        ok = false;
    }
    return ok;
}

// ---- string set ----

bool PlayNowStringSet::Contains(const char* value) const
{
    // Binary search that relies on m_items being sorted by strcmp. Contains, Insert and Erase must
    // use the same ordering, or existing entries would be missed. `value` must not be null; the
    // rules below test for that before calling.
    auto it = std::lower_bound(m_items.begin(), m_items.end(), value,
                               [](const PlayNowText& a, const char* b) { return std::strcmp(a.c_str(), b) < 0; });
    return it != m_items.end() && std::strcmp(it->c_str(), value) == 0;
}

// Inserting at the lower bound keeps the items sorted and unique; a duplicate changes nothing and
// returns false. The iterator isn't reset here, which is why the rules' AddValue methods do it
// first.
bool PlayNowStringSet::Insert(const char* value)
{
    auto it = std::lower_bound(m_items.begin(), m_items.end(), value,
                               [](const PlayNowText& a, const char* b) { return std::strcmp(a.c_str(), b) < 0; });
    if (it != m_items.end() && std::strcmp(it->c_str(), value) == 0)
        return false;
    m_items.insert(it, PlayNowText(value));
    return true;
}

bool PlayNowStringSet::Erase(const char* value)
{
    auto it = std::lower_bound(m_items.begin(), m_items.end(), value,
                               [](const PlayNowText& a, const char* b) { return std::strcmp(a.c_str(), b) < 0; });
    if (it == m_items.end() || std::strcmp(it->c_str(), value) != 0)
        return false;
    m_items.erase(it);
    return true;
}

// ---- rule base ----

PlayNowRule::PlayNowRule(const char* name, const char* matchingGameAttrib, const char* typeName)
    : m_typeName(typeName)
{
    // These two checks log directly with typeName, since ReportError would print a name that may
    // not be set yet. typeName is kept as a pointer and must outlive the rule; the derived classes
    // pass string literals.
    if (Empty(name)) {
        PlayNowLogf("Cannot create a %s with a NULL or empty string for the name.\n", typeName);
        return;
    }
    // Stored before the attribute check, so a rule with a good name and a null attribute keeps its
    // name but not m_baseValid. An empty attribute is accepted.
    m_name = name;
    if (matchingGameAttrib == nullptr) {
        PlayNowLogf("Cannot create a %s with a NULL matchingGameAttrib (use \"\" instead).\n", typeName);
        return;
    }
    m_matchingGameAttrib = matchingGameAttrib;
    m_baseValid = true;
}

// Formats in two steps: the caller's message first, then that text as an argument of the line
// naming the rule's type and name. The early return spares the first step when there is no output.
void PlayNowRule::ReportError(const char* format, ...) const
{
    if (!Listening())
        return;
    va_list args;
    va_start(args, format);
    const PlayNowText message = FormatV(format, args);
    va_end(args);
    PlayNowLogf("Error in %s named '%s' :\n\t%s\n", m_typeName, m_name.c_str(), message.c_str());
}

void PlayNowRule::ReportWarning(const char* format, ...) const
{
    if (!Listening())
        return;
    va_list args;
    va_start(args, format);
    const PlayNowText message = FormatV(format, args);
    va_end(args);
    PlayNowLogf("Warning in %s named '%s' :\n\t%s\n", m_typeName, m_name.c_str(), message.c_str());
}

// ---- filter ----

PlayNowFilter::PlayNowFilter(const char* name, const char* const* possibleValues, size_t count,
                             const char* matchingGameAttrib)
    : PlayNowRule(name, matchingGameAttrib, "PlayNowFilter")
{
    if (!m_baseValid)
        return;
    if (possibleValues == nullptr || count < 2) {
        ReportError("PossibleValues must contain at least two entries!");
        return;
    }
    if (count > 8)
        ReportWarning("Filters with more than 8 possibleValues could cause too many filter permutations...");
    // An illegal entry is logged and skipped and the rest are still taken, unlike the string
    // preference, where one bad label ends construction.
    for (size_t i = 0; i < count; ++i) {
        const char* v = possibleValues[i];
        if (Empty(v) || std::strchr(v, '|') != nullptr) {
            ReportError("Illegal PlayNowFilter possibleValue.  PossibleValues cannot be NULL, \"\", or contain the "
                        "'|' character.  Ignoring entry \"%s\".",
                        v == nullptr ? "NULL" : v);
            continue;
        }
        m_possibleValues.Insert(v);
    }
    // Counted again because skipped entries and duplicates don't add to the set: {"a", "a"} passes
    // the first count of 2 but leaves one value here.
    if (m_possibleValues.Count() < 2) {
        ReportError("PossibleValues must contain at least two entries!");
        return;
    }
    m_valid = true;
}

// Accepts only values from possibleValues, compared case-sensitively. Adding a value that is
// already set returns true and changes nothing. The iterator is reset even when the value is
// refused.
bool PlayNowFilter::AddValue(const char* value)
{
    m_values.ResetIterator();
    if (Empty(value)) {
        ReportError("AddValue: value cannot be NULL or an empty string");
        return false;
    }
    if (!m_possibleValues.Contains(value)) {
        ReportError("AddValue: \"%.32s\" doesn't exist in this filter's possibleValue array...", value);
        return false;
    }
    m_values.Insert(value);
    return true;
}

void PlayNowFilter::RemoveValue(const char* value)
{
    m_values.ResetIterator();
    if (Empty(value)) {
        ReportError("RemoveValue: value cannot be NULL or an empty string");
        return;
    }
    // Removing a value that isn't set only warns; the set stays as it was.
    if (!m_values.Erase(value))
        ReportWarning("Attempting to remove a PlayNowFilterValue that wasn't set.");
}

void PlayNowFilter::ClearValues() { m_values.Clear(); }

bool PlayNowFilter::IsValueSet(const char* value)
{
    if (Empty(value)) {
        ReportError("IsValueSet: value cannot be NULL or an empty string");
        return false;
    }
    return m_values.Contains(value);
}

// ---- integer preference ----

PlayNowIntegerPreference::PlayNowIntegerPreference(const char* name, uint32_t weight, uint32_t scale,
                                                   const char* matchingGameAttrib,
                                                   PlayNowMatchingOption matchingOption)
    : PlayNowRule(name, matchingGameAttrib, "PlayNowIntegerPreference"), m_matchingOption(matchingOption)
{
    if (!m_baseValid)
        return;
    // Goes through the setters so that a weight of 0 is reported and a scale of 0 is replaced
    // during construction as well.
    SetWeight(weight);
    SetScale(scale);
    m_valid = true;
}

// A weight of 0 is reported but still stored, and doesn't make the rule invalid.
void PlayNowIntegerPreference::SetWeight(uint32_t weight)
{
    if (weight == 0)
        PlayNowLogf("Warning: PlayNowIntegerFilter %.32s:\n\tThis rule has no weight, and should be removed...\n",
                    m_name.c_str());
    m_weight = weight;
}

void PlayNowIntegerPreference::SetScale(uint32_t scale)
{
    if (scale == 0) {
        ReportError("Scale must be > 0 to avoid divide by zero.  Defaulting Scale to 1.");
        scale = 1;
    }
    m_scale = scale;
}

// The local player's value is the preference's own value. Other players are kept in m_playerValues
// sorted by user id, one entry each; inserting at the lower bound preserves the order that
// GetPlayerValue's search needs.
void PlayNowIntegerPreference::SetPlayerValue(const GameManagerPlayer* player, int32_t value)
{
    if (player == nullptr)
        return;
    if (player->IsLocal()) {
        SetValue(value);
        return;
    }
    const int64_t id = player->GetUserId();
    auto it = std::lower_bound(m_playerValues.begin(), m_playerValues.end(), id,
                               [](const std::pair<int64_t, int32_t>& a, int64_t b) { return a.first < b; });
    if (it != m_playerValues.end() && it->first == id)
        it->second = value;
    else
        m_playerValues.insert(it, {id, value});
}

// A remote player without a stored value gets the preference's own value: with that value at 5 and
// nothing stored for id 7, the result is 5. A null player gives 0.
int32_t PlayNowIntegerPreference::GetPlayerValue(const GameManagerPlayer* player) const
{
    if (player == nullptr)
        return 0;
    if (player->IsLocal())
        return GetValue();
    const int64_t id = player->GetUserId();
    auto it = std::lower_bound(m_playerValues.begin(), m_playerValues.end(), id,
                               [](const std::pair<int64_t, int32_t>& a, int64_t b) { return a.first < b; });
    return it != m_playerValues.end() && it->first == id ? it->second : GetValue();
}

namespace {

// The part of the preference self-check both kinds share.
bool CheckPreferenceThresholds(const PlayNowThresholdList& list, const char* name, uint32_t weight, int32_t version,
                               int32_t poolTimeout, bool* hasFitThresholds, const std::function<void()>& versionError)
{
    // The flag is only raised, never cleared, so one flag can collect the answer over several
    // preferences; the caller has to start it at false. It is raised even if the list then fails
    // the checks below.
    if (list.Count() != 0 && hasFitThresholds != nullptr)
        *hasFitThresholds = true;
    // An empty list is no fault here: Validate reports a version 1 set without any fit threshold.
    if (version == 1 && list.Count() != 0) {
        char listName[128];
        // snprintf cuts a long rule name to fit the buffer, which affects only the log text.
        std::snprintf(listName, sizeof(listName), "IntegerPref %s FitThresholds", name);
        // The weight is the highest value a threshold may have: a preference of weight 10 accepts
        // (0:10) but not (0:11).
        return PlayNowCheckThresholds(list, uint32_t(poolTimeout), weight, listName, "PoolPlayerTimeout",
                                      "'preference weight'");
    }
    if (version == 0 && list.Count() != 0) {
        versionError();
        return false;
    }
    return true;
}

} // namespace

// A weight of 0 only warns; the result depends on the thresholds alone. The callback lets the
// shared helper report a version error under this rule's name.
bool PlayNowIntegerPreference::Check(int32_t version, int32_t poolTimeout, bool* hasFitThresholds) const
{
    if (m_weight == 0)
        ReportWarning("Preference's weight is 0!");
    return CheckPreferenceThresholds(m_fitThresholds, m_name.c_str(), m_weight, version, poolTimeout, hasFitThresholds,
                                     [this] { ReportError("preference fitThresholds are only valid for PlayNowOptions versions >= 1."); });
}

// ---- string preference ----

PlayNowStringPreference::PlayNowStringPreference(const char* name, uint32_t weight, const char* const* labels,
                                                 size_t labelCount, const float* fitTable, size_t fitTableCount,
                                                 const char* matchingGameAttrib, PlayNowMatchingOption matchingOption,
                                                 PlayNowVotingMethod votingMethod)
    : PlayNowRule(name, matchingGameAttrib, "PlayNowStringPreference"), m_votingMethod(votingMethod),
      m_matchingOption(matchingOption)
{
    if (!m_baseValid)
        return;
    SetWeight(weight);
    static const char* kTooFew =
        "Cannot Construct PlayNowStringPreference: Label array must have at least 2 labels in it (NOTE: "
        "ABSTAIN_VALUE and RANDOM_VALUE do not count towards this number).";
    if (labels == nullptr || labelCount < 2) {
        ReportError("%s", kTooFew);
        return;
    }
    // Counts labels other than RANDOM_VALUE and ABSTAIN_VALUE, as at least two real choices are
    // needed; two labels of which one is RANDOM_VALUE pass the check above but fail after the
    // loop.
    size_t ordinary = 0;
    for (size_t i = 0; i < labelCount; ++i) {
        const char* label = labels[i];
        if (Empty(label)) {
            ReportError("Found NULL or \"\" label at index %d.", int32_t(i));
            return;
        }
        if (std::strchr(label, '|') != nullptr) {
            ReportError("Found invalid character '|' in label \"%.32s\".", label);
            return;
        }
        // Catches a special label written in different case. It only warns, and the label is then
        // treated as an ordinary one.
        for (const char* special : {RANDOM_VALUE, ABSTAIN_VALUE})
            if (strcasecmp(label, special) == 0 && std::strcmp(label, special) != 0)
                ReportWarning("Warning: labels and values are case-sensitive.  Found label \"%.32s\", which is NOT "
                              "the same as the special-case \"%.32s\" label.",
                              label, special);
        // The index is taken before the label is appended, so the current size is the position it
        // is about to get. Moving the append up would shift both indexes by one.
        if (std::strcmp(label, RANDOM_VALUE) == 0)
            m_randomIndex = int32_t(m_labels.size());
        else if (std::strcmp(label, ABSTAIN_VALUE) == 0)
            m_abstainIndex = int32_t(m_labels.size());
        else
            ++ordinary;
        m_labels.emplace_back(label);
    }
    if (ordinary < 2) {
        ReportError("%s", kTooFew);
        return;
    }
    const size_t n = m_labels.size();
    // Default table: a label fits itself and the special labels fully, and other pairs get 0. For
    // "a", "b", RANDOM_VALUE, n is 3 and only entries 1 (a to b) and 3 (b to a) stay 0.
    if (fitTable == nullptr && fitTableCount == 0) {
        m_fitTable.assign(n * n, 0.0f);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                const bool special = int32_t(i) == m_randomIndex || int32_t(i) == m_abstainIndex ||
                                     int32_t(j) == m_randomIndex || int32_t(j) == m_abstainIndex;
                if (i == j || special)
                    m_fitTable[i * n + j] = 1.0f;
            }
    } else if (fitTable != nullptr && fitTableCount == n * n) {
        // A given table is copied row by row, one row per own label, with the special labels
        // included in n: three labels need 9 entries. The values are taken as they are, without
        // the clamping SetFitValue does.
        m_fitTable.assign(fitTable, fitTable + n * n);
    } else {
        ReportError("Cannot Construct PlayNowStringPreference: Invalid fitTable.  Float fitTable[] and size_t "
                    "fitTableCount must be either (NULL, 0), or a valid array with %d entries. (Note: found %d "
                    "labels).",
                    int32_t(n * n), int32_t(n));
        return;
    }
    m_valid = true;
}

void PlayNowStringPreference::SetWeight(uint32_t weight)
{
    if (weight == 0)
        PlayNowLogf("Warning: PlayNowStringFilter %.32s:\n\tThis rule has no weight, and should be removed...\n",
                    m_name.c_str());
    m_weight = weight;
}

// Labels stay in constructor order because the index is also the row and column in the fit table,
// so they can't be sorted and the search is linear. Of duplicate labels the first is found.
int32_t PlayNowStringPreference::FindLabel(const char* label) const
{
    if (label == nullptr)
        return -1;
    for (size_t i = 0; i < m_labels.size(); ++i)
        if (std::strcmp(m_labels[i].c_str(), label) == 0)
            return int32_t(i);
    return -1;
}

bool PlayNowStringPreference::HasNegativeFit() const
{
    return std::any_of(m_fitTable.begin(), m_fitTable.end(), [](float f) { return f < 0.0f; });
}

// Stricter than the filter's AddValue: a value already set is an error and returns false. The
// order of the checks decides which message is logged, and the set changes only after all of them
// have passed.
bool PlayNowStringPreference::AddValue(const char* label)
{
    m_values.ResetIterator();
    if (Empty(label)) {
        ReportError("Cannot set value to NULL, or \"\" (values must exist in this preference's label array).");
        return false;
    }
    if (FindLabel(label) < 0) {
        ReportError("Invalid Value: \"%.64s\" doesn't exist in this preference's label array!", label);
        return false;
    }
    if (m_values.Contains(label)) {
        ReportError("Invalid Value: \"%.64s\" already in the value array!", label);
        return false;
    }
    const bool isRandom = std::strcmp(label, RANDOM_VALUE) == 0;
    const bool isAny = std::strcmp(label, ANY_VALUE) == 0;
    const bool isAbstain = std::strcmp(label, ABSTAIN_VALUE) == 0;
    if (m_values.Count() != 0 && (isAbstain || isRandom)) {
        ReportError("Invalid Value: You cannot use ABSTAIN_VALUE or RANDOM_VALUE when other values are present/set!");
        return false;
    }
    // With a negative fit in the table only a first value other than RANDOM_VALUE and ANY_VALUE
    // gets through. If one entry is -0.5, "a" is accepted into the empty set, "b" after it is
    // refused, and RANDOM_VALUE is refused even as the first.
    const bool ordinaryFirst = !isRandom && !isAny && m_values.Count() == 0;
    if (!ordinaryFirst && HasNegativeFit()) {
        if (isRandom)
            ReportError("Invalid Value: RANDOM_VALUE cannot be used when negative fitValues are in the fitTable!");
        else if (isAny)
            ReportError("Invalid Value: ANY_VALUE cannot be used when negative fitValues are in the fitTable!");
        else
            ReportError("Invalid Value: Cannot use multiple values when negative fitValues are in the fitTable!");
        return false;
    }
    m_values.Insert(label);
    return true;
}

void PlayNowStringPreference::RemoveValue(const char* label)
{
    m_values.ResetIterator();
    if (Empty(label)) {
        ReportError("PlayNowStringPreference::RemoveValue: value cannot be NULL or an empty string");
        return;
    }
    // Unlike in the filter, removing a value that isn't set passes without a message.
    m_values.Erase(label);
}

void PlayNowStringPreference::ClearValues() { m_values.Clear(); }

bool PlayNowStringPreference::IsValueSet(const char* label)
{
    if (Empty(label)) {
        ReportError("PlayNowStringPreference::IsValueSet: value cannot be NULL or an empty string");
        return false;
    }
    return m_values.Contains(label);
}

// Values are clamped to -1..1, so 1.5 is stored as 1, and unknown labels are ignored. With labels
// "a", "b", "c", the pair a, c goes to entry 0 * 3 + 2 = 2, and `symmetric` also sets 2 * 3 + 0 =
// 6. Use it on a valid preference: the index needs the full table, which the constructor fills
// last.
void PlayNowStringPreference::SetFitValue(const char* myLabel, const char* otherLabel, float value, bool symmetric)
{
    value = std::clamp(value, -1.0f, 1.0f);
    const int32_t a = FindLabel(myLabel);
    const int32_t b = FindLabel(otherLabel);
    if (a < 0 || b < 0)
        return;
    const size_t n = m_labels.size();
    m_fitTable[size_t(a) * n + size_t(b)] = value;
    if (symmetric)
        m_fitTable[size_t(b) * n + size_t(a)] = value;
}

// Reads the row of myLabel, so swapping the labels can give another result when the table isn't
// symmetric. An unknown label gives 0, which can't be told from a stored fit of 0.
float PlayNowStringPreference::GetFitValue(const char* myLabel, const char* otherLabel) const
{
    const int32_t a = FindLabel(myLabel);
    const int32_t b = FindLabel(otherLabel);
    if (a < 0 || b < 0)
        return 0.0f;
    return m_fitTable[size_t(a) * m_labels.size() + size_t(b)];
}

bool PlayNowStringPreference::Check(int32_t version, int32_t poolTimeout, bool* hasFitThresholds) const
{
    if (m_weight == 0)
        ReportWarning("Preference's weight is 0!");
    // Must come before the negative fit checks, which read the value at index 0.
    if (m_values.Count() == 0) {
        ReportError("Preference's value cannot be empty!");
        return false;
    }
    // AddValue tested the table as it was then, but SetFitValue may have changed it since: "a" and
    // "b" are both accepted with the default table, and a later fit of -0.5 makes this check fail.
    if (HasNegativeFit()) {
        if (m_values.Count() > 1) {
            ReportError("String Preferences with multiple values cannot have negative fitValues in the fitTable!");
            return false;
        }
        if (std::strcmp(m_values.At(0), RANDOM_VALUE) == 0) {
            ReportError("String Preferences set to RANDOM cannot have negative fitValues in the fitTable!");
            return false;
        }
        if (std::all_of(m_fitTable.begin(), m_fitTable.end(), [](float f) { return f < 0.0f; })) {
            ReportError("String Preferences cannot have all negative fitValues in the fitTable!");
            return false;
        }
    }
    return CheckPreferenceThresholds(m_fitThresholds, m_name.c_str(), m_weight, version, poolTimeout, hasFitThresholds,
                                     [this] { ReportError("preference fitThresholds are only valid for PlayNowOptions versions >= 1."); });
}

} // namespace Vorn
