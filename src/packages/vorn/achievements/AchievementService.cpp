// Achievement requests, replies and notices.
#include "packages/vorn/achievements/AchievementService.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

// Builds the "achi" request packets and reads replies and notices back into records; nothing here
// sends a request. An encoder first calls Begin, which resets the packet and names the transaction
// from kTxns, then adds its fields through the small writers below. A reader keeps a reference to
// a packet it does not own, so the packet must outlive it, and walks a numbered list with a cursor
// until the entry at the cursor lacks its key field. FindTransaction goes the other way, from a
// packet to its kTxns entry.
constexpr uint32_t kAchi = PacketKind("achi");

// Pointers to the kTxns entries in table order. The extra slot holds the null that ends the list,
// since FindTransaction passes no count along with it.
struct AchievementEntryList {
    const TxnDescriptor* entries[AchievementService::kTxnCount + 1];
    AchievementEntryList()
    {
        for (int i = 0; i < AchievementService::kTxnCount; ++i)
            entries[i] = &AchievementService::kTxns[i];
        entries[AchievementService::kTxnCount] = nullptr;
    }
};

// Ids travel as decimal text, not as integer fields. The longest value, -9223372036854775808,
// takes 20 characters and a terminator, so 24 bytes hold any id.
void WriteId(FieldPacket& p, const char* name, int64_t id)
{
    char value[24];
    std::snprintf(value, sizeof(value), "%" PRId64, id);
    p.SetString(name, value);
}

// "names.[]" always, then "names.%d" per name (at most 31 characters of each).
void WriteNames(FieldPacket& p, const char* const* names, int count)
{
    // A null array or a negative count is sent as an empty list: "names.[]" is 0 and the loop does
    // not run.
    if (names == nullptr || count < 0)
        count = 0;
    p.SetIntField("names.[]", count);
    char field[32], name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "names.%d", i);
        // Emptied for each entry, so a null name is sent as an empty string instead of repeating
        // the one before it. The index is kept too: "a", null, "c" gives a count of 3 with
        // "names.1" empty, and the count still matches the fields written.
        name[0] = 0;
        if (names[i] != nullptr)
            std::snprintf(name, sizeof(name), "%s", names[i]);
        p.SetString(field, name);
    }
}

void WriteOwner(FieldPacket& p, const Owner* owner)
{
    // Without an owner both fields are left out; no zero owner is sent in their place.
    if (owner == nullptr)
        return;
    p.SetIntField("ownerType", owner->type);
    WriteId(p, "ownerId", owner->id);
}

// "ownerIds.[]", "ownerIds.%d" per owner, then the first owner's type.
void WriteOwnerList(FieldPacket& p, const Owner* owners, int count)
{
    if (owners == nullptr || count < 0)
        count = 0;
    p.SetIntField("ownerIds.[]", count);
    char field[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "ownerIds.%d", i);
        WriteId(p, field, owners[i].id);
    }
    // One type stands for the whole list, so the owners passed together must share it. An empty
    // list has no first owner to read and sends no type.
    if (count > 0)
        p.SetIntField("ownerType", owners[0].type);
}

void WriteDate(FieldPacket& p, const char* name, const VornDateTime& date)
{
    char text[40];
    date.ToString(text, sizeof(text));
    p.SetString(name, text);
}

// The format must hold exactly one %d, which takes the entry's index. The output is emptied before
// the read so that a record used for several entries does not keep the previous entry's text when
// this one lacks the field.
void ReadText(const FieldPacket& p, const char* format, int index, char* out, int size)
{
    char field[64];
    std::snprintf(field, sizeof(field), format, index);
    out[0] = 0;
    p.GetString(field, out, size);
}

} // namespace

// Indexed by the Txn enum, so both must keep the same order: kSetAchievements is 7 and entry 7 is
// "SetAchievements". A name inserted in just one of them would make Begin label requests with the
// wrong transaction. The last entry is the server's notice and has no encoder.
const TxnDescriptor AchievementService::kTxns[kTxnCount] = {
    {kAchi, "GetOwnerAchievements", 0},
    {kAchi, "GetOwnerAchievementsByGroup", 0},
    {kAchi, "GetAchievementDefinitions", 0},
    {kAchi, "GetAchievementDefinitionsByGroup", 0},
    {kAchi, "GetAchievementGroupDefinitions", 0},
    {kAchi, "GetAchievementHistories", 0},
    {kAchi, "GetAchievementHistoriesByGroup", 0},
    {kAchi, "SetAchievements", 0},
    {kAchi, "UnsetAchievements", 0},
    {kAchi, "SynchAchievements", 0},
    {kAchi, "EvalAchievements", 0},
    {kAchi, "EvalAchievementsByGroup", 0},
    {kAchi, "AchievementStatusChange", 0},
};

void ReadAchievementDate(const FieldPacket& p, const char* name, VornDateTime& date)
{
    char text[32];
    if (p.GetString(name, text, sizeof(text)))
        date.FromString(text);
}

// ---- readers ----

AchievementReader::AchievementReader(const FieldPacket& packet) : m_packet(packet)
{
    // Read once, when the reader is made, so NextChunk can be asked before, during or after the
    // walk.
    m_nextChunk = packet.GetBool("nextChunkFlag", false);
}

// The owner id is the key field: an entry without one reads as -1 and ends the list. That test
// comes before anything is stored, so at the end the record is untouched and the cursor stays put,
// and a further call returns false again. With entries 0 and 1 present, the third call looks for
// "achievements.2.ownerId" and stops. The cursor is shared by all Next methods, so one reader
// should walk one kind of list.
bool AchievementReader::ReadOwnerAchievement(OwnerAchievementRecord& r, bool withGroup)
{
    char field[64];
    std::snprintf(field, sizeof(field), "achievements.%d.ownerId", m_cursor);
    const int64_t id = m_packet.GetInt64(field, -1);
    if (id == -1)
        return false;
    r.ownerId = id;
    r.valid = true;
    std::snprintf(field, sizeof(field), "achievements.%d.count", m_cursor);
    r.count = m_packet.GetInt(field, 0);
    ReadText(m_packet, "achievements.%d.name", m_cursor, r.name, sizeof(r.name));
    // Without the group variant the record's groupName is not touched, not even emptied.
    if (withGroup)
        ReadText(m_packet, "achievements.%d.groupName", m_cursor, r.groupName, sizeof(r.groupName));
    std::snprintf(field, sizeof(field), "achievements.%d.date", m_cursor);
    // Count and name are set afresh for each entry, but an absent date leaves what the record
    // already held. A caller that must tell the two apart passes a fresh record.
    ReadAchievementDate(m_packet, field, r.date);
    ++m_cursor;
    return true;
}

bool AchievementReader::NextOwnerAchievement(OwnerAchievementRecord& r) { return ReadOwnerAchievement(r, false); }

bool AchievementReader::NextOwnerAchievementByGroup(OwnerAchievementRecord& r)
{
    return ReadOwnerAchievement(r, true);
}

bool AchievementReader::NextDefinition(AchievementDefinitionRecord& r)
{
    char field[64];
    std::snprintf(field, sizeof(field), "achiDefs.%d.name", m_cursor);
    // The name is the key field here. At the end it is emptied, while the record's other fields
    // keep the values of the last entry read.
    if (!m_packet.GetString(field, r.name, sizeof(r.name))) {
        r.name[0] = 0;
        return false;
    }
    ReadText(m_packet, "achiDefs.%d.groupName", m_cursor, r.groupName, sizeof(r.groupName));
    std::snprintf(field, sizeof(field), "achiDefs.%d.pos", m_cursor);
    r.position = m_packet.GetInt(field, -1);
    r.attributes.packet = &m_packet;
    // The prefix stops after the opening brace; the view's Reader supplies the closing one. For
    // entry 3 and a key "x" the field is "achiDefs.3.attribs.{x}". The attributes are not copied,
    // so they must be used while the packet still lives.
    std::snprintf(r.attributes.prefix, sizeof(r.attributes.prefix), "achiDefs.%d.attribs.{", m_cursor);
    ++m_cursor;
    return true;
}

// Same walk as NextDefinition over another list; these entries carry no group name or position.
bool AchievementReader::NextGroupDefinition(AchievementGroupDefinitionRecord& r)
{
    char field[64];
    std::snprintf(field, sizeof(field), "achiGrpDefs.%d.name", m_cursor);
    if (!m_packet.GetString(field, r.name, sizeof(r.name))) {
        r.name[0] = 0;
        return false;
    }
    r.attributes.packet = &m_packet;
    std::snprintf(r.attributes.prefix, sizeof(r.attributes.prefix), "achiGrpDefs.%d.attribs.{", m_cursor);
    ++m_cursor;
    return true;
}

// Shared by both history readers. The return value marks the end; this method does not empty the
// name itself, as the definition readers do.
bool AchievementReader::ReadHistory(AchievementHistoryRecord& r, bool withType)
{
    char field[64];
    std::snprintf(field, sizeof(field), "histories.%d.name", m_cursor);
    if (!m_packet.GetString(field, r.name, sizeof(r.name)))
        return false;
    ReadText(m_packet, "histories.%d.groupName", m_cursor, r.groupName, sizeof(r.groupName));
    std::snprintf(field, sizeof(field), "histories.%d.date", m_cursor);
    ReadAchievementDate(m_packet, field, r.date);
    std::snprintf(field, sizeof(field), "histories.%d.expireDate", m_cursor);
    ReadAchievementDate(m_packet, field, r.expireDate);
    // The field is emptied first, so the record's initial "NULL" does not survive an entry that
    // has no source type.
    ReadText(m_packet, "histories.%d.sourceType", m_cursor, r.sourceType, sizeof(r.sourceType));
    std::snprintf(field, sizeof(field), "histories.%d.sourceId", m_cursor);
    r.sourceId = m_packet.GetInt64(field, -1);
    std::snprintf(field, sizeof(field), "histories.%d.ownerType", m_cursor);
    r.ownerType = m_packet.GetInt(field, 0);
    std::snprintf(field, sizeof(field), "histories.%d.ownerId", m_cursor);
    r.ownerId = m_packet.GetInt64(field, -1);
    // NextHistory leaves typeId as it was; just NextHistoryWithType sets it, to 0 when the field
    // is absent.
    if (withType) {
        std::snprintf(field, sizeof(field), "histories.%d.typeId", m_cursor);
        r.typeId = m_packet.GetInt(field, 0);
    }
    ++m_cursor;
    return true;
}

bool AchievementReader::NextHistory(AchievementHistoryRecord& r) { return ReadHistory(r, false); }
bool AchievementReader::NextHistoryWithType(AchievementHistoryRecord& r) { return ReadHistory(r, true); }

// Ends at the first change without a name, like the definition readers, and stays there on further
// calls.
bool AchievementChangeReader::NextChange(AchievementChangeRecord& r)
{
    char field[64];
    std::snprintf(field, sizeof(field), "changes.%d.name", m_cursor);
    if (!m_packet.GetString(field, r.name, sizeof(r.name))) {
        r.name[0] = 0;
        return false;
    }
    std::snprintf(field, sizeof(field), "changes.%d.typeId", m_cursor);
    r.typeId = m_packet.GetInt(field, 0);
    std::snprintf(field, sizeof(field), "changes.%d.date", m_cursor);
    ReadAchievementDate(m_packet, field, r.date);
    ++m_cursor;
    return true;
}

bool AchievementExceptionReader::NextException(char* nameBuffer, int size, int32_t* errorCode)
{
    char field[64];
    std::snprintf(field, sizeof(field), "exceptions.%d.name", m_cursor);
    // A null or zero-sized buffer ends the walk just as a missing name does.
    if (nameBuffer == nullptr || size <= 0 || !m_packet.GetString(field, nameBuffer, size)) {
        if (nameBuffer != nullptr && size > 0)
            nameBuffer[0] = 0;
        // Unlike the other readers, this one rewinds: the call after a false starts again at entry
        // 0. A loop must therefore stop at the first false.
        m_cursor = 0;
        return false;
    }
    std::snprintf(field, sizeof(field), "exceptions.%d.errorCode", m_cursor);
    // An entry without a code reports -1. The caller may pass null when it wants just the names;
    // on a false return the code is not written.
    const int32_t code = m_packet.GetInt(field, -1);
    if (errorCode != nullptr)
        *errorCode = code;
    ++m_cursor;
    return true;
}

// ---- service ----

AchievementService::~AchievementService()
{
    // Requests registered for this service are cancelled before it goes away, so none is left
    // pointing at it. The hub is reached through a plain pointer, so it must still exist here
    // unless the pointer is null.
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

// Null when there is no hub, so callers check the result, as the destructor does.
TransactorImpl* AchievementService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* AchievementService::FindTransaction(const FieldPacket& packet) const
{
    // Built on the first call and shared by all services. Its pointers stay valid because kTxns is
    // static.
    static const AchievementEntryList list;
    return FindTransactionByName(packet, list.entries);
}

// Has to come first in an encoder: the reset drops whatever the packet held, which also lets one
// packet serve several requests. The index is not checked and must be a Txn value below kTxnCount.
void AchievementService::Begin(FieldPacket& p, int txn)
{
    p.Reset();
    p.SetKind(kAchi);
    p.SetString("TXN", kTxns[txn].name);
}

// Owners 10 and 11 of type 1 with the name "a" give "ownerIds.[]" 2, "ownerIds.0" "10",
// "ownerIds.1" "11", "ownerType" 1, "names.[]" 1, "names.0" "a", then the chunk size as passed.
void AchievementService::EncodeGetOwnerAchievements(FieldPacket& p, const Owner* owners, int ownerCount,
                                                    const char* const* names, int nameCount, int chunkSize)
{
    Begin(p, kGetOwnerAchievements);
    WriteOwnerList(p, owners, ownerCount);
    WriteNames(p, names, nameCount);
    p.SetIntField("chunkSize", chunkSize);
}

void AchievementService::EncodeGetOwnerAchievementsByGroup(FieldPacket& p, const Owner* owners, int ownerCount,
                                                           const char* const* groupNames, int groupCount,
                                                           int chunkSize)
{
    Begin(p, kGetOwnerAchievementsByGroup);
    WriteOwnerList(p, owners, ownerCount);
    // Group names use the same "names" fields as achievement names; the transaction name alone
    // tells which kind they are. The other ByGroup encoders do the same.
    WriteNames(p, groupNames, groupCount);
    p.SetIntField("chunkSize", chunkSize);
}

void AchievementService::EncodeGetAchievementDefinitions(FieldPacket& p, const char* const* names, int count,
                                                         int chunkSize)
{
    Begin(p, kGetAchievementDefinitions);
    WriteNames(p, names, count);
    p.SetIntField("chunkSize", chunkSize);
}

void AchievementService::EncodeGetAchievementDefinitionsByGroup(FieldPacket& p, const char* const* names, int count,
                                                                int chunkSize)
{
    Begin(p, kGetAchievementDefinitionsByGroup);
    WriteNames(p, names, count);
    p.SetIntField("chunkSize", chunkSize);
}

void AchievementService::EncodeGetAchievementGroupDefinitions(FieldPacket& p, const char* const* names, int count,
                                                              int chunkSize)
{
    Begin(p, kGetAchievementGroupDefinitions);
    WriteNames(p, names, count);
    p.SetIntField("chunkSize", chunkSize);
}

void AchievementService::EncodeGetAchievementHistories(FieldPacket& p, const Owner* owner, const char* const* names,
                                                       int count, const AchievementDateRange* range, int chunkSize)
{
    EncodeHistories(p, kGetAchievementHistories, owner, names, count, range, chunkSize);
}

void AchievementService::EncodeGetAchievementHistoriesByGroup(FieldPacket& p, const Owner* owner,
                                                              const char* const* names, int count,
                                                              const AchievementDateRange* range, int chunkSize)
{
    EncodeHistories(p, kGetAchievementHistoriesByGroup, owner, names, count, range, chunkSize);
}

void AchievementService::EncodeHistories(FieldPacket& p, int txn, const Owner* owner, const char* const* names,
                                         int count, const AchievementDateRange* range, int chunkSize)
{
    Begin(p, txn);
    WriteOwner(p, owner);
    WriteNames(p, names, count);
    // The two dates go together or not at all; a null range sends neither.
    if (range != nullptr) {
        WriteDate(p, "startdate", range->start);
        WriteDate(p, "enddate", range->end);
    }
    p.SetIntField("chunkSize", chunkSize);
}

void AchievementService::EncodeSetAchievements(FieldPacket& p, const Owner* owner, const char* const* names,
                                               int count, const AchievementSource* source)
{
    EncodeGrant(p, kSetAchievements, owner, names, count, source);
}

void AchievementService::EncodeUnsetAchievements(FieldPacket& p, const Owner* owner, const char* const* names,
                                                 int count, const AchievementSource* source)
{
    EncodeGrant(p, kUnsetAchievements, owner, names, count, source);
}

// Setting and unsetting differ in the transaction name alone. A null source leaves out both source
// fields, whereas a default AchievementSource sends "NULL" and id 0.
void AchievementService::EncodeGrant(FieldPacket& p, int txn, const Owner* owner, const char* const* names, int count,
                                     const AchievementSource* source)
{
    Begin(p, txn);
    WriteOwner(p, owner);
    WriteNames(p, names, count);
    if (source != nullptr) {
        char type[32];
        // The precision stops reading after 31 characters, so a source type that fills its 32
        // bytes without a terminator is not read past its end.
        std::snprintf(type, sizeof(type), "%.31s", source->sourceType);
        p.SetString("sourceType", type);
        WriteId(p, "sourceId", source->sourceId);
    }
}

// Synchronising and the two evaluations send just the owner and the names, with no source and no
// chunk size.
void AchievementService::EncodeSynchAchievements(FieldPacket& p, const Owner* owner, const char* const* names,
                                                 int count)
{
    Begin(p, kSynchAchievements);
    WriteOwner(p, owner);
    WriteNames(p, names, count);
}

void AchievementService::EncodeEvalAchievements(FieldPacket& p, const Owner* owner, const char* const* names,
                                                int count)
{
    Begin(p, kEvalAchievements);
    WriteOwner(p, owner);
    WriteNames(p, names, count);
}

void AchievementService::EncodeEvalAchievementsByGroup(FieldPacket& p, const Owner* owner, const char* const* names,
                                                       int count)
{
    Begin(p, kEvalAchievementsByGroup);
    WriteOwner(p, owner);
    WriteNames(p, names, count);
}

} // namespace Vorn
