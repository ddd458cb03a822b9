#pragma once
// A screen's own natives live on a command object named after the screen's command parser
// ("CmdFEWMQuickRaceCustomizeScreen", "cmdLevelUpScreen"); the movie calls them by that global
// name. The object is made and registered once per UI runtime, when a screen first registers its
// commands: a runtime that outlived an earlier host keeps the object it was given then, and a
// runtime started again gets a new one.
class MoxExtObject;

namespace FE {

// False while no host runs or the object could not be made. The running runtime is asked whether
// it has the object: no record of a host is kept, as a host made after the runtime was started
// again can sit at the freed host's address.
bool RegisterScreenCommandObject(const char* name, MoxExtObject* (*make)());

// The same for a command class made with `new` (the class is the object's own type).
template <class Commands>
bool RegisterScreenCommands(const char* name)
{
    return RegisterScreenCommandObject(name, []() -> MoxExtObject* { return new Commands(); });
}

} // namespace FE
