/*
 * Loads an XML packfile into live memory and hands out its top-level object. loadWholeFile pulls
 * nodes from one parser in a single pass, builds each object in a scratch buffer, copies it to a
 * block of its own and connects pointers by the names in the document. A name used before its
 * object appears waits in Names until resolve sees the definition. getTopLevelObject then checks
 * the loaded objects together, finishes them through the type registry and checks them again. It
 * gives null until a load has succeeded, and for good once a check has refused.
 */
#include "physics/base/serialize/hkXmlPackfileReader.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/base/serialize/hkXmlObjectReader.h"
#include "physics/base/serialize/hkXmlParser.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"

namespace {

using Node = hkXmlParser::Node;

// These four names are the reflection records themselves. Their stored contents are not loaded:
// the loop reads only the record's name and points references at the running program's class.
bool isMetaClass(const char* name)
{
    return hkStringCompare(name, "hkClass") == 0 || hkStringCompare(name, "hkClassMember") == 0 ||
           hkStringCompare(name, "hkClassEnum") == 0 || hkStringCompare(name, "hkClassEnumItem") == 0;
}

const hkClass* runningClass(const char* name)
{
    // Null when the program has no class of that name; callers use this both as a lookup and as a
    // test.
    return hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClassByName(name);
}

// Only reports a warning. The caller still has to release its node and return failure.
void refuse(const char* why)
{
    hkError::report(hkError::MESSAGE_WARNING, 0x4f1e0041, why, __FILE__, __LINE__);
}

// The text of the record's "name" parameter in an expanded class-record element.
const char* recordName(hkNodeTree& tree)
{
    // The tree's values are node pointers stored as raw bytes, hence the memcpy. The returned text
    // belongs to a node of the tree, so it must be used before the tree is cleared. Null when
    // there is no "name" parameter, or when the first one is empty or does not begin with text.
    hkNodeTree::Node* root = tree.getFirstRoot();
    for (hkNodeTree::Node* c = root ? hkNodeTree::getFirstChild(root) : nullptr; c; c = hkNodeTree::getNextSibling(c)) {
        Node* param;
        std::memcpy(&param, hkNodeTree::getValue(c), sizeof(param));
        if (param->m_type != hkXmlParser::START_ELEMENT ||
            hkStringCompare(static_cast<hkXmlParser::StartElement*>(param)->getAttribute("name", ""), "name") != 0) {
            continue;
        }
        hkNodeTree::Node* text = hkNodeTree::getFirstChild(c);
        if (!text) {
            return nullptr;
        }
        Node* t;
        std::memcpy(&t, hkNodeTree::getValue(text), sizeof(t));
        return t->m_type == hkXmlParser::CHARACTERS ? t->m_name.cString() : nullptr;
    }
    return nullptr;
}

// The "classversion" attribute of the root element as an unsigned number: 1 without one, 0 for
// a text that is not a number.
int documentClassVersion(const hkXmlParser::StartElement& root)
{
    const char* text = root.getAttribute("classversion", nullptr);
    if (!text) {
        return 1;
    }
    // The limit is tested before each multiplication, so v stays below about ten million however
    // long the text is. "12" goes 1, then 12; "10000000" leaves the loop as ten million and the
    // final test turns it into 0, as it does for an empty text.
    int64_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || v > 1000000) {
            return 0;
        }
        v = v * 10 + (*c - '0');
    }
    return text[0] && v <= 1000000 ? int(v) : 0;
}

// Pointer locations waiting for a name (chains of links, newest first), and the owned copies
// of the names the maps hold.
struct Names {
    // One waiting location; next is an index into links, or -1 at the end of the chain. Indices
    // stay valid when the array grows.
    struct Link {
        void** location;
        int next;
    };
    hkNameMap objectByName;
    hkNameMap pendingByName; // name -> first link
    hkArray<Link> links;
    // Owns the name strings until the load returns; freed in the destructor.
    hkArray<char*> copies;

    ~Names()
    {
        for (char* c : copies) {
            hkThreadMemory::getInstance().deallocateSized(c);
        }
    }
    const char* intern(const char* name)
    {
        char* copy = hkStringDuplicate(name);
        copies.pushBack(copy);
        return copy;
    }
    // The new link goes in front of the chain and the map is moved to it. Two uses of "#5" in an
    // otherwise empty table give link 0 with next -1, then link 1 with next 0, and the map holds
    // 1; forEachPending visits 1, then 0.
    void addPending(const char* name, void** location)
    {
        uintptr_t head = uintptr_t(-1);
        const bool known = pendingByName.get(name, &head) == HK_SUCCESS;
        links.pushBack({location, known ? int(intptr_t(head)) : -1});
        if (known) {
            pendingByName.insert(name, uintptr_t(links.getSize() - 1));
        } else {
            pendingByName.insert(intern(name), uintptr_t(links.getSize() - 1));
        }
    }
    template <class F>
    void forEachPending(int head, F&& f) const
    {
        for (int i = head; i >= 0; i = links[i].next) {
            f(links[i].location);
        }
    }
};

} // namespace

// The tracker is built on the packfile data, so m_packfileData has to be declared before m_tracker
// in the class: members are initialized in declaration order. Either may be null, which
// loadWholeFile tests.
hkXmlPackfileReader::hkXmlPackfileReader()
    : m_packfileData(hkCreateObject<hkPackfileData>()),
      m_tracker(hkCreateObject<hkPackfileObjectUpdateTracker>(m_packfileData))
{
}

hkXmlPackfileReader::~hkXmlPackfileReader()
{
    if (m_tracker) {
        m_tracker->removeReference();
    }
    if (m_packfileData) {
        m_packfileData->removeReference();
    }
}

hkResult hkXmlPackfileReader::loadWholeFile(hkStreamReader* stream)
{
    if (m_loaded || !stream || !m_packfileData || !m_tracker) {
        return HK_FAILURE;
    }
    hkXmlParser* parser = hkCreateObject<hkXmlParser>();
    if (!parser) {
        return HK_FAILURE;
    }
    // The object reader shares this parser, so a node put back here is the next one it reads.
    hkXmlObjectReader objects(parser);
    parser->removeReference(); // the object reader holds it
    Names names;
    hkArray<char> scratch;
    hkRelocationInfo relocations;
    bool inData = true;
    bool inTypes = false;
    bool sawRoot = false;
    // Documents of the first class-version-5 releases may keep objects of user classes in their
    // types section; those are passed over.
    bool typesHoldOnlyRecords = false;

    // Defines a name: connects the locations that waited for it, drops it from the pending map and
    // records it for later references. Names still pending after the loop are therefore the ones
    // the document never defined.
    auto resolve = [&](const char* name, void* object) {
        uintptr_t head;
        if (names.pendingByName.get(name, &head) == HK_SUCCESS) {
            names.forEachPending(int(intptr_t(head)), [&](void** location) { m_tracker->notePointer(object, location); });
            names.pendingByName.remove(names.pendingByName.findKey(name));
        }
        names.objectByName.insert(names.intern(name), reinterpret_cast<uintptr_t>(object));
    };

    for (;;) {
        Node* node = nullptr;
        if (parser->readNextNode(&node, stream) != HK_SUCCESS || !node) {
            refuse("XML packfile ends before its root element closes");
            return HK_FAILURE;
        }
        if (node->m_type == hkXmlParser::CHARACTERS) {
            // Whitespace between elements normalizes to an empty string and is skipped; other text
            // fails the load.
            static_cast<hkXmlParser::Characters*>(node)->normalizeWhitespace();
            const bool blank = node->m_name.getLength() == 0;
            node->removeReference();
            if (!blank) {
                refuse("Text between the elements of an XML packfile");
                return HK_FAILURE;
            }
            continue;
        }
        // Only the root's end tag stops the loop. The end of a section changes nothing, so inData
        // and inTypes hold until the next section starts.
        if (node->m_type == hkXmlParser::END_ELEMENT) {
            const bool root = hkStringCompare(node->m_name.cString(), "hkpackfile") == 0;
            node->removeReference();
            if (root) {
                break;
            }
            continue;
        }
        auto* start = static_cast<hkXmlParser::StartElement*>(node);
        const char* tag = start->m_name.cString();
        if (hkStringCompare(tag, "hkpackfile") == 0) {
            sawRoot = true;
            const int classVersion = documentClassVersion(*start);
            // Class versions 1 to 5 are accepted. 0, which stands for an unreadable number, fails
            // here as well.
            const bool known = classVersion >= 1 && classVersion <= 5;
            if (classVersion == 1) {
                assignContentsVersion("Rudar-3.0.0");
            } else {
                assignContentsVersion(known ? start->getAttribute("contentsversion", "Rudar-3.1.0") : nullptr);
            }
            for (const char* early : {"Rudar-5.0.0-b1", "Rudar-5.0.0-r1", "Rudar-5.1.0-r1"}) {
                // Compares only the leading characters, so a longer version string that starts
                // with one of these also counts.
                const char* version = contentsVersionString();
                if (version && std::strncmp(version, early, std::strlen(early)) == 0) {
                    typesHoldOnlyRecords = true;
                }
            }
            node->removeReference();
            if (!known) {
                refuse("XML packfile of an unknown class version: not loaded");
                return HK_FAILURE;
            }
            continue;
        }
        if (hkStringCompare(tag, "hksection") == 0) {
            // A section without a name counts as data, as do objects that stand before the first
            // section, since inData starts out true.
            inData = hkStringCompare(start->getAttribute("name", "__data__"), "__data__") == 0;
            inTypes = hkStringCompare(start->getAttribute("name", "__data__"), "__types__") == 0;
            node->removeReference();
            continue;
        }
        if (hkStringCompare(tag, "hkobject") != 0 || !sawRoot) {
            node->removeReference();
            refuse("Unknown element in an XML packfile");
            return HK_FAILURE;
        }
        const char* className = start->getAttribute("class", nullptr);
        const char* objectName = start->getAttribute("name", nullptr);
        if (!className || !objectName) {
            node->removeReference();
            refuse("XML packfile object without a class or a name");
            return HK_FAILURE;
        }
        if (typesHoldOnlyRecords && inTypes && !isMetaClass(className)) {
            // Expanding the element into a throwaway tree moves the stream past its end.
            hkNodeTree skipped(int(sizeof(void*)));
            const hkResult r = parser->expandElement(start, skipped, stream);
            skipped.clear(&hkXmlParser::deleteTreeValue);
            if (r != HK_SUCCESS) {
                refuse("XML packfile object does not read");
                return HK_FAILURE;
            }
            continue;
        }
        // The names are copied because the node that holds the attributes is given to
        // expandElement or back to the parser before the name is last used.
        const hkTextString nameText(objectName);
        const hkTextString classText(className);
        if (isMetaClass(className)) {
            // the running program's record of the same name stands for a stored class record
            hkNodeTree tree(int(sizeof(void*)));
            const hkResult r = parser->expandElement(start, tree, stream);
            const char* record = r == HK_SUCCESS ? recordName(tree) : nullptr;
            // Looked up before the tree is cleared, because record points into it. A record the
            // program does not know resolves its name to null and the load goes on, unlike an
            // object of an unknown class, which fails it.
            const hkClass* running = record ? runningClass(record) : nullptr;
            tree.clear(&hkXmlParser::deleteTreeValue);
            if (r != HK_SUCCESS) {
                return HK_FAILURE;
            }
            resolve(nameText.cString(), const_cast<hkClass*>(running));
            continue;
        }
        const hkClass* klass = runningClass(className);
        if (!klass) {
            node->removeReference();
            refuse("XML packfile object of a class this program does not know");
            return HK_FAILURE;
        }
        const char* exported = start->getAttribute("export", nullptr);
        char* exportCopy = exported ? hkStringDuplicate(exported) : nullptr;
        if (exportCopy) {
            m_packfileData->trackAllocation(exportCopy);
        }
        parser->putBack(node); // read again by the object reader
        // Emptied for each object, so the relocation offsets count from the start of this object's
        // own bytes.
        scratch.clear();
        relocations.clear();
        if (objects.readObjectInto(stream, scratch, *klass, relocations) != HK_SUCCESS) {
            refuse("XML packfile object does not read");
            return HK_FAILURE;
        }
        // Pointers into the object are made only from here on: scratch may move while it grows,
        // whereas the block keeps its address.
        char* block =
            static_cast<char*>(hkThreadMemory::getInstance().allocateSized(scratch.getSize(), HK_MEMORY_CLASS_DATA));
        if (!block) {
            return HK_FAILURE;
        }
        m_packfileData->trackAllocation(block);
        std::memcpy(block, scratch.begin(), size_t(scratch.getSize()));
        // Offsets become addresses: a record from 16 to 64 stores the address block + 64 in the
        // pointer at block + 16.
        for (const hkRelocationInfo::Local& l : relocations.m_local) {
            char* target = block + l.m_toOffset;
            std::memcpy(block + l.m_fromOffset, &target, sizeof(target));
        }
        for (const hkRelocationInfo::Global& g : relocations.m_global) {
            std::memcpy(block + g.m_fromOffset, &g.m_toAddress, sizeof(g.m_toAddress)); // a running class
        }
        void* object = block + (relocations.m_finish.getSize() ? relocations.m_finish[0].m_fromOffset : 0);
        if (exportCopy) {
            m_packfileData->recordExport(exportCopy, object);
        }
        // The object's own name is defined before its imports are walked, so a reference to itself
        // is found at once.
        resolve(nameText.cString(), object);
        m_tracker->noteFinish(object, klass->getName());
        for (const hkRelocationInfo::Import& im : relocations.m_imports) {
            void** location = reinterpret_cast<void**>(block + im.m_fromOffset);
            const char* target = im.m_identifier;
            uintptr_t known;
            if (hkStringCompare(target, "null") == 0) {
                continue;
            }
            // Names the document has defined come first, then running classes, but only for names
            // without a leading '#' or '@'. The rest wait for a later definition.
            if (names.objectByName.get(target, &known) == HK_SUCCESS) {
                m_tracker->notePointer(reinterpret_cast<void*>(known), location);
            } else if (target[0] != '#' && target[0] != '@' && runningClass(target)) {
                *location = const_cast<hkClass*>(runningClass(target)); // a variant's class
            } else {
                names.addPending(target, location);
            }
        }
        m_loadedObjects.pushBack({object, klass});
        // The first object read in a data section becomes the top-level object.
        if (inData && !m_tracker->m_topLevelObject) {
            m_tracker->notePointer(object, &m_tracker->m_topLevelObject);
        }
    }
    // names never defined: "@name" becomes an import, anything else stays null
    for (int i = names.pendingByName.getIterator(); names.pendingByName.isValid(i);
         i = names.pendingByName.getNext(i)) {
        // For "@name" the import is recorded as "name", and one copy of that string serves the
        // whole chain of locations.
        const char* name = names.pendingByName.getKey(i);
        if (name[0] != '@') {
            continue;
        }
        char* copy = hkStringDuplicate(name + 1);
        m_packfileData->trackAllocation(copy);
        names.forEachPending(int(intptr_t(names.pendingByName.getValue(i))),
                             [&](void** location) { m_packfileData->recordImport(copy, location); });
    }
    // Set only when the whole document was read, so getTopLevelObject returns null after a failed
    // load.
    m_loaded = true;
    return HK_SUCCESS;
}

const char* hkXmlPackfileReader::getTopLevelClassName() const
{
    // Null when the tracker has no class name for the top-level object, for example before one was
    // loaded.
    return m_tracker ? m_tracker->m_finish.getWithDefault(m_tracker->m_topLevelObject, nullptr) : nullptr;
}

void* hkXmlPackfileReader::getTopLevelObject(const char* expectedClassName, const hkTypeInfoRegistry* registry)
{
    if (!m_loaded || m_refused) {
        return nullptr;
    }
    warnIfNotCurrentVersion();
    // Without a registry the object is returned as loaded, neither checked nor finished. Once an
    // object has been finished, later calls skip this block.
    if (registry && !m_packfileData->isFinished()) {
        // Filled completely before the first check, because a pointer may lead to an object that
        // comes later in the document.
        hkPointerMap<const void*, const hkClass*> objects;
        for (const hkVariant& v : m_loadedObjects) {
            objects.insert(v.m_object, v.m_class);
        }
        for (const hkVariant& v : m_loadedObjects) {
            hkLoadedObjectCheck::clearAllocationSize(v.m_object, *v.m_class);
            if (!hkLoadedObjectCheck::pointersTypeSafe(static_cast<const char*>(v.m_object), *v.m_class, objects)) {
                refuse("XML packfile pointer to an object of another class: nothing finished");
                m_refused = true;
                return nullptr;
            }
        }
        const hkClass* shape = runningClass("hkpShape");
        if (shape && !hkLoadedObjectCheck::containmentAcyclic(objects, *shape)) {
            refuse("XML packfile shape that contains itself: nothing finished");
            m_refused = true;
            return nullptr;
        }
        // The checks so far go over all objects before the first one is finished, so a refusal up
        // to here leaves none of them half processed. m_refused makes it permanent.
        for (const hkVariant& v : m_loadedObjects) {
            if (hkLoadedObjectCheck::runLoadCheck(v.m_class->getName(), v.m_object) != HK_SUCCESS) {
                refuse("XML packfile object refused by its load check: nothing finished");
                m_refused = true;
                return nullptr;
            }
        }
        // in document order: a container's clean-up finds its children alive
        for (const hkVariant& v : m_loadedObjects) {
            const char* name = m_tracker->m_finish.getWithDefault(v.m_object, nullptr);
            if (!name) {
                continue;
            }
            // A clean-up is recorded only for an object the registry returned type information
            // for.
            if (const hkTypeInfo* info = registry->finishLoadedObject(v.m_object, name)) {
                m_packfileData->setFinished();
                m_packfileData->recordCleanup(v.m_object, info);
            }
        }
        // A loop of its own, so that each check sees all objects finished. It does nothing if no
        // object was finished.
        for (const hkVariant& v : m_loadedObjects) {
            if (m_packfileData->isFinished() &&
                hkLoadedObjectCheck::runFinishedCheck(v.m_class->getName(), v.m_object) != HK_SUCCESS) {
                refuse("XML packfile object refused by its check after finishing: not used");
                m_refused = true;
                return nullptr;
            }
        }
    }
    const char* name = getTopLevelClassName();
    // The names must match exactly; a base class name does not. A mismatch is not remembered, so a
    // later call with another name can still succeed.
    if (expectedClassName && name && hkStringCompare(expectedClassName, name) != 0) {
        return nullptr;
    }
    return m_tracker->m_topLevelObject;
}
