/*
 * Builds named byte inputs by describing movies in memory, writing each with WriteMovieImage and
 * joining its two buffers through Pack. The demo movies come first, then an empty movie, one
 * hand-filled description, and three movies whose single frame runs an assembled script. The
 * scripts go through AssembleActions, while the hand-filled movie uses Listed for streams that
 * just push constants.
 */
#include "formats/mox/MovieFuzzSeeds.h"

#include "demo/DemoMovies.h"
#include "formats/mox/ActionAssembler.h"
#include "formats/mox/MovieImageWriter.h"

namespace nrtools {

namespace {

std::vector<uint8_t> Pack(const MovieImage& m)
{
    // The image starts at 4 plus the constants size, so the first four bytes are enough to split
    // the input again. An empty movie has 32 bytes of constants, so its input begins 20 00 00 00
    // and its image starts at byte 36.
    std::vector<uint8_t> out(4);
    const uint32_t n = uint32_t(m.constants.size());
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(n >> (8 * i));
    out.insert(out.end(), m.constants.begin(), m.constants.end());
    out.insert(out.end(), m.image.begin(), m.image.end());
    return out;
}

// Leaves the assembler callback empty, so the writer falls back to one Push of the constants and
// End, or End alone for an empty list.
MovieStream Listed(std::vector<MovieConstant> k) { return MovieStream{std::move(k), {}}; }

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> MovieImageFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // The demo content's movies, as the program ships them.
    for (const DemoMovie& m : DemoMovies())
        seeds.push_back({"demo_" + m.name, Pack(m.image)});
    MovieDescription empty;
    seeds.push_back({"empty", Pack(WriteMovieImage(empty))});

    MovieDescription m;
    // Indices are character ids. Slot 0 belongs to the movie itself, and slot 9 is left for the
    // import below.
    m.characters.resize(12);
    m.timeline.frames.resize(2);
    // This reference points into frames, so that vector must not be resized while f0 is in use.
    auto& f0 = m.timeline.frames[0].controls;
    f0.push_back(MovieControl::FrameLabel("start"));
    // Constants are numbered in writing order across the whole movie: "a" and 0.0 get 0 and 1, the
    // clip action's 3 gets 2, and the Boolean of character 4 gets 3.
    f0.push_back(MovieControl::DoAction(Listed({MovieConstant::String("a"), MovieConstant::Float(0.0f)})));
    MoviePlace p;
    p.flags = 0xA6;
    p.depth = 1;
    p.characterId = 5;
    p.name = "clip";
    p.clipActions.push_back({0x1, 0, Listed({MovieConstant::Integer(3)})});
    f0.push_back(MovieControl::Place(p));
    f0.push_back(MovieControl::DoInitAction(5, Listed({})));
    m.timeline.frames[1].controls.push_back(MovieControl::Remove(1));
    m.timeline.frames[1].controls.push_back(MovieControl::StartSound(6));
    m.characters[1].type = 1;
    m.characters[1].flags = 7;
    m.characters[2].type = 2;
    m.characters[2].initialText = "hi";
    m.characters[3].type = 3;
    m.characters[3].glyphIds = {1};
    m.characters[4].type = 4;
    m.characters[4].hitVertices = {{0, 0}, {1, 0}, {0, 1}};
    m.characters[4].hitTriangles = {{0, 1, 2}};
    m.characters[4].records.push_back({});
    m.characters[4].records[0].characterId = 1;
    m.characters[4].actions.push_back({1, Listed({MovieConstant::Boolean(true)})});
    m.characters[4].sounds = std::array<uint32_t, 4>{6, 0, 0, 0};
    m.characters[5].type = 5;
    m.characters[5].timeline.frames.resize(1);
    m.characters[5].timeline.frames[0].controls.push_back(MovieControl::FrameLabel("inner"));
    m.characters[6].type = 6;
    m.characters[7].type = 7;
    m.characters[8].type = 8;
    m.characters[8].morphStart = 1;
    m.characters[8].morphEnd = 1;
    m.characters[10].type = 10;
    m.characters[10].textRecords.push_back({});
    m.characters[10].textRecords[0].glyphs = {{0, 100}};
    m.characters[11].type = 12;
    m.imports.push_back({"lib", "Thing", 9});
    m.exports.push_back({"snd", 6});
    seeds.push_back({"every_kind", Pack(WriteMovieImage(m))});

    // A frame script with every operand form of the action streams.
    MovieDescription scripted;
    scripted.timeline.frames.resize(1);
    // No error string is passed, so a text that fails to assemble gives an empty stream and the
    // seed is still added.
    scripted.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(
        "Push \"s\", 1, 2.5, true, undefined, r:1, lookup:0\nConstantPool \"a\"\nPushInt8 -1\nPushInt16 300\n"
        "PushInt32 7\nPushFloat 1.5\nGotoFrame 2\nStoreRegister 1\nPushString \"t\"\nGetURL \"u\", \"v\"\n"
        "If A\nWith A\nPop\nA:\nDefineFunction \"f\", (\"p\"), B\nReturn\nB:\n"
        "DefineFunction2 \"g\", 1, (1:\"q\"), C\nReturn\nC:\nTry 0, \"e\", D, E, F\nPop\nD:\nPop\nE:\nPop\nF:\n"
        "Jump G\nG:\nEnd\n")));
    seeds.push_back({"script", Pack(WriteMovieImage(scripted))});

    // Functions called as functions, methods and constructors, a nested function, call and
    // apply, a loop, and an exception caught and passed through finally.
    MovieDescription calls;
    calls.timeline.frames.resize(1);
    // Arguments are pushed last first, then their count, then the callee. The loop stores add(i,
    // 1) in i, so i goes 0, 1, 2, 3 and Less2 ends it at 3. Later add.call(p, 1, 2) and
    // add.apply(p, [1, 2]) both give 3.
    calls.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(
        "DefineFunction2 \"add\", 257, (3:\"a\", 4:\"b\"), A\nPushRegister 3\nPushRegister 4\nAdd2\nReturn\nA:\n"
        "DefineFunction \"P\", (\"x\"), B\nPush \"this\"\nGetVariable\nPush \"x\", \"x\"\nGetVariable\nSetMember\n"
        "DefineFunction \"\", (), C\nPush \"x\"\nGetVariable\nReturn\nC:\nReturn\nB:\n"
        "Push \"p\", 3, 1, \"P\"\nNewObject\nSetVariable\nPush \"i\", 0\nSetVariable\nL:\nPush \"i\"\nGetVariable\n"
        "Push 3\nLess2\nIfFalse M\nPush \"i\", 1, \"i\"\nGetVariable\nPush 2, \"add\"\nCallFunction\nSetVariable\n"
        "Jump L\nM:\nPush 2, 1, \"p\"\nGetVariable\nPush 3, \"add\"\nGetVariable\nPush \"call\"\nCallMethod\nPop\n"
        "Push 2, 1, 2\nInitArray\nPush \"p\"\nGetVariable\nPush 2, \"add\"\nGetVariable\nPush \"apply\"\nCallMethod\nPop\n"
        "Try 3, \"e\", T, U, V\nPush \"boom\"\nThrow\nT:\nPush \"e\"\nGetVariable\nThrow\nU:\nPush \"f\", 1\nSetVariable\n"
        "V:\nEnd\n")));
    seeds.push_back({"calls", Pack(WriteMovieImage(calls))});

    // Math and Date methods, the global functions, random numbers, the clock and host requests.
    MovieDescription builtins;
    builtins.timeline.frames.resize(1);
    // SetVariable takes the value from the top and the name below it, so StackSwap is needed after
    // "d" is pushed on top of the new Date. The result of escape stays on the stack and becomes
    // the one argument of unescape.
    builtins.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(
        "Push 2.5, 1, \"Math\"\nGetVariable\nPush \"round\"\nCallMethod\nPush 0, \"Math\"\nGetVariable\n"
        "Push \"random\"\nCallMethod\nAdd2\nPush 9, 3, 2009, 3, \"Date\"\nNewObject\nPush \"d\"\nStackSwap\n"
        "SetVariable\nPush 23, 1, \"d\"\nGetVariable\nPush \"setUTCHours\"\nCallMethod\nPop\n"
        "Push 0, \"d\"\nGetVariable\nPush \"toString\"\nCallMethod\nTrace\nPush \"1e\", 1, \"isNaN\"\n"
        "CallFunction\nPush \"a b%\", 1, \"escape\"\nCallFunction\nPush 1, \"unescape\"\nCallFunction\n"
        "Push 10\nRandomNumber\nGetTime\nGetURL \"FSCommand:quit\", \"\"\nPush \"v.txt\", \"/\"\nGetURL2\nEnd\n")));
    seeds.push_back({"builtins", Pack(WriteMovieImage(builtins))});
    return seeds;
}

} // namespace nrtools
