#pragma once
// The voice relay of hosted games: voice datagrams from the game's clients arrive on one UDP port;
// connect, ping and disconnect messages go to the one client they name, microphone data to the
// members of the sender's game that it talks to and that it lists. A client's address is learnt
// from its datagrams, but another source using a known client's id cannot take it over before that
// client has timed out. The relay locks against the socket layer's receive thread.
#include <cstdint>

struct VoipTunnelRef;

constexpr int kVoipGameMembers = 32;
constexpr int kVoipClientList = 127;
constexpr uint32_t kVoipSilenceMs = 15001;

// A client as the caller adds it (address and port in host order; 0 when not yet known).
struct VoipClient {
    uint32_t address;
    uint16_t port;
    uint16_t game;
    uint8_t flags; // bit 0 talking
    char version;  // the letter of its "CO" message, 0 until known
    uint32_t clientId;
    uint32_t lastReceive;
    uint32_t lastVoice;
    uint32_t talkMask;   // bit i: member i of the game may hear it
    uint32_t memberMask; // bit i: member i of the game is in the client's list
    int listCount;
    uint32_t list[kVoipClientList];
};

// Events: 0 added, 1 removed, 2 address changed, 3 port changed, 4 datagram received, 5 datagram
// forwarded, 6 timed out.
using VoipTunnelCallback = void (*)(VoipTunnelRef* relay, int event, VoipClient* client, int length, void* user);

VoipTunnelRef* VoipTunnelCreate(int port, int maximumClients, int maximumGames);
void VoipTunnelDestroy(VoipTunnelRef* ref);
void VoipTunnelSetCallback(VoipTunnelRef* ref, VoipTunnelCallback callback, void* user);
// 'clpt' forwards to the clients' own ports (and skips clients whose port is 0); 'lprt' status.
int VoipTunnelControl(VoipTunnelRef* ref, uint32_t selector, int value);
int VoipTunnelPort(VoipTunnelRef* ref);
int VoipTunnelAddGame(VoipTunnelRef* ref, int game);
int VoipTunnelRemoveGame(VoipTunnelRef* ref, int game);
// The stored client, or null (relay full, game closed or out of range, or 32 members already).
VoipClient* VoipTunnelAddClient(VoipTunnelRef* ref, const VoipClient* client);
void VoipTunnelRemoveClient(VoipTunnelRef* ref, VoipClient* client);
VoipClient* VoipTunnelFindClient(VoipTunnelRef* ref, uint32_t clientId);
// A copy of the client taken under the relay's lock (the receive thread updates the records):
// false when the id is not registered.
bool VoipTunnelCopyClient(VoipTunnelRef* ref, uint32_t clientId, VoipClient* out);
void VoipTunnelRefreshClient(VoipTunnelRef* ref, VoipClient* client);
void VoipTunnelUpdate(VoipTunnelRef* ref);

// Stable natural merge sort; `compare` is positive when the first element belongs after the
// second. Working arrays of 512 elements or more, or elements over 1024 bytes, are allocated.
void NetMergeSort(void* context, void* elements, int count, int elementSize,
                  int (*compare)(void* context, const void* a, const void* b));
