#pragma once
// Movie image writer: the inverse of the UI movie runtime's image fix-up, for tools, tests and
// the demo content. Writes a compiled movie image (header, character table, every character
// type, timelines with their frame controls, imports, exports) and its constant file, whose
// items follow the order in which the runtime prepares the action streams: the main timeline
// first, then the characters by ID; inside a button its actions in order; inside a timeline
// frame by frame, control by control, and inside a PlaceObject2 its clip actions in order.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nrtools {

// A constant item: kind 1 string (text), 3 undefined, 4 register, 5 boolean, 6 float (value =
// float bits), 7 integer, 8 lookup.
struct MovieConstant {
    uint32_t kind = 3;
    uint32_t value = 0;
    std::string text;

    static MovieConstant String(std::string s) { return {1, 0, std::move(s)}; }
    static MovieConstant Integer(int32_t v) { return {7, uint32_t(v), {}}; }
    static MovieConstant Float(float f);
    static MovieConstant Boolean(bool b) { return {5, b ? 1u : 0u, {}}; }
    static MovieConstant Undefined() { return {3, 0, {}}; }
    static MovieConstant Register(uint32_t r) { return {4, r, {}}; }
    static MovieConstant Lookup(uint32_t i) { return {8, i, {}}; }
};

// An action stream: its constant items and its bytes. `assemble` makes the bytes given the
// index of the stream's first constant item and the offset at which the stream will lie in the
// image (texts and arrays inside the bytes are addressed from the image's start; it is called
// twice and must give the same size both times). Without it the stream is one Push of all its
// constants, then End.
struct MovieStream {
    std::vector<MovieConstant> constants;
    std::function<std::vector<uint8_t>(uint32_t firstConstant, uint32_t streamOffset)> assemble;
};

struct MovieClipAction {
    uint32_t eventFlags = 0;
    uint32_t keyCode = 0;
    MovieStream stream;
};

struct MoviePlace {
    uint32_t flags = 0;
    uint32_t depth = 0;
    int32_t characterId = -1;
    std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
    uint32_t multiplyColour = 0xFFFFFFFFu;
    uint32_t addColour = 0;
    float ratio = 0;
    std::optional<std::string> name;
    // The runtime reads the clip depth whatever the flags say: 0 or more makes the placement a
    // mask over the depths up to it (drawn whole, its visibility not looked at); 0xFFFFFFFF
    // (-1) is an ordinary placement.
    uint32_t clipDepth = 0xFFFFFFFFu;
    bool hasClipActionList = false; // a list (possibly empty) is written
    std::vector<MovieClipAction> clipActions;
};

struct MovieControl {
    uint32_t type = 0;
    MovieStream stream;    // DoAction, DoInitAction
    std::string label;     // FrameLabel
    MoviePlace place;      // PlaceObject2
    uint32_t word = 0;     // RemoveObject2 depth, BackgroundColour colour, StartSound ID
    int32_t spriteId = 0;  // DoInitAction

    static MovieControl DoAction(MovieStream s);
    static MovieControl FrameLabel(std::string label);
    static MovieControl Place(MoviePlace p);
    static MovieControl Remove(uint32_t depth);
    static MovieControl Background(uint32_t colour);
    static MovieControl StartSound(uint32_t soundId);
    static MovieControl StartSoundStream();
    static MovieControl DoInitAction(int32_t spriteId, MovieStream s);
};

struct MovieFrame {
    std::vector<MovieControl> controls;
};

struct MovieTimeline {
    std::vector<MovieFrame> frames;
};

struct MovieButtonRecord {
    uint32_t states = 1;
    uint32_t characterId = 0;
    uint32_t depth = 0;
    std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
    std::array<float, 8> colour{1, 1, 1, 1, 0, 0, 0, 0};
};

struct MovieButtonAction {
    uint32_t condition = 0;
    MovieStream stream;
};

struct MovieStaticTextRecord {
    uint32_t fontId = 0;
    std::array<float, 8> colour{1, 1, 1, 1, 0, 0, 0, 0};
    float x = 0, y = 0, scale = 1;
    std::vector<std::array<int16_t, 2>> glyphs; // glyph index, advance in twentieths
};

// One slot of the character table. Type 0 leaves the slot empty (an import fills it).
struct MovieCharacter {
    uint32_t type = 0;
    uint16_t flags = 0;
    std::array<float, 4> bounds{0, 0, 0, 0};
    // Dynamic text
    int32_t fontId = -1;
    uint32_t align = 0;
    uint32_t colour = 0;
    float height = 12;
    std::optional<std::string> initialText;
    std::optional<std::string> variableName;
    // Font
    std::string fontName;
    std::vector<uint32_t> glyphIds;
    // Button
    std::vector<std::array<float, 2>> hitVertices;
    std::vector<std::array<int16_t, 3>> hitTriangles;
    std::vector<MovieButtonRecord> records;
    std::vector<MovieButtonAction> actions;
    std::optional<std::array<uint32_t, 4>> sounds;
    // Sprite
    MovieTimeline timeline;
    // Morph
    uint32_t morphStart = 0, morphEnd = 0;
    // Static text
    std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
    std::vector<MovieStaticTextRecord> textRecords;
    // Not in the image: what the movie's package keeps for the host under this character (a
    // shape's geometry, a bitmap's texture reference); empty for none.
    std::vector<uint8_t> hostAsset;
};

struct MovieImport {
    std::string movie;
    std::string symbol;
    uint32_t slot = 0;
};

struct MovieExport {
    std::string name;
    int32_t id = 0;
};

struct MovieDescription {
    bool decoupled = true;     // ":1" at bytes 8-9
    char scriptVersion = '7';  // digit after ':' at byte 10; 0 writes no ':'
    char pointerSize = '4';    // digit after ':' at byte 12; 0 writes no ':'
    uint32_t stageWidth = 640;
    uint32_t stageHeight = 480;
    uint32_t msPerFrame = 33;
    MovieTimeline timeline;    // the main timeline (the movie character in slot 0)
    // Slots of the character table; characters[0] stands for the movie character and is not
    // read (the table has at least one slot).
    std::vector<MovieCharacter> characters;
    std::vector<MovieImport> imports;
    std::vector<MovieExport> exports;
};

// Where a stream went and which constants it took, in preparation order.
struct MovieStreamRecord {
    uint32_t offset;
    uint32_t firstConstant;
    uint32_t constantCount;
};

struct MovieImage {
    std::vector<uint8_t> image;
    std::vector<uint8_t> constants;
    uint32_t movieOffset = 0;               // the movie character
    uint32_t tableOffset = 0;               // the character table
    std::vector<uint32_t> characterOffsets; // per slot, 0 for an empty slot
    std::vector<MovieStreamRecord> streams; // in preparation order
};

MovieImage WriteMovieImage(const MovieDescription& movie);

} // namespace nrtools
