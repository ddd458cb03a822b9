/*
 * Builds a game database in memory with SQLite and turns it into an enciphered image, or turns
 * such an image back into a database file. The constructor creates the tables from GameDbSchema
 * and the starting rows, and callers then add rows through UserInt, UserReal or Exec, which share
 * the one connection. DatabaseFile takes a snapshot of that connection, and Image passes it to
 * EncipherGameDbImage. GameDbCrypt does the cipher work for both directions.
 */
#include "formats/GameDbImageWriter.h"

#include "game/core/crypto/MD5.h"
#include "game/core/string/bStringHash.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nrtools {

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const uint8_t kGameDbIvMask[16] = {0x7b, 0x94, 0xe0, 0x5f, 0x1a, 0xd3, 0xc8, 0x7e,
                                   0x56, 0xb9, 0xf4, 0x0a, 0x2e, 0x7d, 0xc3, 0x91};

namespace {

// Works in place, XORing the data with MD5 of the running state. For 20 bytes it makes two rounds,
// of 16 and 4 bytes, so the length never changes and no padding is needed. A length of zero leaves
// the data untouched.
void GameDbCrypt(uint8_t* data, size_t length, const uint8_t iv[16], bool decipher)
{
    uint8_t state[16];
    std::memcpy(state, iv, 16);
    while (length > 0) {
        uint8_t keystream[16];
        MD5::Digest(state, 16, keystream);
        const size_t n = std::min<size_t>(length, 16);
        // The next state is always the enciphered block. When deciphering, that is the input,
        // which must be saved before the XOR overwrites it; when enciphering, it exists only after
        // the XOR.
        if (decipher)
            std::memcpy(state, data, n);
        for (size_t i = 0; i < n; ++i)
            data[i] ^= keystream[i];
        if (!decipher)
            std::memcpy(state, data, n);
        data += n;
        length -= n;
    }
}

} // namespace

std::vector<std::string> GameDbSchema()
{
    std::vector<std::string> schema = {
        "CREATE TABLE UserData (UDKey INTEGER PRIMARY KEY, UDValue NUMERIC)",
        "CREATE TABLE CareerData (CDKey INTEGER PRIMARY KEY, CDValue NUMERIC)",
        "CREATE TABLE CareerUnlocks (Key INTEGER, Type INTEGER, State INTEGER)",
        "CREATE TABLE UserUnlocks (Key INTEGER, Type INTEGER, State INTEGER)",
        "CREATE TABLE CareerEventTracking (Key INTEGER PRIMARY KEY, Rank INTEGER, Flags INTEGER)",
        "CREATE TABLE CareerPresentationQueue (Key INTEGER, Type INTEGER, Entry TEXT, Priority INTEGER, Status INTEGER, "
        "LocalizationTag1 INTEGER, LocalizationTag2 INTEGER)",
        "CREATE TABLE CareerLogic (Key INTEGER PRIMARY KEY, Name TEXT)",
        "CREATE TABLE MovieData (Key INTEGER PRIMARY KEY, Value INTEGER)",
        "CREATE TABLE HighScores (Key INTEGER, Type INTEGER, Time REAL)",
        "CREATE TABLE Achievement (AchKey INTEGER PRIMARY KEY, State INTEGER)",
        "CREATE TABLE OnlineStats (StatKey INTEGER, StatValue REAL, Operation INTEGER, Dirty INTEGER)",
        "CREATE TABLE Blobs (BlobID INTEGER PRIMARY KEY, Blob BLOB)",
    };
    std::string control = "CREATE TABLE ControlConfig (tableIndex INTEGER PRIMARY KEY, controllerId INTEGER";
    // The longest column text, with the suffix TypePrime, takes 44 characters plus the terminator.
    char column[80];
    // Adds 64 x 4 = 256 columns to the two fixed ones, from configMessage01TypePrime to
    // configMessage64IdSec.
    for (int n = 1; n <= kGameDbControlActions; ++n)
        for (const char* suffix : {"TypePrime", "IdPrime", "TypeSec", "IdSec"}) {
            std::snprintf(column, sizeof column, ", configMessage%02d%s INTEGER DEFAULT 0", n, suffix);
            control += column;
        }
    control += ")";
    schema.push_back(control);
    schema.push_back("CREATE TABLE CareerSim (description TEXT)");
    schema.push_back("CREATE TABLE CheatCodes (CodeKey INTEGER, status INTEGER)");
    schema.push_back("CREATE TABLE test (IntValue INTEGER, RealValue REAL, TextValue TEXT)");
    return schema;
}

GameDbImageWriter::GameDbImageWriter(int version)
{
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails. It supplies the message and
        // must still be closed; the null left in mDb then makes Exec return false and DatabaseFile
        // return nothing.
        std::fprintf(stderr, "GameDbImageWriter: %s\n", mDb ? sqlite3_errmsg(mDb) : "no memory");
        sqlite3_close(mDb);
        mDb = nullptr;
        return;
    }
    // Small pages keep the image well inside one memory slot.
    Exec("PRAGMA page_size = 1024");
    for (const std::string& statement : GameDbSchema())
        Exec(statement);
    // The keyboard's ControlConfig row and eight free rows for game controllers.
    for (int row = 0; row <= 8; ++row)
        Exec("INSERT INTO ControlConfig (tableIndex, controllerId) VALUES (" + std::to_string(row) + ", 0)");
    UserInt(bStringHash("CURRENT_VERSION"), version);
    // The blob rows the game updates (it never inserts them): the online achievement cache.
    Exec("INSERT INTO Blobs (BlobID, Blob) VALUES (" + std::to_string(kGameDbAchievementCacheBlob) + ", NULL)");
}

GameDbImageWriter::~GameDbImageWriter() { sqlite3_close(mDb); }

// Returns false without a message when there is no connection. Otherwise a failure goes to *error
// if the caller gave one, and to stderr if not.
bool GameDbImageWriter::Exec(const std::string& sql, std::string* error)
{
    if (mDb == nullptr)
        return false;
    char* message = nullptr;
    const int rc = sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The text is copied because the message is freed below; SQLite may leave the message
        // null, in which case the general text for the result code stands in.
        const std::string text = message ? message : sqlite3_errstr(rc);
        if (error)
            *error = text;
        else
            std::fprintf(stderr, "GameDbImageWriter: %s: %s\n", sql.c_str(), text.c_str());
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// UDKey is the primary key, so a second call with the same key replaces the first value. The
// result of Exec is not passed on: a failure shows only on stderr, and the chain of calls goes on.
GameDbImageWriter& GameDbImageWriter::UserInt(uint32_t key, int64_t value)
{
    Exec("INSERT OR REPLACE INTO UserData (UDKey, UDValue) VALUES (" + std::to_string(key) + ", " +
         std::to_string(value) + ")");
    return *this;
}

GameDbImageWriter& GameDbImageWriter::UserReal(uint32_t key, double value)
{
    char text[64];
    // Seventeen significant digits bring a finite double back unchanged. A whole value such as 2.0
    // is written as 2 and so stored as an integer in the NUMERIC column.
    std::snprintf(text, sizeof text, "%.17g", value);
    Exec("INSERT OR REPLACE INTO UserData (UDKey, UDValue) VALUES (" + std::to_string(key) + ", " + text + ")");
    return *this;
}

std::vector<uint8_t> GameDbImageWriter::DatabaseFile() const
{
    std::vector<uint8_t> file;
    if (mDb == nullptr)
        return file;
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a copy that belongs to the caller, hence the sqlite3_free on
    // both paths below.
    unsigned char* bytes = sqlite3_serialize(mDb, "main", &size, 0);
    if (bytes != nullptr && size > 0 && size <= static_cast<sqlite3_int64>(kGameDbSlotCapacity))
        file.assign(bytes, bytes + size);
    else
        std::fprintf(stderr, "GameDbImageWriter: the database (%lld bytes) does not fit one memory slot\n",
                     static_cast<long long>(size));
    sqlite3_free(bytes);
    return file;
}

std::vector<uint8_t> GameDbImageWriter::Image(const uint8_t iv[16], const uint8_t mask[16]) const
{
    const std::vector<uint8_t> file = DatabaseFile();
    // An empty file means failure, and returning nothing keeps it from becoming an image of 16 IV
    // bytes alone.
    if (file.empty())
        return {};
    return EncipherGameDbImage(file, iv, mask);
}

// The mask touches only the stored IV, while the cipher starts from the plain one. With the
// built-in mask, a first IV byte of 0x01 is stored as 0x7a.
std::vector<uint8_t> EncipherGameDbImage(const std::vector<uint8_t>& databaseFile, const uint8_t iv[16],
                                         const uint8_t mask[16])
{
    std::vector<uint8_t> image(16 + databaseFile.size());
    for (int i = 0; i < 16; ++i)
        image[static_cast<size_t>(i)] = iv[i] ^ mask[i];
    std::copy(databaseFile.begin(), databaseFile.end(), image.begin() + 16);
    GameDbCrypt(image.data() + 16, databaseFile.size(), iv, false);
    return image;
}

std::vector<uint8_t> DecipherGameDbImage(const std::vector<uint8_t>& image, const uint8_t mask[16])
{
    if (image.size() < 16)
        return {};
    uint8_t iv[16];
    // XOR with the same mask undoes the masking, so the IV must be recovered before the rest can
    // be deciphered. An image of exactly 16 bytes gives an empty file.
    for (int i = 0; i < 16; ++i)
        iv[i] = image[static_cast<size_t>(i)] ^ mask[i];
    std::vector<uint8_t> file(image.begin() + 16, image.end());
    GameDbCrypt(file.data(), file.size(), iv, true);
    return file;
}

} // namespace nrtools
