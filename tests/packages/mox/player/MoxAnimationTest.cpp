/*
 * Checks that a stored movie image is turned into a model in place, and that undoing this gives
 * back the exact bytes. A test describes a movie, has it written as image and constant bytes,
 * calls FixUp, looks at the model as dumped text or through its fields, and ends with UndoFixUp.
 * Host functions log their loads and frees in HostResources, and a RecordingPreparer notes the
 * action streams, so order and balance can be compared too. The refusal tests damage one field at
 * a time and expect a null result, a reason code and no image or geometry left alive.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"
#include "packages/mox/player/RecordingPreparer.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxRenderable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Host sounds and geometry with visible handles: every load and free is recorded.
struct HostResources {
    static inline std::vector<std::string> log;
    // The handles keep counting up from test to test, as Install does not reset them. Checks of
    // the free calls therefore compare only the start of the line, not the number.
    static inline uintptr_t next = 0x1000;
    static void Install()
    {
        log.clear();
        gMoxFuncs.pfnLoadSound = [](uintptr_t host, int32_t i, const char* name) -> void* {
            // The name is null for a sound that is not exported, and appending a null char pointer
            // to a string is undefined, hence the "(none)".
            log.push_back("LoadSound " + std::to_string(host) + " " + std::to_string(i) + " " + (name ? name : "(none)"));
            return reinterpret_cast<void*>(next += 16);
        };
        gMoxFuncs.pfnFreeSound = [](void* s) { log.push_back("FreeSound " + std::to_string(reinterpret_cast<uintptr_t>(s))); };
        gMoxFuncs.pfnLoadRenderingUnit = [](uintptr_t host, int32_t i) -> void* {
            log.push_back("LoadRenderingUnit " + std::to_string(host) + " " + std::to_string(i));
            return reinterpret_cast<void*>(next += 16);
        };
        gMoxFuncs.pfnFreeRenderingUnit = [](void* u) {
            log.push_back("FreeRenderingUnit " + std::to_string(reinterpret_cast<uintptr_t>(u)));
        };
        gMoxFuncs.pfnBindTexture = [](uintptr_t host, int32_t i, void*) {
            log.push_back("BindTexture " + std::to_string(host) + " " + std::to_string(i));
        };
    }
};

class MoxImageTest : public ::testing::Test {
protected:
    MoxImageTest() : memory(host) { HostResources::Install(); }
    ~MoxImageTest() override { host.TakeDebugLines(); }

    // The bytes of m are changed in place although m is const here. The image must therefore
    // outlive the animation, and it cannot be fixed up again before UndoFixUp has run.
    MoxAnimation* FixUp(const nrtools::MovieImage& m, uintptr_t hostData = 77, MoxFixUpResult* result = nullptr)
    {
        return MoxAnimation::FixUp(m.image.data(), m.image.size(), m.constants.data(), m.constants.size(), hostData,
                                   nullptr, result);
    }
    // Fixes up a copy of the image, expects a refusal and no host resource left behind.
    MoxFixUpResult Refused(std::vector<uint8_t> image, const std::vector<uint8_t>& constants)
    {
        // Starts as success on purpose: a refusal that forgets to give its reason then returns
        // kMoxFixUpOk, and the caller's comparison fails.
        MoxFixUpResult result = kMoxFixUpOk;
        MoxAnimation* a = MoxAnimation::FixUp(image.data(), image.size(), constants.data(), constants.size(), 1,
                                              nullptr, &result);
        EXPECT_EQ(a, nullptr);
        // Reached only when an image was accepted against expectation. Undoing it keeps that one
        // failure from upsetting the live counts below and in later tests.
        if (a)
            MoxAnimation::UndoFixUp(a);
        EXPECT_EQ(MoxGetLiveImageCount(), 0);
        EXPECT_EQ(MoxRenderableGeometry::GetLiveCount(), 0);
        return result;
    }

    // The host is declared before the memory scope that uses it, so it is built first and
    // destroyed last.
    RecordingHost host;
    MoxMemoryScope memory;
};

// Writes the low byte first whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
// There is no range check, so at + 3 must lie inside b.
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

TEST_F(MoxImageTest, FixUpUndoFixUpGivesTheSameModelAndTheStoredBytes)
{
    RecordingPreparer preparer;
    const nrtools::MovieImage m = nrtools::WriteMovieImage(EveryKindMovie());
    // Copied before the fix-up, which works on m's own bytes; afterwards there would be nothing
    // left to compare with.
    const std::vector<uint8_t> stored = m.image;
    const std::vector<uint8_t> storedConstants = m.constants;

    MoxAnimation* a = FixUp(m);
    ASSERT_NE(a, nullptr);
    // Comparing the dump with that of a second fix-up shows that the undo left nothing behind that
    // changes the model.
    const std::string first = DumpModel(*a);
    // Streams were prepared in the writer's order, each from the running constant index.
    std::vector<RecordingPreparer::Entry> expected;
    for (const auto& s : m.streams)
        expected.push_back({s.offset, int32_t(s.firstConstant), s.constantCount});
    EXPECT_EQ(preparer.prepared, expected);
    EXPECT_EQ(preparer.outOfSequence, 0);
    EXPECT_EQ(preparer.texts, (std::vector<std::string>{"hello", "over"}));
    EXPECT_EQ(preparer.kinds, (std::vector<uint32_t>{1, 6, 7, 5, 4, 8, 1, 3}));

    MoxAnimation::UndoFixUp(a);
    EXPECT_EQ(m.image, stored);
    EXPECT_EQ(m.constants, storedConstants);
    // The undo restored the streams in the same order, walking the index the same way.
    EXPECT_EQ(preparer.restored, expected);
    EXPECT_EQ(MoxGetLiveImageCount(), 0);
    EXPECT_EQ(MoxRenderableGeometry::GetLiveCount(), 0);

    // Without this the list would hold the streams of both passes, and the comparison after the
    // second fix-up would fail.
    preparer.prepared.clear();
    a = FixUp(m);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(DumpModel(*a), first);
    EXPECT_EQ(preparer.prepared, expected);
    MoxAnimation::UndoFixUp(a);
    EXPECT_EQ(m.image, stored);
}

TEST_F(MoxImageTest, ModelHoldsEveryCharacterAndControl)
{
    RecordingPreparer preparer;
    const nrtools::MovieImage m = nrtools::WriteMovieImage(EveryKindMovie());
    MoxAnimation* a = FixUp(m);
    ASSERT_NE(a, nullptr);
    const std::string dump = DumpModel(*a);
    // Labels in frames 0 and 3 give 0 and 3; the sprite's label in its frame 1 gives 1.
    EXPECT_NE(dump.find("[2 'start'=0]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[2 'later'=3]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[2 'spin'=1]"), std::string::npos) << dump;
    // Offset-0 fields are null: the sprite's inner placement has no name and no clip list.
    EXPECT_NE(dump.find("place flags=2 depth=2 id=1 name=(none) list=0/0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("place flags=162 depth=1 id=5 name=clip list=1/2 ev=1/0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("sprite=5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("word=3368601"), std::string::npos) << dump;
    // The shape's bitmap ID marks its textures pending (bit 15); the placeholder became the movie.
    EXPECT_NE(dump.find("slot 1: type=1 flags=32775 ref=0 parent=movie unit=yes"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=hi var=v"), std::string::npos) << dump;
    EXPECT_NE(dump.find("align=2"), std::string::npos) << dump;
    // Before import resolution references are still IDs.
    EXPECT_NE(dump.find("glyphs=1>null,10>null,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("slot 9: empty"), std::string::npos) << dump;
    EXPECT_NE(dump.find("import lib/Thing -> 9 nofile"), std::string::npos) << dump;
    EXPECT_NE(dump.find("glyphs=2:200"), std::string::npos) << dump;

    // The sound takes the later of its two export names; the host data goes with every request.
    EXPECT_EQ(HostResources::log,
              (std::vector<std::string>{"LoadRenderingUnit 77 1", "LoadSound 77 6 snd2"}));
    HostResources::log.clear();

    // Import resolution without the imported file leaves the slot empty and binds own references.
    a->ResolveImports(77);
    const std::string resolved = DumpModel(*a);
    // Each entry is the stored ID and what it is bound to. Before this step the same two entries
    // read 1>null and 10>null.
    EXPECT_NE(resolved.find("glyphs=1>1,10>10,"), std::string::npos) << resolved;
    // Slot 9 is the import from lib, for which no file was given, so the reference to it stays
    // null while the one to slot 1 is bound.
    EXPECT_NE(resolved.find("records=1>1,9>null,"), std::string::npos) << resolved;
    EXPECT_NE(resolved.find("sounds=1:6"), std::string::npos) << resolved;
    EXPECT_NE(resolved.find("morph=1,1"), std::string::npos) << resolved;
    // The bitmap in slot 7 is bound to its texture here and not by FixUp, whose log had just the
    // geometry and the sound.
    EXPECT_EQ(HostResources::log, (std::vector<std::string>{"BindTexture 77 7"}));
    HostResources::log.clear();

    MoxAnimation::UndoFixUp(a);
    // One free for each of the two loads; the texture binding has no counterpart here.
    ASSERT_EQ(HostResources::log.size(), 2u);
    EXPECT_EQ(HostResources::log[0].rfind("FreeRenderingUnit", 0), 0u);
    EXPECT_EQ(HostResources::log[1].rfind("FreeSound", 0), 0u);
}

TEST_F(MoxImageTest, UnexportedSoundHasNoName)
{
    MovieDescription d;
    // Slot 0 belongs to the movie itself, so the first character a test can define is slot 1. Type
    // 6 is a sound.
    d.characters.resize(2);
    d.characters[1].type = 6;
    const auto m = nrtools::WriteMovieImage(d);
    MoxAnimation* a = FixUp(m, 5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(HostResources::log, (std::vector<std::string>{"LoadSound 5 1 (none)"}));
    MoxAnimation::UndoFixUp(a);
}

TEST_F(MoxImageTest, HeaderGivesScriptVersionAndPointerSizeCheck)
{
    struct Case {
        char version;
        char pointer;
        int32_t scriptVersion;
        bool accepted;
    };
    const Case cases[] = {
        {0, '4', 6, true},   // no ':' at byte 10: version 6
        {'7', '4', 7, true}, // ":7"
        {'5', 0, 5, true},   // no ':' at byte 12 passes the pointer-size check
        {'7', '8', 7, false},
    };
    for (const Case& c : cases) {
        MovieDescription d;
        d.scriptVersion = c.version;
        d.pointerSize = c.pointer;
        const auto m = nrtools::WriteMovieImage(d);
        // The version is read from the raw bytes before any fix-up, so it is also right for the
        // image that is refused afterwards.
        EXPECT_EQ(MoxAnimation::GetScriptVersion(m.image.data(), m.image.size()), c.scriptVersion);
        MoxFixUpResult result = kMoxFixUpOk;
        MoxAnimation* a = FixUp(m, 1, &result);
        EXPECT_EQ(a != nullptr, c.accepted);
        if (a) {
            // The loaded animation must give the same version as the raw bytes did.
            EXPECT_EQ(a->GetScriptVersion(), c.scriptVersion);
            MoxAnimation::UndoFixUp(a);
        } else {
            EXPECT_EQ(result, kMoxFixUpWrongPointerSize);
            EXPECT_EQ(host.TakeAsserts(),
                      (std::vector<std::string>{"CheckCorrectPtrSize(pMoxData) && \"THIS FILE IS NOT BUILT WITH CORRECT "
                                                "POINTER SIZE, PLEASE REBUILD THIS FILE USING THE --ptrsize OPTION IN MOVK\""}));
            auto lines = host.TakeDebugLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "FILE[.swf] IS NOT BUILT WITH CORRECT POINTER SIZE, PLEASE REBUILD THIS FILE USING "
                                    "--ptrsize=4 IN MOVK\n");
        }
    }
}

TEST_F(MoxImageTest, RefusesImagesNotInTheOffsetForm)
{
    MovieDescription d;
    d.decoupled = false;
    const auto m = nrtools::WriteMovieImage(d);
    // The image is sound apart from the decoupled flag, so this reason code comes from that flag
    // alone.
    EXPECT_EQ(Refused(m.image, m.constants), kMoxFixUpNotDecoupled);
    EXPECT_EQ(host.TakeAsserts().size(), 1u);
    auto lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("IS NOT BUILT FOR DECOUPLING"), std::string::npos);
}

TEST_F(MoxImageTest, RefusesASecondFixUpOfTheSameBytesAndATableBeyond64KiB)
{
    const auto m = nrtools::WriteMovieImage(EveryKindMovie());
    MoxAnimation* a = FixUp(m);
    ASSERT_NE(a, nullptr);
    MoxFixUpResult result = kMoxFixUpOk;
    // After the first fix-up the table field holds an address instead of an offset. A value of
    // 65536 or more is what the check takes as the sign of that.
    EXPECT_EQ(FixUp(m, 1, &result), nullptr);
    EXPECT_EQ(result, kMoxFixUpAlreadyFixedUp);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"(uintptr_t)apCharacters < 65536 && \"file already fixed up!!\""}));
    // The refused second call must leave the first animation alive and usable.
    EXPECT_EQ(MoxGetLiveImageCount(), 1);
    MoxAnimation::UndoFixUp(a);

    // A character table starting at 64 KiB reads like an image fixed up in place.
    MovieDescription big;
    big.characters.resize(2);
    big.characters[1].type = 6;
    auto image = nrtools::WriteMovieImage(big);
    // The new offset is the old size plus 65536, so it reaches the limit however small the image
    // is.
    const uint32_t table = uint32_t(image.image.size()) + 65536;
    // Eight bytes make room for two 4-byte entries; the padding before them is zero.
    image.image.resize(table + 8, 0);
    Put32(image.image, table, image.movieOffset);
    Put32(image.image, table + 4, image.characterOffsets[1]);
    // The field at 0x20 of the movie holds the offset of the character table. Both entries are the
    // writer's own offsets, so the place of the table is the only unusual thing about this image.
    Put32(image.image, image.movieOffset + 0x20, table);
    EXPECT_EQ(Refused(image.image, image.constants), kMoxFixUpAlreadyFixedUp);
    host.TakeAsserts();
}

TEST_F(MoxImageTest, RefusesZeroMillisecondsPerFrame)
{
    MovieDescription d;
    d.msPerFrame = 0;
    const auto m = nrtools::WriteMovieImage(d);
    EXPECT_EQ(Refused(m.image, m.constants), kMoxFixUpBadImage);
    auto lines = host.TakeDebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("0 ms per frame"), std::string::npos);
}

TEST_F(MoxImageTest, RefusesOffsetsCountsAndIdsOutsideTheImage)
{
    const auto m = nrtools::WriteMovieImage(EveryKindMovie());
    const uint32_t size = uint32_t(m.image.size());
    const uint32_t movie = m.movieOffset;
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Each case overwrites one 32-bit field. The values are chosen near the edges: a table at size
    // - 4 starts inside the image but has room for a single entry, an array at size starts exactly
    // at its end, and huge counts would overflow a careless multiplication by the item size.
    const Case cases[] = {
        {"character count", movie + 0x1c, 0x40000000},
        {"character table", movie + 0x20, size - 4},
        {"frame count", movie + 0x10, 0x10000000},
        {"frame array", movie + 0x14, size},
        {"import count", movie + 0x30, 1000},
        {"export array", movie + 0x3c, size - 4},
        {"font glyph ID", m.characterOffsets[3] + 0x18, 0}, // patched below to the glyph array
        {"font glyph count", m.characterOffsets[3] + 0x14, 0x7FFFFFFF},
        {"button record count", m.characterOffsets[4] + 0x34, 0x01000000},
        {"button sounds", m.characterOffsets[4] + 0x44, size - 8},
        {"morph end", m.characterOffsets[8] + 0x14, 12},
        {"morph start", m.characterOffsets[8] + 0x10, 0xFFFFFFFF},
        {"static text records", m.characterOffsets[10] + 0x3c, size - 20},
        {"dynamic text name", m.characterOffsets[2] + 0x40, size + 100},
        {"slot 1 placeholder", m.characterOffsets[1] + 4, 0x12345678},
        {"movie elsewhere", m.tableOffset + 8, movie},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, which would otherwise point at the same line for
        // every case.
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = m.image;
        // The ID is not in the font but in the array the font points to. The field is therefore
        // read first, as the offset of the glyphs, and the first glyph's ID is overwritten there.
        if (std::string(c.what) == "font glyph ID") {
            uint32_t glyphs;
            std::memcpy(&glyphs, image.data() + c.at, 4);
            Put32(image, glyphs, 12); // one beyond the table
        } else {
            Put32(image, c.at, c.value);
        }
        // Any reason will do here, since the cases are caught by different checks.
        EXPECT_NE(Refused(image, m.constants), kMoxFixUpOk);
        host.TakeAsserts();
    }
    // Stored images carry no init-action or export marks: negative IDs are refused (the lowest
    // one could not even be negated back).
    for (int32_t id : {-1, INT32_MIN}) {
        // Built afresh for each ID, so nothing of the previous round is left in the description.
        MovieDescription d;
        d.characters.resize(2);
        d.characters[1].type = 5;
        d.timeline.frames.resize(1);
        d.timeline.frames[0].controls.push_back(MovieControl::DoInitAction(id, Stream({})));
        const auto marked = nrtools::WriteMovieImage(d);
        EXPECT_EQ(Refused(marked.image, marked.constants), kMoxFixUpBadImage);
        // Removes the frame with the bad control, so that the export is the only thing wrong with
        // the second image.
        d.timeline.frames.clear();
        d.exports.push_back({"a", id});
        const auto exported = nrtools::WriteMovieImage(d);
        EXPECT_EQ(Refused(exported.image, exported.constants), kMoxFixUpBadImage);
    }
    // A text running into the end of the image without its NUL.
    std::vector<uint8_t> image = m.image;
    // The added byte becomes the last one and the text field is pointed at it, so the text starts
    // inside the image but has no end there.
    image.push_back('x');
    Put32(image, m.characterOffsets[2] + 0x3c, uint32_t(image.size() - 1));
    EXPECT_EQ(Refused(image, m.constants), kMoxFixUpBadImage);
    // Constant files: too short, items beyond the file, the movie character elsewhere.
    std::vector<uint8_t> constants = m.constants;
    // 0x1c bytes end just before the field that the next case overwrites.
    EXPECT_EQ(Refused(m.image, std::vector<uint8_t>(constants.begin(), constants.begin() + 0x1c)),
              kMoxFixUpBadConstantFile);
    Put32(constants, 0x1c, uint32_t(constants.size() + 8));
    EXPECT_EQ(Refused(m.image, constants), kMoxFixUpBadConstantFile);
    // Starts again from the stored constants, so that just one field is wrong at a time.
    constants = m.constants;
    Put32(constants, 0x14, m.characterOffsets[1]);
    EXPECT_EQ(Refused(m.image, constants), kMoxFixUpBadImage);
    host.TakeAsserts();
}

TEST_F(MoxImageTest, AStreamTheInterpreterRefusesRefusesTheMovieAndReleasesWhatWasTaken)
{
    RecordingPreparer preparer;
    preparer.refuseAt = 5; // after the main timeline's streams and into the button's
    const auto m = nrtools::WriteMovieImage(EveryKindMovie());
    EXPECT_EQ(Refused(m.image, m.constants), kMoxFixUpBadStream);
    // Every stream prepared before the refusal was restored; the geometry went back to the host.
    EXPECT_EQ(preparer.restored.size(), preparer.prepared.size());
    // The log holds the load of the shape's geometry and its free. The button is slot 4 and the
    // sound slot 6, so the refusal came before the host was asked for the sound.
    ASSERT_EQ(HostResources::log.size(), 2u);
    EXPECT_EQ(HostResources::log[1].rfind("FreeRenderingUnit", 0), 0u);
}

TEST_F(MoxImageTest, RandomDamageNeverReadsOutsideTheImage)
{
    RecordingPreparer preparer;
    const auto m = nrtools::WriteMovieImage(EveryKindMovie());
    // The seed is fixed and the standard defines this generator's output, so a failing round fails
    // again in the next run.
    std::mt19937 random(63);
    int accepted = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> image = m.image;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Picks a 4-byte aligned offset of a whole word. For an image of 1000 bytes the last
            // one is 996, so Put32 stays inside.
            const uint32_t word = uint32_t(random() % (image.size() / 4)) * 4;
            const uint32_t kind = random() % 3;
            // Three kinds of damage: any 32-bit number, an offset inside the image or up to 63
            // bytes past its end, and a small number from 0 to 15 that can pass for an ID or a
            // count.
            const uint32_t value = kind == 0 ? uint32_t(random()) : kind == 1 ? uint32_t(random() % (image.size() + 64))
                                                                              : uint32_t(random() % 16);
            // The first 16 bytes hold the version and pointer-size marks at bytes 10 and 12.
            // Damage there would mostly be refused at once and never reach the checks behind them,
            // so such a change is skipped.
            if (word >= 16)
                Put32(image, word, value);
        }
        // A copy exactly as large as the image, so the sanitizer sees any read past it.
        std::vector<uint8_t> exact(image);
        exact.shrink_to_fit();
        MoxAnimation* a = MoxAnimation::FixUp(exact.data(), exact.size(), m.constants.data(), m.constants.size(), 1,
                                              nullptr, nullptr);
        // An image that is still accepted must also get through import resolution and the undo,
        // since both walk the damaged data again.
        if (a) {
            ++accepted;
            a->ResolveImports(1);
            MoxAnimation::UndoFixUp(a);
        }
        host.TakeAsserts();
        // ASSERT stops at the first round that leaves something alive; otherwise each later round
        // would report the same leak.
        ASSERT_EQ(MoxGetLiveImageCount(), 0);
        ASSERT_EQ(MoxRenderableGeometry::GetLiveCount(), 0);
    }
    // If every round were refused, resolution and undo would never have been tried on damaged
    // data.
    EXPECT_GT(accepted, 0);
}

TEST_F(MoxImageTest, InitActionMarksAreAllClearedForTheNextInstance)
{
    MovieDescription d;
    d.characters.resize(3);
    d.characters[1].type = 5;
    d.characters[2].type = 5;
    d.timeline.frames.resize(1);
    d.timeline.frames[0].controls.push_back(MovieControl::DoInitAction(1, Stream({})));
    d.timeline.frames[0].controls.push_back(MovieControl::DoInitAction(2, Stream({})));
    d.exports.push_back({"__Packages.a", 1});
    const auto m = nrtools::WriteMovieImage(d);
    MoxAnimation* a = FixUp(m);
    ASSERT_NE(a, nullptr);
    MoxControl* controls = a->movie.pFrames[0].pControls;
    // A mark is the ID negated, set by hand here. Two controls in one frame and an export are
    // marked, so stopping after the first one found would show.
    controls[0].nSpriteID = -1;
    controls[1].nSpriteID = -2;
    a->aExports[0].nID = -1;
    // FixUp refuses negative IDs in stored images, so a mark left in the bytes would make the next
    // load of them fail.
    a->RestoreInitActionMarks();
    EXPECT_EQ(controls[0].nSpriteID, 1);
    EXPECT_EQ(controls[1].nSpriteID, 2);
    EXPECT_EQ(a->aExports[0].nID, 1);
    MoxAnimation::UndoFixUp(a);
}

TEST_F(MoxImageTest, CharacterUseCountSaturatesAndNeverWraps)
{
    MovieDescription d;
    d.characters.resize(2);
    d.characters[1].type = 12;
    const auto m = nrtools::WriteMovieImage(d);
    MoxAnimation* a = FixUp(m);
    ASSERT_NE(a, nullptr);
    MoxCharacter* c = a->GetCharacter(1);
    // Without this flag AddRef would look for the character's file, as the shape at the end of
    // this test shows, and add an assertion of its own.
    c->m_nFlags |= MoxCharacter::kMadeAtRunTime; // no file needed
    // 0xFFFF is the highest count. One more reference leaves it at 65535 and asserts; wrapping to
    // 0 would make a character in heavy use look unused.
    c->m_nRef = 0xFFFF;
    c->AddRef();
    EXPECT_EQ(c->m_nRef, 0xFFFF);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"false && \"MOX_RENDER_MAX_REFCOUNT hit for pCharacter\""}));
    // The same at the lower end: a release at 0 asserts and stays at 0 instead of going round to
    // 65535.
    c->m_nRef = 0;
    c->Release();
    EXPECT_EQ(c->m_nRef, 0);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"m_shapeData.m_nRef > 0 && \"pCharacter ref count hitting negative values\""}));
    // A shape always needs its file.
    MoxCharacter shape{};
    shape.eType = MoxCharacterType_Shape;
    shape.AddRef();
    // The assertion only reports the absent file; the reference is still counted.
    EXPECT_EQ(shape.m_nRef, 1);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"this->m_pAnimFile.pData != NULL && \"pData should not be NULL!\""}));
    MoxAnimation::UndoFixUp(a);
}

TEST(MoxImageTexture, UndoQueuesEveryLoadedTextureOnceEvenBeyond1024)
{
    // This test stands outside the fixture because it starts the allocator and the whole runtime
    // itself. Host, allocator and runtime come up in this order and go down in the reverse one.
    RecordingHost host;
    MoxInitAllocator(1 << 20, 1 << 20, 1 << 20, 1 << 20);
    // The render side's texture queue starts with room for 1,024 textures.
    MoxStartup(nullptr, false);
    static std::vector<uintptr_t> freed;
    // The list is static so that the capture-free lambda can reach it, and so it must be emptied
    // in case the test is run again in the same process.
    freed.clear();
    gMoxFuncs.pfnFreeTexture = [](void* t) { freed.push_back(reinterpret_cast<uintptr_t>(t)); };
    MovieDescription d;
    // Slot 0 is the movie, which leaves slots 1 to 1025 for bitmaps: one more than the queue has
    // room for at the start, so it has to grow.
    d.characters.resize(1026);
    for (size_t i = 1; i < d.characters.size(); ++i)
        d.characters[i].type = 7;
    const auto m = nrtools::WriteMovieImage(d);
    MoxAnimation* a = MoxAnimation::FixUp(m.image.data(), m.image.size(), m.constants.data(), m.constants.size(), 1,
                                          nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    for (int32_t i = 1; i < 1026; ++i) {
        MoxCharacter* c = a->GetCharacter(i);
        // Made-up handles 16, 32 and so on up to 16400. They are distinct and not null, so each
        // can be recognised when it is freed.
        c->bitmap.zID = reinterpret_cast<void*>(uintptr_t(i) * 16);
        // Sets by hand the flags of a loaded bitmap, as no texture was ever loaded in this test.
        c->m_nFlags |= MoxCharacter::kBitmapLoaded | MoxCharacter::kBitmapBoundElsewhere;
    }
    MoxAnimation::UndoFixUp(a);
    EXPECT_EQ(MoxGetQueuedTextureCount(), 1025);
    EXPECT_TRUE(freed.empty()); // freed at the draw step, not during the unload
    MoxRender(0, 1);
    ASSERT_EQ(freed.size(), 1025u);
    // The queue keeps slot order across its growth: freed[0] is 16 and freed[1024] is 16400.
    for (uintptr_t i = 1; i < 1026; ++i)
        EXPECT_EQ(freed[i - 1], i * 16);
    MoxShutdown();
    MoxShutdownAllocator();
    host.TakeDebugLines();
    // Counted last, because the allocator gives its blocks back to the host only when it is shut
    // down.
    EXPECT_EQ(host.LiveBlocks(), 0u);
}
