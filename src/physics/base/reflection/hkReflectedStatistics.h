#pragma once
// Reports the memory an object and everything it owns occupies to a statistics collector,
// walking the object through its reflection record: owned arrays and strings as chunks,
// pointed-to objects as child objects (classes with a virtual table) or chunks plus their own
// members (the others). Embedded structs and in-place arrays count with their owner.
#include "physics/base/monitor/hkReportStatisticsCollector.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/reflection/hkClass.h"

namespace hkReflectedStatistics {

// listener null: the singleton listener (without one, classes with a virtual table are Shared,
// the others Instance).
void addReflectedObject(const char* name, const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                        const hkStatisticsCollectorClassListener* listener);
void walkReflectedObject(const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                         const hkStatisticsCollectorClassListener* listener);
void walkReflectedMembers(const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                          const hkStatisticsCollectorClassListener* listener);
void walkReflectedClassChain(const void* object, const hkClass& klass, hkStatisticsCollector* collector,
                             const hkStatisticsCollectorClassListener* listener);

// The same, with the class found from the object's virtual table (nothing when unregistered).
void walkVirtualObject(const hkReferencedObject* object, hkStatisticsCollector* collector);
void walkVirtualObjectMembers(const hkReferencedObject* object, hkStatisticsCollector* collector);
void walkVirtualObjectDeclaredMembers(const hkReferencedObject* object, hkStatisticsCollector* collector);
// Opens the object (beginObject) when its class is registered and has a virtual table; returns
// the class, or null without opening anything.
const hkClass* beginVirtualObject(const hkReferencedObject* object, hkStatisticsCollector* collector,
                                  const hkStatisticsCollectorClassListener* listener);

} // namespace hkReflectedStatistics
