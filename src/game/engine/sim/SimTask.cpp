/*
 * Keeps a fixed pool of task nodes and one doubly linked list per phase, and runs a phase's tasks
 * in the order they were added. AddTask moves a node from the free list to the end of a phase's
 * list and answers its handle. RemoveTask only marks the node; the purge that ends RunTaskList, or
 * a separate purge call, unlinks it and gives it back. FreeAllTasks empties the lists at once. The
 * state is shared and has no lock, so callers keep to one thread.
 */
#include "game/engine/sim/SimTask.h"

#include <algorithm>

namespace Sim {
namespace {

struct PhaseList {
    TaskNode* head = nullptr;
    TaskNode* tail = nullptr;
};

struct TaskState {
    TaskNode nodes[kMaxTaskNodes];
    TaskNode* freeList = nullptr; // linked through `next`
    bool poolBuilt = false;
    PhaseList phases[kTaskPhaseCount];
    int32_t liveCount = 0;
    int32_t nextHandle = 1;
    uint64_t runs = 0;
};

TaskState& State()
{
    static TaskState state;
    if (!state.poolBuilt) {
        // Built from the last node to the first, so node 0 heads the free list.
        for (int32_t i = kMaxTaskNodes - 1; i >= 0; --i) {
            state.nodes[i].next = state.freeList;
            state.freeList = &state.nodes[i];
        }
        state.poolBuilt = true;
    }
    return state;
}

// The caller must have unlinked the node or be dropping its whole list, as `next` is reused here
// for the free list.
void FreeNode(TaskState& s, TaskNode* node)
{
    node->target = nullptr;
    node->handle = 0;
    node->previous = nullptr;
    node->next = s.freeList;
    s.freeList = node;
    --s.liveCount;
}

} // namespace

int32_t AddTask(int32_t phase, float rate, ITaskable* target, float startOffset, int32_t mode)
{
    rate = std::min(rate, 1.0f);
    startOffset = std::max(startOffset, 0.0f);
    if (phase < 0 || phase >= kTaskPhaseCount || target == nullptr)
        return 0;
    TaskState& s = State();
    if (s.liveCount >= kMaxTaskNodes || s.freeList == nullptr)
        return 0;
    TaskNode* node = s.freeList;
    s.freeList = node->next;
    ++s.liveCount;
    node->rate = std::min(rate, 1.0f);
    node->target = target;
    // A start offset delays the first run: offset 0.5 at rate 0.25 starts at -0.5 and reaches 1 on
    // the sixth advance.
    node->progress = -startOffset;
    node->phase = phase;
    node->previous = nullptr;
    node->next = nullptr;
    node->flags = mode & TaskNode::kModeMask;
    node->gathered = 0.0f;
    // Handles count up and do not depend on the node, so an old handle does not find a task that
    // later reuses it.
    node->handle = s.nextHandle++;
    node->spare = 0;
    PhaseList& list = s.phases[phase];
    if (list.head == nullptr) {
        list.head = list.tail = node;
    } else {
        node->previous = list.tail;
        list.tail->next = node;
        list.tail = node;
    }
    return node->handle;
}

TaskNode* FindTask(int32_t handle)
{
    if (handle == 0)
        return nullptr;
    TaskState& s = State();
    for (const PhaseList& list : s.phases)
        for (TaskNode* n = list.head; n != nullptr; n = n->next)
            if (n->handle == handle)
                return n;
    return nullptr;
}

void RemoveTask(int32_t handle)
{
    if (TaskNode* node = FindTask(handle))
        node->flags |= TaskNode::kRemoved;
}

void RunTaskList(int32_t phase, float dt, float frameTime)
{
    if (phase < 0 || phase >= kTaskPhaseCount)
        return;
    TaskState& s = State();
    // The next link is read after the node has run: nodes appended meanwhile run in this pass, and
    // nodes removed meanwhile stay linked (only marked) until the purge below.
    for (TaskNode* n = s.phases[phase].head; n != nullptr; n = n->next) {
        if ((n->flags & TaskNode::kRemoved) != 0 || !(n->rate > 0.0f))
            continue;
        switch (n->flags & TaskNode::kModeMask) {
        case TASK_PER_TICK:
            // At rate 0.25 the task runs on every fourth tick and is given 4 * dt, the time that
            // its run stands for. Subtracting 1 instead of clearing keeps the excess for rates
            // such as 0.4.
            n->progress = float(double(n->progress) + double(n->rate));
            if (n->progress >= 1.0f) {
                ++s.runs;
                n->target->OnTask(n->handle, dt / n->rate);
                n->progress -= 1.0f;
            }
            break;
        case TASK_PER_FRAME:
            if (frameTime > 0.0f) {
                n->progress = float(double(n->progress) + double(n->rate));
                // Collects the real frame times: at rate 0.5, frames of 0.016 and 0.020 s make one
                // call with 0.036 s.
                n->gathered += frameTime;
                if (n->progress >= 1.0f) {
                    ++s.runs;
                    n->target->OnTask(n->handle, n->gathered);
                    n->progress -= 1.0f;
                    n->gathered = 0.0f;
                }
            }
            break;
        default:
            break;
        }
    }
    PurgeRemovedTasks(phase);
}

void PurgeRemovedTasks(int32_t phase)
{
    if (phase < 0 || phase >= kTaskPhaseCount)
        return;
    TaskState& s = State();
    PhaseList& list = s.phases[phase];
    TaskNode* n = list.head;
    while (n != nullptr) {
        // Read first, because FreeNode overwrites the link.
        TaskNode* next = n->next;
        if ((n->flags & TaskNode::kRemoved) != 0) {
            if (n->previous != nullptr)
                n->previous->next = next;
            else
                list.head = next;
            if (next != nullptr)
                next->previous = n->previous;
            else
                list.tail = n->previous;
            FreeNode(s, n);
        }
        n = next;
    }
}

void PurgeAllRemovedTasks()
{
    for (int32_t p = 0; p < kTaskPhaseCount; ++p)
        PurgeRemovedTasks(p);
}

void FreeAllTasks()
{
    TaskState& s = State();
    for (PhaseList& list : s.phases) {
        TaskNode* n = list.head;
        while (n != nullptr) {
            TaskNode* next = n->next;
            FreeNode(s, n);
            n = next;
        }
        // The head and tail still point at freed nodes, so they are reset; the handle counter runs
        // on.
        list = PhaseList{};
    }
}

int32_t LiveTaskCount()
{
    return State().liveCount;
}

int32_t NextTaskHandle()
{
    return State().nextHandle;
}

uint64_t TaskRunCount()
{
    return State().runs;
}

const TaskNode* PhaseHead(int32_t phase)
{
    return phase >= 0 && phase < kTaskPhaseCount ? State().phases[phase].head : nullptr;
}

} // namespace Sim
