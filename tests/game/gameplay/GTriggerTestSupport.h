#pragma once
// What the trigger and speed-trap tests share: recording stand-ins for the particle effects, the
// world models and the world (registration of trigger volumes, ground), a recorder of the
// messages the triggers send to "Gameplay", simulated objects the handle table finds, and a
// fixture over the activity fixture whose records hold the trigger templates.
#include "game/core/UCrc32.h"
#include "game/core/math/bMatrix.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/manager/GManager.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/world/WorldModel.h"
#include "game/script/PostOffice.h"
#include "game/world/public/IWorld.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GActivityTestSupport.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gttest {

using Lines = std::vector<std::string>;

// One log the stand-ins write to.
struct GtLog {
    Lines lines;
    void operator()(const std::string& line) { lines.push_back(line); }
    Lines Take()
    {
        Lines out;
        out.swap(lines);
        return out;
    }
};

struct GtEffect final : IParticleEffect {
    GtEffect(GtLog& log, int id) : log(log), id(id) {}
    void SetDestroyCallback(DestroyCallback c, void* u) override { callback = c, user = u; }
    bool IsEmitting() const override { return running; }
    void Start() override { running = true, log("effect" + std::to_string(id) + ".Start"); }
    void Stop() override { running = false, log("effect" + std::to_string(id) + ".Stop"); }
    void Place(const bMatrix4& m, bool) override { at = bVector3{m.v3.x, m.v3.y, m.v3.z}; }
    void SetVelocity(const bVector3&) override {}
    void SetIntensity(float) override {}
    void Advance(float) override {}
    void SetUserValue(const bVector4&) override {}
    void EnableAllEmitters() override {}
    void Release() override { released = true, log("effect" + std::to_string(id) + ".Release"); }
    // The effect ends by itself.
    void Die()
    {
        if (callback != nullptr)
            callback(user);
    }
    GtLog& log;
    int id;
    bool running = false, released = false;
    bVector3 at{0, 0, 0};
    DestroyCallback callback = nullptr;
    void* user = nullptr;
};

struct GtRenderer final : IRenderer {
    explicit GtRenderer(GtLog& log) : log(log) {}
    IParticleEffect* CreateParticleEffect(uint32_t key, uint32_t flags) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "CreateEffect(%08X,%08X)", key, flags);
        log(line);
        effects.push_back(std::make_unique<GtEffect>(log, int(effects.size())));
        return effects.back().get();
    }
    GtLog& log;
    std::vector<std::unique_ptr<GtEffect>> effects;
};

struct GtModel final : WorldModel {
    GtModel(GtLog& log, int id, bVector3 at) : log(log), id(id), at(at) {}
    ~GtModel() override { log("model" + std::to_string(id) + ".Delete"); }
    void SetMatrix(const bMatrix4& m) override { at = bVector3{m.v3.x, m.v3.y, m.v3.z}; }
    void SetVisible(bool v) override
    {
        visible = v;
        log("model" + std::to_string(id) + (v ? ".Show" : ".Hide"));
    }
    GtLog& log;
    int id;
    bVector3 at;
    bool visible = false;
};

struct GtCarRender final : ICarRender {
    explicit GtCarRender(GtLog& log) : log(log) {}
    WorldModel* CreateWorldModel(uint32_t key, const bVector3& at) override
    {
        char line[48];
        std::snprintf(line, sizeof line, "CreateModel(%08X)", key);
        log(line);
        auto* m = new GtModel(log, made++, at);
        last = m;
        return m;
    }
    GtLog& log;
    int made = 0;
    GtModel* last = nullptr;
};

// The world: a trigger system that records registrations, and flat ground at `groundHeight`
// (none when `hasGround` is false).
struct GtWorld final : IWorld {
    explicit GtWorld(GtLog& log) : log(log) {}
    bool RegisterTrigger(WTrigger* t) override
    {
        registered.push_back(t);
        log("Register");
        return true;
    }
    void UnregisterTrigger(WTrigger* t) override
    {
        for (size_t i = 0; i < registered.size(); ++i)
            if (registered[i] == t) {
                registered.erase(registered.begin() + long(i));
                break;
            }
        log("Unregister");
    }
    bool IsRegistered(const WTrigger* t) const
    {
        for (const WTrigger* r : registered)
            if (r == t)
                return true;
        return false;
    }
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        if (!hasGround)
            return false;
        *height = groundHeight;
        if (normal != nullptr)
            *normal = bVector3{0, 1, 0};
        return true;
    }
    GtLog& log;
    std::vector<WTrigger*> registered;
    bool hasGround = true;
    float groundHeight = -2.0f;
};

// A simulated object the handle table finds.
struct GtObject final : UCOM::Object, simtest::RegisteredSimable {
    GtObject() : UCOM::Object(2), simtest::RegisteredSimable(this) {}
};

// A message the triggers sent to "Gameplay": its type name, the two words after the header.
struct GtMessage {
    std::string type;
    uint32_t first = 0;
    uint32_t second = 0;
    bool operator==(const GtMessage& o) const { return type == o.type && first == o.first && second == o.second; }
    bool operator<(const GtMessage& o) const
    {
        return type != o.type ? type < o.type : first != o.first ? first < o.first : second < o.second;
    }
};

class GtMessageRecorder {
public:
    void Listen(const std::vector<std::string>& types)
    {
        for (const std::string& t : types) {
            names.push_back(t);
            Pellian::Handler h = Pellian::Handler::ForFunction(&GtMessageRecorder::Receive, this, UCrc32::HashString(t.c_str()));
            ids.push_back(Pellian::Handler::Register(h, GameCore::Lua::PostOffice::kGameplayPort));
        }
    }
    void Stop()
    {
        for (uint32_t id : ids)
            Pellian::System::RemoveHandler(id, -1);
        ids.clear();
    }
    std::vector<GtMessage> Take()
    {
        std::vector<GtMessage> out;
        out.swap(received);
        return out;
    }
    std::vector<GtMessage> received;

private:
    static void Receive(const Pellian::Message& m, void* user)
    {
        auto* self = static_cast<GtMessageRecorder*>(user);
        GtMessage r;
        for (const std::string& n : self->names)
            if (UCrc32::HashString(n.c_str()) == m.type)
                r.type = n;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&m);
        if (m.size >= 20)
            std::memcpy(&r.first, bytes + 16, 4);
        if (m.size >= 24)
            std::memcpy(&r.second, bytes + 20, 4);
        self->received.push_back(r);
    }
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
};

// The trigger templates: every kind the trigger reads from its ancestry ("0xB05871D3" is the
// speed traps' template "speedtrap").
inline std::vector<nrtools::GameplayRecord> GtTemplates()
{
    std::vector<nrtools::GameplayRecord> r;
    for (const char* name : {"engagetrigger", "0x73049919", "0x4698966B", "0x326427BB", "0xB05871D3", "finishline",
                             "encountertarget", "0x76720F56", "0xC96001C3", "pickuptrigger", "0xA3E939E9"}) {
        nrtools::GameplayRecord t;
        t.name = name;
        t.parent = "trigger";
        t.isTemplate = true;
        r.push_back(t);
    }
    return r;
}

// A trigger record of the template at the authored position.
inline nrtools::GameplayRecord GtTriggerRecord(const std::string& name, const std::string& parent,
                                               std::vector<float> position = {0, 0, 0})
{
    nrtools::GameplayRecord r;
    r.name = name;
    r.parent = parent;
    r.kind = 6;
    r.vectors.push_back({"Position", position});
    return r;
}

// The activity fixture with the stand-in seams installed and a gameplay manager (for the icon
// list and the speed traps). Tests add their records, then call Boot.
class GtFixture : public gbtest::GbGameplayFixture {
protected:
    void SetUp() override
    {
        GbGameplayFixture::SetUp();
        mPreviousRenderer = Seam<IRenderer>::Install(&renderer);
        mPreviousCarRender = Seam<ICarRender>::Install(&carRender);
        mPreviousWorld = Seam<IWorld>::Install(&world);
        recorder.Listen({"MTriggerInside", "MTriggerExit", "MTriggerEnter"});
    }
    void TearDown() override
    {
        recorder.Stop();
        while (!mInstances.empty()) {
            delete mInstances.back();
            mInstances.pop_back();
        }
        GManager::Destroy();
        GInstanceTable::SetActive(&mTable);
        Seam<IWorld>::Install(mPreviousWorld);
        Seam<ICarRender>::Install(mPreviousCarRender);
        Seam<IRenderer>::Install(mPreviousRenderer);
        GbGameplayFixture::TearDown();
    }
    // Loads the templates and the records, and makes the gameplay manager over them.
    bool Boot(std::vector<nrtools::GameplayRecord> records)
    {
        std::vector<nrtools::GameplayRecord> all = GtTemplates();
        all.insert(all.end(), records.begin(), records.end());
        if (!LoadRecords(all))
            return false;
        GManager::Create("GLOBAL\\NONE.BIN");
        // The instances the test makes register in the fixture's table.
        GInstanceTable::SetActive(&mTable);
        return GManager::Get() != nullptr;
    }
    GTrigger* MakeTrigger(const std::string& name) { return Make<GTrigger>(gbtest::Key(name)); }

    GtLog log;
    GtRenderer renderer{log};
    GtCarRender carRender{log};
    GtWorld world{log};
    GtMessageRecorder recorder;
    IRenderer* mPreviousRenderer = nullptr;
    ICarRender* mPreviousCarRender = nullptr;
    IWorld* mPreviousWorld = nullptr;
};

} // namespace gttest
