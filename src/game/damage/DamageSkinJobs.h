#pragma once
// The render side of damage skinning: when a car's render connection is made, every damageable
// part's render meshes are bound to its skin in background jobs named "CreateSkinJob"; a
// completion job marks the connection's skins ready and sets a done flag, after which the damage
// system's update frees the binding's temporary data. Each rendered frame the meshes are moved
// by their faces into CPU-side dynamic vertex buffers.
#include "game/damage/DamageSkin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Qv::Jobs {
class Job;
class Manager;
} // namespace Qv::Jobs

class AttachSystemInPhysics;
struct AttachPart;

// Meshes using this material take the damage blend; the others are drawn undamaged.
constexpr uint32_t kDamageBlendMaterialHash = 0x90E719EBu;
// A part collects at most this many mesh entries, a car at most this many parts.
constexpr std::size_t kMaxSkinMeshEntries = 500;
constexpr std::size_t kMaxSkinParts = 500;

// A render mesh as the skinning reads it: 32-byte vertices (position as four 16-bit values, the
// fourth the damage blend), its material, and the skin records the binding gives it.
struct DamageSkinMesh {
    uint8_t* vertices = nullptr;
    std::size_t dataSize = 0;
    uint32_t stride = kSkinVertexStride;
    uint32_t materialHash = 0;
    std::vector<SkinRecord> skin; // one per vertex once bound
    std::size_t VertexCount() const { return stride != 0 ? dataSize / stride : 0; }
};

// A car slot's render solid: its meshes, bound once (later connections reuse the skin records).
struct DamageSkinSolid {
    std::vector<DamageSkinMesh*> meshes;
    bool skinned = false;
    bool blendInitialised = false;
};

// The render connection's side: its solids by slot key, and its skin state (1 while binding
// jobs run, 2 once they have all completed).
class IDamageSkinSolids {
public:
    virtual ~IDamageSkinSolids() = default;
    virtual DamageSkinSolid* FindSolid(uint32_t slotKey) = 0;
    std::atomic<int> skinState{0};
};

// One mesh a job binds: its source vertices and the skin records to fill.
struct SkinMeshEntry {
    const uint8_t* vertices = nullptr;
    std::size_t count = 0;
    SkinRecord* skin = nullptr;
};

struct CreateSkinJobInputParams {
    AttachPart* part = nullptr;
    std::vector<SkinMeshEntry> entries; // room for kMaxSkinMeshEntries, reserved at collection
};

// What the damage system keeps until the jobs are done: the collected parts, the connection's
// slot lists, the jobs themselves and the done flag the completion job sets.
struct CreateSkinInfoCallbackParams {
    AttachSystemInPhysics* system = nullptr;
    IDamageSkinSolids* connection = nullptr;
    std::vector<AttachPart*> parts;
    std::vector<std::unique_ptr<CreateSkinJobInputParams>> inputs;
    std::vector<uint32_t> slotKeys;
    std::vector<int> slots;
    std::vector<std::unique_ptr<Qv::Jobs::Job>> jobs; // the skin jobs, then the completion job
    std::atomic<uint32_t> done{0};

    CreateSkinInfoCallbackParams();
    ~CreateSkinInfoCallbackParams();
    // Waits for the completion job when the jobs were submitted and are not done yet.
    void WaitUntilDone();
};

// The damage blend of a mesh's vertices: 0 for the damage material, else 1, written x 32767 into
// each source vertex's fourth position value (32-byte vertices only).
void InitialiseSkinBlend(DamageSkinMesh& mesh);

// Prepares one mesh for its part's job: the skin records sized, the part's face records and grid
// made (margin "SkinMaxDist" of `settings`, 0.5 without, at most 0.2), and the mesh entered in
// the job's list. Nothing for a part without a skin or faces, or a list already full.
void BindMeshToSkin(DamageSkinMesh& mesh, AttachPart& part, const DamageSettings* settings,
                    CreateSkinJobInputParams& job);

// The job's body: binds every entry's vertices to the part's skin.
void CreateSkinJob(const CreateSkinJobInputParams& params);

// Binds the meshes of every listed car slot that has a damage part, initialises the damage blend
// of every listed slot's meshes, submits one "CreateSkinJob" per collected part and a completion
// job after them, and hands the record to the damage system as its pending release. The
// connection's skin state is 1 until the completion job sets it to 2. Returns the number of
// skin jobs submitted.
int CreateDamageSkins(AttachSystemInPhysics& system, const uint32_t* slotKeys, const int* slots, int count,
                      IDamageSkinSolids& connection, Qv::Jobs::Manager& manager);

// Completion jobs not yet run, over every car.
int PendingSkinJobs();

// A render object of a skinned part: the solid whose meshes hold the source vertices and skin
// records, one CPU-side dynamic buffer per mesh, and the frame it was last skinned in.
struct DamageSkinRenderObject {
    DamageSkinSolid* solid = nullptr;
    std::vector<uint32_t> drawnMaterials;     // per mesh
    std::vector<std::vector<uint8_t>> buffers; // per mesh, written each frame
    uint32_t stamp = 0;
};

// Per rendered frame: each part's face matrices brought up to date, then every mesh of its
// render object moved into the object's buffer (the damage blend only where the drawn mesh uses
// the damage material; copied unchanged while the car-damage option is 1 or less).
void UpdateDamageSkins(DamageSkinRenderObject* const* objects, AttachPart* const* parts, int count);
