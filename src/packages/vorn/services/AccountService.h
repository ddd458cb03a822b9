#pragma once
// The account service ("acct") of the account connection: writes the requests of logging in,
// accounts, personas, the country list and terms, user look-ups and tokens, and reads their
// replies. It keeps no state: the callers send the packets through the account engine.
#include <cstdint>

#include "packages/vorn/base/VornDate.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;

// The account fields of the creation and update requests. Null texts are "not given".
struct AccountProfile {
    const char* nuid = nullptr;
    const char* password = nullptr;
    bool globalOptin = false;
    bool thirdPartyOptin = false;
    const char* parentalEmail = nullptr;
    const VornDate* dateOfBirth = nullptr;
    const char* firstName = nullptr;
    const char* lastName = nullptr;
    int gender = 0; // 3 "M", 2 "F", others nothing
    const char* street = nullptr;
    const char* street2 = nullptr;
    const char* city = nullptr;
    const char* state = nullptr;
    const char* zipCode = nullptr;
    const char* country = nullptr;
    const char* language = nullptr;
    const char* tosVersion = nullptr;
};

struct NuLoginReply {
    char lkey[128] = {};
    int64_t userId = 0;
    char encryptedLoginInfo[1024] = {};
    char nuid[128] = {};
    void Read(const FieldPacket& reply);
};

struct NuLoginPersonaReply {
    char lkey[128] = {};
    int64_t userId = 0;
    void Read(const FieldPacket& reply);
};

// The terms of service of a NuGetTos reply: the version and the text (read into the caller's
// buffer; TosLength gives its length).
struct NuGetTosReply {
    char version[32] = {};
    void Read(const FieldPacket& reply);
    static int TosLength(const FieldPacket& reply);
    static bool ReadTos(const FieldPacket& reply, char* buffer, int size);
};

struct TelemetryTokenReply {
    uint8_t token[256] = {};
    int tokenLength = 0;
    char enabled[1024] = {};
    char disabled[1024] = {};
    void Read(const FieldPacket& reply);
};

// A list of texts: "<list>.[]" entries "<list>.%d" (personas, persona suggestions). The count
// from the server is capped by what the packet can hold.
class TextListReader {
public:
    TextListReader(const FieldPacket& reply, const char* listName);
    int Count() const { return m_count; }
    // The next text (false, and an empty text, at the end or at a missing entry).
    bool Next(char* text, int size);

private:
    const FieldPacket& m_reply;
    char m_name[32] = {};
    int m_count = 0;
    int m_index = 0;
};

struct Country {
    char description[128] = {};
    char isoCode[4] = {};
    int32_t parentalControlAgeLimit = 18;
    int32_t registrationAgeLimit = 13;
    bool allowEmailsDefaultValue = false;
};

// The country list: a missing description ends it.
class CountryListReader {
public:
    explicit CountryListReader(const FieldPacket& reply);
    int Count() const { return m_count; }
    bool Next(Country* country);

private:
    const FieldPacket& m_reply;
    int m_count = 0;
    int m_index = 0;
};

struct UserInfo {
    char userName[32] = {};
    int64_t userId = 0;
    int64_t masterUserId = 0;
    int64_t xuid = 0;
    char nameSpace[16] = {};
};

// The users of a NuLookupUserInfo reply: only indexes below "userInfo.[]".
class UserInfoReader {
public:
    explicit UserInfoReader(const FieldPacket& reply);
    int Count() const { return m_count; }
    bool Next(UserInfo* info);

private:
    const FieldPacket& m_reply;
    int m_count = 0;
    int m_index = 0;
};

struct OwnerEntry {
    char name[64] = {};
    int32_t type = 0;
    int64_t id = 0;
};

// The owners of a NuSearchOwners reply: a missing name ends the list.
class OwnerSearchReader {
public:
    explicit OwnerSearchReader(const FieldPacket& reply);
    bool MoreChunks() const { return m_more; }
    int Count() const { return m_count; }
    bool Next(OwnerEntry* entry);

private:
    const FieldPacket& m_reply;
    bool m_more = false;
    int m_count = 0;
    int m_index = 0;
};

// One entry of a look-up by namespace: a user id or a user name (null) in a namespace.
struct NamespacedUser {
    const char* nameSpace;
    int64_t userId;
    const char* userName;
};

struct TokenAttribute {
    const char* name;
    const char* value;
};

// The field-error list of a failed request, read in index order until a name is missing; it
// rewinds to index 0 at the end.
class FieldErrorReader {
public:
    explicit FieldErrorReader(const FieldPacket& reply) : m_reply(reply) {}
    bool Next(char* name, int nameSize, int32_t* code);

private:
    const FieldPacket& m_reply;
    int m_index = 0;
};

class AccountService final : public Service {
public:
    static constexpr int32_t kErrorMixedLists = 21;

    explicit AccountService(ServiceHubImpl* hub) : m_hub(hub) {}
    ~AccountService() override;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }

    void NuLogin(FieldPacket& p, const char* nuid, const char* password, bool returnEncryptedInfo,
                 const char* encryptedInfo, const char* tosVersion);
    void NuLoginPersona(FieldPacket& p, const char* name);
    void NuAddAccount(FieldPacket& p, const AccountProfile& profile);
    void NuAddPersona(FieldPacket& p, const char* name);
    void NuDisablePersona(FieldPacket& p, const char* name);
    void GetCountryList(FieldPacket& p);
    void NuGetTos(FieldPacket& p, const char* countryCode);
    void NuGetPersonas(FieldPacket& p, const char* nameSpace);
    void NuSuggestPersonas(FieldPacket& p, const char* name, const char* const* keywords, int count,
                           int maxSuggestions);
    void NuUpdatePassword(FieldPacket& p, const char* password, const char* newPassword, bool returnEncryptedInfo);
    void NuGetAccount(FieldPacket& p);
    void NuGetAccountByNuid(FieldPacket& p, const char* nuid, const char* password);
    void NuUpdateAccount(FieldPacket& p, const AccountProfile& profile);
    void NuSearchOwners(FieldPacket& p, const char* screenName, int searchType, bool retrieveUserIds, int chunkSize);
    void GetTelemetryToken(FieldPacket& p);
    void GetLockerURL(FieldPacket& p);
    void GameSpyPreAuth(FieldPacket& p);
    // At most one of the three lists may be non-empty (else error 21).
    void NuLookupUserInfo(FieldPacket& p, const int64_t* ids, int idCount, const char* const* names, int nameCount,
                          const int64_t* xuids, int xuidCount);

    void NuCreateEncryptedToken(FieldPacket& p, int32_t expires, const TokenAttribute* attributes, int count);
    // Ids and names in namespaces: one of the two lists may be non-empty (else error 21).
    void NuLookupUserInfoByNamespace(FieldPacket& p, const NamespacedUser* ids, int idCount,
                                     const NamespacedUser* names, int nameCount);
    void NuXBL360Login(FieldPacket& p, const void* ignored, const char* tosVersion, const char* macAddr);
    void NuXBL360AddAccount(FieldPacket& p, const void* ignored, const AccountProfile& profile);
    void NuPS3Login(FieldPacket& p, const uint8_t* ticket, int ticketLength, const char* tosVersion,
                    const char* macAddr);
    void NuPS3AddAccount(FieldPacket& p, const uint8_t* ticket, int ticketLength, const AccountProfile& profile);
    void NuGetAccountByPS3Ticket(FieldPacket& p, const uint8_t* ticket, int ticketLength);

    static const TxnDescriptor kTxns[25];
    static constexpr const char* kConsoleId = "012345678";

private:
    void Begin(FieldPacket& p, int txn);
    void WriteProfile(FieldPacket& p, const AccountProfile& profile, bool create, bool withTos);

    ServiceHubImpl* m_hub;
};

} // namespace Vorn
