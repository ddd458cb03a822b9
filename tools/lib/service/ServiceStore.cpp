// The online service's SQLite state: prepared statements only, passwords as salted PBKDF2 hashes.
#include "service/ServiceStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstring>

#include <sys/stat.h>

namespace nrservice {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    explicit Statement(sqlite3_stmt* s) : m_s(s) {}
    ~Statement() { sqlite3_finalize(m_s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return m_s != nullptr; }
    Statement& Text(int i, const std::string& v)
    {
        if (m_s != nullptr)
            sqlite3_bind_text(m_s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Blob(int i, const std::string& v)
    {
        if (m_s != nullptr)
            sqlite3_bind_blob(m_s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Real(int i, double v)
    {
        if (m_s != nullptr)
            sqlite3_bind_double(m_s, i, v);
        return *this;
    }
    Statement& Int(int i, int64_t v)
    {
        if (m_s != nullptr)
            sqlite3_bind_int64(m_s, i, v);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return m_s != nullptr ? sqlite3_step(m_s) : SQLITE_ERROR; }
    int64_t ColumnInt(int i) { return sqlite3_column_int64(m_s, i); }
    double ColumnReal(int i) { return sqlite3_column_double(m_s, i); }
    std::string ColumnText(int i)
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(m_s, i));
        return p != nullptr ? std::string(p, size_t(sqlite3_column_bytes(m_s, i))) : std::string();
    }

private:
    sqlite3_stmt* m_s;
};

std::string RandomBytes(int n)
{
    std::string out(size_t(n), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        return std::string();
    return out;
}

std::string Pbkdf2(const std::string& password, const std::string& salt, int iterations)
{
    std::string out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::string();
    return out;
}

std::string Sha256(const std::string& text)
{
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), len);
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    // Each commit reaches the log at once; the log reaches the disk at checkpoints.
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA foreign_keys=ON;"
    "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, nuid TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL, country TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS tokens(hash BLOB PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id));"
    "CREATE TABLE IF NOT EXISTS personas(id INTEGER PRIMARY KEY AUTOINCREMENT, account INTEGER NOT NULL REFERENCES accounts(id),"
    " name TEXT NOT NULL UNIQUE COLLATE NOCASE, disabled INTEGER NOT NULL DEFAULT 0);"
    // Each persona's lists by their type (friends, muted, blocked, recent players).
    "CREATE TABLE IF NOT EXISTS associations(owner INTEGER NOT NULL, type TEXT NOT NULL, member INTEGER NOT NULL,"
    " PRIMARY KEY(owner, type, member));"
    "CREATE TABLE IF NOT EXISTS presence(persona INTEGER PRIMARY KEY, show TEXT NOT NULL, status TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, sender INTEGER NOT NULL, recipient INTEGER NOT NULL,"
    " type TEXT NOT NULL, attachments TEXT NOT NULL, sent INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS achievements(owner INTEGER NOT NULL, name TEXT NOT NULL, count INTEGER NOT NULL,"
    " date INTEGER NOT NULL, PRIMARY KEY(owner, name));"
    "CREATE TABLE IF NOT EXISTS stats(owner INTEGER NOT NULL, key TEXT NOT NULL, value REAL NOT NULL,"
    " text TEXT NOT NULL, PRIMARY KEY(owner, key));"
    "CREATE INDEX IF NOT EXISTS stats_by_value ON stats(key, value);"
    "CREATE TABLE IF NOT EXISTS blobs(id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL, type INTEGER"
    " NOT NULL, format INTEGER NOT NULL, name TEXT NOT NULL, creator TEXT NOT NULL, version TEXT NOT NULL,"
    " short TEXT NOT NULL, long TEXT NOT NULL, locale TEXT NOT NULL, attributes TEXT NOT NULL, content TEXT NOT NULL,"
    " size INTEGER NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, body BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS service_keys(name TEXT PRIMARY KEY, pem TEXT NOT NULL);"
    // Persona ids start at 100000, above the account ids' usual range, so the two kinds never look alike.
    "INSERT INTO sqlite_sequence(name, seq) SELECT 'personas', 99999"
    " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'personas');";

} // namespace

ServiceStore::~ServiceStore() { Close(); }

bool ServiceStore::Open(const std::string& path)
{
    Close();
    // The file is on disk whatever default the process set (a game embedding the service keeps
    // its own database in memory files).
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        sqlite3_vfs_find("unix") != nullptr ? "unix" : nullptr) != SQLITE_OK) {
        m_error = m_db != nullptr ? sqlite3_errmsg(m_db) : "cannot open the database";
        Close();
        return false;
    }
    // The file holds password hashes and the service's keys: readable by its owner alone (the
    // journal files SQLite makes take the same mode).
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    sqlite3_busy_timeout(m_db, 2000);
    if (!Exec(kSchema)) {
        Close();
        return false;
    }
    return true;
}

void ServiceStore::Close()
{
    if (m_db != nullptr)
        sqlite3_close(m_db);
    m_db = nullptr;
}

bool ServiceStore::Exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = message != nullptr ? message : "database error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt* ServiceStore::Prepare(const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (m_db == nullptr || sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
        if (m_db != nullptr)
            m_error = sqlite3_errmsg(m_db);
        return nullptr;
    }
    return s;
}

bool ServiceStore::HashNewPassword(const std::string& password, int iterations, std::string* salt, std::string* hash)
{
    *salt = RandomBytes(kSaltBytes);
    *hash = salt->empty() ? std::string() : Pbkdf2(password, *salt, iterations);
    return !hash->empty();
}

bool ServiceStore::PasswordMatches(const PasswordRecord& record, const std::string& password)
{
    if (record.iterations < 1 || record.iterations > 10000000)
        return false;
    const std::string hash = Pbkdf2(password, record.salt, record.iterations);
    return !hash.empty() && hash.size() == record.hash.size() &&
           CRYPTO_memcmp(hash.data(), record.hash.data(), hash.size()) == 0;
}

bool ServiceStore::PasswordOf(const std::string& nuid, PasswordRecord* out)
{
    Statement s(Prepare("SELECT id, salt, hash, iterations FROM accounts WHERE nuid = ?"));
    s.Text(1, nuid);
    if (s.Step() != SQLITE_ROW)
        return false;
    out->account = s.ColumnInt(0);
    out->salt = s.ColumnText(1);
    out->hash = s.ColumnText(2);
    const int64_t iterations = s.ColumnInt(3);
    if (iterations < 1 || iterations > 10000000)
        return false;
    out->iterations = int(iterations);
    return true;
}

int64_t ServiceStore::AddHashedAccount(const std::string& nuid, const std::string& salt, const std::string& hash,
                                       int iterations, const std::string& country)
{
    if (salt.empty() || hash.empty())
        return -1;
    Statement s(Prepare("INSERT INTO accounts(nuid, salt, hash, iterations, country) VALUES(?, ?, ?, ?, ?)"));
    s.Text(1, nuid).Blob(2, salt).Blob(3, hash).Int(4, iterations).Text(5, country);
    const int rc = s.Step();
    if (rc == SQLITE_CONSTRAINT)
        return 0;
    if (rc != SQLITE_DONE)
        return -1;
    return sqlite3_last_insert_rowid(m_db);
}

int64_t ServiceStore::AddAccount(const std::string& nuid, const std::string& password, const std::string& country)
{
    std::string salt, hash;
    if (!HashNewPassword(password, m_iterations, &salt, &hash))
        return -1;
    return AddHashedAccount(nuid, salt, hash, m_iterations, country);
}

int64_t ServiceStore::CheckPassword(const std::string& nuid, const std::string& password)
{
    PasswordRecord record;
    if (!PasswordOf(nuid, &record) || !PasswordMatches(record, password))
        return 0;
    return record.account;
}

std::string ServiceStore::AccountName(int64_t account)
{
    Statement s(Prepare("SELECT nuid FROM accounts WHERE id = ?"));
    s.Int(1, account);
    return s.Step() == SQLITE_ROW ? s.ColumnText(0) : std::string();
}

std::string ServiceStore::IssueToken(int64_t account)
{
    const std::string raw = RandomBytes(24);
    if (raw.empty())
        return std::string();
    const std::string token = Hex(raw);
    Statement s(Prepare("INSERT INTO tokens(hash, account) VALUES(?, ?)"));
    s.Blob(1, Sha256(token)).Int(2, account);
    return s.Step() == SQLITE_DONE ? token : std::string();
}

int64_t ServiceStore::AccountOfToken(const std::string& token)
{
    Statement s(Prepare("SELECT account FROM tokens WHERE hash = ?"));
    s.Blob(1, Sha256(token));
    return s.Step() == SQLITE_ROW ? s.ColumnInt(0) : 0;
}

int64_t ServiceStore::AddPersona(int64_t account, const std::string& name)
{
    Statement s(Prepare("INSERT INTO personas(account, name) VALUES(?, ?)"));
    s.Int(1, account).Text(2, name);
    const int rc = s.Step();
    if (rc == SQLITE_CONSTRAINT)
        return 0;
    if (rc != SQLITE_DONE)
        return -1;
    return sqlite3_last_insert_rowid(m_db);
}

bool ServiceStore::DisablePersona(int64_t account, const std::string& name)
{
    Statement s(Prepare("UPDATE personas SET disabled = 1 WHERE account = ? AND name = ? AND disabled = 0"));
    s.Int(1, account).Text(2, name);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

std::vector<PersonaRow> ServiceStore::Personas(int64_t account)
{
    std::vector<PersonaRow> out;
    Statement s(Prepare("SELECT id, name FROM personas WHERE account = ? AND disabled = 0 ORDER BY id"));
    s.Int(1, account);
    while (s.Step() == SQLITE_ROW)
        out.push_back(PersonaRow{s.ColumnInt(0), account, s.ColumnText(1)});
    return out;
}

PersonaRow ServiceStore::FindPersona(const std::string& name)
{
    Statement s(Prepare("SELECT id, account, name FROM personas WHERE name = ? AND disabled = 0"));
    s.Text(1, name);
    if (s.Step() != SQLITE_ROW)
        return PersonaRow();
    return PersonaRow{s.ColumnInt(0), s.ColumnInt(1), s.ColumnText(2)};
}

PersonaRow ServiceStore::PersonaById(int64_t id)
{
    Statement s(Prepare("SELECT id, account, name FROM personas WHERE id = ? AND disabled = 0"));
    s.Int(1, id);
    if (s.Step() != SQLITE_ROW)
        return PersonaRow();
    return PersonaRow{s.ColumnInt(0), s.ColumnInt(1), s.ColumnText(2)};
}

bool ServiceStore::AddAssociation(const std::string& type, int64_t owner, int64_t member)
{
    Statement s(Prepare("INSERT OR IGNORE INTO associations(owner, type, member) VALUES(?, ?, ?)"));
    s.Int(1, owner).Text(2, type).Int(3, member);
    return s.Step() == SQLITE_DONE;
}

bool ServiceStore::DeleteAssociation(const std::string& type, int64_t owner, int64_t member)
{
    Statement s(Prepare("DELETE FROM associations WHERE owner = ? AND type = ? AND member = ?"));
    s.Int(1, owner).Text(2, type).Int(3, member);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

bool ServiceStore::HasAssociation(const std::string& type, int64_t owner, int64_t member)
{
    Statement s(Prepare("SELECT 1 FROM associations WHERE owner = ? AND type = ? AND member = ?"));
    s.Int(1, owner).Text(2, type).Int(3, member);
    return s.Step() == SQLITE_ROW;
}

std::vector<PersonaRow> ServiceStore::Associations(const std::string& type, int64_t owner)
{
    std::vector<PersonaRow> out;
    Statement s(Prepare("SELECT p.id, p.account, p.name FROM associations a JOIN personas p ON p.id = a.member"
                        " WHERE a.owner = ? AND a.type = ? AND p.disabled = 0 ORDER BY p.id"));
    s.Int(1, owner).Text(2, type);
    while (s.Step() == SQLITE_ROW)
        out.push_back(PersonaRow{s.ColumnInt(0), s.ColumnInt(1), s.ColumnText(2)});
    return out;
}

bool ServiceStore::SetPresence(int64_t persona, const std::string& show, const std::string& status)
{
    Statement s(Prepare("INSERT INTO presence(persona, show, status) VALUES(?, ?, ?)"
                        " ON CONFLICT(persona) DO UPDATE SET show = excluded.show, status = excluded.status"));
    s.Int(1, persona).Text(2, show).Text(3, status);
    return s.Step() == SQLITE_DONE;
}

std::pair<std::string, std::string> ServiceStore::Presence(int64_t persona)
{
    Statement s(Prepare("SELECT show, status FROM presence WHERE persona = ?"));
    s.Int(1, persona);
    if (s.Step() != SQLITE_ROW)
        return {"disc", ""};
    return {s.ColumnText(0), s.ColumnText(1)};
}

int64_t ServiceStore::AddMessage(int64_t sender, int64_t recipient, const std::string& type,
                                 const std::string& attachments, int64_t sent)
{
    Statement s(Prepare("INSERT INTO messages(sender, recipient, type, attachments, sent) VALUES(?, ?, ?, ?, ?)"));
    s.Int(1, sender).Int(2, recipient).Text(3, type).Text(4, attachments).Int(5, sent);
    if (s.Step() != SQLITE_DONE)
        return 0;
    return sqlite3_last_insert_rowid(m_db);
}

std::vector<MessageRow> ServiceStore::Inbox(int64_t recipient, int limit)
{
    std::vector<MessageRow> out;
    Statement s(Prepare("SELECT m.id, m.sender, COALESCE(p.name, ''), m.type, m.attachments, m.sent FROM messages m"
                        " LEFT JOIN personas p ON p.id = m.sender WHERE m.recipient = ? ORDER BY m.id LIMIT ?"));
    s.Int(1, recipient).Int(2, limit);
    while (s.Step() == SQLITE_ROW) {
        MessageRow m;
        m.id = s.ColumnInt(0);
        m.sender = s.ColumnInt(1);
        m.senderName = s.ColumnText(2);
        m.recipient = recipient;
        m.type = s.ColumnText(3);
        m.attachments = s.ColumnText(4);
        m.sent = s.ColumnInt(5);
        out.push_back(std::move(m));
    }
    return out;
}

bool ServiceStore::DeleteMessage(int64_t recipient, int64_t id)
{
    Statement s(Prepare("DELETE FROM messages WHERE recipient = ? AND id = ?"));
    s.Int(1, recipient).Int(2, id);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

int64_t ServiceStore::DeleteSentMessage(int64_t sender, int64_t id)
{
    int64_t recipient = 0;
    {
        Statement s(Prepare("SELECT recipient FROM messages WHERE sender = ? AND id = ?"));
        s.Int(1, sender).Int(2, id);
        if (s.Step() != SQLITE_ROW)
            return 0;
        recipient = s.ColumnInt(0);
    }
    Statement s(Prepare("DELETE FROM messages WHERE sender = ? AND id = ?"));
    s.Int(1, sender).Int(2, id);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0 ? recipient : 0;
}

bool ServiceStore::HasMessage(int64_t sender, int64_t recipient, const std::string& type)
{
    Statement s(Prepare("SELECT 1 FROM messages WHERE sender = ? AND recipient = ? AND type = ? COLLATE NOCASE"));
    s.Int(1, sender).Int(2, recipient).Text(3, type);
    return s.Step() == SQLITE_ROW;
}

bool ServiceStore::UpdateStat(int64_t owner, const std::string& key, int updateType, double value,
                              const std::string& text)
{
    static const char* const kUpdates[] = {
        "INSERT INTO stats(owner, key, value, text) VALUES(?, ?, ?, ?) ON CONFLICT(owner, key) DO UPDATE SET"
        " value = excluded.value, text = excluded.text",
        nullptr,
        "INSERT INTO stats(owner, key, value, text) VALUES(?, ?, ?, ?) ON CONFLICT(owner, key) DO UPDATE SET"
        " value = MAX(value, excluded.value), text = CASE WHEN excluded.value > value THEN excluded.text ELSE text END",
        "INSERT INTO stats(owner, key, value, text) VALUES(?, ?, ?, ?) ON CONFLICT(owner, key) DO UPDATE SET"
        " value = value + excluded.value, text = excluded.text",
        "INSERT INTO stats(owner, key, value, text) VALUES(?, ?, ?, ?) ON CONFLICT(owner, key) DO UPDATE SET"
        " value = MIN(value, excluded.value), text = CASE WHEN excluded.value < value THEN excluded.text ELSE text END",
    };
    if (updateType < 0 || updateType > 4 || kUpdates[updateType] == nullptr)
        return false;
    Statement s(Prepare(kUpdates[updateType]));
    s.Int(1, owner).Text(2, key).Real(3, value).Text(4, text);
    return s.Step() == SQLITE_DONE;
}

ServiceStore::StatRow ServiceStore::Stat(int64_t owner, const std::string& key, bool descending)
{
    Statement s(Prepare(descending
                            ? "SELECT s.value, s.text, COALESCE(p.name, ''), (SELECT COUNT(*) FROM stats o WHERE o.key ="
                              " s.key AND o.value > s.value) + 1 FROM stats s LEFT JOIN personas p ON p.id = s.owner"
                              " WHERE s.owner = ? AND s.key = ?"
                            : "SELECT s.value, s.text, COALESCE(p.name, ''), (SELECT COUNT(*) FROM stats o WHERE o.key ="
                              " s.key AND o.value < s.value) + 1 FROM stats s LEFT JOIN personas p ON p.id = s.owner"
                              " WHERE s.owner = ? AND s.key = ?"));
    s.Int(1, owner).Text(2, key);
    StatRow r;
    if (s.Step() != SQLITE_ROW)
        return r;
    r.owner = owner;
    r.key = key;
    r.value = s.ColumnReal(0);
    r.text = s.ColumnText(1);
    r.ownerName = s.ColumnText(2);
    r.rank = s.ColumnInt(3);
    return r;
}

std::vector<ServiceStore::StatRow> ServiceStore::TopStats(const std::string& key, bool descending, int minRank,
                                                          int maxRank)
{
    std::vector<StatRow> out;
    if (minRank < 1)
        minRank = 1;
    if (maxRank < minRank)
        return out;
    if (maxRank - minRank > 199)
        maxRank = minRank + 199;
    Statement s(Prepare(descending ? "SELECT s.owner, COALESCE(p.name, ''), s.value, s.text FROM stats s LEFT JOIN"
                                     " personas p ON p.id = s.owner WHERE s.key = ? ORDER BY s.value DESC, s.owner"
                                     " LIMIT ? OFFSET ?"
                                   : "SELECT s.owner, COALESCE(p.name, ''), s.value, s.text FROM stats s LEFT JOIN"
                                     " personas p ON p.id = s.owner WHERE s.key = ? ORDER BY s.value ASC, s.owner"
                                     " LIMIT ? OFFSET ?"));
    s.Text(1, key).Int(2, maxRank - minRank + 1).Int(3, minRank - 1);
    int64_t rank = minRank;
    while (s.Step() == SQLITE_ROW) {
        StatRow r;
        r.owner = s.ColumnInt(0);
        r.ownerName = s.ColumnText(1);
        r.key = key;
        r.value = s.ColumnReal(2);
        r.text = s.ColumnText(3);
        r.rank = rank++;
        out.push_back(std::move(r));
    }
    return out;
}

int64_t ServiceStore::AddBlob(const BlobRow& b)
{
    Statement s(Prepare("INSERT INTO blobs(owner, type, format, name, creator, version, short, long, locale, attributes,"
                        " content, size, created, updated) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    s.Int(1, b.owner).Int(2, b.type).Int(3, b.formatType).Text(4, b.name).Text(5, b.creator).Text(6, b.version);
    s.Text(7, b.shortDescription).Text(8, b.longDescription).Text(9, b.locale).Text(10, b.attributes);
    s.Text(11, b.content).Int(12, b.size).Int(13, b.created).Int(14, b.updated);
    if (s.Step() != SQLITE_DONE)
        return 0;
    return sqlite3_last_insert_rowid(m_db);
}

bool ServiceStore::UpdateBlobContent(int64_t owner, int64_t id, const std::string& content, int64_t size,
                                     const std::string& version, int64_t now)
{
    Statement s(Prepare("UPDATE blobs SET content = ?, size = ?, version = ?, updated = ? WHERE owner = ? AND id = ?"));
    s.Text(1, content).Int(2, size).Text(3, version).Int(4, now).Int(5, owner).Int(6, id);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

bool ServiceStore::UpdateBlobInfo(int64_t owner, const BlobRow& b, int64_t now)
{
    Statement s(Prepare("UPDATE blobs SET format = ?, name = ?, creator = ?, version = ?, short = ?, long = ?, locale = ?,"
                        " attributes = ?, updated = ? WHERE owner = ? AND id = ?"));
    s.Int(1, b.formatType).Text(2, b.name).Text(3, b.creator).Text(4, b.version).Text(5, b.shortDescription);
    s.Text(6, b.longDescription).Text(7, b.locale).Text(8, b.attributes).Int(9, now).Int(10, owner).Int(11, b.id);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

namespace {

// '*' matches any run of characters; the walk is bounded by the two lengths.
bool GlobMatch(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::vector<ServiceStore::BlobRow> ServiceStore::Blobs(int64_t owner, const std::string& pattern, int type, int limit)
{
    std::vector<BlobRow> out;
    Statement s(Prepare("SELECT id, type, format, name, creator, version, short, long, locale, attributes, content, size,"
                        " created, updated FROM blobs WHERE owner = ? AND (? < 0 OR type = ?) ORDER BY id"));
    s.Int(1, owner).Int(2, type).Int(3, type);
    while (int(out.size()) < limit && s.Step() == SQLITE_ROW) {
        BlobRow b;
        b.id = s.ColumnInt(0);
        b.owner = owner;
        b.type = int32_t(s.ColumnInt(1));
        b.formatType = int32_t(s.ColumnInt(2));
        b.name = s.ColumnText(3);
        if (!GlobMatch(pattern, b.name))
            continue;
        b.creator = s.ColumnText(4);
        b.version = s.ColumnText(5);
        b.shortDescription = s.ColumnText(6);
        b.longDescription = s.ColumnText(7);
        b.locale = s.ColumnText(8);
        b.attributes = s.ColumnText(9);
        b.content = s.ColumnText(10);
        b.size = s.ColumnInt(11);
        b.created = s.ColumnInt(12);
        b.updated = s.ColumnInt(13);
        out.push_back(std::move(b));
    }
    return out;
}

bool ServiceStore::PutFile(const std::string& path, const std::string& bytes)
{
    Statement s(Prepare("INSERT OR REPLACE INTO files(path, body) VALUES(?, ?)"));
    s.Text(1, path).Blob(2, bytes);
    return s.Step() == SQLITE_DONE;
}

bool ServiceStore::File(const std::string& path, std::string* bytes)
{
    Statement s(Prepare("SELECT body FROM files WHERE path = ?"));
    s.Text(1, path);
    if (s.Step() != SQLITE_ROW)
        return false;
    *bytes = s.ColumnText(0);
    return true;
}

std::string ServiceStore::ServiceKey(const std::string& name)
{
    Statement s(Prepare("SELECT pem FROM service_keys WHERE name = ?"));
    s.Text(1, name);
    return s.Step() == SQLITE_ROW ? s.ColumnText(0) : std::string();
}

bool ServiceStore::SetServiceKey(const std::string& name, const std::string& pem)
{
    Statement s(Prepare("INSERT OR REPLACE INTO service_keys(name, pem) VALUES(?, ?)"));
    s.Text(1, name).Text(2, pem);
    return s.Step() == SQLITE_DONE;
}

bool ServiceStore::GrantAchievement(int64_t owner, const std::string& name, int64_t date)
{
    Statement s(Prepare("INSERT INTO achievements(owner, name, count, date) VALUES(?, ?, 1, ?)"
                        " ON CONFLICT(owner, name) DO UPDATE SET count = count + 1"));
    s.Int(1, owner).Text(2, name).Int(3, date);
    return s.Step() == SQLITE_DONE;
}

bool ServiceStore::RevokeAchievement(int64_t owner, const std::string& name)
{
    Statement s(Prepare("DELETE FROM achievements WHERE owner = ? AND name = ?"));
    s.Int(1, owner).Text(2, name);
    return s.Step() == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

std::vector<ServiceStore::AchievementRow> ServiceStore::Achievements(int64_t owner)
{
    std::vector<AchievementRow> out;
    Statement s(Prepare("SELECT name, count, date FROM achievements WHERE owner = ? ORDER BY name"));
    s.Int(1, owner);
    while (s.Step() == SQLITE_ROW)
        out.push_back(AchievementRow{s.ColumnText(0), s.ColumnInt(1), s.ColumnInt(2)});
    return out;
}

} // namespace nrservice
