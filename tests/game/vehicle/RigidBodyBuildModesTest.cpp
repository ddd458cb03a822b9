// Rigid-body systems built from a collision description: build mode 1 makes one part from the
// description's shape (the child of a convex translate shape), build mode 2 a part per enabled
// hierarchy node of the tree below a node, placed by the nodes' local transforms, one part per
// part index.
#include "game/vehicle/RigidBodyTestSupport.h"

#include "game/physics/scgTypes.h"
#include "game/vehicle/RigidBodyPart.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

#include <cmath>
#include <vector>

using namespace rb_test;

namespace {

// A small description: nodes with shapes, local transforms, part indices and children.
class Description {
public:
    // The count bounds the part indices that can be mapped to a shared part: with 8, indices 0 to
    // 7 are in range.
    Description() { header.fNumBounds = 8; }
    // Gives back the creation reference of the shapes made here; a shape added to the list by a
    // test is released the same way.
    ~Description()
    {
        for (hkpShape* s : shapes)
            s->removeReference();
    }
    // Makes an enabled hierarchy node at its parent's origin, unturned and with a box shape; tests
    // then change what they need. Nodes are held by unique_ptr, so the returned pointer stays
    // valid as more are added.
    scgBounds* Node(int16_t partIndex, uint8_t subType = scgBounds::kBounds_Node_Heirarchy, uint8_t flags = 0)
    {
        nodes.push_back(std::make_unique<scgBounds>());
        scgBounds* b = nodes.back().get();
        b->fOrientation[3] = 1.0f;
        b->fType = scgBounds::kBounds_Node;
        b->fSubType = subType;
        b->fFlags = flags;
        b->fBoneIndex = partIndex;
        // Nodes point back at this object's header, which carries the count and the root, so a
        // Description must not be moved once it has nodes.
        b->fCollection = &header;
        b->fShape = Box();
        return b;
    }
    // Links both ways, parent to children and back. The parent keeps a raw pointer into the stored
    // list, which survives later calls because growing the outer vector moves the inner ones
    // without reallocating their elements.
    void Children(scgBounds* parent, std::vector<scgBounds*> children)
    {
        lists.push_back(std::move(children));
        parent->fChildren.data = lists.back().data();
        parent->fChildren.size = int32_t(lists.back().size());
        for (scgBounds* c : lists.back())
            c->pParentBounds = parent;
    }
    hkpShape* Box()
    {
        shapes.push_back(hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f));
        return shapes.back();
    }
    scgHeader header{};
    std::vector<std::unique_ptr<scgBounds>> nodes;
    std::vector<std::vector<scgBounds*>> lists;
    std::vector<hkpShape*> shapes;
};

bVector3 PartPosition(const RigidBodyPart* part) { return *part->GetPosition(); }

} // namespace

TEST_F(WorldFixture, BuildModeOneMakesOnePartFromTheDescriptionsShape)
{
    Description d;
    scgBounds* node = d.Node(-1);
    auto* box = static_cast<hkpConvexShape*>(d.Box());
    // The box is wrapped with an offset of 1 along y, so the type check below can tell the two
    // apart: a body that kept the wrapper would not report a box.
    d.shapes.push_back(hkCreateObject<hkpConvexTranslateShape>(box, hkVector4(0.0f, 1.0f, 0.0f)));
    node->fShape = d.shapes.back();
    Creation creation;
    creation.block.buildMode = 1;
    creation.block.description = node;
    ASSERT_TRUE(RigidBodySystem::CanBuild(BehaviorCustomParams{RBComplexParams::TypeKey(), &creation.Block()}));
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    ASSERT_EQ(1u, system->GetParts().size());
    EXPECT_EQ(HK_SHAPE_BOX, system->GetMainPart()->GetBody()->getShape()->getType()) << "the translated child";
    // The mask keeps the low six bits, where the filter word holds its layer; the bits above it
    // don't matter here.
    EXPECT_EQ(5u, system->GetFilterWord() & 0x3F) << "described bodies collide on layer 5";
}

TEST_F(WorldFixture, DescribedBuildModesNeedAShape)
{
    Description d;
    scgBounds* bare = d.Node(-1);
    bare->fShape = nullptr;
    // Mode 1 is refused both without a description and with a node that has no shape. Mode 2 is
    // refused for the bare node and accepted for one with a box, while mode 3 is refused even with
    // a box.
    struct Case {
        int mode;
        const scgBounds* node;
        bool builds;
    } cases[] = {{1, nullptr, false}, {1, bare, false}, {2, bare, false}, {2, d.Node(0), true}, {3, d.Node(0), false}};
    for (const Case& c : cases) {
        Creation creation;
        creation.block.buildMode = c.mode;
        creation.block.description = c.node;
        EXPECT_EQ(c.builds, RigidBodySystem::CanBuild(BehaviorCustomParams{RBComplexParams::TypeKey(), &creation.Block()}))
            << "mode " << c.mode;
    }
}

TEST_F(WorldFixture, BuildModeTwoMakesAPartPerEnabledHierarchyNode)
{
    Description d;
    scgBounds* root = d.Node(0);
    // Naming the root in the header is what sets it apart: a build started there stops at its own
    // part, whereas one started at node goes on to the children.
    d.header.fRoot = root;
    scgBounds* node = d.Node(1);
    scgBounds* wheel = d.Node(2);
    scgBounds* disabled = d.Node(3, scgBounds::kBounds_Node_Heirarchy, scgBounds::kFlag_Disabled);
    scgBounds* fragment = d.Node(4, scgBounds::kBounds_Node_Fragment);
    // Shares index 2 with the wheel and comes after it among the children, so it gets no part. It
    // sits at z = 0, so the check for z = 2 would fail if it took the wheel's place. That leaves
    // node, wheel and hub: three parts.
    scgBounds* sameIndex = d.Node(2);
    scgBounds* hub = d.Node(5);
    // The wheel sits 2 m ahead, turned 90 degrees about y; the hub 1 m along the wheel's x.
    wheel->fPosition[2] = 2.0f;
    // A turn by 90 degrees about y is the quaternion (0, sin 45, 0, cos 45), and both values are
    // the square root of 0.5.
    wheel->fOrientation[1] = std::sqrt(0.5f);
    wheel->fOrientation[3] = std::sqrt(0.5f);
    hub->fPosition[0] = 1.0f;
    d.Children(root, {node});
    d.Children(node, {wheel, disabled, fragment, sameIndex});
    d.Children(wheel, {hub});

    struct Case {
        const char* name;
        const scgBounds* start;
        int treeMode;
        size_t parts;
    } cases[] = {
        {"the whole tree below a node", node, 1, 3},
        {"only the node outside tree mode", node, 0, 1},
        {"the root does not visit its children", root, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Creation creation;
        // The creation position shifts the whole tree, so the expected x values are 10 rather than
        // 0.
        creation.position = bVector3{10.0f, 0.0f, 0.0f};
        creation.block.buildMode = 2;
        creation.block.treeMode = c.treeMode;
        creation.block.description = c.start;
        RigidBodySystem* system = Make(creation, RigidBodySpecs{});
        ASSERT_EQ(c.parts, system->GetParts().size());
        EXPECT_FLOAT_EQ(10.0f, PartPosition(system->GetMainPart()).x);
        if (c.parts == 3) {
            const bVector3 w = PartPosition(system->GetParts()[1]);
            EXPECT_NEAR(10.0f, w.x, 1e-5f);
            EXPECT_NEAR(2.0f, w.z, 1e-5f);
            // The hub's offset (1, 0, 0) is turned by the wheel into (0, 0, -1), then moved by the
            // wheel's (0, 0, 2) and the system's (10, 0, 0), giving (10, 0, 1). Adding the offsets
            // without the turn would give (11, 0, 2).
            const bVector3 h = PartPosition(system->GetParts()[2]);
            EXPECT_NEAR(10.0f, h.x, 1e-5f) << "the wheel's x axis points along -z";
            EXPECT_NEAR(1.0f, h.z, 1e-5f);
        }
    }
}

// Build mode 2 joins its parts: a constraint node's record names two parts by part index and holds
// the SDK constraint data; the system makes one joint for it, in the world with the parts, out of
// it while parked, and released with the system. Disabled and internal constraint nodes, records
// naming a missing part, and a start at the root make none.
TEST_F(WorldFixture, BuildModeTwoJoinsThePartsItsConstraintNodesName)
{
    Description d;
    scgBounds* root = d.Node(0);
    d.header.fRoot = root;
    scgBounds* node = d.Node(1);
    scgBounds* door = d.Node(2);
    door->fPosition[0] = 1.0f;
    hkpBallAndSocketConstraintData* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    // The pivots coincide from the start: node is at x = 0 and its pivot at 0.5, door is at x = 1
    // and its pivot at 1 - 0.5 = 0.5. The joint therefore has no error to correct when it is
    // added.
    data->setInBodySpace(hkVector4(0.5f, 0.0f, 0.0f), hkVector4(-0.5f, 0.0f, 0.0f));
    std::vector<std::unique_ptr<scgConstraintInfo>> infos;
    // Turns a plain node into a constraint node: no part index, no shape, and a record naming
    // parts a and b. The records live in infos behind unique_ptr, so the node's raw pointer holds
    // while the vector grows; they share one constraint data object.
    auto constraintNode = [&](uint32_t a, uint32_t b, uint8_t flags) {
        scgBounds* c = d.Node(-1, 0, flags);
        c->fType = scgBounds::kBounds_Constraint;
        c->fSubType = scgBounds::kBounds_Constraint_BallSocket;
        c->fShape = nullptr;
        infos.push_back(std::make_unique<scgConstraintInfo>(scgConstraintInfo{a, b, data}));
        c->fConstraintInfo = infos.back().get();
        return c;
    };
    scgBounds* hinge = constraintNode(1, 2, 0);
    scgBounds* disabled = constraintNode(1, 2, scgBounds::kFlag_Disabled);
    scgBounds* internal = constraintNode(1, 2, scgBounds::kFlag_Internal);
    // Index 7 is within the count of 8, so it is the lack of a part with that index, not the
    // range, that rules this record out.
    scgBounds* missing = constraintNode(1, 7, 0); // no part 7
    d.Children(root, {node});
    d.Children(node, {door, hinge, disabled, internal, missing});

    struct Case {
        const char* name;
        const scgBounds* start;
        int treeMode;
        size_t joints;
    } cases[] = {
        {"the tree below a node", node, 1, 1},
        {"a start at the root", root, 1, 0},
        {"outside tree mode only the node itself", node, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Creation creation;
        creation.block.buildMode = 2;
        creation.block.treeMode = c.treeMode;
        creation.block.description = c.start;
        RigidBodySystem* system = Make(creation, RigidBodySpecs{});
        ASSERT_EQ(system->GetConstraints().size(), c.joints);
        if (c.joints == 0)
            continue;
        ASSERT_EQ(system->GetParts().size(), 2u);
        const hkpConstraintInstance* joint = system->GetConstraints()[0];
        // The record's part indices 1 and 2 are not positions in the part list: index 1 is the
        // first part, at position 0, and index 2 the second.
        EXPECT_EQ(joint->getEntityA(), system->GetParts()[0]->GetBody());
        EXPECT_EQ(joint->getEntityB(), system->GetParts()[1]->GetBody());
        EXPECT_EQ(joint->getData(), data);
        // The joint's owner serves as the sign of being in the world: set while active, null while
        // parked, set again on return. The same joint object is kept through both changes.
        EXPECT_NE(joint->getOwner(), nullptr) << "added to the world with the parts";
        system->SetState(RigidBodySystem::kParked);
        EXPECT_EQ(joint->getOwner(), nullptr);
        system->SetState(RigidBodySystem::kActive);
        EXPECT_NE(joint->getOwner(), nullptr);
        // Pushed apart, the two parts stay joined at the pivot.
        system->GetParts()[1]->GetBody()->setLinearVelocity(hkVector4(6.0f, 3.0f, 0.0f));
        for (int t = 0; t < 30; ++t)
            Tick();
        const bVector3 a = PartPosition(system->GetParts()[0]), b = PartPosition(system->GetParts()[1]);
        const float gap = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        // Either pivot is 0.5 m from its part's position, so the joint allows at most 0.5 + 0.5 =
        // 1 m between them, reached when both arms lie in line. The tolerance leaves room for
        // solver error and a slight bend.
        EXPECT_NEAR(gap, 1.0f, 0.1f);
    }
    // The joints use data, so the systems holding them are destroyed before the test drops its own
    // reference.
    systems.clear();
    data->removeReference();
}

TEST_F(WorldFixture, APartIndexOutsideTheDescriptionsCountMakesItsOwnPart)
{
    Description d;
    // With a count of 2, only indices 0 and 1 can be shared. Node 1 gets one part and the two
    // nodes with index 7 get one apiece, making 3; under the default count of 8 the second index 7
    // would be a duplicate.
    d.header.fNumBounds = 2;
    scgBounds* node = d.Node(1);
    scgBounds* far1 = d.Node(7);
    scgBounds* far2 = d.Node(7);
    d.Children(node, {far1, far2});
    Creation creation;
    creation.block.buildMode = 2;
    creation.block.treeMode = 1;
    creation.block.description = node;
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    EXPECT_EQ(3u, system->GetParts().size()) << "index 7 is not in the map of 2: each node gets a part";
}
