/*
 * Turns the named nodes of a loaded geometry into damage parts, zone planes, zone records and
 * attachments. BuildPartsFromGeometry works in passes: parts, planes and attachments first, then
 * MORPH nodes, which need their part to exist, then mirrored zone records, and last the tree and
 * the anchoring. Each mesh is welded, paired into quads and marked for duplicates before any
 * lattice is made from it, and the weld indices in the node's remapped faces link those steps.
 * Lists kept in part-list order tie names, corner counts and meshes to the tree's parts. A node
 * that fails a check is dropped.
 */
#include "game/damage/PartBuilder.h"

#include "game/damage/AttachPart.h"
#include "game/damage/AttachmentDamage.h"
#include "game/damage/LatticeFrame.h"
#include "game/damage/NameKey.h"
#include "game/damage/PartTreeUpdate.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

// Indexed by zone, gives the zone on the other side: 0 pairs with 14, 13 with 24, and back again.
// Zones 3, 7 and 12 have no partner. No zone may map to itself, or a centre part's mirrored record
// would replace its own source.
const int kZoneMirror[kZoneSlots] = {14, 15, 16, -1, 17, 18, 19, -1, 20, 21, 22, 23, -1,
                                     24, 0,  1,  2,  4,  5,  6,  8,  9,  10, 11, 13};

// The underscore after the prefix is optional, so FFD_HOOD and FFDHOOD both give HOOD. The
// comparison is case-sensitive, and partName keeps its old value when the prefix doesn't match.
bool MatchNodePrefix(const std::string& nodeName, const char* prefix, std::string& partName)
{
    const std::size_t n = std::strlen(prefix);
    if (nodeName.compare(0, n, prefix) != 0)
        return false;
    std::size_t start = n;
    if (start < nodeName.size() && nodeName[start] == '_')
        ++start;
    partName = nodeName.substr(start, kPartNameMax);
    return true;
}

// Searches from the end for an underscore, a T and a digit, dropping each trailing piece that
// doesn't fit. DOOR_T14_A loses _A, then gives base DOOR and slot 14. The outputs are written only
// on success.
bool ParseMorphName(const std::string& partName, std::string& baseName, int& slot)
{
    std::string name = partName;
    for (;;) {
        const std::size_t cut = name.rfind('_');
        if (cut == std::string::npos)
            return false;
        if (cut + 2 < name.size() && name[cut + 1] == 'T' &&
            std::isdigit(static_cast<unsigned char>(name[cut + 2]))) {
            int value = 0;
            for (std::size_t i = cut + 2; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
                value = value * 10 + (name[i] - '0');
                // Checked after each digit, so a long run of digits is refused before value can
                // overflow.
                if (value >= kZoneSlots)
                    return false;
            }
            baseName = name.substr(0, cut);
            slot = value;
            return true;
        }
        name.resize(cut);
    }
}

// Takes one or two digits and nothing else: 7 and 07 both give 7, while an empty name, 007 or 7A
// is refused.
bool ParseZoneNumber(const std::string& partName, int& zone)
{
    if (partName.empty() || partName.size() > 2)
        return false;
    int value = 0;
    for (char c : partName) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    if (value >= kZoneSlots)
        return false;
    zone = value;
    return true;
}

// Fills zone n and its partner from one plane node, so a node for either side is enough. When both
// sides have nodes, the later one decides both.
bool ReadZonePlane(const GeometryNode& node, int n, DamageZone zones[kZoneSlots])
{
    if (n < 0 || n >= kZoneSlots || node.positions.size() > 4 || node.normals.empty())
        return false;
    DamageZone& zone = zones[n];
    for (std::size_t i = 0; i < node.positions.size(); ++i)
        for (int k = 0; k < 3; ++k)
            zone.corners[i][k] = node.positions[i][k];
    for (int k = 0; k < 3; ++k)
        zone.normal[k] = node.normals[0][k];
    const int p = kZoneMirror[n];
    if (p >= 0) {
        zones[p] = zone;
        for (auto& corner : zones[p].corners)
            corner[0] = -corner[0];
        zones[p].normal[0] = -zones[p].normal[0];
    }
    return true;
}

namespace {

// A rotation limit of plus or minus this value is kept as it stands, since turning it into radians
// would make it an ordinary number.
constexpr float kNoLimit = 1e11f;
constexpr float kGeometryScale = 0.01f;

// Converts a record's limits in place and orders its A and B sets. It must run once per record,
// because a second call would scale and turn the limits again.
bool LimitRowsOk(AttachmentRecord& record)
{
    for (auto& block : record.constraints) {
        for (int axis = 0; axis < kConstraintAxes; ++axis) {
            float* row = block[axis];
            for (int p : {kAMin, kAMax, kBMin, kBMax}) {
                if (axis >= 3) {
                    // Rows 3-5 are rotations in degrees, so 90 becomes about 1.5708; rows 0-2 are
                    // scaled instead, so 5 becomes 0.05.
                    if (row[p] != kNoLimit && row[p] != -kNoLimit)
                        row[p] = row[p] * 3.1415927f / 180.0f;
                } else {
                    row[p] *= kGeometryScale;
                }
            }
            // Puts the set with the smaller maximum in A, its strength with it, so A's maximum
            // never exceeds B's past this point. Maxima of 0.3 and 0.1 trade places.
            if (row[kAMax] > row[kBMax]) {
                std::swap(row[kAMin], row[kBMin]);
                std::swap(row[kAMax], row[kBMax]);
                std::swap(row[kAStrength], row[kBStrength]);
            }
            row[kAStrength] = std::clamp(row[kAStrength], 0.0f, 1000.0f);
            row[kBStrength] = std::clamp(row[kBStrength], 0.0f, 1000.0f);
            if (row[kAMin] > row[kBMin])
                return false;
        }
        // The rotation limits turn one axis along: x takes y's, y takes z's, z takes x's.
        float saved[4];
        // Row 3 is saved first because the next loop overwrites it before row 5 takes its limits.
        int k = 0;
        for (int p : {kAMin, kAMax, kBMin, kBMax})
            saved[k++] = block[3][p];
        for (int p : {kAMin, kAMax, kBMin, kBMax}) {
            block[3][p] = block[4][p];
            block[4][p] = block[5][p];
        }
        k = 0;
        for (int p : {kAMin, kAMax, kBMin, kBMax})
            block[5][p] = saved[k++];
    }
    return true;
}

} // namespace

// Layers a template with the same key, the node's pivot and the node's property lines, in that
// order. The template replaces the whole record, so it must come first. On false the record is
// half set up and the caller drops it.
bool SetUpAttachmentFromNode(const GeometryNode& node, AttachmentRecord& record, const std::string& partName,
                             const std::vector<AttachmentRecord>& templates)
{
    for (const AttachmentRecord& t : templates)
        if (t.nameKey == record.nameKey) {
            record = t;
            break;
        }

    // The loader keeps the pivot's rotation rows in the exporter's axes: (x, y, z) -> (-y, z, x).
    bMatrix4 m = node.pivot;
    for (int row = 0; row < 3; ++row) {
        const bVector4 r = node.pivot[row];
        // A row of (1, 2, 3) becomes (-2, 3, 1). The translation row below is taken over unturned.
        m[row] = bVector4{-r.y, r.z, r.x, 0.0f};
    }
    m[3] = node.pivot[3];
    m[3].w = 1.0f;
    Orthonormalise(m);
    record.restTransform = m;
    record.transform = m;

    // The count starts at 0 so that it shows whether the node's own lines name break-after
    // attachments. If they add none, the template's count comes back, and with it the template's
    // keys.
    const int keptBreakAfter = record.breakAfterCount;
    record.breakAfterCount = 0;
    if (node.hasProperties) {
        LineSplitter lines(node.properties);
        std::string line;
        while (lines.Next(line))
            if (!ParsePartProperty(record, line.c_str()))
                return false;
    }
    if (record.breakAfterCount == 0)
        record.breakAfterCount = keptBreakAfter;

    if (!LimitRowsOk(record))
        return false;
    UpdateLockedFlag(record);
    if (partName.compare(0, 6, "RIGID_") == 0)
        record.flags |= kAttachRigid;
    return true;
}

// Compares the corners as a set, so 1, 2, 3, 4 equals 3, 4, 1, 2. Finding every corner of a in b
// is enough because PairTrianglesIntoQuads leaves out faces with repeated corners.
bool SamePolygon(const LatticePolygon& a, const LatticePolygon& b)
{
    const bool aTriangle = a.v[3] == -1, bTriangle = b.v[3] == -1;
    if (aTriangle != bTriangle)
        return false;
    const int n = aTriangle ? 3 : 4;
    for (int i = 0; i < n; ++i)
        if (std::find(b.v, b.v + n, a.v[i]) == b.v + n)
            return false;
    return true;
}

// Later matches overwrite earlier ones, so a link names the nearest earlier copy: with equal
// polygons 0, 2 and 5, 2 links to 0 and 5 to 2.
void MarkDuplicatePolygons(std::vector<LatticePolygon>& polygons)
{
    for (std::size_t i = 0; i < polygons.size(); ++i)
        for (std::size_t j = i + 1; j < polygons.size(); ++j)
            if (SamePolygon(polygons[i], polygons[j]))
                polygons[j].link = static_cast<int32_t>(i);
}

// Edges match in either direction, so 3-7 equals 7-3. Entries already marked are skipped as
// sources, so with equal edges 0, 2 and 5 both later ones point at 0.
void MarkDuplicateEdges(std::vector<LatticeEdgeEntry>& edges)
{
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].copyOf != -1)
            continue;
        for (std::size_t j = 0; j < edges.size(); ++j) {
            if (j == i)
                continue;
            const bool same = (edges[j].a == edges[i].a && edges[j].b == edges[i].b) ||
                              (edges[j].a == edges[i].b && edges[j].b == edges[i].a);
            if (same)
                edges[j].copyOf = static_cast<int32_t>(i);
        }
    }
}

// DOOR_RIGHT gives DOOR_LEFT and the reverse. A name with neither word comes back unchanged, which
// MirrorZoneRecordOnto takes as the sign of a part on the centre line.
std::string MirroredPartName(const std::string& name)
{
    std::size_t at = name.find("RIGHT");
    if (at != std::string::npos)
        return name.substr(0, at) + "LEFT";
    at = name.find("LEFT");
    if (at != std::string::npos)
        return name.substr(0, at) + "RIGHT";
    return name;
}

// bounds holds the minima in 0-2 and the maxima in 3-5. It only ever grows, so repeated calls
// gather several boxes.
void WidenBoundsByBox(float bounds[6], const bMatrix4& m, const float e[3])
{
    const bVector3 plus{e[0], e[1], e[2]}, minus{-e[0], -e[1], -e[2]};
    bVector3 hi, lo;
    bTransformPoint(&plus, &m, &hi);
    bTransformPoint(&minus, &m, &lo);
    const float his[3] = {hi.x, hi.y, hi.z}, los[3] = {lo.x, lo.y, lo.z};
    for (int k = 0; k < 3; ++k) {
        bounds[3 + k] = std::max(bounds[3 + k], his[k]);
        bounds[k] = std::min(bounds[k], los[k]);
    }
}

namespace {

// The first hidden edge of face `f` (0-2), or -1 when all are visible or the flags do not reach it.
int HiddenEdge(const GeometryNode& node, std::size_t f)
{
    if (f >= node.edges.size())
        return -1;
    // Edge k runs from corner k to corner (k + 1) % 3, and a flag of 0 means hidden.
    for (int k = 0; k < 3; ++k)
        if (node.edges[f][k] == 0)
            return k;
    return -1;
}

// Compares indices, so after welding it catches faces whose corners merged into one vertex.
bool Degenerate(const GeometryIndex3& c)
{
    return c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
}

} // namespace

// Joins triangles that share a hidden edge into quads and passes the rest on as triangles.
// WeldPartVertices must have run on the node, because two triangles meet only when their shared
// corners have the same weld index.
bool PairTrianglesIntoQuads(const GeometryNode& node, std::vector<LatticePolygon>& out)
{
    const std::vector<GeometryFace>& faces = node.remappedFaces;
    std::vector<uint8_t> used(faces.size(), 0);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (used[f])
            continue;
        used[f] = 1;
        const GeometryIndex3& c = faces[f].position;
        if (Degenerate(c))
            continue;
        LatticePolygon polygon{{c[0], c[1], c[2], -1}, -1, faces[f].material};
        const int h = HiddenEdge(node, f);
        if (h >= 0) {
            const int32_t hs = c[h], he = c[(h + 1) % 3];
            for (std::size_t g = f + 1; g < faces.size(); ++g) {
                const GeometryIndex3& d = faces[g].position;
                if (used[g] || Degenerate(d) || faces[g].material != faces[f].material)
                    continue;
                const int hp = HiddenEdge(node, g);
                if (hp < 0)
                    continue;
                const int32_t ps = d[hp], pe = d[(hp + 1) % 3];
                // The shared edge may run either way round, since neighbours with the same winding
                // cross it in opposite directions.
                if (!((ps == hs && pe == he) || (ps == he && pe == hs)))
                    continue;
                // A back-to-back copy of the same triangle shares the edge too, but adds no fourth
                // corner.
                const bool sameTriangle = std::find(d.begin(), d.end(), c[0]) != d.end() &&
                                          std::find(d.begin(), d.end(), c[1]) != d.end() &&
                                          std::find(d.begin(), d.end(), c[2]) != d.end();
                if (sameTriangle)
                    continue;
                // x is the corner of g opposite the shared edge, put in right after corner h to
                // keep the outline in order. For c = (0, 1, 2) with h = 1 and d = (2, 1, 3), x is
                // 3 and the quad is 0, 1, 3, 2.
                const int32_t x = d[(hp + 2) % 3];
                int k = 0;
                for (int i = 0; i < 3; ++i) {
                    polygon.v[k++] = c[i];
                    if (i == h)
                        polygon.v[k++] = x;
                }
                used[g] = 1;
                break;
            }
        }
        out.push_back(polygon);
    }
    return true;
}

namespace {

bool EqualNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// Gives each face corner a weld index and writes it into remappedFaces, leaving faces as loaded.
// The weld table and cornerWelds are added to, not cleared, so the caller passes empty ones; on
// false they are partly filled.
bool WeldPartVertices(const std::vector<GeometryNode*>& nodes, const DamageSettings& settings, WeldTable& weld,
                      std::vector<int32_t>& cornerWelds, std::vector<std::array<float, 3>>& positions)
{
    bMatrix4 base;
    bIdentityMatrix(&base);
    // With this setting, all nodes are brought into the space of the first node's pivot; otherwise
    // their positions are used as they are.
    if (settings.geometryRelativeToPivot != 0 && !nodes.empty())
        bInvertMatrix(&base, &nodes[0]->pivot);
    weld.positionTolerance = settings.positionWeldThreshold * kDamageGeometryScale;
    weld.normalTolerance = settings.normalWeldThreshold;
    weld.uvTolerance = settings.uvWeldThreshold;

    for (std::size_t n = 0; n < nodes.size(); ++n) {
        GeometryNode& node = *nodes[n];
        node.remappedFaces = node.faces;
        // -1 marks an element that no face uses. A position shared by corners with different
        // normals can get several weld indices, and the one written last stays.
        node.positionWeld.assign(node.positions.size(), -1);
        node.normalWeld.assign(node.normals.size(), -1);
        node.uvWeld.assign(node.uvs.size(), -1);
        for (GeometryFace& face : node.remappedFaces) {
            for (int k = 0; k < 3; ++k) {
                const int32_t p = face.position[k], nIndex = face.normal[k], t = face.uv[k];
                if (p < 0 || std::size_t(p) >= node.positions.size())
                    return false;
                if (!node.normals.empty() && (nIndex < 0 || std::size_t(nIndex) >= node.normals.size()))
                    return false;
                if (!node.uvs.empty() && (t < 0 || std::size_t(t) >= node.uvs.size()))
                    return false;
                WeldKey key;
                const bVector3 v{node.positions[p][0], node.positions[p][1], node.positions[p][2]};
                bVector3 at;
                bTransformPoint(&v, &base, &at);
                key.position[0] = at.x, key.position[1] = at.y, key.position[2] = at.z;
                if (!node.normals.empty()) {
                    const bVector3 nv{node.normals[nIndex][0], node.normals[nIndex][1], node.normals[nIndex][2]};
                    bVector3 turned;
                    bRotateVector(&nv, &base, &turned);
                    // Scaled back to length 1 in case base carries a scale, so the tolerance means
                    // the same for each normal. A zero-length normal keeps the key's default
                    // instead of being divided by 0.
                    const float len = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
                    if (len > 0.0f)
                        key.normal[0] = turned.x / len, key.normal[1] = turned.y / len, key.normal[2] = turned.z / len;
                }
                if (!node.uvs.empty())
                    key.u = node.uvs[t][0], key.v = node.uvs[t][1];
                // The node index n is the tag, by which WeldedColours later finds the node again.
                const int w = weld.FindOrAdd(key, static_cast<uint32_t>(n), p, static_cast<uint32_t>(face.material));
                if (w >= kMaxLatticeParticles)
                    return false; // edges address particles by 8-bit index
                face.position[k] = w;
                cornerWelds.push_back(w);
                node.positionWeld[p] = w;
                if (!node.normals.empty())
                    node.normalWeld[nIndex] = w;
                if (!node.uvs.empty())
                    node.uvWeld[t] = w;
            }
        }
    }

    // Filled in weld order, so a weld index in a face is also an index into positions.
    positions.clear();
    for (const WeldKey& key : weld.Keys())
        positions.push_back({key.position[0], key.position[1], key.position[2]});
    const float r = settings.randomizeVertices;
    // Jitter comes after welding, so corners that share a vertex move together and no gaps open
    // between them.
    if (r != 0.0f) {
        // The xorshift steps need a state other than 0, or they would give 0 forever.
        uint32_t state = 0x2545F491u; // fixed seed: loads are repeatable
        for (auto& p : positions)
            for (float& c : p) {
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                // The top 24 bits give a fraction from 0 up to but not including 1, which is
                // spread over -r/2 to r/2. With r = 0.02, a fraction of 0.75 shifts the coordinate
                // by 0.005.
                c += float(state >> 8) * (1.0f / 16777216.0f) * r - r * 0.5f;
            }
    }
    return true;
}

// channels and vertexColours run in parallel, and the first channel whose name matches decides.
// The pointer goes into the node and is good only while its vertexColours stay unchanged.
const std::vector<std::array<float, 4>>* FindVertexColours(const GeometryNode& node, const char* name)
{
    for (std::size_t i = 0; i < node.channels.size(); ++i)
        if (EqualNoCase(node.channels[i].name, name))
            return i < node.vertexColours.size() ? &node.vertexColours[i] : nullptr;
    return nullptr;
}

// Returns one colour per weld record, black where the node has no such channel or the channel is
// too short, so the list stays in step with the records.
std::vector<std::array<float, 3>> WeldedColours(const std::vector<GeometryNode*>& nodes, const WeldTable& weld,
                                                const char* channel)
{
    std::vector<std::array<float, 3>> out(weld.Records().size(), {0.0f, 0.0f, 0.0f});
    for (std::size_t i = 0; i < out.size(); ++i) {
        const WeldRecord& record = weld.Records()[i];
        if (record.tag >= nodes.size())
            continue;
        const auto* colours = FindVertexColours(*nodes[record.tag], channel);
        if (colours && record.position >= 0 && std::size_t(record.position) < colours->size()) {
            const auto& c = (*colours)[record.position];
            out[i] = {c[0], c[1], c[2]};
        }
    }
    return out;
}

namespace {

// One part's or zone record's mesh as built: welded positions, polygons and corner count.
struct BuiltMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<LatticePolygon> polygons;
    std::vector<LatticeEdgeEntry> edges;
    std::vector<std::array<float, 3>> colours;
    // Three per source face, counted before welding merges any, so 12 triangles give 36. A MORPH
    // node must have the same count as its part.
    std::size_t cornerCount = 0;
    DamageSettings settings;
    bMatrix4 pose{};
};

// Settings are read first because welding takes its thresholds from them. The node's remapped
// faces and weld lists are rewritten too.
bool BuildMesh(GeometryNode& node, BuiltMesh& mesh)
{
    std::vector<std::unique_ptr<GeometryNode>> list;
    list.push_back(std::make_unique<GeometryNode>(node));
    FindPropertyFile(list, mesh.settings, "MaterialFile");
    DamageSettings collision;
    FindPropertyFile(list, collision, "CollisionFile");

    std::vector<GeometryNode*> nodes = {&node};
    WeldTable weld;
    std::vector<int32_t> corners;
    if (!WeldPartVertices(nodes, mesh.settings, weld, corners, mesh.positions))
        return false;
    // Every material maps to 0.
    for (GeometryFace& f : node.remappedFaces)
        f.material = 0;
    // Materials are zeroed before this and after welding: welding still sees the real ones, while
    // pairing may join triangles of different materials.
    if (!PairTrianglesIntoQuads(node, mesh.polygons))
        return false;
    MarkDuplicatePolygons(mesh.polygons);
    AddPolygonEdges(mesh.polygons, mesh.edges);
    MarkDuplicateEdges(mesh.edges);
    mesh.colours = WeldedColours(nodes, weld, "colour");
    mesh.cornerCount = corners.size();

    mesh.pose = node.pivot;
    for (int k = 0; k < 3; ++k)
        mesh.pose[3][k] = float(double(node.pivot[3][k]) * double(mesh.settings.scale));
    Orthonormalise(mesh.pose);
    return true;
}

// Returns null when BuildLattice refuses the mesh. The casts rest on std::array of three floats
// lying in memory like float[3], so the vectors read as rows of three.
std::unique_ptr<DeformLattice> MeshLattice(const BuiltMesh& mesh, bool boxOnly)
{
    auto lattice = std::make_unique<DeformLattice>();
    const auto* positions = reinterpret_cast<const float(*)[3]>(mesh.positions.data());
    const auto* colours = reinterpret_cast<const float(*)[3]>(mesh.colours.data());
    if (!lattice->BuildLattice(positions, int(mesh.positions.size()), mesh.polygons, mesh.edges,
                               mesh.colours.empty() ? nullptr : colours, 0, mesh.settings, boxOnly))
        return nullptr;
    return lattice;
}

bool EqualNoCaseWhole(const std::string& a, const char* b) { return EqualNoCase(a, b); }

// A generated copy of record S of part A for the partner zone `slot`, stored on the mirror part
// when its lattice has as many particles as S has points.
void MirrorZoneRecordOnto(PartTree& tree, AttachPart& a, const PartZoneDamage& s, int slot, const std::string& name)
{
    // An unchanged name means a centre part, which is mirrored onto itself; otherwise the partner
    // is looked up by key.
    const std::string mirrored = MirroredPartName(name);
    const bool centre = mirrored == name;
    const uint32_t key = centre ? s.key : MakeNameKey(mirrored.c_str());
    const int bIndex = centre ? -1 : tree.FindPart(key, kLookupDeformable);
    AttachPart* b = centre ? &a : (bIndex >= 0 ? &tree.Part(bIndex) : nullptr);
    if (b == nullptr || !b->lattice || !a.lattice || !b->HasZones() || a.lattice->ParticleCount() == 0)
        return;
    const LatticeParticle* pa = a.lattice->Particles();
    const int na = a.lattice->ParticleCount();
    float plane = 0.0f; // x of the mirror plane, doubled
    if (centre) {
        float sum = 0.0f;
        for (int i = 0; i < na; ++i)
            sum += pa[i].position[0];
        // Twice the mean x, so plane - x reflects x across the mean. With a mean of 0.1, plane is
        // 0.2 and x = 0.3 maps to -0.1. For a left and right pair plane stays 0.
        plane = 2.0f * (sum * (1.0f / float(na)));
    }
    const std::size_t count = s.directions.size();
    if (std::size_t(b->lattice->ParticleCount()) != count)
        return; // discarded: the mirror part's lattice differs
    auto record = std::make_unique<PartZoneDamage>();
    record->key = key;
    // The flag stops BuildPartsFromGeometry from mirroring this copy back onto the zone it came
    // from.
    record->generated = true;
    record->directions.assign(count, {0.0f, 0.0f, 0.0f});
    const LatticeParticle* pb = b->lattice->Particles();
    for (std::size_t e = 0; e < count; ++e) {
        const float m[3] = {plane - pb[e].position[0], pb[e].position[1], pb[e].position[2]};
        float best = 1e10f;
        int nearest = -1;
        // Each particle of b looks for the particle of a nearest to its mirrored position, so the
        // two lattices may number their particles differently. On a tie the lower index wins.
        for (int i = 0; i < na; ++i) {
            const float dx = pa[i].position[0] - m[0], dy = pa[i].position[1] - m[1], dz = pa[i].position[2] - m[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < best)
                best = d, nearest = i;
        }
        if (nearest >= 0 && std::size_t(nearest) < count) {
            const auto& q = s.directions[std::size_t(nearest)];
            record->directions[e] = {-q[0], q[1], q[2]};
        }
    }
    // Replaces any record already in the slot, a loaded one included.
    b->zones[std::size_t(slot)] = std::move(record);
}

} // namespace

// False means no part could be built; zones and the tree's attachments may have been filled by
// then.
bool BuildPartsFromGeometry(DamageGeometry& geometry, const std::vector<AttachmentRecord>& templates,
                            PartTree& tree, DamageZone zones[kZoneSlots])
{
    std::vector<AttachmentRecord> attachments;
    std::vector<std::size_t> cornerCounts; // per part, in part-list order
    std::vector<std::string> partNames;
    // Per part, in part-list order: its welded positions and polygons, for binding attachments.
    struct PartMesh {
        std::vector<DamageVec3> positions;
        std::vector<LatticePolygon> polygons;
    };
    std::vector<PartMesh> meshes;
    std::string part;
    for (auto& owned : geometry.nodes) {
        GeometryNode& node = *owned;
        if (MatchNodePrefix(node.name, "ATTACHMENT", part)) {
            AttachmentRecord record;
            record.nameKey = MakeNameKey(part.c_str());
            if (SetUpAttachmentFromNode(node, record, part, templates))
                attachments.push_back(std::move(record));
            continue;
        }
        const bool body = MatchNodePrefix(node.name, "BODY", part);
        const bool ffd = !body && MatchNodePrefix(node.name, "FFD", part);
        if (body || ffd) {
            BuiltMesh mesh;
            if (!BuildMesh(node, mesh))
                continue; // a part whose mesh cannot be built is left out
            std::unique_ptr<DeformLattice> lattice;
            // The BODY part named CAR carries no lattice and so no skin; elsewhere a lattice that
            // fails leaves the whole part out.
            if (part != "CAR" || ffd) {
                lattice = MeshLattice(mesh, ffd);
                if (!lattice)
                    continue;
            }
            uint32_t flags = ffd ? uint32_t(kPartHasZones) : 0u;
            if (mesh.settings.isDeformable != 0)
                flags |= kPartDeformable;
            flags |= kPartDirty;
            if (EqualNoCaseWhole(part, "HOOD"))
                flags |= kPartWindTearable;
            AttachPart& p = tree.AddPart(MakeNameKey(part.c_str()), mesh.pose, flags);
            // The part is already in the list, so PartCount() - 1 is its own index. The cap at 254
            // keeps 255 for FFD parts: a BODY part added third gets 2.
            p.partId = ffd ? 255 : uint8_t(std::min(tree.PartCount() - 1, 254));
            p.lattice = std::move(lattice);
            if (p.lattice) {
                BindFrameToLattice(p.own, p.frameBinding, mesh.positions.data(), mesh.positions.size(), mesh.polygons,
                                   1.0f);
                // The skin's faces are the mesh's polygons as triangles (quads split along i-k).
                std::vector<uint32_t> triangles;
                for (const LatticePolygon& polygon : mesh.polygons) {
                    triangles.insert(triangles.end(),
                                     {uint32_t(polygon.v[0]), uint32_t(polygon.v[1]), uint32_t(polygon.v[2])});
                    if (polygon.v[3] >= 0)
                        triangles.insert(triangles.end(),
                                         {uint32_t(polygon.v[0]), uint32_t(polygon.v[2]), uint32_t(polygon.v[3])});
                }
                auto skin = std::make_unique<DamageSkin>();
                if (BuildDamageSkin(*skin, *p.lattice, triangles.data(), triangles.size()))
                    p.skin = std::move(skin);
                else
                    host::DebugOutput("nightrun: a damage part with more than 255 faces gets no skin\n");
            }
            // The move empties the mesh's vectors, so it must follow the frame binding and the
            // skin. Parts with no lattice get an entry too, to keep the list in step with the
            // tree.
            meshes.push_back({std::move(mesh.positions), std::move(mesh.polygons)});
            if (ffd) {
                p.zones.resize(kZoneSlots);
                ResetDeformationBox(p);
            }
            // These lists grow only when a part was added, so their entry i belongs to the tree's
            // part i.
            cornerCounts.push_back(mesh.cornerCount);
            partNames.push_back(part);
            continue;
        }
        if (MatchNodePrefix(node.name, "COLLISION_MORPH_PLANE", part)) {
            int n = -1;
            if (!ParseZoneNumber(part, n) || !ReadZonePlane(node, n, zones))
                host::DebugOutput("nightrun: malformed damage zone plane skipped\n");
        }
    }

    // Zone records: the deformed shape of an FFD part for one zone.
    for (auto& owned : geometry.nodes) {
        // A separate pass, since a MORPH node may stand before its FFD part in the list.
        GeometryNode& node = *owned;
        if (!MatchNodePrefix(node.name, "MORPH", part))
            continue;
        std::string base;
        int slot = -1;
        if (!ParseMorphName(part, base, slot)) {
            host::DebugOutput("nightrun: malformed damage morph node skipped\n");
            continue;
        }
        const int index = tree.FindPart(MakeNameKey(base.c_str()), kLookupDeformable);
        if (index < 0)
            continue;
        AttachPart& target = tree.Part(index);
        BuiltMesh mesh;
        if (!BuildMesh(node, mesh) || !target.lattice)
            continue;
        if (mesh.cornerCount != cornerCounts[std::size_t(index)])
            continue; // the record's mesh does not match the part's
        auto lattice = MeshLattice(mesh, true);
        // Directions are stored by particle index, so the counts must match. Welding can merge
        // corners differently in the deformed shape, so equal corner counts don't ensure it.
        if (!lattice || lattice->ParticleCount() != target.lattice->ParticleCount())
            continue;
        if (lattice->ParticleCount() > kZoneRecordMaxPoints) {
            // A zone record counts its points in one byte.
            host::DebugOutput("nightrun: a damage zone record of more than 255 points is skipped\n");
            continue;
        }
        auto record = std::make_unique<PartZoneDamage>();
        record->key = MakeNameKey(base.c_str());
        // Displacements from the part's particles: the record's points moved by the difference of
        // the two poses, less the part's particle positions.
        const float shift[3] = {target.restPose[3].x - mesh.pose[3].x, target.restPose[3].y - mesh.pose[3].y,
                                target.restPose[3].z - mesh.pose[3].z};
        const LatticeParticle* own = target.lattice->Particles();
        for (int i = 0; i < lattice->ParticleCount(); ++i) {
            const float* q = lattice->Particles()[i].position;
            record->directions.push_back({q[0] + shift[0] - own[i].position[0], q[1] + shift[1] - own[i].position[1],
                                          q[2] + shift[2] - own[i].position[2]});
        }
        // A second node for the same part and zone replaces the first.
        target.zones[std::size_t(slot)] = std::move(record);
    }

    // Mirrored copies onto the partner zones; the record met first wins.
    for (int i = 0; i < tree.PartCount(); ++i) {
        AttachPart& a = tree.Part(i);
        if (!a.HasZones() || !a.lattice)
            continue;
        for (int j = 0; j < kZoneSlots; ++j) {
            const PartZoneDamage* source = a.zones[std::size_t(j)].get();
            const int p = kZoneMirror[j];
            // Generated records are skipped, so a pair is mirrored one way only. With records in
            // zones 0 and 14 of a centre part, 0 is met first, overwrites 14, and 14 is then
            // passed over.
            if (source == nullptr || source->generated || p < 0)
                continue;
            MirrorZoneRecordOnto(tree, a, *source, p, partNames[std::size_t(i)]);
        }
    }

    // The links AnchorAttachment sets are pointers into the tree's list, so the attachments go in
    // before it runs and the list must not be reallocated afterwards.
    tree.SetAttachments(std::move(attachments));
    if (tree.PartCount() == 0)
        return false;
    tree.BuildTree();
    for (AttachmentRecord& record : tree.Attachments()) {
        // A record that lacks either of its two parts stays unanchored.
        if (record.anchorPart == nullptr || record.heldPart == nullptr)
            continue;
        const PartMesh* mesh = nullptr;
        // Finds the anchor part's index by address, which is also its index in meshes.
        for (int i = 0; i < tree.PartCount() && std::size_t(i) < meshes.size(); ++i)
            if (&tree.Part(i) == record.anchorPart)
                mesh = &meshes[std::size_t(i)];
        if (mesh != nullptr)
            AnchorAttachment(tree, record, mesh->positions.data(), mesh->positions.size(), &mesh->polygons);
        else
            AnchorAttachment(tree, record);
    }
    tree.ReserveFreeList();
    return true;
}

namespace {

// 0 stands for no name, as MakeNameKey gives for null, so it never matches. With equal keys the
// first attachment wins.
AttachmentRecord* FindAttachmentByKey(PartTree& tree, uint32_t key)
{
    if (key == 0)
        return nullptr;
    for (AttachmentRecord& r : tree.Attachments())
        if (r.nameKey == key)
            return &r;
    return nullptr;
}

// Points are row vectors with w taken as 1: rows 0-2 turn the point and row 3 adds the
// translation.
void PointUnder(const bMatrix4& m, const float p[3], float out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
}

} // namespace

// Ties an attachment to the nearest particle of its held part and works out the values that depend
// on it. False means a part is missing and the record is untouched. A held part with no lattice
// still gives true: the origin stays put, but the matrices and links are set.
bool AnchorAttachment(PartTree& tree, AttachmentRecord& record, const DamageVec3* anchorPositions,
                      std::size_t anchorPositionCount, const std::vector<LatticePolygon>* anchorPolygons)
{
    AttachPart* held = record.heldPart;
    AttachPart* anchorPart = record.anchorPart;
    if (held == nullptr || anchorPart == nullptr)
        return false;

    // 255 means no particle. Clearing first lets the function run again on a record without old
    // neighbours remaining.
    record.anchorParticle = 255;
    record.extraParticles.clear();
    record.restAngles.clear();
    const DeformLattice* lattice = held->lattice.get();
    const int n = lattice ? std::min(lattice->ParticleCount(), kMaxLatticeParticles) : 0;
    const LatticeParticle* particles = lattice ? lattice->Particles() : nullptr;

    // The nearest particle to the attachment's origin (first minimum).
    const float origin[3] = {record.transform.At(3, 0), record.transform.At(3, 1), record.transform.At(3, 2)};
    float best = 1e11f;
    for (int i = 0; i < n; ++i) {
        const float* q = particles[i].position;
        const float d = std::sqrt((q[0] - origin[0]) * (q[0] - origin[0]) + (q[1] - origin[1]) * (q[1] - origin[1]) +
                                  (q[2] - origin[2]) * (q[2] - origin[2]));
        if (d < best) {
            best = d;
            record.anchorParticle = uint8_t(i);
        }
    }

    if (record.anchorParticle != 255) {
        const int anchor = record.anchorParticle;
        // Its neighbours along the lattice's edges.
        const LatticeEdge* edges = lattice->Edges();
        // Takes the first five distinct neighbours in edge order; edges can repeat, so each is
        // checked against those already found.
        for (int e = 0; e < lattice->EdgeCount() && record.extraParticles.size() < 5; ++e) {
            int other = -1;
            if (edges[e].a == anchor)
                other = edges[e].b;
            else if (edges[e].b == anchor)
                other = edges[e].a;
            if (other < 0 || other == anchor || other >= n)
                continue;
            if (std::find(record.extraParticles.begin(), record.extraParticles.end(), uint8_t(other)) ==
                record.extraParticles.end())
                record.extraParticles.push_back(uint8_t(other));
        }
        // The origin moves onto the anchor particle, at rest and now.
        for (int c = 0; c < 3; ++c) {
            // Moved before the inverse and the local matrix are made, since both are derived from
            // this origin.
            record.transform.At(3, c) = particles[anchor].position[c];
            record.restTransform.At(3, c) = particles[anchor].position[c];
        }
    }
    record.extraParticleCount = uint8_t(record.extraParticles.size());
    bInvertMatrix(&record.inverseTransform, &record.transform);
    bMatrix4 anchorInverse;
    bInvertMatrix(&anchorInverse, &anchorPart->restPose);
    bMulMatrix4(&record.transform, &anchorInverse, &record.localTransform);
    // Impacts measure their reach from here: the attachment's origin in the anchor part's space.
    for (int c = 0; c < 3; ++c)
        record.anchorPoint[c] = record.localTransform.At(3, c);
    record.frameBinding = LatticeFrameBinding{};
    if (anchorPositions != nullptr && anchorPolygons != nullptr)
        BindFrameToLattice(record.transform, record.frameBinding, anchorPositions, anchorPositionCount, *anchorPolygons,
                           0.1f);

    if (record.anchorParticle != 255) {
        // The origin now lies on the anchor particle, so this comes out at about 0 and the
        // neighbours' offsets are measured from there.
        PointUnder(record.inverseTransform, particles[record.anchorParticle].position, record.anchorRestPosition);
        record.restAngles.assign(record.extraParticles.size(), {0.0f, 0.0f, 0.0f});
        for (std::size_t i = 0; i < record.extraParticles.size(); ++i) {
            float local[3];
            PointUnder(record.inverseTransform, particles[record.extraParticles[i]].position, local);
            const float d[3] = {local[0] - record.anchorRestPosition[0], local[1] - record.anchorRestPosition[1],
                                local[2] - record.anchorRestPosition[2]};
            DirectionAngles(d, record.restAngles[i].data());
        }
    }

    // Only the keys the properties stored count.
    for (int i = 0; i < 2; ++i)
        record.breakAfter[i] = i < record.breakAfterCount ? FindAttachmentByKey(tree, record.breakAfterKeys[i]) : nullptr;
    // Keys beyond the count can be left over from a template, so the count decides, and those
    // links become null.
    for (int i = 0; i < 3; ++i)
        record.linked[i] = i < record.damageTargetCount ? FindAttachmentByKey(tree, record.damageTargetKeys[i]) : nullptr;
    // Has no count of its own; a key of 0 gives null.
    record.linkDamageLevel = FindAttachmentByKey(tree, record.linkDamageLevelKey);
    return true;
}
