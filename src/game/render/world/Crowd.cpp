/*
 * Keeps one crowd record in a static object and advances its animation from a per-frame simulation
 * task. Load and Unload change what the record holds, Freeze and Unfreeze flip a flag, and the
 * task reads state, flag and controller afresh on each run. Nothing here takes a lock.
 */
#include "game/render/world/Crowd.h"

#include "game/core/memory/FastMem.h"
#include "game/engine/sim/SimTask.h"

#include <new>

namespace {

CrowdSystem gCrowdSystem;

const Sim::ActivityFactory::Prototype gCrowdAnimPrototype(CrowdAnimActivity::kClassName, &CrowdAnimActivity::Create);

} // namespace

CrowdSystem& CrowdSystem::Get() { return gCrowdSystem; }
void CrowdSystem::Freeze() { gCrowdSystem.frozen = 1; }
void CrowdSystem::Unfreeze() { gCrowdSystem.frozen = 0; }

void CrowdSystem::Load(int32_t animationHandle, ICrowdAnimation* controller, uint32_t characterBytes)
{
    // Whatever an earlier load left is stopped and freed first, since the pointers below are
    // overwritten. The frozen flag is left as it was, so a crowd loaded during a freeze starts out
    // still.
    Unload();
    CrowdSystem& c = gCrowdSystem;
    c.animationHandle = animationHandle;
    c.controller = controller;
    c.updateScope = new UpdateScope;
    c.characterData = new CharacterData;
    c.characterData->buffer = characterBytes > 0 ? new uint8_t[characterBytes]() : nullptr;
    c.loaded = 1;
    c.state = kRunning;
}

void CrowdSystem::Unload()
{
    CrowdSystem& c = gCrowdSystem;
    if (c.controller != nullptr) {
        // The controller belongs to the caller, so it is stopped and forgotten, not deleted.
        c.controller->Stop(c.animationHandle);
        c.controller = nullptr;
    }
    if (c.characterData != nullptr) {
        delete[] c.characterData->buffer;
        delete c.characterData;
        c.characterData = nullptr;
    }
    delete c.updateScope;
    c.state = kNotLoaded;
    c.updateScope = nullptr;
}

void CrowdSystem::UnloadForRegion()
{
    gCrowdSystem.loaded = 0;
    Unload();
}

void* CrowdAnimActivity::operator new(std::size_t size) noexcept { return gFastMem.Alloc(size, kClassName); }

void CrowdAnimActivity::operator delete(void* block, std::size_t size)
{
    if (block != nullptr)
        gFastMem.Free(block, size, kClassName);
}

Sim::IActivity* CrowdAnimActivity::Create(Sim::Param)
{
    if (!Sim::Activity::CanCreate())
        return nullptr;
    // operator new is noexcept, so when it returns null the constructor is skipped and the caller
    // gets null.
    CrowdAnimActivity* activity = new CrowdAnimActivity();
    return activity;
}

CrowdAnimActivity::CrowdAnimActivity() : Sim::Activity(0)
{
    mTask = AddTask(kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_FRAME);
}

CrowdAnimActivity::~CrowdAnimActivity() { RemoveTask(mTask); }

bool CrowdAnimActivity::OnTask(int32_t task, float dt)
{
    // A handle of 0 is turned away even when mTask is itself 0.
    if (task == 0 || task != mTask)
        return false;
    CrowdSystem& c = gCrowdSystem;
    if (c.state == CrowdSystem::kRunning) {
        if (c.updateScope != nullptr) {
            c.updateScope->label = "Update anims";
            // Entries are counted during a freeze too; only the controller's update is held back.
            ++c.updateScope->entered;
        }
        if (c.controller != nullptr && c.frozen == 0)
            c.controller->Update(dt);
    }
    return true;
}
