#include "physics/base/container/hkNodeTree.h"

#include <cstring>

#include "physics/base/container/hkArray.h"
#include "physics/base/memory/hkThreadMemory.h"

hkNodeTree::~hkNodeTree()
{
    clear(nullDestructor);
}

void hkNodeTree::clear(ValueDestructor destructor)
{
    while (m_firstRoot) {
        remove(m_firstRoot, destructor);
    }
}

hkNodeTree::Node* hkNodeTree::append(Node* parent, const void* value, int length)
{
    if (length < 0 || length > m_valueSize) {
        return nullptr;
    }
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    Node* n = mem ? static_cast<Node*>(mem->allocateBlock(int(sizeof(Node)) + m_valueSize, HK_MEMORY_CLASS_ARRAY))
                  : nullptr;
    if (!n) {
        return nullptr;
    }
    std::memset(n, 0, sizeof(Node) + size_t(m_valueSize));
    if (length > 0 && value) {
        std::memcpy(getValue(n), value, size_t(length));
    }
    n->parent = parent;
    Node*& first = parent ? parent->firstChild : m_firstRoot;
    Node*& last = parent ? parent->lastChild : m_lastRoot;
    n->prevSibling = last;
    if (last) {
        last->nextSibling = n;
    } else {
        first = n;
    }
    last = n;
    return n;
}

void hkNodeTree::freeNode(Node* n)
{
    if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
        mem->deallocateBlock(n, int(sizeof(Node)) + m_valueSize, HK_MEMORY_CLASS_ARRAY);
    }
}

hkNodeTree::Node* hkNodeTree::remove(Node* node, ValueDestructor destructor)
{
    if (!node) {
        return nullptr;
    }
    Node* result = node->nextSibling ? node->nextSibling : node->prevSibling;
    Node*& first = node->parent ? node->parent->firstChild : m_firstRoot;
    Node*& last = node->parent ? node->parent->lastChild : m_lastRoot;
    if (node->prevSibling) {
        node->prevSibling->nextSibling = node->nextSibling;
    } else {
        first = node->nextSibling;
    }
    if (node->nextSibling) {
        node->nextSibling->prevSibling = node->prevSibling;
    } else {
        last = node->prevSibling;
    }
    hkInplaceArray<Node*, 32> stack;
    stack.pushBack(node);
    while (!stack.isEmpty()) {
        Node* n = stack.back();
        stack.popBack();
        if (destructor) {
            destructor(getValue(n));
        }
        for (Node* c = n->firstChild; c; c = c->nextSibling) {
            stack.pushBack(c);
        }
        freeNode(n);
    }
    return result;
}

int hkNodeTree::getDepth(const Node* n)
{
    int depth = 0;
    for (const Node* p = n->parent; p; p = p->parent) {
        ++depth;
    }
    return depth;
}

int hkNodeTree::countSiblings(const Node* node)
{
    int n = 0;
    for (const Node* c = node ? node->firstChild : nullptr; c; c = c->nextSibling) {
        ++n;
    }
    return n;
}

int hkNodeTree::countRoots() const
{
    int n = 0;
    for (const Node* c = m_firstRoot; c; c = c->nextSibling) {
        ++n;
    }
    return n;
}

hkNodeTree::Node* hkNodeTree::getNextInDepthFirstOrder(const Node* n)
{
    if (n->firstChild) {
        return n->firstChild;
    }
    for (const Node* p = n; p; p = p->parent) {
        if (p->nextSibling) {
            return p->nextSibling;
        }
    }
    return nullptr;
}
