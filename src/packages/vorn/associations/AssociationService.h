#pragma once
// The association service ("asso") of the account connection: adding and deleting members of a
// user's server-side lists (friends, blocked, muted, recent players, title lists), reading a list
// or its size, and the server's notice that a list changed. Encoders and readers only; the
// association manager sends the requests.
#include <cstdint>

#include "packages/vorn/base/DomainPartition.h"
#include "packages/vorn/base/Owner.h"
#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

struct AssociationRequest {
    Owner owner;
    Owner member;
    bool mutual = false;
};

struct AssociationUserRef {
    int64_t id = 0;
    int32_t type = 0;
    int64_t xuid = 0;
    char name[33] = {};
    // "<prefix>id", "<prefix>type", "<prefix>name", "<prefix>xuid".
    void Read(const FieldPacket& p, const char* prefix);
};

struct DatedEntry {
    AssociationUserRef user;
    VornDateTime created;
    VornDateTime modified;
    // An absent date leaves the date-time as it was.
    void Read(const FieldPacket& p, const char* prefix);
};

// "domainPartition.domain", ".subDomain", ".key"; emptied first.
void ReadAssociationPartition(const FieldPacket& p, DomainPartition* out);

struct AssociationResult {
    AssociationUserRef owner;
    DatedEntry member;
    int32_t listSize = -1;
    int32_t outcome = 0;
    bool mutual = false;
};

// The results of an add or delete. Counts are capped by what the packet can hold.
class AssociationResultList {
public:
    explicit AssociationResultList(const FieldPacket& reply);
    ~AssociationResultList();
    AssociationResultList(const AssociationResultList&) = delete;
    AssociationResultList& operator=(const AssociationResultList&) = delete;
    const char* Type() const { return m_type; }
    const DomainPartition& Partition() const { return m_partition; }
    int Count() const { return m_count; }
    const AssociationResult& At(int i) const { return m_results[i]; }
    bool HasErrors() const { return m_hasErrors; }

private:
    char m_type[65] = {};
    DomainPartition m_partition;
    AssociationResult* m_results = nullptr;
    int m_count = 0;
    bool m_hasErrors = false;
};

// The reply of GetAssociations.
class AssociationListReply {
public:
    explicit AssociationListReply(const FieldPacket& reply);
    ~AssociationListReply();
    AssociationListReply(const AssociationListReply&) = delete;
    AssociationListReply& operator=(const AssociationListReply&) = delete;
    const char* Type() const { return m_type; }
    const DomainPartition& Partition() const { return m_partition; }
    const AssociationUserRef& Owner() const { return m_owner; }
    int32_t MaxListSize() const { return m_maxListSize; }
    int Count() const { return m_count; }
    const DatedEntry& At(int i) const { return m_members[i]; }

private:
    char m_type[65] = {};
    DomainPartition m_partition;
    AssociationUserRef m_owner;
    int32_t m_maxListSize = -1;
    DatedEntry* m_members = nullptr;
    int m_count = 0;
};

struct AssociationCountReply {
    int32_t maxListSize = -1;
    int32_t count = 0;
    explicit AssociationCountReply(const FieldPacket& reply);
};

// A "NotifyAssociationUpdate" notice; operation 0 add, 1 del, -1 a notice to ignore.
struct AssociationUpdate {
    char type[65] = {};
    DomainPartition partition;
    AssociationUserRef owner;
    DatedEntry member;
    int32_t listSize = -1;
    bool mutual = false;
    int32_t operation = -1;
    explicit AssociationUpdate(const FieldPacket& notice);
};

class AssociationService final : public Service {
public:
    enum Txn : int { kAdd = 0, kDelete = 1, kGet = 2, kGetCount = 3, kNotify = 4 };
    static const TxnDescriptor kTxns[5];

    explicit AssociationService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~AssociationService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    // listFullBehavior 1: "RollLeastRecentlyModified", else "ReturnError". A null partition
    // writes no partition fields.
    void EncodeAddAssociations(FieldPacket& p, const char* listType, const AssociationRequest* requests, int count,
                               int listFullBehavior, const DomainPartition* partition);
    void EncodeDeleteAssociations(FieldPacket& p, const char* listType, const AssociationRequest* requests, int count,
                                  const DomainPartition* partition);
    void EncodeGetAssociations(FieldPacket& p, const char* listType, const Vorn::Owner& owner,
                               const DomainPartition* partition);
    void EncodeGetAssociationCount(FieldPacket& p, const char* listType, const Vorn::Owner& owner,
                                   const DomainPartition* partition);

private:
    void Begin(FieldPacket& p, int txn, const char* listType, const DomainPartition* partition);
    ServiceHubImpl* m_hub;
};

} // namespace Vorn
