/*
 * Describes two small UI movies in memory, a menu and a HUD, and turns them into movie images. The
 * helpers build one character or placement each; a description puts characters in numbered slots,
 * and texts, buttons and placements refer to them by slot number, so moving a character means
 * renumbering its users. Behaviour is assembler text, run as a frame's actions or on a button's
 * release. The last function writes both descriptions and pairs each image with its movie name.
 */
#include "demo/DemoMovies.h"

#include "formats/mox/ActionAssembler.h"

namespace nrtools {

namespace {

// PlaceObject2 flags: a character, a matrix, a name.
constexpr uint32_t kPlaceCharacterMatrixName = 0x2 | 0x4 | 0x20;
// Button action condition: released over the button.
constexpr uint32_t kButtonRelease = 0x8;
// Button record states: up, over, down, hit.
constexpr uint32_t kAllButtonStates = 1 | 2 | 4 | 8;

MovieStream Script(const char* text) { return AssembleActions(text); }

MovieCharacter Font()
{
    MovieCharacter c;
    c.type = 3;
    c.fontName = "Sans"; // the host draws the dynamic texts in its own face: no glyph shapes
    return c;
}

MovieCharacter Text(const char* initial, float height, uint32_t colour, const char* variable = nullptr)
{
    MovieCharacter c;
    c.type = 2;
    // The font is found by slot number, so a movie that uses this helper must keep its font in
    // slot 1.
    c.fontId = 1;
    c.colour = colour;
    c.height = height;
    c.initialText = initial;
    if (variable)
        c.variableName = variable;
    return c;
}

// A 200 x 40 button drawn with `face` in every state; releasing it sets `selected` to `name`.
MovieCharacter Button(uint32_t face, const std::string& name)
{
    MovieCharacter c;
    c.type = 4;
    // The rectangle is split along the diagonal from (0, 0) to (200, 40), and both triangles are
    // needed to cover it. The menu's face shape has the same 200 x 40 bounds, so a new size has to
    // be set in both places.
    c.hitVertices = {{0, 0}, {200, 0}, {200, 40}, {0, 40}};
    c.hitTriangles = {{0, 1, 2}, {0, 2, 3}};
    MovieButtonRecord r;
    r.states = kAllButtonStates;
    r.characterId = face;
    c.records.push_back(r);
    c.actions.push_back({kButtonRelease, Script(("Push \"selected\", \"" + name + "\"\nSetVariable\nEnd\n").c_str())});
    return c;
}

MoviePlace Place(uint32_t depth, int32_t character, float x, float y, const char* name)
{
    MoviePlace p;
    p.flags = kPlaceCharacterMatrixName;
    p.depth = depth;
    p.characterId = character;
    // Unit scale and no rotation, then the translation: the character's own origin lands at (x,
    // y).
    p.matrix = {1, 0, 0, 1, x, y};
    p.name = name;
    return p;
}

} // namespace

MovieDescription DemoMenuMovieDescription()
{
    MovieDescription d;
    d.msPerFrame = 33;
    // Ids start at 1 and slot 0 stays empty, hence eight entries for seven characters.
    d.characters.resize(8);
    d.characters[1] = Font();
    d.characters[2] = Text("NIGHTRUN", 32, 0xFFFFFF);
    MovieCharacter& face = d.characters[3];
    face.type = 1;
    face.bounds = {0, 0, 200, 40};
    d.characters[4] = Button(3, "start");
    d.characters[5] = Button(3, "quit");
    d.characters[6] = Text("Start race", 16, 0x202020);
    d.characters[7] = Text("Quit", 16, 0x202020);
    d.timeline.frames.resize(1);
    auto& f0 = d.timeline.frames[0].controls;
    f0.push_back(MovieControl::Background(0x101830));
    f0.push_back(MovieControl::Place(Place(1, 2, 220, 60, "title")));
    f0.push_back(MovieControl::Place(Place(2, 4, 220, 200, "start")));
    // The label has a higher depth than its button, so it is drawn over the face, 20 right and 10
    // down from the button's corner (240 - 220, 210 - 200).
    f0.push_back(MovieControl::Place(Place(3, 6, 240, 210, "startLabel")));
    f0.push_back(MovieControl::Place(Place(4, 5, 220, 260, "quit")));
    f0.push_back(MovieControl::Place(Place(5, 7, 240, 270, "quitLabel")));
    f0.push_back(MovieControl::DoAction(Script("Push \"selected\", \"none\"\nSetVariable\nStop\nEnd\n")));
    return d;
}

MovieDescription DemoHudMovieDescription()
{
    MovieDescription d;
    d.msPerFrame = 33;
    d.characters.resize(4);
    d.characters[1] = Font();
    d.characters[2] = Text("0", 24, 0xFFFF00, "speed");
    d.characters[3] = Text("km/h", 12, 0xFFFFFF);
    d.timeline.frames.resize(3);
    d.timeline.frames[0].controls.push_back(MovieControl::Place(Place(1, 2, 560, 420, "speedText")));
    d.timeline.frames[0].controls.push_back(MovieControl::Place(Place(2, 3, 600, 430, "unit")));
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(Script("Push \"speed\", 0\nSetVariable\nEnd\n")));
    // The first "speed" stays on the stack as the name to assign to, while the second is replaced
    // by its value and incremented: from 0 this stores 1.
    d.timeline.frames[1].controls.push_back(MovieControl::DoAction(
        Script("Push \"speed\", \"speed\"\nGetVariable\nIncrement\nSetVariable\nEnd\n")));
    d.timeline.frames[2].controls.push_back(MovieControl::DoAction(Script("GotoFrame 1\nPlay\nEnd\n")));
    return d;
}

std::vector<DemoMovie> DemoMovies()
{
    std::vector<DemoMovie> movies;
    movies.push_back({kDemoMenuMovie, WriteMovieImage(DemoMenuMovieDescription())});
    movies.push_back({kDemoHudMovie, WriteMovieImage(DemoHudMovieDescription())});
    return movies;
}

} // namespace nrtools
