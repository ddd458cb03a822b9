#pragma once
// What a received race message does here: a start request is answered with a clock sample, an
// answered sample sets the online clock, event settings wait for the room (race state 7) and take
// a car tier of 1 to 4, and a message carrying another build's fingerprint is not acted upon. The
// rest go on to the online game's listener (the active game and its room).
#include <cstdint>

class IOnlineMessage;
class OLMSG_StartRound;
struct CopsAndRobbersConstants;
template <uint32_t Id>
class OLMSG_RacerValues;

// Receives each message the handlers pass on (already read, checked and normalised).
using OnlineRaceMessageListener = void (*)(IOnlineMessage& message, int32_t sourcePeer);
void SetOnlineRaceMessageListener(OnlineRaceMessageListener listener);

// The transport's handler (SetOnlineMessageHandler).
void HandleOnlineRaceMessage(IOnlineMessage& message, int32_t sourcePeer);
// Installs HandleOnlineRaceMessage in the transport.
void InstallOnlineMessageHandlers();

// The simulation's race start (MNotifyRaceStarted on the gameplay port, heard once the handlers are
// installed): with an active game, the local humans' cars get their online racers and record
// their states, the game's race-running and remote-cars-ready bytes are set and the room's
// round-loading byte cleared. The room's start of a round (OLMSG_StartRound) does the same once
// the clock has been set since the last race's clean-up.
void OnlineRaceStarted();
// OLMSG_LoadEvent's entries: each racer of the world named by an entry that is in the hub (state
// 2) takes the load value (its value 1) and is made ready (in the event, state 3). How many did.
int OnlineLoadEventRacers(const OLMSG_RacerValues<20>& load);

// A round start's constants as the cops-and-robbers observer takes them: the twelve floats in wire
// order, then the bust and drop-off points.
void ReadRoundConstants(const OLMSG_StartRound& round, CopsAndRobbersConstants& out);
