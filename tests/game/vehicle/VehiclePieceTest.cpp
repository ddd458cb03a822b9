// A car's drawing model making the piece of a part that came off (SpawnFragment): the part of the
// car's collision geometry, described by the world's model description, and the loose prop that
// carries the piece.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimModel.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/DrawVehicle.h"
#include "game/vehicle/Smackable.h"
#include "game/vehicle/SmackableManager.h"
#include "game/vehicle/VehicleFragment.h"
#include "game/world/WorldModelDescription.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace rb_test;

// Taking a Sim::Object* makes the conversion to UCOM::Object go through that one base.
UCOM::Object* ObjectTableOf(Sim::Object* object) { return static_cast<UCOM::Object*>(object); }

// The car: a physics object whose collision geometry is a bounds tree.
class PieceCar final : public PhysicsObject {
public:
    // PhysicsObject is a base, so it is already constructed when fGeometry registers itself with
    // the car's object here.
    PieceCar() : PhysicsObject(nullptr, kSimableVehicle, 0, 8), fGeometry(ObjectTableOf(this)) {}
    void Update(float) override {}
    struct Geometry final : CollisionGeometry::IBoundable {
        explicit Geometry(UCOM::Object* owner) : CollisionGeometry::IBoundable(owner) {}
        // Returns whatever root holds at the time of the call, so a test can take the geometry
        // away from a car that already exists.
        const scgBounds* GetCollisionModel() const override { return root; }
        const scgBounds* root = nullptr;
    } fGeometry;
};

// Variant n of a key is the key itself for n = 0 and none else.
struct PlainVariants : IEventKeyVariants {};

class VehiclePieceTest : public WorldFixture {
protected:
    // kHood names the part in the bounds tree; the other three are description keys. kMissing
    // never gets a collection, and no part in the tree goes with kDoorLook.
    static constexpr uint32_t kHood = 0x400D, kHoodLook = 0x51, kDoorLook = 0x52, kMissing = 0x53;
    void SetUp() override
    {
        WorldFixture::SetUp();
        SmackableManager::Destroy();
        Sim::Collision::CreateTable();
        Seam<IEventKeyVariants>::Install(&variants);
        db = std::make_unique<TestAttributeDatabase>();
        // The descriptions: the smackable class (its fixed fields at 12, 16, 24 and 32).
        db->AddClass(Attrib::StringToKey("smackable"), {{0x7F200001, 0}, {0x7F200002, 36}});
        for (uint32_t key : {kHoodLook, kDoorLook}) {
            Attrib::Collection* c = db->AddCollection(Attrib::StringToKey("smackable"), key);
            TestAttributeDatabase::SetValue(c, 16, 20.0f); // mass
            // The two lifetimes differ on purpose: whether a piece is armed shows which
            // description it was made with.
            TestAttributeDatabase::SetValue(c, VehicleFragment::kLifetimeOffset, key == kHoodLook ? 8.0f : 0.0f);
            descriptions[key] = c;
        }
        // The fixture holds the reference that comes with creation and gives it up in TearDown;
        // hood.fShape is a plain pointer to the same box.
        box = hkCreateObject<hkpBoxShape>(hkVector4(0.6f, 0.05f, 0.5f), 0.0f);
        root.fType = scgBounds::kBounds_Node;
        hood.fType = scgBounds::kBounds_Geometry;
        hood.fNameHash = kHood;
        // The description used when the caller passes collision key 0.
        hood.fAttributeName = kHoodLook;
        hood.fShape = box;
        // The same half extents as the box shape above; the two must be changed together.
        hood.fHalfDimensions[0] = 0.6f, hood.fHalfDimensions[1] = 0.05f, hood.fHalfDimensions[2] = 0.5f;
        hood.pParentBounds = &root;
        children[0] = &hood;
        // The hood is the only child, so a search for any other part hash finds nothing.
        root.fChildren = scgArray<scgBounds*>{children, 1, 1};

        car = new PieceCar;
        car->fGeometry.root = &root;
        // Static, so the parameters outlive the behaviour even if it keeps referring to them.
        static const BehaviorCustomParams custom{};
        draw.reset(Behavior::Factory::CreateInstance(
            UCrc32::HashString("DrawTraffic"), BehaviorParams{custom, car, 0, GetBehaviorMechanics().draw}));
        ASSERT_NE(draw, nullptr);
        // A second view of the object that draw owns; it dangles once draw is reset.
        model = dynamic_cast<IModel*>(draw.get());
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override
    {
        // A test may have killed its prop already. The object can still be asked, because killed
        // objects are destroyed only by the garbage pass below.
        for (Smackable* prop : props)
            if (!prop->IsDying())
                prop->Kill();
        props.clear();
        // The behaviour was built with the car as its owner, so it goes while the car still
        // exists.
        draw.reset();
        car->Kill();
        car = nullptr;
        PhysicsObject::Garbage().DestroyAll();
        Sim::Model::Garbage().DestroyAll();
        SmackableManager::Destroy();
        // The installed variants are a member of this fixture, so the seam must not keep pointing
        // at them after the test.
        Seam<IEventKeyVariants>::Install(nullptr);
        Sim::Collision::FreeTable();
        box->removeReference();
        // Pieces point at collections in this database, so it goes only after the models have been
        // destroyed.
        db.reset();
        WorldFixture::TearDown();
    }

    std::unique_ptr<TestAttributeDatabase> db;
    PlainVariants variants;
    hkpBoxShape* box = nullptr;
    scgBounds root{}, hood{};
    scgBounds* children[1];
    PieceCar* car = nullptr;
    std::unique_ptr<Behavior> draw;
    IModel* model = nullptr;
    // Not owned: the list only tells TearDown which props to kill.
    std::vector<Smackable*> props;
    std::map<uint32_t, Attrib::Collection*> descriptions;
};

} // namespace

TEST_F(VehiclePieceTest, TheWorldsDescriptionsAreItsSmackableCollections)
{
    EXPECT_EQ(FindWorldModelDescription(kHoodLook), descriptions[kHoodLook]);
    EXPECT_EQ(FindWorldModelDescription(kDoorLook), descriptions[kDoorLook]);
    EXPECT_EQ(FindWorldModelDescription(kMissing), nullptr);
    EXPECT_EQ(FindWorldModelDescription(0), nullptr);
}

// The piece is the part of the car's geometry with the description the collision key names (the
// null key: the part's own); no part, no description or no geometry: no piece.
TEST_F(VehiclePieceTest, TheDrawingModelMakesThePieceOfAPartWithItsDescription)
{
    struct Case {
        const char* what;
        uint32_t part;
        uint32_t collisionKey;
        uint32_t description; // 0: no piece
    } cases[] = {
        {"the part's own description", kHood, 0, kHoodLook},
        {"another description", kHood, kDoorLook, kDoorLook},
        {"a description the world lacks", kHood, kMissing, 0},
        {"a part the car lacks", 0x9999, 0, 0},
    };
    // For example, the second case asks for the hood with kDoorLook: the piece keeps the hood's
    // bounds but takes the door description, whose lifetime is 0, so it is not armed.
    for (const Case& c : cases) {
        IModel* made = model->SpawnFragment(0x31, c.part, c.collisionKey);
        if (c.description == 0) {
            EXPECT_EQ(made, nullptr) << c.what;
            continue;
        }
        auto* piece = dynamic_cast<VehicleFragment*>(made);
        ASSERT_NE(piece, nullptr) << c.what;
        EXPECT_EQ(piece->GetPart(), &hood) << c.what;
        EXPECT_EQ(piece->GetFlags(), 0x31u) << c.what;
        EXPECT_EQ(piece->GetSourceWorldId(), car->GetWorldID()) << c.what;
        EXPECT_EQ(piece->GetVehicleModel(), model) << c.what;
        // The smackable interface is reached from the returned model, as a sibling on the same
        // object.
        const ISmackableModel* smackable = FindSibling<ISmackableModel>(made);
        ASSERT_NE(smackable, nullptr) << c.what;
        EXPECT_EQ(smackable->GetCollisionBounds(), &hood) << c.what;
        EXPECT_EQ(smackable->GetSmackableAttributes(), descriptions[c.description]) << c.what;
        // The description's lifetime arms the piece (the hood's own: 8 s; the door's: none).
        EXPECT_EQ(piece->IsLifetimeArmed(), c.description == kHoodLook) << c.what;
        piece->Release();
    }
    // The same part and key 0 gave a piece in the first case, so the lost geometry is the only
    // cause of the null.
    car->fGeometry.root = nullptr;
    EXPECT_EQ(model->SpawnFragment(0, kHood, 0), nullptr) << "a car without collision geometry";
}

// A prop made from the piece carries it: the piece follows the prop's body, and goes with the prop.
TEST_F(VehiclePieceTest, ThePieceRidesOnTheLoosePropMadeFromIt)
{
    IModel* made = model->SpawnFragment(0, kHood, 0);
    ASSERT_NE(made, nullptr);
    auto* piece = dynamic_cast<VehicleFragment*>(made);
    Sim::SmackableParams params{};
    params.typeKey = UCrc32::HashString("SmackableParams");
    // Holds the address of this very struct; a copy would still point back here.
    params.self = &params;
    bIdentityMatrix(&params.matrix);
    // The fourth row is the position, which the piece must report below.
    params.matrix.v3 = bVector4{2.0f, 3.0f, -4.0f, 1.0f};
    params.source = made;
    params.flags[0] = 1;
    params.flags[1] = 1;
    ISimable* simable = CreatePhysicsObject(UCrc32::HashString("Smackable"), &params);
    auto* prop = dynamic_cast<Smackable*>(simable);
    ASSERT_NE(prop, nullptr);
    // Recorded at once, so that TearDown kills the prop however the rest of the test goes.
    props.push_back(prop);
    EXPECT_NE(prop->GetCollisionBody(), nullptr) << "a full body";
    EXPECT_EQ(made->GetModelSimable(), simable);
    bMatrix4 at;
    // No tick has run yet: the piece has its place as soon as the prop is made.
    piece->GetTransform(&at);
    EXPECT_FLOAT_EQ(at.v3.x, 2.0f);
    EXPECT_FLOAT_EQ(at.v3.y, 3.0f);
    EXPECT_FLOAT_EQ(at.v3.z, -4.0f);
    prop->Kill();
    // Killing the prop releases the piece at once, but its memory stays until the garbage pass in
    // TearDown, so it can still be read here.
    EXPECT_TRUE(piece->IsReleased());
}
