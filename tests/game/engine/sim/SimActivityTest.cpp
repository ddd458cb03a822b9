// Activities, entities, attachments and their garbage collectors.
#include "SimTestObjects.h"

#include "game/engine/sim/SimActivity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// An activity that logs its deletion and may act from its destructor or its task.
class Worker : public Sim::Activity {
public:
    explicit Worker(std::string name) : Sim::Activity(0), name(std::move(name)) {}
    // The hook runs before the name is logged. If releasing another worker from the hook deleted
    // it on the spot, that worker's name would come first in the log, so the log order shows
    // whether deletion was deferred.
    ~Worker() override
    {
        if (task != 0)
            RemoveTask(task);
        if (onDelete)
            onDelete();
        Deleted().push_back(name);
    }
    bool OnTask(int32_t, float) override
    {
        ++runs;
        if (onTask)
            onTask();
        return true;
    }
    std::string name;
    // Zero means no task was added, and the destructor then skips RemoveTask.
    int32_t task = 0;
    int runs = 0;
    std::function<void()> onDelete;
    std::function<void()> onTask;
};

class Driver : public Sim::Entity {
public:
    ~Driver() override { Deleted().push_back("driver"); }
};

class SimActivity : public ::testing::Test {
protected:
    void SetUp() override
    {
        Deleted().clear();
        Sim::FreeAllTasks();
    }
    // The collectors go first, since a worker's destructor may still remove its task, and the log
    // is cleared last because those destructors write to it.
    void TearDown() override
    {
        Sim::Activity::Garbage().DestroyAll();
        Sim::Entity::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        Deleted().clear();
    }
    // A tick's flush and every phase.
    static void Tick()
    {
        // Flushing comes before the purge so that tasks removed by destructors are dropped before
        // any phase runs. Objects released during a phase wait for the next Tick.
        Sim::Activity::Garbage().Flush();
        Sim::Entity::Garbage().Flush();
        Sim::PurgeAllRemovedTasks();
        for (int32_t p = 0; p < Sim::kTaskPhaseCount; ++p)
            Sim::RunTaskList(p, 1.0f / 60, 0.0f);
    }
};

TEST_F(SimActivity, AttachAndDetachAreMutualFromEitherSide)
{
    auto* a = new Worker("a");
    Prop b;
    EXPECT_TRUE(a->Attach(static_cast<IAttachable*>(&b)));
    EXPECT_TRUE(a->IsAttached(static_cast<IAttachable*>(&b)));
    EXPECT_TRUE(b.IsAttached(static_cast<Sim::IActivity*>(a)));
    EXPECT_EQ(b.attachedCalls, 1);
    // A duplicate attach is refused from either side, so each list still holds one entry and b was
    // notified just once.
    EXPECT_FALSE(a->Attach(static_cast<IAttachable*>(&b))); // again: nothing changes
    EXPECT_FALSE(b.Attach(static_cast<Sim::IActivity*>(a)));
    EXPECT_EQ(a->GetAttachments()->Count(), 1);
    EXPECT_EQ(b.list.Count(), 1);
    EXPECT_FALSE(a->Attach(static_cast<Sim::IActivity*>(a))); // itself
    EXPECT_FALSE(a->Attach(nullptr));

    // Detaching from b's side removes both links and tells both sides.
    EXPECT_TRUE(b.Detach(static_cast<Sim::IActivity*>(a)));
    EXPECT_FALSE(a->IsAttached(static_cast<IAttachable*>(&b)));
    EXPECT_EQ(b.list.Count(), 0);
    EXPECT_EQ(b.detachedCalls, 1);
    EXPECT_FALSE(b.Detach(static_cast<Sim::IActivity*>(a)));
    // The worker is only deleted in TearDown, after b has left scope, so the links between them
    // have to be gone by now.
    a->Release();
}

TEST_F(SimActivity, ARefusedLinkIsNotKeptAndARefusedDetachKeepsBothLinks)
{
    auto* a = new Worker("a");
    Prop b;
    b.refuseAttach = true;
    EXPECT_FALSE(a->Attach(static_cast<IAttachable*>(&b)));
    // The refusal came from b, yet a must not keep a one-sided entry either.
    EXPECT_EQ(a->GetAttachments()->Count(), 0);
    b.refuseAttach = false;
    ASSERT_TRUE(a->Attach(static_cast<IAttachable*>(&b)));
    b.refuseDetach = true;
    EXPECT_FALSE(a->Detach(static_cast<IAttachable*>(&b)));
    EXPECT_TRUE(a->IsAttached(static_cast<IAttachable*>(&b)));
    EXPECT_TRUE(b.IsAttached(static_cast<Sim::IActivity*>(a)));
    // Deleting the activity's list gives up on a side that refuses: no endless loop, no link left.
    a->DeleteAttachments();
    EXPECT_EQ(a->GetAttachments(), nullptr);
    b.refuseDetach = false;
    // Clears any entry b's list may still have for a, because b leaves scope before a is deleted.
    b.list.Detach(static_cast<Sim::IActivity*>(a));
    a->Release();
}

TEST_F(SimActivity, AReleasedActivityIsDeletedAtTheNextFlushWithItsLinks)
{
    auto* a = new Worker("a");
    Prop b;
    ASSERT_TRUE(a->Attach(static_cast<IAttachable*>(&b)));
    // Taken while the activity is alive. The pointer dangles after the flush, but the handle can
    // still be looked up and then gives null.
    const Sim::HACTIVITY handle = a->GetActivityHandle();
    EXPECT_EQ(Sim::IActivity::Find(handle), a);
    a->Release();
    a->Release(); // a second release does nothing
    EXPECT_TRUE(Deleted().empty());
    // One entry after two releases shows that the activity was not queued twice.
    EXPECT_EQ(Sim::Activity::Garbage().GarbageCount(), 1);
    Sim::Activity::Garbage().Flush();
    EXPECT_EQ(Deleted(), std::vector<std::string>{"a"});
    EXPECT_EQ(b.list.Count(), 0);
    EXPECT_EQ(b.detachedCalls, 1);
    EXPECT_EQ(Sim::IActivity::Find(handle), nullptr);
}

TEST_F(SimActivity, AnActivityThatReleasesItselfInItsTaskIsDeletedNextTickAndItsTaskNeverRunsAgain)
{
    auto* a = new Worker("a");
    a->task = a->AddTask(8, 1.0f, 0.0f, Sim::TASK_PER_TICK);
    // Releasing from inside its own task works because Release only queues the deletion, so the
    // object outlives the callback that is running on it.
    a->onTask = [a] { a->Release(); };
    Tick();
    EXPECT_EQ(a->runs, 1);
    EXPECT_TRUE(Deleted().empty()); // still alive for the rest of its tick
    Tick();                         // the flush deletes it; its removed task is purged before the phases
    EXPECT_EQ(Deleted(), std::vector<std::string>{"a"});
    // The worker is gone, so its run counter can no longer be read; having no live task shows that
    // nothing is left to run.
    EXPECT_EQ(Sim::LiveTaskCount(), 0);
}

TEST_F(SimActivity, ObjectsReleasedByADestructorDuringAFlushGoInTheSameFlush)
{
    auto* a = new Worker("a");
    auto* b = new Worker("b");
    auto* c = new Worker("c");
    a->onDelete = [b] { b->Release(); };
    b->onDelete = [c] { c->Release(); };
    a->Release();
    // Only a is garbage when the flush starts. Deleting a queues b, and deleting b queues c, so
    // the flush has to keep going until no garbage remains.
    Sim::Activity::Garbage().Flush();
    EXPECT_EQ(Deleted(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Sim::Activity::Garbage().Count(), 0);
}

TEST_F(SimActivity, DestroyingTheCollectorDeletesEveryActivityReleasedOrNot)
{
    // The pointer can be dropped because constructing an activity already puts it in the
    // collector, which deletes it later.
    new Worker("live");
    auto* released = new Worker("released");
    released->Release();
    Sim::Activity::Garbage().DestroyAll();
    // The released one goes first although it was created second.
    EXPECT_EQ(Deleted(), (std::vector<std::string>{"released", "live"}));
}

TEST_F(SimActivity, TheActivityTableRefusesTheFortyFirst)
{
    std::vector<Worker*> workers;
    // CanCreate is asked before each construction, so the loop stops once the table is full.
    while (Sim::Activity::CanCreate())
        workers.push_back(new Worker("w"));
    EXPECT_EQ(workers.size(), size_t(Sim::kMaxActivities));
    EXPECT_EQ(Sim::IActivity::Count(), Sim::kMaxActivities);
    // Released entries leave room once they are dropped.
    workers[3]->Release();
    // Release frees the table slot at once, before any flush, while the object itself stays with
    // the collector.
    EXPECT_TRUE(Sim::Activity::CanCreate());
    workers.push_back(new Worker("one more"));
    EXPECT_FALSE(Sim::Activity::CanCreate());
    EXPECT_EQ(Sim::Activity::Garbage().Count(), Sim::kMaxActivities + 1); // 40 live, one awaiting deletion
}

TEST_F(SimActivity, ActivitiesAreCreatedByClassName)
{
    // Static because the creator lambda captures nothing and can't reach an ordinary local. It is
    // reset below since a static keeps its value if the test runs again in the same process.
    static int made = 0;
    made = 0;
    // Constructing the prototype is all the registration there is; CreateActivity then finds it by
    // the hash of the same name.
    const Sim::ActivityFactory::Prototype proto("TestWorker", [](Sim::Param p) -> Sim::IActivity* {
        ++made;
        EXPECT_EQ(p.typeKey, 5u);
        return new Worker("made");
    });
    Sim::Param param;
    param.typeKey = 5;
    Sim::IActivity* a = Sim::CreateActivity(UCrc32::HashString("TestWorker"), param);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(made, 1);
    // An unknown name gives null.
    EXPECT_EQ(Sim::CreateActivity(UCrc32::HashString("NoSuchActivity"), param), nullptr);
    a->Release();
}

TEST_F(SimActivity, AnEntityDrivesOneSimableAndOnlyGainsAnAttachmentFromOtherObjects)
{
    auto* driver = new Driver;
    Car first(41), second(42);
    Prop prop;
    first.body.position = bVector3{1.0f, 2.0f, 3.0f};
    // Without a simable the entity still returns a readable position, the zero vector, but refuses
    // to set one.
    EXPECT_EQ(driver->GetSimable(), nullptr);
    EXPECT_EQ(*driver->GetPosition(), (bVector3{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(driver->SetPosition(bVector3{5.0f, 5.0f, 5.0f}));

    driver->SetSimable(&first.simable);
    EXPECT_EQ(driver->GetSimable(), &first.simable);
    EXPECT_TRUE(first.list.IsAttached(static_cast<Sim::IEntity*>(driver)));
    EXPECT_EQ(*driver->GetPosition(), (bVector3{1.0f, 2.0f, 3.0f}));
    // Found by the number given to Car, so the lookup follows the link: 41 stops resolving once
    // the second car takes over.
    EXPECT_EQ(Sim::FindEntityBySimable(41), driver);
    EXPECT_FALSE(driver->AttachSimable(&first.simable)); // the current one again

    // An object without ISimable only gains an attachment.
    EXPECT_TRUE(driver->AttachSimable(static_cast<IAttachable*>(&prop)));
    EXPECT_EQ(driver->GetSimable(), &first.simable);

    // A new simable detaches the previous one first.
    driver->SetSimable(&second.simable);
    EXPECT_EQ(driver->GetSimable(), &second.simable);
    EXPECT_FALSE(first.list.IsAttached(static_cast<Sim::IEntity*>(driver)));
    EXPECT_EQ(first.detachedCalls, 1);
    EXPECT_EQ(Sim::FindEntityBySimable(41), nullptr);
    // The write goes through to the body of the current simable, as the next check on the second
    // car shows.
    EXPECT_TRUE(driver->SetPosition(bVector3{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(second.body.position, (bVector3{5.0f, 6.0f, 7.0f}));

    // The simable's side detaching clears it on the entity too.
    second.list.Detach(static_cast<Sim::IEntity*>(driver));
    EXPECT_EQ(driver->GetSimable(), nullptr);

    driver->SetSimable(&first.simable);
    driver->SetSimable(nullptr); // clears and detaches
    EXPECT_EQ(driver->GetSimable(), nullptr);
    EXPECT_FALSE(first.list.IsAttached(static_cast<Sim::IEntity*>(driver)));

    driver->SetSimable(&first.simable);
    driver->Release();
    // The flush has to run inside the test, because the cars and the prop are locals that the
    // driver is still linked to. Deleting it empties their lists, including the prop's plain
    // attachment.
    Sim::Entity::Garbage().Flush();
    EXPECT_EQ(Deleted(), std::vector<std::string>{"driver"});
    EXPECT_EQ(first.list.Count(), 0);
    EXPECT_EQ(prop.list.Count(), 0);
    EXPECT_EQ(Sim::EntityList::Count(Sim::ENTITY_ALL), 0);
}

TEST_F(SimActivity, TheEntityTableRefusesTheNinth)
{
    int made = 0;
    while (Sim::Entity::CanCreate()) {
        // No pointer is kept, since TearDown destroys every entity through the collector.
        new Driver;
        ++made;
    }
    EXPECT_EQ(made, Sim::kMaxEntities);
    EXPECT_EQ(Sim::EntityList::Count(Sim::ENTITY_ALL), Sim::kMaxEntities);
}

} // namespace
