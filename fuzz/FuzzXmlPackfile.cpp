// The XML pull parser and the XML packfile reader on arbitrary text: the parser expands the
// document into a node tree or fails with a message, the reader loads it or refuses it; neither
// reads past the input, and memory follows the input (declared counts are bounded). Its seed, an
// XML packfile of a list of shapes from the XML writer, is about 35 kB.
// fuzz max_len: 65536
// fuzz least_cov: 1790
#include <cstring>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkXmlPackfileReader.h"
#include "physics/base/serialize/hkXmlParser.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "FuzzQuietPhysicsErrors.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpShape.h"

namespace {

hkTypeInfoRegistry& types()
{
    static bool started = false;
    if (!started) {
        started = true;
        static hkSystemMemoryBlockServer server;
        static hkFreeListMemory memory(&server);
        static hkThreadMemory thread(&memory, 16);
        hkThreadMemory::replaceInstance(&thread);
        static FuzzQuietPhysicsErrors quiet;
        hkError::s_instance = &quiet;
    }
    static hkTypeInfoRegistry registry;
    static bool filled = false;
    if (!filled) {
        filled = true;
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            registry.registerTypeInfo(*t);
        }
    }
    return registry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hkTypeInfoRegistry& registry = types();
    {
        hkMemoryStreamReader stream(data, int(size), hkMemoryStreamReader::BUFFER_BORROW);
        hkXmlParser* parser = hkCreateObject<hkXmlParser>();
        hkNodeTree tree(int(sizeof(void*)));
        parser->parseDocument(tree, &stream);
        tree.clear(&hkXmlParser::deleteTreeValue);
        parser->removeReference();
    }
    {
        hkMemoryStreamReader stream(data, int(size), hkMemoryStreamReader::BUFFER_BORROW);
        hkXmlPackfileReader* reader = hkCreateObject<hkXmlPackfileReader>();
        if (reader->loadWholeFile(&stream) == HK_SUCCESS) {
            reader->getTopLevelObject(nullptr, &registry);
        }
        reader->removeReference();
    }
    return 0;
}
