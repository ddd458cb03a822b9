// Seeded random pushes, leaves, switches, child starts and exits, run against a small model of
// the screen stack (its queued "PUSH", "LEAVE" and "POP") and of the manager chain; after every UI
// frame the stack, the chain, the managers' states and the exit codes the parents received must
// agree with the model, and no screen or manager may leak.
#include "FrameworkTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One entry for each exit a probe hears as parent, as "<parent id><-<code>": manager 4 hearing
// code 2 gives "4<-2". The root is no probe and writes nothing here.
std::vector<std::string> gModelExitLog;
// Counts constructed minus destroyed probes. The test compares it with the model after each frame,
// which catches a flow that leaks as well as one deleted too early.
int gModelLiveFlows = 0;

class ModelProbe : public FEStateManager {
public:
    explicit ModelProbe(int id) : mId(id) { ++gModelLiveFlows; }
    ~ModelProbe() override { --gModelLiveFlows; }
    void OnChildExited(int32_t code) override
    {
        gModelExitLog.push_back(std::to_string(mId) + "<-" + std::to_string(code));
    }
    int Id() const { return mId; }

private:
    int mId;
};

// The model of one manager.
struct ModelFlow {
    int id = 0;
    int state = 0;
    int screen = -1; // current screen id
    // A flag of its own, because the random states include 0 and no state value is left to mean
    // "none".
    bool applyPending = false;
    int pendingState = 0;
    int status = 0; // 0 none, 3 exit after leave, 4 exit
    // -1 means that no code was given; an exit asked for with -1 keeps the code set earlier.
    int exitCode = -1;
    int pendingChild = -1; // id
    int switchScreen = -1;
    int switchState = 0;
    // Shared by the waiting child and the waiting screen switch: the later request overwrites it,
    // and whichever of the two is served counts it down.
    int delay = 0;
};

// A push names its instance and a pop refers to the same one. A leave names none, since the screen
// that goes is chosen only when the leave runs.
struct ModelOp {
    enum Kind { kPush, kLeave, kPop } kind;
    int uid;    // the screen instance (push and pop)
    int screen; // its id (push)
};

struct ModelScreen {
    int uid;
    int id;
};

// Requests change the managers at once but only queue work for the stack. Frame then runs that
// queue and, once it is empty, moves the managers on. The test has to make each request on the
// real chain and here before the next Frame, or the two drift apart.
class FlowModel {
public:
    std::vector<ModelFlow> chain; // the root's child first
    std::vector<ModelScreen> stack;
    // A leaving screen stays on the stack until its pop runs, so it still counts for Find but
    // cannot be chosen by another leave.
    std::vector<int> leaving; // uids whose pop is queued
    std::vector<ModelOp> queue;
    std::vector<std::string> exits;
    int queuedPushes = 0;
    int queuedLeaves = 0;
    int nextUid = 1;

    // A screen counts as present from the moment its push is queued, so a manager can leave a
    // screen that has not reached the stack yet.
    bool Find(int screen) const
    {
        for (const ModelScreen& s : stack)
            if (s.id == screen)
                return true;
        for (const ModelOp& op : queue)
            if (op.kind == ModelOp::kPush && op.screen == screen)
                return true;
        return false;
    }
    bool LeaveScreen()
    {
        // The depth once everything queued has run. With two screens on the stack, one of them
        // leaving, and one leave already queued, 2 - 1 + 0 - 1 is 0 and a further leave is
        // refused.
        if (int(stack.size()) - int(leaving.size()) + queuedPushes - queuedLeaves <= 0)
            return false;
        queue.push_back({ModelOp::kLeave, 0, 0});
        ++queuedLeaves;
        return true;
    }
    bool LeaveCurrent(ModelFlow& f)
    {
        if (f.screen < 0)
            return false;
        // Looked up before the id is forgotten. The id goes even when nothing can leave, and the
        // result says whether the manager has a leave to wait for, which decides between exit
        // status 3 and 4.
        const bool up = Find(f.screen);
        f.screen = -1;
        return up && LeaveScreen();
    }
    // The state changes now, while the screen reaches the stack in the next Frame.
    void Push(ModelFlow& f, int screen, int state)
    {
        f.state = state;
        queue.push_back({ModelOp::kPush, nextUid++, screen});
        ++queuedPushes;
        f.screen = screen;
    }
    ModelFlow* ParentOf(size_t index) { return index == 0 ? nullptr : &chain[index - 1]; }
    void ParentGetsExit(size_t index, int code)
    {
        const std::string parent = index == 0 ? std::string("root") : std::to_string(chain[index - 1].id);
        exits.push_back(parent + "<-" + std::to_string(code));
    }

    void Frame()
    {
        // The count is taken first, so a pop queued by a leave waits for the next frame. With a
        // push and a leave queued, one frame runs both and leaves the pop: the screen is still on
        // the stack, marked as leaving.
        const size_t count = queue.size();
        for (size_t i = 0; i < count; ++i) {
            const ModelOp op = queue.front();
            queue.erase(queue.begin());
            if (op.kind == ModelOp::kPush) {
                --queuedPushes;
                stack.push_back({op.uid, op.screen});
            } else if (op.kind == ModelOp::kLeave) {
                --queuedLeaves;
                // Searches from the top for a screen not yet leaving. Two leaves in one frame
                // therefore take the top two screens and not the same one twice.
                for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                    if (std::find(leaving.begin(), leaving.end(), it->uid) == leaving.end()) {
                        leaving.push_back(it->uid);
                        queue.push_back({ModelOp::kPop, it->uid, 0});
                        break;
                    }
                }
            } else {
                // Removed by instance and not by position: a push that ran after the leave may
                // have put another screen on top, perhaps one with the same id.
                leaving.erase(std::remove(leaving.begin(), leaving.end(), op.uid), leaving.end());
                for (size_t k = 0; k < stack.size(); ++k)
                    if (stack[k].uid == op.uid) {
                        stack.erase(stack.begin() + std::ptrdiff_t(k));
                        break;
                    }
            }
        }
        // Managers move on only in a frame that ends with nothing queued. That is what makes an
        // exit, a new state or a child wait until the old screen has popped.
        if (!queue.empty())
            return;
        // Deepest first over the chain as it stood; a manager taken out is skipped.
        std::vector<int> ids;
        // Ids are copied because Transitions can shorten the chain or add to it while this loop
        // runs; an index from before could then point at another manager or past the end.
        for (const ModelFlow& f : chain)
            ids.push_back(f.id);
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            size_t index = chain.size();
            for (size_t i = 0; i < chain.size(); ++i)
                if (chain[i].id == *it)
                    index = i;
            if (index == chain.size())
                continue;
            Transitions(index);
        }
    }

    // Takes at most one step for a manager in a frame, in this order: exit, waiting state, waiting
    // child, waiting switch. An exit wins over all the rest, and a state applied now puts a
    // waiting child off to a later frame.
    void Transitions(size_t index)
    {
        ModelFlow& f = chain[index];
        if (f.status == 3)
            f.status = 4;
        if (f.status == 4) {
            // Copied before the resize, which destroys the element that f refers to.
            const int code = f.exitCode;
            chain.resize(index); // with its children and any unstarted child
            ParentGetsExit(index, code);
            return;
        }
        if (f.applyPending) {
            f.applyPending = false;
            f.state = f.pendingState;
            return;
        }
        if (f.pendingChild >= 0) {
            // Each idle frame uses up one count, and the start needs a frame after that. A delay
            // of 2 gives 2 -> 1, 1 -> 0, then the child.
            if (f.delay > 0) {
                --f.delay;
                return;
            }
            const int child = f.pendingChild;
            f.pendingChild = -1;
            chain.resize(index + 1); // an active child of this manager goes
            ModelFlow c;
            c.id = child;
            // This can move the vector's storage and leave f dangling, so nothing touches f after
            // it.
            chain.push_back(c);
            return;
        }
        if (f.switchScreen >= 0) {
            if (f.delay > 0) {
                --f.delay;
                return;
            }
            const int screen = f.switchScreen;
            f.switchScreen = -1;
            Push(f, screen, f.switchState);
        }
    }
};

// Only four ids, so the same screen is often stacked or queued more than once and the model has to
// tell the instances apart.
constexpr int kModelScreens[] = {3, 32, 39, 40};

class FrameworkFlowModel : public FrameworkFixture {};

} // namespace

TEST_F(FrameworkFlowModel, RandomFlowsAgreeWithTheModelAfterEveryFrame)
{
    // What the runs went through, so a model that stopped exercising the flows shows.
    size_t deepestStack = 0, longestChain = 0, exitsHeard = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // The sequence of mt19937 is fixed by the C++ standard, and the values are taken with %
        // and not through a distribution. The seed and step in a failure message therefore bring
        // back the same run.
        std::mt19937 rng(seed);
        FEManager& root = FEManager::GetOrCreate();
        FlowModel model;
        gModelExitLog.clear();
        int nextId = 1;

        auto realChain = [&]() {
            std::vector<ModelProbe*> out;
            // The cast holds because this test puts nothing but ModelProbe objects under the root.
            for (FEStateManager* m = root.GetChild(); m != nullptr; m = m->GetChild())
                out.push_back(static_cast<ModelProbe*>(m));
            return out;
        };

        for (int step = 0; step < 400; ++step) {
            // One request a frame, sometimes two (then they share the frame's queue).
            const int requests = rng() % 4 == 0 ? 2 : 1;
            for (int request = 0; request < requests; ++request) {
                const int op = int(rng() % 100);
                const int screen = kModelScreens[rng() % 4];
                const int state = int(rng() % 50);
                const int delay = int(rng() % 3);
                // Read again for each request, since the first of two may have added a child that
                // the second one must address.
                std::vector<ModelProbe*> chain = realChain();
                if (chain.empty()) {
                    // The root starts a flow.
                    if (op < 60) {
                        auto* flow = new ModelProbe(nextId);
                        root.PushChildManager(flow, FEManager::kStateIdle);
                        ModelFlow f;
                        f.id = nextId++;
                        model.chain.push_back(f);
                    }
                } else {
                    ModelProbe* deepest = chain.back();
                    ModelFlow& md = model.chain.back();
                    if (op < 14) { // a child flow
                        auto* flow = new ModelProbe(nextId);
                        deepest->PushChildManager(flow, state);
                        // The state is written before push_back, which may move the chain's
                        // storage and make md invalid.
                        md.state = state;
                        ModelFlow f;
                        f.id = nextId++;
                        model.chain.push_back(f);
                    } else if (op < 34) { // a screen
                        deepest->PushScreenWithState(screen, state, -1);
                        model.Push(md, screen, state);
                    } else if (op < 50) { // leave to a state
                        deepest->LeaveScreenToState(state, 0);
                        md.pendingState = state;
                        md.applyPending = true;
                        model.LeaveCurrent(md);
                    } else if (op < 62) { // switch
                        deepest->SwitchScreen(screen, state, delay, -1);
                        // With nothing queued the switch pushes at once, ignores the delay and
                        // does not leave the current screen. Otherwise it leaves that screen and
                        // waits. The model's own queue can decide this because the idle check
                        // below held after the frame before.
                        if (model.queue.empty()) {
                            model.Push(md, screen, state);
                        } else {
                            model.LeaveCurrent(md);
                            md.switchScreen = screen;
                            md.switchState = state;
                            md.delay = delay;
                        }
                    } else if (op < 72) { // a child after the screen has left
                        auto* flow = new ModelProbe(nextId);
                        deepest->LeaveScreenAndStartChild(flow, state, delay);
                        md.state = state;
                        // The flow exists already but is not part of the chain, so the leak check
                        // adds it as pending. A second request of this kind overwrites the id, and
                        // the check then demands that the first flow was deleted.
                        md.pendingChild = nextId++;
                        md.delay = delay;
                        model.LeaveCurrent(md);
                    } else if (op < 84) { // some manager of the chain exits
                        const size_t index = rng() % chain.size();
                        // Gives -1 to 3, so the case where the exit sets no code of its own is
                        // covered too.
                        const int code = int(rng() % 5) - 1;
                        chain[index]->Exit(code);
                        ModelFlow& mf = model.chain[index];
                        if (code != -1)
                            mf.exitCode = code;
                        // An exit cancels a waiting state and a waiting switch. A waiting child
                        // keeps its place and is dropped when the manager is taken out.
                        mf.applyPending = false;
                        mf.pendingState = 0;
                        mf.switchScreen = -1;
                        mf.status = model.LeaveCurrent(mf) ? 3 : 4;
                    }
                    // else: a frame without a request
                }

            }

            root.Update();
            root.UpdateActiveState();
            model.Frame();

            // The screen stack.
            FEScreenManager& screens = FEScreenManager::Get();
            std::vector<int> stack, modelStack;
            for (int32_t i = 0; i < screens.Depth(); ++i)
                stack.push_back(screens.At(i)->GetId());
            for (const ModelScreen& ms : model.stack)
                modelStack.push_back(ms.id);
            // Stops at the first difference, because after it each further step would compare two
            // histories that have nothing to do with each other.
            ASSERT_EQ(stack, modelStack) << "seed " << seed << " step " << step;
            ASSERT_EQ(screens.IsIdle(), model.queue.empty()) << "seed " << seed << " step " << step;
            // The chain and its states.
            std::vector<ModelProbe*> now = realChain();
            ASSERT_EQ(now.size(), model.chain.size()) << "seed " << seed << " step " << step;
            for (size_t i = 0; i < now.size(); ++i) {
                ASSERT_EQ(now[i]->Id(), model.chain[i].id) << "seed " << seed << " step " << step;
                ASSERT_EQ(now[i]->GetState(), model.chain[i].state) << "seed " << seed << " step " << step;
            }
            // The exit codes the parents heard ("root" is the root's own OnChildExited).
            std::vector<std::string> heard = gModelExitLog;
            std::vector<std::string> expected;
            for (const std::string& e : model.exits)
                if (e.rfind("root", 0) != 0)
                    expected.push_back(e);
            ASSERT_EQ(heard, expected) << "seed " << seed << " step " << step;
            // Nothing leaks: every screen is on the stack or queued, every flow is linked or pending.
            int pending = 0;
            for (const ModelFlow& f : model.chain)
                pending += f.pendingChild >= 0 ? 1 : 0;
            ASSERT_EQ(gModelLiveFlows, int(model.chain.size()) + pending) << "seed " << seed << " step " << step;
            deepestStack = std::max(deepestStack, stack.size());
            longestChain = std::max(longestChain, now.size());
        }
        exitsHeard += gModelExitLog.size();
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        // With the root and the stack emptied, anything still alive was owned by neither, and it
        // would upset the counts of the next seed.
        EXPECT_EQ(gModelLiveFlows, 0);
        EXPECT_EQ(FE::MoxMenuScreen::LiveCount(), 0);
    }
    std::printf("model runs: deepest stack %zu, longest chain %zu, %zu exits heard\n", deepestStack, longestChain,
                exitsHeard);
    // Lower limits on what the random runs reached. A change to the odds above that keeps the
    // chains short or the exits rare fails here, although model and code still agree.
    EXPECT_GE(deepestStack, 4u);
    EXPECT_GE(longestChain, 3u);
    EXPECT_GE(exitsHeard, 50u);
}
