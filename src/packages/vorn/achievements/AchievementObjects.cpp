// Achievement objects, groups, group progress, their histories and lists.
#include "packages/vorn/achievements/AchievementObjects.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>
#include <strings.h>

#include "packages/vorn/achievements/AchievementManager.h"
#include "packages/vorn/achievements/AchievementService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/telemetry/TelemetryManager.h"

namespace Vorn {
namespace {

// Zeroing first and copying at most `sizeof(field) - 1` characters keeps the field terminated:
// longer text is cut, and null gives an empty name. `text` must not point into `field`, since it
// would be wiped before the copy.
void CopyName(char (&field)[kAchievementNameSize], const char* text)
{
    std::memset(field, 0, sizeof(field));
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

// Copies a found value with at most `length` characters (no terminator when it has that many or
// more); an absent key zero-fills the destination.
bool CopyAttribute(const AchievementAttributes& attributes, const char* key, char* destination, int length)
{
    // With nowhere to write, the call fails before the key is looked at.
    if (destination == nullptr || length <= 0)
        return false;
    // A null key counts as absent, so the destination is still zero-filled below.
    const auto it = key != nullptr ? attributes.find(std::string_view(key)) : attributes.end();
    if (it == attributes.end()) {
        std::memset(destination, 0, size_t(length));
        return false;
    }
    // strncpy pads short values with zeros: with length 4, "ab" gives a, b, 0, 0, while "gold"
    // fills all four bytes and leaves no terminator.
    std::strncpy(destination, it->second.c_str(), size_t(length));
    return true;
}

// The error of a grant reply: the reply's own, else the first non-zero exception code.
int32_t GrantError(const FieldPacket* reply)
{
    // A null reply stands for a request that ended without an answer and is reported as cancelled.
    if (reply == nullptr)
        return TransactorImpl::kErrorCancelled;
    int32_t e = reply->Error();
    if (e != 0)
        return e;
    // A reply can carry error 0 and still list exceptions for single items, so these are read
    // before the grant counts as successful; entries with code 0 are passed over.
    AchievementExceptionReader exceptions(*reply);
    char name[32];
    int32_t code = 0;
    while (exceptions.NextException(name, sizeof(name), &code))
        if (code != 0)
            return code;
    return 0;
}

// Calls listener method `op` of interface `L` with the object and an error that the caller has
// already mapped. Without a manager there are no listeners and nothing happens.
template <class L, class O>
void Notify(AchievementManagerImpl* manager, void (L::*op)(O*, int32_t), O* object, int32_t error)
{
    if (manager != nullptr)
        manager->Listeners().ForEachWithTwoArgs<L>(op, object, error);
}

constexpr uint32_t kAchi = TelemetryCode("ACHI");

} // namespace

// The first differing field decides, from year down to second: 2023-12-31 against 2024-01-01 gives
// -1 on the year alone, and the later fields aren't consulted.
int CompareAchievementDates(const VornDateTime& a, const VornDateTime& b)
{
    const int ka[6] = {a.Year(), a.Month(), a.Day(), a.Hour(), a.Minute(), a.Second()};
    const int kb[6] = {b.Year(), b.Month(), b.Day(), b.Hour(), b.Minute(), b.Second()};
    for (int i = 0; i < 6; ++i)
        if (ka[i] != kb[i])
            return ka[i] < kb[i] ? -1 : 1;
    return 0;
}

// Null compares as an empty name, and the result is reduced to -1, 0 or 1. Case is ignored here,
// whereas the FindByName methods match case exactly.
int CompareAchievementNames(const char* a, const char* b)
{
    const int c = strcasecmp(a != nullptr ? a : "", b != nullptr ? b : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {
// History entries run from oldest to newest; entries with the same second compare equal.
int HistoryOrder(const AchievementHistory& a, const AchievementHistory& b)
{
    return CompareAchievementDates(a.date, b.date);
}
int GroupHistoryOrder(const AchievementGroupHistory& a, const AchievementGroupHistory& b)
{
    return CompareAchievementDates(a.date, b.date);
}
int GroupOrder(const AchievementGroup& a, const AchievementGroup& b)
{
    return CompareAchievementNames(a.GetName(), b.GetName());
}
int ProgressOrder(const AchievementGroupProgress& a, const AchievementGroupProgress& b)
{
    return CompareAchievementNames(a.GetName(), b.GetName());
}
} // namespace

AchievementHistoryList::Comparator AchievementHistoryList::DefaultComparator() const { return &HistoryOrder; }
AchievementGroupHistoryList::Comparator AchievementGroupHistoryList::DefaultComparator() const
{
    return &GroupHistoryOrder;
}
AchievementGroupList::Comparator AchievementGroupList::DefaultComparator() const { return &GroupOrder; }
AchievementGroupProgressList::Comparator AchievementGroupProgressList::DefaultComparator() const
{
    return &ProgressOrder;
}

// Earned achievements come first, oldest date first, then unearned ones by name.
// AchievementList::Sort reproduces this order with packed keys, so a change here must be made in
// AchievementSortKey, PackedDate and KeyBefore as well.
int AchievementDefaultOrder(const Achievement& a, const Achievement& b)
{
    const bool ea = a.CurrentCount() > 0, eb = b.CurrentCount() > 0;
    if (ea != eb)
        return ea ? -1 : 1;
    if (ea)
        return CompareAchievementDates(a.EffectiveDate(), b.EffectiveDate());
    return CompareAchievementNames(a.GetName(), b.GetName());
}

namespace {

// An achievement's place in the default order, read once: earned ones (rank 0) by their date's
// fields packed highest first, unearned ones (rank 1) by their name's first eight characters
// lowered as strcasecmp lowers them, packed first character highest; two names whose eight
// characters agree and run on are told apart by the rest of their names.
struct AchievementSortKey {
    uint64_t key;
    uint32_t rank;
    // True when the name has at least eight characters, so that `name + 8` still lies within the
    // string, at worst on its terminator.
    bool longName;
    // Borrowed from the achievement in the list and set only for rank 1; it stays null for earned
    // entries.
    const char* name;
    std::list<Achievement, StlAllocator<Achievement>>::iterator at;
};

// Comparing two packed values must give the same order as CompareAchievementDates. Adding 32768 to
// the year keeps negative years below positive ones: 2024 becomes 34792 in bits 40 to 55. Each
// other field has one byte, so it must fit in 0 to 255; February 1 beats January 31 because the
// month sits above the day.
uint64_t PackedDate(const VornDateTime& d)
{
    return uint64_t(uint16_t(d.Year() + 32768)) << 40 | uint64_t(uint8_t(d.Month())) << 32 |
           uint64_t(uint8_t(d.Day())) << 24 | uint64_t(uint8_t(d.Hour())) << 16 | uint64_t(uint8_t(d.Minute())) << 8 |
           uint64_t(uint8_t(d.Second()));
}

bool KeyBefore(const AchievementSortKey& a, const AchievementSortKey& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.key != b.key)
        return a.key < b.key;
    // Equal keys imply equal `longName`, as a shorter name leaves a zero low byte, so testing `a`
    // also covers `b`. "champion1" and "champion2" share a key and are decided by "1" against "2".
    // Earned entries have `longName` false, so their null names are never read.
    return a.longName && strcasecmp(a.name + 8, b.name + 8) < 0;
}

// Stable: runs of 16 by insertion (an element passes only those it is before), then merges that
// take from the left run unless the right one's element is before it.
void StableSortKeys(AchievementSortKey* keys, AchievementSortKey* spare, size_t n)
{
    constexpr size_t kRun = 16;
    for (size_t lo = 0; lo < n; lo += kRun) {
        const size_t hi = std::min(n, lo + kRun);
        for (size_t i = lo + 1; i < hi; ++i) {
            // The element is saved first because the shift below overwrites its slot.
            const AchievementSortKey v = keys[i];
            size_t j = i;
            for (; j > lo && KeyBefore(v, keys[j - 1]); --j)
                keys[j] = keys[j - 1];
            keys[j] = v;
        }
    }
    AchievementSortKey* from = keys;
    AchievementSortKey* to = spare;
    // The run width doubles on each pass. With 40 keys the runs of 16, 16 and 8 become 32 and 8,
    // then 40.
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped to `n`; a last run without a partner gets `mid == hi` and is
            // simply copied across.
            const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = KeyBefore(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted keys lie in `spare`: 20 keys need one pass and are
    // copied back, 40 need two and are already in place.
    if (from != keys)
        std::copy(from, from + n, keys);
}

} // namespace

// A null comparator means the default order. That path reads each count and date once, where a
// comparator would repeat the manager's definition lookups at every comparison. Achievements are
// relinked and not copied, so their addresses, to which pending replies are bound, stay valid.
void AchievementList::Sort(Comparator comparator)
{
    // Another comparator has no packed key to match it, so it goes to the general sort of the base
    // class.
    if (comparator != nullptr && comparator != &AchievementDefaultOrder) {
        AchievementListBase<Achievement>::Sort(comparator);
        return;
    }
    std::vector<AchievementSortKey, StlAllocator<AchievementSortKey>> keys;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        AchievementSortKey k{};
        k.at = it;
        if (it->CurrentCount() > 0) {
            k.rank = 0;
            k.key = PackedDate(it->EffectiveDate());
        } else {
            k.rank = 1;
            const char* name = it->GetName();
            k.name = name != nullptr ? name : "";
            // The first character lands in bits 56 to 63 and the eighth in bits 0 to 7. "Ab" gives
            // 0x6162 followed by zero bytes, so a short name sorts before a longer one that starts
            // with it.
            size_t i = 0;
            for (; i < 8 && k.name[i] != 0; ++i)
                k.key |= uint64_t(uint8_t(std::tolower(static_cast<unsigned char>(k.name[i])))) << (56 - 8 * i);
            k.longName = i == 8;
        }
        keys.push_back(k);
    }
    // An empty or single-item list is already in order, and no spare buffer is needed.
    if (keys.size() < 2)
        return;
    std::vector<AchievementSortKey, StlAllocator<AchievementSortKey>> spare(keys.size());
    StableSortKeys(keys.data(), spare.data(), keys.size());
    // Each node in turn moves to the end: the list ends in the sorted order, its nodes relinked.
    for (const AchievementSortKey& k : keys)
        m_items.splice(m_items.end(), m_items, k.at);
}

// Returns the first exact, case-sensitive match. The pointer refers to an item the list owns, so
// it must not be used after that item is removed. A null or empty name finds nothing.
Achievement* AchievementList::FindByName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    for (Achievement& a : m_items)
        if (std::strcmp(a.GetName(), name) == 0)
            return &a;
    return nullptr;
}

AchievementGroup* AchievementGroupList::FindByName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    for (AchievementGroup& g : m_items)
        if (std::strcmp(g.GetName(), name) == 0)
            return &g;
    return nullptr;
}

// Only the group name is compared, so when several owners have progress in the same group the
// first entry in the list is returned; FindByNameAndOwner tells them apart.
AchievementGroupProgress* AchievementGroupProgressList::FindByName(const char* groupName)
{
    if (groupName == nullptr || groupName[0] == 0)
        return nullptr;
    for (AchievementGroupProgress& g : m_items)
        if (std::strcmp(g.GetName(), groupName) == 0)
            return &g;
    return nullptr;
}

AchievementGroupProgress* AchievementGroupProgressList::FindByNameAndOwner(const char* groupName, int64_t ownerId)
{
    if (groupName == nullptr || groupName[0] == 0)
        return nullptr;
    // The owner's id takes part in the match, its type does not.
    for (AchievementGroupProgress& g : m_items)
        if (g.GetOwner()->id == ownerId && std::strcmp(g.GetName(), groupName) == 0)
            return &g;
    return nullptr;
}

// The object's address is just a lookup key and is never dereferenced. An object with no entry
// reports 0, the same as one recorded with no error.
int32_t AchievementErrorMap::GetError(const void* object) const
{
    const auto it = m_errors.find(object);
    return it != m_errors.end() ? it->second : 0;
}

// ---- achievement ----

Achievement::Achievement(AchievementManagerImpl* manager, const char* groupName, const char* name)
    : m_manager(manager)
{
    CopyName(m_groupName, groupName);
    CopyName(m_name, name);
}

// The copy gets its own history entries but none of the pending requests: those are bound to the
// original's address, and their replies go there.
Achievement::Achievement(const Achievement& o)
    : m_manager(o.m_manager), m_count(o.m_count), m_owner(o.m_owner), m_date(o.m_date)
{
    std::memcpy(m_groupName, o.m_groupName, sizeof(m_groupName));
    std::memcpy(m_name, o.m_name, sizeof(m_name));
    for (const AchievementHistory& h : o.m_histories.Items())
        m_histories.Append(h);
}

// Reply handlers hold a raw `this`, so pending requests are cancelled before the object goes away;
// otherwise a late reply would call into freed memory. The manager must therefore outlive its
// achievements.
Achievement::~Achievement()
{
    if (m_manager != nullptr)
        m_manager->CancelForObject(this);
}

// Both type and id must match: an owner of another type that happens to have the same id is not
// the current user.
bool Achievement::OwnedByCurrentUser() const
{
    return m_manager != nullptr && m_owner.type == Owner::kTypeUser && m_owner.id == m_manager->CurrentUserId();
}

// Without a definition the destination is left untouched, but with a definition that lacks the key
// CopyAttribute zero-fills it. Both cases return false.
bool Achievement::GetAttribute(const char* key, char* destination, int length) const
{
    const AchievementDefinition* d = m_manager != nullptr ? m_manager->FindDefinition(m_groupName, m_name) : nullptr;
    if (d == nullptr)
        return false;
    return CopyAttribute(d->attributes, key, destination, length);
}

bool Achievement::IsOfflineAwardable() const
{
    const AchievementDefinition* d = m_manager != nullptr ? m_manager->FindDefinition(m_groupName, m_name) : nullptr;
    return d != nullptr && d->offlineAwardable != 0;
}

// The object's own `m_count` is used only for another owner's achievement while logged in, or when
// no manager or definition exists. Otherwise the definition's count wins, so when logged out the
// owner makes no difference.
int32_t Achievement::CurrentCount() const
{
    if (m_manager == nullptr || (m_manager->LoggedIn() && !OwnedByCurrentUser()))
        return m_count;
    const AchievementDefinition* d = m_manager->FindDefinition(m_groupName, m_name);
    return d != nullptr ? d->count : m_count;
}

// Here ownership alone decides, not the login state as in CurrentCount. The reference points
// either into the stored definition or at `m_date`, so use it at once and don't keep it.
const VornDateTime& Achievement::EffectiveDate() const
{
    if (m_manager != nullptr && OwnedByCurrentUser())
        if (const AchievementDefinition* d = m_manager->FindDefinition(m_groupName, m_name))
            return d->date;
    return m_date;
}

// Not const because it refreshes `m_count`, which then serves as the fallback when the definition
// can't be found later.
int Achievement::GetCount()
{
    m_count = CurrentCount();
    return m_count;
}

// Null means logged out, or the current user's achievement has no definition. Another owner's date
// comes from this object and is returned even if it was never set.
const VornDateTime* Achievement::GetDate() const
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return nullptr;
    if (!OwnedByCurrentUser())
        return &m_date;
    const AchievementDefinition* d = m_manager->FindDefinition(m_groupName, m_name);
    return d != nullptr ? &d->date : nullptr;
}

void Achievement::RequestHistories(const AchievementDateRange* range)
{
    // The old entries go at once, so the list stays empty until the reply arrives, and also if the
    // request fails.
    m_histories.Clear();
    if (m_manager == nullptr)
        return;
    const TxnFunctor done = TxnFunctor::Bind<Achievement, &Achievement::OnHistoriesReply>(this);
    // The logged-out error is given to Defer along with the reply handler and isn't announced from
    // inside this call.
    if (!m_manager->LoggedIn()) {
        m_manager->Defer(this, done, m_manager->MapError(-707));
        return;
    }
    FieldPacket p;
    const char* names[1] = {m_name};
    if (AchievementService* s = m_manager->Service())
        s->EncodeGetAchievementHistories(p, &m_owner, names, 1, range, 0);
    // `this` is passed along with the handler so that the destructor's CancelForObject can find
    // the request by the same pointer.
    m_manager->SendBound(p, done, this);
}

void Achievement::OnHistoriesReply(FieldPacket* reply, void*, int)
{
    const int32_t e = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (e == 0) {
        AchievementReader reader(*reply);
        AchievementHistoryRecord r;
        while (reader.NextHistoryWithType(r)) {
            AchievementHistory h;
            h.owner = Owner(r.ownerId, r.ownerType);
            h.date = r.date;
            h.expireDate = r.expireDate;
            h.typeId = r.typeId;
            CopyName(h.groupName, r.groupName);
            CopyName(h.name, r.name);
            m_histories.Append(h);
            // The record is reset each round so that no value from one entry carries over into the
            // next.
            r = AchievementHistoryRecord();
        }
    }
    // Listeners are told after the entries are in place, on failure as well as on success, so each
    // handled reply ends in one notification.
    Notify(m_manager, &AchievementManagerListener::OnAchievementHistoriesLoaded, this, m_manager->MapError(e));
}

// There are three paths: logged in, the server is asked and OnAwardReply finishes the work; logged
// out with an offline-awardable definition, the award is recorded locally; otherwise error -707 is
// announced at once.
void Achievement::Award()
{
    if (m_manager == nullptr)
        return;
    const AchievementDefinition* stored = m_manager->FindDefinition(m_groupName, m_name);
    // Changes are made on a copy and handed back through UpdateDefinition; the stored definition
    // is never edited in place.
    AchievementDefinition d = stored != nullptr ? *stored : AchievementDefinition();
    const TxnFunctor done = TxnFunctor::Bind<Achievement, &Achievement::OnAwardReply>(this);
    // Sets the local count from 0 to 1. Any other count means it was awarded already, which gives
    // -712 and leaves the definition alone.
    auto markLocally = [&]() -> int32_t {
        if (d.count != 0)
            return -712;
        d.count = 1;
        m_manager->UpdateDefinition(d);
        return 0;
    };
    if (m_manager->LoggedIn()) {
        // For the current user the local mark comes before the request. If it is refused as a
        // repeat, nothing is sent and the error goes to the reply handler through Defer.
        if (OwnedByCurrentUser() && d.offlineAwardable != 0) {
            const int32_t result = markLocally();
            if (result != 0) {
                m_manager->Defer(this, done, m_manager->MapError(result));
                return;
            }
        }
        FieldPacket p;
        const char* names[1] = {m_name};
        if (AchievementService* s = m_manager->Service())
            s->EncodeSetAchievements(p, &m_owner, names, 1, m_manager->GetSource());
        m_manager->SendBound(p, done, this);
        return;
    }
    if (d.offlineAwardable != 0) {
        const int32_t result = markLocally();
        // A repeat is always reported here, but a successful offline award only when `platformId`
        // is -1; with another id this method stays silent.
        if (result != 0 || d.platformId == -1)
            Notify(m_manager, &AchievementManagerListener::OnAchievementAwarded, this, m_manager->MapError(result));
        return;
    }
    Notify(m_manager, &AchievementManagerListener::OnAchievementAwarded, this, m_manager->MapError(-707));
}

void Achievement::OnAwardReply(FieldPacket* reply, void*, int)
{
    const int32_t e = GrantError(reply);
    if (e != 0) {
        // The reply's own error 19020 is reported as -710. The same code found only in an
        // exception entry is passed on unchanged.
        Notify(m_manager, &AchievementManagerListener::OnAchievementAwarded, this,
               m_manager->MapError(reply != nullptr && reply->Error() == 19020 ? -710 : e));
        return;
    }
    const AchievementDefinition* stored = m_manager->FindDefinition(m_groupName, m_name);
    if (stored != nullptr) {
        AchievementDefinition d = *stored;
        // Offline-awardable achievements were already counted by Award before sending, going from
        // 0 to 1; adding here again would make it 2. Others are counted only now that the server
        // has agreed.
        if (d.offlineAwardable == 0 && OwnedByCurrentUser()) {
            ++d.count;
            m_manager->UpdateDefinition(d);
        }
    }
    AchievementReader reader(*reply);
    OwnerAchievementRecord first;
    if (reader.NextOwnerAchievement(first)) {
        // The definition is looked up again because the count may just have been updated; writing
        // back the earlier copy would undo the increment.
        if (const AchievementDefinition* again = m_manager->FindDefinition(m_groupName, m_name)) {
            AchievementDefinition d = *again;
            d.date = first.date;
            m_manager->UpdateDefinition(d);
        }
        m_date = first.date;
    }
    SendTelemetry(kAchi, TelemetryCode("EVNG"), nullptr);
    Notify(m_manager, &AchievementManagerListener::OnAchievementAwarded, this, m_manager->MapError(0));
}

void Achievement::Unset()
{
    if (m_manager == nullptr)
        return;
    const TxnFunctor done = TxnFunctor::Bind<Achievement, &Achievement::OnUnsetReply>(this);
    // The logged-out error is announced directly, while the not-earned error below goes through
    // Defer to OnUnsetReply.
    if (!m_manager->LoggedIn()) {
        Notify(m_manager, &AchievementManagerListener::OnAchievementUnset, this, m_manager->MapError(-707));
        return;
    }
    if (!IsEarned()) {
        m_manager->Defer(this, done, m_manager->MapError(-717));
        return;
    }
    FieldPacket p;
    const char* names[1] = {m_name};
    if (AchievementService* s = m_manager->Service())
        s->EncodeUnsetAchievements(p, &m_owner, names, 1, m_manager->GetSource());
    m_manager->SendBound(p, done, this);
}

void Achievement::OnUnsetReply(FieldPacket* reply, void*, int)
{
    const int32_t e = GrantError(reply);
    if (e != 0) {
        // Only the reply's own error 19021 becomes -711; exception codes keep their value.
        Notify(m_manager, &AchievementManagerListener::OnAchievementUnset, this,
               m_manager->MapError(reply != nullptr && reply->Error() == 19021 ? -711 : e));
        return;
    }
    // Unset changes nothing locally before sending, so the count is lowered here whether or not
    // the achievement is offline-awardable. The check against 0 keeps it from going negative.
    if (OwnedByCurrentUser())
        if (const AchievementDefinition* stored = m_manager->FindDefinition(m_groupName, m_name)) {
            AchievementDefinition d = *stored;
            if (d.count > 0) {
                --d.count;
                m_manager->UpdateDefinition(d);
            }
        }
    SendTelemetry(kAchi, TelemetryCode("EVNR"), nullptr);
    Notify(m_manager, &AchievementManagerListener::OnAchievementUnset, this, m_manager->MapError(0));
}

// Sent one way with no handler bound, so the caller gets no result through this object; when
// logged out the call does nothing.
void Achievement::Evaluate()
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return;
    FieldPacket p;
    const char* names[1] = {m_name};
    if (AchievementService* s = m_manager->Service())
        s->EncodeEvalAchievements(p, &m_owner, names, 1);
    m_manager->SendOneway(p);
}

// ---- group ----

AchievementGroup::AchievementGroup(AchievementManagerImpl* manager, const char* name) : m_manager(manager)
{
    CopyName(m_name, name);
}

// The achievement list isn't copied. The copy builds its own the first time GetAchievements is
// called.
AchievementGroup::AchievementGroup(const AchievementGroup& o) : m_manager(o.m_manager)
{
    std::memcpy(m_name, o.m_name, sizeof(m_name));
}

AchievementGroup::~AchievementGroup()
{
    if (m_manager != nullptr)
        m_manager->CancelForObject(this);
}

// Counted from the definitions and not from `m_achievements`, so it is right even before
// GetAchievements has been called.
int AchievementGroup::GetAchievementCount() const
{
    const AchievementGroupDefinition* g = m_manager != nullptr ? m_manager->FindGroupDefinition(m_name) : nullptr;
    return g != nullptr ? int(g->definitions.size()) : 0;
}

// Builds the list anew on each call, so achievement pointers from an earlier call, and the
// histories loaded into them, must not be used afterwards. The returned list belongs to the group
// and is never null.
AchievementList* AchievementGroup::GetAchievements()
{
    m_achievements.Clear();
    const AchievementGroupDefinition* g = m_manager != nullptr ? m_manager->FindGroupDefinition(m_name) : nullptr;
    if (g == nullptr)
        return &m_achievements;
    const bool loggedIn = m_manager->LoggedIn();
    for (const auto& [key, d] : g->definitions) {
        Achievement& a = m_achievements.Emplace(m_manager, d.groupName, d.name);
        a.SetCount(d.count);
        a.SetDate(d.date);
        // With no one logged in, the achievements get the owner (0, 0) in place of a user.
        a.SetOwner(loggedIn ? m_manager->CurrentUser() : Owner(0, 0));
    }
    return &m_achievements;
}

// Needs a login, unlike Achievement::GetAttribute, which reads its definition in either state.
bool AchievementGroup::GetGroupAttribute(const char* key, char* destination, int length) const
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return false;
    const AchievementGroupDefinition* g = m_manager->FindGroupDefinition(m_name);
    return g != nullptr && CopyAttribute(g->attributes, key, destination, length);
}

void AchievementGroup::Evaluate()
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return;
    FieldPacket p;
    const char* names[1] = {m_name};
    const Owner me = m_manager->CurrentUser();
    if (AchievementService* s = m_manager->Service())
        s->EncodeEvalAchievementsByGroup(p, &me, names, 1);
    m_manager->SendOneway(p);
}

// Earlier histories stay in place while the request runs; OnHistoriesReply replaces them only when
// the reply succeeds.
void AchievementGroup::RequestHistories(const AchievementDateRange* range)
{
    if (m_manager == nullptr)
        return;
    if (!m_manager->LoggedIn()) {
        Notify(m_manager, &AchievementManagerListener::OnGroupHistoriesLoaded, this, m_manager->MapError(-707));
        return;
    }
    FieldPacket p;
    const char* names[1] = {m_name};
    const Owner me = m_manager->CurrentUser();
    if (AchievementService* s = m_manager->Service())
        s->EncodeGetAchievementHistoriesByGroup(p, &me, names, 1, range, 0);
    m_manager->SendBound(p, TxnFunctor::Bind<AchievementGroup, &AchievementGroup::OnHistoriesReply>(this), this);
}

void AchievementGroup::OnHistoriesReply(FieldPacket* reply, void*, int)
{
    const int32_t e = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (e == 0) {
        // Starting from a fresh list gives one achievement per definition with no histories, so a
        // repeated request can't add the same entries twice.
        GetAchievements();
        AchievementReader reader(*reply);
        AchievementHistoryRecord r;
        while (reader.NextHistory(r)) {
            // A record whose name isn't among the group's definitions is dropped.
            if (Achievement* a = m_achievements.FindByName(r.name)) {
                AchievementHistory h;
                h.owner = Owner(r.ownerId, r.ownerType);
                h.date = r.date;
                h.expireDate = r.expireDate;
                CopyName(h.groupName, r.groupName);
                CopyName(h.name, r.name);
                a->GetHistories()->Append(h);
            }
            // Placed outside the `if` so that the record is also reset after a dropped entry.
            r = AchievementHistoryRecord();
        }
    }
    Notify(m_manager, &AchievementManagerListener::OnGroupHistoriesLoaded, this, m_manager->MapError(e));
}

// Works on the list as it stands: the achievements remain and only their histories go.
void AchievementGroup::ClearHistories()
{
    for (Achievement& a : m_achievements.Items())
        a.ClearHistories();
}

// ---- group progress ----

AchievementGroupProgress::AchievementGroupProgress(AchievementManagerImpl* manager, const char* groupName,
                                                   const Owner& owner, int32_t position)
    : m_manager(manager), m_owner(owner), m_position(position)
{
    CopyName(m_groupName, groupName);
}

// Histories are copied one by one; requests still pending on the original are not taken over.
AchievementGroupProgress::AchievementGroupProgress(const AchievementGroupProgress& o)
    : m_manager(o.m_manager), m_owner(o.m_owner), m_position(o.m_position)
{
    std::memcpy(m_groupName, o.m_groupName, sizeof(m_groupName));
    for (const AchievementGroupHistory& h : o.m_histories.Items())
        m_histories.Append(h);
}

// As with Achievement, pending replies are bound to this address and must be cancelled before it
// becomes invalid.
AchievementGroupProgress::~AchievementGroupProgress()
{
    if (m_manager != nullptr)
        m_manager->CancelForObject(this);
}

bool AchievementGroupProgress::OwnedByCurrentUser() const
{
    return m_manager != nullptr && m_owner.type == Owner::kTypeUser && m_owner.id == m_manager->CurrentUserId();
}

// A position outside the group's steps is ignored and the old one kept: with 5 steps, 0 to 4 are
// accepted, while 5 and -1 change nothing.
void AchievementGroupProgress::SetPosition(int32_t position)
{
    if (m_manager != nullptr && position >= 0 && position < m_manager->GroupStepCount(m_groupName))
        m_position = position;
}

// Returns -1 when there is no manager or login, which tells that case apart from a group with 0
// steps.
int AchievementGroupProgress::GetStepCount() const
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return -1;
    return m_manager->GroupStepCount(m_groupName);
}

// For the current user the position is taken from the manager each time and cached in
// `m_position`; for other owners the cached value is the only source. The result is -1 when logged
// out.
int AchievementGroupProgress::GetPosition()
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return -1;
    if (OwnedByCurrentUser())
        m_position = m_manager->HighestEarnedPosition(m_groupName);
    return m_position;
}

bool AchievementGroupProgress::GetAttribute(const char* key, char* destination, int length)
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return false;
    // GetPosition may refresh `m_position`, which is why this method isn't const while
    // GetAttributeAt is.
    return GetAttributeAt(GetPosition(), key, destination, length);
}

bool AchievementGroupProgress::GetAttributeAt(int position, const char* key, char* destination, int length) const
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return false;
    // Emptied before the lookups, so an unknown group or position leaves an empty string. The
    // login check comes earlier, and failing it leaves the destination untouched.
    if (destination != nullptr && length > 0)
        destination[0] = 0;
    if (m_manager->FindGroupDefinition(m_groupName) == nullptr)
        return false;
    const AchievementDefinition* d = m_manager->DefinitionAtPosition(m_groupName, position);
    return d != nullptr && CopyAttribute(d->attributes, key, destination, length);
}

bool AchievementGroupProgress::GetGroupAttribute(const char* key, char* destination, int length) const
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return false;
    const AchievementGroupDefinition* g = m_manager->FindGroupDefinition(m_groupName);
    return g != nullptr && CopyAttribute(g->attributes, key, destination, length);
}

void AchievementGroupProgress::Evaluate()
{
    if (m_manager == nullptr || !m_manager->LoggedIn())
        return;
    FieldPacket p;
    const char* names[1] = {m_groupName};
    if (AchievementService* s = m_manager->Service())
        s->EncodeEvalAchievementsByGroup(p, &m_owner, names, 1);
    m_manager->SendOneway(p);
}

// The return value is 0 on every path and says nothing about success; the outcome arrives through
// OnGroupAdvanced.
int AchievementGroupProgress::Advance()
{
    if (m_manager == nullptr)
        return 0;
    const TxnFunctor done = TxnFunctor::Bind<AchievementGroupProgress, &AchievementGroupProgress::OnAdvanceReply>(this);
    const int32_t position = GetPosition();
    if (m_manager->FindGroupDefinition(m_groupName) == nullptr) {
        m_manager->Defer(this, done, m_manager->MapError(-714));
        return 0;
    }
    // The last step has no successor: with 5 steps, position 4 gives -712. Position -1 passes when
    // the group has steps, and step 0 is then requested.
    if (position >= m_manager->GroupStepCount(m_groupName) - 1) {
        m_manager->Defer(this, done, m_manager->MapError(-712));
        return 0;
    }
    const AchievementDefinition* next = m_manager->DefinitionAtPosition(m_groupName, position + 1);
    if (next == nullptr) {
        m_manager->Defer(this, done, m_manager->MapError(-714));
        return 0;
    }
    FieldPacket p;
    const char* names[1] = {next->name};
    if (AchievementService* s = m_manager->Service())
        s->EncodeSetAchievements(p, &m_owner, names, 1, m_manager->GetSource());
    m_manager->SendBound(p, done, this);
    return 0;
}

void AchievementGroupProgress::OnAdvanceReply(FieldPacket* reply, void*, int)
{
    const int32_t e = GrantError(reply);
    if (e != 0) {
        Notify(m_manager, &AchievementManagerListener::OnGroupAdvanced, this, m_manager->MapError(e));
        return;
    }
    // The position moves first, so that `m_position` names the step just gained: from 2 it becomes
    // 3, and step 3 gets count 1. The definition must be updated too, because GetPosition asks the
    // manager for the current user's position and would overwrite `m_position`.
    SetPosition(m_position + 1);
    if (OwnedByCurrentUser())
        if (const AchievementDefinition* d = m_manager->DefinitionAtPosition(m_groupName, m_position)) {
            AchievementDefinition copy = *d;
            copy.count = 1;
            m_manager->UpdateDefinition(copy);
        }
    SendTelemetry(kAchi, TelemetryCode("EVNP"), nullptr);
    Notify(m_manager, &AchievementManagerListener::OnGroupAdvanced, this, m_manager->MapError(0));
}

// Like Advance, it returns 0 on every path and reports through the listener, here
// OnGroupRegressed.
int AchievementGroupProgress::Regress()
{
    if (m_manager == nullptr)
        return 0;
    const TxnFunctor done = TxnFunctor::Bind<AchievementGroupProgress, &AchievementGroupProgress::OnRegressReply>(this);
    const int32_t position = GetPosition();
    // The first step can't be given up this way, so 0 is refused with -713; the lowest position
    // that can be left is 1, which leads back to 0.
    if (position == 0) {
        m_manager->Defer(this, done, m_manager->MapError(-713));
        return 0;
    }
    // Covers -1 from GetPosition, which includes being logged out.
    if (position == -1) {
        m_manager->Defer(this, done, m_manager->MapError(-717));
        return 0;
    }
    // A missing group and a missing step both end as null and share the error -715.
    const AchievementDefinition* d = m_manager->FindGroupDefinition(m_groupName) != nullptr
                                         ? m_manager->DefinitionAtPosition(m_groupName, position)
                                         : nullptr;
    if (d == nullptr) {
        m_manager->Defer(this, done, m_manager->MapError(-715));
        return 0;
    }
    FieldPacket p;
    const char* names[1] = {d->name};
    if (AchievementService* s = m_manager->Service())
        s->EncodeUnsetAchievements(p, &m_owner, names, 1, m_manager->GetSource());
    m_manager->SendBound(p, done, this);
    return 0;
}

void AchievementGroupProgress::OnRegressReply(FieldPacket* reply, void*, int)
{
    const int32_t e = GrantError(reply);
    if (e != 0) {
        Notify(m_manager, &AchievementManagerListener::OnGroupRegressed, this, m_manager->MapError(e));
        return;
    }
    // The order is the reverse of OnAdvanceReply: the step being left must be cleared while
    // `m_position` still names it. From 3, step 3 gets count 0 and then the position becomes 2;
    // moving first would clear step 2.
    if (OwnedByCurrentUser())
        if (const AchievementDefinition* d = m_manager->DefinitionAtPosition(m_groupName, m_position)) {
            AchievementDefinition copy = *d;
            copy.count = 0;
            m_manager->UpdateDefinition(copy);
        }
    SendTelemetry(kAchi, TelemetryCode("EVND"), nullptr);
    SetPosition(m_position - 1);
    Notify(m_manager, &AchievementManagerListener::OnGroupRegressed, this, m_manager->MapError(0));
}

void AchievementGroupProgress::RequestHistories(const AchievementDateRange* range)
{
    // Cleared before anything is sent, so a failed request leaves an empty list, not outdated
    // entries.
    m_histories.Clear();
    if (m_manager == nullptr)
        return;
    FieldPacket p;
    const char* names[1] = {m_groupName};
    if (AchievementService* s = m_manager->Service())
        s->EncodeGetAchievementHistoriesByGroup(p, &m_owner, names, 1, range, 0);
    m_manager->SendBound(
        p, TxnFunctor::Bind<AchievementGroupProgress, &AchievementGroupProgress::OnHistoriesReply>(this), this);
}

void AchievementGroupProgress::OnHistoriesReply(FieldPacket* reply, void*, int)
{
    const int32_t e = reply != nullptr ? reply->Error() : TransactorImpl::kErrorCancelled;
    if (e == 0) {
        AchievementReader reader(*reply);
        AchievementHistoryRecord r;
        while (reader.NextHistory(r)) {
            // Group entries keep owner, date and names only; the record's expiry date is not
            // carried over.
            AchievementGroupHistory h;
            h.owner = Owner(r.ownerId, r.ownerType);
            h.date = r.date;
            CopyName(h.groupName, r.groupName);
            CopyName(h.name, r.name);
            m_histories.Append(h);
            r = AchievementHistoryRecord();
        }
    }
    // Runs for failed replies too, after any entries were added, so a listener can read the list
    // at once.
    Notify(m_manager, &AchievementManagerListener::OnGroupProgressHistoriesLoaded, this, m_manager->MapError(e));
}

} // namespace Vorn
