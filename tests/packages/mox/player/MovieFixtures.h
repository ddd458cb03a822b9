/*
 * Builds movie descriptions and turns fixed-up animations into text. The builders give a
 * wide-ranging movie and two small ones meant to be linked by import and export. DumpModel prints
 * a header, one entry per character slot and then the imports and exports; it hands timelines to
 * DumpMovie, which in turn uses DumpStream for action streams. Pointers are printed as slot
 * numbers or as present or absent, so equal models give equal text wherever they lie in memory.
 */
#pragma once
// Movie images for the player's tests, written with the movie-image writer, and a dump of the
// runtime's native model that names everything by offset and ID (never by address), so that two
// fix-ups of one image can be compared.
#include "formats/mox/MovieImageWriter.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/script/MoxValue.h"

#include <cstdio>
#include <string>

namespace moxtest {

using nrtools::MovieCharacter;
using nrtools::MovieConstant;
using nrtools::MovieControl;
using nrtools::MovieDescription;
using nrtools::MoviePlace;
using nrtools::MovieStream;

// Fills in the constants and leaves the second member empty, so the stream has no assembled
// actions of its own.
inline MovieStream Stream(std::vector<MovieConstant> constants) { return MovieStream{std::move(constants), {}}; }

// A movie with every character type, every control type, an import and exports.
inline MovieDescription EveryKindMovie()
{
    MovieDescription m;
    // The position in this vector is the character ID used by places, records, imports and
    // exports. Slots 0 and 9 are not filled in here. The vector gets its full size at once because
    // the code below keeps references to its elements, which a later growth would invalidate.
    m.characters.resize(12);
    // Main timeline: four frames, labels in frames 0 and 3.
    m.timeline.frames.resize(4);
    // This reference stays valid because the frame vector is not resized again.
    auto& f0 = m.timeline.frames[0].controls;
    f0.push_back(MovieControl::FrameLabel("start"));
    f0.push_back(MovieControl::DoAction(Stream({MovieConstant::String("hello"), MovieConstant::Float(0.0f)})));
    MoviePlace place;
    // Adds three bits to the default flags, while the sprite's inner place further down replaces
    // the defaults entirely.
    place.flags = nrtools::MoviePlace{}.flags | 0x2 | 0x20 | 0x80;
    place.depth = 1;
    place.characterId = 5;
    place.name = "clip";
    // Set apart from the actions themselves, because a list may be present and empty. The dump
    // shows both values, here as "list=1/2".
    place.hasClipActionList = true;
    place.clipActions.push_back({0x1, 0, Stream({MovieConstant::Integer(7)})});
    // Event flags, key code and stream. In the dump this entry begins " ev=131072/13", as 0x20000
    // is 131072.
    place.clipActions.push_back({0x20000, 13, Stream({MovieConstant::Boolean(true), MovieConstant::Register(2)})});
    f0.push_back(MovieControl::Place(place));
    // Names character 5, the sprite that the place above puts on the stage.
    f0.push_back(MovieControl::DoInitAction(5, Stream({MovieConstant::Lookup(0)})));
    f0.push_back(MovieControl::Background(0x336699));
    auto& f1 = m.timeline.frames[1].controls;
    f1.push_back(MovieControl::Remove(1));
    f1.push_back(MovieControl::StartSound(6));
    f1.push_back(MovieControl::StartSoundStream());
    // Frame 2 is left without controls, so an empty frame between filled ones is covered as well.
    m.timeline.frames[3].controls.push_back(MovieControl::FrameLabel("later"));

    // Slots 1 to 8 and slot 10 hold the type with the same number; slot 11 breaks the pattern with
    // type 12.
    MovieCharacter& shape = m.characters[1];
    shape.type = 1;
    shape.flags = 7; // fills use bitmap 7
    shape.bounds = {0, 0, 10, 20};

    MovieCharacter& text = m.characters[2];
    text.type = 2;
    text.fontId = 3;
    text.align = 0x12;
    text.colour = 0xFF00FF;
    text.initialText = "hi";
    text.variableName = "v";

    MovieCharacter& font = m.characters[3];
    font.type = 3;
    font.fontName = "Sans";
    // The font's glyphs refer to characters 1 and 10, so one points backwards and one forwards in
    // the table.
    font.glyphIds = {1, 10};

    MovieCharacter& button = m.characters[4];
    button.type = 4;
    button.hitVertices = {{0, 0}, {1, 0}, {0, 1}};
    // The three numbers are positions in hitVertices, giving one triangle over the three corners.
    button.hitTriangles = {{0, 1, 2}};
    button.records.push_back({});
    button.records[0].characterId = 1;
    button.records.push_back({});
    button.records[1].characterId = 9; // the import slot
    button.actions.push_back({0x1, Stream({MovieConstant::String("over")})});
    // An action whose stream has no constants, the empty case beside the filled one above.
    button.actions.push_back({0x4, Stream({})});
    // Of the four sounds just the first is set, to character 6, and that is also the one DumpModel
    // prints.
    button.sounds = std::array<uint32_t, 4>{6, 0, 0, 0};

    MovieCharacter& sprite = m.characters[5];
    sprite.type = 5;
    sprite.timeline.frames.resize(2);
    sprite.timeline.frames[0].controls.push_back(MovieControl::DoAction(Stream({MovieConstant::Undefined()})));
    MoviePlace inner;
    inner.flags = 0x2;
    inner.depth = 2;
    inner.characterId = 1;
    sprite.timeline.frames[0].controls.push_back(MovieControl::Place(inner));
    sprite.timeline.frames[1].controls.push_back(MovieControl::FrameLabel("spin"));

    m.characters[6].type = 6; // sound
    m.characters[7].type = 7; // bitmap
    MovieCharacter& morph = m.characters[8];
    morph.type = 8;
    // Both ends are the same shape, so one character is referenced twice from here.
    morph.morphStart = 1;
    morph.morphEnd = 1;
    // Slot 9 stays empty: the import fills it.
    MovieCharacter& stat = m.characters[10];
    stat.type = 10;
    stat.textRecords.push_back({});
    stat.textRecords[0].fontId = 3;
    stat.textRecords[0].glyphs = {{0, 200}, {1, 180}};
    m.characters[11].type = 12;

    // Movie name, symbol and target slot. The second record of the button refers to the same slot
    // 9.
    m.imports.push_back({"lib", "Thing", 9});
    m.exports.push_back({"snd", 6});
    // A second name for character 6: export names differ, but their IDs may repeat.
    m.exports.push_back({"snd2", 6});
    m.exports.push_back({"sprite", 5});
    return m;
}

// A movie that exports one shape under `symbol` (slot 1) and imports nothing.
inline MovieDescription ExportingMovie(const std::string& symbol)
{
    MovieDescription m;
    m.characters.resize(2);
    m.characters[1].type = 1;
    m.exports.push_back({symbol, 1});
    return m;
}

// A movie importing `symbol` from each named movie, into slots 1, 2, ...
inline MovieDescription ImportingMovie(const std::vector<std::string>& movies, const std::string& symbol = "Thing")
{
    MovieDescription m;
    // Slot 0 plus one slot per import. For {"a", "b"} that makes three slots, with "a" imported
    // into 1 and "b" into 2; an empty list leaves slot 0 alone.
    m.characters.resize(1 + movies.size());
    for (size_t i = 0; i < movies.size(); ++i)
        m.imports.push_back({movies[i], symbol, uint32_t(1 + i)});
    // Exports the symbol itself as character 0, so such a movie can serve as the source of another
    // one's import.
    m.exports.push_back({symbol, 0});
    return m;
}

// Prints the offset and then "+" if a prepared form exists or "-" if not, for example "
// stream@64+".
inline void DumpStream(std::string& out, const MoxActionStream& s)
{
    out += " stream@" + std::to_string(s.nOffset) + (s.pPrepared ? "+" : "-");
}

// Used for the main timeline and for sprites. The fields of a control are printed when their
// pointer is set or when its type calls for them, so a control without details shows its type
// number alone.
inline void DumpMovie(std::string& out, MoxMovie& movie)
{
    out += " frames=" + std::to_string(movie.nFrames) + " labels=";
    out += movie.phLabels ? std::to_string(movie.phLabels->GetCount()) : "none";
    for (uint32_t f = 0; f < movie.nFrames; ++f) {
        out += "\n  frame " + std::to_string(f) + ":";
        for (uint32_t k = 0; k < movie.pFrames[f].nControls; ++k) {
            const MoxControl& c = movie.pFrames[f].pControls[k];
            out += " [" + std::to_string(c.eType);
            if (c.pLabel) {
                out += " '" + std::string(c.pLabel) + "'=";
                // Looks the label up in the table instead of trusting the control, so a label that
                // was never registered shows up as "?".
                MoxValue* v = movie.phLabels ? movie.phLabels->Get(QvString(c.pLabel)) : nullptr;
                out += v ? std::to_string(MoxValue::ToInteger(v)) : "?";
            }
            if (c.pStream)
                DumpStream(out, *c.pStream);
            if (c.eType == MoxControlType_DoInitAction)
                out += " sprite=" + std::to_string(c.nSpriteID);
            if (c.pPlace) {
                const MoxPlaceObject2& p = *c.pPlace;
                // A null name is replaced by "(none)", because appending a null pointer to a
                // std::string is undefined. The same is done for the optional texts in DumpModel.
                out += " place flags=" + std::to_string(p.nFlags) + " depth=" + std::to_string(p.nDepth) +
                       " id=" + std::to_string(p.nCharacterID) + " name=" + (p.pName ? p.pName : "(none)") +
                       " list=" + std::to_string(p.bHasClipActionList) + "/" + std::to_string(p.nClipActions);
                for (uint32_t i = 0; i < p.nClipActions; ++i) {
                    out += " ev=" + std::to_string(p.pClipActions[i].nEventFlags) + "/" +
                           std::to_string(p.pClipActions[i].nKeyCode);
                    DumpStream(out, p.pClipActions[i].stream);
                }
            }
            // A range test that relies on the order of the enum: a type inserted between these two
            // would print its word as well.
            if (c.eType >= MoxControlType_RemoveObject2 && c.eType <= MoxControlType_StartSound)
                out += " word=" + std::to_string(c.nWord);
            out += "]";
        }
    }
}

// The native model of a fixed-up image, by offsets and IDs.
inline std::string DumpModel(MoxAnimation& a)
{
    std::string out = "characters=" + std::to_string(a.nCharacters) + " stage=" + std::to_string(a.nStageWidth) +
                      "x" + std::to_string(a.nStageHeight) + " ms=" + std::to_string(a.nMsPerFrame) +
                      " version=" + std::to_string(a.GetScriptVersion()) + " constants=" +
                      std::to_string(a.nConstantIndex) + "\n";
    // Turns a character pointer into its slot number. This is how links between characters stay
    // comparable when two fix-ups place them at different addresses.
    auto id = [&](const MoxCharacter* c) { return c ? std::to_string(a.FindCharacterIndex(c)) : std::string("null"); };
    for (uint32_t i = 0; i < a.nCharacters; ++i) {
        MoxCharacter* c = a.GetCharacter(int32_t(i));
        out += "slot " + std::to_string(i) + ":";
        // An empty slot is a normal case, such as an import that has not been filled. It has to
        // end here, since the code below reads through the pointer.
        if (!c) {
            out += " empty\n";
            continue;
        }
        if (a.IsImportSlot(int32_t(i)))
            out += " imported";
        // The reference count is part of the text, so a count that differs between two fix-ups
        // makes the comparison fail even when the links are equal.
        out += " type=" + std::to_string(c->eType) + " flags=" + std::to_string(c->m_nFlags) + " ref=" +
               std::to_string(c->m_nRef) + " parent=" + (c->pParentAnim == a.GetMovieCharacter() ? "movie" : "other");
        switch (c->eType) {
        case MoxCharacterType_Shape:
            // Whether a unit exists, not its address, which could differ from run to run.
            out += " unit=" + std::string(c->shape.pRenderUnit ? "yes" : "no");
            break;
        case MoxCharacterType_DynamicText:
            out += " font=" + std::to_string(c->text.nFontID) + " align=" + std::to_string(c->text.nAlign) +
                   " text=" + (c->text.pInitialText ? c->text.pInitialText : "(none)") +
                   " var=" + (c->text.pVariableName ? c->text.pVariableName : "(none)");
            break;
        case MoxCharacterType_Font:
            out += " name=" + std::string(c->font.pName ? c->font.pName : "(none)") + " glyphs=";
            for (uint32_t g = 0; g < c->font.nGlyphs; ++g)
                out += std::to_string(c->font.pGlyphIDs[g]) + ">" + id(c->font.apGlyphs[g]) + ",";
            break;
        case MoxCharacterType_Button:
            out += " tris=" + std::to_string(c->button.nHitTriangles) + " records=";
            for (uint32_t r = 0; r < c->button.nRecords; ++r)
                out += std::to_string(c->button.pRecords[r].nCharacterID) + ">" + id(c->button.pRecords[r].pCharacter) + ",";
            for (uint32_t k = 0; k < c->button.nActions; ++k) {
                out += " cond=" + std::to_string(c->button.pActions[k].nCondition);
                DumpStream(out, c->button.pActions[k].stream);
            }
            out += " sounds=" + std::to_string(c->button.bHasSounds) + ":" + id(c->button.apSounds[0]);
            break;
        case MoxCharacterType_Sprite:
            DumpMovie(out, c->sprite);
            break;
        case MoxCharacterType_Morph:
            out += " morph=" + id(c->morph.pStart) + "," + id(c->morph.pEnd);
            break;
        case MoxCharacterType_Animation:
            // The timeline comes from the animation and not from the character, unlike the sprite
            // case above.
            DumpMovie(out, a.movie);
            break;
        case MoxCharacterType_StaticText:
            out += " records=" + std::to_string(c->staticText.nRecords);
            for (uint32_t r = 0; r < c->staticText.nRecords; ++r)
                out += " glyphs=" + std::to_string(c->staticText.pRecords[r].nGlyphs) + ":" +
                       std::to_string(c->staticText.pRecords[r].pGlyphs[1]);
            break;
        // Types without a case of their own, such as the sound and the bitmap, get just the common
        // fields.
        default:
            break;
        }
        out += "\n";
    }
    // The end of the line tells whether the import has a file attached, without saying which one.
    for (uint32_t k = 0; k < a.nImports; ++k)
        out += "import " + std::string(a.aImports[k].pMovieName) + "/" + a.aImports[k].pSymbolName + " -> " +
               std::to_string(a.aImports[k].nID) + (a.aImports[k].pFile ? " file" : " nofile") + "\n";
    for (uint32_t e = 0; e < a.nExports; ++e)
        out += "export " + std::string(a.aExports[e].pName) + "=" + std::to_string(a.aExports[e].nID) + "\n";
    return out;
}

} // namespace moxtest
