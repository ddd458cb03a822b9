#pragma once
// A car's damage geometry as loaded from its exported scene: named mesh nodes (the body, the
// deformable parts, the sockets, the zone planes and the deformed shapes) and their materials.
// Vectors are in game axes and metres; every face's corners are in the game's winding.
#include "game/core/math/bMatrix.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using GeometryVec3 = std::array<float, 3>;
using GeometryIndex3 = std::array<int32_t, 3>;

struct GeometryFace {
    GeometryIndex3 position{};
    GeometryIndex3 uv{};
    GeometryIndex3 normal{};
    int32_t material = 0;
    int32_t twoSided = 0;
    bool operator==(const GeometryFace&) const = default;
};

struct ColourChannel {
    std::string name;                            // at most 31 characters
    std::vector<std::array<float, 4>> colours;   // RGBA 0..1
    std::vector<GeometryIndex3> faces;           // colour index per face corner
};

// An entry of the node's LLIST and BNLIST tables: a vector, a value and a weight.
struct GeometryListEntry {
    GeometryVec3 vector{};
    int32_t value = 0;
    float weight = 0.0f;
    bool operator==(const GeometryListEntry&) const = default;
};

// A PLIST entry: up to 16 corner values, up to 4 UV values, the material and two flag bytes.
struct GeometryPolygon {
    int32_t corners[16] = {};
    int32_t uvs[4] = {};
    int32_t material = 0;
    uint8_t flag = 0;
    int8_t quad = 0;
    bool operator==(const GeometryPolygon&) const = default;
};

using GeometryRange = std::array<int32_t, 2>;

struct GeometryNode {
    std::string name;          // at most 259 characters
    std::string instanceName;
    int32_t isInstance = 0;
    float extents[6] = {};     // min x, y, z, max x, y, z
    std::vector<GeometryVec3> positions;
    GeometryRange positionRange{};
    std::vector<GeometryFace> faces;
    GeometryRange faceRange{};
    std::vector<ColourChannel> channels;
    std::vector<uint32_t> smoothing;
    GeometryRange smoothingRange{};
    std::vector<GeometryIndex3> edges; // visibility of edges 0-1, 1-2, 2-0 per face
    GeometryRange edgeRange{};
    std::vector<GeometryVec3> uvs;     // (u, v, 0)
    GeometryRange uvRange{};
    std::vector<GeometryVec3> normals;
    GeometryRange normalRange{};
    std::vector<std::vector<GeometryVec3>> extraUVs;
    std::vector<std::vector<GeometryIndex3>> extraUVFaces;
    std::vector<GeometryListEntry> llist;
    GeometryRange llistRange{};
    std::vector<GeometryPolygon> polygons;
    GeometryRange polygonRange{};
    std::vector<GeometryListEntry> bnlist;
    GeometryRange bnlistRange{};
    bool hasProperties = false;
    std::string properties;
    bMatrix4 pivot{};
    std::vector<std::vector<std::array<float, 4>>> vertexColours; // per channel, per position
    std::vector<GeometryFace> remappedFaces;
    std::vector<int32_t> positionWeld, normalWeld, uvWeld;
};

struct GeometryTexture {
    int32_t type = -1;
    uint32_t id = 0;
    std::string name;
};

struct GeometryMaterial {
    uint32_t id = 0;
    int32_t index = -1;
    std::string name;
    std::vector<GeometryTexture> textures;
};

struct DamageGeometry {
    std::vector<std::unique_ptr<GeometryNode>> nodes;
    std::vector<std::unique_ptr<GeometryMaterial>> materials;
    float scale = 0.01f;
};

// Chunk ids of the geometry chunk file; bit 31 marks a container.
namespace HvgChunk {
constexpr uint32_t kRoot = 0x80011000;
constexpr uint32_t kMatList = 0x80012000;
constexpr uint32_t kMaterial = 0x80012001;
constexpr uint32_t kMaterialId = 0x00012003;
constexpr uint32_t kMaterialIx = 0x00000003;
constexpr uint32_t kMaterialName = 0x00010103;
constexpr uint32_t kTexture = 0x80012004;
constexpr uint32_t kTextureId = 0x00012005;
constexpr uint32_t kTextureType = 0x00012006;
constexpr uint32_t kTextureName = 0x00010102;
constexpr uint32_t kGeom = 0x80011200;
constexpr uint32_t kMatrix = 0x00011206;
constexpr uint32_t kData = 0x00011207;
constexpr uint32_t kPivot = 0x0001121A;
constexpr uint32_t kVList = 0x00011201;
constexpr uint32_t kFList = 0x00011202;
constexpr uint32_t kColourChannel = 0x00011224;
constexpr uint32_t kSmoothList = 0x00011217;
constexpr uint32_t kEList = 0x00011212;
constexpr uint32_t kNList = 0x00011204;
constexpr uint32_t kUList = 0x00011205;
constexpr uint32_t kExtraUVLists = 0x80011218;
constexpr uint32_t kExtraUVList = 0x00011219;
constexpr uint32_t kExtraUVFaceLists = 0x8001121B;
constexpr uint32_t kExtraUVFaceList = 0x0001121C;
constexpr uint32_t kProperties = 0x00011208;
constexpr uint32_t kLList = 0x00011211;
constexpr uint32_t kPList = 0x00011213;
constexpr uint32_t kBNList = 0x00011214;
constexpr uint32_t kExtents = 0x00011210;
constexpr uint32_t kInstance = 0x00011209;
constexpr uint32_t kRVList = 0x00011401;
constexpr uint32_t kRFList = 0x00011402;
constexpr uint32_t kRSmooth = 0x00011417;
constexpr uint32_t kREList = 0x00011412;
constexpr uint32_t kRUList = 0x00011405;
constexpr uint32_t kRNList = 0x00011404;
constexpr uint32_t kRLList = 0x00011411;
constexpr uint32_t kRPList = 0x00011413;
constexpr uint32_t kRBNList = 0x00011414;
} // namespace HvgChunk

// Reads a geometry chunk file held in memory into `geometry` (appending nodes and materials).
// Malformed chunks end the walk where they stand; nothing is read outside the buffer.
void ReadGeometryChunks(const uint8_t* data, std::size_t size, DamageGeometry& geometry);

// Reads the text export of the same geometry (keyword lines with brace blocks), up to `size`
// bytes or the first NUL.
void ReadGeometryText(const char* text, std::size_t size, DamageGeometry& geometry);

// Per node and colour channel, the colour of each position from the faces' corners (a shared
// position takes the colour of its last corner). Indices outside the channel's table or the
// node's positions are passed over.
void BuildVertexColours(GeometryNode& node);

// A cursor over a text's lines: runs of characters between separators (CR and LF unless given).
// Only the first 1022 characters of the text take part.
class LineSplitter {
public:
    explicit LineSplitter(const std::string& text, const char* separators = "\r\n");
    // The next non-empty line; false at the end.
    bool Next(std::string& line);

private:
    std::string mText;
    std::string mSeparators;
    std::size_t mPos = 0;
};

struct DamageSettings;
// The settings file a node's properties name ("CollisionFile" or "MaterialFile"), read into
// `settings` (set to the defaults first). Nodes are tried in order and the first that names a file
// decides: for "CollisionFile" the node's last such line, for "MaterialFile" its first. Without a
// name "MaterialFile" reads "default.mtl" and "CollisionFile" reads nothing. Always true.
bool FindPropertyFile(const std::vector<std::unique_ptr<GeometryNode>>& nodes, DamageSettings& settings,
                      const char* kind);

// Welding of mesh corners: a key per distinct corner (position, normal, UV); corners within the
// tolerances share a key. Each key keeps a record {tag, position index, third value}.
struct WeldKey {
    float position[3] = {};
    float normal[3] = {};
    float u = 0.0f, v = 0.0f;
};
struct WeldRecord {
    uint32_t tag = 0;
    int32_t position = 0;
    uint32_t third = 0;
};
class WeldTable {
public:
    float positionTolerance = 0.0f, normalTolerance = 0.0f, uvTolerance = 0.0f;
    // The index of the first key within the tolerances (only with a position tolerance above 0),
    // else of the key appended; the record at that index is set.
    int FindOrAdd(const WeldKey& key, uint32_t tag, int32_t position, uint32_t third);
    const std::vector<WeldKey>& Keys() const { return mKeys; }
    const std::vector<WeldRecord>& Records() const { return mRecords; }

private:
    std::vector<WeldKey> mKeys;
    std::vector<WeldRecord> mRecords;
};

// Loads a geometry file chosen by its name: a path containing ".ASE" is the text export, else one
// containing ".HVG" the chunk file. False when the path names neither, the file cannot be read or
// it yields no node.
bool LoadDamageGeometry(const char* path, DamageGeometry& geometry);
