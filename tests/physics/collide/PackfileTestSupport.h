#pragma once
// Writing an object to a binary or XML packfile in memory and loading it back, for the tests of
// classes that load through their finish hooks.
#include <gtest/gtest.h>

#include <vector>

#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"

namespace packfile_test {

// The built-in type infos, with the hooks the linked systems installed in them.
inline const hkTypeInfoRegistry& types()
{
    static const hkTypeInfoRegistry* r = [] {
        auto* t = new hkTypeInfoRegistry;
        for (const hkTypeInfo* const* i = hkBuiltinClasses::getTypeInfoList(); *i; ++i) {
            t->registerTypeInfo(*i);
        }
        return t;
    }();
    return *r;
}

enum class Format { BINARY, XML };

// The packfile bytes of `object` stored as `klass`.
inline std::vector<char> write(const void* object, const hkClass& klass, Format format)
{
    hkVtableClassRegistry registry;
    registry.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    hkResult written;
    if (format == Format::BINARY) {
        hkBinaryPackfileWriter w;
        w.setContentsWithRegistry(object, klass, &registry);
        written = w.writePackfile(&stream, hkPackfileWriter::Options());
    } else {
        hkXmlPackfileWriter w;
        w.setContentsWithRegistry(object, klass, &registry);
        written = w.writePackfile(&stream, hkPackfileWriter::Options());
    }
    EXPECT_EQ(written, HK_SUCCESS);
    return std::vector<char>(bytes.begin(), bytes.end());
}

// The top-level object of the file loaded as `klass`, or null when the loader refuses it.
inline void* load(hkLoader& loader, const std::vector<char>& f, const hkClass& klass)
{
    hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
    return loader.load(&stream, &klass, &types());
}

} // namespace packfile_test
