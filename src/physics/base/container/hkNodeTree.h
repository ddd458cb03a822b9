#pragma once
// A small ordered tree of fixed-size values: each node is one block from the thread memory
// (tag 23) holding five links {first child, last child, next sibling, previous sibling, parent}
// followed by a copy of its value. Roots form one sibling chain.
#include "physics/base/system/hkBaseTypes.h"

class hkNodeTree {
public:
    struct Node {
        Node* firstChild;
        Node* lastChild;
        Node* nextSibling;
        Node* prevSibling;
        Node* parent;
    };
    using ValueDestructor = void (*)(void* value);
    // A destructor for values that own nothing.
    static void nullDestructor(void*) {}

    explicit hkNodeTree(int valueSize) : m_valueSize(valueSize < 0 ? 0 : valueSize) {}
    // Frees every node (values are not destructed: they own nothing or were removed before).
    ~hkNodeTree();
    hkNodeTree(const hkNodeTree&) = delete;
    hkNodeTree& operator=(const hkNodeTree&) = delete;

    // Appends a node with a copy of the value as the last child of parent (or the last root).
    // Null when no memory is available or the value is larger than the tree's value size.
    Node* append(Node* parent, const void* value, int length);
    // Unlinks the node and frees it and its subtree, calling destructor on every value; returns
    // the node's next sibling, or its previous one when it had no next.
    Node* remove(Node* node, ValueDestructor destructor);
    void clear(ValueDestructor destructor);

    Node* getFirstRoot() const { return m_firstRoot; }
    Node* getLastRoot() const { return m_lastRoot; }
    static Node* getParent(const Node* n) { return n->parent; }
    static Node* getFirstChild(const Node* n) { return n->firstChild; }
    static Node* getNextSibling(const Node* n) { return n->nextSibling; }
    static void* getValue(Node* n) { return reinterpret_cast<char*>(n) + sizeof(Node); }
    static int getDepth(const Node* n);
    // Length of the sibling chain from node's first child.
    static int countSiblings(const Node* node);
    // Length of the root chain.
    int countRoots() const;
    static Node* getNextInDepthFirstOrder(const Node* n);
    int getValueSize() const { return m_valueSize; }

private:
    void freeNode(Node* n);

    Node* m_firstRoot = nullptr;
    Node* m_lastRoot = nullptr;
    int m_valueSize;
};
