/*
 * Stores a statistics walk as compact byte records and rebuilds a tree of summed sizes from such
 * bytes. A record has a type, a name length, two 16-bit sizes and an optional padded name. Push
 * records open a level, pop records close it, and chunks belong to the level open at that moment.
 * writeRecord and buildNodeTree must agree on this layout. The tree first collects each node's own
 * sizes, then sumBottomUp turns them into totals.
 */
#include "physics/base/monitor/hkStreamStatisticsCollector.h"

#include <cstring>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/string/hkString.h"

// Without a memory manager the requested size stands in for the allocated one.
int hkStatisticsAllocatedSize(int size)
{
    hkMemory* memory = hkMemory::getInstancePtr();
    return memory ? memory->getAllocatedSize(size) : size;
}

hkStreamStatisticsCollector::hkStreamStatisticsCollector(int bufferSize)
{
    if (bufferSize > 0) {
        m_records.reserve(bufferSize);
    }
}

hkStreamStatisticsCollector::~hkStreamStatisticsCollector() = default;

// Recorded bytes stay in place here, while restart drops them and keeps the category mask. Both
// forget the visited objects, so these can be recorded again.
void hkStreamStatisticsCollector::reset(uint32_t enabledCategories)
{
    m_visitedObjects.clear();
    m_enabledCategories = enabledCategories;
}

void hkStreamStatisticsCollector::restart()
{
    m_visitedObjects.clear();
    m_records.clear();
}

void hkStreamStatisticsCollector::writeRecord(uint8_t type, const char* name, int usedSize, int allocatedSize)
{
    // Names are cut so the 8-bit length (terminator and pad included) cannot wrap.
    int chars = name ? hkStringLength(name) : 0;
    if (chars > MAX_NAME_CHARS) {
        chars = MAX_NAME_CHARS;
    }
    // Counts the terminator and rounds up to even: "abc" takes 4 bytes and "abcd" takes 6, giving
    // records of 10 and 12 bytes. A null name takes none.
    const int nameLength = name ? ((chars + 1 + 1) & ~1) : 0;
    const int recordSize = 6 + nameLength;
    const int at = m_records.getSize();
    if (at + recordSize > m_records.getCapacity()) {
        // Doubles the capacity, or takes the exact need if that is larger. With capacity 64, 60
        // bytes used and a 10-byte record, 128 is reserved. If this fails, the record is dropped
        // and the earlier ones remain intact.
        int grown = 2 * m_records.getCapacity();
        if (m_records.reserve(grown > at + recordSize ? grown : at + recordSize) != HK_SUCCESS) {
            return;
        }
    }
    m_records.setSize(at + recordSize);
    unsigned char* p = reinterpret_cast<unsigned char*>(m_records.begin() + at);
    p[0] = type;
    p[1] = uint8_t(nameLength);
    // Sizes go low byte first, as buildNodeTree reads them: 300 is stored as 44, 1.
    p[2] = uint8_t(usedSize);
    p[3] = uint8_t(usedSize >> 8);
    p[4] = uint8_t(allocatedSize);
    p[5] = uint8_t(allocatedSize >> 8);
    if (nameLength) {
        // Zeroing first supplies the terminator and pad byte, since the copy moves only the
        // characters.
        hkMemSet(p + 6, 0, nameLength);
        hkMemCopy(p + 6, name, chars);
    }
}

void hkStreamStatisticsCollector::addChunk(const char* name, uint32_t categories, const void*, int usedSize,
                                           int allocatedSize)
{
    if (!hasRoom() || !(categories & m_enabledCategories) || (usedSize == 0 && allocatedSize == 0)) {
        return;
    }
    // An allocated size of 0 is passed on as 0, which addSizes later replaces with the used size.
    writeRecord(RECORD_CHUNK, name, usedSize, allocatedSize ? hkStatisticsAllocatedSize(allocatedSize) : 0);
}

void hkStreamStatisticsCollector::addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object)
{
    if (!hasRoom() || !object || m_visitedObjects.hasKey(object)) {
        return;
    }
    // Inserted before the object is walked, so a cycle back to it ends at the check above.
    m_visitedObjects.insert(object, 1);
    // A disabled category only zeroes the size. The level is still opened and its children walked,
    // as they may carry enabled categories.
    const int size = (categories & m_enabledCategories) ? (object->memSizeAndFlags & 0x7FFF) : 0;
    writeRecord(RECORD_PUSH, name, size, size ? hkStatisticsAllocatedSize(size) : 0);
    object->calcStatistics(this);
    popDir();
}

void hkStreamStatisticsCollector::pushDir(const char* name)
{
    if (hasRoom()) {
        writeRecord(RECORD_PUSH, name, 0, 0);
    }
}

void hkStreamStatisticsCollector::popDir()
{
    if (hasRoom()) {
        writeRecord(RECORD_POP, nullptr, 0, 0);
    }
}

namespace {

using Node = hkTimerStreamAnalyzer::Node;

// Children with equal names share one node, so repeated records add up. Without nameStore the node
// points into the caller's bytes, which must then outlive the tree. With it, each name gets its
// own heap array that the holder of nameStore must delete; growth of nameStore moves only the
// pointers, not the characters.
Node* childNamed(Node* parent, const char* name, hkArray<hkArray<char>*>* nameStore)
{
    for (Node* c : parent->children) {
        if (hkStringCompare(c->name, name) == 0) {
            return c;
        }
    }
    const char* stored = name;
    if (nameStore) {
        hkArray<char>* copy = new hkArray<char>();
        const int n = hkStringLength(name) + 1;
        copy->setSize(n);
        hkMemCopy(copy->begin(), name, n);
        nameStore->pushBack(copy);
        stored = copy->begin();
    }
    return Node::create(parent, stored, hkTimerStreamAnalyzer::NODE_TIMER);
}

void addSizes(Node* node, int used, int allocated)
{
    node->value[0] += float(used);
    node->value[1] += float(allocated ? allocated : used);
    node->count[0] = uint16_t(node->count[0] + 1);
    node->count[1] = uint16_t(node->count[1] + 1);
}

// Replaces each inner node's value with the sum of its children. Its own size first moves into a
// "self" child so it is not lost: a node with 32 bytes of its own and a child of 100 ends at 132,
// with "self" holding 32. Leaves keep their values.
void sumBottomUp(Node* node)
{
    if (node->children.isEmpty()) {
        return;
    }
    if (node->value[0] != 0.0f) {
        Node* self = nullptr;
        int at = -1;
        for (int i = 0; i < node->children.getSize(); ++i) {
            if (hkStringCompare(node->children[i]->name, "self") == 0) {
                self = node->children[i];
                at = i;
                break;
            }
        }
        if (!self) {
            self = Node::create(node, "self", hkTimerStreamAnalyzer::NODE_TIMER);
            at = node->children.getSize() - 1;
        }
        for (int k = 0; k < 2; ++k) {
            self->value[k] = node->value[k];
            self->count[k] = node->count[k];
        }
        // Shifts the earlier children right by one, so a, b, self becomes self, a, b with the
        // others in order.
        for (int i = at; i > 0; --i) {
            node->children[i] = node->children[i - 1];
        }
        node->children[0] = self;
    }
    // Cleared because the node's own amount now comes back through "self" and would otherwise
    // count twice.
    for (int k = 0; k < 2; ++k) {
        node->value[k] = 0.0f;
        node->count[k] = 0;
    }
    for (Node* c : node->children) {
        sumBottomUp(c);
        for (int k = 0; k < 2; ++k) {
            node->value[k] += c->value[k];
            node->count[k] = uint16_t(node->count[k] + c->count[k]);
        }
    }
}

} // namespace

void hkStreamStatisticsCollector::buildNodeTree(const char* records, int size, hkArray<Node*>& roots,
                                                hkArray<hkArray<char>*>* nameStore)
{
    while (roots.getSize() > 1) {
        Node::destroy(roots.back());
        roots.popBack();
    }
    if (roots.isEmpty()) {
        roots.pushBack(Node::create(nullptr, "/", hkTimerStreamAnalyzer::NODE_DIRECTORY));
    }
    Node* root = roots[0];
    hkArray<Node*> stack;
    stack.pushBack(root);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(records);
    // Null records or a size of zero or less make end equal p, and the loop does not run.
    const unsigned char* end = p + (records && size > 0 ? size : 0);
    while (end - p >= 6) {
        const int type = p[0];
        const int nameLength = p[1];
        // A record cut off by the end of the data stops the reading; what came before it is still
        // summed.
        if (end - p < 6 + nameLength) {
            break;
        }
        const int used = p[2] | (p[3] << 8);
        const int allocated = p[4] | (p[5] << 8);
        // Nodes may point at the stored name: only one terminated inside its record is used.
        const char* name = "?";
        if (nameLength > 0 && p[6] != 0 && std::memchr(p + 6, 0, size_t(nameLength))) {
            name = reinterpret_cast<const char*>(p + 6);
        }
        // Both types add their sizes to a child of the open level, but only a push makes that
        // child the new level.
        if (type == RECORD_CHUNK || type == RECORD_PUSH) {
            Node* child = childNamed(stack.back(), name, nameStore);
            addSizes(child, used, allocated);
            if (type == RECORD_PUSH) {
                stack.pushBack(child);
            }
        } else if (type == RECORD_POP) {
            // The root stays on the stack even with surplus pops, so stack.back() has a node to
            // return.
            if (stack.getSize() > 1) {
                stack.popBack();
            }
        } else {
            break;
        }
        p += 6 + nameLength;
    }
    // Done once after reading, because a later record may still add to a node that was closed
    // earlier.
    sumBottomUp(root);
}
