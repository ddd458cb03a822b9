#pragma once
// The online service's lasting state in one SQLite file: accounts (the password kept only as a
// salted PBKDF2 hash), saved login tokens (kept as hashes), personas, friends, presence and
// messages. Every statement is prepared with bound parameters; no outside text reaches SQL.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace nrservice {

struct PersonaRow {
    int64_t id = 0;
    int64_t account = 0;
    std::string name;
};

struct MessageRow {
    int64_t id = 0;
    int64_t sender = 0;
    std::string senderName;
    int64_t recipient = 0;
    std::string type;
    std::string attachments; // the attachment lines as the sender wrote them
    int64_t sent = 0;        // seconds since 1970
};

// An account's stored password: its salt, hash and rounds.
struct PasswordRecord {
    int64_t account = 0;
    std::string salt, hash;
    int iterations = 0;
};

class ServiceStore {
public:
    // `iterations`: the PBKDF2 rounds of a new password hash (stored with it).
    explicit ServiceStore(int iterations = 20000) : m_iterations(iterations) {}
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // Opens (creating when missing) the database file and its tables; false with Error() set.
    bool Open(const std::string& path);
    void Close();
    const std::string& Error() const { return m_error; }

    // The new account's id, 0 when the name is taken, -1 on a database error.
    int64_t AddAccount(const std::string& nuid, const std::string& password, const std::string& country);
    // The account's id when the password matches, 0 when the name is unknown or the password wrong.
    int64_t CheckPassword(const std::string& nuid, const std::string& password);

    // The slow half of the two above, split off so that it can run on any thread (it touches no
    // database): a fresh salt and the hash of `password` with it; false when the random source
    // fails.
    static bool HashNewPassword(const std::string& password, int iterations, std::string* salt, std::string* hash);
    // Whether `password` hashes to the record's hash (compared in constant time).
    static bool PasswordMatches(const PasswordRecord& record, const std::string& password);
    // The stored password of the account named `nuid`; false when there is none or its rounds
    // are out of range.
    bool PasswordOf(const std::string& nuid, PasswordRecord* out);
    // Adds an account whose password was hashed already: as AddAccount.
    int64_t AddHashedAccount(const std::string& nuid, const std::string& salt, const std::string& hash, int iterations,
                             const std::string& country);
    int Iterations() const { return m_iterations; }
    std::string AccountName(int64_t account);
    // A fresh login token for the account (only its hash is kept); empty on failure.
    std::string IssueToken(int64_t account);
    // The account a saved token belongs to, 0 when none.
    int64_t AccountOfToken(const std::string& token);

    // The new persona's id, 0 when the name is taken, -1 on a database error.
    int64_t AddPersona(int64_t account, const std::string& name);
    bool DisablePersona(int64_t account, const std::string& name);
    std::vector<PersonaRow> Personas(int64_t account);
    // The enabled persona of that name (any account), id 0 when none.
    PersonaRow FindPersona(const std::string& name);
    PersonaRow PersonaById(int64_t id);

    // A persona's lists, one per type name.
    bool AddAssociation(const std::string& type, int64_t owner, int64_t member);
    bool DeleteAssociation(const std::string& type, int64_t owner, int64_t member);
    bool HasAssociation(const std::string& type, int64_t owner, int64_t member);
    std::vector<PersonaRow> Associations(const std::string& type, int64_t owner);

    bool SetPresence(int64_t persona, const std::string& show, const std::string& status);
    // The last presence stored ({"disc", ""} when none).
    std::pair<std::string, std::string> Presence(int64_t persona);

    // The new message's id, 0 on failure.
    int64_t AddMessage(int64_t sender, int64_t recipient, const std::string& type, const std::string& attachments,
                       int64_t sent);
    std::vector<MessageRow> Inbox(int64_t recipient, int limit);
    bool DeleteMessage(int64_t recipient, int64_t id);
    // The recipient of the message `id` sent by `sender` (0 when there is none), which is deleted.
    int64_t DeleteSentMessage(int64_t sender, int64_t id);
    // Whether a message of that type from `sender` to `recipient` is still kept.
    bool HasMessage(int64_t sender, int64_t recipient, const std::string& type);

    struct AchievementRow {
        std::string name;
        int64_t count = 0;
        int64_t date = 0; // seconds since 1970 of the first grant
    };
    // Grants (count + 1) or takes back an achievement of an owner.
    bool GrantAchievement(int64_t owner, const std::string& name, int64_t date);
    bool RevokeAchievement(int64_t owner, const std::string& name);
    std::vector<AchievementRow> Achievements(int64_t owner);

    struct StatRow {
        int64_t owner = 0;
        std::string ownerName;
        std::string key;
        double value = 0;
        std::string text;
        int64_t rank = 0; // 1 for the best; filled by the ranked reads
    };
    // Update kinds: 0 replaces the value, 2 keeps the higher, 3 adds to it, 4 keeps the lower (1, the
    // better by the key's order, is the service's to resolve into 2 or 4); false for any other.
    bool UpdateStat(int64_t owner, const std::string& key, int updateType, double value, const std::string& text);
    // The owner's statistic (owner 0 when it has none); with `descending` the rank counts the
    // owners of a higher value, else those of a lower one.
    StatRow Stat(int64_t owner, const std::string& key, bool descending);
    // The leaderboard of a key: ranks minRank to maxRank (from 1), best first.
    std::vector<StatRow> TopStats(const std::string& key, bool descending, int minRank, int maxRank);

    // User content (photos): the record's texts and attribute lines as the owner wrote them, the
    // content as its base64 text.
    struct BlobRow {
        int64_t id = 0;
        int64_t owner = 0;
        int32_t type = 0;
        int32_t formatType = 0;
        std::string name, creator, version, shortDescription, longDescription, locale;
        std::string attributes; // "attributes.N.name/type/value" lines
        std::string content;
        int64_t size = 0;
        int64_t created = 0, updated = 0; // seconds since 1970
    };
    // The new blob's id, 0 on failure.
    int64_t AddBlob(const BlobRow& blob);
    // The owner's blob gets new content, or new texts and attributes; false when the owner has no
    // blob of that id.
    bool UpdateBlobContent(int64_t owner, int64_t id, const std::string& content, int64_t size,
                           const std::string& version, int64_t now);
    bool UpdateBlobInfo(int64_t owner, const BlobRow& info, int64_t now);
    // The owner's blobs (of `type`, any when negative) whose names match `pattern` ('*' stands for
    // any run of characters, every other character for itself), oldest id first, at most `limit`.
    std::vector<BlobRow> Blobs(int64_t owner, const std::string& pattern, int type = -1, int limit = 200);

    // Files the service hands out over HTTP, by their path ("/news/America_en_PC.txt").
    bool PutFile(const std::string& path, const std::string& bytes);
    bool File(const std::string& path, std::string* bytes);

    // A named secret of the service itself (its certificate keys, PEM text); empty when none.
    std::string ServiceKey(const std::string& name);
    bool SetServiceKey(const std::string& name, const std::string& pem);

private:
    sqlite3_stmt* Prepare(const char* sql);
    bool Exec(const char* sql);

    sqlite3* m_db = nullptr;
    int m_iterations;
    std::string m_error;
};

} // namespace nrservice
