#include "demo/DemoDamageCar.h"

#include "formats/damage/SocketDefaultsWriter.h"
#include "game/core/attrib/AttribKey.h"

#include <array>
#include <cstring>
#include <vector>

namespace nrtools {

namespace {

using V3 = std::array<float, 3>;

// A flat panel of n x m quads from `origin` along `u` and `v` (tool axes, centimetres), each quad
// two triangles sharing a hidden diagonal.
HvgNode Panel(const std::string& name, V3 origin, V3 u, V3 v, int n, int m)
{
    HvgNode node;
    node.name = name;
    node.hasPivot = true;
    node.pivot[0] = node.pivot[4] = node.pivot[8] = 1.0f;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i) {
            const float s = float(i) / float(n), t = float(j) / float(m);
            node.positions.push_back(
                {origin[0] + s * u[0] + t * v[0], origin[1] + s * u[1] + t * v[1], origin[2] + s * u[2] + t * v[2]});
        }
    node.normals = {{0.0f, 0.0f, 1.0f}};
    node.uvs = {{0.0f, 0.0f}};
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n) + 2, d = a + uint32_t(n) + 1;
            HvgFace first, second;
            first.position = {a, b, c};
            second.position = {c, d, a};
            node.faces.push_back(first);
            node.faces.push_back(second);
            node.edges.push_back({1, 1, 0});
            node.edges.push_back({1, 1, 0});
        }
    return node;
}

// An attachment node: a small marker panel with its pivot at `at` and its properties.
HvgNode Attachment(const std::string& name, V3 at, const std::string& properties)
{
    HvgNode node = Panel(name, {at[0], at[1], at[2]}, {5.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, 1, 1);
    node.pivot[9] = at[0];
    node.pivot[10] = at[1];
    node.pivot[11] = at[2];
    node.hasProperties = true;
    node.properties = properties;
    return node;
}

const char* const kPanelProperties = "MaterialFile = DemoPanel\n";

} // namespace

std::vector<HvgNode> DemoDamageNodes()
{
    // Tool axes: x forward, y to the left, z up; the game's axes are (-y, z, x) in metres.
    std::vector<HvgNode> nodes;
    nodes.push_back(Panel("BODY_CAR", {-200.0f, -80.0f, 60.0f}, {400.0f, 0.0f, 0.0f}, {0.0f, 160.0f, 0.0f}, 2, 2));
    const V3 hoodOrigin{100.0f, -70.0f, 100.0f}, hoodU{90.0f, 0.0f, -10.0f}, hoodV{0.0f, 140.0f, 0.0f};
    nodes.push_back(Panel("BODY_HOOD", hoodOrigin, hoodU, hoodV, 3, 3));
    nodes.push_back(Panel("FFD_HOOD", hoodOrigin, hoodU, hoodV, 3, 3));
    nodes.back().hasProperties = true;
    nodes.back().properties = kPanelProperties;
    // The front doors stand upright along the car's sides.
    nodes.push_back(Panel("FFD_DOOR_LEFT", {-60.0f, 80.0f, 40.0f}, {110.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 60.0f}, 3, 2));
    nodes.back().hasProperties = true;
    nodes.back().properties = kPanelProperties;
    nodes.push_back(Panel("FFD_DOOR_RIGHT", {-60.0f, -80.0f, 40.0f}, {110.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 60.0f}, 3, 2));
    nodes.back().hasProperties = true;
    nodes.back().properties = kPanelProperties;
    // The front bumper: an upright deformable panel across the nose, in the front zone, so a
    // head-on hit still crumples the car's front (and cracks its glass) once the hood is gone.
    const V3 bumperOrigin{195.0f, -80.0f, 40.0f}, bumperU{0.0f, 160.0f, 0.0f}, bumperV{0.0f, 0.0f, 40.0f};
    nodes.push_back(Panel("FFD_BUMPER_FRONT", bumperOrigin, bumperU, bumperV, 3, 2));
    nodes.back().hasProperties = true;
    nodes.back().properties = kPanelProperties;
    HvgNode bumperDent = Panel("MORPH_BUMPER_FRONT_T3", bumperOrigin, bumperU, bumperV, 3, 2);
    for (auto& p : bumperDent.positions)
        p[0] -= 10.0f;
    nodes.push_back(bumperDent);
    // Dents: the hood pushed down at its front, the left door pushed in.
    HvgNode hoodDent = Panel("MORPH_HOOD_T3", hoodOrigin, hoodU, hoodV, 3, 3);
    for (std::size_t i = 0; i < hoodDent.positions.size(); ++i)
        if (i % 4 == 3)
            hoodDent.positions[i][2] -= 12.0f;
    nodes.push_back(hoodDent);
    HvgNode doorDent =
        Panel("MORPH_DOOR_LEFT_T4", {-60.0f, 80.0f, 40.0f}, {110.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 60.0f}, 3, 2);
    for (auto& p : doorDent.positions)
        if (p[2] > 40.0f && p[2] < 100.0f)
            p[1] -= 8.0f;
    doorDent.positions[5][1] -= 8.0f;
    nodes.push_back(doorDent);
    // The front zone's plane across the nose, its normal out of the nose (forward): the zone meets
    // what the car hits head on.
    HvgNode frontPlane =
        Panel("COLLISION_MORPH_PLANE_3", {200.0f, -80.0f, 40.0f}, {0.0f, 160.0f, 0.0f}, {0.0f, 0.0f, 70.0f}, 1, 1);
    frontPlane.normals = {{1.0f, 0.0f, 0.0f}};
    nodes.push_back(frontPlane);
    // The nose's two corners (the zone beside the front and its mirror): a hit that comes in at
    // an angle meets a corner, crumples the bumper's side there and cracks the windscreen.
    HvgNode cornerPlane =
        Panel("COLLISION_MORPH_PLANE_2", {200.0f, 40.0f, 40.0f}, {-40.0f, 40.0f, 0.0f}, {0.0f, 0.0f, 70.0f}, 1, 1);
    cornerPlane.normals = {{0.70710678f, 0.70710678f, 0.0f}};
    nodes.push_back(cornerPlane);
    HvgNode cornerDent = Panel("MORPH_BUMPER_FRONT_T2", bumperOrigin, bumperU, bumperV, 3, 2);
    for (auto& p : cornerDent.positions)
        if (p[1] > 20.0f)
            p[0] -= 10.0f;
    nodes.push_back(cornerDent);
    // The hood hangs on a hinge at its rear edge and is held by a latch at the front.
    nodes.push_back(Attachment("ATTACHMENT_RIGID_HINGE", {100.0f, 0.0f, 100.0f},
                               "Attach = CAR HOOD\nBreakAfter = RIGID_LATCH\nLinkDamageLevel = RIGID_LATCH\n"));
    nodes.push_back(Attachment("ATTACHMENT_RIGID_LATCH", {190.0f, 0.0f, 90.0f}, "Attach = CAR HOOD\n"));
    return nodes;
}

std::string DemoSocketDefaults()
{
    SocketDefaultsWriter w;
    w.Comment("demo attachment templates");
    // Their reach: a head-on hit that crumples the nose reaches the latch at the hood's front and
    // the hinge at its rear edge, so the hood comes off.
    SocketBlock& hinge = w.Block("RIGID_HINGE");
    hinge.properties = {{"Radius", "1.7"}, {"DamageLevel0", "2"}, {"DamageLevel1", "4"}, {"DamageLevel2", "8"}};
    SocketBlock& latch = w.Block("RIGID_LATCH");
    latch.properties = {{"Radius", "0.8"}, {"DamageLevel0", "1"}, {"DamageLevel1", "2"}, {"DamageLevel2", "3"}};
    return w.Text();
}

void AddDemoDamageSpecs(VaultWriter& w)
{
    constexpr uint32_t kSpecsClass = 0xC1F0B434u;  // "damagespecs"
    constexpr uint32_t kAttachments = 0x7B90BEECu; // the damage model switch
    constexpr uint32_t kControl = 0x31866691u;     // "Control": include mask, exclude mask, cooldown
    const uint32_t type = Attrib::StringToKey("int32_t");
    // The tuning block: per zone a level factor and a damage factor (zone pairs in slots 0-9),
    // then the effects range, shock decay, shock impulse scale, least damage, damage range,
    // toughness and impulse unit (thousands of N s).
    constexpr uint16_t kLayoutSize = 108;
    VaultClass specs;
    specs.key = kSpecsClass;
    specs.collectionSlots = 2;
    specs.layoutSize = kLayoutSize;
    specs.definitions = {{kAttachments, type, 0, 4, 0, 0x00}, {kControl, type, 0, 4, 0, 0x01}};
    w.AddClass(specs);

    // A hard hit damages a car; the rubbing of cars side by side and the bumps of the road do not:
    // a hit counts from 0.3 impulse units, 9,000 N s (a 1,400 kg car whose speed a hit of another
    // car changes by about 3 m/s; the impulse of a car-to-car hit counts twice), and a hit that
    // changes its speed by 5 m/s takes some 2% of its health.
    float tuning[kLayoutSize / 4] = {};
    for (int slot = 0; slot < 10; ++slot) {
        tuning[2 * slot] = 2.0f;     // level factor: a hit of one impulse unit raises a zone two levels
        tuning[2 * slot + 1] = 1.0f; // damage factor
    }
    tuning[80 / 4] = 0.0f;   // effects range: no limit
    tuning[84 / 4] = 0.5f;   // shock decay time, s
    tuning[88 / 4] = 1.0f;   // shock impulse scale
    tuning[92 / 4] = 0.3f;   // least damage of a hit, in impulse units
    tuning[96 / 4] = 0.0f;   // damage range: no limit
    tuning[100 / 4] = 20.0f; // toughness
    tuning[104 / 4] = 30.0f; // impulse unit: 30,000 N s
    uint8_t layout[kLayoutSize];
    std::memcpy(layout, tuning, sizeof layout);

    // Every impact passes the filter (include all, exclude none), at most one per half second.
    const float cooldown = 0.5f;
    uint32_t control[3] = {0xFFFFFFFFu, 0u, 0u};
    std::memcpy(&control[2], &cooldown, 4);
    std::vector<uint8_t> array(16 + sizeof control, 0);
    const uint16_t header[8] = {3, 3, 4, 0x8000, 0, 0, 0, 0};
    std::memcpy(array.data(), header, sizeof header);
    std::memcpy(array.data() + 16, control, sizeof control);

    VaultCollection c;
    c.key = Attrib::StringToKey("default");
    c.classKey = kSpecsClass;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout, sizeof layout);
    c.nodes.push_back({kAttachments, 1u, type, 0x40});
    c.nodes.push_back({kControl, w.AddData(array.data(), array.size()), type, 0x02});
    w.AddCollection(c);
}

} // namespace nrtools
