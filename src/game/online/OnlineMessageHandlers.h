#pragma once
// What a received race message does here: a start request is answered with a clock sample, an
// answered sample sets the online clock, event settings wait for the room (race state 7) and take
// a car tier of 1 to 4, and a message carrying another build's fingerprint is not acted upon. The
// rest go on to the online game's listener (the active game and its room).
#include <cstdint>

class IOnlineMessage;

// Receives each message the handlers pass on (already read, checked and normalised).
using OnlineRaceMessageListener = void (*)(IOnlineMessage& message, int32_t sourcePeer);
void SetOnlineRaceMessageListener(OnlineRaceMessageListener listener);

// The transport's handler (SetOnlineMessageHandler).
void HandleOnlineRaceMessage(IOnlineMessage& message, int32_t sourcePeer);
// Installs HandleOnlineRaceMessage in the transport.
void InstallOnlineMessageHandlers();
