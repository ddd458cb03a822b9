/*
 * Keeps the game's SQLite database in a memory file and moves it in and out as an enciphered
 * image. Loading and importing both mask the 16-byte header to get the cipher IV, decipher the
 * rest into the slot and check the database header before SQLite opens it; exporting goes from the
 * slot to an image in the same way. SQLDatabase replaces the slot only while its connection is
 * closed, so reloads and imports close, swap, open and then prime the value caches again. The IV
 * mask, image path and hooks are shared state that outlives an instance.
 */
#include "game/data/db/SQLDatabase.h"

#include "game/core/crypto/MD5.h"
#include "game/core/debug/bTicker.h"
#include "game/core/file/bFile.h"
#include "game/core/math/bRandom.h"
#include "game/core/memory/bMalloc.h"
#include "game/core/string/bStringHash.h"
#include "game/data/db/MemoryFileVfs.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"
#include "host/DebugOutput.h"
#include "host/Registry.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

SQLDatabase* SQLDatabase::sInstance = nullptr;

namespace {

constexpr uint8_t kDefaultIvMask[16] = {0x7b, 0x94, 0xe0, 0x5f, 0x1a, 0xd3, 0xc8, 0x7e,
                                        0x56, 0xb9, 0xf4, 0x0a, 0x2e, 0x7d, 0xc3, 0x91};
uint8_t gIvMask[16] = {0x7b, 0x94, 0xe0, 0x5f, 0x1a, 0xd3, 0xc8, 0x7e, 0x56, 0xb9, 0xf4, 0x0a, 0x2e, 0x7d, 0xc3, 0x91};
std::string gDiscImagePath = SQLDatabase::kDiscImagePath;
uint32_t gLastIvSeed = 0;
// Tells "no seed drawn yet" from a last seed of 0, which is a possible seed: a ticker of
// 0xEDCBA988 plus 0x12345678 wraps to 0.
bool gIvSeedUsed = false;

constexpr size_t kMaxImageSize = SQLDatabase::kImageHeaderSize + MemoryFileVfs::kSlotCapacity;

void DefaultVersionHook(int, int, bool* reload) { *reload = true; }
SQLVersionHook gVersionHook = DefaultVersionHook;

void SQLDatabaseWarn(const std::string& text) { host::DebugOutput(("SQLDatabase: " + text + "\n").c_str()); }

// Whether an image of `length` bytes fits the format: the IV and at most one slot of data.
bool ImageLengthFits(size_t length, const char* what)
{
    // A length of exactly 16 passes: it is an IV with no data, which becomes an empty database.
    if (length < SQLDatabase::kImageHeaderSize) {
        SQLDatabaseWarn(std::string(what) + " is shorter than its 16-byte header (" + std::to_string(length) +
                        " bytes); refused");
        return false;
    }
    if (length > kMaxImageSize) {
        SQLDatabaseWarn(std::string(what) + " is longer than " + std::to_string(kMaxImageSize) + " bytes (" +
                        std::to_string(length) + "); refused");
        return false;
    }
    return true;
}

// What is wrong with the deciphered database file of `length` bytes by its header alone, or "": a
// damaged file or one enciphered with another mask is told here, before SQLite reads it. An empty
// file is an empty database.
std::string DatabaseHeaderProblem(const uint8_t* data, size_t length)
{
    static constexpr char kMagic[16] = "SQLite format 3"; // with its terminating zero
    constexpr size_t kHeaderSize = 100;
    if (length == 0)
        return std::string();
    // The reads below go as far as byte 95, so nothing shorter than the 100-byte header may pass
    // this point.
    if (length < kHeaderSize)
        return std::to_string(length) + " bytes, shorter than a database header (100 bytes)";
    // A wrong mask garbles just the first 16 bytes, because CryptImage takes the state of later
    // blocks from the ciphertext. Those are the bytes of the magic, so this comparison catches it.
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return "no database header (a damaged file, or one enciphered with another mask)";
    // The page size is a big-endian 16-bit number: bytes 0x10 0x00 give 4096. The value 1 stands
    // for 65536, which does not fit in 16 bits.
    const uint32_t field = uint32_t(data[16]) << 8 | data[17];
    const uint32_t pageSize = field == 1 ? 65536u : field;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return "its header gives a page size of " + std::to_string(field) + " bytes";
    if (length % pageSize != 0)
        return std::to_string(length) + " bytes, not a whole number of its " + std::to_string(pageSize) +
               "-byte pages";
    auto word = [data](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    // The page count of the header holds when the file's change counter and the count's own agree.
    const uint64_t pages = word(28);
    // The count is held in 64 bits so that the product cannot wrap. With 4096-byte pages a count
    // of 48 needs 196,608 bytes; a file longer than its count passes, a shorter one is refused.
    if (word(24) == word(92) && pages != 0 && pages * pageSize > length)
        return std::to_string(length) + " bytes, shorter than the " + std::to_string(pages) + " pages of " +
               std::to_string(pageSize) + " bytes its header gives";
    return std::string();
}

// SQLite's own check of the open database: "" when it is sound, else its first finding.
std::string IntegrityProblem(sqlite3* connection)
{
    if (connection == nullptr)
        return std::string();
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(connection, "PRAGMA integrity_check(1)", -1, &statement, nullptr) != SQLITE_OK) {
        result = sqlite3_errmsg(connection);
    } else if (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        result = text != nullptr ? reinterpret_cast<const char*>(text) : "no answer";
    } else {
        result = sqlite3_errmsg(connection);
    }
    sqlite3_finalize(statement);
    if (result == "ok")
        return std::string();
    return result.empty() ? std::string("the check failed") : result;
}

} // namespace

// ---- cipher and IV ----
void SQLDatabase::CryptImage(uint8_t* data, size_t length, const uint8_t iv[16], bool decipher)
{
    uint8_t state[16];
    std::memcpy(state, iv, sizeof state);
    // Each round hashes the state into 16 bytes of keystream, XORs them over the data and makes
    // the ciphertext block the next state. 40 bytes take three rounds of 16, 16 and 8; the zero
    // padding of the short last state is never hashed, since the loop ends there.
    while (length > 0) {
        uint8_t keystream[16];
        MD5::Digest(state, sizeof state, keystream);
        const size_t n = std::min<size_t>(length, 16);
        // Deciphering must save the ciphertext before the XOR below overwrites it; enciphering has
        // it only after the XOR. Moving either copy would spoil the second block and those after
        // it.
        if (decipher) {
            std::memset(state, 0, sizeof state);
            std::memcpy(state, data, n);
        }
        for (size_t i = 0; i < n; ++i)
            data[i] ^= keystream[i];
        if (!decipher) {
            std::memset(state, 0, sizeof state);
            std::memcpy(state, data, n);
        }
        data += n;
        length -= n;
    }
}

const uint8_t* SQLDatabase::GetIvMask() { return gIvMask; }
// An image deciphers only under the mask it was enciphered with, so a change here shuts out images
// made earlier until the old mask is back.
void SQLDatabase::SetIvMask(const uint8_t mask[16]) { std::memcpy(gIvMask, mask, sizeof gIvMask); }
void SQLDatabase::ResetIvMask() { std::memcpy(gIvMask, kDefaultIvMask, sizeof gIvMask); }

void SQLDatabase::MaskImageIv(uint8_t iv[16])
{
    for (int i = 0; i < 16; ++i)
        iv[i] ^= gIvMask[i];
}

void SQLDatabase::MakeImageIv(uint8_t iv[16])
{
    uint32_t seed = bGetTicker() + 0x12345678u;
    // Two exports within one ticker step would share their IV: take the next seed instead.
    if (gIvSeedUsed && seed == gLastIvSeed)
        seed = gLastIvSeed + 1;
    gLastIvSeed = seed;
    gIvSeedUsed = true;
    for (int i = 0; i < 16; ++i)
        iv[i] = static_cast<uint8_t>(bRandomWithSeed(256, &seed));
}

bool SQLDatabase::ReadIvMaskSetting()
{
    using namespace host::registry;
    KeyHandle key = nullptr;
    if (OpenKey(Root::LocalMachine, kSettingsKeyPath, false, &key) != kSuccess)
        return false;
    // Read into a local so that a value of the wrong type or size leaves the mask in force alone.
    uint8_t mask[16];
    uint32_t type = 0;
    uint32_t size = sizeof mask;
    const long result = QueryValue(key, kIvMaskSettingName, &type, mask, &size);
    CloseKey(key);
    if (result == kNotFound)
        return false;
    if (result != kSuccess || type != kTypeBinary || size != sizeof mask) {
        SQLDatabaseWarn(std::string("the setting ") + kIvMaskSettingName +
                        " is not 16 bytes of binary data; the built-in IV mask stays");
        return false;
    }
    SetIvMask(mask);
    return true;
}

const char* SQLDatabase::GetDiscImagePath() { return gDiscImagePath.c_str(); }
void SQLDatabase::SetDiscImagePath(const char* path) { gDiscImagePath = path ? path : kDiscImagePath; }

// ---- image routines ----
bool LoadImageFile(const char* path, const char* name)
{
    // The old contents go first, so a load that fails below does not leave the previous database
    // in the slot.
    MemoryFileVfs::ReleaseSlot(name);
    MemoryFileVfs::Slot* slot = MemoryFileVfs::TakeSlot(name);
    if (slot == nullptr) {
        SQLDatabaseWarn(std::string("no memory file is free for ") + name);
        return false;
    }
    const int total = bFileSize(path);
    if (total < 0) {
        SQLDatabaseWarn(std::string("the database image ") + path + " is missing");
        return false;
    }
    if (!ImageLengthFits(static_cast<size_t>(total), path))
        return false;
    bFile* file = bOpen(path, BFILE_READ);
    if (file == nullptr) {
        SQLDatabaseWarn(std::string("the database image ") + path + " cannot be opened");
        return false;
    }
    uint8_t iv[16];
    const int dataLength = total - static_cast<int>(SQLDatabase::kImageHeaderSize);
    const bool complete = bRead(file, iv, sizeof iv) == static_cast<int>(sizeof iv) &&
                          bRead(file, slot->data, dataLength) == dataLength;
    bClose(file);
    if (!complete) {
        SQLDatabaseWarn(std::string("the database image ") + path + " could not be read whole");
        return false;
    }
    SQLDatabase::MaskImageIv(iv);
    SQLDatabase::CryptImage(slot->data, static_cast<size_t>(dataLength), iv, true);
    const std::string problem = DatabaseHeaderProblem(slot->data, static_cast<size_t>(dataLength));
    if (!problem.empty()) {
        SQLDatabaseWarn(std::string("the database image ") + path + " is damaged: " + problem + "; refused");
        return false;
    }
    // The length is set last, so a refused image never gives its length to the slot.
    slot->size = static_cast<uint32_t>(dataLength);
    SQLDatabaseWarn(std::string("the game database \"") + name + "\" is read from " + path + " (" +
                    std::to_string(dataLength) + " bytes)");
    return true;
}

bool ImportImageBlock(const char* name, const void* image, size_t length)
{
    MemoryFileVfs::ReleaseSlot(name);
    MemoryFileVfs::Slot* slot = MemoryFileVfs::TakeSlot(name);
    if (slot == nullptr) {
        SQLDatabaseWarn(std::string("no memory file is free for ") + name);
        return false;
    }
    if (image == nullptr || !ImageLengthFits(length, "the saved database block"))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(image);
    uint8_t iv[16];
    std::memcpy(iv, bytes, sizeof iv);
    SQLDatabase::MaskImageIv(iv);
    const size_t dataLength = length - SQLDatabase::kImageHeaderSize;
    // The data is deciphered in the slot, so the caller's block stays enciphered and can be used
    // again.
    std::memcpy(slot->data, bytes + SQLDatabase::kImageHeaderSize, dataLength);
    SQLDatabase::CryptImage(slot->data, dataLength, iv, true);
    const std::string problem = DatabaseHeaderProblem(slot->data, dataLength);
    if (!problem.empty()) {
        SQLDatabaseWarn("the saved database block is damaged: " + problem + "; refused");
        return false;
    }
    slot->size = static_cast<uint32_t>(dataLength);
    return true;
}

size_t ExportImageBlock(const char* name, void* out, size_t capacity)
{
    const MemoryFileVfs::Slot* slot = MemoryFileVfs::FindSlot(name);
    if (slot == nullptr || out == nullptr)
        return 0;
    const size_t size = std::min<size_t>(slot->size, MemoryFileVfs::kSlotCapacity);
    // Checked before anything is written: 4096 bytes of data need a capacity of 4112.
    if (capacity < size + SQLDatabase::kImageHeaderSize)
        return 0;
    auto* bytes = static_cast<uint8_t*>(out);
    uint8_t iv[16];
    SQLDatabase::MakeImageIv(iv);
    // The header gets the IV as drawn and the cipher uses its masked form. Import masks the header
    // again and so arrives at the same cipher IV.
    std::memcpy(bytes, iv, sizeof iv);
    SQLDatabase::MaskImageIv(iv);
    std::memcpy(bytes + SQLDatabase::kImageHeaderSize, slot->data, size);
    SQLDatabase::CryptImage(bytes + SQLDatabase::kImageHeaderSize, size, iv, false);
    return size + SQLDatabase::kImageHeaderSize;
}

void SetSQLVersionHook(SQLVersionHook hook) { gVersionHook = hook ? hook : DefaultVersionHook; }

namespace {
SQLImportedHook gImportedHook = nullptr;
} // namespace

void SetSQLImportedHook(SQLImportedHook hook) { gImportedHook = hook; }

namespace {
SQLConnectionHook gConnectionHook = nullptr;
} // namespace

void SetSQLConnectionHook(SQLConnectionHook hook)
{
    gConnectionHook = hook;
    if (hook != nullptr && SQLDatabase::Get() != nullptr && SQLDatabase::Get()->GetConnection() != nullptr)
        hook(SQLDatabase::Get()->GetConnection());
}

// ---- the database ----
SQLDatabase::SQLDatabase()
{
    // The caches are static and may still hold values of an earlier instance. PrimeValueCaches
    // refills only the "UserData" table, so both are emptied whole here.
    SqlQuery::integerCache.clear();
    SqlQuery::floatCache.clear();
    OpenDiscImage();
    PrimeValueCaches(mConnection);
}

SQLDatabase::~SQLDatabase() { Close(); }

void SQLDatabase::OpenDiscImage()
{
    mDiscImageSound = LoadImageFile(GetDiscImagePath(), kFileName);
    // Open runs even when the load failed; SQLite then starts an empty database in the slot.
    Open();
    if (!mDiscImageSound)
        return;
    const std::string problem = IntegrityProblem(mConnection);
    if (problem.empty())
        return;
    // A damaged database is not played on: the game runs on an empty one, as without the image.
    SQLDatabaseWarn(std::string("the database image ") + GetDiscImagePath() + " is damaged: " + problem +
                    "; refused");
    mDiscImageSound = false;
    // The connection must go before the slot is emptied, or SQLite would go on with pages of a
    // file that is being taken away.
    Close();
    MemoryFileVfs::ReleaseSlot(kFileName);
    MemoryFileVfs::TakeSlot(kFileName);
    Open();
}

void SQLDatabase::Open()
{
    Close();
    if (!MemoryFileVfs::InstallSqliteHooks())
        return;
    if (sqlite3_open_v2(kFileName, &mConnection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        SQLDatabaseWarn(std::string("the game database cannot be opened: ") +
                        (mConnection ? sqlite3_errmsg(mConnection) : "no memory"));
        // SQLite can hand back a connection even when the open fails; its message is read first,
        // then it must be closed.
        sqlite3_close(mConnection);
        mConnection = nullptr;
        return;
    }
    // Temporary tables and statement journals stay in memory: the memory file layer has room for the
    // database and its journal only.
    sqlite3_exec(mConnection, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    if (gConnectionHook != nullptr)
        gConnectionHook(mConnection);
}

void SQLDatabase::Close()
{
    if (mConnection != nullptr) {
        // The hook is told and the stored statements are finalized while the connection is still
        // alive. sqlite3_close_v2 does not fail over a statement that a live SqlQuery still holds:
        // the connection is freed once that statement is finalized.
        if (gConnectionHook != nullptr)
            gConnectionHook(nullptr);
        SqlQueryFinalizeIdleStatements(mConnection);
        sqlite3_close_v2(mConnection);
    }
    mConnection = nullptr;
}

void SQLDatabase::Reload()
{
    Close();
    OpenDiscImage();
    PrimeValueCaches(mConnection);
}

void SQLDatabase::ImportImage(const void* image, size_t length)
{
    Close();
    // ImportImageBlock empties the slot even when it refuses the block, so Open finds either the
    // saved database or an empty one.
    bool accepted = ImportImageBlock(kFileName, image, length);
    Open();
    // A block is kept only when SQLite finds the database in it sound.
    if (accepted) {
        const std::string problem = IntegrityProblem(mConnection);
        if (!problem.empty()) {
            SQLDatabaseWarn("the saved database block is damaged: " + problem + "; refused");
            accepted = false;
        }
    }
    int version = -1;
    bool haveVersion = false;
    if (accepted) {
        SqlQuery query(kQuerySelectUserData, mConnection, bStringHash("CURRENT_VERSION"));
        if (query.GetStatement() != nullptr && query.Step() == SQLITE_ROW) {
            version = query.GetInt(0);
            haveVersion = true;
        }
    } // the statement is finalized before any reload closes its connection
    // A version that cannot be read counts as wrong and reaches the hook as -1. An accepted
    // database of version 3, for example, stays if the hook leaves reload false and gives way to
    // the disc image if the hook sets it.
    if (!haveVersion || version != kCurrentVersion) {
        bool reload = false;
        gVersionHook(version, kCurrentVersion, &reload);
        // A refused block left no database at all: the disc image replaces it whatever the hook says.
        if (reload || !accepted) {
            SQLDatabaseWarn("the saved database (version " + std::to_string(version) +
                            ") is replaced by the disc image");
            Reload();
        }
    }
    // Reload has primed the caches already, but without a reload they still hold the values from
    // before the import, and the hook may have changed rows.
    PrimeValueCaches(mConnection);
    if (gImportedHook != nullptr)
        gImportedHook();
}

size_t SQLDatabase::ExportImage(void* out, size_t capacity) { return ExportImageBlock(kFileName, out, capacity); }

size_t SQLDatabase::GetImageSize() const
{
    const MemoryFileVfs::Slot* slot = MemoryFileVfs::FindSlot(kFileName);
    return slot ? slot->size : 0;
}

void SQLDatabase::NoteStatementError()
{
    if (mErrorWord == 0)
        mErrorWord = kErrorWordFailedStatement;
}

SQLDatabase* SQLDatabase::Exchange(SQLDatabase* instance)
{
    SQLDatabase* previous = sInstance;
    sInstance = instance;
    return previous;
}

void DestroySQLDatabase()
{
    if (SQLDatabase* old = SQLDatabase::Exchange(nullptr)) {
        // The object was built by placement new in bMalloc memory, so it is destroyed by hand and
        // freed with bFree; delete would not match. The singleton is already null by then, so the
        // connection hook called from Close finds no instance.
        old->~SQLDatabase();
        bFree(old);
    }
}

SQLDatabase* CreateSQLDatabase()
{
    // The old connection closes before the new image replaces its memory file.
    DestroySQLDatabase();
    // The mask must be in place before the constructor runs, since that deciphers the disc image.
    SQLDatabase::ReadIvMaskSetting();
    void* memory = bMalloc(sizeof(SQLDatabase), 0, 0);
    if (memory == nullptr)
        return nullptr;
    // Get() is still null while the constructor runs, so the statements used for priming are
    // finalized instead of being kept as idle.
    SQLDatabase::Exchange(new (memory) SQLDatabase());
    return SQLDatabase::Get();
}
