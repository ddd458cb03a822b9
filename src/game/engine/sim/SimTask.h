#pragma once
// Simulation tasks: work that the simulation hands its objects in 24 phases of every tick.
//
// A task is a node in the list of its phase. Each tick the phases run in order, and each node earns
// `rate` of a run per tick (mode 0) or per frame (mode 1); it runs when its earned progress reaches
// 1.0. A start offset delays the first run, so tasks of equal rate can be spread across ticks.
// Handles grow by one per task for the life of the process and are never reused; 0 means no task.
// Removal only marks a node; the node leaves its list when its phase is next purged, so a task may
// remove itself (or another) while its phase runs.
//
// Nodes come from a fixed pool of 1140; with every node live, AddTask answers 0. Main thread only.
#include <cstdint>

namespace Sim {

constexpr int32_t kTaskPhaseCount = 24;
constexpr int32_t kMaxTaskNodes = 1140;

// How a task earns its runs.
enum TaskMode : int32_t {
    TASK_PER_TICK = 0,  // rate per tick; told dt / rate when it runs
    TASK_PER_FRAME = 1, // rate per frame; told the frame time gathered since its last run
};

// Something that can be given tasks.
class ITaskable {
public:
    virtual ~ITaskable() = default;
    // Runs the task `task` with the time `dt` in seconds. The answer is not used by the runner.
    virtual bool OnTask(int32_t task, float dt)
    {
        (void)task, (void)dt;
        return false;
    }
};

struct TaskNode {
    static constexpr int32_t kModeMask = 0xF;
    static constexpr int32_t kRemoved = 0x10;

    float rate;         // fraction of a run earned per tick or frame; at most 1.0
    ITaskable* target;
    float progress;     // earned fraction; starts at -offset; runs at 1.0
    int32_t phase;      // 0..23
    TaskNode* previous;
    TaskNode* next;
    int32_t flags;      // mode in bits 0-3, kRemoved
    float gathered;     // mode 1: frame time gathered since the last run
    int32_t handle;
    int32_t spare;
};

// Adds a task for `target` at the tail of `phase`'s list and answers its handle; 0 when every node
// is live, the target is null or the phase is not 0..23. The rate is clamped to at most 1.0 and the
// offset to at least 0.
int32_t AddTask(int32_t phase, float rate, ITaskable* target, float startOffset, int32_t mode);
// Marks the task removed; handle 0 or a handle no node has changes nothing.
void RemoveTask(int32_t handle);
// The node of the handle (removed or not, until purged), searched phase by phase; null if none.
TaskNode* FindTask(int32_t handle);

// Runs the list of `phase` once with the tick length `dt` and the frame time `frameTime` (above 0
// only on the first tick of a frame), then purges the phase. Nodes appended while the list runs run
// in the same pass.
void RunTaskList(int32_t phase, float dt, float frameTime);
// Unlinks and frees the nodes marked removed, of one phase or of all.
void PurgeRemovedTasks(int32_t phase);
void PurgeAllRemovedTasks();
// Frees every node of every phase, removed or not (the simulation system's destruction).
void FreeAllTasks();

// Live nodes (removed ones included until purged), the next handle, and the task runs so far.
int32_t LiveTaskCount();
int32_t NextTaskHandle();
uint64_t TaskRunCount();
// The head of a phase's list (tests and diagnostics).
const TaskNode* PhaseHead(int32_t phase);

} // namespace Sim
