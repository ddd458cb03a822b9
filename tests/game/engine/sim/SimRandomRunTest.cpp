// A seeded random run of a few hundred models and activities with tasks of random phase, rate,
// offset and mode, attached, detached and released at random (some by their own tasks), through
// frames of random length. Every tick's task runs are checked against a plain model: a task added
// before tick k0 has run floor(n x rate - offset) times after n further ticks (frames with a frame
// time, for per-frame tasks), and it runs no more after the tick in which its object was released.
#include "SimFixture.h"

#include "game/engine/sim/SimModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace simtest;

namespace {

struct LoggedRun {
    uint32_t tick;
    int32_t phase;
    int32_t handle;
    float dt;
    bool operator<(const LoggedRun& o) const
    {
        return std::tie(tick, phase, handle) < std::tie(o.tick, o.phase, o.handle);
    }
};

std::vector<LoggedRun>& Log()
{
    static std::vector<LoggedRun> log;
    return log;
}

// What the plain model keeps of a task.
struct TaskSpec {
    int32_t handle;
    int32_t phase;
    float rate;
    float offset;
    int32_t mode;
    uint32_t addedAfterTick;   // the tick count when it was added
    uint32_t addedAfterFrame;  // frames with a frame time, when it was added
    int owner;                 // object id
    int releaseOnRun;          // releases its object on this run (0: never)
    int runs = 0;
    uint32_t removedAfterTick = UINT32_MAX; // removed by the test: no run after this tick
    double gathered = 0.0;     // per-frame tasks: frame time since the last run
};

struct Registry;

// Both kinds of object run the same bookkeeping: their tasks log and may release the object.
struct TaskOwner {
    Registry* registry = nullptr;
    int id = 0;
    std::vector<int32_t> tasks;
    bool Run(int32_t handle, float dt);
};

class TestModel final : public Sim::Model, public TaskOwner {
public:
    explicit TestModel(IModel* parent) : Sim::Model(parent, nullptr, 0, 0) {}
    ~TestModel() override
    {
        for (int32_t t : tasks)
            RemoveTask(t);
    }
    bool OnTask(int32_t handle, float dt) override { return Run(handle, dt); }
};

class TestActivity final : public Sim::Activity, public TaskOwner {
public:
    TestActivity() : Sim::Activity(0) {}
    ~TestActivity() override
    {
        for (int32_t t : tasks)
            RemoveTask(t);
    }
    bool OnTask(int32_t handle, float dt) override { return Run(handle, dt); }
};

struct ObjectSpec {
    TestModel* model = nullptr;
    TestActivity* activity = nullptr;
    int parent = -1;                   // models: the parent object's id
    uint32_t releasedInTick = UINT32_MAX;
    bool deleted = false;
    Sim::Object* AsObject() const
    {
        return model != nullptr ? static_cast<Sim::Object*>(model) : static_cast<Sim::Object*>(activity);
    }
    IAttachable* Attachable() const
    {
        return model != nullptr ? static_cast<IAttachable*>(model) : static_cast<IAttachable*>(activity);
    }
};

struct Registry {
    std::vector<ObjectSpec> objects;
    std::map<int32_t, TaskSpec> tasks;

    bool Alive(int id) const { return objects[size_t(id)].releasedInTick == UINT32_MAX; }
    // Marks an object and (for a model) its live subtree released in `tick`.
    void MarkReleased(int id, uint32_t tick)
    {
        ObjectSpec& o = objects[size_t(id)];
        if (o.releasedInTick != UINT32_MAX)
            return;
        o.releasedInTick = tick;
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].parent == id)
                MarkReleased(int(i), tick);
    }
};

bool TaskOwner::Run(int32_t handle, float dt)
{
    Log().push_back(LoggedRun{Sim::GetTickCount(), Sim::FindTask(handle)->phase, handle, dt});
    TaskSpec& spec = registry->tasks.at(handle);
    ++spec.runs;
    if (spec.releaseOnRun != 0 && spec.runs == spec.releaseOnRun) {
        ObjectSpec& o = registry->objects[size_t(id)];
        registry->MarkReleased(id, Sim::GetTickCount());
        if (o.model != nullptr)
            o.model->Release();
        else
            o.activity->Release();
    }
    return true;
}

class SimRandomRun : public SimFixture {};

TEST_F(SimRandomRun, EveryTickRunsExactlyTheTasksThePlainModelExpects)
{
    std::mt19937 random(20261217);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const float rates[] = {1.0f, 0.5f, 0.25f, 0.125f};
    const float offsets[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.5f};

    StartSimulation();
    Registry reg;
    Log().clear();
    uint32_t framesWithTime = 0; // frames whose first tick carried a frame time
    float previousFrameTime = 0.0f;
    int liveActivities = 0;

    auto addTasks = [&](TaskOwner& owner, Sim::Object& object, int id) {
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            TaskSpec spec{};
            spec.phase = pick(Sim::kTaskPhaseCount);
            spec.rate = rates[pick(4)];
            spec.offset = offsets[pick(5)];
            spec.mode = pick(4) == 0 ? Sim::TASK_PER_FRAME : Sim::TASK_PER_TICK;
            spec.addedAfterTick = Sim::GetTickCount();
            spec.addedAfterFrame = framesWithTime;
            spec.owner = id;
            spec.releaseOnRun = pick(10) == 0 ? 1 + pick(5) : 0;
            spec.handle = object.AddTask(spec.phase, spec.rate, spec.offset, spec.mode);
            ASSERT_NE(spec.handle, 0);
            owner.tasks.push_back(spec.handle);
            reg.tasks[spec.handle] = spec;
        }
    };
    auto liveIds = [&] {
        std::vector<int> ids;
        for (size_t i = 0; i < reg.objects.size(); ++i)
            if (reg.Alive(int(i)))
                ids.push_back(int(i));
        return ids;
    };

    for (int frame = 0; frame < 400; ++frame) {
        // ---- random changes between frames ----
        const int changes = pick(4);
        for (int c = 0; c < changes; ++c) {
            const std::vector<int> ids = liveIds();
            const int what = pick(10);
            if (what < 4 && reg.objects.size() < 420 && Sim::LiveTaskCount() < 1000) {
                const int id = int(reg.objects.size());
                reg.objects.emplace_back();
                if (pick(8) == 0 && liveActivities < 30 && Sim::Activity::CanCreate()) {
                    auto* a = new TestActivity;
                    a->registry = &reg;
                    a->id = id;
                    reg.objects.back().activity = a;
                    ++liveActivities;
                    addTasks(*a, *a, id);
                } else {
                    IModel* parent = nullptr;
                    if (!ids.empty() && pick(2) == 0) {
                        const int p = ids[size_t(pick(int(ids.size())))];
                        if (reg.objects[size_t(p)].model != nullptr) {
                            parent = reg.objects[size_t(p)].model;
                            reg.objects.back().parent = p;
                        }
                    }
                    auto* m = new TestModel(parent);
                    m->registry = &reg;
                    m->id = id;
                    reg.objects.back().model = m;
                    addTasks(*m, *m, id);
                }
            } else if (what < 6 && !ids.empty()) {
                const int id = ids[size_t(pick(int(ids.size())))];
                ObjectSpec& o = reg.objects[size_t(id)];
                reg.MarkReleased(id, Sim::GetTickCount());
                if (o.model != nullptr)
                    o.model->Release();
                else
                    o.activity->Release();
            } else if (what < 8 && ids.size() >= 2) {
                const int a = ids[size_t(pick(int(ids.size())))];
                const int b = ids[size_t(pick(int(ids.size())))];
                reg.objects[size_t(a)].Attachable()->Attach(reg.objects[size_t(b)].Attachable());
            } else if (what < 9 && !ids.empty()) {
                // Detach a live child from its parent: the child's subtree is released.
                const int id = ids[size_t(pick(int(ids.size())))];
                ObjectSpec& o = reg.objects[size_t(id)];
                if (o.parent >= 0 && reg.Alive(o.parent)) {
                    reg.MarkReleased(id, Sim::GetTickCount());
                    reg.objects[size_t(o.parent)].model->Detach(static_cast<IAttachable*>(o.model));
                    EXPECT_TRUE(o.model->IsReleased());
                }
            } else if (!ids.empty()) {
                // Remove one task of a live object.
                const int id = ids[size_t(pick(int(ids.size())))];
                Sim::Object* object = reg.objects[size_t(id)].AsObject();
                TaskOwner* owner = reg.objects[size_t(id)].model != nullptr
                                       ? static_cast<TaskOwner*>(reg.objects[size_t(id)].model)
                                       : static_cast<TaskOwner*>(reg.objects[size_t(id)].activity);
                if (!owner->tasks.empty()) {
                    const size_t k = size_t(pick(int(owner->tasks.size())));
                    const int32_t handle = owner->tasks[k];
                    object->RemoveTask(handle);
                    owner->tasks.erase(owner->tasks.begin() + std::ptrdiff_t(k));
                    reg.tasks.at(handle).removedAfterTick = Sim::GetTickCount();
                }
            }
        }

        // ---- one frame ----
        const uint32_t firstTick = Sim::GetTickCount() + 1;
        const float frameTime = 0.001f + float(pick(2000)) * 0.0001f; // 1 ms to 0.2 s
        Log().clear();
        Frame(frameTime);
        const uint32_t lastTick = Sim::GetTickCount();
        ASSERT_LE(lastTick + 1 - firstTick, 8u);

        // ---- the plain model's runs for these ticks ----
        std::vector<LoggedRun> expected;
        std::map<int32_t, double> expectedDt;
        const bool frameCarriesTime = lastTick >= firstTick && previousFrameTime > 0.0f;
        if (frameCarriesTime)
            ++framesWithTime;
        for (uint32_t tick = firstTick; tick <= lastTick; ++tick) {
            for (auto& [handle, t] : reg.tasks) {
                const ObjectSpec& o = reg.objects[size_t(t.owner)];
                if (tick <= t.addedAfterTick || tick > t.removedAfterTick || tick > o.releasedInTick ||
                    (o.releasedInTick != UINT32_MAX && o.releasedInTick < t.addedAfterTick))
                    continue;
                uint32_t n;
                if (t.mode == Sim::TASK_PER_TICK) {
                    n = tick - t.addedAfterTick;
                } else {
                    if (tick != firstTick || !frameCarriesTime)
                        continue;
                    n = framesWithTime - t.addedAfterFrame;
                    t.gathered += double(previousFrameTime);
                }
                const double before = std::floor(double(n - 1) * t.rate - t.offset);
                const double now = std::floor(double(n) * t.rate - t.offset);
                if (now >= 1.0 && now > before) {
                    expected.push_back(LoggedRun{tick, t.phase, handle, 0.0f});
                    expectedDt[handle] = t.mode == Sim::TASK_PER_TICK ? double(Sim::kTickStep / t.rate) : t.gathered;
                    if (t.mode == Sim::TASK_PER_FRAME)
                        t.gathered = 0.0;
                }
            }
        }
        std::vector<LoggedRun> actual = Log();
        std::sort(expected.begin(), expected.end());
        // Within a phase the list runs in adding order, which is handle order: the log is sorted.
        ASSERT_TRUE(std::is_sorted(actual.begin(), actual.end())) << "frame " << frame;
        ASSERT_EQ(actual.size(), expected.size()) << "frame " << frame;
        for (size_t i = 0; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i].tick, expected[i].tick) << "frame " << frame << " run " << i;
            ASSERT_EQ(actual[i].phase, expected[i].phase) << "frame " << frame << " run " << i;
            ASSERT_EQ(actual[i].handle, expected[i].handle) << "frame " << frame << " run " << i;
            EXPECT_NEAR(actual[i].dt, expectedDt[actual[i].handle], 1e-5) << "frame " << frame;
        }
        if (lastTick >= firstTick)
            previousFrameTime = Sim::GetPreviousFrameTime();

        // ---- links stay mutual, and nobody lists a deleted object ----
        std::set<const UCOM::Object*> alive;
        for (ObjectSpec& o : reg.objects) {
            if (o.deleted)
                continue;
            const bool gone = o.releasedInTick != UINT32_MAX && lastTick > o.releasedInTick;
            if (gone) {
                o.deleted = true;
                if (o.activity != nullptr)
                    --liveActivities;
                continue;
            }
            alive.insert(o.AsObject());
        }
        for (const ObjectSpec& o : reg.objects) {
            if (o.deleted)
                continue;
            const Sim::Attachments* list = o.Attachable()->GetAttachments();
            for (int32_t i = 0; list != nullptr && i < list->Count(); ++i) {
                IAttachable* other = list->At(i);
                ASSERT_TRUE(alive.count(other->GetOwner()) == 1) << "frame " << frame;
                ASSERT_TRUE(other->IsAttached(o.Attachable())) << "frame " << frame;
            }
        }
    }
    // Objects released long ago are gone; the collectors hold only the live ones.
    int liveModels = 0;
    for (const ObjectSpec& o : reg.objects)
        liveModels += (!o.deleted && o.model != nullptr) ? 1 : 0;
    EXPECT_EQ(Sim::Model::Garbage().Count(), liveModels);
    EXPECT_GT(reg.objects.size(), 200u);
    StopSimulation();
    EXPECT_EQ(Sim::Model::Garbage().Count(), 0);
    EXPECT_EQ(Sim::LiveTaskCount(), 0);
}

} // namespace
