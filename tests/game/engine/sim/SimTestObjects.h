#pragma once
// Small simulated objects for the simulation framework's tests: a simable with a rigid body, and a
// log of what objects were deleted.
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimActivity.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <string>
#include <vector>

namespace simtest {

inline std::vector<std::string>& Deleted()
{
    // One list serves the whole program, even when several source files include this header. It is
    // built on first use and keeps its entries from test to test until someone clears it.
    static std::vector<std::string> log;
    return log;
}

struct TestBody : IRigidBody {
    explicit TestBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 1.0f, 1.0f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    // Spin, impulses and forces are dropped: position and velocity change only through their
    // setters, so a test reads back exactly what was set. LocalToWorld likewise leaves the vector
    // as passed.
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
};

struct TestSimable : simtest::QuietSimable {
    // The body is kept as a plain pointer and not owned, so it must outlive the simable.
    TestSimable(UCOM::Object* owner, HSIMABLE handle, IRigidBody* body) : simtest::QuietSimable(owner), handle(handle), body(body) {}
    HSIMABLE GetHandle() const override { return handle; }
    IRigidBody* GetRigidBody() override { return body; }
    uint32_t GetWorldID() const override { return handle; }
    // Only counted; the object stays alive, so a test can still inspect it afterwards.
    void Kill() override { ++kills; }
    HSIMABLE handle;
    IRigidBody* body;
    int kills = 0;
};

// A simulated object (a car, say): attachable, with an ISimable and a rigid body.
class Car : public Sim::Object, public IAttachable {
public:
    // Members are built in the order they are declared, so body exists before simable takes its
    // address. Keep body declared ahead of simable, which also makes it outlive the simable on
    // destruction.
    explicit Car(HSIMABLE handle) : Sim::Object(3), IAttachable(this), list(this), body(this), simable(this, handle, &body)
    {
    }
    bool Attach(UCOM::IUnknown* object) override { return list.Attach(object); }
    bool Detach(UCOM::IUnknown* object) override { return list.Detach(object); }
    bool IsAttached(const UCOM::IUnknown* object) const override { return list.IsAttached(object); }
    // The cast only marks the parameter as used; the call itself just adds one to the count.
    void OnAttached(IAttachable* other) override { attachedCalls += 1, (void)other; }
    void OnDetached(IAttachable* other) override { detachedCalls += 1, (void)other; }
    const Sim::Attachments* GetAttachments() const override { return &list; }

    Sim::Attachments list;
    TestBody body;
    TestSimable simable;
    int attachedCalls = 0;
    int detachedCalls = 0;
};

// An attachable object without ISimable.
class Prop : public Sim::Object, public IAttachable {
public:
    Prop() : Sim::Object(1), IAttachable(this), list(this) {}
    // A refusal returns false before the list is touched, so a test can check how the other side
    // copes when this object declines. No notification is counted here.
    bool Attach(UCOM::IUnknown* object) override { return refuseAttach ? false : list.Attach(object); }
    bool Detach(UCOM::IUnknown* object) override { return refuseDetach ? false : list.Detach(object); }
    bool IsAttached(const UCOM::IUnknown* object) const override { return list.IsAttached(object); }
    void OnAttached(IAttachable*) override { ++attachedCalls; }
    void OnDetached(IAttachable*) override { ++detachedCalls; }
    const Sim::Attachments* GetAttachments() const override { return &list; }
    Sim::Attachments list;
    bool refuseAttach = false;
    bool refuseDetach = false;
    int attachedCalls = 0;
    int detachedCalls = 0;
};

} // namespace simtest
