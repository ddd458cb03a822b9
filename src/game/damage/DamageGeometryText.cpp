// The text export of the damage geometry: the chunk tree as keyword lines with brace blocks,
// told apart by the column of their braces.
#include "game/damage/DamageGeometry.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Turns exported text into DamageGeometry nodes and materials in one forward pass. Advance puts a
// line into mLine, and the keyword tests, value scans and block helpers all work on that current
// line. Container and List walk a brace block and hand its lines to lambdas, which scan them and
// fill the node or material being built. A block reader stops with the closing brace as the
// current line, so the enclosing loop's next Advance steps past it. Nothing reports an error; text
// that does not scan leaves defaults or shorter lists behind.
constexpr std::size_t kLineMax = 511;

// Keeps a pointer into the caller's buffer, not a copy, so the buffer must outlive the walk. The
// position only moves forward, so one object serves one Run.
class TextWalk {
public:
    TextWalk(const char* text, std::size_t size, DamageGeometry& geometry)
        : mText(text), mSize(size), mGeometry(geometry)
    {
        for (std::size_t i = 0; i < mSize; ++i)
            if (mText[i] == '\0') {
                mSize = i; // the text ends at its first NUL
                break;
            }
    }

    void Run()
    {
        if (!Advance())
            return; // the header line
        do {
            if (Has("BCHUNK_MATLIST"))
                Container([this](int) {
                    if (!Has("BCHUNK_MATERIAL"))
                        return false;
                    ReadMaterial();
                    return true;
                });
            else if (Has("BCHUNK_BGEOM"))
                ReadNode();
            else
                SkipBlock();
        } while (Advance());
    }

private:
    bool Advance()
    {
        // Clearing the line keeps stale text from matching a keyword, and mEnded lets AtBlockEnd
        // close every open block once the text runs out.
        if (mPos >= mSize) {
            mLine.clear();
            mEnded = true;
            return false;
        }
        std::size_t n = 0;
        // A line is cut after kLineMax characters and the rest comes back as the next line: 600
        // characters arrive as 511 and then 89. The bounds test stands first because the buffer
        // need not end in a NUL.
        while (mPos + n < mSize && n < kLineMax && mText[mPos + n] != '\r' && mText[mPos + n] != '\n')
            ++n;
        mLine.assign(mText + mPos, n);
        mPos += n;
        // Takes the whole run of line ends, so CR LF counts once and empty lines between others
        // never reach the readers.
        while (mPos < mSize && (mText[mPos] == '\r' || mText[mPos] == '\n'))
            ++mPos;
        return true;
    }
    // Matches anywhere in the line, so a keyword also matches longer ones that begin with it. The
    // full BCHUNK_BGEOM_ prefix is what keeps pairs such as LLIST and RLLIST apart.
    bool Has(const char* keyword) const { return mLine.find(keyword) != std::string::npos; }
    // The brace line's "{" column (-1 without one); the current line becomes the first content line.
    int EnterBlock()
    {
        if (!Advance())
            return -1;
        // The line under the keyword is used up even when it has no brace. The level is then -1,
        // AtBlockEnd answers true at once, and the caller's next Advance goes on to the line after
        // it.
        const std::size_t brace = mLine.find('{');
        const int level = brace == std::string::npos ? -1 : int(brace);
        if (level >= 0)
            Advance();
        return level;
    }
    bool AtBlockEnd(int level) const
    {
        // The mEnded test matters when the text stops right after an opening brace: the line is
        // then empty and holds no closing brace to find.
        if (level < 0 || mEnded)
            return true;
        const std::size_t close = mLine.find('}');
        // With the opening brace in column 4, a closing brace in column 4 or further left ends the
        // block, while one in column 8 belongs to something nested. Columns count characters, so a
        // tab counts as one.
        return close != std::string::npos && int(close) <= level;
    }
    bool NextInBlock(int level) { return Advance() && !AtBlockEnd(level); }
    void SkipBlock()
    {
        const int level = EnterBlock();
        while (!AtBlockEnd(level) && Advance()) {
        }
    }
    // A container: `child` reads a matched line's block and answers true, or answers false for
    // a line that is passed over (with its block unless `stepOver`).
    void Container(const std::function<bool(int)>& child, bool stepOver = false)
    {
        const int level = EnterBlock();
        if (AtBlockEnd(level))
            return;
        do {
            // The child must answer true only when it has dealt with the line and any block below
            // it. After a false answer SkipBlock takes the next line as the brace line, so for a
            // one-line value it would swallow the line that follows; stepOver avoids that.
            if (!child(level) && !stepOver)
                SkipBlock();
        } while (NextInBlock(level));
    }
    // A list: each content line, leading white space removed.
    void List(const std::function<void(const char*)>& element)
    {
        const int level = EnterBlock();
        if (AtBlockEnd(level))
            return;
        // The element gets a pointer into mLine, valid until the next Advance, so it must copy
        // what it keeps and must not move the walk itself.
        do {
            const std::size_t start = mLine.find_first_not_of(" \t");
            element(start == std::string::npos ? "" : mLine.c_str() + start);
        } while (NextInBlock(level));
    }
    // The value on a keyword line: after the keyword and the spaces that follow it.
    const char* Value(const char* keyword) const
    {
        // Call only after Has has found the same keyword, since a failed find is not checked here.
        // The result points into mLine and lasts until the next Advance.
        const char* p = mLine.c_str() + mLine.find(keyword) + std::strlen(keyword);
        while (*p == ' ')
            ++p;
        return p;
    }

    void ReadMaterial()
    {
        mGeometry.materials.push_back(std::make_unique<GeometryMaterial>());
        // The material is owned through a unique_ptr, so this reference stays good even if the
        // vector of pointers grows.
        GeometryMaterial& m = *mGeometry.materials.back();
        Container(
            [&](int) {
                unsigned id = 0;
                int index = 0;
                if (Has("BCHUNK_MATERIAL_ID")) {
                    if (std::sscanf(Value("BCHUNK_MATERIAL_ID"), "%x", &id) == 1)
                        m.id = id;
                } else if (Has("BCHUNK_MATERIAL_IX")) {
                    const char* v = Value("BCHUNK_MATERIAL_IX");
                    // One character before the number is stepped over, whatever it is: from "#12"
                    // the scan starts at "12". The test for an empty value keeps v + 1 inside the
                    // string.
                    if (*v != '\0' && std::sscanf(v + 1, "%d", &index) == 1)
                        m.index = index;
                } else if (Has("BCHUNK_MATERIAL_NAME")) {
                    m.name = std::string(Value("BCHUNK_MATERIAL_NAME")).substr(0, 259);
                } else if (Has("BCHUNK_TEXTURE")) {
                    // The texture is added before its block is read, so an empty block still
                    // leaves an entry with type -1 and id 0. The inner Container finishes before
                    // another texture is added, which keeps the reference valid.
                    m.textures.emplace_back();
                    GeometryTexture& t = m.textures.back();
                    Container(
                        [&](int) {
                            unsigned tid = 0;
                            int type = 0;
                            if (Has("BCHUNK_TEXTURE_ID") && std::sscanf(Value("BCHUNK_TEXTURE_ID"), "%x", &tid) == 1)
                                t.id = tid;
                            else if (Has("BCHUNK_TEXTURE_TYPE") &&
                                     std::sscanf(Value("BCHUNK_TEXTURE_TYPE"), "%d", &type) == 1)
                                t.type = type;
                            else if (Has("BCHUNK_TEXTURE_NAME"))
                                t.name = std::string(Value("BCHUNK_TEXTURE_NAME")).substr(0, 259);
                            return true;
                        },
                        true);
                }
                return true;
            },
            true);
    }

    // With a scale of 0.01, (100, 200, 300) becomes (-2, 3, 1). This change of axes is also a
    // mirroring, so it turns the winding of a face around; the face readers reverse the corners to
    // make up for that.
    static GeometryVec3 GameAxes(float x, float y, float z, float scale) { return {-y * scale, z * scale, x * scale}; }

    void ReadRange(GeometryRange& range)
    {
        List([&](const char* line) {
            int a = 0, b = 0;
            // Both numbers are needed to change the range. If several lines match, the last one
            // stands.
            if (std::sscanf(line, "[%d ; %d]", &a, &b) == 2)
                range = {a, b};
        });
    }

    void ReadListEntries(std::vector<GeometryListEntry>& list)
    {
        List([&](const char* line) {
            int index = 0, value = 0;
            float x = 0, y = 0, z = 0, w = 0;
            // The leading index is scanned but not used; entries are numbered by their order in
            // the text. The vector is stored as read, without GameAxes or the scale.
            if (std::sscanf(line, " %d %f %f %f %d %f", &index, &x, &y, &z, &value, &w) == 6)
                list.push_back({{x, y, z}, value, w});
        });
    }

    void ReadChannel(GeometryNode& node)
    {
        ColourChannel ch;
        Container([&](int) {
            if (Has("BCHUNK_BGEOM_CLRCHANNEL_ChannelInfo")) {
                List([&](const char* line) {
                    if (std::strstr(line, "Channel_Name") == nullptr)
                        return;
                    const char* open = std::strchr(line, '[');
                    if (open == nullptr) {
                        ch.name = "unknown";
                        return;
                    }
                    // Without a closing bracket the name runs to the end of the line.
                    const char* close = std::strchr(open + 1, ']');
                    ch.name = std::string(open + 1, close ? std::size_t(close - open - 1) : std::strlen(open + 1))
                                  .substr(0, 255);
                });
            } else if (Has("BCHUNK_BGEOM_CLRCHANNEL_ColourTable")) {
                List([&](const char* line) {
                    int i = 0, r = 0, g = 0, b = 0, a = 0;
                    // Bytes become fractions, so 255 gives 1.0 and 51 gives 0.2. A line short of
                    // any of the five numbers adds no colour, which moves later colours down by
                    // one index.
                    if (std::sscanf(line, "%d r:%d g:%d b:%d a:%d", &i, &r, &g, &b, &a) == 5)
                        ch.colours.push_back({r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f});
                });
            } else if (Has("BCHUNK_BGEOM_CLRCHANNEL_FaceEntries")) {
                List([&](const char* line) {
                    int i = 0, a = 0, b = 0, c = 0;
                    // Reversed in the same way as the corners in ReadNode, so that entry k of a
                    // channel face still belongs to corner k of the mesh face.
                    if (std::sscanf(line, "%d Col %d %d %d", &i, &a, &b, &c) == 4)
                        ch.faces.push_back({c, b, a});
                });
            } else {
                return false;
            }
            return true;
        });
        // A channel without colours is kept only if its face count equals the node's. That count
        // covers just the faces read so far, so the result depends on whether the face list came
        // before the channel.
        if (!ch.colours.empty() || ch.faces.size() == node.faces.size())
            node.channels.push_back(std::move(ch));
    }

    void ReadNode()
    {
        mGeometry.nodes.push_back(std::make_unique<GeometryNode>());
        GeometryNode& node = *mGeometry.nodes.back();
        // Read when the node starts, so the geometry's scale has to be set before the text is
        // read.
        const float scale = mGeometry.scale;
        Container([&](int) {
            if (Has("BCHUNK_BGEOM_MATRIX")) {
                SkipBlock();
            } else if (Has("BCHUNK_BGEOM_DATA")) {
                List([&](const char* line) {
                    char name[260] = {};
                    // %259s leaves room for the NUL in the 260-byte buffer and stops at white
                    // space, so a name ends at its first space.
                    if (std::strstr(line, "Name:") && std::sscanf(line, "Node Name: %259s", name) == 1)
                        node.name = name;
                });
            } else if (Has("BCHUNK_BGEOM_PIVOT_MATRIX")) {
                // Counts only lines that scan as three floats, so other lines in the block do not
                // shift the rows.
                int row = 0;
                node.pivot = bMatrix4{};
                List([&](const char* line) {
                    float x = 0, y = 0, z = 0;
                    if (row >= 4 || std::sscanf(line, "%f %f %f", &x, &y, &z) != 3)
                        return;
                    // The first three rows are stored as read. Only the fourth, the translation,
                    // goes through GameAxes and the scale, like the positions.
                    if (row < 3) {
                        node.pivot.At(row, 0) = x, node.pivot.At(row, 1) = y, node.pivot.At(row, 2) = z;
                    } else {
                        const GeometryVec3 t = GameAxes(x, y, z, scale);
                        node.pivot.At(3, 0) = t[0], node.pivot.At(3, 1) = t[1], node.pivot.At(3, 2) = t[2];
                        node.pivot.At(3, 3) = 1.0f;
                    }
                    ++row;
                });
            } else if (Has("BCHUNK_BGEOM_VLIST")) {
                List([&](const char* line) {
                    int i = 0;
                    float x = 0, y = 0, z = 0;
                    if (std::sscanf(line, "%d %f %f %f", &i, &x, &y, &z) == 4) {
                        node.positions.push_back(GameAxes(x, y, z, scale));
                        // One weld entry is added per position, so both arrays keep the same
                        // length and index. Normals and UVs are paired with their weld arrays in
                        // the same way.
                        node.positionWeld.push_back(0);
                    }
                });
            } else if (Has("BCHUNK_BGEOM_FLIST")) {
                List([&](const char* line) {
                    int i = 0, v[3], u[3], n[3], material = 0, twoSided = 0;
                    if (std::sscanf(line, "%d Vrt %d %d %d UV %d %d %d Nrm %d %d %d Mat %d 2Si %d", &i, &v[0], &v[1],
                                    &v[2], &u[0], &u[1], &u[2], &n[0], &n[1], &n[2], &material, &twoSided) == 12) {
                        GeometryFace f;
                        // Corners "7 8 9" are stored as {9, 8, 7}. Position, UV and normal indices
                        // must be reversed together, or a corner would pick up another corner's UV
                        // or normal.
                        f.position = {v[2], v[1], v[0]};
                        f.uv = {u[2], u[1], u[0]};
                        f.normal = {n[2], n[1], n[0]};
                        f.material = material;
                        f.twoSided = twoSided;
                        node.faces.push_back(f);
                        // The remapped list starts as an equal copy, with the same length and
                        // order as the faces.
                        node.remappedFaces.push_back(f);
                    }
                });
            } else if (Has("BCHUNK_BGEOM_CLRCHANNEL")) {
                ReadChannel(node);
            } else if (Has("BCHUNK_BGEOM_SMOOTHLIST")) {
                List([&](const char* line) {
                    int i = 0;
                    unsigned g = 0;
                    if (std::sscanf(line, "%d Grp %u", &i, &g) == 2)
                        node.smoothing.push_back(g);
                });
            } else if (Has("BCHUNK_BGEOM_ELIST")) {
                List([&](const char* line) {
                    int i = 0, a = 0, b = 0, c = 0;
                    if (std::sscanf(line, "%d %d %d %d", &i, &a, &b, &c) == 4)
                        node.edges.push_back({b, a, c});
                });
            } else if (Has("BCHUNK_BGEOM_NLIST")) {
                List([&](const char* line) {
                    int i = 0;
                    float x = 0, y = 0, z = 0;
                    if (std::sscanf(line, "%d %f %f %f", &i, &x, &y, &z) == 4) {
                        // A scale of 1 turns the axes but keeps the normal's length.
                        node.normals.push_back(GameAxes(x, y, z, 1.0f));
                        node.normalWeld.push_back(0);
                    }
                });
            } else if (Has("BCHUNK_BGEOM_ULIST")) {
                List([&](const char* line) {
                    int i = 0;
                    float u = 0, v = 0;
                    if (std::sscanf(line, "%d %f %f", &i, &u, &v) == 3) {
                        node.uvs.push_back({u, v, 0.0f});
                        node.uvWeld.push_back(0);
                    }
                });
            } else if (Has("BCHUNK_BGEOM_AFULIST")) {
                Container([&](int) {
                    if (!Has("BCHUNK_BGEOM_AULIST"))
                        return false;
                    // A list is added even when its block turns out empty, so the index of a list
                    // matches its place among the AULIST blocks.
                    auto& list = node.extraUVs.emplace_back();
                    List([&](const char* line) {
                        int i = 0;
                        float u = 0, v = 0;
                        if (std::sscanf(line, "%d %f %f", &i, &u, &v) == 3)
                            list.push_back({u, v, 0.0f});
                    });
                    return true;
                });
            } else if (Has("BCHUNK_BGEOM_AFFLIST")) {
                Container([&](int) {
                    if (!Has("BCHUNK_BGEOM_AFLIST"))
                        return false;
                    auto& list = node.extraUVFaces.emplace_back();
                    List([&](const char* line) {
                        int i = 0, a = 0, b = 0, c = 0;
                        if (std::sscanf(line, "%d %d %d %d", &i, &a, &b, &c) == 4)
                            list.push_back({a, b, c});
                    });
                    return true;
                });
            } else if (Has("BCHUNK_BGEOM_PROPERTIES")) {
                std::string text;
                bool full = false;
                List([&](const char*) {
                    const std::string l = mLine; // properties keep their lines as written
                    // The limit counts the text so far plus the bare line, not its CR LF: 1000
                    // characters and a line of 24 still fit, giving 1026. The first line that does
                    // not fit sets full, so shorter lines after it are not taken out of sequence.
                    if (full || text.size() + l.size() > 1024) {
                        full = true;
                        return;
                    }
                    text += l + "\r\n";
                });
                if (!text.empty()) {
                    node.hasProperties = true;
                    node.properties = text;
                }
            } else if (Has("BCHUNK_BGEOM_RVLIST")) {
                ReadRange(node.positionRange);
            } else if (Has("BCHUNK_BGEOM_LLIST")) {
                ReadListEntries(node.llist);
            } else if (Has("BCHUNK_BGEOM_RLLIST")) {
                ReadRange(node.llistRange);
            } else if (Has("BCHUNK_BGEOM_RFLIST")) {
                ReadRange(node.faceRange);
            } else if (Has("BCHUNK_BGEOM_RSMOOTH")) {
                ReadRange(node.smoothingRange);
            } else if (Has("BCHUNK_BGEOM_PLIST")) {
                List([&](const char* line) {
                    int i = 0, material = 0;
                    GeometryPolygon poly;
                    // One match is enough, so a line with only an index gives material 0.
                    if (std::sscanf(line, "%d  Mat %d", &i, &material) >= 1)
                        poly.material = material;
                    if (const char* uv = std::strstr(line, "UV")) {
                        int a = 0, b = 0, c = 0, d = 0;
                        const int n = std::sscanf(uv, "UV %d %d %d %d", &a, &b, &c, &d);
                        poly.uvs[0] = a, poly.uvs[1] = b, poly.uvs[2] = c;
                        // "UV 4 5 6 7" fills all four values and sets quad; "UV 4 5 6" leaves the
                        // fourth value and quad at 0.
                        if (n == 4) {
                            poly.uvs[3] = d;
                            poly.quad = 1;
                        }
                    }
                    // Added for every line of the block, even one where nothing scanned, so
                    // polygon indices follow the line count.
                    node.polygons.push_back(poly);
                });
            } else if (Has("BCHUNK_BGEOM_RPLIST")) {
                ReadRange(node.polygonRange);
            } else if (Has("BCHUNK_BGEOM_RNLIST")) {
                ReadRange(node.normalRange);
            } else if (Has("BCHUNK_BGEOM_BNLIST")) {
                ReadListEntries(node.bnlist);
            } else if (Has("BCHUNK_BGEOM_RBNLIST")) {
                ReadRange(node.bnlistRange);
            } else if (Has("BCHUNK_BGEOM_RULIST")) {
                ReadRange(node.uvRange);
            } else if (Has("BCHUNK_BGEOM_RELIST")) {
                ReadRange(node.edgeRange);
            } else if (Has("BCHUNK_BGEOM_INSTANCE")) {
                node.instanceName.clear();
                List([&](const char* line) {
                    int flag = 0;
                    char name[260] = {};
                    // strstr needs the label exactly as spelt, including the two spaces in
                    // "instName  :", whereas white space in a sscanf format matches any amount.
                    if (std::strstr(line, "isInstance:") && std::sscanf(line, "isInstance: %d", &flag) == 1)
                        node.isInstance = flag;
                    else if (std::strstr(line, "instName  :") && std::sscanf(line, "instName  : %259s", name) == 1)
                        node.instanceName = name;
                });
            } else {
                return false;
            }
            // Reached once a branch has read its block. Answering false here would make Container
            // skip the block after it as well.
            return true;
        });
        if (node.normals.empty()) {
            node.normals.push_back({0.0f, 1.0f, 0.0f});
            node.normalWeld.push_back(0);
        }
        if (node.uvs.empty()) {
            node.uvs.push_back({0.0f, 0.0f, 0.0f});
            node.uvWeld.push_back(0);
        }
        if (node.smoothing.empty())
            node.smoothing.push_back(0);
    }

    const char* mText;
    std::size_t mSize;
    std::size_t mPos = 0;
    bool mEnded = false;
    std::string mLine;
    DamageGeometry& mGeometry;
};

} // namespace

// Appends to whatever the geometry already holds. Null text changes nothing.
void ReadGeometryText(const char* text, std::size_t size, DamageGeometry& geometry)
{
    if (text == nullptr)
        return;
    TextWalk(text, size, geometry).Run();
}
