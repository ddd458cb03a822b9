#pragma once
// How the engine loop reaches the subsystems it drives but that are not part of it (renderer,
// render world and track streamer, car render connections, cameras, audio, front end, garage,
// online layer, input, gameplay, data access, world, physics objects). Each is one interface with
// one slot. A subsystem installs its object in the slot when it starts and takes it out when it
// goes away.
//
// While nothing is installed, every call lands on the interface's own base class: its methods do
// nothing and answer "nothing there" (false, 0, an empty value). This is the one place where that
// default lives; the interfaces' methods are written so that this answer is always safe.
namespace Engine {

template <class Interface>
class ServiceSlot {
public:
    // The installed object, or the do-nothing base.
    static Interface& Get() { return sInstalled != nullptr ? *sInstalled : sDefault; }
    // Installs `object` (null restores the do-nothing base).
    static void Install(Interface* object) { sInstalled = object; }
    static bool IsInstalled() { return sInstalled != nullptr; }

private:
    static inline Interface* sInstalled = nullptr;
    static inline Interface sDefault{};
};

} // namespace Engine
