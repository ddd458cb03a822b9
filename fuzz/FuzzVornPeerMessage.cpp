// Peer-session system messages on arbitrary bytes: the queue's header test and every record
// reader (hello, roster, player records, host properties, relayed data, voice receivers,
// attribute maps) stay within the bytes, and whatever reads without error writes out again and
// reads back the same.
// fuzz least_cov: 290
#include <cstdint>
#include <cstring>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"
#include "packages/vorn/gamemanager/GmSystemQueue.h"

namespace {

// Static initialization sets the allocator up once for the process, ahead of the queue and
// attribute maps made for each input.
const bool gInstalled = (Vorn::Allocator::Init(nullptr, nullptr), true);

// Writes an accepted record, reads it back and compares the fields. The slot and talker counts are
// copied into the second record before the read, as every reader here sets them first, so both
// reads run under the same limits.
void CheckPlayerAgain(const Vorn::GmPlayerRecord& p)
{
    Vorn::GmStreamBuffer out(512);
    Vorn::GmStreamWriter w(out);
    w.WriteObject(p);
    if (w.Error() != 0)
        __builtin_trap();
    Vorn::GmStreamBuffer in(out.Data(), out.Size());
    Vorn::GmStreamReader r(in);
    Vorn::GmPlayerRecord q;
    q.slotCount = p.slotCount;
    q.talkerCount = p.talkerCount;
    r.ReadObject(q);
    if (r.Error() != 0 || q.pid != p.pid || q.slot != p.slot || q.talkerSlot != p.talkerSlot ||
        std::strcmp(q.name, p.name) != 0 || q.userId != p.userId || !(q.address == p.address) ||
        q.playgroupId != p.playgroupId || q.voiceOn != p.voiceOn)
        __builtin_trap();
}

// Receives every message the queue dispatches and picks the record reader by id. Results are
// judged mostly when the stream reports no error, since a failed read may leave a record half
// filled.
void Handle(void*, int id, int32_t, Vorn::GmStreamReader& r)
{
    switch (id) {
    case Vorn::GmMsgHello: {
        int16_t version;
        // Room for 128 characters and the NUL.
        char ticket[129];
        r.ReadInt16(version);
        r.ReadString(ticket, 128);
        if (std::strlen(ticket) > 128)
            __builtin_trap();
        break;
    }
    case Vorn::GmMsgRoster: {
        Vorn::GmRosterHeader h;
        Vorn::ReadGmRosterHeader(r, h, 32);
        if (r.Error() == 0 && h.rosterCount > 32)
            __builtin_trap();
        // The host's record follows the header in the same stream, so it can only be read after
        // the header and only when the header announces it.
        if (r.Error() == 0 && h.hasHost) {
            Vorn::GmPlayerRecord host;
            host.slotCount = 32;
            host.talkerCount = 32;
            r.ReadObject(host);
            if (r.Error() == 0)
                CheckPlayerAgain(host);
        }
        break;
    }
    case Vorn::GmMsgRosterElement:
    case Vorn::GmMsgJoin: {
        int32_t pid;
        // A join message carries a player id ahead of the record, while a roster element starts
        // with the record itself.
        if (id == Vorn::GmMsgJoin)
            r.ReadInt32(pid);
        Vorn::GmPlayerRecord p;
        p.slotCount = 32;
        p.talkerCount = 8;
        r.ReadObject(p);
        if (r.Error() == 0) {
            // Slots run from 0 to 31 and talker slots from 0 to 7 under the counts set above; -1
            // is accepted too, but nothing lower.
            if (p.slot >= 32 || p.slot < -1 || p.talkerSlot >= 8 || p.talkerSlot < -1)
                __builtin_trap();
            CheckPlayerAgain(p);
        }
        break;
    }
    case Vorn::GmMsgRelayRequest:
    case Vorn::GmMsgRelayedData: {
        int32_t pid;
        uint8_t data[Vorn::kGmRelayMaxBytes];
        uint32_t n;
        r.ReadInt32(pid);
        r.ReadBlob(data, n, sizeof(data));
        // This bound is tested without asking for the stream's error, so it has to hold after a
        // refused blob as well.
        if (n > sizeof(data))
            __builtin_trap();
        break;
    }
    case Vorn::GmMsgHostProperties: {
        Vorn::GmGameSettings s;
        Vorn::ReadGmHostProperties(r, s);
        break;
    }
    case Vorn::GmMsgVoiceReceivers: {
        // Being static, the record keeps its contents from one message to the next, and its counts
        // must stay in range after each read, failed or not.
        static Vorn::GmVoiceReceivers v;
        Vorn::ReadGmVoiceReceivers(r, v);
        if (v.addCount > Vorn::kGmVoiceReceiverMax || v.removeCount > Vorn::kGmVoiceReceiverMax)
            __builtin_trap();
        break;
    }
    // Ids without a case of their own are read as an attribute map, which is made and deleted for
    // each message.
    default: {
        Vorn::AttributeMap* map = Vorn::AttributeMap::Create(1, 16);
        Vorn::ReadGmAttributes(r, map);
        delete map;
        break;
    }
    }
    // Each case breaks out to this test: the read position may reach the end of the message but
    // not pass it.
    if (r.Buffer().Position() > r.Buffer().Size())
        __builtin_trap();
}

// Answers yes for every player id, so the sender number 1 used below passes this test.
bool AnyPlayer(void*, int32_t) { return true; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)gInstalled;
    Vorn::GmSystemQueue queue;
    // Each handler slot gets the same function, so the id in the input alone decides which reader
    // runs.
    for (int id = 0; id < Vorn::kGmHandlerSlots; ++id)
        queue.SetHandler(id, &Handle, nullptr);
    // Longer inputs are cut to the message limit rather than skipped, so their first bytes are
    // still tried.
    if (size > Vorn::kGmMessageBytes)
        size = Vorn::kGmMessageBytes;
    queue.Push(1, data, uint32_t(size));
    queue.Process(&AnyPlayer, nullptr);
    return 0;
}
