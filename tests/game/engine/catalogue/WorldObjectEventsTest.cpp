// World object, effect and explosion events: records in, calls on the models, the collision bodies,
// the physics object factory, the effects and the world connection out.
#include "SceneWorldFixture.h"

#include "game/engine/events/catalogue/WorldObjectEvents.h"

using namespace sw;

namespace {

// Stands in for the part object that a model hands out when a fragment breaks off. It is attached
// to the UCOM object given to the constructor, and the tests give that object to the model, so the
// event reaches the part through it.
struct RecPart : IPartObject {
    explicit RecPart(UCOM::Object* owner) : IPartObject(owner) {}
    // A null result is the case in which the event can't place the fragment and has to release the
    // part.
    const TransformRecord* GetTransformRecord() const override { return hasTransform ? &transform : nullptr; }
    // Shows up as 0000009A in the logged body update, which proves that the part's own id was
    // sent.
    uint32_t GetWorldID() const override { return 0x9A; }
    // Logs without deleting anything, as the tests keep the part on the stack.
    void Release() override { Log("IPartObject::Release"); }
    // The offset (0,1,0) is added to the model's position (10,20,30), which is why fragments are
    // expected at (10,21,30).
    TransformRecord transform{{0, 0, 0, 1}, {0, 1, 0}};
    bool hasTransform = true;
};

// A trigger for the smackable cases, which look for the flag set on it. Its position, axes and
// height don't show in the expected calls, so plain constants will do.
struct FlatTrigger : WTrigger {
    bVector3 GetPosition() const override { return {0, 0, 0}; }
    bVector3 GetAxis(int) const override { return {1, 0, 0}; }
    bool IsOriented() const override { return false; }
    float GetHeight() const override { return 0; }
};

// Adds to the scene a handler that logs body updates sent to the world connection, plus optional
// attach-point and effect data. A test resets the scene, applies a case's setup, fires the record
// with a context and compares the log. Calls on models and packets to the connection end up in
// that one log, so their relative order is checked too.
class WorldObjectEvents : public SceneWorld {
protected:
    void SetUp() override
    {
        SceneWorld::SetUp();
        // Registered after the base setup and removed before the base teardown, with the same key,
        // function and null user pointer both times, so that the handler doesn't stay behind for
        // other tests.
        Sim::RegisterPacketHandler(WorldConn::Pkt_Body_Send::kHandlerKey, &OnBody, nullptr);
    }
    void TearDown() override
    {
        Sim::UnregisterPacketHandler(WorldConn::Pkt_Body_Send::kHandlerKey, &OnBody, nullptr);
        SceneWorld::TearDown();
    }
    // Static because it is registered as a plain function pointer; it needs no user data, since
    // Log is reachable without the fixture.
    static int32_t OnBody(const Sim::Packet& packet, void*)
    {
        // The downcast relies on the registration: the handler is entered under the key of
        // Pkt_Body_Send and no other.
        const auto& body = static_cast<const WorldConn::Pkt_Body_Send&>(packet);
        // The fourth matrix row holds the translation, so a fragment's update prints (10,21,30,1).
        Log("World_UpdateBody(%s,%s,%08X)", Hex(packet.PacketType()).c_str(), V4(body.Matrix().v3).c_str(), body.WorldID());
        return 1;
    }
    // An attach point "ap" one metre along x of the model, pointing along z.
    void AttachPoint()
    {
        // Records carry the hashed name, so the point has to be stored under the same hash; a
        // record asking for "nope" finds no match.
        point.key = UCrc32::HashString("ap");
        // Added to the model's (10,20,30), this gives the (11,20,30) that the attach-point rows
        // expect.
        point.offset = bVector3{1, 0, 0};
        // An effect takes its direction from the point and its length from the intensity: 0.5
        // along z gives (0,0,0.5).
        point.direction = bVector3{0, 0, 1};
        children[0] = &point;
        table.childCount = 1;
        table.children = children;
        // The model gets just a pointer, so the table, the array and the node are fixture members
        // and remain valid after the setup returns.
        model->model.attachPoints = &table;
    }
    // Makes the key of "smoke" resolvable. Rows opt in to it: the unknown-effect row leaves it out
    // and expects no call.
    void Effect() { AddCollection(0xEBCEE74C, UCrc32::HashString("smoke"), "fx:smoke"); }

    ModelNode point;
    const ModelNode* children[1] = {};
    IModel::AttachPoints table;
    FlatTrigger trigger;
};

std::vector<uint8_t> PlayEffect(const char* position, float intensity, const char* id, int16_t tracking, int16_t force)
{
    // Order and widths are those of the event's record: four 32-bit values, one of them the float
    // in third place, then two 16-bit flags. A row that passes "id1" asks for a lasting effect,
    // attached to the model instead of spawned once.
    return Record("EPlayObjectEffect").U32(UCrc32::HashString("smoke")).U32(UCrc32::HashString(position)).F32(intensity)
        .U32(UCrc32::HashString(id)).I16(tracking).I16(force).Build();
}

// ESpawnExplosion's record: the attach-point key, three floats, five flags and three spare bytes.
std::vector<uint8_t> Explosion(const char* position, float speed, float radius, float start, uint8_t players,
                               uint8_t noVehicles, uint8_t noSmackables)
{
    // The first two flags are fixed at 1 and 0, in line with the effect=1 and damage=0 that
    // ExplosionAt writes. The sense of the others differs: the players flag includes players,
    // while the next two exclude vehicles and smackables.
    return Record("ESpawnExplosion").U32(UCrc32::HashString(position)).F32(speed).F32(radius).F32(start).U8(1).U8(0)
        .U8(players).U8(noVehicles).U8(noSmackables).U8(0).U8(0).U8(0).Build();
}

// Builds the line expected for a created explosion. The kinds value is a sum of bits: 1 for
// smackables, 2 for vehicles and 4 for players, so leaving out vehicles gives 7 - 2 = 5. The start
// radius is written as 1, so the helper suits rows that use that value.
std::string ExplosionAt(const char* position, const char* model, uint32_t kinds, float speed = 10, float radius = 20)
{
    char line[256];
    // %g prints 10 and not 10.000000; the text must match the log character by character.
    std::snprintf(line, sizeof line,
                  "Create Explosion(key=%s,self=1,pos=%s,speed=%g,radius=%g,start=1,model=%s,effect=1,damage=0,kinds=%u)",
                  Key("ExplosionParams").c_str(), position, speed, radius, model, kinds);
    return line;
}

} // namespace

TEST_F(WorldObjectEvents, RecordsReachTheModelsAndBodies)
{
    // A shared setup for rows that need the effect data and nothing else; the context parameter is
    // there to fit the setup's signature.
    const auto effect = [this](EventSys::DynamicData&) { Effect(); };
    // Each row gives a description, a record builder, the expected calls and an optional setup.
    // Some limits to know: an intensity of 2 is clamped to 1; an explosion lasts radius / speed,
    // without subtracting the start radius, so 31 / 1 is refused and 30 / 1 accepted; 3 / 100 =
    // 0.03 s is shorter than two ticks of 1/60 s. The world explosion turns the data axes (x,y,z)
    // into (-y,z,x), so (1,2,3) becomes (-2,3,1).
    const std::vector<Row> rows = {
        {"hide the context model", [] { return Record("EHideObject").Build(); }, {"IModel::Hide(model)"}},
        {"hide a part", [] { return Record("EHidePart").U32(UCrc32::HashString("door")).Build(); },
         {"IModel::HidePart(model," + Key("door") + ")"}},
        {"kill the activating object", [] { return Record("EKillObject").Build(); }, {"ISimable::Kill(car)"}},
        {"wake scenery", [] { return Record("EWakeObject").Build(); }, {"ISceneryModel::Wake"},
         [this](EventSys::DynamicData&) { model->scenery = std::make_unique<RecScenery>(&model->object); }},
        {"wake the vehicle owning the model", [] { return Record("EWakeObject").Build(); }, {"IVehicle::Wake(car)"},
         [this](EventSys::DynamicData&) { model->model.modelOwner = &car->object; }},
        {"nothing to wake", [] { return Record("EWakeObject").Build(); }, {}},
        {"collision geometry on", [] { return Record("EEnableCollisionGeometry").U32(UCrc32::HashString("g")).U32(1).Build(); },
         {"ICollisionBody::SetGeometryFlag(car," + Key("g") + ",1)"}},
        {"collision geometry: only 1 means on", [] { return Record("EEnableCollisionGeometry").U32(UCrc32::HashString("g")).U32(2).Build(); },
         {"ICollisionBody::SetGeometryFlag(car," + Key("g") + ",0)"}},
        {"resume modelling", [] { return Record("EEnableModeling").U32(3).Build(); }, {"ICollisionBody::ResumeModeling(car)"}},
        {"suspend modelling", [] { return Record("EEnableModeling").U32(0).Build(); }, {"ICollisionBody::SuspendModeling(car)"}},
        {"one-shot effect at the model, intensity clamped", [] { return PlayEffect("", 2.0f, "", 0, 0); },
         {"Sim::SpawnEffect(fx:smoke,(10,20,30),(1,1,1,1),(0,1,0),77,00005EED,null,0)"}, effect},
        {"effect on a hidden model", [] { return PlayEffect("", 1.0f, "", 0, 0); }, {},
         [this](EventSys::DynamicData&) { Effect(); model->model.hidden = true; }},
        {"forced effect on a hidden model", [] { return PlayEffect("", 1.0f, "", 0, 1); },
         {"Sim::SpawnEffect(fx:smoke,(10,20,30),(1,1,1,1),(0,1,0),77,00005EED,null,0)"},
         [this](EventSys::DynamicData&) { Effect(); model->model.hidden = true; }},
        {"effect at an attach point", [] { return PlayEffect("ap", 0.5f, "", 0, 0); },
         {"Sim::SpawnEffect(fx:smoke,(11,20,30),(1,1,1,1),(0,0,0.5),77,00005EED,null,0)"},
         [this](EventSys::DynamicData&) { Effect(); AttachPoint(); }},
        {"effect at an attach point the model lacks", [] { return PlayEffect("nope", 0.5f, "", 0, 0); }, {},
         [this](EventSys::DynamicData&) { Effect(); AttachPoint(); }},
        {"unknown effect", [] { return PlayEffect("", 0.5f, "", 0, 0); }, {}},
        {"lasting effect in world axes", [] { return PlayEffect("", 0.5f, "id1", 0, 0); },
         {"IModel::AttachEffect(" + Key("id1") + ",fx:smoke,(10,20,30),(0,0.5,0),0)"}, effect},
        {"tracking effect in the model's frame", [] { return PlayEffect("", 0.5f, "id1", 1, 0); },
         {"IModel::AttachEffect(" + Key("id1") + ",fx:smoke,(0,0,0),(0,0.5,0),1)"}, effect},
        {"stop one effect", [] { return Record("EStopObjectEffect").U32(UCrc32::HashString("id1")).Build(); },
         {"IModel::StopEffect(model," + Key("id1") + ")"}},
        {"stop the null effect id does nothing", [] { return Record("EStopObjectEffect").U32(0).Build(); }, {}},
        {"stop all effects", [] { return Record("EStopObjectEffects").Build(); }, {"IModel::StopAllEffects(model)"}},
        {"explosion at the model", [] { return Explosion("", 10, 20, 1, 1, 0, 0); }, {ExplosionAt("(10,20,30)", "model", 7)}},
        {"explosion at an attach point, vehicles excluded", [] { return Explosion("ap", 10, 20, 1, 1, 1, 0); },
         {ExplosionAt("(11,20,30)", "model", 5)}, [this](EventSys::DynamicData&) { AttachPoint(); }},
        {"explosion without players or smackables", [] { return Explosion("", 10, 20, 1, 0, 0, 1); },
         {ExplosionAt("(10,20,30)", "model", 2)}},
        {"explosion at a missing attach point", [] { return Explosion("nope", 10, 20, 1, 1, 0, 0); }, {}},
        {"radius equal to the start radius", [] { return Explosion("", 10, 1, 1, 1, 0, 0); }, {}},
        {"duration of 31 seconds", [] { return Explosion("", 1, 31, 1, 1, 0, 0); }, {}},
        {"duration of 30 seconds", [] { return Explosion("", 1, 30, 1, 1, 0, 0); },
         {ExplosionAt("(10,20,30)", "model", 7, 1, 30)}},
        {"duration below two ticks", [] { return Explosion("", 100, 3, 1, 1, 0, 0); }, {}},
        {"world explosion in data axes",
         [] { return Record("ESpawnWorldExplosion").F32(1).F32(2).F32(3).F32(10).F32(20).F32(1).U32(1).U32(0).U32(1).U32(0).U32(0).Build(); },
         {ExplosionAt("(-2,3,1)", "0", 7)}},
    };
    RUN_ROWS(rows);
}

// Turns a scenery model into a physics object. When the creation fails, or the model is hidden or
// owned, the trigger is marked with flag 0x100; when the model belongs to the activating object,
// nothing happens at all, not even the mark.
TEST_F(WorldObjectEvents, SmackablesFromScenery)
{
    // A function and not a ready-made record, because the model's handle must be read after the
    // scene has been reset for the case.
    const auto record = [this] {
        return Record("ESpawnSmackable").Vector3(bVector3{5, 6, 7}).U32(model->handle).Vector4(bVector4{0, 0, 0, 1}).Build();
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> expected;
    };
    // The part common to all creations; a case appends the values and flags. The position is the
    // record's (5,6,7) and not the model's own.
    const std::string smackable = "Create Smackable(key=" + Key("SmackableParams") + ",self=1,t=(5,6,7,1),";
    const std::vector<Case> cases = {
        {"scenery values and the model's velocities",
         [this] {
             // Scenery supplies the 9 in the expected values and changes the first and last flags
             // compared with a model that has none.
             model->scenery = std::make_unique<RecScenery>(&model->object);
             // Names the object that the factory returns next. The case that leaves it unset is
             // the one in which creation fails.
             physics.next = other->simable.get();
         },
         {smackable + "values=9,0,flags=0,1,1,1)", "IRigidBody::SetLinearVelocity(other,(1,2,3))",
          "IRigidBody::SetAngularVelocity(other,(4,5,6))"}},
        {"a model without scenery values", [this] { physics.next = other->simable.get(); },
         {smackable + "values=0,0,flags=1,1,1,0)", "IRigidBody::SetLinearVelocity(other,(1,2,3))",
          "IRigidBody::SetAngularVelocity(other,(4,5,6))"}},
        {"creation fails: the trigger is marked", [] {}, {smackable + "values=0,0,flags=1,1,1,0)", "WTrigger::AddFlags(0x100)"}},
        {"a hidden model only marks the trigger", [this] { model->model.hidden = true; }, {"WTrigger::AddFlags(0x100)"}},
        {"an owned model only marks the trigger", [this] { model->model.modelOwner = &other->object; },
         {"WTrigger::AddFlags(0x100)"}},
        {"the activating object's own model is never smacked", [this] { model->model.worldId = 0xCA1; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset has to come before the setup, or a hidden model or prepared factory result
        // from one case would carry over into the next.
        ResetScene();
        c.setup();
        EventSys::DynamicData context = Context();
        // Set for every case, since several outcomes are visible only as a flag added to this
        // trigger.
        context.trigger = &trigger;
        EXPECT_EQ(Fire(record(), context), c.expected);
    }
}

// Breaks a part off a model, as a physics object or, without physics, as a body update to the
// world connection. The parent is changed only after the fragment exists: in the case where
// creation fails, hidePart is set but no hide call is expected, and the part is released.
TEST_F(WorldObjectEvents, FragmentsBreakOffModels)
{
    // The members stand in the order of the record's bytes, and the cases fill them by position,
    // so a reordering here would change the meaning of every case.
    struct Flags {
        uint8_t hideParent, hidePart, force, noPhysics, simple, removeGeometry, collide, alt;
    };
    // Writes five 32-bit values, a float and the eight flag bytes, 32 bytes in all. The first
    // three keys return in CreatePartObject and the fourth names the joint.
    const auto record = [](const Flags& f, uint32_t detachedCheck, float inherit) {
        return Record("ESpawnFragment").U32(UCrc32::HashString("door")).U32(UCrc32::HashString("doorfrag"))
            .U32(UCrc32::HashString("attr")).U32(UCrc32::HashString("hinge")).U32(detachedCheck).F32(inherit)
            .U8(f.hideParent).U8(f.hidePart).U8(f.force).U8(f.noPhysics).U8(f.simple).U8(f.removeGeometry)
            .U8(f.collide).U8(f.alt).Build();
    };
    struct Case {
        const char* what;
        Flags flags;
        // The sense is inverted: 0 keeps the check that refuses an already detached part, 1 turns
        // it off.
        uint32_t detachedCheck;
        // Factor for the context's velocities: 2 turns (1,2,3) into (2,4,6) and (4,5,6) into
        // (8,10,12). With 0, the cases expect no velocity calls.
        float inherit;
        std::function<void()> setup;
        std::vector<std::string> expected;
    };
    const std::string create = "IModel::CreatePartObject(" + Key("door") + "," + Key("doorfrag") + "," + Key("attr") + ")";
    const std::string smackable = "Create Smackable(key=" + Key("SmackableParams") + ",self=1,t=(10,21,30,1),values=0,0,";
    std::unique_ptr<sw::Car> fragment;
    // Declared before the part that attaches to it, so it is also destroyed after it. Both live
    // through all the cases.
    UCOM::Object partObject;
    RecPart part(&partObject);
    // The starting state in which a fragment can be made. It runs after the scene reset and before
    // the case's own setup, which may then take one condition away.
    const auto common = [&] {
        model->model.partObject = &partObject;
        // The owner receives the geometry and joint work. The last case replaces it with the
        // player's car, for which no joint is made.
        model->model.modelOwner = &other->object;
        fragment = std::make_unique<sw::Car>("frag", 0xF0, false);
        physics.next = fragment->simable.get();
        // The part outlives the cases, so a transform that one case switched off must be switched
        // on again.
        part.hasTransform = true;
    };
    // Setting simple and collide changes the expected smackable flags from 1,1,0,0 to 1,0,1,0. The
    // force flag overrides a model that no longer offers the part, and a case without physics logs
    // the update through OnBody instead of creating a smackable.
    const std::vector<Case> cases = {
        {"a physics fragment: hidden part, parent geometry off, velocity, joint",
         {0, 1, 0, 0, 1, 1, 1, 0}, 0, 2.0f, [] {},
         {create, smackable + "flags=1,0,1,0)", "IModel::HidePart(model," + Key("door") + ")",
          "ICollisionBody::SetGeometryFlag(other," + Key("doorfrag") + ",0)", "IRigidBody::SetLinearVelocity(frag,(2,4,6))",
          "IRigidBody::SetAngularVelocity(frag,(8,10,12))", "CreateJoint(2," + Key("hinge") + ")"}},
        {"alternate part slots", {0, 1, 0, 0, 0, 0, 0, 1}, 0, 0.0f, [this] { model->model.hasAltPart = true; },
         {create, smackable + "flags=1,1,0,0)", "IModel::HideAltPart(model," + Key("door") + ")",
          "CreateJoint(2," + Key("hinge") + ")"}},
        {"no physics: the world connection takes the body, the part and model still hide",
         {1, 1, 0, 1, 0, 0, 0, 0}, 0, 2.0f, [] {},
         {create, "World_UpdateBody(" + Key("Pkt_Body_Send") + ",(10,21,30,1),0000009A)",
          "IModel::HidePart(model," + Key("door") + ")", "IModel::Hide(model)"}},
        {"a part the model no longer offers", {0, 1, 0, 0, 0, 0, 0, 0}, 0, 0.0f, [this] { model->model.hasPart = false; }, {}},
        {"forced even when not offered", {0, 0, 1, 1, 0, 0, 0, 0}, 0, 0.0f, [this] { model->model.hasPart = false; },
         {create, "World_UpdateBody(" + Key("Pkt_Body_Send") + ",(10,21,30,1),0000009A)"}},
        {"already detached", {0, 1, 0, 0, 0, 0, 0, 0}, 0, 0.0f, [this] { model->model.detached = true; }, {}},
        {"detached check off", {0, 0, 0, 1, 0, 0, 0, 0}, 1, 0.0f, [this] { model->model.detached = true; },
         {create, "World_UpdateBody(" + Key("Pkt_Body_Send") + ",(10,21,30,1),0000009A)"}},
        {"no transform record: the part is released", {0, 1, 0, 0, 0, 0, 0, 0}, 0, 0.0f,
         [&] { part.hasTransform = false; }, {create, "IPartObject::Release"}},
        {"creation fails: the part is released", {0, 1, 0, 0, 0, 0, 0, 0}, 0, 0.0f, [this] { physics.next = nullptr; },
         {create, smackable + "flags=1,1,0,0)", "IPartObject::Release"}},
        {"a player's car gets no joint", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0.0f,
         [this] { model->model.modelOwner = &car->object; }, {create, smackable + "flags=1,1,0,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetScene();
        common();
        c.setup();
        EventSys::DynamicData context = Context();
        // The linear velocity travels in vector2 and the angular one in vector3; the fourth
        // component is not part of the expected calls.
        context.vector2 = bVector4{1, 2, 3, 0};
        context.vector3 = bVector4{4, 5, 6, 0};
        EXPECT_EQ(Fire(record(c.flags, c.detachedCheck, c.inherit), context), c.expected);
        // Destroys the fragment before the next scene reset; otherwise the old car would still
        // exist while common() builds its successor.
        fragment.reset();
    }
}

// A fragment's prop is made from the part's model: the record's source is the part object's IModel,
// none when the part object has no model (never the bare part object).
TEST_F(WorldObjectEvents, AFragmentsPropRecordNamesThePartsModel)
{
    // Nothing in this record depends on the scene, so a single copy serves both passes.
    const auto record = Record("ESpawnFragment").U32(UCrc32::HashString("door")).U32(UCrc32::HashString("doorfrag"))
                            .U32(UCrc32::HashString("attr")).U32(0).U32(0).F32(0.0f)
                            .U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).Build();
    sw::Car fragment("frag", 0xF0, false);
    for (bool withModel : {true, false}) {
        SCOPED_TRACE(withModel);
        ResetScene();
        // A new object for each pass, so the model attached in the first can't be found in the
        // second.
        UCOM::Object partObject;
        RecPart part(&partObject);
        part.hasTransform = true;
        // The model attaches itself to partObject through its constructor and has to stay alive
        // until the event has fired.
        std::unique_ptr<sw::RecModel> partModel =
            withModel ? std::make_unique<sw::RecModel>(&partObject, "part") : nullptr;
        model->model.partObject = &partObject;
        physics.next = fragment.simable.get();
        // Starts with a value that is wrong in both passes. Without it, the null expected in the
        // second pass would also be met if no smackable had been created.
        physics.smackableSource = &partObject;
        Fire(record, Context());
        // The cast to IModel comes before the one to void because a base subobject can have
        // another address than the whole object, and the record holds the interface pointer.
        EXPECT_EQ(physics.smackableSource, withModel ? static_cast<const void*>(static_cast<IModel*>(partModel.get())) : nullptr);
    }
}

// Nodes b and c share key 2, so comparing addresses shows that the search runs from the front and
// stops at the first match.
TEST(FindChildByKey, ReturnsTheFirstOfEqualKeys)
{
    ModelNode a, b, c;
    a.key = 1;
    b.key = 2;
    c.key = 2;
    b.offset = bVector3{1, 0, 0};
    const ModelNode* list[] = {&a, &b, &c};
    ModelNode node;
    node.childCount = 3;
    node.children = list;
    EXPECT_EQ(FindChildByKey(&node, 2), &b);
    EXPECT_EQ(FindChildByKey(&node, 1), &a);
    EXPECT_EQ(FindChildByKey(&node, 3), nullptr);
    // The array still holds three nodes, so a null result proves that the count, and not the
    // pointer, limits the search.
    node.childCount = 0;
    EXPECT_EQ(FindChildByKey(&node, 1), nullptr);
    // A negative count has to act as an empty list; taken as unsigned, it would send the search
    // far past the array.
    node.childCount = -4;
    EXPECT_EQ(FindChildByKey(&node, 1), nullptr);
    EXPECT_EQ(FindChildByKey(nullptr, 1), nullptr);
}

// Checks the limits directly, without a scene. The arguments are speed, radius, start radius and
// tick length.
TEST(ExplosionRules, RadiusSpeedAndTicks)
{
    const float tick = 1.0f / 60.0f;
    // 20 / 10 = 2 seconds, or 120 ticks, well between the two limits.
    EXPECT_TRUE(ExplosionAllowed(10, 20, 1, tick));
    EXPECT_FALSE(ExplosionAllowed(10, 20, 20, tick)); // start radius not below the radius
    EXPECT_FALSE(ExplosionAllowed(1, 31, 0, tick));   // 31 seconds
    EXPECT_TRUE(ExplosionAllowed(1, 30, 0, tick));    // 30 seconds
    EXPECT_FALSE(ExplosionAllowed(60, 1, 0, tick));   // one tick
    // A speed of 0 gives no finite duration and has to be refused.
    EXPECT_FALSE(ExplosionAllowed(0, 1, 0, tick));
    // The start radius of -1 is below the radius, so it is the radius of 0, with its duration of
    // 0, that rules this out.
    EXPECT_FALSE(ExplosionAllowed(1, 0, -1, tick));
    // The arguments are players, no vehicles and no smackables: 7 = 4 + 2 + 1, dropping players
    // leaves 3, and excluding the other two leaves 4.
    EXPECT_EQ(ExplosionAffectedKinds(true, false, false), 7u);
    EXPECT_EQ(ExplosionAffectedKinds(false, false, false), 3u);
    EXPECT_EQ(ExplosionAffectedKinds(true, true, true), 4u);
}
