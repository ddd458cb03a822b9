/*
 * Stores raw monitor stream bytes per thread and turns them into trees of named timers, values and
 * directories. captureFrame appends a frame's bytes to one shared buffer and records their
 * offsets, and buildThreadTree later walks those offsets through buildFrameTree. Records refer to
 * their strings by pointer, and the first character of the string says what the record is, so the
 * strings must stay alive as long as the stream and the trees. A stream with foreign string words
 * has to pass through remapStrings before the tree builder can read it. The remaining functions
 * search, add, blend and navigate finished trees.
 */
#include "physics/base/monitor/hkTimerStreamAnalyzer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/string/hkString.h"

float hkTimerDisplayFrameTime = 16666.6f;

namespace {

using TimerCommand = hkMonitorStream::TimerCommand;
using TimerListCommand = hkMonitorStream::TimerListCommand;
using ValueCommand = hkMonitorStream::ValueCommand;

// Field positions in the records (after the one-word string pointer).
constexpr int kTime0At = 8;
constexpr int kTime1At = 12;
constexpr int kValueAt = 8;
constexpr int kSubStringAt = 16;

// Bytes of the record that starts with a string of this command, or 0 for an unknown command.
int recordSize(char command)
{
    switch (command) {
    case 'T': case 'E': case 'S': case 'l': return int(sizeof(TimerCommand));
    case 'L': return int(sizeof(TimerListCommand));
    case 'M': return int(sizeof(ValueCommand));
    case 'P': case 'p': case 'N': case 'F': return int(sizeof(hkMonitorStream::Command));
    default: return 0;
    }
}

// A word below 10 in place of a string pointer is filler of one word.
bool isFiller(uint64_t word)
{
    // Zero counts as filler too, so the walks skip a null string pointer instead of reading
    // through it.
    return word < 10;
}

uint64_t loadWord(const char* p)
{
    uint64_t w;
    // The stream is plain bytes, so the word is copied out rather than read through a cast
    // pointer, which would need alignment.
    std::memcpy(&w, p, sizeof(w));
    return w;
}

uint64_t byteSwap64(uint64_t v)
{
    return __builtin_bswap64(v);
}

void swap32At(char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// The marker's name: the text after its two command characters.
const char* markerName(const char* s)
{
    // "TtSolve" gives "Solve" and "St" gives an empty name. A one-character string also gives an
    // empty name, because skipping two characters would step past its terminator.
    if (!s || !s[0]) {
        return "";
    }
    return s[1] ? s + 2 : s + 1;
}

void updateTimer(hkTimerStreamAnalyzer::Node* node, const TimerCommand& begin, const TimerCommand& end,
                 const hkMonitorStreamFrameInfo& info)
{
    if (!node) {
        return;
    }
    if (info.indexOfTimer0 >= 0 && info.indexOfTimer0 < 8) {
        // The difference is taken modulo 2^32, so a counter that wraps once between the two
        // records still gives the right span: from 0xFFFFFFF0 to 0x10 is 32 ticks. Values add up,
        // so a node reused for several runs holds their sum and the count holds the number of
        // runs.
        node->value[info.indexOfTimer0] += info.timerFactor0 * float(uint32_t(end.time0 - begin.time0));
        node->count[info.indexOfTimer0] += 1;
    }
    if (info.indexOfTimer1 >= 0 && info.indexOfTimer1 < 8) {
        node->value[info.indexOfTimer1] += info.timerFactor1 * float(uint32_t(end.time1 - begin.time1));
        node->count[info.indexOfTimer1] += 1;
    }
    if (info.absoluteTimeCounter == hkMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_0) {
        // The start time is overwritten, not summed, so a reused node keeps the start of its
        // latest run. With ABSOLUTE_TIME_NOT_TIMED neither branch runs and the field stays as it
        // was.
        node->absoluteStartTime = double(info.timerFactor0) * double(begin.time0);
    } else if (info.absoluteTimeCounter == hkMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_1) {
        node->absoluteStartTime = double(info.timerFactor1) * double(begin.time1);
    }
}

} // namespace

// --- nodes ---

hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::Node::create(Node* parent, const char* name, int32_t type)
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    void* p = mem ? mem->allocateBlock(int(sizeof(Node)), HK_MEMORY_CLASS_MONITOR) : nullptr;
    if (!p) {
        hkFatalError("no memory for a timer node");
    }
    Node* n = new (p) Node();
    n->parent = parent;
    // Only the pointer is kept. Nodes built from a stream point into the marker strings
    // themselves.
    n->name = name ? name : "";
    n->type = type;
    if (parent) {
        parent->children.pushBack(n);
    }
    return n;
}

void hkTimerStreamAnalyzer::Node::deleteChildren()
{
    for (Node* c : children) {
        destroy(c);
    }
    // Emptying the list drops the pointers to the destroyed nodes, so the node can take new
    // children afterwards.
    children.clearAndDeallocate();
}

// Children go first, then the node, whose block is returned with the same size and memory class
// that create used. The parent's list is not touched, so whoever destroys a single node must also
// take it out of that list.
void hkTimerStreamAnalyzer::Node::destroy(Node* node)
{
    if (!node) {
        return;
    }
    node->deleteChildren();
    node->~Node();
    hkThreadMemory::getInstance().deallocateBlock(node, int(sizeof(Node)), HK_MEMORY_CLASS_MONITOR);
}

// --- analyzer ---

hkTimerStreamAnalyzer::hkTimerStreamAnalyzer(int dataCapacity, int numThreads, int numSpus)
    : m_capacity(dataCapacity < 0 ? 0 : dataCapacity)
{
    if (m_capturedData.reserveExactly(m_capacity) != HK_SUCCESS) {
        // With no buffer the capacity becomes zero, and captureFrame then refuses every frame that
        // has bytes.
        m_capacity = 0;
    }
    // This global is shared by all analyzers, so constructing one also resets the scale for the
    // others.
    hkTimerDisplayFrameTime = 16666.6f;
    setThreadCount(numThreads, numSpus);
}

// Trees returned by the build functions are not held by the analyzer. Their caller frees them with
// Node::destroy.
hkTimerStreamAnalyzer::~hkTimerStreamAnalyzer() = default;

void hkTimerStreamAnalyzer::setThreadCount(int numThreads, int numSpus)
{
    m_numThreads = numThreads < 0 ? 0 : numThreads;
    m_numSpus = numSpus < 0 ? 0 : numSpus;
    // Threads and SPUs share one list of lists, indexed by threadId: 2 threads and 6 SPUs accept
    // ids 0 to 7. Changing the counts discards everything captured so far.
    m_frameInfos.setSize(m_numThreads + m_numSpus);
    reset();
}

void hkTimerStreamAnalyzer::reset()
{
    // The buffer and the frame lists must be emptied together, because each frame info holds
    // offsets into the buffer.
    m_capturedData.clear();
    for (auto& list : m_frameInfos) {
        list.clear();
    }
}

hkBool hkTimerStreamAnalyzer::captureFrame(const char* streamBegin, const char* streamEnd,
                                           const hkMonitorStreamFrameInfo& info)
{
    const long long n = streamEnd - streamBegin;
    // All checks come before any change, so a refused frame leaves the analyzer as it was. With a
    // capacity of 100 and 60 bytes held, 40 more bytes fit and 41 do not.
    if (n < 0 || info.threadId < 0 || info.threadId >= m_frameInfos.getSize() ||
        n > (long long)m_capacity - m_capturedData.getSize()) {
        return 0;
    }
    hkMonitorStreamFrameInfo copy = info;
    // The caller's offsets are ignored and replaced by the position in the shared buffer. Offsets,
    // unlike pointers, stay valid if the buffer moves.
    copy.frameStreamStart = m_capturedData.getSize();
    copy.frameStreamEnd = copy.frameStreamStart + int(n);
    m_frameInfos[info.threadId].pushBack(copy);
    // The size is set before begin() is read, so the copy goes to the array's current storage.
    m_capturedData.setSize(copy.frameStreamEnd);
    if (n > 0) {
        std::memcpy(m_capturedData.begin() + copy.frameStreamStart, streamBegin, size_t(n));
    }
    return 1;
}

hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::buildThreadTree(int threadIndex, hkBool reuseNodes) const
{
    if (threadIndex < 0 || threadIndex >= m_frameInfos.getSize()) {
        return nullptr;
    }
    Node* root = Node::create(nullptr, "/", NODE_DIRECTORY);
    for (const hkMonitorStreamFrameInfo& info : m_frameInfos[threadIndex]) {
        const char* data = m_capturedData.begin();
        // The frame tree is built without a parent and linked afterwards, since buildFrameTree
        // relies on its root having none. Frames are never merged with each other; reuseNodes only
        // acts inside a frame.
        Node* frame = buildFrameTree(data + info.frameStreamStart, data + info.frameStreamEnd, info, info.heading,
                                     reuseNodes);
        frame->parent = root;
        root->children.pushBack(frame);
    }
    return root;
}

hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::buildFrameTree(const char* begin, const char* end,
                                                                   const hkMonitorStreamFrameInfo& info,
                                                                   const char* rootName, hkBool reuse)
{
    Node* root = Node::create(nullptr, rootName, NODE_DIRECTORY);
    Node* current = root;
    // Begin records of the timers still running, innermost last. Directories move current but add
    // nothing here. Timers still open when the walk ends stay in the tree without that run's time
    // or count.
    hkInplaceArray<TimerCommand, 16> open;
    const char* p = begin;
    while (end - p >= 8) {
        const uint64_t word = loadWord(p);
        if (isFiller(word)) {
            p += 8;
            continue;
        }
        const char* string = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
        const int size = recordSize(string[0]);
        if (size == 0 || end - p < size) {
            break; // an unknown command or a record cut by the end of the stretch
        }
        const char* name = markerName(string);
        // A break inside the switch only leaves the switch, so this flag carries the decision to
        // end the walk. It is set when an end or split record does not fit the open timers, or a
        // 'p' arrives at the root.
        bool complete = false;
        switch (string[0]) {
        case 'T': {
            TimerCommand t;
            std::memcpy(&t, p, sizeof(t));
            current = findOrAddChild(name, current, NODE_TIMER, reuse);
            open.pushBack(t);
            break;
        }
        case 'E': {
            TimerCommand e;
            std::memcpy(&e, p, sizeof(e));
            if (open.isEmpty() || current == root) {
                complete = true;
                break;
            }
            const TimerCommand& top = open.back();
            // An end record without a name closes whichever timer is innermost; a named one must
            // match it. The node is updated before popBack because top refers to the entry being
            // removed.
            if (name[0] == 0 || hkStringCompare(name, markerName(top.string)) == 0) {
                updateTimer(current, top, e, info);
                current = current->parent;
                open.popBack();
            } else {
                complete = true;
            }
            break;
        }
        case 'S': {
            TimerCommand s;
            std::memcpy(&s, p, sizeof(s));
            if (open.isEmpty() || current == root) {
                complete = true;
                break;
            }
            // One split record ends the running sub-timer and starts the next, which becomes its
            // sibling. Replacing the last open entry keeps the list's own begin record below it.
            updateTimer(current, open.back(), s, info);
            current = findOrAddChild(name, current->parent, NODE_TIMER, reuse);
            open.back() = s;
            break;
        }
        case 'L': {
            TimerListCommand l;
            std::memcpy(&l, p, sizeof(l));
            // A list opens two timers at the same moment, the list itself and its first sub-timer.
            // With factor 1, 'L' at 100, 'S' at 160 and 'l' at 200 give sub-timers of 60 and 40
            // and a list time of 100.
            TimerCommand asTimer;
            asTimer.string = l.string;
            asTimer.time0 = l.time0;
            asTimer.time1 = l.time1;
            open.pushBack(asTimer);
            current = findOrAddChild(name, current, NODE_TIMER, reuse);
            // The fallback "St" yields an empty node name, and its leading 'S' is what the 'l'
            // case looks for in the innermost entry.
            asTimer.string = l.subString ? l.subString : "St";
            open.pushBack(asTimer);
            current = findOrAddChild(markerName(asTimer.string), current, NODE_TIMER, reuse);
            break;
        }
        case 'l': {
            TimerCommand e;
            std::memcpy(&e, p, sizeof(e));
            // Closing a list climbs two levels, so two open entries and two ancestors are
            // required. The parent test works because the frame's root has no parent during the
            // build.
            if (open.getSize() < 2 || open.back().string[0] != 'S' || !current->parent ||
                !current->parent->parent) {
                complete = true;
                break;
            }
            updateTimer(current, open.back(), e, info);
            current = current->parent;
            open.popBack();
            updateTimer(current, open.back(), e, info);
            current = current->parent;
            open.popBack();
            break;
        }
        case 'M': {
            ValueCommand v;
            std::memcpy(&v, p, sizeof(v));
            Node* node = findOrAddChild(name, current, NODE_VALUE, reuse);
            // Values always go to column 0, whatever columns the frame info gives its timers, and
            // current does not move.
            node->value[0] += v.value;
            node->count[0] += 1;
            break;
        }
        case 'P':
            current = findOrAddChild(name, current, NODE_DIRECTORY, reuse);
            break;
        case 'p':
            if (current == root) {
                complete = true;
            } else {
                current = current->parent;
            }
            break;
        default: // 'N', 'F'
            break;
        }
        if (complete) {
            break;
        }
        p += size;
    }
    return root;
}

hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::findOrAddChild(const char* name, Node* parent, int32_t type,
                                                                   hkBool reuse)
{
    // With reuse, repeated timers under one parent gather in a single node; without it each
    // occurrence gets its own. Only the name is compared, so the node found may be of another
    // type.
    if (reuse) {
        for (Node* c : parent->children) {
            if (hkStringCompare(c->name, name) == 0) {
                return c;
            }
        }
    }
    return Node::create(parent, name, type);
}

hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::findChild(const char* name, Node* parent, hkBool firstAsFallback)
{
    if (!parent) {
        return nullptr;
    }
    for (Node* c : parent->children) {
        if (hkStringCompare(c->name, name) == 0) {
            return c;
        }
    }
    return firstAsFallback && !parent->children.isEmpty() ? parent->children[0] : nullptr;
}

hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::nextSiblingNamed(Node* node, const char* name, Node* parent)
{
    if (!parent) {
        return nullptr;
    }
    const int at = parent->children.indexOf(node);
    // A node that is not among the parent's children has index -1, which stops the loop at once
    // and gives null.
    for (int i = at + 1; at >= 0 && i < parent->children.getSize(); ++i) {
        if (hkStringCompare(parent->children[i]->name, name) == 0) {
            return parent->children[i];
        }
    }
    return nullptr;
}

// Merges the levels below the two given nodes, whose own values are not touched. Source siblings
// with equal names all add to the first destination child of that name.
void hkTimerStreamAnalyzer::addTrees(Node* destination, const Node* source)
{
    for (const Node* s : source->children) {
        Node* d = findChild(s->name, destination, 0);
        if (!d) {
            d = Node::create(destination, s->name, s->type);
        }
        for (int i = 0; i < 8; ++i) {
            d->value[i] += s->value[i];
            // Counts are 16 bits wide and wrap, so 65535 plus 1 becomes 0.
            d->count[i] = uint16_t(d->count[i] + s->count[i]);
        }
        addTrees(d, s);
    }
}

void hkTimerStreamAnalyzer::scaleColumn(Node* node, int column, float factor)
{
    if (column < 0 || column > 7) {
        return;
    }
    node->value[column] *= factor;
    // The scaled value no longer stands for a number of runs, so the count is cleared.
    // blendChildren sets it again for nodes that the source has.
    node->count[column] = 0;
    for (Node* c : node->children) {
        scaleColumn(c, column, factor);
    }
}

namespace {
// Adds source's children into destination's column (matched by name with a moving hint,
// created when missing), recursively; the destination was scaled beforehand.
void blendChildren(hkTimerStreamAnalyzer::Node* destination, const hkTimerStreamAnalyzer::Node* source, int column,
                   int sourceColumn, float keep)
{
    using Node = hkTimerStreamAnalyzer::Node;
    // The search starts just after the previous match and wraps around. Trees in the same order
    // match at the first try, and equal names pair up in turn: source A, A against A, A, B matches
    // indices 0 and 1.
    int hint = 0;
    for (const Node* s : source->children) {
        Node* d = nullptr;
        const int n = destination->children.getSize();
        for (int k = 0; k < n; ++k) {
            Node* candidate = destination->children[(hint + k) % n];
            if (hkStringCompare(candidate->name, s->name) == 0) {
                d = candidate;
                hint = (hint + k + 1) % n;
                break;
            }
        }
        if (!d) {
            d = Node::create(destination, s->name, s->type);
        }
        d->value[column] += s->value[sourceColumn] * (1.0f - keep);
        d->count[column] = s->count[sourceColumn];
        blendChildren(d, s, column, sourceColumn, keep);
    }
}
} // namespace

void hkTimerStreamAnalyzer::blendColumn(Node* destination, const Node* source, int column, int sourceColumn,
                                        float keep)
{
    // The destination column stops at 6 while the source column may be 7.
    column = column > 6 ? 6 : (column < 0 ? 0 : column);
    sourceColumn = sourceColumn > 7 ? 7 : (sourceColumn < 0 ? 0 : sourceColumn);
    // Scaling has to come first, or the new share would be scaled as well. With keep 0.75, an old
    // 8 becomes 6 and a source value of 4 adds 1, giving 7. Nodes absent from the source just
    // fade.
    scaleColumn(destination, column, keep);
    blendChildren(destination, source, column, sourceColumn, keep);
}

// Moves a cursor through the tree as it shows on screen, where only expanded nodes show their
// children. Keys are handled in the order up, down, left, right, each starting from the node the
// previous one left. The topmost node is never entered by moving up or left.
hkTimerStreamAnalyzer::Node* hkTimerStreamAnalyzer::navigate(const CursorKeys& keys, Node* node)
{
    if (!node) {
        return nullptr;
    }
    Node* parent = node->parent;
    if (keys.up && parent) {
        const int at = parent->children.indexOf(node);
        if (at > 0) {
            node = parent->children[at - 1];
            // The line above a sibling is the last visible line of its subtree, so the cursor
            // descends through the last children while they are expanded.
            while (!node->children.isEmpty() && node->isExpanded()) {
                node = node->children.back();
            }
        } else if (parent->parent) {
            node = parent;
        }
    }
    if (keys.down) {
        if (!node->children.isEmpty() && node->isExpanded()) {
            node = node->children[0];
        } else {
            // Without visible children, the next line is the next sibling of the node or of its
            // nearest ancestor that has one. On the last line the cursor stays put.
            for (Node* n = node; n->parent; n = n->parent) {
                const hkArray<Node*>& siblings = n->parent->children;
                const int at = siblings.indexOf(n);
                if (at >= 0 && at + 1 < siblings.getSize()) {
                    node = siblings[at + 1];
                    break;
                }
            }
        }
    }
    if (keys.left) {
        if (node->isExpanded()) {
            // The first press collapses an expanded node; on a collapsed one it moves to the
            // parent and collapses that.
            node->flags &= ~uint32_t(NODE_EXPANDED);
        } else if (node->parent && node->parent->parent) {
            node = node->parent;
            node->flags &= ~uint32_t(NODE_EXPANDED);
        }
    }
    if (keys.right) {
        node->flags |= NODE_EXPANDED;
    }
    return node;
}

void hkTimerStreamAnalyzer::collectStrings(const char* begin, const char* end,
                                           hkPointerMap<const char*, const char*>& map)
{
    const char* p = begin;
    while (end - p >= 8) {
        const uint64_t word = loadWord(p);
        if (isFiller(word)) {
            p += 8;
            continue;
        }
        const char* string = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
        const int size = recordSize(string[0]);
        // An 'F' record ends the collection and its own string is not added, whereas
        // buildFrameTree steps over such a record.
        if (size == 0 || string[0] == 'F' || end - p < size) {
            return;
        }
        map.insert(string, string);
        if (string[0] == 'L') {
            TimerListCommand l;
            std::memcpy(&l, p, sizeof(l));
            if (l.subString) {
                map.insert(l.subString, l.subString);
            }
        }
        p += size;
    }
}

// Rewrites the stretch in place as it walks, so after a failure the records already passed hold
// local strings and the rest still hold foreign words.
hkResult hkTimerStreamAnalyzer::remapStrings(char* begin, char* end,
                                             const hkPointerMap<uint64_t, const char*>& idToString, hkBool swapBytes)
{
    char* p = begin;
    while (end - p >= 8) {
        const uint64_t word = loadWord(p);
        // The swapped word serves only to recognise filler; the map is searched with the word as
        // stored. A foreign filler 3 reads as 0x0300000000000000 here and is written back as 3, so
        // that later walks recognise it.
        const uint64_t asLocal = swapBytes ? byteSwap64(word) : word;
        if (isFiller(asLocal)) {
            std::memcpy(p, &asLocal, 8);
            p += 8;
            continue;
        }
        const char* string = nullptr;
        if (idToString.get(word, &string) != HK_SUCCESS || !string) {
            return HK_FAILURE;
        }
        // The record's type, and so its size, is known only from the local string, which is why
        // the lookup precedes the length check.
        const int size = recordSize(string[0]);
        if (size == 0 || end - p < size) {
            // An unknown command ends the walk as a success with its word left unchanged, while a
            // record cut short is a failure.
            return size == 0 ? HK_SUCCESS : HK_FAILURE;
        }
        std::memcpy(p, &string, sizeof(string));
        if (swapBytes) {
            // Times and values are 4-byte fields, so each is reversed on its own. The remaining
            // commands carry nothing but the string word.
            switch (string[0]) {
            case 'T': case 'E': case 'S': case 'l': case 'L':
                swap32At(p + kTime0At);
                swap32At(p + kTime1At);
                break;
            case 'M':
                swap32At(p + kValueAt);
                break;
            default:
                break;
            }
        }
        if (string[0] == 'L') {
            uint64_t sub;
            // The sub-timer string is looked up by its stored bytes too, so its key follows the
            // same rule as the record's first word.
            std::memcpy(&sub, p + kSubStringAt, 8);
            const char* local = nullptr;
            if (idToString.get(sub, &local) == HK_SUCCESS && local) {
                std::memcpy(p + kSubStringAt, &local, sizeof(local));
            }
        }
        p += size;
    }
    return HK_SUCCESS;
}
