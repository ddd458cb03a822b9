/*
 * Checks how the first draw of a shape loads and binds the textures of its whole movie, which file
 * they are loaded from, and how characters widen a bounding box. Textures replaces the runtime's
 * texture callbacks with loggers, and the fixture installs them once a movie is resolved, so a log
 * holds what a test's own calls caused. A test then calls PrepareDraw or GetBounds on characters
 * of the loaded image and compares the log, the character flags and the recorded asserts. A shape
 * needs a file to load through, either its own or one found through the movie's exports.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/MovieHost.h"

#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxLoad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Textures with visible handles; loads, binds and frees are logged with the host data word.
struct Textures {
    // Static because the callbacks below are plain function pointers and their lambdas can capture
    // nothing.
    static inline std::vector<std::string> log;
    static inline uintptr_t next = 0;
    static void Install()
    {
        log.clear();
        next = 0;
        gMoxFuncs.pfnLoadTexture = [](uintptr_t host, int32_t i) -> void* {
            log.push_back("Load " + std::to_string(host) + " " + std::to_string(i));
            // Counts up before multiplying, so a handle is never null: the first is 16 and is
            // logged as t1, the second is 32 and is logged as t2.
            return reinterpret_cast<void*>(++next * 16);
        };
        gMoxFuncs.pfnBindTexture = [](uintptr_t host, int32_t i, void* t) {
            log.push_back("Bind " + std::to_string(host) + " " + std::to_string(i) + " t" +
                          std::to_string(reinterpret_cast<uintptr_t>(t) / 16));
        };
        gMoxFuncs.pfnFreeTexture = [](void* t) { log.push_back("Free t" + std::to_string(reinterpret_cast<uintptr_t>(t) / 16)); };
    }
};

class MoxCharacterTest : public ::testing::Test {
protected:
    MoxCharacterTest() : memory(host)
    {
        MoxCreateFileList();
        movies.answerAtOnce = true;
    }
    ~MoxCharacterTest() override
    {
        MoxDestroyFileList();
        host.TakeDebugLines();
    }
    // Loads the named movies (and what they import) until resolved; returns a counted file.
    MoxFile* Load(const char* name)
    {
        MoxPreloadFile(name)->Release();
        gpMoxFiles->ProcessFiles();
        MoxFile* f = gpMoxFiles->FindFile(name);
        EXPECT_EQ(f->GetState(), MoxFile::Resolved);
        // Installed after resolving, which also empties the log and restarts the handles at t1.
        Textures::Install();
        return f;
    }
    // The host data word that the callbacks receive for this movie, as text for building expected
    // log lines.
    std::string Host(const char* name) { return std::to_string(movies.HandleOf(name)); }

    RecordingHost host;
    MoxMemoryScope memory;
    MovieHost movies;
};

MovieDescription TwoShapesTwoBitmaps()
{
    MovieDescription d;
    // Slots 1 and 3 are shapes, 2 and 4 are bitmaps; slot 0 stays at its defaults.
    d.characters.resize(5);
    d.characters[1].type = 1;
    d.characters[1].flags = 2; // fills use bitmap 2
    d.characters[2].type = 7;
    d.characters[3].type = 1; // no texture of its own
    d.characters[4].type = 7;
    return d;
}

} // namespace

TEST_F(MoxCharacterTest, FirstDrawLoadsEveryTextureOfTheMovieOnceAndClearsEveryShapesPendingBit)
{
    MovieDescription d = TwoShapesTwoBitmaps();
    d.characters[3].flags = 4;
    movies.Add("m", d);
    MoxFile* f = Load("m");
    MoxAnimation* a = f->GetAnimation();
    MoxCharacter* shape = a->GetCharacter(1);
    MoxCharacter* other = a->GetCharacter(3);
    // Both shapes start with the pending bit, including shape 3, whose flags name bitmap 4.
    EXPECT_TRUE(shape->m_nFlags & MoxCharacter::kShapeTexturesPending);
    EXPECT_TRUE(other->m_nFlags & MoxCharacter::kShapeTexturesPending);
    shape->SetAnimFile(f); // as a movie instance of the file does
    shape->PrepareDraw();
    const std::string h = Host("m");
    // Bitmaps go in id order, and each is bound right after its load. Bitmap 4 is loaded although
    // shape 1 uses bitmap 2, because one draw handles the whole movie.
    EXPECT_EQ(Textures::log, (std::vector<std::string>{"Load " + h + " 2", "Bind " + h + " 2 t1", "Load " + h + " 4",
                                                       "Bind " + h + " 4 t2"}));
    EXPECT_EQ(a->GetCharacter(2)->m_nFlags, MoxCharacter::kBitmapLoaded);
    EXPECT_EQ(a->GetCharacter(4)->m_nFlags, MoxCharacter::kBitmapLoaded);
    EXPECT_FALSE(shape->m_nFlags & MoxCharacter::kShapeTexturesPending);
    EXPECT_FALSE(other->m_nFlags & MoxCharacter::kShapeTexturesPending);
    // Clearing the pending bit must leave the low bits alone: they still say that the fills use
    // bitmap 2.
    EXPECT_EQ(shape->m_nFlags & MoxCharacter::kShapeTextureMask, 2);
    // Later draws of either shape do nothing.
    Textures::log.clear();
    shape->PrepareDraw();
    // This shape was given no file. The call is quiet because its pending bit is already clear and
    // there is nothing left to load.
    other->PrepareDraw();
    EXPECT_TRUE(Textures::log.empty());
    shape->SetAnimFile(nullptr);
    f->Release();
    // Unloading frees each texture once (at once here: the runtime has no render side).
    MoxDestroyFileList();
    EXPECT_EQ(Textures::log, (std::vector<std::string>{"Free t1", "Free t2"}));
    // The fixture's destructor destroys the file list again, so it needs one to exist.
    MoxCreateFileList();
}

TEST_F(MoxCharacterTest, AShapeWithoutAFileLoadsThroughTheFirstExportWithOne)
{
    MovieDescription d = TwoShapesTwoBitmaps();
    d.exports.push_back({"first", 3});  // no file
    d.exports.push_back({"second", 4}); // will have one
    movies.Add("m", d);
    MoxFile* f = Load("m");
    MoxAnimation* a = f->GetAnimation();
    MoxCharacter* shape = a->GetCharacter(1);
    // Gives the file to the character behind the second export. The search must pass over the
    // first export, whose character has no file.
    a->GetCharacter(4)->SetAnimFile(f);
    shape->PrepareDraw();
    const std::string h = Host("m");
    EXPECT_EQ(Textures::log, (std::vector<std::string>{"Load " + h + " 2", "Bind " + h + " 2 t1", "Load " + h + " 4",
                                                       "Bind " + h + " 4 t2"}));
    a->GetCharacter(4)->SetAnimFile(nullptr);
    f->Release();
}

TEST_F(MoxCharacterTest, ABitmapWithNoFileToLoadFromIsReportedAndStaysUnloaded)
{
    movies.Add("m", TwoShapesTwoBitmaps());
    MoxFile* f = Load("m");
    MoxAnimation* a = f->GetAnimation();
    a->GetCharacter(1)->PrepareDraw();
    // With no exports the search ends at once, and it is made for each of the two bitmaps, hence
    // two identical reports.
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"ii != pParentAnim->animation.nExports",
                                                            "ii != pParentAnim->animation.nExports"}));
    EXPECT_TRUE(Textures::log.empty());
    // The loaded flag stays clear, so the bitmap does not pass for one that has a texture.
    EXPECT_EQ(a->GetCharacter(2)->m_nFlags, 0);
    f->Release();
}

TEST_F(MoxCharacterTest, AnImportedBitmapIsLoadedFromItsOwnMovieAndBoundIntoBoth)
{
    MovieDescription lib;
    lib.characters.resize(2);
    lib.characters[1].type = 7;
    lib.exports.push_back({"Tex", 1});
    MovieDescription main;
    main.characters.resize(3);
    main.characters[1].type = 1;
    main.characters[1].flags = 2;
    // Slot 2 of main is filled by lib's export "Tex", so the same bitmap is character 2 in main
    // and character 1 in lib.
    main.imports.push_back({"lib", "Tex", 2});
    movies.Add("lib", lib);
    movies.Add("main", main);
    MoxFile* f = Load("main");
    MoxAnimation* a = f->GetAnimation();
    MoxCharacter* bitmap = a->GetCharacter(2);
    ASSERT_NE(bitmap, nullptr);
    MoxCharacter* shape = a->GetCharacter(1);
    shape->SetAnimFile(f);
    shape->PrepareDraw();
    // One load, made with lib's host word and lib's id 1. The handle is then bound under both
    // numberings, first main's id 2 and then lib's id 1.
    EXPECT_EQ(Textures::log, (std::vector<std::string>{"Load " + Host("lib") + " 1", "Bind " + Host("main") + " 2 t1",
                                                       "Bind " + Host("lib") + " 1 t1"}));
    // The second flag marks a bitmap that was bound into a movie other than its own.
    EXPECT_EQ(bitmap->m_nFlags, MoxCharacter::kBitmapLoaded | MoxCharacter::kBitmapBoundElsewhere);
    shape->SetAnimFile(nullptr);
    f->Release();
    // The texture belongs to lib's bitmap: freed once, when lib goes.
    Textures::log.clear();
    MoxDestroyFileList();
    EXPECT_EQ(Textures::log, (std::vector<std::string>{"Free t1"}));
    MoxCreateFileList();
}

TEST_F(MoxCharacterTest, PrepareDrawIsForShapesOnly)
{
    MovieDescription d;
    d.characters.resize(3);
    d.characters[1].type = 7;
    d.characters[2].type = 11;
    movies.Add("m", d);
    MoxFile* f = Load("m");
    host.TakeAsserts(); // type 11 in an image is reported at fix-up
    // A bitmap is a wrong type here and is reported, while type 11 below is accepted in silence.
    f->GetAnimation()->GetCharacter(1)->PrepareDraw();
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"NOT_REACHED"}));
    f->GetAnimation()->GetCharacter(2)->PrepareDraw();
    EXPECT_TRUE(host.TakeAsserts().empty());
    f->Release();
}

// Shapes and static texts widen the bounds by their rectangle mapped through the matrix; type 11
// adds nothing; any other type is reported and adds nothing.
TEST_F(MoxCharacterTest, BoundsComeFromShapesAndStaticTextsOnly)
{
    MovieDescription d;
    d.characters.resize(5);
    d.characters[1].type = 1;
    d.characters[2].type = 10;
    d.characters[3].type = 11;
    d.characters[4].type = 5;
    movies.Add("m", d);
    MoxFile* f = Load("m");
    // Type 11 is reported when the image is fixed up; taking that now keeps it out of the counts
    // in the loop.
    host.TakeAsserts();
    MoxAnimation* image = f->GetAnimation();
    image->GetCharacter(1)->shape.bounds = MoxBounds{0.0f, 0.0f, 10.0f, 20.0f};
    image->GetCharacter(2)->staticText.bounds = MoxBounds{-4.0f, -2.0f, 4.0f, 2.0f};
    // Rotated a quarter turn clockwise and moved: (x, y) -> (-y + 100, x + 50).
    const MoxMatrix2x3 turn{0.0f, 1.0f, -1.0f, 0.0f, 100.0f, 50.0f};
    struct Case {
        int slot;
        MoxBounds expected;
        bool reported;
    } cases[] = {
        {1, {80.0f, 50.0f, 100.0f, 60.0f}, false},
        {2, {98.0f, 46.0f, 102.0f, 54.0f}, false},
        {3, {1000.0f, 1000.0f, -1000.0f, -1000.0f}, false},
        {4, {1000.0f, 1000.0f, -1000.0f, -1000.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Not reset first: an accumulation start that every corner moves.
        MoxBounds b{1000.0f, 1000.0f, -1000.0f, -1000.0f};
        // For slot 1 the corner (0, 0) goes to (100, 50) and (10, 20) goes to (80, 60), so the box
        // is 80..100 by 50..60. For slot 2, (-4, -2) goes to (102, 46) and (4, 2) to (98, 54).
        image->GetCharacter(c.slot)->GetBounds(b, &turn);
        EXPECT_EQ(b.xMin, c.expected.xMin);
        EXPECT_EQ(b.yMin, c.expected.yMin);
        EXPECT_EQ(b.xMax, c.expected.xMax);
        EXPECT_EQ(b.yMax, c.expected.yMax);
        EXPECT_EQ(host.TakeAsserts().size(), c.reported ? 1u : 0u);
    }
    // An existing box is only widened.
    MoxBounds wide{-500.0f, -500.0f, 500.0f, 500.0f};
    // The mapped shape lies inside this box, so no edge may move.
    image->GetCharacter(1)->GetBounds(wide, &turn);
    EXPECT_EQ(wide.xMin, -500.0f);
    EXPECT_EQ(wide.yMax, 500.0f);
    f->Release();
}
