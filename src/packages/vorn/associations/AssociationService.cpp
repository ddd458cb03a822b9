// Association requests, results, lists and notices.
#include "packages/vorn/associations/AssociationService.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

constexpr uint32_t kAsso = PacketKind("asso");

// Turns the table of descriptors into the array of pointers that FindTransactionByName takes. That
// call receives no length, so the sixth slot holds a null to mark the end. The loop bound and
// array size must grow together with kTxns.
struct AssociationEntryList {
    const TxnDescriptor* entries[6];
    AssociationEntryList()
    {
        for (int i = 0; i < 5; ++i)
            entries[i] = &AssociationService::kTxns[i];
        entries[5] = nullptr;
    }
};

// An empty text counts as absent too, so in both cases the caller's date-time keeps its earlier
// value.
void ReadDate(const FieldPacket& p, const char* field, VornDateTime* out)
{
    char text[25] = {};
    if (p.GetString(field, text, sizeof(text)) && text[0] != 0)
        out->FromString(text);
}

// The prefix must bring its own trailing dot: "owner." gives "owner.id" and "owner.type". The id
// is sent as decimal text and the type as an integer field.
void WriteOwner(FieldPacket& p, const char* prefix, const Owner& o)
{
    // The longest 64-bit value, the lowest negative one, takes 20 characters with its sign, so 24
    // bytes hold it and the terminator.
    char field[96], value[24];
    std::snprintf(field, sizeof(field), "%sid", prefix);
    std::snprintf(value, sizeof(value), "%" PRId64, o.id);
    p.SetString(field, value);
    std::snprintf(field, sizeof(field), "%stype", prefix);
    p.SetIntField(field, o.type);
}

void WriteRequests(FieldPacket& p, const char* name, const AssociationRequest* requests, int count)
{
    // A null array or a negative count is sent as an empty list: the count field is still written,
    // with 0, and the loop does not run.
    if (requests == nullptr || count < 0)
        count = 0;
    char field[96];
    std::snprintf(field, sizeof(field), "%s.[]", name);
    // The count goes under "[]" and the items under their index. Two add requests give
    // "addRequests.[]" = 2, then "addRequests.0.owner.id" and so on up to "addRequests.1.mutual".
    p.SetIntField(field, count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "%s.%d.owner.", name, i);
        WriteOwner(p, field, requests[i].owner);
        std::snprintf(field, sizeof(field), "%s.%d.member.", name, i);
        WriteOwner(p, field, requests[i].member);
        std::snprintf(field, sizeof(field), "%s.%d.mutual", name, i);
        p.SetBool(field, requests[i].mutual);
    }
}

// The allocator returns raw memory, so the elements are constructed in place; without that,
// defaults such as a listSize of -1 would not be set. Returns null when the allocation fails. The
// callers have already ruled out counts of zero or less.
template <class T>
T* AllocArray(int count)
{
    auto* a = static_cast<T*>(Allocator::Alloc(sizeof(T) * size_t(count)));
    if (a != nullptr)
        for (int i = 0; i < count; ++i)
            new (&a[i]) T();
    return a;
}

// The count must be the number AllocArray constructed, since that many destructors run before the
// block goes back to the same allocator. Null is accepted, as it is what a reply without items
// leaves behind.
template <class T>
void FreeArray(T* a, int count)
{
    if (a == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        a[i].~T();
    Allocator::Free(a);
}

} // namespace

// The order must match the Txn enum, because Begin uses its values as indexes: kGet is 2 and
// selects "GetAssociations".
const TxnDescriptor AssociationService::kTxns[5] = {
    {kAsso, "AddAssociations", 0},     {kAsso, "DeleteAssociations", 0},      {kAsso, "GetAssociations", 0},
    {kAsso, "GetAssociationCount", 0}, {kAsso, "NotifyAssociationUpdate", 0},
};

// A missing id, type or xuid reads as 0, so an absent user looks like id 0 of type 0 and is not
// reported as an error.
void AssociationUserRef::Read(const FieldPacket& p, const char* prefix)
{
    char field[96];
    std::snprintf(field, sizeof(field), "%sid", prefix);
    id = p.GetInt64(field, 0);
    std::snprintf(field, sizeof(field), "%stype", prefix);
    type = p.GetInt(field, 0);
    std::snprintf(field, sizeof(field), "%sname", prefix);
    p.GetString(field, name, sizeof(name));
    std::snprintf(field, sizeof(field), "%sxuid", prefix);
    xuid = p.GetInt64(field, 0);
}

void DatedEntry::Read(const FieldPacket& p, const char* prefix)
{
    // The user's fields and the dates sit at the same level, so one prefix serves both:
    // "members.0." covers "members.0.id" as well as "members.0.created".
    user.Read(p, prefix);
    char field[96];
    std::snprintf(field, sizeof(field), "%screated", prefix);
    ReadDate(p, field, &created);
    std::snprintf(field, sizeof(field), "%smodified", prefix);
    ReadDate(p, field, &modified);
}

// Joins the parts into a path and lets DomainPartition parse it. Parts count only from the left:
// without a domain the result stays empty, and without a sub-domain the key is dropped, so "a", ""
// and "k" become "/a".
void ReadAssociationPartition(const FieldPacket& p, DomainPartition* out)
{
    char domain[DomainPartition::kPartSize] = {}, sub[DomainPartition::kPartSize] = {},
         key[DomainPartition::kPartSize] = {};
    p.GetString("domainPartition.domain", domain, sizeof(domain));
    p.GetString("domainPartition.subDomain", sub, sizeof(sub));
    p.GetString("domainPartition.Key", key, sizeof(key));
    *out = DomainPartition();
    if (domain[0] == 0)
        return;
    // Room for three full parts, their three slashes and the terminator.
    char text[3 * DomainPartition::kPartSize + 4];
    if (sub[0] == 0)
        std::snprintf(text, sizeof(text), "/%s", domain);
    else if (key[0] == 0)
        std::snprintf(text, sizeof(text), "/%s/%s", domain, sub);
    else
        std::snprintf(text, sizeof(text), "/%s/%s/%s", domain, sub, key);
    out->Parse(text);
}

AssociationResultList::AssociationResultList(const FieldPacket& reply)
{
    reply.GetString("type", m_type, sizeof(m_type));
    ReadAssociationPartition(reply, &m_partition);
    const int count = reply.GetListCount("result.[]", 16); // negatives read as none, capped by the packet
    // Leaving here keeps m_count at 0 and m_results null, so a failed allocation looks the same to
    // the caller as a reply without results.
    if (count <= 0 || (m_results = AllocArray<AssociationResult>(count)) == nullptr)
        return;
    // Set only once the array exists, because At's valid range and the destructor both depend on
    // it.
    m_count = count;
    char prefix[64];
    for (int i = 0; i < count; ++i) {
        AssociationResult& r = m_results[i];
        std::snprintf(prefix, sizeof(prefix), "result.%d.owner.", i);
        r.owner.Read(reply, prefix);
        std::snprintf(prefix, sizeof(prefix), "result.%d.member.", i);
        r.member.Read(reply, prefix);
        std::snprintf(prefix, sizeof(prefix), "result.%d.listSize", i);
        r.listSize = reply.GetInt(prefix, -1);
        std::snprintf(prefix, sizeof(prefix), "result.%d.outcome", i);
        r.outcome = reply.GetInt(prefix, 0);
        std::snprintf(prefix, sizeof(prefix), "result.%d.mutual", i);
        r.mutual = reply.GetBool(prefix, false);
        // Once set it stays set: outcomes 0, 5, 0 leave it true, so one failed member marks the
        // whole reply while the others may have succeeded.
        m_hasErrors = m_hasErrors || r.outcome != 0;
    }
}

AssociationResultList::~AssociationResultList() { FreeArray(m_results, m_count); }

// Type, partition, owner and limit are read before the members, so they are filled in even when
// the list is empty or its array cannot be allocated.
AssociationListReply::AssociationListReply(const FieldPacket& reply)
{
    reply.GetString("type", m_type, sizeof(m_type));
    ReadAssociationPartition(reply, &m_partition);
    m_owner.Read(reply, "owner.");
    m_maxListSize = reply.GetInt("maxListSize", -1);
    const int count = reply.GetListCount("members.[]", 16);
    if (count <= 0 || (m_members = AllocArray<DatedEntry>(count)) == nullptr)
        return;
    m_count = count;
    char prefix[48];
    for (int i = 0; i < count; ++i) {
        std::snprintf(prefix, sizeof(prefix), "members.%d.", i);
        m_members[i].Read(reply, prefix);
    }
}

AssociationListReply::~AssociationListReply() { FreeArray(m_members, m_count); }

// A missing count reads as 0, but a missing limit as -1, which keeps "no limit given" distinct
// from a limit of 0.
AssociationCountReply::AssociationCountReply(const FieldPacket& reply)
    : maxListSize(reply.GetInt("maxListSize", -1)), count(reply.GetInt("count", 0))
{
}

AssociationUpdate::AssociationUpdate(const FieldPacket& notice)
{
    notice.GetString("type", type, sizeof(type));
    ReadAssociationPartition(notice, &partition);
    owner.Read(notice, "owner.");
    member.Read(notice, "member.");
    listSize = notice.GetInt("listSize", -1);
    mutual = notice.GetBool("mutual", false);
    char op[8] = {};
    notice.GetString("operation", op, sizeof(op));
    // The comparison is exact and case-sensitive: "add" gives 0, "del" gives 1, and any other
    // word, or none, gives -1.
    operation = std::strcmp(op, "add") == 0 ? 0 : std::strcmp(op, "del") == 0 ? 1 : -1;
}

// Cancels what the transactor holds for this object before it goes away. There may be no
// transactor, hence the test.
AssociationService::~AssociationService()
{
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* AssociationService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* AssociationService::FindTransaction(const FieldPacket& packet) const
{
    // Built on the first call and shared by later ones. It stores just the addresses of the kTxns
    // entries, which are fixed for the life of the program.
    static const AssociationEntryList list;
    return FindTransactionByName(packet, list.entries);
}

// Must come first in an encoder, because the reset discards whatever the packet already held. The
// encoders add their own fields after it.
void AssociationService::Begin(FieldPacket& p, int txn, const char* listType, const DomainPartition* partition)
{
    p.Reset();
    p.SetKind(kAsso);
    p.SetString("TXN", kTxns[txn].name);
    if (partition != nullptr) {
        p.SetString("domainPartition.domain", partition->Domain());
        p.SetString("domainPartition.subDomain", partition->SubDomain());
        p.SetString("domainPartition.key", partition->Key());
    }
    // The type field is written even when no list type is given, unlike the partition fields,
    // which are left out for a null partition.
    p.SetString("type", listType != nullptr ? listType : "");
}

void AssociationService::EncodeAddAssociations(FieldPacket& p, const char* listType,
                                               const AssociationRequest* requests, int count, int listFullBehavior,
                                               const DomainPartition* partition)
{
    Begin(p, kAdd, listType, partition);
    p.SetString("listFullBehavior", listFullBehavior == 1 ? "RollLeastRecentlyModified" : "ReturnError");
    WriteRequests(p, "addRequests", requests, count);
}

void AssociationService::EncodeDeleteAssociations(FieldPacket& p, const char* listType,
                                                  const AssociationRequest* requests, int count,
                                                  const DomainPartition* partition)
{
    Begin(p, kDelete, listType, partition);
    WriteRequests(p, "deleteRequests", requests, count);
}

void AssociationService::EncodeGetAssociations(FieldPacket& p, const char* listType, const Vorn::Owner& owner,
                                               const DomainPartition* partition)
{
    Begin(p, kGet, listType, partition);
    WriteOwner(p, "owner.", owner);
}

// Sends the same fields as EncodeGetAssociations under another transaction name.
// AssociationCountReply reads the answer, which carries a size and a limit but no members.
void AssociationService::EncodeGetAssociationCount(FieldPacket& p, const char* listType, const Vorn::Owner& owner,
                                                   const DomainPartition* partition)
{
    Begin(p, kGetCount, listType, partition);
    WriteOwner(p, "owner.", owner);
}

} // namespace Vorn
