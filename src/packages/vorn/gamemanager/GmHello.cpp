// The hello between a joining player and its host.
#include "packages/vorn/gamemanager/GmHello.h"

#include <cstdio>
#include <cstring>

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/gamemanager/GmMessages.h"
#include "packages/vorn/gamemanager/GmStream.h"
#include "packages/vorn/gamemanager/GmSystemQueue.h"

namespace Vorn {

// Covers both ends of the hello: the connection id is formatted and logged, GmWriteHello writes
// the version and then the ticket, and GmCheckHello reads them back in that order and turns them
// into a verdict. GmCheckHello only decides and logs; acting on the verdict is left to the caller.
// In the id a negative value prints as its unsigned 32-bit form, so -1 takes the full eight
// digits, ffffffff.
void GmMakeConnId(int32_t lobbyId, int32_t gameId, int32_t pid, char (&out)[kGmConnIdRoom])
{
    std::snprintf(out, sizeof(out), "%x%x%x", unsigned(lobbyId), unsigned(gameId), unsigned(pid));
    Logf("\nMakeConnId created connident: 0x%s\n", out);
}

void GmWriteHello(GmStreamWriter& writer, const char* ticket)
{
    writer.WriteInt16(int16_t(kGmProtocolVersion));
    writer.WriteString(ticket);
}

GmHelloVerdict GmCheckHello(GmStreamReader& reader, int32_t pid, const char* expectedTicket, int32_t joinState,
                            bool migrating)
{
    if (reader.Error() != 0) {
        GmLogPacketError(reader.Error());
        return GmHelloVerdict::kBadMessage;
    }
    Logf("GM: Received hello for player %i.\n", int(pid));
    int16_t version;
    reader.ReadInt16(version);
    // A version mismatch is only logged and the ticket is still read, so it does not change the
    // verdict.
    if (reader.Error() == 0 && version != kGmProtocolVersion)
        Logf("GM: GameManager Protocol Version for player %i does not match!\n", int(pid));
    char ticket[kGmTicketRoom + 1];
    reader.ReadString(ticket, kGmTicketRoom);
    if (reader.Error() != 0) {
        GmLogPacketError(reader.Error());
        return GmHelloVerdict::kBadMessage;
    }
    // Tested after the whole body is read, so a hello that is cut short is a bad message even
    // while migrating.
    if (migrating)
        return GmHelloVerdict::kSendRoster;
    if (joinState != 1) {
        Logf("GM: Player %i dropped, not approved!.\n", int(pid));
        return GmHelloVerdict::kDropNotApproved;
    }
    if (std::strcmp(ticket, expectedTicket != nullptr ? expectedTicket : "") != 0) {
        Logf("GM: Player %i dropped, ticket mismatch!.\n", int(pid));
        return GmHelloVerdict::kDropTicketMismatch;
    }
    return GmHelloVerdict::kConfirmWithLobby;
}

} // namespace Vorn
