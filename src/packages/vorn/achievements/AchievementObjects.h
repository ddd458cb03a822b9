#pragma once
// What the achievement manager hands the game: achievements, achievement groups, an owner's
// progress in a progression group, their history records, lists of each, and the error map of a
// batch request. The objects read most of their data through the manager's definition store when
// asked (so a count or a date follows the store), and several send requests of their own and
// report through the manager's listeners. Game thread only.
#include <cstdint>
#include <list>
#include <map>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/Owner.h"
#include "packages/vorn/base/VornDate.h"

namespace Vorn {

class AchievementManagerImpl;
struct AchievementDateRange;
class FieldPacket;

// Names of achievements and groups: up to 32 characters and a terminator.
constexpr int kAchievementNameSize = 33;

struct AchievementHistory {
    Owner owner{0, 0};
    VornDateTime date;
    VornDateTime expireDate;
    int32_t typeId = 0;
    char groupName[kAchievementNameSize] = {};
    char name[kAchievementNameSize] = {};
};

struct AchievementGroupHistory {
    Owner owner{0, 0};
    VornDateTime date;
    int32_t typeId = 0;
    char groupName[kAchievementNameSize] = {};
    char name[kAchievementNameSize] = {};
};

// The -1 / 0 / 1 of two date-times by year, month, day, hour, minute, second.
int CompareAchievementDates(const VornDateTime& a, const VornDateTime& b);
// Names without regard to case: -1, 0 or 1.
int CompareAchievementNames(const char* a, const char* b);

// A doubly linked list of values. Sort is stable: the order of a stable insertion sort, where each
// element, from the second on, moves before the elements ahead of it for as long as the
// comparator says it is less.
template <class T>
class AchievementListBase {
public:
    using Comparator = int (*)(const T& a, const T& b);
    using Storage = std::list<T, StlAllocator<T>>;

    virtual ~AchievementListBase() = default;
    // Counted by walking the list.
    virtual int Count() const
    {
        int n = 0;
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
            ++n;
        return n;
    }
    // Null for an index outside 0 .. Count - 1.
    virtual T* GetAt(int index)
    {
        if (index < 0)
            return nullptr;
        for (T& item : m_items)
            if (index-- == 0)
                return &item;
        return nullptr;
    }
    // Null: the list's default order.
    virtual void Sort(Comparator comparator)
    {
        Comparator c = comparator != nullptr ? comparator : DefaultComparator();
        // The list's own merge sort relinks the nodes and is stable, so equal elements keep their
        // order: the order the insertion sort described above gives, in n log n comparisons.
        m_items.sort([c](const T& a, const T& b) { return c(a, b) < 0; });
    }

    T& Append(const T& value) { return m_items.emplace_back(value); }
    template <class... A>
    T& Emplace(A&&... args)
    {
        return m_items.emplace_back(static_cast<A&&>(args)...);
    }
    void Clear()
    {
        // One at a time: a destroyed element may report (its cancelled requests) while the rest
        // of the list still stands.
        while (!m_items.empty())
            m_items.pop_front();
    }
    bool Empty() const { return m_items.empty(); }
    Storage& Items() { return m_items; }
    const Storage& Items() const { return m_items; }

protected:
    virtual Comparator DefaultComparator() const = 0;
    Storage m_items;
};

class AchievementHistoryList final : public AchievementListBase<AchievementHistory> {
protected:
    Comparator DefaultComparator() const override;
};

class AchievementGroupHistoryList final : public AchievementListBase<AchievementGroupHistory> {
protected:
    Comparator DefaultComparator() const override;
};

class Achievement {
public:
    Achievement(AchievementManagerImpl* manager, const char* groupName, const char* name);
    Achievement(const Achievement& other);
    Achievement& operator=(const Achievement&) = delete;
    // Cancels its pending requests (their completions run now, with -104).
    virtual ~Achievement();

    virtual const char* GetName() const { return m_name; }
    virtual const char* GetGroupName() const { return m_groupName; }
    // Its definition's attribute: at most `length` characters (no terminator when the value has
    // that many or more); an absent key zero-fills the destination. False without a definition
    // (destination untouched) or without the key.
    virtual bool GetAttribute(const char* key, char* destination, int length) const;
    virtual const Owner* GetOwner() const { return &m_owner; }
    virtual bool IsOfflineAwardable() const;
    virtual int GetCount();
    virtual bool IsEarned() { return GetCount() > 0; }
    // Null when not logged in; its own date for another owner; else its definition's.
    virtual const VornDateTime* GetDate() const;
    virtual void RequestHistories(const AchievementDateRange* range);
    virtual AchievementHistoryList* GetHistories() { return &m_histories; }
    virtual void ClearHistories() { m_histories.Clear(); }
    virtual void Award();
    virtual void Unset();
    virtual void Evaluate();

    // The count GetCount would give, without storing it.
    int32_t CurrentCount() const;
    // The date the default order compares: the definition's for the current user's own.
    const VornDateTime& EffectiveDate() const;
    void SetOwner(const Owner& owner) { m_owner = owner; }
    void SetCount(int32_t count) { m_count = count; }
    void SetDate(const VornDateTime& date) { m_date = date; }
    int32_t StoredCount() const { return m_count; }
    const VornDateTime& StoredDate() const { return m_date; }

private:
    bool OwnedByCurrentUser() const;
    void OnHistoriesReply(FieldPacket* reply, void* data, int length);
    void OnAwardReply(FieldPacket* reply, void* data, int length);
    void OnUnsetReply(FieldPacket* reply, void* data, int length);

    AchievementManagerImpl* m_manager;
    char m_groupName[kAchievementNameSize] = {};
    char m_name[kAchievementNameSize] = {};
    int32_t m_count = 0;
    Owner m_owner{0, 0};
    VornDateTime m_date;
    AchievementHistoryList m_histories;
};

// Earned first; two earned ones by date, earlier first; two unearned ones by name, any case.
int AchievementDefaultOrder(const Achievement& a, const Achievement& b);

class AchievementList final : public AchievementListBase<Achievement> {
public:
    // The first whose name equals the text exactly; null for a null or empty text.
    virtual Achievement* FindByName(const char* name);
    // The default order (null or AchievementDefaultOrder) reads each achievement's count, date and
    // name once and sorts by those keys, in the order the comparator gives; any other comparator
    // sorts as every list does.
    void Sort(Comparator comparator) override;

protected:
    Comparator DefaultComparator() const override { return &AchievementDefaultOrder; }
};

class AchievementGroup {
public:
    AchievementGroup(AchievementManagerImpl* manager, const char* name);
    AchievementGroup(const AchievementGroup& other);
    AchievementGroup& operator=(const AchievementGroup&) = delete;
    // Cancels its pending requests and destroys its achievement list.
    virtual ~AchievementGroup();

    virtual const char* GetName() const { return m_name; }
    virtual int GetAchievementCount() const;
    // Rebuilt from the group's definitions on every call.
    virtual AchievementList* GetAchievements();
    virtual bool GetGroupAttribute(const char* key, char* destination, int length) const;
    virtual void Evaluate();
    virtual void RequestHistories(const AchievementDateRange* range);
    virtual void ClearHistories();

private:
    void OnHistoriesReply(FieldPacket* reply, void* data, int length);

    AchievementManagerImpl* m_manager;
    char m_name[kAchievementNameSize] = {};
    AchievementList m_achievements;
};

class AchievementGroupList final : public AchievementListBase<AchievementGroup> {
public:
    virtual AchievementGroup* FindByName(const char* name);

protected:
    Comparator DefaultComparator() const override;
};

class AchievementGroupProgress {
public:
    AchievementGroupProgress(AchievementManagerImpl* manager, const char* groupName, const Owner& owner,
                             int32_t position);
    AchievementGroupProgress(const AchievementGroupProgress& other);
    AchievementGroupProgress& operator=(const AchievementGroupProgress&) = delete;
    virtual ~AchievementGroupProgress();

    virtual const char* GetName() const { return m_groupName; }
    virtual int GetStepCount() const;
    virtual int GetPosition();
    virtual const Owner* GetOwner() const { return &m_owner; }
    virtual bool GetAttribute(const char* key, char* destination, int length);
    virtual bool GetAttributeAt(int position, const char* key, char* destination, int length) const;
    virtual bool GetGroupAttribute(const char* key, char* destination, int length) const;
    virtual void Evaluate();
    // The results come through the listener; the returned value carries no meaning.
    virtual int Advance();
    virtual int Regress();
    virtual void RequestHistories(const AchievementDateRange* range);
    virtual AchievementGroupHistoryList* GetHistories() { return &m_histories; }
    virtual void ClearHistories() { m_histories.Clear(); }

    // Out of range (below 0 or not below the group's step count) leaves the old position.
    void SetPosition(int32_t position);
    int32_t StoredPosition() const { return m_position; }

private:
    bool OwnedByCurrentUser() const;
    void OnAdvanceReply(FieldPacket* reply, void* data, int length);
    void OnRegressReply(FieldPacket* reply, void* data, int length);
    void OnHistoriesReply(FieldPacket* reply, void* data, int length);

    AchievementManagerImpl* m_manager;
    char m_groupName[kAchievementNameSize] = {};
    Owner m_owner{0, 0};
    int32_t m_position = -1;
    AchievementGroupHistoryList m_histories;
};

class AchievementGroupProgressList final : public AchievementListBase<AchievementGroupProgress> {
public:
    virtual AchievementGroupProgress* FindByName(const char* groupName);
    virtual AchievementGroupProgress* FindByNameAndOwner(const char* groupName, int64_t ownerId);

protected:
    Comparator DefaultComparator() const override;
};

// Error codes of a batch request per object (achievement or progress object, by address).
class AchievementErrorMap {
public:
    virtual ~AchievementErrorMap() = default;
    // 0 when absent.
    virtual int32_t GetError(const void* object) const;
    virtual int GetCount() const { return int(m_errors.size()); }
    // Overwrites an earlier code of the same object.
    void SetError(const void* object, int32_t code) { m_errors[object] = code; }

private:
    std::map<const void*, int32_t, std::less<const void*>, StlAllocator<std::pair<const void* const, int32_t>>>
        m_errors;
};

} // namespace Vorn
