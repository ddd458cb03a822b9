// A vehicle in a blast and its damage queries: pushed toward the blast speed scaled by 800 / mass
// at the point hit, only by explosions that move vehicles; a vehicle without mass is not pushed.
#include "game/physics/PVehicleTestSupport.h"

using namespace pvehicle_test;

namespace {

// An explosion with a fixed centre, radius and speed. The tests change only its flags and cause
// between cases, so the expected forces all start from a blast speed of 40.
struct Blast final : IExplosion {
    explicit Blast(UCOM::Object* owner) : IExplosion(owner) {}
    bVector3 GetCenter() const override { return bVector3{0.0f, 0.0f, 0.0f}; }
    float GetExpansionSpeed() const override { return speed; }
    float GetMaximumRadius() const override { return 10.0f; }
    float GetRadius() const override { return 5.0f; }
    int32_t GetInheritedId() const override { return cause; }
    float GetInheritedValue() const override { return 0.0f; }
    bool HasSecondaryEvent() const override { return false; }
    uint32_t GetFlags() const override { return flags; }
    HMODEL GetCauser() const override { return 0; }
    float speed = 40.0f;
    // Bit 0x2 is what makes a vehicle react: the cases with 0x2 and 0x6 do, the ones with 0x1 do
    // not.
    uint32_t flags = 0x2;
    int32_t cause = 0; // the handle of the cause that set it off
};

// A cause that records which vehicles its explosions hit.
struct RecCause final : ICause {
    void OnCollision(const Sim::Collision::Info&, ISimable*, ISimable*) override {}
    void OnExplosion(IExplosion* explosion, ISimable* victim) override { hits.push_back({explosion, victim}); }
    // Raw pointers, valid only while the blast and the vehicle live, so a case compares them
    // before it deletes its vehicle.
    std::vector<std::pair<IExplosion*, ISimable*>> hits;
};

// Shock and destruction are separate values here, so a test can raise one without the other and
// see which vehicle query follows it.
struct Damage final : IDamageable {
    explicit Damage(UCOM::Object* owner) : IDamageable(owner) {}
    float GetShock() const override { return shock; }
    bool IsDestroyed() const override { return destroyed; }
    void Destroy() override { destroyed = true; }
    float shock = 0.0f;
    bool destroyed = false;
};

class DamageHolder final : public Behavior {
public:
    // The interface is built on the owner's object, not on the behaviour, which is why a query on
    // the vehicle finds it.
    explicit DamageHolder(const BehaviorParams& p) : Behavior(p, 0), fDamage(OwnerObject(p)) {}
    void Reset() override {}
    Damage fDamage;
};
Behavior* MakeDamage(const BehaviorParams& p) { return new DamageHolder(p); }
// Registers the behaviour under the name that the damage test passes to Impl for its override.
Behavior::Factory::Prototype gDamage{"TestDamage", &MakeDamage};

} // namespace

TEST_F(VehicleFixture, AnExplosionPushesTowardTheBlastSpeedScaledByMass)
{
    struct Case {
        const char* name;
        uint32_t flags;
        float mass;
        float speedAlong; // the body's speed along the push direction
        float divisor;
        // The result of OnExplosion, which is not the same as being pushed: a massless car still
        // reacts, with no force.
        bool reacts;
        // The missing speed times mass over the divisor. For the car at 10 m/s the target is 40 *
        // 800 / 1000 = 32, so (32 - 10) * 1000 / 1 = 22000; at 40 m/s the target is already passed
        // and the force is 0.
        float force; // along the direction, 0 for no push
    } cases[] = {
        {"a blast that does not move vehicles", 0x1, 1000.0f, 0.0f, 2.0f, false, 0.0f},
        {"a still car: (40 * 800 / 1000) * 1000 / 2", 0x2, 1000.0f, 0.0f, 2.0f, true, 16000.0f},
        {"a car already moving at 10 m/s", 0x6, 1000.0f, 10.0f, 1.0f, true, 22000.0f},
        {"a car faster than the target is not pushed", 0x2, 1000.0f, 40.0f, 1.0f, true, 0.0f},
        {"a car without mass is not pushed", 0x2, 0.0f, 0.0f, 1.0f, true, 0.0f},
        {"a divisor of 0 pushes nothing", 0x2, 1000.0f, 0.0f, 0.0f, true, 0.0f},
    };
    UCOM::Object blastOwner(1);
    Blast blast(&blastOwner);
    uint32_t key = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new vehicle under a new key for each case, so the push count of its body starts
        // afresh.
        PVehicle* v = Make(3, AddVehicle(++key, "CAR", "car"));
        auto* body = static_cast<RecBody*>(v->GetCachedRigidBody());
        ASSERT_NE(nullptr, body);
        body->mass = c.mass;
        // The push direction below is +x, so the speed along it is simply the x component.
        body->velocity = bVector3{c.speedAlong, 0.0f, 0.0f};
        blast.flags = c.flags;
        IExplodeable* target = nullptr;
        ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<PhysicsObject*>(v)), &target));
        EXPECT_EQ(c.reacts, target->OnExplosion(bVector3{1.0f, 0.0f, 0.0f}, bVector3{0.5f, 0.2f, 0.0f}, c.divisor, &blast));
        EXPECT_EQ(c.force != 0.0f ? 1 : 0, body->pushes);
        if (c.force != 0.0f) {
            EXPECT_FLOAT_EQ(c.force, body->force.x);
            EXPECT_FLOAT_EQ(0.0f, body->force.y);
            EXPECT_FLOAT_EQ(0.5f, body->forcePoint.x);
        }
        delete v;
    }
}

TEST_F(VehicleFixture, DamagedAndWreckedComeFromTheDamageBehaviour)
{
    PVehicle* v = Make(3, AddVehicle(400, "CAR", "car"));
    v->SetBehaviorOverride(M().damage, Impl("TestDamage"));
    v->CommitBehaviorOverrides();
    IDamageable* d = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<PhysicsObject*>(v)), &d));
    // Valid only because the committed override put a DamageHolder in the damage slot.
    auto* damage = static_cast<Damage*>(d);
    EXPECT_FALSE(v->IsDamaged());
    EXPECT_FALSE(v->IsWrecked());
    // Shock alone is enough for damaged; the destroyed flag is still false here.
    damage->shock = 0.3f;
    EXPECT_TRUE(v->IsDamaged());
    damage->Destroy();
    EXPECT_TRUE(v->IsWrecked());
    // The destroyed flag was set just before, so the false answers below can only come from the
    // behaviour being gone. Both d and damage point into that behaviour and must not be used from
    // here on.
    v->UnloadBehavior(M().damage);
    v->OnBehaviorChange(M().damage);
    EXPECT_FALSE(v->IsDamaged()) << "no damage behaviour: neither";
    EXPECT_FALSE(v->IsWrecked());
    delete v;
}

TEST_F(VehicleFixture, TheCauseOfAnExplosionHearsWhichVehicleItHit)
{
    RecCause cause;
    // The blast carries this handle instead of a pointer, and the vehicle's explosion handling has
    // to look the cause up by it. 0 stands for no cause, hence the check that follows.
    const HCAUSE handle = UCOM::RegisterCause(&cause);
    ASSERT_NE(0u, handle);
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t cause;
        bool heard;
    } cases[] = {
        {"a blast that moves vehicles, set off by the cause", 0x2, int32_t(handle), true},
        {"a blast that does not move vehicles", 0x1, int32_t(handle), false},
        {"a blast without a cause", 0x2, 0, false},
        {"a blast naming a cause that is gone", 0x2, int32_t(handle + 1000), false},
    };
    UCOM::Object blastOwner(1);
    Blast blast(&blastOwner);
    uint32_t key = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a hit from an earlier case would break the count of one and leave a
        // pointer to a deleted vehicle.
        cause.hits.clear();
        PVehicle* v = Make(3, AddVehicle(++key, "CAR", "car"));
        blast.flags = c.flags;
        blast.cause = c.cause;
        IExplodeable* target = nullptr;
        ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<PhysicsObject*>(v)), &target));
        target->OnExplosion(bVector3{1.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 0.0f}, 1.0f, &blast);
        if (c.heard) {
            ASSERT_EQ(1u, cause.hits.size());
            EXPECT_EQ(static_cast<IExplosion*>(&blast), cause.hits[0].first);
            EXPECT_EQ(static_cast<ISimable*>(v), cause.hits[0].second);
        } else {
            EXPECT_TRUE(cause.hits.empty());
        }
        delete v;
    }
    // The cause is a local variable, so its handle is withdrawn before it goes out of scope.
    UCOM::UnregisterCause(handle);
}
