#pragma once
// The registry of everything the SDK knows about its types at start-up: it fills the class-name,
// type-info and virtual-table singletons from the built-in static lists.
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"

class hkBuiltinTypeRegistry : public hkReferencedObject, public hkSingleton<hkBuiltinTypeRegistry> {
public:
    virtual hkTypeInfoRegistry* getTypeInfoRegistry() = 0;
    virtual hkDynamicClassNameRegistry* getClassNameRegistry() = 0;
    virtual hkVtableClassRegistry* getVtableClassRegistry() = 0;
    // Registers the record by name, the type info by name and its virtual table with the record.
    virtual void addType(hkTypeInfo* info, const hkClass* klass) = 0;

    // The SDK's static class-name registry over the built-in class list ("Rudar-5.5.0-r1",
    // class version -1, ready from construction).
    static const hkStaticClassNameRegistry& getStaticClassNameRegistry();
};

class hkDefaultBuiltinTypeRegistry : public hkBuiltinTypeRegistry {
public:
    hkTypeInfoRegistry* getTypeInfoRegistry() override { return hkTypeInfoRegistry::getInstancePtr(); }
    hkDynamicClassNameRegistry* getClassNameRegistry() override { return hkDefaultClassNameRegistry::getInstancePtr(); }
    hkVtableClassRegistry* getVtableClassRegistry() override { return hkVtableClassRegistry::getInstancePtr(); }
    void addType(hkTypeInfo* info, const hkClass* klass) override;

    // Null until the three registries it fills exist.
    static void* create();
};
