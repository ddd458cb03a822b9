#pragma once
// Writer of the game database image, "GLOBAL\SKDGD.BIN" (and the save block "SQLDB", the same
// format): a SQLite 3 database file behind a 16-byte stored IV, enciphered.
//
// Image: bytes 0..15 the stored IV (the cipher IV XOR the 16-byte IV mask), then the database file
// (at most 196,608 bytes) enciphered in cipher-feedback mode over 16-byte blocks whose block
// function is MD5: keystream = MD5(state), state starting at the IV and then taking each block of
// the enciphered bytes; a last partial block is XORed over the bytes it has.
//
// The database holds the schema of the game's query templates with every table empty, except
// UserData, which holds CURRENT_VERSION (bStringHash("CURRENT_VERSION") -> 4) and whatever rows the
// caller adds.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace nrtools {

constexpr const char* kGameDbImagePath = "GLOBAL\\SKDGD.BIN";
constexpr uint32_t kGameDbSlotCapacity = 196608;
constexpr int kGameDbCurrentVersion = 4;
// The built-in IV mask: 7b94e05f1ad3c87e56b9f40a2e7dc391.
extern const uint8_t kGameDbIvMask[16];
// Input actions of the ControlConfig table (four binding columns each).
constexpr int kGameDbControlActions = 64;
// The row of table Blobs that holds the online achievement cache.
constexpr uint32_t kGameDbAchievementCacheBlob = 0x907F6F7Bu;

// The CREATE TABLE statements of the schema, in order.
std::vector<std::string> GameDbSchema();

class GameDbImageWriter {
public:
    // An in-memory database with the schema and the version row (version 4 unless told otherwise).
    explicit GameDbImageWriter(int version = kGameDbCurrentVersion);
    ~GameDbImageWriter();
    GameDbImageWriter(const GameDbImageWriter&) = delete;
    GameDbImageWriter& operator=(const GameDbImageWriter&) = delete;

    // UserData rows (inserted or replaced).
    GameDbImageWriter& UserInt(uint32_t key, int64_t value);
    GameDbImageWriter& UserReal(uint32_t key, double value);
    // Runs content SQL of the writer's caller (fixture rows); false with the message in *error.
    bool Exec(const std::string& sql, std::string* error = nullptr);
    sqlite3* Connection() const { return mDb; }

    // The database file; empty when it does not fit one memory slot.
    std::vector<uint8_t> DatabaseFile() const;
    // The enciphered image with the given IV (before masking).
    std::vector<uint8_t> Image(const uint8_t iv[16], const uint8_t mask[16] = kGameDbIvMask) const;

private:
    sqlite3* mDb = nullptr;
};

// The image of a database file: IV XOR mask, then the file enciphered with the IV.
std::vector<uint8_t> EncipherGameDbImage(const std::vector<uint8_t>& databaseFile, const uint8_t iv[16],
                                         const uint8_t mask[16] = kGameDbIvMask);
// The database file of an image (the inverse); empty for an image shorter than 16 bytes.
std::vector<uint8_t> DecipherGameDbImage(const std::vector<uint8_t>& image, const uint8_t mask[16] = kGameDbIvMask);

} // namespace nrtools
