// Statistics and ranking requests and replies.
#include "packages/vorn/rankings/RankingService.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Builds the "rank" requests that update or query statistics and gives indexed access to the lists
// in the replies. The Encode methods share small writers: Begin resets and names the packet, then
// the owner, period and key fields follow, and sending is left to the caller. For replies,
// StatsReader walks a flat list and OwnerStatsReader a list of owners with nested stats; both take
// their counts at construction and look fields up by a built name on each call. Periods are bits
// on the caller's side and small numbers in the packet.
constexpr uint32_t kRank = PacketKind("rank");

struct RankingEntryList {
    // Every entry but the exception notice.
    const TxnDescriptor* entries[RankingService::kTxnCount];
    RankingEntryList()
    {
        for (int i = 0; i < RankingService::kTransactionException; ++i)
            entries[i] = &RankingService::kTxns[i];
        // The notice's own slot becomes the closing null, so the array needs no extra element.
        // This relies on the notice being the last entry: the loop would not fill anything after
        // it.
        entries[RankingService::kTransactionException] = nullptr;
    }
};

void WriteId(FieldPacket& p, const char* name, int64_t id)
{
    // Room for the longest 64-bit value: 20 characters with the sign, plus the terminator.
    char value[24];
    std::snprintf(value, sizeof(value), "%" PRId64, id);
    p.SetString(name, value);
}

void WriteOwnerFields(FieldPacket& p, const Owner* owner)
{
    // Without an owner both fields are left out, not sent as zero.
    if (owner == nullptr)
        return;
    WriteId(p, "owner", owner->id);
    p.SetIntField("ownerType", owner->type);
}

// "owners.[]" first, then the entries when the array is given.
void WriteOwnerList(FieldPacket& p, const Owner* owners, int count)
{
    p.SetIntField("owners.[]", count);
    if (owners == nullptr)
        return;
    char field[40];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "owners.%d.ownerId", i);
        WriteId(p, field, owners[i].id);
        std::snprintf(field, sizeof(field), "owners.%d.ownerType", i);
        p.SetIntField(field, owners[i].type);
    }
}

// The entries first, then the count.
void WriteKeys(FieldPacket& p, const char* const* keys, int count)
{
    char field[32];
    for (int i = 0; keys != nullptr && i < count; ++i) {
        std::snprintf(field, sizeof(field), "keys.%d", i);
        // A null key still takes its place as an empty string, so the indexes stay in step with
        // the count below.
        p.SetString(field, keys[i] != nullptr ? keys[i] : "");
    }
    p.SetIntField("keys.[]", count);
}

// Writes two parallel lists in which equal indexes belong together, so both get the same count.
// Two keys give keys.0, rankOrders.0, keys.1, rankOrders.1, then a count of 2 for each list.
void WriteRankedKeys(FieldPacket& p, const RankedKey* keys, int count)
{
    char field[32];
    for (int i = 0; keys != nullptr && i < count; ++i) {
        std::snprintf(field, sizeof(field), "keys.%d", i);
        p.SetString(field, keys[i].key != nullptr ? keys[i].key : "");
        std::snprintf(field, sizeof(field), "rankOrders.%d", i);
        p.SetIntField(field, keys[i].rankOrder);
    }
    p.SetIntField("keys.[]", count);
    p.SetIntField("rankOrders.[]", count);
}

// The value text read as a decimal floating-point number (0 when absent).
float ReadValue(const FieldPacket& p, const char* name)
{
    char text[64];
    if (!p.GetString(name, text, sizeof(text)))
        return 0.0f;
    // Text that does not start with a number gives 0, the same as an absent field.
    return std::strtof(text, nullptr);
}

// The prefix brings its own trailing dot: "stats.2." makes "stats.2.value". Without withRank,
// stat.rank is left as the caller had it.
void ReadStatFields(const FieldPacket& p, const char* prefix, StatValue& stat, bool withRank)
{
    char field[80];
    std::snprintf(field, sizeof(field), "%svalue", prefix);
    stat.value = ReadValue(p, field);
    std::snprintf(field, sizeof(field), "%stext", prefix);
    if (!p.GetString(field, stat.text, sizeof(stat.text)))
        stat.text[0] = 0;
    if (withRank) {
        std::snprintf(field, sizeof(field), "%srank", prefix);
        stat.rank = p.GetInt(field, 0);
    }
}

// The part common to the three top-N requests. The rank range goes out as given, with no check
// that minRank lies below maxRank, and the period bit is turned into its number here.
void WriteTopNFields(FieldPacket& p, const char* key, int ownerType, int minRank, int maxRank, uint32_t period,
                     int periodPast, int rankOrder)
{
    p.SetString("key", key != nullptr ? key : "");
    p.SetIntField("ownerType", ownerType);
    p.SetIntField("minRank", minRank);
    p.SetIntField("maxRank", maxRank);
    p.SetIntField("periodId", RankingPeriodIndex(period));
    p.SetIntField("periodPast", periodPast);
    p.SetIntField("rankOrder", rankOrder);
}

// The smallest text a list entry takes ("stats.0.key=\n").
constexpr int kMinStatEntryBytes = 12;

} // namespace

// Begin picks the TXN name by position, so this order must match the transaction constants.
const TxnDescriptor RankingService::kTxns[kTxnCount] = {
    {kRank, "UpdateStats", 0},
    {kRank, "GetStats", 0},
    {kRank, "GetStatsForOwners", 0},
    {kRank, "GetRankedStats", 0},
    {kRank, "GetRankedStatsForOwners", 0},
    {kRank, "GetTopN", 0},
    {kRank, "GetTopNAndMe", 0},
    {kRank, "GetTopNAndStats", 0},
    {kRank, "GetDateRange", 0},
    {kRank, "TransactionException", 0},
};

// Turns a single period bit into its number: 8 is 1 << 3 and gives 3. Bit 0, an empty mask and a
// combination such as 12 all give 0, so a query can name just one period; RankingPeriodList
// handles combinations.
int RankingPeriodIndex(uint32_t period)
{
    for (int n = 1; n <= 6; ++n)
        if (period == (1u << n))
            return n;
    return 0;
}

// Writes the set bits 0 to 6 as a comma-separated list and returns its length. Mask 13 has bits 0,
// 2 and 3, which gives "0,2,3" and 5. Higher bits are ignored, and an empty mask leaves an empty
// string.
int RankingPeriodList(uint32_t mask, char* out, int size)
{
    if (out == nullptr || size <= 0)
        return 0;
    int used = 0;
    out[0] = 0;
    for (int n = 0; n <= 6; ++n) {
        if ((mask & (1u << n)) == 0)
            continue;
        // The comma depends on whether something was written before, not on n, so a list starting
        // at bit 2 has no leading comma.
        const int w = std::snprintf(out + used, size_t(size - used), used > 0 ? ",%d" : "%d", n);
        // snprintf returns the length it wanted, not what it wrote, so this comparison detects a
        // number that did not fit. It ends the list and is not counted in the result.
        if (w < 0 || used + w >= size)
            break;
        used += w;
    }
    return used;
}

// ---- readers ----

StatsReader::StatsReader(const FieldPacket& packet) : m_packet(packet)
{
    // The smallest entry size goes along so that a count larger than the packet could hold is
    // capped.
    m_count = packet.GetListCount("stats.[]", kMinStatEntryBytes);
}

bool StatsReader::Get(int index, StatValue& stat) const
{
    // Resetting first means a failed call leaves defaults, not the values of the entry read before
    // into the same object.
    stat = StatValue();
    if (index < 0 || index >= m_count)
        return false;
    char prefix[32], field[64];
    std::snprintf(prefix, sizeof(prefix), "stats.%d.", index);
    std::snprintf(field, sizeof(field), "%skey", prefix);
    // The key is the one required field. Without it the entry counts as absent, while a missing
    // value, text or rank merely reads as zero or empty.
    if (!m_packet.GetString(field, stat.key, sizeof(stat.key))) {
        stat.key[0] = 0;
        return false;
    }
    ReadStatFields(m_packet, prefix, stat, true);
    return true;
}

// The cursor moves on even when the read fails, so a false result can mean a keyless entry as well
// as the end. NextRanked uses the same cursor; mixing the two on one reader skips entries.
bool StatsReader::Next(StatValue& stat) { return Get(m_cursor++, stat); }

// Reads the list as ranked owners and therefore asks for no key. Inside the range it returns true
// even if fields are missing; they read as 0 or empty.
bool StatsReader::GetRanked(int index, RankedStat& entry) const
{
    entry = RankedStat();
    if (index < 0 || index >= m_count)
        return false;
    char prefix[32], field[64];
    std::snprintf(prefix, sizeof(prefix), "stats.%d.", index);
    std::snprintf(field, sizeof(field), "%svalue", prefix);
    entry.value = ReadValue(m_packet, field);
    std::snprintf(field, sizeof(field), "%stext", prefix);
    if (!m_packet.GetString(field, entry.text, sizeof(entry.text)))
        entry.text[0] = 0;
    std::snprintf(field, sizeof(field), "%srank", prefix);
    entry.rank = m_packet.GetInt(field, 0);
    std::snprintf(field, sizeof(field), "%sowner", prefix);
    entry.ownerId = m_packet.GetInt64(field, 0);
    std::snprintf(field, sizeof(field), "%sname", prefix);
    // The name is read into a zeroed 64-byte buffer and then cut to the size of entry.name. The
    // copy takes that size less one whatever the name's length, so entry.name must not outgrow
    // this buffer.
    char name[64] = {};
    m_packet.GetString(field, name, sizeof(name));
    std::memcpy(entry.name, name, sizeof(entry.name) - 1);
    entry.name[sizeof(entry.name) - 1] = 0;
    return true;
}

bool StatsReader::NextRanked(RankedStat& entry) { return GetRanked(m_cursor++, entry); }

OwnerStatsReader::OwnerStatsReader(const FieldPacket& packet) : m_packet(packet)
{
    m_ownerCount = packet.GetListCount("stats.[]", kMinStatEntryBytes);
    // The first owner's list sets the stat count for all owners. An owner with fewer entries is
    // caught in GetStat, where the key is missing.
    m_statCount = packet.GetListCount("stats.0.stats.[]", kMinStatEntryBytes);
}

bool OwnerStatsReader::GetStat(int ownerIndex, int statIndex, StatValue& stat) const
{
    // These are the fields this list fills. The rank is neither cleared nor read, so the caller's
    // earlier stat.rank stays.
    stat.key[0] = 0;
    stat.value = 0.0f;
    stat.text[0] = 0;
    if (statIndex < 0 || statIndex >= m_statCount || ownerIndex < 0 || ownerIndex >= m_ownerCount)
        return false;
    char prefix[48], field[80];
    // Owner 1 and stat 2 give "stats.1.stats.2.", to which the field name is added.
    std::snprintf(prefix, sizeof(prefix), "stats.%d.stats.%d.", ownerIndex, statIndex);
    std::snprintf(field, sizeof(field), "%skey", prefix);
    if (!m_packet.GetString(field, stat.key, sizeof(stat.key))) {
        stat.key[0] = 0;
        return false;
    }
    ReadStatFields(m_packet, prefix, stat, false);
    return true;
}

bool OwnerStatsReader::GetOwner(int ownerIndex, Owner& owner) const
{
    // A bad index leaves owner untouched, unlike GetStat, which clears its fields first. For a
    // valid index, absent fields read as 0 and the result is still true.
    if (ownerIndex < 0 || ownerIndex >= m_ownerCount)
        return false;
    char field[48];
    std::snprintf(field, sizeof(field), "stats.%d.ownerType", ownerIndex);
    owner.type = m_packet.GetInt(field, 0);
    std::snprintf(field, sizeof(field), "stats.%d.ownerId", ownerIndex);
    owner.id = m_packet.GetInt64(field, 0);
    return true;
}

// ---- service ----

RankingService::~RankingService()
{
    // Transactions tied to this object are cancelled while it still exists.
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* RankingService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* RankingService::FindTransaction(const FieldPacket& packet) const
{
    static const RankingEntryList list;
    return FindTransactionByName(packet, list.entries);
}

void RankingService::Begin(FieldPacket& p, int txn)
{
    p.Reset();
    p.SetKind(kRank);
    p.SetString("TXN", kTxns[txn].name);
}

// Writes nested lists under short names: the key of the second update in the first set is
// "u.0.s.1.k". The number of updates precedes its entries, while the number of sets comes at the
// very end.
void RankingService::EncodeUpdateStats(FieldPacket& p, const OwnerStatUpdateSet* sets, int count)
{
    Begin(p, kUpdateStats);
    // The corrected count also reaches "u.[]" below, so a null array is sent as an empty list and
    // not as entries that are missing.
    if (sets == nullptr || count < 0)
        count = 0;
    char prefix[24], field[64], value[48];
    for (int i = 0; i < count; ++i) {
        const OwnerStatUpdateSet& set = sets[i];
        // Id 0 stands for no owner: both owner fields are left out, but the updates of the set are
        // still written.
        if (set.owner.id != 0) {
            std::snprintf(field, sizeof(field), "u.%d.o", i);
            WriteId(p, field, set.owner.id);
            std::snprintf(field, sizeof(field), "u.%d.ot", i);
            p.SetIntField(field, set.owner.type);
        }
        std::snprintf(prefix, sizeof(prefix), "u.%d.", i);
        // A null array counts as no updates whatever updateCount says, which keeps the count and
        // the entries in agreement.
        const int updates = set.updates != nullptr && set.updateCount > 0 ? set.updateCount : 0;
        std::snprintf(field, sizeof(field), "%ss.[]", prefix);
        p.SetIntField(field, updates);
        for (int j = 0; j < updates; ++j) {
            const SingleStatUpdate& u = set.updates[j];
            std::snprintf(field, sizeof(field), "%ss.%d.ut", prefix, j);
            p.SetIntField(field, u.updateType);
            std::snprintf(field, sizeof(field), "%ss.%d.k", prefix, j);
            p.SetString(field, u.key != nullptr ? u.key : "");
            std::snprintf(field, sizeof(field), "%ss.%d.v", prefix, j);
            // Values are rounded to four decimals: 2.5 becomes "2.5000" and 0.00004 becomes
            // "0.0000". The largest float needs 39 digits before the point, 45 characters with
            // sign and decimals, so 48 bytes are enough.
            std::snprintf(value, sizeof(value), "%.4f", double(u.value));
            p.SetString(field, value);
            std::snprintf(field, sizeof(field), "%ss.%d.t", prefix, j);
            p.SetString(field, u.text != nullptr ? u.text : "");
            std::snprintf(field, sizeof(field), "%ss.%d.pt", prefix, j);
            // All seven periods together take 13 characters, so the list is not cut short here.
            char periods[32];
            RankingPeriodList(u.periods, periods, sizeof(periods));
            p.SetString(field, periods);
        }
    }
    p.SetIntField("u.[]", count);
}

void RankingService::EncodeGetStats(FieldPacket& p, const Owner* owner, const char* const* keys, int keyCount,
                                    uint32_t period, int periodPast)
{
    Begin(p, kGetStats);
    WriteOwnerFields(p, owner);
    // One period per query: a mask with several bits would go out as 0.
    p.SetIntField("periodId", RankingPeriodIndex(period));
    p.SetIntField("periodPast", periodPast);
    WriteKeys(p, keys, keyCount);
}

void RankingService::EncodeGetStatsForOwners(FieldPacket& p, const Owner* owners, int ownerCount,
                                             const char* const* keys, int keyCount, uint32_t period)
{
    // The form for several owners has no periodPast field, unlike the one for a single owner.
    Begin(p, kGetStatsForOwners);
    WriteOwnerList(p, owners, ownerCount);
    p.SetIntField("periodId", RankingPeriodIndex(period));
    WriteKeys(p, keys, keyCount);
}

void RankingService::EncodeGetRankedStats(FieldPacket& p, const Owner* owner, const RankedKey* keys, int count,
                                          uint32_t period, int periodPast)
{
    Begin(p, kGetRankedStats);
    WriteOwnerFields(p, owner);
    p.SetIntField("periodId", RankingPeriodIndex(period));
    p.SetIntField("periodPast", periodPast);
    // Each key brings its own rank order, sent in the parallel list.
    WriteRankedKeys(p, keys, count);
}

void RankingService::EncodeGetRankedStatsByKeys(FieldPacket& p, const Owner* owner, const char* const* keys,
                                                int keyCount, uint32_t period, int periodPast)
{
    // The same transaction as EncodeGetRankedStats, but the keys are plain strings and no
    // rankOrders list is sent.
    Begin(p, kGetRankedStats);
    WriteOwnerFields(p, owner);
    p.SetIntField("periodId", RankingPeriodIndex(period));
    p.SetIntField("periodPast", periodPast);
    WriteKeys(p, keys, keyCount);
}

void RankingService::EncodeGetRankedStatsForOwners(FieldPacket& p, const Owner* owners, int ownerCount,
                                                   const RankedKey* keys, int count, uint32_t period)
{
    Begin(p, kGetRankedStatsForOwners);
    WriteOwnerList(p, owners, ownerCount);
    p.SetIntField("periodId", RankingPeriodIndex(period));
    // Owners and keys are independent lists; their counts need not match.
    WriteRankedKeys(p, keys, count);
}

void RankingService::EncodeGetRankedStatsForOwnersByKeys(FieldPacket& p, const Owner* owners, int ownerCount,
                                                         const char* const* keys, int keyCount, uint32_t period)
{
    // Shares its TXN name with the RankedKey variant and differs in leaving out rankOrders.
    Begin(p, kGetRankedStatsForOwners);
    WriteOwnerList(p, owners, ownerCount);
    p.SetIntField("periodId", RankingPeriodIndex(period));
    WriteKeys(p, keys, keyCount);
}

void RankingService::EncodeGetTopN(FieldPacket& p, const char* key, int ownerType, int minRank, int maxRank,
                                   uint32_t period, int periodPast, int rankOrder)
{
    Begin(p, kGetTopN);
    WriteTopNFields(p, key, ownerType, minRank, maxRank, period, periodPast, rankOrder);
}

void RankingService::EncodeGetTopNAndStats(FieldPacket& p, const char* key, int ownerType, int minRank, int maxRank,
                                           uint32_t period, int periodPast, const char* const* keys, int keyCount,
                                           int rankOrder)
{
    Begin(p, kGetTopNAndStats);
    // The single "key" field and the "keys" list are separate: the first belongs to the top-N
    // part, the second names the additional stats.
    WriteTopNFields(p, key, ownerType, minRank, maxRank, period, periodPast, rankOrder);
    WriteKeys(p, keys, keyCount);
}

void RankingService::EncodeGetTopNAndMe(FieldPacket& p, const char* key, int minRank, int maxRank, uint32_t period,
                                        int periodPast, int rankOrder)
{
    Begin(p, kGetTopNAndMe);
    // No owner type is taken from the caller, as this request is fixed to users.
    WriteTopNFields(p, key, Owner::kTypeUser, minRank, maxRank, period, periodPast, rankOrder);
    p.SetIntField("includeUser", 1);
}

void RankingService::EncodeGetDateRange(FieldPacket& p, const char* key, uint32_t period)
{
    Begin(p, kGetDateRange);
    // A null key is sent as an empty string, so the field is present either way.
    p.SetString("key", key != nullptr ? key : "");
    p.SetIntField("periodId", RankingPeriodIndex(period));
}

} // namespace Vorn
