#pragma once
// The achievement service ("achi") of the account connection: the achievements owners hold, the
// definitions of achievements and their groups, grant histories, setting, unsetting, synchronising
// and evaluating achievements, and the server's notice that achievements changed. Encoders and
// readers only; the achievement manager sends the requests.
#include <cstdint>

#include "packages/vorn/base/ListReader.h"
#include "packages/vorn/base/Owner.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

// Who granted an achievement: "NULL", "gclient", "csr" or "gsum", and an id.
struct AchievementSource {
    char sourceType[32] = "NULL";
    int64_t sourceId = 0;
};

struct AchievementDateRange {
    VornDateTime start;
    VornDateTime end;
};

struct OwnerAchievementRecord {
    char name[32] = {};
    int64_t ownerId = 0;
    bool valid = false;
    int32_t count = 0;
    VornDateTime date;
    char groupName[32] = {};
};

// The attribute map of a definition entry, "<list>.<i>.attribs.{key}". Once read it views the
// reply packet, so it is valid only while that packet lives; empty before.
struct AchievementAttributeView {
    const FieldPacket* packet = nullptr;
    char prefix[ListReader::kAffixSize + 1] = {};
    // Null before an entry was read.
    const FieldPacket* Packet() const { return packet; }
    ListReader Reader() const { return ListReader(*packet, prefix, "}"); }
};

struct AchievementDefinitionRecord {
    char name[32] = {};
    char groupName[32] = {};
    int32_t position = -1;
    AchievementAttributeView attributes;
};

struct AchievementGroupDefinitionRecord {
    char name[32] = {};
    AchievementAttributeView attributes;
};

struct AchievementHistoryRecord {
    int64_t ownerId = 0;
    int32_t ownerType = 0;
    char name[32] = {};
    char groupName[32] = {};
    VornDateTime date;
    VornDateTime expireDate;
    char sourceType[32] = "NULL";
    int64_t sourceId = 0;
    int32_t typeId = 0;
};

struct AchievementChangeRecord {
    char name[32] = {};
    int32_t typeId = 0;
    VornDateTime date;
};

// Reads the entries of an owner-achievement, definition or history reply, one at a time.
class AchievementReader {
public:
    explicit AchievementReader(const FieldPacket& packet);
    bool NextOwnerAchievement(OwnerAchievementRecord& record);
    bool NextOwnerAchievementByGroup(OwnerAchievementRecord& record);
    bool NextDefinition(AchievementDefinitionRecord& record);
    bool NextGroupDefinition(AchievementGroupDefinitionRecord& record);
    bool NextHistory(AchievementHistoryRecord& record);
    bool NextHistoryWithType(AchievementHistoryRecord& record);
    bool NextChunk() const { return m_nextChunk; }
    int Cursor() const { return m_cursor; }

private:
    bool ReadOwnerAchievement(OwnerAchievementRecord& record, bool withGroup);
    bool ReadHistory(AchievementHistoryRecord& record, bool withType);
    const FieldPacket& m_packet;
    int m_cursor = 0;
    bool m_nextChunk = false;
};

// The "changes" entries of an "AchievementStatusChange" notice.
class AchievementChangeReader {
public:
    explicit AchievementChangeReader(const FieldPacket& packet) : m_packet(packet) {}
    bool NextChange(AchievementChangeRecord& record);

private:
    const FieldPacket& m_packet;
    int m_cursor = 0;
};

// The per-achievement failures of a Set, Unset, Synch or Eval reply.
class AchievementExceptionReader {
public:
    explicit AchievementExceptionReader(const FieldPacket& packet) : m_packet(packet) {}
    // False (buffer emptied, cursor back at 0) after the last entry.
    bool NextException(char* nameBuffer, int size, int32_t* errorCode);

private:
    const FieldPacket& m_packet;
    int m_cursor = 0;
};

// Reads "<name>" into a 32-byte buffer and parses it; an absent field leaves the date unchanged.
void ReadAchievementDate(const FieldPacket& packet, const char* name, VornDateTime& date);

class AchievementService final : public Service {
public:
    enum Txn : int {
        kGetOwnerAchievements = 0, kGetOwnerAchievementsByGroup, kGetAchievementDefinitions,
        kGetAchievementDefinitionsByGroup, kGetAchievementGroupDefinitions, kGetAchievementHistories,
        kGetAchievementHistoriesByGroup, kSetAchievements, kUnsetAchievements, kSynchAchievements,
        kEvalAchievements, kEvalAchievementsByGroup, kStatusChange, kTxnCount
    };
    static const TxnDescriptor kTxns[kTxnCount];

    explicit AchievementService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~AchievementService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void EncodeGetOwnerAchievements(FieldPacket& p, const Owner* owners, int ownerCount, const char* const* names,
                                    int nameCount, int chunkSize);
    void EncodeGetOwnerAchievementsByGroup(FieldPacket& p, const Owner* owners, int ownerCount,
                                           const char* const* groupNames, int groupCount, int chunkSize);
    void EncodeGetAchievementDefinitions(FieldPacket& p, const char* const* names, int count, int chunkSize);
    void EncodeGetAchievementDefinitionsByGroup(FieldPacket& p, const char* const* names, int count, int chunkSize);
    void EncodeGetAchievementGroupDefinitions(FieldPacket& p, const char* const* names, int count, int chunkSize);
    void EncodeGetAchievementHistories(FieldPacket& p, const Owner* owner, const char* const* names, int count,
                                       const AchievementDateRange* range, int chunkSize);
    void EncodeGetAchievementHistoriesByGroup(FieldPacket& p, const Owner* owner, const char* const* names, int count,
                                              const AchievementDateRange* range, int chunkSize);
    void EncodeSetAchievements(FieldPacket& p, const Owner* owner, const char* const* names, int count,
                               const AchievementSource* source);
    void EncodeUnsetAchievements(FieldPacket& p, const Owner* owner, const char* const* names, int count,
                                 const AchievementSource* source);
    void EncodeSynchAchievements(FieldPacket& p, const Owner* owner, const char* const* names, int count);
    void EncodeEvalAchievements(FieldPacket& p, const Owner* owner, const char* const* names, int count);
    void EncodeEvalAchievementsByGroup(FieldPacket& p, const Owner* owner, const char* const* names, int count);

private:
    void Begin(FieldPacket& p, int txn);
    void EncodeHistories(FieldPacket& p, int txn, const Owner* owner, const char* const* names, int count,
                         const AchievementDateRange* range, int chunkSize);
    void EncodeGrant(FieldPacket& p, int txn, const Owner* owner, const char* const* names, int count,
                     const AchievementSource* source);
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
