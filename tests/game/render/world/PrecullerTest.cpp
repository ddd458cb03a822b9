/*
 * Feeds precull scripts to the bitmap behind PrecullerBooBooCells and checks which 32-unit cells
 * end up marked. Script text is either passed straight to ReadPrecullerScriptText or stored in an
 * in-memory file map that LoadPrecullerScript reaches through the CommandScript file reader.
 * Bitmap, current track region and file reader are shared by the whole process, so the fixture
 * sets and clears them around each test. A region has to be current before a script is read, since
 * commands for another region leave no mark.
 */
#include "game/render/world/Preculler.h"

#include "formats/WorldZoneWriter.h"
#include "game/core/commandscript/CommandScript.h"
#include "game/render/world/TrackRegion.h"
#include "game/render/world/VisibleSectionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

std::map<std::string, std::string>& PrecullerFiles()
{
    static std::map<std::string, std::string> files;
    return files;
}

bool PrecullerReadFile(const char* name, std::string& contents)
{
    // A name that is not in the map counts as a missing file, which is how a test gets the load
    // without a script.
    auto it = PrecullerFiles().find(name);
    if (it == PrecullerFiles().end())
        return false;
    contents = it->second;
    return true;
}

class PrecullerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nrtools::ChunkWriter w;
        nrtools::WriteTrackRegions(w, {{"City", 3}, {"Canyon", 5}});
        mRegions = std::make_unique<VisSecLoadedStream>(w.Take());
        // Region 3 is City, so City commands apply in these tests and Canyon ones are ignored.
        SetCurrentTrackRegion(FindRegion(3));
        PrecullerBooBooCells().Clear();
    }
    void TearDown() override
    {
        // The current region came from the loaded stream, so it is dropped before that stream is
        // released.
        SetCurrentTrackRegion(nullptr);
        mRegions.reset();
        CommandScript::SetFileReader(nullptr);
        PrecullerFiles().clear();
        PrecullerBooBooCells().Clear();
    }
    std::unique_ptr<VisSecLoadedStream> mRegions;
};

TEST_F(PrecullerTest, CellBitsFollowBothFormulas)
{
    // The points sit on cell and byte edges: x 255 is column 7 (bit 7 of its byte), x 256 is
    // column 8 (bit 0 of the next). The negative pair (-1, -1) wraps to row 127, column 127, which
    // is byte 2047, bit 7.
    const float points[][2] = {{0, 0}, {31.9f, 0}, {32, 0}, {255, 40}, {256, 4095}, {-1, -1}, {-33, 100}, {1e12f, 5}};
    for (const auto& p : points) {
        int byte = 0, bit = 0;
        PrecullerCells::CellOf(p[0], p[1], &byte, &bit);
        // 1e12 does not fit an int and converting it would be undefined, so the expected column
        // for such a value is taken as 0.
        const int ix = std::fabs(p[0]) < 2e9f ? int(p[0]) : 0, iy = int(p[1]);
        const int row = (iy >> 5) & 127, column = (ix >> 5) & 127;
        EXPECT_EQ(byte, row * 16 + (column >> 3)) << p[0] << "," << p[1];
        EXPECT_EQ(bit, column & 7) << p[0] << "," << p[1];
        EXPECT_GE(byte, 0);
        EXPECT_LT(byte, PrecullerCells::kBytes);
    }
}

TEST_F(PrecullerTest, PointsFourThousandNinetySixApartMarkTheSameCell)
{
    std::vector<nrtools::PrecullerBooBooDesc> commands{{"city", "set", 100, 200, 0}};
    ReadPrecullerScriptText("boo", nrtools::PrecullerScriptText(commands).c_str(), true);
    PrecullerCells& cells = PrecullerBooBooCells();
    EXPECT_EQ(cells.MarkedCount(), 1);
    EXPECT_TRUE(cells.IsMarked(100, 200));
    // 128 cells of 32 units span 4096, so the grid repeats: x 4196 gives 131 & 127 = 3, the same
    // column as 100 >> 5.
    EXPECT_TRUE(cells.IsMarked(100 + 4096, 200 - 4096));
    EXPECT_TRUE(cells.IsMarked(96, 192));
    EXPECT_FALSE(cells.IsMarked(100 + 32, 200));
}

TEST_F(PrecullerTest, SetThenClearAndOtherRegionsAndOtherWords)
{
    std::vector<nrtools::PrecullerBooBooDesc> commands{
        {"City", "SET", 10, 10, 0},   {"City", "CLR", 20, 20, 0}, // the same cell: cleared again
        {"Canyon", "SET", 500, 500, 0}, {"City", "FLIP", 900, 900, 0}, {"City", "SET", 700, 64, 0}};
    ReadPrecullerScriptText("boo", nrtools::PrecullerScriptText(commands).c_str(), true);
    PrecullerCells& cells = PrecullerBooBooCells();
    EXPECT_FALSE(cells.IsMarked(10, 10));
    EXPECT_FALSE(cells.IsMarked(500, 500));
    EXPECT_FALSE(cells.IsMarked(900, 900));
    EXPECT_TRUE(cells.IsMarked(700, 64));
    EXPECT_EQ(cells.MarkedCount(), 1);
    // Reading again without clearing keeps the bits.
    ReadPrecullerScriptText("boo", "BOOBOO: City 0 SET 0 3000 3000 0\n", false);
    EXPECT_EQ(cells.MarkedCount(), 2);
}

TEST_F(PrecullerTest, TheRegionStageReadsTheScriptFile)
{
    CommandScript::SetFileReader(&PrecullerReadFile);
    // Marks cell (0, 0) beforehand, so a count of 0 after the load proves that clearing does not
    // depend on finding the file.
    PrecullerBooBooCells().Set(1, 1, true);
    LoadPrecullerScript(); // missing: the bitmap is left cleared
    EXPECT_EQ(PrecullerBooBooCells().MarkedCount(), 0);
    PrecullerFiles()[kPrecullerScriptFile] = nrtools::PrecullerScriptText({{"City", "SET", 40, 40, 0}}) +
                                             "BOOBOO: City 0 SET\n"; // too few arguments
    LoadPrecullerScript();
    EXPECT_TRUE(PrecullerBooBooCells().IsMarked(40, 40));
    EXPECT_EQ(PrecullerBooBooCells().MarkedCount(), 2); // the short command sets the cell of (0, 0)
    EXPECT_TRUE(PrecullerBooBooCells().IsMarked(0, 0));
}

} // namespace
