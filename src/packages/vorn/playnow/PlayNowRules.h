#pragma once
// The pieces of a PlayNow matchmaking description: threshold lists (after t seconds of waiting, v
// is enough), and the three kinds of rule on one game attribute: a filter (hard constraint: the
// chosen values among its possible values), an integer preference (a weighted value with a scale)
// and a string preference (weighted labels scored through a labels x labels fit table and
// combined by a voting method). Every problem is reported on the library's debug log; nothing
// throws. The rule objects and their strings come from the library's allocator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

class GameManagerPlayer;

using PlayNowText = std::basic_string<char, std::char_traits<char>, StlAllocator<char>>;

enum class PlayNowSessionType : int32_t { FindServer = 0, AssignHost = 1, ResetServer = 2, ListServers = 3 };
enum class PlayNowDebugLevel : int32_t { Off = 0, High = 1, Med = 2, Low = 3 };
enum class PlayNowVotingMethod : int32_t { Plurality = 0, Lottery = 1 };
enum class PlayNowMatchingOption : int32_t { Normal = 0, MatchUnusedServer = 1 };

// Special labels and values (compared byte for byte).
inline constexpr const char* ANY_VALUE = "ANY";
inline constexpr const char* RANDOM_VALUE = "RANDOM";
inline constexpr const char* ABSTAIN_VALUE = "ABSTAIN";

// One debug-log message formatted without a length cut.
void PlayNowLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

class PlayNowThresholdPair {
public:
    PlayNowThresholdPair(uint32_t time, uint32_t value) : m_time(time), m_value(value) {}
    uint32_t GetTime() const { return m_time; }
    void SetTime(uint32_t time) { m_time = time; }
    uint32_t GetValue() const { return m_value; }
    void SetValue(uint32_t value) { m_value = value; }

private:
    uint32_t m_time;
    uint32_t m_value;
};

// Pairs in insertion order with a read position.
class PlayNowThresholdList {
public:
    void ResetIterator() { m_position = 0; }
    // The pair at the read position (then the position advances), or null at the end.
    const PlayNowThresholdPair* Next();
    void Clear();
    // Replaces the value of the pair with this time, else appends a pair; then ResetIterator.
    void Add(uint32_t time, uint32_t value);

    size_t Count() const { return m_pairs.size(); }
    const PlayNowThresholdPair& At(size_t i) const { return m_pairs[i]; }
    bool operator==(const PlayNowThresholdList& other) const;

private:
    std::vector<PlayNowThresholdPair, StlAllocator<PlayNowThresholdPair>> m_pairs;
    size_t m_position = 0;
};

// A sorted set of strings (byte-wise order) with a read position.
class PlayNowStringSet {
public:
    bool Contains(const char* value) const;
    // False when the value is already present.
    bool Insert(const char* value);
    bool Erase(const char* value);
    void Clear() { m_items.clear(); m_position = 0; }
    void ResetIterator() { m_position = 0; }
    const char* Next() { return m_position < m_items.size() ? m_items[m_position++].c_str() : nullptr; }
    size_t Count() const { return m_items.size(); }
    const char* At(size_t i) const { return m_items[i].c_str(); }
    bool operator==(const PlayNowStringSet& other) const { return m_items == other.m_items; }

private:
    std::vector<PlayNowText, StlAllocator<PlayNowText>> m_items;
    size_t m_position = 0;
};

class PlayNowRule {
public:
    PlayNowRule(const char* name, const char* matchingGameAttrib, const char* typeName);
    virtual ~PlayNowRule() = default;
    PlayNowRule(const PlayNowRule&) = delete;
    PlayNowRule& operator=(const PlayNowRule&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    const char* GetMatchingGameAttrib() const { return m_matchingGameAttrib.c_str(); }
    bool IsValid() const { return m_valid; }

protected:
    // "Error in <type> named '<name>' :\n\t<message>\n" (or "Warning in ...").
    void ReportError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void ReportWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    PlayNowText m_name;
    PlayNowText m_matchingGameAttrib;
    const char* m_typeName;
    bool m_baseValid = false; // the name and attribute were acceptable
    bool m_valid = false;
};

class PlayNowFilter final : public PlayNowRule {
public:
    PlayNowFilter(const char* name, const char* const* possibleValues, size_t count, const char* matchingGameAttrib);

    bool AddValue(const char* value);
    void RemoveValue(const char* value);
    void ClearValues();
    bool IsValueSet(const char* value);
    void ResetValueIterator() { m_values.ResetIterator(); }
    const char* NextValue() { return m_values.Next(); }
    void ResetPossibleValueIterator() { m_possibleValues.ResetIterator(); }
    const char* NextPossibleValue() { return m_possibleValues.Next(); }

    const PlayNowStringSet& PossibleValues() const { return m_possibleValues; }
    const PlayNowStringSet& Values() const { return m_values; }

private:
    PlayNowStringSet m_possibleValues;
    PlayNowStringSet m_values;
};

class PlayNowIntegerPreference final : public PlayNowRule {
public:
    PlayNowIntegerPreference(const char* name, uint32_t weight, uint32_t scale, const char* matchingGameAttrib,
                             PlayNowMatchingOption matchingOption);

    // The local player's value goes to SetValue; another player's is kept under its user id.
    void SetPlayerValue(const GameManagerPlayer* player, int32_t value);
    void SetValue(int32_t value) { m_value = value; }
    int32_t GetPlayerValue(const GameManagerPlayer* player) const;
    int32_t GetValue() const { return m_value; }
    // Whether a value is kept for any other player.
    bool HasOtherPlayerValues() const { return !m_playerValues.empty(); }
    void SetWeight(uint32_t weight);
    uint32_t GetWeight() const { return m_weight; }
    void SetScale(uint32_t scale);
    uint32_t GetScale() const { return m_scale; }
    void SetMatchingOption(PlayNowMatchingOption option) { m_matchingOption = option; }
    PlayNowMatchingOption GetMatchingOption() const { return m_matchingOption; }
    void AddFitThreshold(uint32_t time, uint32_t value) { m_fitThresholds.Add(time, value); }
    PlayNowThresholdList& GetFitThresholds() { return m_fitThresholds; }
    const PlayNowThresholdList& GetFitThresholds() const { return m_fitThresholds; }

    // The self-check of Validate.
    bool Check(int32_t version, int32_t poolTimeout, bool* hasFitThresholds) const;

private:
    uint32_t m_weight = 0;
    uint32_t m_scale = 1;
    int32_t m_value = 0;
    std::vector<std::pair<int64_t, int32_t>, StlAllocator<std::pair<int64_t, int32_t>>> m_playerValues;
    PlayNowMatchingOption m_matchingOption = PlayNowMatchingOption::Normal;
    PlayNowThresholdList m_fitThresholds;
};

class PlayNowStringPreference final : public PlayNowRule {
public:
    PlayNowStringPreference(const char* name, uint32_t weight, const char* const* labels, size_t labelCount,
                            const float* fitTable, size_t fitTableCount, const char* matchingGameAttrib,
                            PlayNowMatchingOption matchingOption, PlayNowVotingMethod votingMethod);

    bool AddValue(const char* label);
    void RemoveValue(const char* label);
    void ClearValues();
    bool IsValueSet(const char* label);
    void SetWeight(uint32_t weight);
    uint32_t GetWeight() const { return m_weight; }
    // Clamped to -1..1; nothing when either label is unknown; also at (other, my) when symmetric.
    void SetFitValue(const char* myLabel, const char* otherLabel, float value, bool symmetric);
    // 0 when either label is unknown.
    float GetFitValue(const char* myLabel, const char* otherLabel) const;
    PlayNowVotingMethod GetVotingMethod() const { return m_votingMethod; }
    void SetVotingMethod(PlayNowVotingMethod method) { m_votingMethod = method; }
    void SetMatchingOption(PlayNowMatchingOption option) { m_matchingOption = option; }
    PlayNowMatchingOption GetMatchingOption() const { return m_matchingOption; }
    void AddFitThreshold(uint32_t time, uint32_t value) { m_fitThresholds.Add(time, value); }
    PlayNowThresholdList& GetFitThresholds() { return m_fitThresholds; }
    const PlayNowThresholdList& GetFitThresholds() const { return m_fitThresholds; }
    void ResetValueIterator() { m_values.ResetIterator(); }
    const char* NextValue() { return m_values.Next(); }
    void ResetLabelIterator() { m_labelPosition = 0; }
    const char* NextLabel()
    {
        return m_labelPosition < m_labels.size() ? m_labels[m_labelPosition++].c_str() : nullptr;
    }

    size_t LabelCount() const { return m_labels.size(); }
    const char* LabelAt(size_t i) const { return m_labels[i].c_str(); }
    // Entry (row, column) of the fit table, both below LabelCount().
    float FitAt(size_t row, size_t column) const { return m_fitTable[row * m_labels.size() + column]; }
    int32_t RandomIndex() const { return m_randomIndex; }
    int32_t AbstainIndex() const { return m_abstainIndex; }
    const PlayNowStringSet& Values() const { return m_values; }

    bool Check(int32_t version, int32_t poolTimeout, bool* hasFitThresholds) const;

private:
    int32_t FindLabel(const char* label) const;
    bool HasNegativeFit() const;

    PlayNowVotingMethod m_votingMethod = PlayNowVotingMethod::Plurality;
    uint32_t m_weight = 0;
    PlayNowMatchingOption m_matchingOption = PlayNowMatchingOption::Normal;
    std::vector<PlayNowText, StlAllocator<PlayNowText>> m_labels;
    int32_t m_randomIndex = -1;
    int32_t m_abstainIndex = -1;
    PlayNowStringSet m_values;
    std::vector<float, StlAllocator<float>> m_fitTable;
    PlayNowThresholdList m_fitThresholds;
    size_t m_labelPosition = 0;
};

// The threshold check of Validate: every pair within (timeLimit, maxValue) and one at time 0.
bool PlayNowCheckThresholds(const PlayNowThresholdList& list, uint32_t timeLimit, uint32_t maxValue,
                            const char* listName, const char* timeName, const char* maxName);

} // namespace Vorn
