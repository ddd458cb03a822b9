#pragma once
// The global instance of a service interface: the subsystem that owns the service registers its
// object when it creates it and clears the slot when it goes away. Callers treat null as "the
// service does not exist" and do nothing.
namespace Targets {

template <class T>
class GlobalInstance {
public:
    static T* Get() { return sInstance; }
    static void Set(T* instance) { sInstance = instance; }

private:
    static inline T* sInstance = nullptr;
};

} // namespace Targets
