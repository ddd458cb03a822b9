/*
 * Turns a MovieDescription into two little-endian buffers, the image and the constants file.
 * Writer appends each record to the image, then fills in the offsets of the child records it
 * appends after it, with 0 standing for an absent child. Streams add their constants to one list
 * shared by the whole movie and refer to them by index. That list can be written out only after
 * the whole image has been walked, so WriteConstants runs last.
 */
#include "formats/mox/MovieImageWriter.h"

#include <algorithm>
#include <cstring>

namespace nrtools {

// Keeps the bit pattern of the float, not its rounded value: 1.5 is stored as 0x3FC00000. Copying
// the bytes avoids reading a float through an integer pointer, which the language does not allow.
MovieConstant MovieConstant::Float(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return {6, bits, {}};
}

// Like the other factories below, sets the type and just the fields that Writer::Control reads for
// that type; the rest keep their defaults.
MovieControl MovieControl::DoAction(MovieStream s)
{
    MovieControl c;
    c.type = 1;
    c.stream = std::move(s);
    return c;
}
MovieControl MovieControl::FrameLabel(std::string label)
{
    MovieControl c;
    c.type = 2;
    c.label = std::move(label);
    return c;
}
MovieControl MovieControl::Place(MoviePlace p)
{
    MovieControl c;
    c.type = 3;
    c.place = std::move(p);
    return c;
}
MovieControl MovieControl::Remove(uint32_t depth)
{
    MovieControl c;
    c.type = 4;
    c.word = depth;
    return c;
}
// Shares the word field with Remove and StartSound, so the type alone tells a colour from a depth
// or a sound id.
MovieControl MovieControl::Background(uint32_t colour)
{
    MovieControl c;
    c.type = 5;
    c.word = colour;
    return c;
}
MovieControl MovieControl::StartSound(uint32_t soundId)
{
    MovieControl c;
    c.type = 6;
    c.word = soundId;
    return c;
}
// Sets no operand, yet the writer still emits the word field after the type, with its default
// value.
MovieControl MovieControl::StartSoundStream()
{
    MovieControl c;
    c.type = 7;
    return c;
}
MovieControl MovieControl::DoInitAction(int32_t spriteId, MovieStream s)
{
    MovieControl c;
    c.type = 8;
    c.spriteId = spriteId;
    c.stream = std::move(s);
    return c;
}

namespace {

// Addresses are passed around as offsets into the image, never as pointers, because any Alloc may
// move the vector's storage. One Writer serves one movie, since the constant list is not cleared
// between calls.
class Writer {
public:
    explicit Writer(MovieImage& out) : mOut(out) {}

    // Pads to a 4-byte boundary before reserving, so records start aligned whatever came before.
    // With 21 bytes in the image, Alloc(8) adds three zeros, returns 24 and leaves the size at 32.
    uint32_t Alloc(size_t bytes)
    {
        auto& b = mOut.image;
        while (b.size() % 4)
            b.push_back(0);
        uint32_t at = uint32_t(b.size());
        // The zero fill matters: fields that are not written later read as 0, and absent offsets,
        // empty counts and string terminators depend on it.
        b.resize(b.size() + bytes, 0);
        return at;
    }
    // Writes low byte first whatever the host's byte order. The four bytes must already be
    // reserved by Alloc, as nothing here grows the image.
    void U32(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            mOut.image[at + i] = uint8_t(v >> (8 * i));
    }
    void U16(uint32_t at, uint16_t v)
    {
        mOut.image[at] = uint8_t(v);
        mOut.image[at + 1] = uint8_t(v >> 8);
    }
    void F32(uint32_t at, float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(at, bits);
    }
    template <size_t N>
    void Floats(uint32_t at, const std::array<float, N>& v)
    {
        for (size_t i = 0; i < N; ++i)
            F32(at + uint32_t(i) * 4, v[i]);
    }
    // The extra byte is left zero by Alloc and ends the string. Equal strings are not shared; each
    // call writes its own copy.
    uint32_t Text(const std::string& s)
    {
        uint32_t at = Alloc(s.size() + 1);
        std::memcpy(mOut.image.data() + at, s.data(), s.size());
        return at;
    }
    // A missing string gives 0, which cannot be a real offset because the image header fills the
    // first 16 bytes. A present but empty string gives the offset of a lone zero byte, so the two
    // stay distinct.
    uint32_t OptionalText(const std::optional<std::string>& s) { return s ? Text(*s) : 0; }

    // One Push of the constants (opcode, padding, count, array word), End, then the indices.
    static std::vector<uint8_t> PushStream(uint32_t first, size_t count, uint32_t at)
    {
        // With nothing to push, the stream is just End, padded to four bytes.
        if (count == 0)
            return std::vector<uint8_t>(4, 0);
        // The word at 12 stays zero and is the End action. For first 5, count 2 and at 100 the
        // result is 24 bytes: the count 2 at 4, the array offset 116 at 8, and the indices 5 and 6
        // at 16 and 20.
        std::vector<uint8_t> bytes(16 + 4 * count, 0);
        auto put = [&](size_t where, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[where + i] = uint8_t(v >> (8 * i));
        };
        bytes[0] = 0x96;
        put(4, uint32_t(count));
        put(8, at + 16);
        for (size_t i = 0; i < count; ++i)
            put(16 + 4 * i, first + uint32_t(i));
        return bytes;
    }

    // Assembles twice, because the bytes contain absolute offsets but the place is known only once
    // the size is. The first pass at 0 gives the size, the second the final bytes, so an assemble
    // callback must return the same length for any address.
    uint32_t Stream(const MovieStream& s)
    {
        const uint32_t first = uint32_t(mConstants.size());
        auto make = [&](uint32_t at) {
            return s.assemble ? s.assemble(first, at) : PushStream(first, s.constants.size(), at);
        };
        const size_t size = make(0).size();
        // An empty result still gets four zero bytes, so the returned offset points at an End.
        const uint32_t at = Alloc(size == 0 ? 4 : size);
        const std::vector<uint8_t> bytes = make(at);
        // Appended in stream order starting at index first, which is the base the indices in the
        // bytes were built from. If earlier streams added two constants, this one starts at 2.
        for (const MovieConstant& c : s.constants)
            mConstants.push_back(c);
        if (!bytes.empty())
            std::memcpy(mOut.image.data() + at, bytes.data(), std::min(bytes.size(), size));
        mOut.streams.push_back({at, first, uint32_t(s.constants.size())});
        return at;
    }

    // Reserves the control record before its children, so strings and streams land behind it. A
    // nested call may grow the image, but U32 runs after its argument is complete and indexes the
    // vector afresh.
    uint32_t Control(const MovieControl& c)
    {
        switch (c.type) {
        case 1: {
            uint32_t at = Alloc(8);
            U32(at, 1);
            U32(at + 4, Stream(c.stream));
            return at;
        }
        case 2: {
            uint32_t at = Alloc(8);
            U32(at, 2);
            U32(at + 4, Text(c.label));
            return at;
        }
        case 3: {
            const MoviePlace& p = c.place;
            uint32_t at = Alloc(0x40);
            U32(at, 3);
            U32(at + 4, p.flags);
            U32(at + 8, p.depth);
            U32(at + 0x0c, uint32_t(p.characterId));
            Floats(at + 0x10, p.matrix);
            U32(at + 0x28, p.multiplyColour);
            U32(at + 0x2c, p.addColour);
            F32(at + 0x30, p.ratio);
            U32(at + 0x34, OptionalText(p.name));
            U32(at + 0x38, p.clipDepth);
            // An explicitly requested empty list is written as count 0 with entry offset 0, which
            // differs from no list at all, where the word at 0x3c stays 0.
            if (p.hasClipActionList || !p.clipActions.empty()) {
                uint32_t list = Alloc(8);
                U32(at + 0x3c, list);
                U32(list, uint32_t(p.clipActions.size()));
                if (!p.clipActions.empty()) {
                    // The whole entry table is reserved before any stream is written, so the
                    // 12-byte entries stay contiguous; entry 2 is at entries + 24.
                    uint32_t entries = Alloc(12 * p.clipActions.size());
                    U32(list + 4, entries);
                    for (size_t i = 0; i < p.clipActions.size(); ++i) {
                        const uint32_t e = entries + uint32_t(i) * 12;
                        U32(e, p.clipActions[i].eventFlags);
                        U32(e + 4, p.clipActions[i].keyCode);
                        U32(e + 8, Stream(p.clipActions[i].stream));
                    }
                }
            }
            return at;
        }
        case 8: {
            uint32_t at = Alloc(12);
            U32(at, 8);
            U32(at + 4, uint32_t(c.spriteId));
            U32(at + 8, Stream(c.stream));
            return at;
        }
        // Types whose only operand is one word, or that have none, share this 8-byte form.
        default: {
            uint32_t at = Alloc(8);
            U32(at, c.type);
            U32(at + 4, c.word);
            return at;
        }
        }
    }

    // Writes the 12-byte timeline record at `at`.
    void Timeline(uint32_t at, const MovieTimeline& t)
    {
        // The caller must have reserved the record inside its own. Its third word is not written
        // here and stays zero. Each frame takes 8 bytes, a control count and an array offset, and
        // a frame without controls keeps both at 0 so later frames hold their positions.
        U32(at, uint32_t(t.frames.size()));
        if (t.frames.empty())
            return;
        uint32_t frames = Alloc(8 * t.frames.size());
        U32(at + 4, frames);
        for (size_t f = 0; f < t.frames.size(); ++f) {
            const auto& controls = t.frames[f].controls;
            U32(frames + uint32_t(f) * 8, uint32_t(controls.size()));
            if (controls.empty())
                continue;
            uint32_t array = Alloc(4 * controls.size());
            U32(frames + uint32_t(f) * 8 + 4, array);
            for (size_t k = 0; k < controls.size(); ++k)
                U32(array + uint32_t(k) * 4, Control(controls[k]));
        }
    }

    uint32_t Header(uint32_t type, uint16_t flags, size_t payload)
    {
        // The payload begins at 0x10, so offsets used by the callers count from the start of the
        // header: a payload of 0x14 ends at 0x24. The halfword at 8 and the word at 12 stay zero.
        uint32_t at = Alloc(16 + payload);
        U32(at, type);
        U32(at + 4, 0x09876543u);
        U16(at + 10, flags);
        return at;
    }

    // Writes one character and returns its offset for the table. The id is the table index, and
    // just types 1, 6 and 7 store it in their record.
    uint32_t Character(uint32_t id, const MovieCharacter& c)
    {
        switch (c.type) {
        case 1: {
            uint32_t at = Header(1, c.flags, 0x14);
            Floats(at + 0x10, c.bounds);
            U32(at + 0x20, id);
            return at;
        }
        case 2: {
            uint32_t at = Header(2, c.flags, 0x34);
            Floats(at + 0x10, c.bounds);
            U32(at + 0x20, uint32_t(c.fontId));
            U32(at + 0x24, c.align);
            U32(at + 0x28, c.colour);
            F32(at + 0x2c, c.height);
            U32(at + 0x3c, OptionalText(c.initialText));
            U32(at + 0x40, OptionalText(c.variableName));
            return at;
        }
        case 3: {
            uint32_t at = Header(3, c.flags, 0x0c);
            U32(at + 0x10, Text(c.fontName));
            U32(at + 0x14, uint32_t(c.glyphIds.size()));
            if (!c.glyphIds.empty()) {
                uint32_t glyphs = Alloc(4 * c.glyphIds.size());
                U32(at + 0x18, glyphs);
                for (size_t g = 0; g < c.glyphIds.size(); ++g)
                    U32(glyphs + uint32_t(g) * 4, c.glyphIds[g]);
            }
            return at;
        }
        // The bounds sit at 0x14 here, not at 0x10 as in types 1, 2 and 10. The triangle count
        // comes before the vertex count, while the vertex offset comes before the triangle offset.
        case 4: {
            uint32_t at = Header(4, c.flags, 0x38);
            Floats(at + 0x14, c.bounds);
            U32(at + 0x24, uint32_t(c.hitTriangles.size()));
            U32(at + 0x28, uint32_t(c.hitVertices.size()));
            if (!c.hitVertices.empty()) {
                uint32_t v = Alloc(8 * c.hitVertices.size());
                U32(at + 0x2c, v);
                for (size_t i = 0; i < c.hitVertices.size(); ++i)
                    Floats(v + uint32_t(i) * 8, c.hitVertices[i]);
            }
            if (!c.hitTriangles.empty()) {
                // Three 16-bit indices per triangle, so vertex indices must fit in 16 bits. An odd
                // number of triangles ends off a 4-byte boundary, and the next Alloc pads it.
                uint32_t t = Alloc(6 * c.hitTriangles.size());
                U32(at + 0x30, t);
                for (size_t i = 0; i < c.hitTriangles.size(); ++i)
                    for (int k = 0; k < 3; ++k)
                        U16(t + uint32_t(i) * 6 + uint32_t(k) * 2, uint16_t(c.hitTriangles[i][k]));
            }
            U32(at + 0x34, uint32_t(c.records.size()));
            if (!c.records.empty()) {
                // A record is 68 bytes: three words, then six matrix floats from 0x0c and eight
                // colour floats from 0x24.
                uint32_t r = Alloc(68 * c.records.size());
                U32(at + 0x38, r);
                for (size_t i = 0; i < c.records.size(); ++i) {
                    const uint32_t o = r + uint32_t(i) * 68;
                    U32(o, c.records[i].states);
                    U32(o + 4, c.records[i].characterId);
                    U32(o + 8, c.records[i].depth);
                    Floats(o + 0x0c, c.records[i].matrix);
                    Floats(o + 0x24, c.records[i].colour);
                }
            }
            U32(at + 0x3c, uint32_t(c.actions.size()));
            if (!c.actions.empty()) {
                uint32_t a = Alloc(8 * c.actions.size());
                U32(at + 0x40, a);
                for (size_t i = 0; i < c.actions.size(); ++i) {
                    U32(a + uint32_t(i) * 8, c.actions[i].condition);
                    U32(a + uint32_t(i) * 8 + 4, Stream(c.actions[i].stream));
                }
            }
            // When sounds are given, all four words are written, zeros included; otherwise the
            // offset at 0x44 stays 0.
            if (c.sounds) {
                uint32_t s = Alloc(16);
                U32(at + 0x44, s);
                for (int i = 0; i < 4; ++i)
                    U32(s + uint32_t(i) * 4, (*c.sounds)[i]);
            }
            return at;
        }
        case 5: {
            uint32_t at = Header(5, c.flags, 12);
            Timeline(at + 0x10, c.timeline);
            return at;
        }
        case 6:
        case 7: {
            uint32_t at = Header(c.type, c.flags, 4);
            U32(at + 0x10, id);
            return at;
        }
        case 8: {
            uint32_t at = Header(8, c.flags, 8);
            U32(at + 0x10, c.morphStart);
            U32(at + 0x14, c.morphEnd);
            return at;
        }
        case 10: {
            uint32_t at = Header(10, c.flags, 0x30);
            Floats(at + 0x10, c.bounds);
            Floats(at + 0x20, c.matrix);
            U32(at + 0x38, uint32_t(c.textRecords.size()));
            if (!c.textRecords.empty()) {
                // A record is 56 bytes: the font id, eight colour floats, x, y and scale, then the
                // glyph count and offset. Each glyph packs two 16-bit values into one word, so {0,
                // 100} becomes 00 00 64 00.
                uint32_t r = Alloc(56 * c.textRecords.size());
                U32(at + 0x3c, r);
                for (size_t i = 0; i < c.textRecords.size(); ++i) {
                    const MovieStaticTextRecord& t = c.textRecords[i];
                    const uint32_t o = r + uint32_t(i) * 56;
                    U32(o, t.fontId);
                    Floats(o + 4, t.colour);
                    F32(o + 0x24, t.x);
                    F32(o + 0x28, t.y);
                    F32(o + 0x2c, t.scale);
                    U32(o + 0x30, uint32_t(t.glyphs.size()));
                    if (!t.glyphs.empty()) {
                        uint32_t g = Alloc(4 * t.glyphs.size());
                        U32(o + 0x34, g);
                        for (size_t k = 0; k < t.glyphs.size(); ++k) {
                            U16(g + uint32_t(k) * 4, uint16_t(t.glyphs[k][0]));
                            U16(g + uint32_t(k) * 4 + 2, uint16_t(t.glyphs[k][1]));
                        }
                    }
                }
            }
            return at;
        }
        // Other types, such as 12, are written as a bare header with no payload.
        default:
            return Header(c.type, c.flags, 0);
        }
    }

    void Write(const MovieDescription& m)
    {
        auto& b = mOut.image;
        // The first 16 bytes hold an 8-byte signature and three optional marks at fixed places. A
        // mark that is not set leaves its bytes zero and does not shift the next one. The version
        // and pointer size are stored as single bytes.
        b.assign(16, 0);
        std::memcpy(b.data(), "MOXMOVIE", 8);
        if (m.decoupled) {
            b[8] = ':';
            b[9] = '1';
        }
        if (m.scriptVersion) {
            b[10] = ':';
            b[11] = uint8_t(m.scriptVersion);
        }
        if (m.pointerSize) {
            b[12] = ':';
            b[13] = uint8_t(m.pointerSize);
        }
        // Slot 0 always exists because it holds the movie character, so an entry given at
        // characters[0] is ignored. With no characters the table is one word at 16 and the movie
        // record follows at 20.
        const size_t n = m.characters.empty() ? 1 : m.characters.size();
        mOut.tableOffset = Alloc(4 * n);
        mOut.characterOffsets.assign(n, 0);

        // The movie character first: its timeline's streams take the first constants.
        const uint32_t movie = Header(9, 0, 0x34);
        mOut.movieOffset = movie;
        mOut.characterOffsets[0] = movie;
        U32(mOut.tableOffset, movie);
        U32(movie + 0x1c, uint32_t(n));
        U32(movie + 0x20, mOut.tableOffset);
        U32(movie + 0x24, m.stageWidth);
        U32(movie + 0x28, m.stageHeight);
        U32(movie + 0x2c, m.msPerFrame);
        Timeline(movie + 0x10, m.timeline);
        for (size_t i = 1; i < n; ++i) {
            // A type of 0 marks an unused id: its table word and its characterOffsets entry both
            // stay 0.
            if (m.characters[i].type == 0)
                continue;
            uint32_t at = Character(uint32_t(i), m.characters[i]);
            mOut.characterOffsets[i] = at;
            U32(mOut.tableOffset + uint32_t(i) * 4, at);
        }
        U32(movie + 0x30, uint32_t(m.imports.size()));
        if (!m.imports.empty()) {
            // The fourth word of each 16-byte import record is left zero. The table is reserved
            // whole before the names, which follow it.
            uint32_t imports = Alloc(16 * m.imports.size());
            U32(movie + 0x34, imports);
            for (size_t i = 0; i < m.imports.size(); ++i) {
                const uint32_t o = imports + uint32_t(i) * 16;
                U32(o, Text(m.imports[i].movie));
                U32(o + 4, Text(m.imports[i].symbol));
                U32(o + 8, m.imports[i].slot);
            }
        }
        U32(movie + 0x38, uint32_t(m.exports.size()));
        if (!m.exports.empty()) {
            uint32_t exports = Alloc(8 * m.exports.size());
            U32(movie + 0x3c, exports);
            for (size_t i = 0; i < m.exports.size(); ++i) {
                U32(exports + uint32_t(i) * 8, Text(m.exports[i].name));
                U32(exports + uint32_t(i) * 8 + 4, uint32_t(m.exports[i].id));
            }
        }
        // The last string may end off a boundary, so the image is padded to a multiple of four.
        while (b.size() % 4)
            b.push_back(0);
        WriteConstants();
    }

    void WriteConstants()
    {
        auto& c = mOut.constants;
        const uint32_t items = 0x20;
        // The item table starts right after the 32-byte header and is sized up front, so strings
        // can be appended behind it without moving any item.
        c.assign(items + 8 * mConstants.size(), 0);
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                c[at + i] = uint8_t(v >> (8 * i));
        };
        put(0x14, mOut.movieOffset);
        put(0x1c, items);
        for (size_t i = 0; i < mConstants.size(); ++i) {
            const MovieConstant& k = mConstants[i];
            uint32_t value = k.value;
            // For a string the value becomes its offset in this file. With "a" and 0.0 the table
            // spans bytes 32 to 47, the text lands at 48, the items are {1, 48} and {6, 0}, and
            // the 50 bytes are padded to 52.
            if (k.kind == 1) {
                value = uint32_t(c.size());
                c.insert(c.end(), k.text.begin(), k.text.end());
                c.push_back(0);
            }
            put(items + 8 * i, k.kind);
            put(items + 8 * i + 4, value);
        }
        while (c.size() % 4)
            c.push_back(0);
    }

private:
    MovieImage& mOut;
    // Streams refer to entries by position, so entries must not be reordered, removed or merged
    // once a stream has been written.
    std::vector<MovieConstant> mConstants;
};

} // namespace

MovieImage WriteMovieImage(const MovieDescription& movie)
{
    MovieImage out;
    Writer(out).Write(movie);
    return out;
}

} // namespace nrtools
