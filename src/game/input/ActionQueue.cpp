/*
 * Turns changes of a device's controls into actions held in a ring buffer per queue, and keeps a
 * list of the live queues. An update lets the mapping compute its values and emit the changes,
 * which come back through a callback into QueueAction, where they are journaled, hashed and stored
 * for the owner to peek and pop. Enabled state, port, device presence and mapping together decide
 * whether a queue counts as active. The list stays dense and in ascending handle order, which the
 * handle search depends on.
 */
#include "game/input/ActionQueue.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/services/FrameCounters.h"
#include "game/input/ControlMapping.h"
#include "game/input/InputPortTable.h"
#include "host/DebugOutput.h"

#include <cstring>

namespace {

// Starts at 1, so a handle of 0, the member's initial value, is not given to the first queues.
uint32_t gNextHandle = 1;
ActionQueue* gQueues[ActionQueue::kMaxQueues] = {};
int gQueueCount = 0;
uint32_t gQueuedTotal = 0;
uint32_t gQueuedDigest = 0;

constexpr int32_t kActivationUnset = 0x7FFFFFFF;

// Copies the exact bit pattern, so the journal and the digest see even differences that a float
// comparison would hide, such as 0.0 against -0.0.
uint32_t ValueBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// FNV-1a over the words of each queued action.
void AddToDigest(uint32_t word)
{
    // Zero stands for "nothing hashed yet", and the first word replaces it with the FNV starting
    // value.
    if (gQueuedDigest == 0)
        gQueuedDigest = 2166136261u;
    // Takes the low byte first by shifting, so the digest does not depend on the machine's byte
    // order: 0x0102 is fed as 02, 01, 00, 00.
    for (int i = 0; i < 4; ++i) {
        gQueuedDigest ^= (word >> (8 * i)) & 0xFF;
        gQueuedDigest *= 16777619u;
    }
}

// The callback given to EmitChanges. It stamps the queue's own port on the action, which lets it
// pass the port check in QueueAction.
void EmitIntoQueue(ActionID action, float value, void* user)
{
    auto* queue = static_cast<ActionQueue*>(user);
    queue->QueueAction(QueuedAction{action, queue->Port(), value});
}

uint32_t ControllerClassKey()
{
    static const uint32_t key = Attrib::StringToKey("controller");
    return key;
}

} // namespace

int32_t InputClock()
{
    return GetFrameCounters().gameTime4000;
}

ActionQueue::ActionQueue(bool watchesPresence) : mWatchesPresence(watchesPresence)
{
    Register();
}

ActionQueue::ActionQueue(int port, uint32_t configKey, const char* name, bool watchesPresence)
    : mPort(port), mWatchesPresence(watchesPresence)
{
    // Has to run before SetConfig, because a refused queue must already be marked when the mapping
    // would be built.
    Register();
    SetConfig(configKey, name);
}

ActionQueue::~ActionQueue()
{
    delete mMapping;
    mMapping = nullptr;
    Bind(nullptr);
    for (int i = 0; i < gQueueCount; ++i) {
        if (gQueues[i] != this)
            continue;
        // Later queues move down one place instead of the last one filling the gap, since
        // FindByHandle needs ascending handles. A refused queue is not in the list and changes
        // nothing here.
        for (int j = i + 1; j < gQueueCount; ++j)
            gQueues[j - 1] = gQueues[j];
        gQueues[--gQueueCount] = nullptr;
        break;
    }
}

void ActionQueue::Register()
{
    mHandle = gNextHandle++;
    if (gQueueCount >= kMaxQueues) {
        // No room in the registries: the journal could not name the queue and the input step
        // could not reach it, so it is refused and stays empty.
        mRefused = true;
        host::DebugOutput("nightrun: action queue refused: 32 queues are live\n");
        return;
    }
    // Handles only grow, so appending keeps both the list and the handle order.
    gQueues[gQueueCount++] = this;
    // Takes the smallest id that no other live queue uses: with 1, 2 and 4 taken, the new queue
    // gets 3. Ids are therefore reused after a queue dies, unlike handles.
    for (int id = 1;; ++id) {
        bool used = false;
        for (int i = 0; i < gQueueCount && !used; ++i)
            used = gQueues[i] != this && gQueues[i]->mId == id;
        if (!used) {
            mId = id;
            break;
        }
    }
}

void ActionQueue::Bind(const Attrib::Collection* configuration)
{
    if (configuration == mConfig)
        return;
    // The new collection gains its reference before the old one loses its own, so the queue holds
    // exactly one reference to whatever it is bound to.
    if (configuration != nullptr)
        const_cast<Attrib::Collection*>(configuration)->AddRef();
    if (mConfig != nullptr)
        const_cast<Attrib::Collection*>(mConfig)->Release();
    mConfig = configuration;
}

// The pointer leads into the ring itself, so a later push may overwrite what it shows.
const QueuedAction* ActionQueue::PeekAction() const
{
    return mCount > 0 ? &mSlots[mRead] : nullptr;
}

void ActionQueue::PopAction()
{
    if (mCount == 0)
        return;
    mRead = mRead + 1 >= kCapacity ? 0 : mRead + 1;
    --mCount;
}

void ActionQueue::Flush()
{
    mCount = 0;
    // With -1 the next push lands in slot 0, which is where mRead points.
    mWrite = -1;
    mRead = 0;
    // A button held across the flush emits no press until it is let go and pressed again, because
    // a press needs a previous value that was read. An analogue control reports its present value
    // anew.
    if (mMapping != nullptr)
        mMapping->Reset();
}

void ActionQueue::SetEnabled(bool on)
{
    const int wanted = on ? 1 : 0;
    if ((mEnabled > 0) != on) {
        mEnabled = wanted;
        Flush();
    }
    RefreshActivation();
}

// A mapping stores control indices of one device, so a new port or configuration discards it.
// Actions already queued stay and keep their old port number. Without a device on the port the
// queue has no mapping, and Update does nothing.
void ActionQueue::SetPortAndConfig(int port, const Attrib::Collection* configuration)
{
    if (port == mPort && configuration == mConfig)
        return;
    mPort = port;
    Bind(configuration);
    delete mMapping;
    mMapping = nullptr;
    if (port >= 0 && mConfig != nullptr && !mRefused) {
        if (InputDevice* device = GetInputPortTable().Device(port))
            mMapping = ControlMapping::Build(*device, mConfig);
    }
    RefreshActivation();
}

void ActionQueue::SetPort(int port)
{
    SetPortAndConfig(port, mConfig);
}

void ActionQueue::SetConfig(uint32_t key, const char* name)
{
    // Only the pointer is kept, so the text must outlive the queue or the next SetConfig.
    mName = name != nullptr ? name : "Unnamed";
    SetPortAndConfig(mPort, Attrib::FindCollection(ControllerClassKey(), key));
}

// Stamps the clock only when the queue turns active and clears the time when it turns inactive.
// Calls that change nothing keep the first stamp.
void ActionQueue::RefreshActivation()
{
    const bool active = mEnabled > 0 && mPort >= 0 && mPresent && mMapping != nullptr;
    const bool wasActive = mActivationTime != 0 && mActivationTime != kActivationUnset;
    if (active != wasActive)
        mActivationTime = active ? InputClock() : 0;
}

void ActionQueue::Push(const QueuedAction& action)
{
    mWrite = mWrite + 1 >= kCapacity ? 0 : mWrite + 1;
    mSlots[mWrite] = action;
    // On a full ring the write has just replaced the oldest action. With 50 queued, mRead 0 and
    // mWrite 49, the new action goes to slot 0, mRead moves to 1 and the count returns to 50.
    if (++mCount > kCapacity) {
        mRead = mRead + 1 >= kCapacity ? 0 : mRead + 1;
        mCount = kCapacity;
    }
}

bool ActionQueue::QueueAction(const QueuedAction& action, bool diagnostic)
{
    (void)diagnostic; // only asks for the action's name
    if (action.port != mPort || mRefused)
        return false;
    const uint32_t bits = ValueBits(action.value);
    // Journal and digest come before the flushes below, so they record every accepted action, even
    // one that is later dropped or flushed.
    Joylog::WriteInputEvent(mId, action.action, bits);
    ++gQueuedTotal;
    AddToDigest(uint32_t(mId));
    AddToDigest(uint32_t(action.action));
    AddToDigest(bits);
    switch (action.action) {
    case ACTION_UNPLUGGED:
        // The flush precedes the push at the end, so the presence action is the first one the
        // owner then reads.
        Flush();
        mPresent = false;
        RefreshActivation();
        break;
    case ACTION_PLUGGED:
        Flush();
        mPresent = true;
        RefreshActivation();
        break;
    case ACTION_FLUSH:
        Flush();
        break;
    default:
        break;
    }
    mLastActionTime = InputClock();
    Push(action);
    return true;
}

void ActionQueue::Update()
{
    if (mMapping == nullptr || mPort < 0)
        return;
    InputDevice* device = GetInputPortTable().Device(mPort);
    if (device == nullptr)
        return;
    mMapping->ComputeValues(*device);
    mMapping->EmitChanges(&EmitIntoQueue, this);
}

void SetActionQueuesBlocked(bool blocked)
{
    // IsEnabled() == blocked picks the queues whose state has to change: when blocking, the
    // enabled ones. Those already in the wanted state are not flushed.
    for (int i = 0; i < gQueueCount; ++i)
        if (gQueues[i]->IsEnabled() == blocked && gQueues[i]->AllowsAutomaticSwitching())
            gQueues[i]->SetEnabled(!blocked);
}

int ActionQueue::LiveCount()
{
    return gQueueCount;
}

ActionQueue* ActionQueue::At(int i)
{
    return i >= 0 && i < gQueueCount ? gQueues[i] : nullptr;
}

ActionQueue* ActionQueue::FindById(int id)
{
    for (int i = 0; i < gQueueCount; ++i)
        if (gQueues[i]->mId == id)
            return gQueues[i];
    return nullptr;
}

ActionQueue* ActionQueue::FindByHandle(uint32_t handle)
{
    // The list is in handle order: a binary search.
    int lo = 0;
    int hi = gQueueCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (gQueues[mid]->mHandle == handle)
            return gQueues[mid];
        if (gQueues[mid]->mHandle < handle)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

uint32_t ActionQueue::QueuedTotal()
{
    return gQueuedTotal;
}

uint32_t ActionQueue::QueuedDigest()
{
    return gQueuedDigest;
}

void ActionQueue::ResetQueuedTotals()
{
    gQueuedTotal = 0;
    gQueuedDigest = 0;
}
