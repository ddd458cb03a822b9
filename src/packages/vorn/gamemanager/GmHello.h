#pragma once
// The first steps of a player joining a host: the link's connection id, the hello a player sends
// its host, and the host's check of a received hello against the player's approval and the ticket
// the lobby gave for it.
#include <cstdint>

namespace Vorn {

class GmStreamReader;
class GmStreamWriter;

constexpr int kGmConnIdRoom = 3 * 8 + 1; // three 32-bit values in hexadecimal and the terminator
constexpr int kGmTicketRoom = 128;       // characters of a received ticket that are kept

// The connection id of a game link: "%x%x%x" of the lobby id, game id and player id, logged as
// "\nMakeConnId created connident: 0x%s\n".
void GmMakeConnId(int32_t lobbyId, int32_t gameId, int32_t pid, char (&out)[kGmConnIdRoom]);

// The hello's body after its header: the protocol version (Int16, 20) and the ticket.
void GmWriteHello(GmStreamWriter& writer, const char* ticket);

enum class GmHelloVerdict : int {
    kBadMessage = 0,        // the reader failed: logged as an encoding error, nothing else happens
    kConfirmWithLobby = 1,  // the player moves to state 2 and the host confirms it with the lobby
    kSendRoster = 2,        // a migrating game takes the player back at once
    kDropNotApproved = 3,   // removed with reason 1, not announced
    kDropTicketMismatch = 4 // removed with reason 1, not announced
};

// The host's reading of a hello from player `pid` in join state `joinState`: logs
// "GM: Received hello for player %i.\n", and "GM: GameManager Protocol Version for player %i does
// not match!\n" for a version other than 20 (the hello still counts). A migrating game skips the
// checks; else a player not in state 1 and a ticket that differs from `expectedTicket` (byte for
// byte; null reads as empty) are dropped with their log lines.
GmHelloVerdict GmCheckHello(GmStreamReader& reader, int32_t pid, const char* expectedTicket, int32_t joinState,
                            bool migrating);

} // namespace Vorn
