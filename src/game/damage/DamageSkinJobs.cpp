/*
 * Binds a car's render meshes to the skins of its damage parts, then moves their vertices each
 * frame. CreateDamageSkins gathers one input per part on the calling thread, then either binds in
 * place or submits jobs with a completion behind them. The record it fills owns the inputs and
 * jobs, which point back into it, so it has to outlive them. UpdateDamageSkins later reads the
 * skin records that the bindings wrote and fills the render objects' own buffers, leaving the
 * source vertices as they are.
 */
#include "game/damage/DamageSkinJobs.h"

#include "game/damage/AttachPart.h"
#include "game/damage/DamageSystem.h"
#include "game/render/device/ePackedVertex.h"
#include "game/shell/PCDisplayConfig.h"
#include "packages/jobs/Job.h"
#include "packages/jobs/Manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Goes up by one for a whole CreateDamageSkins call, not per part: a call that submits three skin
// jobs adds 1.
std::atomic<int> gPendingSkinJobs{0};

void RunSkinJob(uintptr_t params, uintptr_t, uintptr_t, uintptr_t)
{
    // The word holds the address of an input owned by the record. Inputs sit behind unique_ptr, so
    // that address survives growth of the list.
    CreateSkinJob(*reinterpret_cast<const CreateSkinJobInputParams*>(params));
}

// The completion: the connection's skins are ready, the record may be released.
void CompleteSkinJobs(uintptr_t params, uintptr_t, uintptr_t, uintptr_t)
{
    auto* record = reinterpret_cast<CreateSkinInfoCallbackParams*>(params);
    if (record->connection != nullptr)
        record->connection->skinState.store(2);
    // This has to be the last access to the record: once the flag is set, its owner may destroy
    // it. The line below touches only the global counter.
    record->done.store(1, std::memory_order_release);
    gPendingSkinJobs.fetch_sub(1);
}

// Gives 1 while the wait must go on and 0 once done. The acquire load pairs with the release store
// in CompleteSkinJobs, so a thread that sees the flag also sees what was written before it.
int WaitForDone(void* record)
{
    return static_cast<CreateSkinInfoCallbackParams*>(record)->done.load(std::memory_order_acquire) != 0 ? 0 : 1;
}

} // namespace

CreateSkinInfoCallbackParams::CreateSkinInfoCallbackParams() = default;

// Waiting comes before the members are freed, because unfinished jobs still hold raw pointers to
// the inputs and to this record.
CreateSkinInfoCallbackParams::~CreateSkinInfoCallbackParams() { WaitUntilDone(); }

void CreateSkinInfoCallbackParams::WaitUntilDone()
{
    // The job list stays empty when the bindings ran in place. Otherwise its last job is the
    // completion, which depends on all the others, so waiting on that one covers them all.
    if (jobs.empty() || done.load(std::memory_order_acquire) != 0)
        return;
    jobs.back()->Wait(&WaitForDone, this, 1);
}

void InitialiseSkinBlend(DamageSkinMesh& mesh)
{
    if (mesh.stride != kSkinVertexStride || mesh.vertices == nullptr)
        return;
    eSetPackedVertexMasks(mesh.vertices, mesh.VertexCount(),
                          mesh.materialHash == kDamageBlendMaterialHash ? kPackedMaskDamage : kPackedMaskIntact);
}

void BindMeshToSkin(DamageSkinMesh& mesh, AttachPart& part, const DamageSettings* settings,
                    CreateSkinJobInputParams& job)
{
    // A mesh refused here keeps its skin list as it was; if that is empty, UpdateDamageSkins
    // passes the mesh over.
    if (!part.skin || part.skin->FaceCount() == 0 || !part.lattice || mesh.stride != kSkinVertexStride ||
        mesh.vertices == nullptr || job.entries.size() >= kMaxSkinMeshEntries)
        return;
    const std::size_t count = mesh.VertexCount();
    // Sized before its address goes into the entry below. Resizing the list while the job is
    // outstanding would leave the job writing through a stale pointer.
    mesh.skin.assign(count, SkinRecord{});
    const float maxDistance = settings != nullptr ? settings->skinMaxDist : 0.5f;
    // Runs on the calling thread during collection, so the part's shared preparation is finished
    // before its job starts.
    PrepareSkinBinding(*part.skin, *part.lattice, maxDistance);
    job.entries.push_back(SkinMeshEntry{mesh.vertices, count, mesh.skin.data()});
}

void CreateSkinJob(const CreateSkinJobInputParams& params)
{
    if (params.part == nullptr || !params.part->skin)
        return;
    for (const SkinMeshEntry& e : params.entries)
        BindPreparedVertices(*params.part->skin, e.vertices, e.count, e.skin);
}

int CreateDamageSkins(AttachSystemInPhysics& system, const uint32_t* slotKeys, const int* slots, int count,
                      IDamageSkinSolids& connection, Qv::Jobs::Manager& manager)
{
    // Set even when no slot yields a job: the completion still runs and moves the state on to 2.
    connection.skinState.store(1);
    auto record = std::make_unique<CreateSkinInfoCallbackParams>();
    record->system = &system;
    record->connection = &connection;
    for (int i = 0; i < count && slotKeys != nullptr && slots != nullptr; ++i) {
        record->slotKeys.push_back(slotKeys[i]);
        record->slots.push_back(slots[i]);
        DamageSkinSolid* solid = connection.FindSolid(slotKeys[i]);
        if (solid == nullptr)
            continue;
        AttachPart* part = system.GetPartBySlot(slots[i]);
        if (part != nullptr) {
            if (!solid->skinned) {
                CreateSkinJobInputParams* job = nullptr;
                // Slots that share a part share its input, so a single job binds all their meshes
                // and no two jobs from this call work on the same skin.
                for (auto& input : record->inputs)
                    if (input->part == part)
                        job = input.get();
                if (job == nullptr && part->skin && !part->skin->gridBuilt && record->inputs.size() < kMaxSkinParts) {
                    record->inputs.push_back(std::make_unique<CreateSkinJobInputParams>());
                    job = record->inputs.back().get();
                    job->part = part;
                    job->entries.reserve(kMaxSkinMeshEntries);
                    record->parts.push_back(part);
                }
                const SlotEntry* entry = system.Sockets().FindSlot(slotKeys[i]);
                const DamageSettings* settings =
                    entry != nullptr && entry->settings != nullptr ? &entry->settings->settings : nullptr;
                if (job != nullptr)
                    for (DamageSkinMesh* mesh : solid->meshes)
                        if (mesh != nullptr)
                            BindMeshToSkin(*mesh, *part, settings, *job);
                // Writes the blend into the same vertices the entries point at. It is done during
                // collection, so no job of this call reads them meanwhile.
                for (DamageSkinMesh* mesh : solid->meshes)
                    if (mesh != nullptr)
                        InitialiseSkinBlend(*mesh);
                // Marks the solid as collected, not as bound: a key listed twice does not enter
                // its meshes twice. Completion is told by skinState.
                solid->skinned = solid->blendInitialised = true;
            }
            continue;
        }
        if (!solid->blendInitialised) {
            for (DamageSkinMesh* mesh : solid->meshes)
                if (mesh != nullptr)
                    InitialiseSkinBlend(*mesh);
            solid->blendInitialised = true;
        }
    }

    // The reference stays good after the unique_ptr is moved, since the move hands over ownership
    // and leaves the object in place.
    CreateSkinInfoCallbackParams& r = *record;
    const int submitted = int(r.inputs.size());
    // Raised before anything can run, so the completion's decrement always has its matching
    // increment.
    gPendingSkinJobs.fetch_add(1);
    if (manager.GetBackend() == nullptr) {
        // No job threads: the bindings run here, in order.
        for (const auto& input : r.inputs)
            CreateSkinJob(*input);
        CompleteSkinJobs(reinterpret_cast<uintptr_t>(&r), 0, 0, 0);
        system.SetPendingSkinRelease(std::move(record));
        return submitted;
    }
    for (const auto& input : r.inputs) {
        auto job = std::make_unique<Qv::Jobs::Job>("CreateSkinJob", &RunSkinJob);
        job->data.word[0] = reinterpret_cast<uintptr_t>(input.get());
        r.jobs.push_back(std::move(job));
    }
    auto completion = std::make_unique<Qv::Jobs::Job>("CreateSkinDone", &CompleteSkinJobs);
    completion->data.word[0] = reinterpret_cast<uintptr_t>(&r);
    // The completion is not in the list yet, so it cannot be made to depend on itself. With no
    // skin jobs it has no dependencies.
    for (auto& job : r.jobs)
        completion->AddDependency(*job, Qv::Jobs::kStageFinished);
    r.jobs.push_back(std::move(completion));
    std::vector<Qv::Jobs::Job*> batch;
    for (auto& job : r.jobs)
        batch.push_back(job.get());
    // The record goes to the damage system before the jobs can finish; it is released only once
    // the done flag is set.
    system.SetPendingSkinRelease(std::move(record));
    manager.Run(batch.data(), int(batch.size()));
    return submitted;
}

int PendingSkinJobs() { return gPendingSkinJobs.load(); }

void UpdateDamageSkins(DamageSkinRenderObject* const* objects, AttachPart* const* parts, int count)
{
    const bool deform = GetDisplayConfig().GetOption(kOptCarDamage) > 1;
    for (int i = 0; i < count; ++i) {
        DamageSkinRenderObject* object = objects[i];
        AttachPart* part = parts[i];
        if (object == nullptr || part == nullptr || !part->skin || !part->lattice)
            continue;
        // Matrices and stamp are brought up to date even for an object without a solid.
        UpdateFaceMatrices(*part->skin, *part->lattice);
        object->stamp = DamageFrameCounter();
        if (object->solid == nullptr)
            continue;
        const std::size_t meshes = object->solid->meshes.size();
        object->buffers.resize(meshes);
        for (std::size_t j = 0; j < meshes; ++j) {
            const DamageSkinMesh* bound = object->solid->meshes[j];
            if (bound == nullptr || bound->skin.empty() || bound->stride != kSkinVertexStride)
                continue;
            // Takes the smaller count so neither array is overrun: 100 vertices with 80 records
            // skin 80, into a buffer of 80 x 32 = 2560 bytes.
            const std::size_t n = std::min(bound->VertexCount(), bound->skin.size());
            if (n == 0)
                continue;
            // Goes by the material drawn now, not the mesh's own hash; a mesh beyond the end of
            // the list counts as undamaged.
            const bool useDamage = j < object->drawnMaterials.size() && object->drawnMaterials[j] == kDamageBlendMaterialHash;
            object->buffers[j].resize(n * kSkinVertexStride);
            SkinMesh(*part->skin, bound->vertices, bound->skin.data(), n, object->buffers[j].data(), useDamage, deform);
        }
    }
}
