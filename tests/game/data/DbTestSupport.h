#pragma once
// A disc root holding a game database image written by the tools' writer, and a game database
// made from it; everything is put back after each test.
#include "formats/GameDbImageWriter.h"
#include "game/core/file/bFile.h"
#include "game/data/db/MemoryFileVfs.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbtest {

// The disc image's own marker row and a primed integer and float key with their disc values.
constexpr uint32_t kDiscMarkerKey = 0x51515151u;
constexpr int kDiscMarkerValue = 777;
constexpr uint32_t kPrimedIntKey = 2728770581u;
constexpr int kPrimedIntValue = 11;
constexpr uint32_t kPrimedFloatKey = 3352491067u;
constexpr double kPrimedFloatValue = 0.25;

inline const uint8_t kTestIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The writer with the rows every test's disc image holds.
inline void AddDiscRows(nrtools::GameDbImageWriter& writer)
{
    writer.UserInt(kDiscMarkerKey, kDiscMarkerValue)
        .UserInt(kPrimedIntKey, kPrimedIntValue)
        .UserReal(kPrimedFloatKey, kPrimedFloatValue);
}

inline std::vector<uint8_t> DiscImage()
{
    nrtools::GameDbImageWriter writer;
    AddDiscRows(writer);
    return writer.Image(kTestIv);
}

class GameDbFixture : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        DestroySQLDatabase();
        MemoryFileVfs::ClearSlots();
        SQLDatabase::ResetIvMask();
        SQLDatabase::SetDiscImagePath(nullptr);
        SetSQLVersionHook(nullptr);
    }
    void TearDown() override
    {
        DestroySQLDatabase();
        MemoryFileVfs::ClearSlots();
        SQLDatabase::ResetIvMask();
        SetSQLVersionHook(nullptr);
        SqlQuery::integerCache.clear();
        SqlQuery::floatCache.clear();
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    void WriteDisc(const std::vector<uint8_t>& image)
    {
        bFlushHandleCache();
        Write("GLOBAL/SKDGD.BIN", image);
    }
    // The disc image of DiscImage() and the database made from it.
    SQLDatabase* Boot()
    {
        WriteDisc(DiscImage());
        return CreateSQLDatabase();
    }
    // A UserData value read straight from the table (-1 when there is no row).
    static int64_t RowValue(uint32_t key)
    {
        SqlQuery query(61, SQLDatabase::Get() ? SQLDatabase::Get()->GetConnection() : nullptr, key);
        return query.Step() == 100 ? query.GetInt(0) : -1;
    }
};

} // namespace dbtest
