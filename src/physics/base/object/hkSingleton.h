#pragma once
// Replaceable global instances: one pointer per service. replaceInstance releases the current
// instance's reference (when heap-owned) and stores the new pointer, whose caller's reference
// passes to the global. Classes also register a creator that the base system runs at start-up.

// A creator registered at static initialisation: pushed on a global list.
struct hkSingletonCreateNode {
    void* (*create)();
    hkSingletonCreateNode* next;
    void** instanceAddress;
};

// The head of the list of registered creators.
hkSingletonCreateNode*& hkSingletonCreateList();

// Pushes a creator node on the list (static registration).
void hkSingletonRegister(hkSingletonCreateNode* node);

template <class T>
class hkSingleton {
public:
    static T* getInstancePtr() { return s_instance; }
    static T& getInstance() { return *s_instance; }
    static bool hasInstance() { return s_instance != nullptr; }

    static void replaceInstance(T* instance)
    {
        if (s_instance) {
            s_instance->removeReference();
        }
        s_instance = instance;
    }

    static inline T* s_instance = nullptr;
};
