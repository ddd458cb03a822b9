/*
 * Builds the default registry by copying the built-in class and type-info lists into three
 * singletons, which must already exist. The registry object holds no tables itself, so later calls
 * to addType change those same shared singletons.
 */
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"

#include "physics/base/reflection/hkBuiltinClasses.h"

const hkStaticClassNameRegistry& hkBuiltinTypeRegistry::getStaticClassNameRegistry()
{
    // Static storage: memory size 0, so reference counting never frees it.
    static const hkStaticClassNameRegistry registry(hkBuiltinClasses::getClassList(), -1, "Rudar-5.5.0-r1");
    return registry;
}

void hkDefaultBuiltinTypeRegistry::addType(hkTypeInfo* info, const hkClass* klass)
{
    getClassNameRegistry()->registerClass(klass, klass->getName());
    getTypeInfoRegistry()->registerTypeInfo(info);
    getVtableClassRegistry()->registerVtable(info->getVtable(), klass);
}

void* hkDefaultBuiltinTypeRegistry::create()
{
    if (!hkVtableClassRegistry::hasInstance() || !hkDefaultClassNameRegistry::hasInstance() ||
        !hkTypeInfoRegistry::hasInstance()) {
        return nullptr;
    }
    hkDefaultBuiltinTypeRegistry* r = hkCreateObject<hkDefaultBuiltinTypeRegistry>();
    if (!r) {
        return nullptr;
    }
    r->getClassNameRegistry()->merge(getStaticClassNameRegistry());
    hkTypeInfoRegistry* types = r->getTypeInfoRegistry();
    // The list ends at a null entry, so no count is needed.
    for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
        types->registerTypeInfo(*t);
    }
    r->getVtableClassRegistry()->registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(),
                                                      hkBuiltinClasses::getClassList());
    // The pointer leaves as void*, which loses its type, so it is fixed to the hkReferencedObject
    // base first; a receiver must cast back to exactly that type.
    return static_cast<hkReferencedObject*>(r);
}
