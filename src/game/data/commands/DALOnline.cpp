/*
 * Serves the online screens' settings from UserData rows and the live game facts from the online
 * layer. Text ids fall into three groups with different storage: two are held in memory, two are
 * enciphered on the way into their rows and deciphered on the way out, and two are plain rows.
 * Building the interface, importing a database, and reading or writing an in-memory text all lead
 * to ScrubLoginRows, which empties the rows that belong to the in-memory group.
 */
#include "game/data/commands/DALOnline.h"

#include "game/online/public/IOnline.h"
#include "game/data/commands/OnlineLoginCipher.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"

#include <sqlite3.h>

namespace {

constexpr const char* kTable = "UserData";
constexpr const char* kKeyColumn = "UDKey";
constexpr const char* kValueColumn = "UDValue";
// Written by SetInt for 11013; GetInt answers that id from the online layer and does not read this
// row.
constexpr uint32_t kKey11013Set = 0xa459118bu;
// Indexed by id minus kFirstString, so the order must follow the ids 11014 to 11019; the first two
// entries are also the rows ScrubLoginRows empties.
constexpr uint32_t kStringKeys[6] = {0xeb331403u, 0x051122f6u, 0x6647c1f0u, 0x7a050237u, 0x631ec6f1u, 0x499639b2u};
// These bounds split the text ids: below them the text is in memory, within them it is enciphered,
// and above them it is a plain row.
constexpr int32_t kFirstSealed = 11016;
constexpr int32_t kLastSealed = 11017;

int32_t Stored(uint32_t key) { return SqlQuery::SelectInt(kTable, kKeyColumn, kValueColumn, key); }
void Store(uint32_t key, int32_t value) { SqlQuery::UpdateInt(kTable, kKeyColumn, kValueColumn, key, value); }

sqlite3* Connection()
{
    SQLDatabase* database = SQLDatabase::Get();
    return database != nullptr ? database->GetConnection() : nullptr;
}

// The whole text of a UserData row (the stored forms are longer than the single-text reads keep).
std::string StoredText(uint32_t key)
{
    std::string text;
    sqlite3* connection = Connection();
    if (connection == nullptr)
        return text;
    SqlQuery query(kQuerySelectText, connection, kValueColumn, kTable, kKeyColumn, key);
    // Reads to the end of the result, so the last row would win if there were several; a null
    // value counts as empty, and no row at all gives an empty text too.
    while (query.Step() == SQLITE_ROW) {
        const char* value = query.GetText(0);
        text = value != nullptr ? value : "";
    }
    return text;
}

IOnline& Online() { return Seam<IOnline>::Get(); }

} // namespace

DALOnline::DALOnline() : DALInterface(kDALOnline)
{
    // A saved database imported later loses its clear login rows as well.
    SetSQLImportedHook(&DALOnline::ScrubLoginRows);
    // The hook covers later imports; this call covers a database that is already open.
    ScrubLoginRows();
}

uint32_t DALOnline::UserDataKey(int32_t id)
{
    switch (id) {
    case 11000: return 0x7ee9e51eu;
    case 11002: return 0x947091c2u;
    case 11003: return 0x378f0d23u;
    case 11004: return 0x4d4732beu;
    case 11005: return 0xafa1bb12u;
    case 11020: return 0x1b8922bau;
    case 11021: return 0x67c8a856u;
    default:
        if (id >= kFirstString && id <= kLastString)
            return kStringKeys[id - kFirstString];
        return 0;
    }
}

void DALOnline::ScrubLoginRows()
{
    // Without an open connection there is nothing to empty; the later calls from GetString and
    // SetString try again.
    if (Connection() == nullptr)
        return;
    for (int i = 0; i < 2; ++i) {
        // Writes only when the row holds text, so repeated calls cause no needless updates.
        if (!StoredText(kStringKeys[i]).empty())
            SqlQuery::UpdateText(kTable, kKeyColumn, kValueColumn, kStringKeys[i], "");
    }
}

bool DALOnline::GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    IOnline& online = Online();
    switch (id) {
    case 11000:
    case 11002:
    case 11003:
    case 11004:
    case 11005:
    case 11020:
    case 11021:
        *out = Stored(UserDataKey(id));
        return true;
    case 11007:
        *out = 0;
        return false;
    // The answer itself is the result here; the output is not written.
    case 11010:
        return online.HasActiveGame();
    // The transport is asked only when there is an active game that has one; otherwise the state
    // reads as 0 and the answer is still true.
    case 11011:
        *out = online.HasActiveGame() && online.HasTransport() ? online.TransportState() : 0;
        return true;
    case 11012: {
        // Read into a local first, so the caller's value is untouched when there is no game or no
        // connection value.
        int32_t value = 0;
        if (!online.HasActiveGame() || !online.ConnectionValue(&value))
            return false;
        *out = value;
        return true;
    }
    case 11013:
        *out = online.GlobalOnlineInt();
        return true;
    case 11022:
        *out = mGlobal22;
        // Kept in this object only and not in UserData, so it starts at 0 in each run; 11023 works
        // the same way.
        return true;
    case 11023:
        *out = mGlobal23;
        return true;
    case 11024:
        *out = online.HasActiveGame() && online.HasTransport() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool DALOnline::SetInt(int32_t id, int32_t value, int32_t, int32_t, int32_t)
{
    switch (id) {
    case 11000:
    case 11002:
    case 11003:
    case 11004:
    case 11005:
    case 11020:
    case 11021:
        Store(UserDataKey(id), value);
        return true;
    case 11013:
        Store(kKey11013Set, value);
        return true;
    case 11022:
        mGlobal22 = value;
        return true;
    case 11023:
        mGlobal23 = value;
        return true;
    default:
        return false;
    }
}

bool DALOnline::GetString(int32_t id, char* out, int32_t capacity, int32_t, int32_t, int32_t)
{
    // Also guarantees that the index into mLogin and kStringKeys below stays in range.
    if (id < kFirstString || id > kLastString || out == nullptr || capacity < 1)
        return false;
    if (id < kFirstSealed) {
        ScrubLoginRows();
        return DALCopyString(out, capacity, mLogin[id - kFirstString].c_str());
    }
    // Uses StoredText because the enciphered form is longer than the fixed buffer used for the
    // plain ids would keep.
    if (id <= kLastSealed)
        return DALCopyString(out, capacity, OnlineLoginCipher::Open(StoredText(UserDataKey(id))).c_str());
    char text[SqlQuery::kTextCapacity] = {};
    SqlQuery::SelectText(kTable, kKeyColumn, kValueColumn, UserDataKey(id), text);
    return DALCopyString(out, capacity, text);
}

bool DALOnline::SetString(int32_t id, const char* text, int32_t, int32_t, int32_t, int32_t)
{
    if (id < kFirstString || id > kLastString)
        return false;
    // A null text is stored as an empty one, which clears the setting.
    const char* value = text != nullptr ? text : "";
    if (id < kFirstSealed) {
        // The text goes only into memory; the call after it empties the matching row in case an
        // earlier database left something there.
        mLogin[id - kFirstString] = value;
        ScrubLoginRows();
        return true;
    }
    if (id <= kLastSealed) {
        // An empty text is stored empty; any other only in its enciphered form (nothing when no key
        // can be had, so the login is then kept for no later run).
        const std::string stored = *value != '\0' ? OnlineLoginCipher::Seal(value) : std::string();
        SqlQuery::UpdateText(kTable, kKeyColumn, kValueColumn, UserDataKey(id), stored.c_str());
        return true;
    }
    SqlQuery::UpdateText(kTable, kKeyColumn, kValueColumn, UserDataKey(id), value);
    return true;
}

bool DALOnline::GetBool(int32_t id, int32_t* out, int32_t, int32_t, int32_t)
{
    if (out == nullptr)
        return false;
    // The ids mean something else here than in GetInt: 11000 is the live login state, while GetInt
    // reads a stored setting under the same number.
    switch (id) {
    case 11000:
        *out = Online().IsOnlineLoggedIn() ? 1 : 0;
        return true;
    case 11002:
    case 11003:
        *out = 1;
        return true;
    case 11004:
        *out = 0;
        return true;
    default:
        return false;
    }
}
