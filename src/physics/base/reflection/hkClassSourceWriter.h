#pragma once
// Writes reflection records back out as compilable source: a header of extern declarations and
// a body with the enum-item, enum, member and default tables, one hkClass definition per class
// and a static class-name registry over them. Lines end in "\r\n".
#include "physics/base/reflection/hkClass.h"
#include "physics/base/stream/hkOstream.h"

namespace hkClassSourceWriter {

// Both return 1 without writing when the class list or the registry name is null, else 0.
int writeClassHeader(hkOstream& out, const char* guardName, const hkClass* const* classes, const char* registryName);
int writeClassBody(hkOstream& out, const hkClass* const* classes, const char* includeFileName, const char* registryName);

} // namespace hkClassSourceWriter
