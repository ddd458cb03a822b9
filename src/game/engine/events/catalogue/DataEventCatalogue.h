#pragma once
// The catalogue of events made from data records (and the events posted from code beside them):
// registers every descriptor table of the catalogue in the event type registry.
namespace Catalogue {

// Called by the registry's start-up with the other built-in tables.
void RegisterDataEventTypes();

} // namespace Catalogue
