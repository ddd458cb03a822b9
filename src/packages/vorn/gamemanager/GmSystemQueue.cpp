// The system-message queue of a peer game.
#include "packages/vorn/gamemanager/GmSystemQueue.h"

#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"

namespace Vorn {

// Holds raw messages from Push until Process takes the whole queue and dispatches each one by its
// id. Every entry owns a heap copy of its bytes, which either Process or Clear frees, so the
// buffer given to Push need not outlive the call. Handlers sit in a table indexed by message id.
// The free functions log encoding errors and hold back messages whose writer has failed.
void GmLogPacketError(int32_t error)
{
    Logf("Packet encoding error! errorCode: %d\n", int(error));
}

bool GmMessageSendable(const GmStreamWriter& message, const char* operation)
{
    if (message.Error() == 0)
        return true;
    Logf("%s: buf encoding error %d\n", operation != nullptr ? operation : "", int(message.Error()));
    return false;
}

void GmSystemQueue::SetHandler(int id, GmSystemHandler handler, void* context)
{
    if (id < 0 || id >= kSlots)
        return;
    m_slots[id].handler = handler;
    m_slots[id].context = context;
}

void GmSystemQueue::ClearHandler(int id)
{
    SetHandler(id, nullptr, nullptr);
}

bool GmSystemQueue::HasHandler(int id) const
{
    return id >= 0 && id < kSlots && m_slots[id].handler != nullptr;
}

bool GmSystemQueue::Push(int32_t sender, const uint8_t* bytes, uint32_t length)
{
    // Refusing a length of 0 lets Process read the header byte and compute length - 1 without
    // underflow.
    if (bytes == nullptr || length == 0 || length > kGmMessageBytes)
        return false;
    auto* copy = static_cast<uint8_t*>(Allocator::AllocKind(length, "GmSystemQueue", kAllocGeneral));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, bytes, length);
    m_queue.push_back(Entry{sender, length, copy});
    return true;
}

void GmSystemQueue::Clear()
{
    for (Entry& e : m_queue)
        Allocator::FreeKind(e.bytes, kAllocGeneral);
    // Swapping with an empty temporary also releases the vector's storage, which clear() would
    // keep, and leaves no entry pointing at freed bytes.
    std::vector<Entry, StlAllocator<Entry>>().swap(m_queue);
}

int GmSystemQueue::Process(GmPlayerCheck isPlayer, void* checkContext)
{
    std::vector<Entry, StlAllocator<Entry>> batch;
    // A handler may call Push; looping over m_queue itself would then risk invalidated iterators.
    batch.swap(m_queue);
    int handled = 0;
    for (Entry& e : batch) {
        const int id = GmMessageIdOf(e.bytes[0]);
        if (id < 0) {
            Logf("GM: Dropped packet because of invalid packet type.  Possible fatal error!\n");
        } else if (e.sender != kFromHost && isPlayer != nullptr && !isPlayer(checkContext, e.sender)) {
            Logf("GM: ProcessIncomingSystemPackets: Packet not processed. player = 0x%p, pkt plyr ref =%d\n",
                  static_cast<void*>(nullptr), int(e.sender));
        } else if (m_slots[id].handler == nullptr) {
            Logf("GM: ProcessIncomingSystemPackets: Packet not processed. Something deleted the class "
                       "handling this object\n");
        } else {
            GmStreamBuffer buffer(e.bytes + 1, e.length - 1);
            GmStreamReader reader(buffer);
            // Copied, so that a handler may replace or clear its own slot during the call.
            const Slot slot = m_slots[id];
            slot.handler(slot.context, id, e.sender, reader);
            ++handled;
        }
        // Reached by dropped messages too, so each entry in the batch is freed once.
        Allocator::FreeKind(e.bytes, kAllocGeneral);
        e.bytes = nullptr;
    }
    return handled;
}

} // namespace Vorn
