/*
 * Loads damage geometry from a text or chunk file, finds the settings file its nodes name, and
 * merges near-equal vertices. LoadDamageGeometry picks the reader by the path; for chunks, a
 * ChunkWalk checks each header against the space around it and appends materials and nodes. Vertex
 * colours come last, as they need a node's positions, faces and channels together.
 * FindPropertyFile then works on the nodes' property text through LineSplitter, while WeldTable
 * stands apart with its own list of keys.
 */
#include "game/damage/DamageGeometry.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/damage/DamageSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kMaxOpenContainers = 250;
constexpr std::size_t kNameField = 259;

// Builds a little-endian value byte by byte, so `p` needs no alignment and the host's byte order
// does not matter.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
float F32(const uint8_t* p)
{
    const uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A NUL-terminated text inside [p, p + size), at most `limit` characters.
std::string Text(const uint8_t* p, std::size_t size, std::size_t limit)
{
    std::size_t n = 0;
    while (n < size && n < limit && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// File axes (x, y, z) to game axes (-y, z, x).
GeometryVec3 GameAxes(const uint8_t* p, float scale)
{
    // At scale 1, (1, 2, 3) becomes (-2, 3, 1). The change mirrors space, so triangle corners have
    // to be reversed to keep facing the same way; ReadNode and ReadColourChannel do that.
    return {-F32(p + 4) * scale, F32(p + 8) * scale, F32(p) * scale};
}

// A view into the file's bytes, not a copy. `size` counts the payload alone, so the next chunk
// starts 8 + size bytes after this one's header.
struct Chunk {
    const uint8_t* payload;
    std::size_t size;
    uint32_t id;
};

class ChunkWalk {
public:
    ChunkWalk(const uint8_t* data, std::size_t size, DamageGeometry& geometry)
        : mData(data), mSize(size), mGeometry(geometry)
    {
    }

    void Run()
    {
        // Top-level chunks are passed over until the root; from its first child on, chunk after
        // chunk to the end of the file.
        std::size_t p = 0;
        Chunk c{};
        while (At(p, mSize, c) && c.id != HvgChunk::kRoot)
            p += 8 + c.size;
        if (!At(p, mSize, c))
            return;
        for (p += 8; At(p, mSize, c); p += 8 + c.size) {
            if (c.id == HvgChunk::kMatList)
                Children(c, [this](const Chunk& m) {
                    if (m.id == HvgChunk::kMaterial)
                        ReadMaterial(m);
                });
            else if (c.id == HvgChunk::kGeom)
                ReadNode(c);
        }
    }

private:
    // The chunk whose header starts at p, when header and payload lie inside [0, end).
    bool At(std::size_t p, std::size_t end, Chunk& c) const
    {
        // `p > end` comes first because the unsigned subtraction would wrap. Comparing with the
        // room left, not adding to p, keeps a huge size from overflowing: with end 100 and p 80, a
        // size of 12 fits and 13 is refused.
        if (p > end || end - p < 8)
            return false;
        const int32_t size = I32(mData + p + 4);
        if (size < 0 || std::size_t(size) > end - p - 8)
            return false;
        c = Chunk{mData + p + 8, std::size_t(size), U32(mData + p)};
        return true;
    }

    // The children of a container: those inside its payload, up to 8 bytes short of its end.
    template <typename F>
    void Children(const Chunk& container, F&& visit)
    {
        // Past the limit a container counts as having no children, which bounds the recursion
        // through nested visitors.
        if (mDepth >= kMaxOpenContainers)
            return;
        ++mDepth;
        const std::size_t base = std::size_t(container.payload - mData);
        const std::size_t end = base + container.size;
        Chunk c{};
        // The first test amounts to offset + 8 < container size; base is at least 8, since a
        // payload follows its header, so base - 8 cannot wrap. In a 20-byte container, a child
        // with 4 bytes of payload ends at offset 12, and the walk stops because 12 + 8 is not
        // below 20.
        for (std::size_t p = base; p - (base - 8) < container.size && At(p, end, c); p += 8 + c.size)
            visit(c);
        --mDepth;
    }

    // `index` is the material's place in file order and is set along with the id, so a material
    // without an id chunk keeps its default index.
    void ReadMaterial(const Chunk& chunk)
    {
        mGeometry.materials.push_back(std::make_unique<GeometryMaterial>());
        GeometryMaterial& m = *mGeometry.materials.back();
        const int32_t index = int32_t(mGeometry.materials.size() - 1);
        Children(chunk, [&](const Chunk& c) {
            if (c.id == HvgChunk::kMaterialId && c.size >= 4) {
                m.id = U32(c.payload);
                m.index = index;
            } else if (c.id == HvgChunk::kMaterialName) {
                m.name = Text(c.payload, c.size, kNameField);
            } else if (c.id == HvgChunk::kTexture) {
                m.textures.emplace_back();
                GeometryTexture& t = m.textures.back();
                Children(c, [&](const Chunk& tc) {
                    if (tc.id == HvgChunk::kTextureId && tc.size >= 4)
                        t.id = U32(tc.payload);
                    else if (tc.id == HvgChunk::kTextureType && tc.size >= 4)
                        t.type = I32(tc.payload);
                    else if (tc.id == HvgChunk::kTextureName)
                        t.name = Text(tc.payload, tc.size, kNameField);
                });
            }
        });
    }

    static void ReadRange(const Chunk& c, GeometryRange& range)
    {
        if (c.size >= 8)
            range = {I32(c.payload), I32(c.payload + 4)};
    }

    // Repeats the test of ReadColourChannel once the faces are known, because a channel may come
    // before them: an empty channel passes while the node has 0 faces and is dropped here when it
    // has some. Going from the back keeps the indices still to visit valid after an erase.
    static void DropEmptyChannels(GeometryNode& node)
    {
        for (std::size_t i = node.channels.size(); i-- > 0;) {
            const ColourChannel& ch = node.channels[i];
            if (ch.colours.empty() && ch.faces.size() != node.faces.size())
                node.channels.erase(node.channels.begin() + std::ptrdiff_t(i));
        }
    }

    void ReadColourChannel(GeometryNode& node, const Chunk& c)
    {
        ColourChannel ch;
        if (c.size >= 48) {
            ch.name = Text(c.payload, 40, 31);
            // Counts that claim more than the payload holds are cut to what it holds.
            const std::size_t room = c.size - 48;
            const std::size_t k = std::min<std::size_t>(U32(c.payload + 40), room / 4);
            // Faces get what the colours leave. A 100-byte payload has room for 52 bytes; 5
            // colours take 20, and the other 32 hold at most 2 faces, whatever the count claims.
            const std::size_t m = std::min<std::size_t>(U32(c.payload + 44), (room - 4 * k) / 16);
            const uint8_t* p = c.payload + 48;
            for (std::size_t i = 0; i < k; ++i, p += 4)
                ch.colours.push_back({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f});
            // Corners are reversed like those of the node's faces, because BuildVertexColours
            // pairs the two corner by corner.
            for (std::size_t i = 0; i < m; ++i, p += 16)
                ch.faces.push_back({I32(p + 8), I32(p + 4), I32(p)});
        }
        if (!ch.colours.empty() || ch.faces.size() == node.faces.size())
            node.channels.push_back(std::move(ch));
    }

    // Appends a node and fills it from its chunks; a repeated list chunk adds to its list. Bytes
    // too few for a whole entry are ignored: a 30-byte vertex list gives 2 positions. The weld
    // lists grow with positions, normals and uvs so that their indices match.
    void ReadNode(const Chunk& chunk)
    {
        mGeometry.nodes.push_back(std::make_unique<GeometryNode>());
        GeometryNode& node = *mGeometry.nodes.back();
        const float scale = mGeometry.scale;
        Children(chunk, [&](const Chunk& c) {
            const uint8_t* p = c.payload;
            switch (c.id) {
            case HvgChunk::kData:
                if (c.size > 8)
                    node.name = Text(p + 8, c.size - 8, kNameField);
                break;
            case HvgChunk::kPivot:
                if (c.size >= 52) {
                    node.pivot = bMatrix4{};
                    for (int r = 0; r < 3; ++r)
                        for (int k = 0; k < 3; ++k)
                            node.pivot.At(r, k) = F32(p + 4 * (3 * r + k));
                    const GeometryVec3 t = GameAxes(p + 36, scale);
                    node.pivot.At(3, 0) = t[0], node.pivot.At(3, 1) = t[1], node.pivot.At(3, 2) = t[2];
                    node.pivot.At(3, 3) = 1.0f;
                }
                break;
            case HvgChunk::kVList:
                for (std::size_t i = 0; i < c.size / 12; ++i) {
                    node.positions.push_back(GameAxes(p + 12 * i, scale));
                    node.positionWeld.push_back(0);
                }
                break;
            case HvgChunk::kNList:
                for (std::size_t i = 0; i < c.size / 12; ++i) {
                    node.normals.push_back(GameAxes(p + 12 * i, 1.0f));
                    node.normalWeld.push_back(0);
                }
                break;
            case HvgChunk::kUList:
                for (std::size_t i = 0; i < c.size / 8; ++i) {
                    node.uvs.push_back({F32(p + 8 * i), F32(p + 8 * i + 4), 0.0f});
                    node.uvWeld.push_back(0);
                }
                break;
            case HvgChunk::kFList:
                for (std::size_t i = 0; i < c.size / 56; ++i) {
                    const uint8_t* f = p + 56 * i;
                    GeometryFace face;
                    // The three triples are reversed alike, so position, uv and normal stay
                    // paired. File corners 10, 11, 12 become 12, 11, 10, which makes up for the
                    // mirroring in GameAxes.
                    face.position = {I32(f + 8), I32(f + 4), I32(f)};
                    face.uv = {I32(f + 24), I32(f + 20), I32(f + 16)};
                    face.normal = {I32(f + 40), I32(f + 36), I32(f + 32)};
                    face.material = I32(f + 48);
                    face.twoSided = int8_t(f[52]);
                    node.faces.push_back(face);
                    node.remappedFaces.push_back(face);
                }
                DropEmptyChannels(node);
                break;
            case HvgChunk::kColourChannel:
                ReadColourChannel(node, c);
                break;
            case HvgChunk::kSmoothList:
                for (std::size_t i = 0; i < c.size / 4; ++i)
                    node.smoothing.push_back(U32(p + 4 * i));
                break;
            case HvgChunk::kEList:
                for (std::size_t i = 0; i < c.size / 16; ++i) {
                    const uint8_t* e = p + 16 * i;
                    // Reversed corners also swap the first two edges: with edge i running from
                    // corner i to the next, new edge 0 joins old corners 2 and 1, which was edge
                    // 1. The last edge joins the same pair either way.
                    node.edges.push_back({e[1] != 0 ? 1 : 0, e[0] != 0 ? 1 : 0, e[2] != 0 ? 1 : 0});
                }
                break;
            case HvgChunk::kExtraUVLists:
                Children(c, [&](const Chunk& u) {
                    if (u.id != HvgChunk::kExtraUVList)
                        return;
                    std::vector<GeometryVec3> list;
                    for (std::size_t i = 0; i < u.size / 8; ++i)
                        list.push_back({F32(u.payload + 8 * i), F32(u.payload + 8 * i + 4), 0.0f});
                    node.extraUVs.push_back(std::move(list));
                });
                break;
            case HvgChunk::kExtraUVFaceLists:
                Children(c, [&](const Chunk& u) {
                    if (u.id != HvgChunk::kExtraUVFaceList)
                        return;
                    std::vector<GeometryIndex3> list;
                    for (std::size_t i = 0; i < u.size / 12; ++i) {
                        const uint8_t* q = u.payload + 12 * i;
                        list.push_back({I32(q), I32(q + 4), I32(q + 8)});
                    }
                    node.extraUVFaces.push_back(std::move(list));
                });
                break;
            case HvgChunk::kProperties:
                node.hasProperties = true;
                // The last payload byte is left out whatever it holds. The size test keeps size -
                // 1 from wrapping on an empty chunk, which still marks the node as having
                // properties.
                node.properties = c.size > 0 ? Text(p, c.size, c.size - 1) : std::string();
                break;
            case HvgChunk::kLList:
            case HvgChunk::kBNList: {
                auto& list = c.id == HvgChunk::kLList ? node.llist : node.bnlist;
                for (std::size_t i = 0; i < c.size / 32; ++i) {
                    const uint8_t* e = p + 32 * i;
                    list.push_back({GameAxes(e, 1.0f), I32(e + 16), F32(e + 20)});
                }
                break;
            }
            case HvgChunk::kPList:
                for (std::size_t i = 0; i < c.size / 88; ++i) {
                    const uint8_t* e = p + 88 * i;
                    GeometryPolygon poly;
                    poly.flag = e[84];
                    poly.quad = int8_t(e[85]);
                    // The quad byte decides how many slots are read: 16 corners and 4 uvs when it
                    // is 1, else 15 and 3. Slots have fixed offsets, so the uvs start at 64 = 16 ×
                    // 4 in both cases.
                    const int q = poly.quad == 1 ? 1 : 0;
                    for (int k = 0; k < 15 + q; ++k)
                        poly.corners[k] = I32(e + 4 * k);
                    for (int k = 0; k < 3 + q; ++k)
                        poly.uvs[k] = I32(e + 64 + 4 * k);
                    poly.material = I32(e + 80);
                    node.polygons.push_back(poly);
                }
                break;
            case HvgChunk::kExtents:
                if (c.size >= 24) {
                    const GeometryVec3 lo = GameAxes(p, 1.0f), hi = GameAxes(p + 12, 1.0f);
                    std::copy(lo.begin(), lo.end(), node.extents);
                    std::copy(hi.begin(), hi.end(), node.extents + 3);
                }
                break;
            case HvgChunk::kInstance:
                node.instanceName.clear();
                if (c.size >= 4) {
                    node.isInstance = I32(p);
                    node.instanceName = Text(p + 4, c.size - 4, kNameField);
                }
                break;
            case HvgChunk::kRVList: ReadRange(c, node.positionRange); break;
            case HvgChunk::kRFList: ReadRange(c, node.faceRange); break;
            case HvgChunk::kRSmooth: ReadRange(c, node.smoothingRange); break;
            case HvgChunk::kREList: ReadRange(c, node.edgeRange); break;
            case HvgChunk::kRUList: ReadRange(c, node.uvRange); break;
            case HvgChunk::kRNList: ReadRange(c, node.normalRange); break;
            case HvgChunk::kRLList: ReadRange(c, node.llistRange); break;
            case HvgChunk::kRPList: ReadRange(c, node.polygonRange); break;
            case HvgChunk::kRBNList: ReadRange(c, node.bnlistRange); break;
            default: break; // the transform matrix and unknown chunks are passed over
            }
        });
        // An empty list gets one default entry so that index 0 exists. This has to wait until all
        // chunks are read, or the entry would shift the indices of a list that comes later.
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

    const uint8_t* mData;
    std::size_t mSize;
    DamageGeometry& mGeometry;
    std::size_t mDepth = 0;
};

} // namespace

void ReadGeometryChunks(const uint8_t* data, std::size_t size, DamageGeometry& geometry)
{
    if (data == nullptr)
        return;
    ChunkWalk(data, size, geometry).Run();
}

// Turns each channel's per-corner colours into one colour per position. Every channel gets an
// entry, even an empty one, so indices match `channels`. The last face to touch a position wins:
// if faces 0 and 3 share position 7, face 3's colour stays. An array reaches only to the highest
// position coloured, and gaps hold zeros, so check its size before indexing by position.
void BuildVertexColours(GeometryNode& node)
{
    node.vertexColours.clear();
    for (const ColourChannel& ch : node.channels) {
        auto& colours = node.vertexColours.emplace_back();
        const std::size_t faces = std::min(node.faces.size(), ch.faces.size());
        for (std::size_t f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k) {
                const int32_t colour = ch.faces[f][std::size_t(k)];
                const int32_t position = node.faces[f].position[std::size_t(k)];
                // Only colours the table has, at positions the node has: an index from the
                // file never grows the array past the node's own size.
                if (colour < 0 || std::size_t(colour) >= ch.colours.size() || position < 0 ||
                    std::size_t(position) >= node.positions.size())
                    continue;
                if (colours.size() <= std::size_t(position))
                    colours.resize(std::size_t(position) + 1, {0.0f, 0.0f, 0.0f, 0.0f});
                colours[std::size_t(position)] = ch.colours[std::size_t(colour)];
            }
    }
}

// The extension test is case-sensitive and matches anywhere in the path, .ASE first. `geometry` is
// not cleared here: for a chunk file, nodes from an earlier load stay and would satisfy the final
// node test.
bool LoadDamageGeometry(const char* path, DamageGeometry& geometry)
{
    if (path == nullptr)
        return false;
    const bool text = std::strstr(path, ".ASE") != nullptr;
    if (!text && std::strstr(path, ".HVG") == nullptr)
        return false;
    int size = 0;
    void* block = bGetFile(path, &size, 0x404);
    if (block == nullptr)
        return false;
    const std::size_t length = size > 0 ? std::size_t(size) : 0;
    if (text)
        ReadGeometryText(static_cast<const char*>(block), length, geometry);
    else
        ReadGeometryChunks(static_cast<const uint8_t*>(block), length, geometry);
    // Freed ahead of the node test so that neither return leaks it; the chunk reader has copied
    // what it keeps.
    bFree(block);
    if (geometry.nodes.empty())
        return false;
    for (auto& node : geometry.nodes)
        BuildVertexColours(*node);
    return true;
}

// Only the first 1022 characters are kept, so lines beyond them are never returned.
LineSplitter::LineSplitter(const std::string& text, const char* separators)
    : mText(text.substr(0, 1022)), mSeparators(separators)
{
}

// Skips runs of separators, so no empty line is returned. At the end mPos rests at the text's
// size, so further calls return false too and leave `line` alone.
bool LineSplitter::Next(std::string& line)
{
    mPos = mText.find_first_not_of(mSeparators, mPos);
    if (mPos == std::string::npos) {
        mPos = mText.size();
        return false;
    }
    std::size_t end = mText.find_first_of(mSeparators, mPos);
    if (end == std::string::npos)
        end = mText.size();
    line = mText.substr(mPos, end - mPos);
    mPos = end;
    return true;
}

// Stops at the first node that names a file. Within that node the last matching line wins for
// CollisionFile, the first for other kinds. The result is true in every case.
bool FindPropertyFile(const std::vector<std::unique_ptr<GeometryNode>>& nodes, DamageSettings& settings,
                      const char* kind)
{
    settings.SetDefaults();
    const bool collision = std::strcmp(kind, "CollisionFile") == 0;
    // `kind` becomes part of a scanf format, so it must hold no percent sign. The width of 259
    // leaves room for the NUL in the 260-byte buffer.
    const std::string format = std::string(kind) + " %259s";
    std::string name;
    for (const auto& node : nodes) {
        if (!node->hasProperties)
            continue;
        LineSplitter lines(node->properties);
        std::string line;
        while (lines.Next(line)) {
            if (line.find(kind) == std::string::npos)
                continue;
            char found[260] = {};
            const std::size_t at = line.find(kind);
            if (std::sscanf(line.c_str() + at, format.c_str(), found) == 1) {
                name = found;
                if (!collision)
                    break; // the first material file of the node
            }
        }
        if (!name.empty())
            break;
    }
    // Without a name, a collision kind keeps the defaults set at the top and reads no file.
    if (name.empty() && !collision)
        name = "default.mtl";
    if (!name.empty())
        ReadDamageSettings(name.c_str(), settings); // a file that cannot be read leaves the defaults
    return true;
}

int WeldTable::FindOrAdd(const WeldKey& key, uint32_t tag, int32_t position, uint32_t third)
{
    int index = -1;
    if ((positionTolerance > 0.0f || normalTolerance > 0.0f || uvTolerance > 0.0f) && !mKeys.empty()) {
        for (std::size_t i = 0; i < mKeys.size(); ++i) {
            const WeldKey& k = mKeys[i];
            bool match = std::fabs(k.u - key.u) <= uvTolerance && std::fabs(k.v - key.v) <= uvTolerance;
            for (int c = 0; c < 3 && match; ++c)
                match = std::fabs(k.position[c] - key.position[c]) <= positionTolerance &&
                        std::fabs(k.normal[c] - key.normal[c]) <= normalTolerance;
            if (match) {
                // At position tolerance 0 a match is not used, and the key is added as new
                // whatever the other tolerances allow.
                if (positionTolerance != 0.0f)
                    index = int(i);
                break;
            }
        }
    }
    if (index < 0) {
        mKeys.push_back(key);
        index = int(mKeys.size() - 1);
    }
    if (mRecords.size() <= std::size_t(index))
        mRecords.resize(std::size_t(index) + 1);
    // The key keeps its first values, but the record is overwritten on each call, so after a merge
    // it holds the latest caller's tag, position and third.
    mRecords[std::size_t(index)] = WeldRecord{tag, position, third};
    return index;
}
