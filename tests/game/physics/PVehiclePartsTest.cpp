// A vehicle's parts as props of their own (SpawnPart), and hiding and showing them on the drawing
// model.
#include "PVehicleTestSupport.h"

#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimModel.h"
#include "game/physics/scgTypes.h"

#include <cmath>
#include <set>

using namespace pvehicle_test;

namespace {

UCOM::Object* TableOf(Sim::Object* object) { return static_cast<UCOM::Object*>(object); }

// A body whose velocities are kept.
struct PartBody final : IRigidBody {
    explicit PartBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 100.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return silent ? nullptr : &linear; }
    void GetAngularVelocity(bVector3* out) const override { *out = angular; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.5f, 2.0f}; }
    void SetLinearVelocity(const bVector3& v) override { linear = v; }
    void SetAngularVelocity(const bVector3& v) override { angular = v; }
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 linear{0.0f, 0.0f, 0.0f};
    bVector3 angular{0.0f, 0.0f, 0.0f};
    bool silent = false; // answers no linear velocity
};

// The car's body, moving and turning.
class MovingBody final : public Behavior {
public:
    explicit MovingBody(const BehaviorParams& p) : Behavior(p, 0), fBody(OwnerObject(p))
    {
        fBody.linear = bVector3{3.0f, 0.0f, 4.0f};
        fBody.angular = bVector3{0.0f, 2.0f, 0.0f};
    }
    void Reset() override {}
    PartBody fBody;
};

// A piece that came off: a model with its part's bounds and its description.
struct Piece final : Sim::Model, ISmackableModel {
    explicit Piece(const scgBounds* part) : Sim::Model(nullptr, nullptr, 0, 2), ISmackableModel(TableOf(this)), fPart(part) {}
    const scgBounds* GetCollisionBounds() const override { return fPart; }
    Attrib::Collection* GetSmackableAttributes() const override { return nullptr; }
    void SetBoneMask(int32_t) override {}
    void Release() override { ++released; }
    const scgBounds* fPart;
    int released = 0;
};

// The prop a piece becomes, with a body of its own.
class PieceProp final : public PhysicsObject {
public:
    explicit PieceProp(Attrib::Collection* attributes) : PhysicsObject(attributes, kSimableSmackable, 0, 1), fBody(TableOf(this)) {}
    IRigidBody* GetRigidBody() override { return &fBody; }
    void Update(float) override {}
    PartBody fBody;
};

// What the drawing model and the prop factory saw.
struct Seen {
    std::vector<std::string> calls;
    std::set<uint32_t> hidden;
    std::vector<std::unique_ptr<Piece>> pieces;
    const scgBounds* piecePart = nullptr; // the part a piece is made for; null: no piece
    bool propMade = true;
    Sim::SmackableParams params{};
    std::vector<PieceProp*> props;
    Attrib::Collection* propAttributes = nullptr;
};
Seen& S()
{
    static Seen seen;
    return seen;
}

// The drawing behaviour: its model is in the model table, placed half turned about y at (10, 0, 5).
class PartsDrawing final : public Behavior, public IRenderable, public IModel {
public:
    explicit PartsDrawing(const BehaviorParams& p)
        : Behavior(p, 0), IRenderable(OwnerObject(p)), IModel(OwnerObject(p)), fHandle(UCOM::RegisterModel(this))
    {
    }
    ~PartsDrawing() override { UCOM::UnregisterModel(fHandle); }
    void Reset() override {}
    bool IsRenderReady() const override { return true; }
    HMODEL GetModelHandle() const override { return fHandle; }
    uint32_t GetWorldID() const override { return 0x01000009; }
    UCOM::Object* GetModelOwner() const override { return nullptr; }
    bool IsHidden() const override { return false; }
    void Hide() override {}
    void GetLinearVelocity(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetAngularVelocity(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetTransform(bMatrix4* out) const override
    {
        *out = bMatrix4{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {10, 0, 5, 1}};
    }
    const AttachPoints* GetAttachPoints() const override { return nullptr; }
    uint32_t* GetKey() override { return &fKey; }
    const DetachedPart* GetDetachedPart(uint32_t) const override { return nullptr; }
    UCOM::Object* CreatePartObject(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void HidePart(uint32_t part) override
    {
        S().calls.push_back("hide " + std::to_string(part));
        S().hidden.insert(part);
    }
    void ShowPart(uint32_t part) override
    {
        S().calls.push_back("show " + std::to_string(part));
        S().hidden.erase(part);
    }
    void HideAltPart(uint32_t) override {}
    bool HasPart(uint32_t part) const override { return S().hidden.count(part) == 0; }
    bool HasAltPart(uint32_t) const override { return true; }
    void AttachEffect(uint32_t, const Attrib::Collection*, const bVector3&, const bVector3&, bool) override {}
    void StopEffect(uint32_t) override {}
    void StopAllEffects() override {}
    EventSequencer::IEngine* GetEngine() const override { return nullptr; }
    IModel* SpawnFragment(uint32_t flags, uint32_t part, uint32_t collisionKey) override
    {
        S().calls.push_back("fragment " + std::to_string(flags) + " " + std::to_string(part) + " " +
                            std::to_string(collisionKey));
        if (S().piecePart == nullptr)
            return nullptr;
        S().pieces.push_back(std::make_unique<Piece>(S().piecePart));
        return S().pieces.back().get();
    }

private:
    HMODEL fHandle;
    uint32_t fKey = 0;
};

Behavior* MakeMovingBody(const BehaviorParams& p) { return new MovingBody(p); }
Behavior* MakePartsDrawing(const BehaviorParams& p) { return new PartsDrawing(p); }
Behavior::Factory::Prototype gMovingBody{"MovingBody", &MakeMovingBody};
Behavior::Factory::Prototype gPartsDrawing{"PartsDrawing", &MakePartsDrawing};

ISimable* MakePieceProp(Sim::Param param)
{
    if (param.typeKey != UCrc32::HashString("SmackableParams") || param.data == nullptr)
        return nullptr;
    S().params = *static_cast<const Sim::SmackableParams*>(param.data);
    S().calls.push_back("prop");
    if (!S().propMade)
        return nullptr;
    S().props.push_back(new PieceProp(S().propAttributes));
    return S().props.back();
}

class VehicleParts : public VehicleFixture {
protected:
    void SetUp() override
    {
        VehicleFixture::SetUp();
        S() = Seen{};
        S().propAttributes = tuning;
        // root (its own place is the model's frame) > frame at (0, 1, 0) > hood at (1, 0, 0) turned
        // a quarter about y.
        root.fPosition[0] = root.fPosition[1] = root.fPosition[2] = 5.0f;
        frame.pParentBounds = &root;
        frame.fPosition[1] = 1.0f;
        frame.fOrientation[3] = 1.0f;
        hood.pParentBounds = &frame;
        hood.fNameHash = kHood;
        hood.fPosition[0] = 1.0f;
        hood.fOrientation[1] = std::sqrt(0.5f);
        hood.fOrientation[3] = std::sqrt(0.5f);
    }
    void TearDown() override
    {
        S().props.clear();
        VehicleFixture::TearDown();
        S().pieces.clear();
    }
    PVehicle* MakeCar(const char* drawing = "PartsDrawing")
    {
        Attrib::Collection* c = AddVehicle(++vehicleKey, "CAR", "car");
        const auto& m = GetBehaviorMechanics();
        for (size_t i = 0; i < mechanics.size(); ++i) {
            if (mechanics[i] == m.draw)
                TestAttributeDatabase::SetValue(c, uint16_t(kMechanicsAt + 4 * i), Impl(drawing));
            if (mechanics[i] == m.rigidBody)
                TestAttributeDatabase::SetValue(c, uint16_t(kMechanicsAt + 4 * i), Impl("MovingBody"));
        }
        return Make(1, c);
    }

    static constexpr uint32_t kHood = 0x400D;
    uint32_t vehicleKey = 60;
    scgBounds root{}, frame{}, hood{};
    PhysicsObjectFactory::Prototype smackable{"Smackable", &MakePieceProp};
};

} // namespace

TEST_F(VehicleParts, ASpawnedPartIsAPropWhereThePartSitsMovingWithTheCar)
{
    PVehicle* car = MakeCar();
    S().piecePart = &hood;
    ISimable* prop = car->SpawnPart(kHood);
    ASSERT_NE(prop, nullptr);
    ASSERT_EQ(S().props.size(), 1u);
    EXPECT_EQ(prop, static_cast<ISimable*>(S().props[0]));
    EXPECT_EQ(S().calls, (std::vector<std::string>{"fragment 0 " + std::to_string(kHood) + " 0", "prop"}));

    // The record: the piece as the prop's model, a full body without anchoring.
    const Sim::SmackableParams& p = S().params;
    EXPECT_EQ(p.source, static_cast<const void*>(static_cast<IModel*>(S().pieces[0].get())));
    EXPECT_EQ(p.flags[0], 1u);
    EXPECT_EQ(p.flags[1], 1u);
    EXPECT_EQ(p.flags[2], 0u);
    EXPECT_EQ(p.flags[3], 0u);
    // The hood's place: (1, 0, 0) in the frame at (0, 1, 0), the car half turned at (10, 0, 5); its
    // own quarter turn then the car's half turn (the root's own place is the car's frame).
    const bMatrix4& m = p.matrix;
    const float expected[4][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {9, 1, 5}};
    const bVector4* rows[4] = {&m.v0, &m.v1, &m.v2, &m.v3};
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(rows[r]->x, expected[r][0], 1e-5f) << r;
        EXPECT_NEAR(rows[r]->y, expected[r][1], 1e-5f) << r;
        EXPECT_NEAR(rows[r]->z, expected[r][2], 1e-5f) << r;
    }
    EXPECT_FLOAT_EQ(m.v3.w, 1.0f);

    // The prop flies off at the car's velocities.
    const PartBody& body = S().props[0]->fBody;
    EXPECT_FLOAT_EQ(body.linear.x, 3.0f);
    EXPECT_FLOAT_EQ(body.linear.z, 4.0f);
    EXPECT_FLOAT_EQ(body.angular.y, 2.0f);
    EXPECT_EQ(S().pieces[0]->released, 0);

    // A car body that gives no linear velocity still sends the piece off, spinning only.
    IRigidBody* carBody = car->GetCachedRigidBody();
    static_cast<PartBody*>(carBody)->silent = true;
    ASSERT_NE(car->SpawnPart(kHood), nullptr);
    ASSERT_EQ(S().props.size(), 2u);
    EXPECT_FLOAT_EQ(S().props[1]->fBody.linear.x, 0.0f);
    EXPECT_FLOAT_EQ(S().props[1]->fBody.angular.y, 2.0f);
    delete car;
}

// Nothing is made for a part the drawing model hides; a piece no prop takes is released; a model
// that makes no piece asks for no prop; a car without a drawing model makes nothing.
TEST_F(VehicleParts, NoPropForAHiddenPartARefusedPieceOrNoDrawingModel)
{
    PVehicle* car = MakeCar();
    S().piecePart = &hood;
    S().hidden.insert(kHood);
    EXPECT_EQ(car->SpawnPart(kHood), nullptr);
    EXPECT_TRUE(S().calls.empty());

    S().hidden.clear();
    S().propMade = false;
    EXPECT_EQ(car->SpawnPart(kHood), nullptr);
    ASSERT_EQ(S().pieces.size(), 1u);
    EXPECT_EQ(S().pieces[0]->released, 1);

    S().calls.clear();
    S().piecePart = nullptr;
    EXPECT_EQ(car->SpawnPart(kHood), nullptr);
    EXPECT_EQ(S().calls, (std::vector<std::string>{"fragment 0 " + std::to_string(kHood) + " 0"}));
    delete car;

    PVehicle* plain = MakeCar("DrawCar"); // a stand-in without a model
    S().calls.clear();
    S().piecePart = &hood;
    EXPECT_EQ(plain->SpawnPart(kHood), nullptr);
    plain->HidePart(kHood);
    plain->ShowPart(kHood);
    EXPECT_TRUE(S().calls.empty());
    delete plain;
}

// The vehicle hides a part on its model only while the model shows it; showing always goes through.
TEST_F(VehicleParts, HidingAPartTwiceHidesItOnce)
{
    PVehicle* car = MakeCar();
    car->HidePart(7);
    car->HidePart(7);
    car->ShowPart(7);
    car->ShowPart(7);
    EXPECT_EQ(S().calls, (std::vector<std::string>{"hide 7", "show 7", "show 7"}));
    delete car;
}
