#pragma once
// A scene for table-driven catalogue tests: a local player (index 0) with a HUD driving a car, a
// second car, a model, and helpers to build records and to compare logged calls. Expected calls
// write "%car%" and "%other%" for the cars' handles.
#include "RecordByName.h"
#include "RecordingServices.h"

#include "game/engine/events/records/EventRecordBuilder.h"

#include <functional>
#include <string>
#include <vector>

namespace rec {

struct RecModel : IModel {
    using IModel::IModel;
    uint32_t GetWorldID() const override { return 0; }
    UCOM::Object* GetModelOwner() const override { return owner; }
    bool IsHidden() const override { return false; }
    void Hide() override {}
    void GetLinearVelocity(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetAngularVelocity(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetTransform(bMatrix4* out) const override
    {
        bIdentityMatrix(out);
        out->v3 = bVector4{position.x, position.y, position.z, 1.0f};
    }
    const AttachPoints* GetAttachPoints() const override { return nullptr; }
    uint32_t* GetKey() override { return &key; }
    const DetachedPart* GetDetachedPart(uint32_t) const override { return nullptr; }
    UCOM::Object* CreatePartObject(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void HidePart(uint32_t) override {}
    void HideAltPart(uint32_t) override {}
    bool HasPart(uint32_t) const override { return false; }
    bool HasAltPart(uint32_t) const override { return false; }
    void AttachEffect(uint32_t, const Attrib::Collection*, const bVector3&, const bVector3&, bool) override {}
    void StopEffect(uint32_t) override {}
    void StopAllEffects() override {}
    EventSequencer::IEngine* GetEngine() const override { return engine; }
    UCOM::Object* owner = nullptr;
    uint32_t key = 0;
    bVector3 position{0, 0, 0};
    EventSequencer::IEngine* engine = nullptr;
};

struct Model {
    UCOM::Object object;
    RecModel model{&object};
    std::unique_ptr<RecAvoidable> avoidable; // added by rows that need it; goes before the object
    HMODEL handle = 0;
    Model() { handle = UCOM::RegisterModel(&model); }
    ~Model() { UCOM::UnregisterModel(handle); }
};

struct Scene {
    Car car{0x1001};
    Car other{0x2002};
    Hud hud;
    Player player{0, &car, true, &hud};
    Model model;

    std::string Expand(std::string text) const
    {
        Replace(text, "%car%", std::to_string(car.Handle()));
        Replace(text, "%other%", std::to_string(other.Handle()));
        return text;
    }
    static void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
};

using cataloguetest::Record;

// One row: the record (built against the scene), the calls expected, and a setup of the services,
// the scene and the context.
struct RecordCase {
    const char* what;
    const char* event;
    std::function<std::vector<uint8_t>(Scene&)> record;
    std::vector<std::string> expected;
    std::function<void(World&, Scene&, EventSys::DynamicData&)> setup = nullptr;
};

} // namespace rec

namespace rec {

// Before a row: the services in their first state, the lists and the log empty.
inline void FreshRow(World& w)
{
    w.ResetServices();
    PlayerList::Clear();
    VehicleList::Clear();
    ModelList::Clear();
    Calls().clear();
}

// Runs each row in a fresh scene with fresh services: the context's activator is the player's car
// and its model the scene's model; the row's setup may change both.
inline void RunCases(World& w, const std::vector<RecordCase>& cases,
                     std::function<void(World&, Scene&, EventSys::DynamicData&)> common = nullptr)
{
    w.Messages();
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreshRow(w);
        Scene scene;
        EventSys::DynamicData context{};
        context.activator = scene.car.Handle();
        context.model = scene.model.handle;
        if (common)
            common(w, scene, context);
        if (c.setup)
            c.setup(w, scene, context);
        w.CreateAndFire(c.record(scene), context, c.event);
        std::vector<std::string> expected;
        for (const std::string& e : c.expected)
            expected.push_back(scene.Expand(e));
        EXPECT_EQ(Calls(), expected);
    }
}

} // namespace rec

namespace rec {

// A row for events posted from code: the posting (after the setup), the calls expected once the
// queues are drained.
struct CodeCase {
    const char* what;
    std::function<void(World&, Scene&)> post;
    std::vector<std::string> expected;
};

inline void RunCodeCases(World& w, const std::vector<CodeCase>& cases)
{
    w.Messages();
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreshRow(w);
        Scene scene;
        c.post(w, scene);
        w.Drain();
        std::vector<std::string> expected;
        for (const std::string& e : c.expected)
            expected.push_back(scene.Expand(e));
        EXPECT_EQ(Calls(), expected);
    }
}

} // namespace rec
