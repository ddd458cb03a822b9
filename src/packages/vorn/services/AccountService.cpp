// Account service: request encoders and reply readers.
#include "packages/vorn/services/AccountService.h"

#include <cinttypes>
#include <cstdio>

#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"

namespace Vorn {
namespace {

constexpr uint32_t kAcct = PacketKind("acct");

enum Txn {
    kNuLogin, kNuAddAccount, kNuAddPersona, kNuDisablePersona, kGetCountryList, kNuGetTos, kNuCreateEncryptedToken,
    kNuSuggestPersonas, kNuLoginPersona, kNuUpdatePassword, kNuGetAccount, kNuGetAccountByNuid,
    kNuGetAccountByPS3Ticket, kNuGetPersonas, kNuUpdateAccount, kGameSpyPreAuth, kNuXBL360Login,
    kNuXBL360AddAccount, kNuPS3Login, kNuPS3AddAccount, kTransactionException, kNuLookupUserInfo, kNuSearchOwners,
    kGetTelemetryToken, kGetLockerURL
};

struct EntryList {
    const TxnDescriptor* entries[26];
    EntryList()
    {
        for (int i = 0; i < 25; ++i)
            entries[i] = &AccountService::kTxns[i];
        entries[25] = nullptr;
    }
};

} // namespace

const TxnDescriptor AccountService::kTxns[25] = {
    {kAcct, "NuLogin", 0},          {kAcct, "NuAddAccount", 0},         {kAcct, "NuAddPersona", 0},
    {kAcct, "NuDisablePersona", 0}, {kAcct, "GetCountryList", 0},       {kAcct, "NuGetTos", 0},
    {kAcct, "NuCreateEncryptedToken", 0}, {kAcct, "NuSuggestPersonas", 0}, {kAcct, "NuLoginPersona", 0},
    {kAcct, "NuUpdatePassword", 0}, {kAcct, "NuGetAccount", 0},         {kAcct, "NuGetAccountByNuid", 0},
    {kAcct, "NuGetAccountByPS3Ticket", 0}, {kAcct, "NuGetPersonas", 0}, {kAcct, "NuUpdateAccount", 0},
    {kAcct, "GameSpyPreAuth", 0},   {kAcct, "NuXBL360Login", 0},        {kAcct, "NuXBL360AddAccount", 0},
    {kAcct, "NuPS3Login", 0},       {kAcct, "NuPS3AddAccount", 0},      {kAcct, "TransactionException", 0},
    {kAcct, "NuLookupUserInfo", 0}, {kAcct, "NuSearchOwners", 0},       {kAcct, "GetTelemetryToken", 0},
    {kAcct, "GetLockerURL", 0},
};

AccountService::~AccountService()
{
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* AccountService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* AccountService::FindTransaction(const FieldPacket& packet) const
{
    static const EntryList list;
    return FindTransactionByName(packet, list.entries);
}

void AccountService::Begin(FieldPacket& p, int txn)
{
    p.Reset();
    p.SetKind(kAcct);
    p.SetString("TXN", kTxns[txn].name);
}

void AccountService::WriteProfile(FieldPacket& p, const AccountProfile& a, bool create, bool withTos)
{
    p.SetString("nuid", a.nuid != nullptr ? a.nuid : "");
    p.SetString("password", a.password != nullptr ? a.password : "");
    p.SetBool("globalOptin", a.globalOptin);
    p.SetBool("thirdPartyOptin", a.thirdPartyOptin);
    if (a.parentalEmail != nullptr)
        p.SetString("parentalEmail", a.parentalEmail);
    if (create || a.dateOfBirth != nullptr) {
        const VornDate date = a.dateOfBirth != nullptr ? *a.dateOfBirth : VornDate();
        p.SetIntField("DOBDay", date.Day());
        p.SetIntField("DOBMonth", date.Month());
        p.SetIntField("DOBYear", date.Year());
    }
    if (a.firstName != nullptr)
        p.SetString("first_Name", a.firstName);
    if (a.lastName != nullptr)
        p.SetString("last_Name", a.lastName);
    if (a.gender == 3)
        p.SetString("gender", "M");
    else if (a.gender == 2)
        p.SetString("gender", "F");
    const struct {
        const char* name;
        const char* value;
    } rest[] = {{"street", a.street},   {"street2", a.street2}, {"city", a.city},         {"state", a.state},
                {"zipCode", a.zipCode}, {"country", a.country}, {"language", a.language}};
    for (const auto& r : rest)
        if (r.value != nullptr)
            p.SetString(r.name, r.value);
    if (withTos && a.tosVersion != nullptr)
        p.SetString("tosVersion", a.tosVersion);
}

void AccountService::NuLogin(FieldPacket& p, const char* nuid, const char* password, bool returnEncryptedInfo,
                             const char* encryptedInfo, const char* tosVersion)
{
    Begin(p, kNuLogin);
    p.SetBool("returnEncryptedInfo", returnEncryptedInfo);
    if (encryptedInfo != nullptr && encryptedInfo[0] != 0) {
        p.SetString("encryptedInfo", encryptedInfo);
    } else {
        p.SetString("nuid", nuid != nullptr ? nuid : "");
        p.SetString("password", password != nullptr ? password : "");
    }
    p.SetString("macAddr", m_hub != nullptr ? m_hub->MacAddress() : "");
    if (tosVersion != nullptr)
        p.SetString("tosVersion", tosVersion);
}

void AccountService::NuLoginPersona(FieldPacket& p, const char* name)
{
    Begin(p, kNuLoginPersona);
    p.SetString("name", name != nullptr ? name : "");
}

void AccountService::NuAddAccount(FieldPacket& p, const AccountProfile& profile)
{
    Begin(p, kNuAddAccount);
    WriteProfile(p, profile, true, true);
}

void AccountService::NuAddPersona(FieldPacket& p, const char* name)
{
    Begin(p, kNuAddPersona);
    p.SetString("name", name != nullptr ? name : "");
}

void AccountService::NuDisablePersona(FieldPacket& p, const char* name)
{
    Begin(p, kNuDisablePersona);
    p.SetString("name", name != nullptr ? name : "");
}

void AccountService::GetCountryList(FieldPacket& p) { Begin(p, kGetCountryList); }

void AccountService::NuGetTos(FieldPacket& p, const char* countryCode)
{
    Begin(p, kNuGetTos);
    if (countryCode != nullptr)
        p.SetString("countryCode", countryCode);
}

void AccountService::NuGetPersonas(FieldPacket& p, const char* nameSpace)
{
    Begin(p, kNuGetPersonas);
    p.SetString("namespace", nameSpace != nullptr ? nameSpace : "");
}

void AccountService::NuSuggestPersonas(FieldPacket& p, const char* name, const char* const* keywords, int count,
                                       int maxSuggestions)
{
    Begin(p, kNuSuggestPersonas);
    p.SetString("name", name != nullptr ? name : "");
    p.SetIntField("maxSuggestions", maxSuggestions);
    if (keywords == nullptr || count < 0)
        count = 0;
    char field[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "keywords.%d", i);
        p.SetString(field, keywords[i] != nullptr ? keywords[i] : "");
    }
    p.SetIntField("keywords.[]", count);
}

void AccountService::NuUpdatePassword(FieldPacket& p, const char* password, const char* newPassword,
                                      bool returnEncryptedInfo)
{
    Begin(p, kNuUpdatePassword);
    p.SetString("password", password != nullptr ? password : "");
    p.SetString("newPassword", newPassword != nullptr ? newPassword : "");
    p.SetBool("returnEncryptedInfo", returnEncryptedInfo);
}

void AccountService::NuGetAccount(FieldPacket& p) { Begin(p, kNuGetAccount); }

void AccountService::NuGetAccountByNuid(FieldPacket& p, const char* nuid, const char* password)
{
    Begin(p, kNuGetAccountByNuid);
    p.SetString("nuid", nuid != nullptr ? nuid : "");
    p.SetString("password", password != nullptr ? password : "");
}

void AccountService::NuUpdateAccount(FieldPacket& p, const AccountProfile& profile)
{
    Begin(p, kNuUpdateAccount);
    WriteProfile(p, profile, false, false);
}

void AccountService::NuSearchOwners(FieldPacket& p, const char* screenName, int searchType, bool retrieveUserIds,
                                    int chunkSize)
{
    Begin(p, kNuSearchOwners);
    p.SetString("screenName", screenName != nullptr ? screenName : "");
    p.SetIntField("searchType", searchType);
    p.SetBool("retrieveUserIds", retrieveUserIds);
    if (chunkSize > 0)
        p.SetIntField("chunkSize", chunkSize);
}

void AccountService::GetTelemetryToken(FieldPacket& p) { Begin(p, kGetTelemetryToken); }
void AccountService::GetLockerURL(FieldPacket& p) { Begin(p, kGetLockerURL); }
void AccountService::GameSpyPreAuth(FieldPacket& p) { Begin(p, kGameSpyPreAuth); }

void AccountService::NuLookupUserInfo(FieldPacket& p, const int64_t* ids, int idCount, const char* const* names,
                                      int nameCount, const int64_t* xuids, int xuidCount)
{
    Begin(p, kNuLookupUserInfo);
    if (ids == nullptr || idCount < 0)
        idCount = 0;
    if (names == nullptr || nameCount < 0)
        nameCount = 0;
    if (xuids == nullptr || xuidCount < 0)
        xuidCount = 0;
    if ((idCount > 0) + (nameCount > 0) + (xuidCount > 0) > 1) {
        p.SetError(kErrorMixedLists);
        return;
    }
    char field[48], value[24];
    const int count = idCount + nameCount + xuidCount;
    if (count == 0)
        return;
    p.SetIntField("userInfo.[]", count);
    for (int i = 0; i < count; ++i) {
        if (idCount > 0) {
            std::snprintf(field, sizeof(field), "userInfo.%i.userId", i);
            std::snprintf(value, sizeof(value), "%" PRId64, ids[i]);
            p.SetString(field, value);
        } else if (nameCount > 0) {
            std::snprintf(field, sizeof(field), "userInfo.%i.userName", i);
            p.SetString(field, names[i] != nullptr ? names[i] : "");
        } else {
            std::snprintf(field, sizeof(field), "userInfo.%i.xuid", i);
            std::snprintf(value, sizeof(value), "%" PRId64, xuids[i]);
            p.SetString(field, value);
        }
    }
}

void AccountService::NuCreateEncryptedToken(FieldPacket& p, int32_t expires, const TokenAttribute* attributes,
                                            int count)
{
    Begin(p, kNuCreateEncryptedToken);
    if (attributes == nullptr || count < 0)
        count = 0;
    p.SetIntField("expires", expires);
    p.SetIntField("attributes.[]", count);
    char field[48];
    for (int i = 0; i < count; ++i) {
        std::snprintf(field, sizeof(field), "attributes.%u.name", unsigned(i));
        p.SetString(field, attributes[i].name != nullptr ? attributes[i].name : "");
        std::snprintf(field, sizeof(field), "attributes.%u.value", unsigned(i));
        p.SetString(field, attributes[i].value != nullptr ? attributes[i].value : "");
    }
}

void AccountService::NuLookupUserInfoByNamespace(FieldPacket& p, const NamespacedUser* ids, int idCount,
                                                 const NamespacedUser* names, int nameCount)
{
    Begin(p, kNuLookupUserInfo);
    if (ids == nullptr || idCount < 0)
        idCount = 0;
    if (names == nullptr || nameCount < 0)
        nameCount = 0;
    if (idCount > 0 && nameCount > 0) {
        p.SetError(kErrorMixedLists);
        return;
    }
    const bool byId = idCount > 0;
    const int count = byId ? idCount : nameCount;
    if (count == 0)
        return;
    const NamespacedUser* list = byId ? ids : names;
    p.SetIntField("userInfo.[]", count);
    char field[48], value[24];
    for (int i = 0; i < count; ++i) {
        if (byId) {
            std::snprintf(field, sizeof(field), "userInfo.%i.userId", i);
            std::snprintf(value, sizeof(value), "%" PRId64, list[i].userId);
            p.SetString(field, value);
        } else {
            std::snprintf(field, sizeof(field), "userInfo.%i.userName", i);
            p.SetString(field, list[i].userName != nullptr ? list[i].userName : "");
        }
        std::snprintf(field, sizeof(field), "userInfo.%i.namespace", i);
        p.SetString(field, list[i].nameSpace != nullptr ? list[i].nameSpace : "");
    }
}

void AccountService::NuXBL360Login(FieldPacket& p, const void*, const char* tosVersion, const char* macAddr)
{
    Begin(p, kNuXBL360Login);
    p.SetString("macAddr", macAddr != nullptr ? macAddr : "");
    p.SetString("consoleId", kConsoleId);
    if (tosVersion != nullptr)
        p.SetString("tosVersion", tosVersion);
}

void AccountService::NuXBL360AddAccount(FieldPacket& p, const void*, const AccountProfile& profile)
{
    Begin(p, kNuXBL360AddAccount);
    WriteProfile(p, profile, true, true);
}

void AccountService::NuPS3Login(FieldPacket& p, const uint8_t* ticket, int ticketLength, const char* tosVersion,
                                const char* macAddr)
{
    Begin(p, kNuPS3Login);
    p.SetBinary("ticket", ticket, ticket != nullptr && ticketLength > 0 ? ticketLength : 0);
    p.SetString("macAddr", macAddr != nullptr ? macAddr : "");
    p.SetString("consoleId", kConsoleId);
    if (tosVersion != nullptr)
        p.SetString("tosVersion", tosVersion);
}

void AccountService::NuPS3AddAccount(FieldPacket& p, const uint8_t* ticket, int ticketLength,
                                     const AccountProfile& profile)
{
    Begin(p, kNuPS3AddAccount);
    p.SetBinary("ticket", ticket, ticket != nullptr && ticketLength > 0 ? ticketLength : 0);
    WriteProfile(p, profile, true, true);
}

void AccountService::NuGetAccountByPS3Ticket(FieldPacket& p, const uint8_t* ticket, int ticketLength)
{
    Begin(p, kNuGetAccountByPS3Ticket);
    p.SetBinary("ticket", ticket, ticket != nullptr && ticketLength > 0 ? ticketLength : 0);
}

void NuLoginPersonaReply::Read(const FieldPacket& reply)
{
    reply.GetString("lkey", lkey, sizeof(lkey));
    userId = reply.GetInt64("userId", 0);
}

void NuGetTosReply::Read(const FieldPacket& reply) { reply.GetString("version", version, sizeof(version)); }
int NuGetTosReply::TosLength(const FieldPacket& reply) { return reply.GetStringLength("tos"); }
bool NuGetTosReply::ReadTos(const FieldPacket& reply, char* buffer, int size)
{
    return reply.GetString("tos", buffer, size);
}

void TelemetryTokenReply::Read(const FieldPacket& reply)
{
    tokenLength = 0;
    if (!reply.GetBase64("telemetryToken", token, sizeof(token), &tokenLength))
        tokenLength = 0;
    reply.GetString("enabled", enabled, sizeof(enabled));
    reply.GetString("disabled", disabled, sizeof(disabled));
}

TextListReader::TextListReader(const FieldPacket& reply, const char* listName) : m_reply(reply)
{
    std::snprintf(m_name, sizeof(m_name), "%s", listName != nullptr ? listName : "");
    char field[48];
    std::snprintf(field, sizeof(field), "%s.[]", m_name);
    m_count = reply.GetListCount(field, 4);
}

bool TextListReader::Next(char* text, int size)
{
    if (size > 0)
        text[0] = 0;
    if (m_index >= m_count)
        return false;
    char field[48];
    std::snprintf(field, sizeof(field), "%s.%d", m_name, m_index);
    if (!m_reply.GetString(field, text, size))
        return false;
    ++m_index;
    return true;
}

CountryListReader::CountryListReader(const FieldPacket& reply) : m_reply(reply)
{
    m_count = reply.GetListCount("countryList.[]", 16);
}

bool CountryListReader::Next(Country* c)
{
    *c = Country();
    if (m_index >= m_count)
        return false;
    char field[64];
    std::snprintf(field, sizeof(field), "countryList.%d.description", m_index);
    if (!m_reply.GetString(field, c->description, sizeof(c->description)))
        return false;
    std::snprintf(field, sizeof(field), "countryList.%d.ISOCode", m_index);
    m_reply.GetString(field, c->isoCode, sizeof(c->isoCode));
    std::snprintf(field, sizeof(field), "countryList.%d.parentalControlAgeLimit", m_index);
    c->parentalControlAgeLimit = m_reply.GetInt(field, 18);
    std::snprintf(field, sizeof(field), "countryList.%d.registrationAgeLimit", m_index);
    c->registrationAgeLimit = m_reply.GetInt(field, 13);
    std::snprintf(field, sizeof(field), "countryList.%d.allowEmailsDefaultValue", m_index);
    c->allowEmailsDefaultValue = m_reply.GetBool(field, false);
    ++m_index;
    return true;
}

UserInfoReader::UserInfoReader(const FieldPacket& reply) : m_reply(reply)
{
    m_count = reply.GetListCount("userInfo.[]", 16);
}

bool UserInfoReader::Next(UserInfo* u)
{
    *u = UserInfo();
    if (m_index >= m_count)
        return false;
    char field[48];
    std::snprintf(field, sizeof(field), "userInfo.%i.userName", m_index);
    m_reply.GetString(field, u->userName, sizeof(u->userName));
    std::snprintf(field, sizeof(field), "userInfo.%i.userId", m_index);
    u->userId = m_reply.GetInt64(field, 0);
    std::snprintf(field, sizeof(field), "userInfo.%i.masterUserId", m_index);
    u->masterUserId = m_reply.GetInt64(field, 0);
    std::snprintf(field, sizeof(field), "userInfo.%i.xuid", m_index);
    u->xuid = m_reply.GetInt64(field, 0);
    std::snprintf(field, sizeof(field), "userInfo.%i.namespace", m_index);
    m_reply.GetString(field, u->nameSpace, sizeof(u->nameSpace));
    ++m_index;
    return true;
}

OwnerSearchReader::OwnerSearchReader(const FieldPacket& reply) : m_reply(reply)
{
    m_more = reply.GetBool("nextChunkFlag", false);
    m_count = reply.GetListCount("users.[]", 12);
}

bool OwnerSearchReader::Next(OwnerEntry* e)
{
    *e = OwnerEntry();
    if (m_index >= m_count)
        return false;
    char field[48];
    std::snprintf(field, sizeof(field), "users.%d.name", m_index);
    if (!m_reply.GetString(field, e->name, sizeof(e->name)))
        return false;
    std::snprintf(field, sizeof(field), "users.%d.type", m_index);
    e->type = m_reply.GetInt(field, 0);
    std::snprintf(field, sizeof(field), "users.%d.id", m_index);
    e->id = m_reply.GetInt64(field, 0);
    ++m_index;
    return true;
}

void NuLoginReply::Read(const FieldPacket& reply)
{
    reply.GetString("lkey", lkey, sizeof(lkey));
    userId = reply.GetInt64("userId", 0);
    if (!reply.GetString("encryptedLoginInfo", encryptedLoginInfo, sizeof(encryptedLoginInfo)))
        encryptedLoginInfo[0] = 0;
    reply.GetString("nuid", nuid, sizeof(nuid));
}

bool FieldErrorReader::Next(char* name, int nameSize, int32_t* code)
{
    char field[48];
    std::snprintf(field, sizeof(field), "errorContainer.%d.fieldName", m_index);
    if (!m_reply.GetString(field, name, nameSize)) {
        if (nameSize > 0)
            name[0] = 0;
        m_index = 0;
        return false;
    }
    std::snprintf(field, sizeof(field), "errorContainer.%d.fieldError", m_index);
    if (code != nullptr)
        *code = m_reply.GetInt(field, -1);
    ++m_index;
    return true;
}

} // namespace Vorn
