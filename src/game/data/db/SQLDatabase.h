#pragma once
// SQLDatabase: the game database. Career progress, unlocks, results, statistics, options and the
// profile live in one SQLite database held wholly in memory: the memory file "skddb" of the memory
// file layer (MemoryFileVfs.h). At boot its image is read from the enciphered data file
// "GLOBAL\SKDGD.BIN"; a save exports the memory file, enciphered again, as one block, and a load
// imports such a block in its place.
//
// Image format (the data file and the save block alike):
//   bytes 0..15   the cipher IV XOR the IV mask
//   bytes 16..    the SQLite database file (at most 196,608 bytes), enciphered with CryptImage
//
// One instance is reachable through SQLDatabase::Get(); all data-layer code takes the connection
// from it. Game thread only.
#include <cstddef>
#include <cstdint>

struct sqlite3;

class SQLDatabase {
public:
    static constexpr const char* kDiscImagePath = "GLOBAL\\SKDGD.BIN";
    static constexpr const char* kFileName = "skddb";
    static constexpr uint32_t kImageHeaderSize = 16;
    // The version a database must hold in UserData under bStringHash("CURRENT_VERSION").
    static constexpr int kCurrentVersion = 4;
    // The value the error word takes on the first failed statement.
    static constexpr int kErrorWordFailedStatement = 8;

    // Loads the disc image, opens the connection and primes the value caches.
    SQLDatabase();
    SQLDatabase(const SQLDatabase&) = delete;
    SQLDatabase& operator=(const SQLDatabase&) = delete;
    // Closes the connection.
    virtual ~SQLDatabase();

    // The connection (null while closed or when opening failed).
    sqlite3* GetConnection() const { return mConnection; }
    // Whether the database was last loaded from a sound disc image; false when the image was
    // missing or refused (its length, its database header or SQLite's integrity check), which is
    // said, and the database is then empty.
    bool HoldsDiscImage() const { return mDiscImageSound; }

    // Closes the connection, loads the disc image again, reopens and primes the caches.
    void Reload();
    // Replaces the database with a saved image: a refused image (see ImportImageBlock), one that
    // fails SQLite's integrity check, or one whose version is not kCurrentVersion is replaced by
    // the disc image.
    void ImportImage(const void* image, size_t length);
    // Writes the image (a fresh IV each time) into out; n + 16 bytes, or 0 (nothing written) when
    // "skddb" has no memory file or capacity < n + 16.
    size_t ExportImage(void* out, size_t capacity);
    // n: the size of the memory file "skddb" (0 when there is none).
    size_t GetImageSize() const;
    // The per-frame service step (nothing to do).
    void Service() {}

    // The error word: 0 until a statement fails, then kErrorWordFailedStatement (kept until cleared).
    int GetErrorWord() const { return mErrorWord; }
    void NoteStatementError();
    void ClearErrorWord() { mErrorWord = 0; }

    // The cipher: MD5 in cipher-feedback mode over 16-byte blocks (a last partial block is XORed
    // over the bytes it has). Enciphers, or deciphers, `length` bytes in place.
    static void CryptImage(uint8_t* data, size_t length, const uint8_t iv[16], bool decipher);

    // The IV mask of the image format; the built-in value is the default, and the setting (a
    // 16-byte binary registry value kIvMaskSettingName under kSettingsKeyPath, read by
    // CreateSQLDatabase) or SetIvMask replaces it.
    static constexpr const char* kSettingsKeyPath = "Software\\Qv Games\\Skarda Nightrun";
    static constexpr const char* kIvMaskSettingName = "GameDatabaseIvMask";
    static const uint8_t* GetIvMask();
    // Takes the mask from the setting; false (the mask unchanged) when it is absent or not 16 bytes
    // of binary data (which is said).
    static bool ReadIvMaskSetting();
    static void SetIvMask(const uint8_t mask[16]);
    static void ResetIvMask();
    // XORs the 16 bytes with the IV mask.
    static void MaskImageIv(uint8_t iv[16]);
    // A fresh IV from the ticker (16 bytes of the seeded generator).
    static void MakeImageIv(uint8_t iv[16]);

    // The path the disc image is read from (default kDiscImagePath); for tools and tests.
    static const char* GetDiscImagePath();
    static void SetDiscImagePath(const char* path);

    // The singleton (null before CreateSQLDatabase).
    static SQLDatabase* Get() { return sInstance; }
    // For tests: replace the singleton without creating one (returns the previous one).
    static SQLDatabase* Exchange(SQLDatabase* instance);

private:
    void Open();
    void Close();
    // Loads the disc image, opens the connection and checks the database; a damaged one is
    // replaced by an empty database.
    void OpenDiscImage();

    sqlite3* mConnection = nullptr;
    bool mDiscImageSound = false;
    int mErrorWord = 0;

    static SQLDatabase* sInstance;
};

// Makes a new SQLDatabase and stores it as the singleton (a second call replaces, and destroys,
// the first); the singleton, or null when the allocation failed.
SQLDatabase* CreateSQLDatabase();
// Destroys the singleton (closing its connection); the game itself never does (no teardown at exit).
void DestroySQLDatabase();

// The version hook the import consults when a saved image holds the wrong version: (found,
// wanted, reload flag out). The career layer installs its own; the default asks for a reload.
using SQLVersionHook = void (*)(int foundVersion, int wantedVersion, bool* reload);
void SetSQLVersionHook(SQLVersionHook hook);
// Called after a saved image has been imported (the value caches primed), so that the layers
// above can tidy rows they never keep; null for none.
using SQLImportedHook = void (*)();
void SetSQLImportedHook(SQLImportedHook hook);
// Told of the connection whenever the game database opens (the new connection) and before it
// closes (null), so that layers keeping the handle drop it in time; null for none. Setting it while
// the database is open tells it of the open connection at once.
using SQLConnectionHook = void (*)(sqlite3* connection);
void SetSQLConnectionHook(SQLConnectionHook hook);

// Image routines of the memory file `name` (MemoryFileVfs slots).
// Loads the disc image at `path`: false, with a message and an empty file, when it is missing,
// shorter than 16 bytes or longer than 16 + 196,608 bytes, or when what it deciphers to is no
// whole database file by its header (magic, page size, length against the page count).
bool LoadImageFile(const char* path, const char* name);
// Loads an image block: false, with a message and an empty file, when it is shorter than 16 or
// longer than 16 + 196,608 bytes, or its database file is damaged by its header (as above).
bool ImportImageBlock(const char* name, const void* image, size_t length);
// Writes the image of `name`; n + 16, or 0 when there is no such file or it does not fit.
size_t ExportImageBlock(const char* name, void* out, size_t capacity);
