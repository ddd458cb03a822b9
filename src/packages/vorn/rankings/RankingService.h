#pragma once
// The ranking and statistics service ("rank") of the account connection: writing owners'
// statistics, reading them (with or without their ranks), the top of a ranking and the dates a
// ranking covers. Encoders and readers only.
#include <cstdint>

#include "packages/vorn/base/Owner.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

struct SingleStatUpdate {
    int32_t updateType = 0;
    uint32_t periods = 0; // a mask of the period flags 1 << n, n = 0 to 6
    const char* key = nullptr;
    float value = 0.0f;
    const char* text = nullptr;
};

struct OwnerStatUpdateSet {
    Owner owner;
    int32_t updateCount = 0;
    const SingleStatUpdate* updates = nullptr;
};

struct RankedKey {
    const char* key = nullptr;
    int32_t rankOrder = 0;
};

struct StatValue {
    char key[64] = {};
    float value = 0.0f;
    char text[255] = {};
    int32_t rank = 0;
};

struct RankedStat {
    float value = 0.0f;
    int32_t rank = 0;
    int64_t ownerId = 0;
    char name[32] = {};
    char text[255] = {};
};

// The period index of one period flag: 1 to 6 for 2, 4, ... 64; 0 for 1 and any other value.
int RankingPeriodIndex(uint32_t period);
// The indexes of the set flags, in increasing order, joined by commas ("0,3,6"); the length.
int RankingPeriodList(uint32_t mask, char* out, int size);

// "stats.%d." entries of a statistics or top-N reply.
class StatsReader {
public:
    explicit StatsReader(const FieldPacket& packet);
    int Count() const { return m_count; }
    bool Get(int index, StatValue& stat) const;
    bool Next(StatValue& stat);
    bool GetRanked(int index, RankedStat& entry) const;
    bool NextRanked(RankedStat& entry);

private:
    const FieldPacket& m_packet;
    int m_count = 0;
    int m_cursor = 0;
};

// Replies per owner: "stats.%d.stats.%d.".
class OwnerStatsReader {
public:
    explicit OwnerStatsReader(const FieldPacket& packet);
    int OwnerCount() const { return m_ownerCount; }
    int StatCount() const { return m_statCount; }
    bool GetStat(int ownerIndex, int statIndex, StatValue& stat) const;
    bool GetOwner(int ownerIndex, Owner& owner) const;

private:
    const FieldPacket& m_packet;
    int m_ownerCount = 0;
    int m_statCount = 0;
};

class RankingService final : public Service {
public:
    enum Txn : int {
        kUpdateStats = 0, kGetStats, kGetStatsForOwners, kGetRankedStats, kGetRankedStatsForOwners, kGetTopN,
        kGetTopNAndMe, kGetTopNAndStats, kGetDateRange, kTransactionException, kTxnCount
    };
    static const TxnDescriptor kTxns[kTxnCount];

    explicit RankingService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~RankingService() override;

    TransactorImpl* GetTransactor() const override;
    // "TransactionException" packets are not taken.
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void EncodeUpdateStats(FieldPacket& p, const OwnerStatUpdateSet* sets, int count);
    void EncodeGetStats(FieldPacket& p, const Owner* owner, const char* const* keys, int keyCount, uint32_t period,
                        int periodPast);
    void EncodeGetStatsForOwners(FieldPacket& p, const Owner* owners, int ownerCount, const char* const* keys,
                                 int keyCount, uint32_t period);
    void EncodeGetRankedStats(FieldPacket& p, const Owner* owner, const RankedKey* keys, int count, uint32_t period,
                              int periodPast);
    void EncodeGetRankedStatsByKeys(FieldPacket& p, const Owner* owner, const char* const* keys, int keyCount,
                                    uint32_t period, int periodPast);
    void EncodeGetRankedStatsForOwners(FieldPacket& p, const Owner* owners, int ownerCount, const RankedKey* keys,
                                       int count, uint32_t period);
    void EncodeGetRankedStatsForOwnersByKeys(FieldPacket& p, const Owner* owners, int ownerCount,
                                             const char* const* keys, int keyCount, uint32_t period);
    void EncodeGetTopN(FieldPacket& p, const char* key, int ownerType, int minRank, int maxRank, uint32_t period,
                       int periodPast, int rankOrder);
    void EncodeGetTopNAndStats(FieldPacket& p, const char* key, int ownerType, int minRank, int maxRank,
                               uint32_t period, int periodPast, const char* const* keys, int keyCount, int rankOrder);
    void EncodeGetTopNAndMe(FieldPacket& p, const char* key, int minRank, int maxRank, uint32_t period, int periodPast,
                            int rankOrder);
    void EncodeGetDateRange(FieldPacket& p, const char* key, uint32_t period);

private:
    void Begin(FieldPacket& p, int txn);
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
