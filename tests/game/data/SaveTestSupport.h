/*
 * Builds the game state that save tests work on and gives them short ways to change it and read it
 * back. SetUp boots the database, swaps in a fresh car database and then fetches the save
 * interface; TearDown undoes this largely in reverse, since the globals involved outlive each
 * test. A typical test marks the database and the cars, saves, changes the marks, loads and
 * compares. Derived fixtures should run the base SetUp before their own work and the base TearDown
 * after it.
 */
#pragma once
// What the save tests share: a game database booted from a disc image, a player car database,
// the game-side save interface with its three savables, a recording notifiable, captured traces
// and no blocking frames; everything is put back after each test.
#include "DbTestSupport.h"
#include "formats/SaveImageWriter.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/save/MemcardSavable.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "game/engine/save/SaveDigest.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace savetestdata {

// Nothing in the fixture registers this object with the save code, so constructing it is enough
// for its calls to be counted.
class RecordingNotifiable : public Qv::Memcard::IMemcardNotifiable {
public:
    int beforeSave = 0;
    int afterSave = 0;
    int afterLoad = 0;
    void BeforeSave() override { ++beforeSave; }
    void AfterSave() override { ++afterSave; }
    void AfterLoad() override { ++afterLoad; }
};

inline void SaveDigestOf(const void* data, size_t length, uint8_t digest[16]) { ComputeSaveDigest(data, length, digest); }

// Works on single bytes, so neither alignment nor host byte order matters: 78 56 34 12 gives
// 0x12345678. Each byte is widened first, because shifting a plain int by 24 could reach its sign
// bit.
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The reverse of Le32: 0x1234 is stored as 34 12 00 00.
inline void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

class SaveFixture : public dbtest::GameDbFixture {
protected:
    void SetUp() override
    {
        GameDbFixture::SetUp();
        ResetSaveDigestKey();
        Qv::Memcard::SetBlockingFrameHook(nullptr);
        Qv::Memcard::g_memcardLoadFailed = false;
        // Installed before Boot so that boot messages are captured too. The sink holds a pointer
        // to `traces`, so it must be removed before the fixture dies.
        host::SetDebugOutputSink(
            [](const char* text, void* user) { static_cast<std::string*>(user)->append(text); }, &traces);
        ASSERT_NE(Boot(), nullptr);
        carDb = std::make_unique<FEPlayerCarDB>();
        carDb->Reset();
        previousCarDb = SetPlayerCarDB(carDb.get());
        game = Qv::Memcard::SKDMemcardInterface::Get();
        ASSERT_NE(game, nullptr);
        notifiable = std::make_unique<RecordingNotifiable>();
    }
    void TearDown() override
    {
        notifiable.reset();
        Qv::Memcard::SKDMemcardInterface::Destroy();
        // The global pointer goes back to the earlier database before ours is freed, so it never
        // points to a dead object.
        SetPlayerCarDB(previousCarDb);
        carDb.reset();
        host::SetDebugOutputSink(nullptr, nullptr);
        Qv::Memcard::ResetBlockingFrameHook();
        Qv::Memcard::g_memcardLoadFailed = false;
        ResetSaveDigestKey();
        GameDbFixture::TearDown();
    }

    // Accepts several statements separated by semicolons. An SQL error is recorded as a non-fatal
    // failure with its text and returned as false, so a test that can't go on must assert the
    // result.
    static bool Exec(const char* sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(SQLDatabase::Get()->GetConnection(), sql, nullptr, nullptr, &message);
        if (message != nullptr) {
            ADD_FAILURE() << sql << ": " << message;
            sqlite3_free(message);
        }
        return rc == SQLITE_OK;
    }
    // True means that the statement ran, not that a row was changed.
    static bool SetMarker(int value)
    {
        const std::string sql = "UPDATE UserData SET UDValue=" + std::to_string(value) +
                                " WHERE UDKey=" + std::to_string(dbtest::kDiscMarkerKey);
        return Exec(sql.c_str());
    }
    // A recognisable garage: the totals' first bytes.
    void MarkCarDb(uint8_t value) { std::memset(&carDb->totals, value, 8); }
    // MarkCarDb sets eight bytes and only the first is read back.
    uint8_t CarDbMark() const { return reinterpret_cast<const uint8_t*>(&carDb->totals)[0]; }

    // A full image written by SaveAll, in a buffer of exactly the image's size.
    std::vector<uint8_t> SavedImage(int64_t* rootSize = nullptr)
    {
        // The 0xEE fill makes bytes that SaveAll leaves alone stand out from zeros it wrote.
        std::vector<uint8_t> image(Qv::Memcard::kSaveDataSize, 0xEE);
        const int64_t size = game->SaveGame().Savables().SaveAll(image.data());
        if (rootSize != nullptr)
            *rootSize = size;
        return image;
    }

    std::string traces;
    std::unique_ptr<FEPlayerCarDB> carDb;
    // Not owned; kept only to be put back in TearDown.
    FEPlayerCarDB* previousCarDb = nullptr;
    Qv::Memcard::SKDMemcardInterface* game = nullptr;
    std::unique_ptr<RecordingNotifiable> notifiable;
};

} // namespace savetestdata
