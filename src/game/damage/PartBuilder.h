#pragma once
// Pieces of the damage part builder: what a damage-geometry node becomes is decided by the prefix
// of its name (ATTACHMENT, BODY, FFD, COLLISION_MORPH_PLANE, MORPH). Attachments take their pose
// and limits from the node; zone planes fill the 25 impact zones and their mirror partners; MORPH
// nodes name a part and a zone slot; polygons and edges repeated in a mesh are marked so they give
// one lattice edge each.
#include "game/damage/AttachmentRecord.h"
#include "game/damage/DamageGeometry.h"
#include "game/damage/DeformLattice.h"
#include "game/damage/ImpactResponse.h"

#include <array>
#include <string>
#include <vector>

constexpr int kZoneSlots = 25;
// Left/right partner of each zone and zone-record slot; -1 for a slot on the centre line.
extern const int kZoneMirror[kZoneSlots];

// Names are handled up to this many characters.
constexpr std::size_t kPartNameMax = 127;

// True when `nodeName` starts with `prefix` (case-sensitive); `partName` gets what follows, with
// one "_" directly after the prefix removed, cut at kPartNameMax characters.
bool MatchNodePrefix(const std::string& nodeName, const char* prefix, std::string& partName);

// A MORPH part name such as DOOR_LEFT_T4 or HOOD_T12_A: cut at the last "_" until it is followed by
// "T" and a decimal digit; the slot is the number after "_T", the base name the text before. False
// when no "_T<digit>" is found or the slot is above 24.
bool ParseMorphName(const std::string& partName, std::string& baseName, int& slot);

// The zone number of a COLLISION_MORPH_PLANE part name: a decimal 0-24; false otherwise.
bool ParseZoneNumber(const std::string& partName, int& zone);

// Zone `n` gets the node's first four positions as corners and its first normal; its partner (if
// any) the same with x negated. False (zones untouched) for a node with more than four positions
// or no normal, or `n` outside 0-24. Missing corners of a node with fewer positions stay as they were.
bool ReadZonePlane(const GeometryNode& node, int n, DamageZone zones[kZoneSlots]);

// The attachment's pose, properties and limits from its node. `templates` are the SocketDefaults
// records; the first with the record's name key gives the defaults. False when a property line or
// a limit row (minimum of side A above that of side B) rejects the attachment.
bool SetUpAttachmentFromNode(const GeometryNode& node, AttachmentRecord& record, const std::string& partName,
                             const std::vector<AttachmentRecord>& templates);

// Polygons and edges repeated in a mesh.
bool SamePolygon(const LatticePolygon& a, const LatticePolygon& b);
void MarkDuplicatePolygons(std::vector<LatticePolygon>& polygons);
void MarkDuplicateEdges(std::vector<LatticeEdgeEntry>& edges);

// The name of the part on the other side: up to the first "RIGHT" then "LEFT" (or the other way
// round), dropping what followed the side word; the name itself for a part on the centre line.
std::string MirroredPartName(const std::string& name);

// Widens bounds {min x, y, z, max x, y, z} by the box of half sizes `e` under `m`.
void WidenBoundsByBox(float bounds[6], const bMatrix4& m, const float e[3]);

// Polygons of a node's remapped faces: two triangles whose hidden edges (the first edge of each
// whose visibility flag is 0) join the same two vertices, with the same material, become one quad;
// other faces stay triangles; a face with two corners on one vertex is dropped. Appends to `out`.
bool PairTrianglesIntoQuads(const GeometryNode& node, std::vector<LatticePolygon>& out);

// The welded vertices of a part's nodes: every face corner (position under the base matrix, the
// corner's normal turned and normalised, its UV) goes into the weld table with the node index,
// vertex index and material; the nodes' remapped faces and index maps get the welded indices, and
// `cornerWelds` one index per corner. `positions` receives the welded positions (with the
// "RandomizeVertices" jitter from a fixed seed). False for a corner naming a missing position,
// normal or UV, or for more welded vertices than a lattice can address.
bool WeldPartVertices(const std::vector<GeometryNode*>& nodes, const DamageSettings& settings, WeldTable& weld,
                      std::vector<int32_t>& cornerWelds, std::vector<std::array<float, 3>>& positions);

// The vertex colours of the node's channel named `name` (letters compared without case), one per
// position; null when the node has no such channel.
const std::vector<std::array<float, 4>>* FindVertexColours(const GeometryNode& node, const char* name);

// The colour (r, g, b) of the vertex each welded vertex came from; (0, 0, 0) where unknown.
std::vector<std::array<float, 3>> WeldedColours(const std::vector<GeometryNode*>& nodes, const WeldTable& weld,
                                                const char* channel);

class PartTree;

// A zone record holds at most this many points (one per particle of its part).
constexpr int kZoneRecordMaxPoints = 255;

// Anchors an attachment whose anchor and held parts are both linked: the held part's lattice
// particle nearest the attachment's origin becomes its anchor particle (255 without one), the
// particles joined to it by lattice edges (up to five, each once, in edge order) are the ones
// its limits swing; the attachment's origin moves onto the anchor particle, its frame is kept
// relative to the anchor part, and the anchor's position and the neighbours' directions (yaw,
// pitch, 0) are taken in the attachment's frame as the rest the limits measure from. Its name
// key links (BreakAfter, DamageTarget, LinkDamageLevel) are resolved to the first attachment of
// the tree with that key, or none. False when a part is missing.
// With the anchor part's welded positions and polygons, the attachment's frame is also bound to
// that mesh (axes of length 0.1).
bool AnchorAttachment(PartTree& tree, AttachmentRecord& record, const DamageVec3* anchorPositions = nullptr,
                      std::size_t anchorPositionCount = 0, const std::vector<LatticePolygon>* anchorPolygons = nullptr);

// Fills a damage system from its source geometry: attachments from ATTACHMENT nodes (defaults
// from `templates`), parts with lattices from BODY and FFD nodes, the impact zones from
// COLLISION_MORPH_PLANE nodes, zone records from MORPH nodes (turned into per-particle
// displacements and mirrored onto the partner zone), then the part tree is linked. Malformed
// nodes are skipped with a message. Every linked attachment is anchored and the free list gets
// room for every part. False when no part could be built.
bool BuildPartsFromGeometry(DamageGeometry& geometry, const std::vector<AttachmentRecord>& templates,
                            PartTree& tree, DamageZone zones[kZoneSlots]);
