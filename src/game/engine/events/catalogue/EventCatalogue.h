#pragma once
// The event catalogue: every event class the game's data, scripts and code create, registered with
// the event-type registry in one call. Registering does nothing else.
namespace EventSys {

// Registers every descriptor table of the catalogue; false when any entry was refused (a key
// already taken by another class).
bool RegisterEventCatalogue();

} // namespace EventSys
