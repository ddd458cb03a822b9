#pragma once
// The start-up of the front end's services (once): the time formatter behind race times, the
// movie layer's device-reset notice, the fonts, the UI sound tables and their player, the race
// route table and the front-end camera groups. The front-end manager's own start-up (FEInitialise)
// calls it first; the UI host's creation calls it too.
void FEInitialiseServices();
bool FEServicesInitialised();
