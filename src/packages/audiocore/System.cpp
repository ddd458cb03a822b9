/*
 * Runs the audio core's control work once per frame and owns what that work needs: the command
 * buffer, two request queues, the voice lists, the object ids and the registries. Callers append
 * commands under the system lock, and ProcessFrame runs them in order between the two request
 * queues, then empties the buffer. Voices stand in a list sorted by mix order and move to a second
 * list if they cannot be added. The load meter at the end averages the measured ticks and has
 * voices stopped when the total exceeds a budget.
 */
#include "packages/audiocore/System.h"

#include "host/Clock.h"
#include "host/DebugOutput.h"
#include "host/Thread.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/XasDecoder.h"
#include "packages/audiocore/decoders/layer3/QvLayer3Decoder.h"
#include "packages/dresk/Dresk.h"
#include "packages/zt/util/Stopwatch.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace zt::audio::core {
namespace {

// Create publishes the newest system here. A system being destroyed clears it only if it is still
// the one published.
std::atomic<System*> gSingleton{nullptr};

// This function and the next have addresses of their own, which UseSharedMutexLock compares to see
// whether they are already installed.
int SharedMutexLock()
{
    return Dresk::Lock();
}

int SharedMutexUnlock()
{
    return Dresk::Unlock();
}

} // namespace

// Unsigned subtraction of two readings survives one wrap: from FFFFFFF0 to 00000010 is 32 ticks.
// An interval must stay below 2^32 ticks, about 1.4 seconds at 3 GHz.
uint32_t ReadTicks32()
{
    return uint32_t(zt::core::timer::ReadTimeStampCounter());
}

System* System::Create(Qv::Allocator::ICoreAllocator* allocator, uint32_t commandBufferBytes)
{
    if (!allocator)
        return nullptr;
    void* block = allocator->Alloc(sizeof(System), "zt::audio::core::System", 1, 16, 0);
    if (!block)
        return nullptr;
    System* s = new (block) System();
    s->m_allocator = allocator;
    s->m_requestQueues[0].Init(s);
    s->m_requestQueues[1].Init(s);
    gSingleton.store(s);

    // This block has room for one entry but the capacity is set to 0, so the first voice added
    // replaces it with a larger list.
    s->m_voiceList = static_cast<VoiceListEntry*>(
        s->Alloc(sizeof(VoiceListEntry), "zt::audio::core::System::mpVoiceListNodes", 16));
    s->m_voiceCount = 0;
    s->m_voiceCapacity = 0;
    s->m_commandCapacity = commandBufferBytes;
    // A size of 0 still allocates 16 bytes, so null can only mean failure; the capacity stays 0
    // and every command is refused.
    s->m_commandBuffer = static_cast<uint8_t*>(s->Alloc(commandBufferBytes ? commandBufferBytes : 16,
                                                        "zt::audio::core::CommandBuffer", 16));
    s->m_objectIds = static_cast<ObjectIds*>(
        s->Alloc(sizeof(ObjectIds), "zt::audio::core::System::mpObjectIdRegistry", 128));
    // Free accepts null, so one path covers whichever of the three allocations failed.
    if (!s->m_voiceList || !s->m_commandBuffer || !s->m_objectIds) {
        s->Free(s->m_voiceList);
        s->Free(s->m_commandBuffer);
        s->Free(s->m_objectIds);
        if (gSingleton.load() == s)
            gSingleton.store(nullptr);
        s->~System();
        allocator->Free(block, 0);
        return nullptr;
    }
    // An id of 0 marks an unused entry, so the table must start cleared.
    std::memset(s->m_objectIds, 0, sizeof(ObjectIds));
    int processors = host::ProcessorCount();
    s->outputThreadPriority = 15;
    s->outputThreadStackSize = 0;
    // Picks the last processor: 3 when there are 4, and 0 when the count is not positive.
    s->outputThreadProcessor = uint8_t(processors > 0 ? processors - 1 : 0);
    return s;
}

void System::DestroyForTest(System* s)
{
    if (!s)
        return;
    // Commands still queued run first, so voices waiting to be listed are listed and destroyed.
    s->Lock();
    s->ExecuteCommands();
    s->Unlock();
    // Voices first (their plug-ins may hold requests, buffers and registry entries).
    while (s->m_voiceCount)
        Voice::DestroyNow(s->m_voiceList[s->m_voiceCount - 1].voice);
    // Both loops rely on DestroyNow taking the voice off its list; otherwise they would not end.
    while (s->m_stoppedVoices)
        Voice::DestroyNow(s->m_stoppedVoices);
    // Stream pools whose release is still queued (or was never asked) go with their system, under
    // its lock as the request service that would have released them runs.
    s->Lock();
    StreamPool::DestroyAllOf(s);
    s->Unlock();
    PlugInRegistry::Destroy(s->m_plugInRegistry);
    DecoderRegistry::Destroy(s->m_decoderRegistry);
    // The queues go after the voices and pools, whose requests may still hold nodes in them.
    s->m_requestQueues[0].FreeAll();
    s->m_requestQueues[1].FreeAll();
    s->Free(s->m_voiceList);
    s->Free(s->m_commandBuffer);
    // Objects registered by id are given back through their cleanup routines.
    for (int i = 0; s->m_objectIds && i < kObjectIds; ++i)
        if (s->m_objectIds->ids[i] && s->m_objectIds->cleanups[i])
            s->m_objectIds->cleanups[i](s, s->m_objectIds->objects[i]);
    s->Free(s->m_objectIds);
    // Copied out because the destructor ends the system's members before its block is freed.
    Qv::Allocator::ICoreAllocator* allocator = s->m_allocator;
    System* expected = s;
    gSingleton.compare_exchange_strong(expected, nullptr);
    s->~System();
    allocator->Free(s, 0);
}

System* System::GetSingleton()
{
    return gSingleton.load();
}

void System::SetSingletonForTest(System* system)
{
    gSingleton.store(system);
}

// The recursive section is used unless a callback replaces it. The callbacks must not change while
// the lock is held: Unlock looks them up again and would release a different lock from the one
// taken.
void System::Lock()
{
    if (m_lock)
        m_lock();
    else
        m_apiSection.Enter();
}

void System::Unlock()
{
    if (m_unlock)
        m_unlock();
    else
        m_apiSection.Leave();
}

void System::UseSharedMutexLock()
{
    if (m_lock == &SharedMutexLock && m_unlock == &SharedMutexUnlock)
        return;
    m_lock = &SharedMutexLock;
    m_unlock = &SharedMutexUnlock;
}

// Each callback is tested on its own, so they must be given as a pair; two nulls bring back the
// system's own section.
void System::SetLockCallbacks(LockCallback lock, LockCallback unlock)
{
    m_lock = lock;
    m_unlock = unlock;
}

void System::LockGlobal()
{
    if (System* s = GetSingleton())
        s->Lock();
}

// Looks the system up again, so the published system must not change between this and the matching
// LockGlobal.
void System::UnlockGlobal()
{
    if (System* s = GetSingleton())
        s->Unlock();
}

void* System::Alloc(size_t size, const char* name, unsigned alignment, Qv::Allocator::ICoreAllocator* allocator)
{
    Qv::Allocator::ICoreAllocator* a = allocator ? allocator : m_allocator;
    return a->Alloc(size, name, 1, alignment, 0);
}

// The allocator must be the one given to Alloc, with null again meaning the system's own.
void System::Free(void* block, Qv::Allocator::ICoreAllocator* allocator)
{
    if (!block)
        return;
    Qv::Allocator::ICoreAllocator* a = allocator ? allocator : m_allocator;
    a->Free(block, 0);
}

// The second pointer-sized word of the record must be its owning System.
void System::FreeFromOwner(void* record)
{
    if (!record)
        return;
    System* owner = static_cast<System**>(record)[1];
    owner->Free(record);
}

// Entries fill from the front, so the first id of 0 ends the search. An id already present returns
// 0 but keeps its first object and cleanup; -1 means the table is full.
int System::RegisterObjectId(uint32_t id, void* object, ObjectCleanup cleanup)
{
    for (int i = 0; i < kObjectIds; ++i) {
        if (m_objectIds->ids[i] == 0) {
            m_objectIds->ids[i] = id;
            m_objectIds->objects[i] = object;
            m_objectIds->cleanups[i] = cleanup;
            return 0;
        }
        if (m_objectIds->ids[i] == id)
            return 0;
    }
    return -1;
}

void* System::FindObjectById(uint32_t id) const
{
    // An id of 0 marks an unused entry and would otherwise seem to be a valid key.
    if (id == 0)
        return nullptr;
    for (int i = 0; i < kObjectIds && m_objectIds->ids[i] != 0; ++i)
        if (m_objectIds->ids[i] == id)
            return m_objectIds->objects[i];
    return nullptr;
}

void System::AddFrameListener(FrameListener* listener)
{
    listener->previous = nullptr;
    listener->next = m_listeners;
    if (m_listeners)
        m_listeners->previous = listener;
    m_listeners = listener;
}

// Both links end up null, so removing a listener that is no longer on the list changes nothing.
void System::RemoveFrameListener(FrameListener* listener)
{
    if (listener->previous)
        listener->previous->next = listener->next;
    else if (m_listeners == listener)
        m_listeners = listener->next;
    if (listener->next)
        listener->next->previous = listener->previous;
    listener->next = listener->previous = nullptr;
}

bool System::HasFramePassed(uint32_t frame)
{
    // Entering and leaving a lock orders the read after the output thread's writes.
    host::CriticalSection fence;
    fence.Enter();
    fence.Leave();
    // The counter rises after a frame's commands have run, so a command queued while it read 10
    // has run once it reads 11. That is why the comparison is strict.
    return FrameCounter() > frame;
}

// ---- commands ----

bool System::AppendCommand(const void* record, uint32_t bytes)
{
    return AppendCommandRecord(record, bytes) != nullptr;
}

namespace {

// A cancelled record keeps its size in its second word.
uint32_t SkipCommand(void* record)
{
    uint64_t size;
    std::memcpy(&size, static_cast<uint8_t*>(record) + 8, 8);
    return uint32_t(size);
}

} // namespace

// The record stays in place and only its first 16 bytes change, so the records after it keep their
// offsets. The size must be the one it was queued with, since the command loop steps on by it. The
// pointer is good only until the buffer is next run, after which the space is used again.
void System::CancelCommand(void* queuedRecord, uint32_t bytes)
{
    if (!queuedRecord || bytes < 16)
        return;
    CommandHandler skip = &SkipCommand;
    uint64_t size = bytes;
    std::memcpy(queuedRecord, &skip, sizeof skip);
    std::memcpy(static_cast<uint8_t*>(queuedRecord) + 8, &size, 8);
}

// The output thread runs and empties the buffer under the system lock, so a record is appended
// under it too: the lock is recursive, and a caller that already holds it (to queue several
// commands that belong together) loses nothing. Without it a command queued from the game's
// thread while the output thread ran the buffer could be half written or lost.
void* System::AppendCommandRecord(const void* record, uint32_t bytes)
{
    Lock();
    void* at = AppendCommandRecordLocked(record, bytes);
    Unlock();
    return at;
}

void* System::AppendCommandRecordLocked(const void* record, uint32_t bytes)
{
    // Multiples of 8 keep every record aligned. With 4096 bytes of capacity and 4080 used, a
    // record of 16 bytes fits and one of 24 is refused. The subtraction cannot wrap because the
    // used size never exceeds the capacity.
    if (bytes == 0 || (bytes & 7) != 0 || bytes > m_commandCapacity - m_commandUsed) {
        ++m_refusedCommands;
        // Every refusal is counted, but at most one per frame counter value is printed, so a full
        // buffer does not flood the output.
        if (m_refusalReportedFrame != frameCounter) {
            m_refusalReportedFrame = frameCounter;
            char text[160];
            std::snprintf(text, sizeof text,
                          "zt::audio::core: command of %u bytes refused, %u of %u bytes of the command buffer used\n",
                          bytes, m_commandUsed, m_commandCapacity);
            host::DebugOutput(text);
        }
        return nullptr;
    }
    uint8_t* at = m_commandBuffer + m_commandUsed;
    // The bytes are copied, so the caller's record may live on its stack.
    std::memcpy(at, record, bytes);
    m_commandUsed += bytes;
    return at;
}

namespace {

struct ObjectCommand {
    CommandHandler handler;
    void* object;
};

// The pad makes the head end on a multiple of 8, where the values begin.
struct ValuesCommandHead {
    CommandHandler handler;
    void* object;
    uint32_t count;
    uint32_t pad;
};

} // namespace

bool System::QueueObjectCommand(CommandHandler handler, void* object)
{
    ObjectCommand record{handler, object};
    return AppendCommand(&record, sizeof record);
}

bool System::QueueCommand(CommandHandler handler, void* object, uint32_t count, const Value* values)
{
    // Bounds the record built on the stack; a larger count is refused before anything is copied.
    constexpr uint32_t kMaxValues = 64;
    if (count > kMaxValues)
        return false;
    uint8_t record[sizeof(ValuesCommandHead) + kMaxValues * sizeof(Value)];
    ValuesCommandHead head{handler, object, count, 0};
    std::memcpy(record, &head, sizeof head);
    if (count)
        std::memcpy(record + sizeof head, values, count * sizeof(Value));
    return AppendCommand(record, uint32_t(sizeof head + count * sizeof(Value)));
}

// The caller holds the system lock. Each handler returns the size of its own record, which is the
// only thing that tells the loop where the next one starts.
void System::ExecuteCommands()
{
    // Read once, so only the records present on entry are run.
    const uint32_t end = m_commandUsed;
    uint32_t at = 0;
    while (at < end) {
        CommandHandler handler;
        std::memcpy(&handler, m_commandBuffer + at, sizeof handler);
        uint32_t size = handler(m_commandBuffer + at);
        if (size == 0)
            break; // a handler must return its record's size; stop rather than spin
        at += size;
    }
    if (m_commandUsed > m_commandHighWater)
        m_commandHighWater = m_commandUsed;
    // Stored with release order after the last handler, so a thread that reads the new count with
    // acquire order also sees what the commands wrote.
    __atomic_store_n(&frameCounter, frameCounter + 1, __ATOMIC_RELEASE);
    m_commandUsed = 0;
}

// ---- requests ----

int System::SubmitRequest(Request* request, RequestHandler handler, void* data, const char* name,
                          uint8_t queueIndex, uint8_t flag)
{
    // The request must not be queued already, because it has room for only one node pointer.
    if (queueIndex > 1)
        return 1;
    Collection& queue = m_requestQueues[queueIndex];
    // The first request makes room for 74 nodes at once, so later ones seldom have to allocate.
    if (queue.Capacity() == 0 && queue.Grow(74) != 0)
        return 1;
    if (queue.Add(request) != 0)
        return 1;
    // Filled in only once a node is held, so a failure leaves the handler, data and queue index as
    // they were.
    request->handler = handler;
    request->data = data;
    request->name = name;
    request->queueIndex = queueIndex;
    request->flag = flag;
    request->lastServiceTicks = 0;
    return 0;
}

void System::CancelRequest(Request* request)
{
    // A request cancelled from its own handler cannot give its node back yet, because the service
    // loop still reads the node's next link. The node is emptied and parked for the loop to
    // release.
    if (request == m_servicing) {
        // Saved before the index is reset below; the loop needs it to find the queue that owns the
        // node.
        m_cancelledQueue = request->queueIndex;
        CollectionNode* node = request->node;
        if (node)
            node->item = nullptr;
        request->node = nullptr;
        m_pendingRemoval = node;
    } else if (request->queueIndex <= 1) {
        m_requestQueues[request->queueIndex].Remove(request);
    }
    request->lastServiceTicks = 0;
    request->queueIndex = Request::kIdle;
}

void System::ServiceRequests(uint8_t queueIndex)
{
    Collection& queue = m_requestQueues[queueIndex];
    CollectionNode* node = queue.Head();
    while (node) {
        Request* request = static_cast<Request*>(node->item);
        uint32_t t0 = ReadTicks32();
        m_servicing = request;
        m_pendingRemoval = nullptr;
        request->handler(request->data, requestTimeStep);
        m_servicing = nullptr;
        // Read after the handler, which may have cancelled the request that used to follow.
        // Requests the handler adds go to the head, behind this walk, and wait for the next
        // service.
        CollectionNode* next = node->next;
        if (!m_pendingRemoval) {
            // Written only when the request was not cancelled: a cancelled one may already have
            // been freed by its handler, as a stream pool's release request is.
            request->lastServiceTicks = ReadTicks32() - t0;
        } else {
            CollectionNode* pending = m_pendingRemoval;
            m_pendingRemoval = nullptr;
            m_requestQueues[m_cancelledQueue].ReleaseNode(pending);
        }
        node = next;
    }
}

// ---- frame step ----

void System::ProcessFrame()
{
    // Queue 0 runs before the voices and commands, queue 1 after them, so a request that a command
    // puts on queue 1 gets its first service in the same frame. The lock is dropped between steps
    // to let other threads queue commands. Each clock starts before its Lock, so time spent
    // waiting counts too.
    uint32_t t0 = ReadTicks32();
    Lock();
    for (FrameListener* l = m_listeners; l;) {
        // Read first so that a listener may remove itself; it must not remove the one after it.
        FrameListener* next = l->next;
        l->OnFrame(frameDuration);
        l = next;
    }
    ServiceRequests(0);
    uint32_t step1 = ReadTicks32() - t0;
    Unlock();

    uint32_t t1 = ReadTicks32();
    UpdateVoiceStates();
    voiceUpdateTicks = ReadTicks32() - t1;

    uint32_t t2 = ReadTicks32();
    Lock();
    ExecuteCommands();
    commandTicks = ReadTicks32() - t2;
    Unlock();

    uint32_t t3 = ReadTicks32();
    Lock();
    ServiceRequests(1);
    // Done once both queues have been serviced, when no service loop still holds a pointer to a
    // node.
    m_requestQueues[0].Compact();
    m_requestQueues[1].Compact();
    // Covers both queues, and through step1 the frame listeners as well.
    requestTicks = ReadTicks32() - t3 + step1;
    Unlock();
}

// Stops a releasing voice once it has been silent for its longest reported tail. If the tail was
// 512 and now reads 256, the latched 512 still counts: a silent count of 480 keeps the voice and
// 512 ends it.
void System::UpdateVoiceStates()
{
    uint16_t i = 0;
    while (i < m_voiceCount) {
        Voice* v = m_voiceList[i].voice;
        if (v->state == kVoiceReleasing) {
            if (v->tail > v->latchedTail)
                v->latchedTail = v->tail;
            if (v->latchedTail <= v->silentCount) {
                Voice::Stop(v, kStopFinished); // removes entry i; the next voice moves into it
                continue;
            }
        }
        ++i;
    }
}

// ---- registries ----

PlugInRegistry* System::CreatePlugInRegistry()
{
    // The test is made under the lock, so two callers arriving together get the same registry.
    // After a failed creation the pointer stays null and the next call tries again.
    Lock();
    if (!m_plugInRegistry)
        m_plugInRegistry = PlugInRegistry::Create(this);
    PlugInRegistry* r = m_plugInRegistry;
    Unlock();
    return r;
}

PlugInRegistry* System::GetPlugInRegistry()
{
    return m_plugInRegistry ? m_plugInRegistry : CreatePlugInRegistry();
}

DecoderRegistry* System::GetDecoderRegistry()
{
    if (!m_decoderRegistry)
        m_decoderRegistry = DecoderRegistry::Create(this);
    return m_decoderRegistry;
}

void System::RegisterBuiltInPlugIns()
{
    // The two registries are independent: if one cannot be made, the other is still filled.
    if (PlugInRegistry* r = GetPlugInRegistry())
        r->RegisterBuiltIns();
    if (DecoderRegistry* d = GetDecoderRegistry()) {
        d->Register(XasDecoder::GetDescriptor());
        d->Register(QvLayer3Decoder::GetDescriptor());
    }
}

// ---- voice list ----

bool System::AddVoiceToList(Voice* voice, uint32_t size)
{
    if (m_voiceCount >= m_voiceCapacity) {
        // Count and capacity are 16-bit, so a list that would pass 65535 entries is treated like a
        // failed allocation.
        uint32_t capacity = uint32_t(m_voiceCapacity) + kVoiceListGrowth;
        auto* grown = capacity <= 0xFFFF ? static_cast<VoiceListEntry*>(Alloc(
                                               capacity * sizeof(VoiceListEntry),
                                               "zt::audio::core::System::mpVoiceListNodes", 16))
                                         : nullptr;
        if (!grown) {
            // A voice that cannot be listed goes to the stopped list with its reason, where it can
            // still be found and destroyed. The existing list is left untouched.
            voice->state = kVoiceStopped;
            voice->stopReason = kStopListFull;
            LinkStoppedVoice(voice);
            return false;
        }
        if (m_voiceCount)
            std::memcpy(grown, m_voiceList, m_voiceCount * sizeof(VoiceListEntry));
        Free(m_voiceList);
        m_voiceList = grown;
        m_voiceCapacity = uint16_t(capacity);
    }
    uint16_t at = 0;
    // Keeps the list in ascending mix order. A new voice goes before its equals: adding order 3 to
    // 1, 3, 3, 7 puts it at index 1.
    while (at < m_voiceCount && m_voiceList[at].voice->mixOrder < voice->mixOrder)
        ++at;
    std::memmove(m_voiceList + at + 1, m_voiceList + at, (m_voiceCount - at) * sizeof(VoiceListEntry));
    m_voiceList[at] = VoiceListEntry{voice, size};
    // The relaxed store makes the count itself indivisible but does not order the entry writes
    // before it for another thread.
    __atomic_store_n(&m_voiceCount, uint16_t(m_voiceCount + 1), __ATOMIC_RELAXED);
    return true;
}

bool System::RemoveVoiceFromList(Voice* voice)
{
    for (uint16_t i = 0; i < m_voiceCount; ++i) {
        if (m_voiceList[i].voice == voice) {
            // Closes the gap by shifting, because swapping in the last voice would break the mix
            // order.
            std::memmove(m_voiceList + i, m_voiceList + i + 1, (m_voiceCount - i - 1) * sizeof(VoiceListEntry));
            __atomic_store_n(&m_voiceCount, uint16_t(m_voiceCount - 1), __ATOMIC_RELAXED);
            return true;
        }
    }
    return false;
}

void System::LinkStoppedVoice(Voice* voice)
{
    voice->stoppedPrevious = nullptr;
    voice->stoppedNext = m_stoppedVoices;
    if (m_stoppedVoices)
        m_stoppedVoices->stoppedPrevious = voice;
    m_stoppedVoices = voice;
}

// Clears both links at the end, so a second unlink of the same voice has no effect.
void System::UnlinkStoppedVoice(Voice* voice)
{
    if (voice->stoppedPrevious)
        voice->stoppedPrevious->stoppedNext = voice->stoppedNext;
    else if (m_stoppedVoices == voice)
        m_stoppedVoices = voice->stoppedNext;
    if (voice->stoppedNext)
        voice->stoppedNext->stoppedPrevious = voice->stoppedPrevious;
    voice->stoppedNext = voice->stoppedPrevious = nullptr;
}

// Takes the lowest priority, then the earliest creation frame, except that voices created in the
// frame just before the counter count as 0 and go first. At counter 500, equal voices from frames
// 120, 300 and 499 give up 499 first, then 120.
Voice* System::PickThrottleVictim() const
{
    Voice* best = nullptr;
    uint32_t bestAge = 0;
    for (uint16_t i = 0; i < m_voiceCount; ++i) {
        Voice* v = m_voiceList[i].voice;
        if (v->state == kVoiceStopped)
            continue;
        uint32_t age = v->creationFrame == frameCounter - 1 ? 0u : v->creationFrame;
        if (!best || v->priority < best->priority || (v->priority == best->priority && age < bestAge)) {
            best = v;
            bestAge = age;
        }
    }
    // The pick has the lowest priority of all candidates, so if it stands at 100 or more, none may
    // be stopped.
    return best && best->priority < 100.0f ? best : nullptr;
}

void System::Throttle(float excess)
{
    while (excess > 0.0f) {
        Voice* victim = PickThrottleVictim();
        if (!victim)
            return;
        // The cost is taken before Stop, after which the voice should not be read. With an excess
        // of 900 and costs of 500, 300 and 200 the rest is 400, 100 and then -100, so three voices
        // stop.
        excess -= victim->cost;
        Voice::Stop(victim, kStopThrottled);
    }
}

// ---- CPU-load meter ----

void CpuLoadMeter::Init(System* system)
{
    m_system = system;
    m_clockMs = host::TickCountMs();
    m_clockStamp = zt::core::timer::ReadTimeStampCounter();
    m_accumulated = 0;
    m_startStamp = 0;
    m_average = 0.0f;
    m_history[0] = m_history[1] = 0.0f;
    uint64_t frequency = host::PerformanceFrequency();
    // A first estimate, at least 1e9 ticks per second, until Update has measured the rate over a
    // second or more.
    system->cpuClockRate = frequency >= 1000000000ull ? float(frequency) : 1.0e9f;
}

// Forgets the measured load but leaves the system's clock rate as last measured.
void CpuLoadMeter::Reset()
{
    m_clockMs = host::TickCountMs();
    m_clockStamp = zt::core::timer::ReadTimeStampCounter();
    m_accumulated = 0;
    m_average = 0.0f;
    m_history[0] = m_history[1] = 0.0f;
}

void CpuLoadMeter::Start()
{
    m_startStamp = ReadTicks32();
}

// Adds to the total, so several Start and Stop pairs may make up one frame. Each Stop needs its
// own Start, or the earlier span is counted twice.
void CpuLoadMeter::Stop()
{
    m_accumulated += ReadTicks32() - m_startStamp;
}

void CpuLoadMeter::Update()
{
    if (!m_system)
        return;
    // Closes the span still open, so Start must have been the last of the pair called before
    // Update.
    Stop();
    uint32_t frameTicks = m_accumulated;
    uint32_t updateStart = ReadTicks32();
    // The mean of this frame and the two before it: 300, 600 and now 900 give 600. The older of
    // the two is then overwritten, and flipping the index marks the other as the next to go.
    m_average = (m_history[m_olderIndex] + m_history[m_olderIndex ^ 1] + float(frameTicks)) * 0.3333333432674408f;
    m_history[m_olderIndex] = float(frameTicks);
    m_olderIndex ^= 1;
    m_accumulated = 0;
    // Restarted here so that the work below is charged to the next frame's total.
    Start();

    System* s = m_system;
    uint32_t nowMs = host::TickCountMs();
    // The rate is taken over at least a second of wall time: 3,150,000,000 ticks in 1050 ms give
    // 3.0e9 per second. The unsigned difference also holds when the millisecond count wraps.
    if (nowMs - m_clockMs >= 1000) {
        uint64_t stamp = zt::core::timer::ReadTimeStampCounter();
        s->cpuClockRate = float(double(stamp - m_clockStamp) / double(nowMs - m_clockMs) * 1000.0);
        m_clockStamp = stamp;
        m_clockMs = nowMs;
    }
    // A limit of 100 or more turns throttling off; the sample rate test prevents a division by
    // zero.
    if (s->cpuLoadLimit < 100.0f && s->sampleRate > 0.0f) {
        float total = m_average;
        for (uint16_t i = 0; i < s->VoiceCount(); ++i)
            total += s->VoiceList()[i].voice->cost;
        // At 3.0e9 ticks per second, a sample rate of 48000 and a limit of 50, this is 3.0e9 /
        // 18750 * 50 = 8,000,000 ticks. A total of 8,500,000 would then ask Throttle to shed
        // 500,000.
        float budget = s->cpuClockRate / (s->sampleRate * 0.390625f) * s->cpuLoadLimit;
        if (total - budget > 0.0f)
            s->Throttle(total - budget);
    }
    Stop();
    s->cpuLoadTicks = ReadTicks32() - updateStart;
}

} // namespace zt::audio::core
