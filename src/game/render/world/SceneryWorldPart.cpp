// The render world's scenery part: the game's scenery-group and scenery-instance calls through
// Seam<IRenderWorld>, the streamer's list of enabled group sections, the barrier-segment chunk of
// the zone loader, and the shadow-map section builder, all set up at start-up.
#include "game/render/world/RenderWorld.h"
#include "game/render/world/SceneryGroup.h"
#include "game/render/world/ScenerySection.h"
#include "game/render/world/SectionMesh.h"
#include "game/render/world/TrackStreamer.h"
#include "game/render/world/TrackStreamerWorld.h"
#include "game/render/world/WorldZone.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One object serves both interfaces: the render world's calls come in through IRenderWorld, and
// the streamer reaches the same object through ITrackSceneryGroups. It holds no state, so each
// answer comes from the scenery group functions or the loaded sections at the time of the call.
class SceneryWorldPart final : public IRenderWorld, public ITrackSceneryGroups {
public:
    bool HasSceneryGroup(uint32_t nameHash) override { return FindSceneryGroup(nameHash) != nullptr; }
    void EnableSceneryGroup(uint32_t nameHash, int flag) override { ::EnableSceneryGroup(nameHash, flag != 0); }
    void DisableSceneryGroup(uint32_t nameHash) override { ::DisableSceneryGroup(nameHash); }
    void EnableSceneryGroups(const uint32_t* nameHashes, const uint8_t* flags, int count) override
    {
        std::vector<SceneryGroupSetEntry> set;
        for (int i = 0; i < count; ++i)
            set.push_back({nameHashes[i], flags[i] != 0});
        // Entries are handed over in ascending hash order. The sort is not stable, so if a hash is
        // passed twice with different flags, their order is unspecified.
        std::sort(set.begin(), set.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        ApplySceneryGroupSet(set);
    }
    // Every switch applies to the scenery at once, so no change is left pending.
    void ApplySceneryGroupChanges() override {}

    // Instances are named by their id.
    bool GetSceneryInstanceFlags(int32_t instance, uint16_t* flags) override
    {
        const SceneryInstance* in = FindSceneryInstanceById(instance);
        if (in == nullptr)
            return false;
        *flags = static_cast<uint16_t>(in->flags & 0xffffu);
        return true;
    }
    // Only the low 16 flag bits can change; the mirror bits 0x400000 and 0x800000 survive any keep
    // and set. With flags 0x400810, keep 0xffef and set 0x8, the low half becomes 0x0808 and the
    // result is 0x400808. An unknown id is ignored.
    void SetSceneryInstanceFlags(int32_t instance, uint16_t keep, uint16_t set) override
    {
        SceneryInstance* in = FindSceneryInstanceById(instance);
        if (in != nullptr)
            in->flags = (in->flags & 0xffff0000u) | static_cast<uint16_t>((in->flags & keep) | set);
    }
    bool GetSceneryInstanceModel(int32_t instance, uint32_t* renderKey, const PropPartsRecord** parts) override
    {
        // Walks the sections directly because InfoOf needs the section that owns the instance. The
        // key is that of the first non-null level model; an instance without an info or models
        // still returns true, with key 0.
        for (const ScenerySection* s : LoadedScenerySections())
            for (const SceneryInstance& in : s->instances) {
                if (in.id != instance)
                    continue;
                *renderKey = 0;
                if (const SceneryInfo* info = s->InfoOf(in))
                    for (const eModel* m : info->models)
                        if (m != nullptr) {
                            *renderKey = m->GetNameHash();
                            break;
                        }
                *parts = nullptr;
                return true;
            }
        return false;
    }
    bool HasSolid(uint32_t renderKey) override { return renderKey != 0 && eFindSolid(renderKey) != nullptr; }

    // ITrackSceneryGroups
    void EnabledGroupSections(std::vector<int16_t>& out) override
    {
        // Appends to the caller's list without clearing it.
        int16_t numbers[TrackStreamer::kMaxSceneryGroupSections];
        const int n = ListEnabledGroupSections(numbers, TrackStreamer::kMaxSceneryGroupSections);
        out.insert(out.end(), numbers, numbers + n);
    }
};

std::unique_ptr<IRenderWorld> MakeSceneryWorldPart(RenderWorld& world)
{
    auto part = std::make_unique<SceneryWorldPart>();
    // The streamer gets a plain pointer while ownership goes to the caller, so it is valid only as
    // long as the returned part lives.
    world.Streamer().SetSceneryGroups(part.get());
    return part;
}

void SceneryWorldResetWorldState()
{
    Seam<IRenderWorld>::Get().ResetWorldState();
}

struct SceneryWorldRegistration {
    SceneryWorldRegistration()
    {
        RenderWorld::RegisterPart(RenderWorld::kSceneryPart, &MakeSceneryWorldPart);
        WorldZoneManager::GroupStateHooks barriers;
        barriers.load = &LoadBarrierSegments;
        barriers.unload = &UnloadBarrierSegments;
        barriers.clear = &ClearBarrierSegments;
        WorldZoneManager::SetGroupStateHooks(barriers);
        // Starts from the current hooks so that setting one keeps the others.
        SceneryGroupHooks hooks = GetSceneryGroupHooks();
        hooks.resetWorldState = &SceneryWorldResetWorldState;
        SetSceneryGroupHooks(hooks);
        eCreateShadowMapSections();
    }
};
// Constructed during static initialization, which is when the registrations above run.
SceneryWorldRegistration gSceneryWorldRegistration;

} // namespace

// Checks nothing: calling it from elsewhere makes the linker keep this object file when it sits in
// a static library, and with it the registration object.
bool SceneryWorldPartRegistered() { return true; }
