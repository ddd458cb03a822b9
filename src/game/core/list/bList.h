#pragma once
// Intrusive circular lists. An object that lives in a list embeds its node; a bList is a node
// head through which the list is circular (an empty list's head points to itself both ways).
#include <cstddef>

struct bNode {
    bNode* next;
    bNode* prev;

    // Inserts this node before 'where'.
    void InsertBefore(bNode* where)
    {
        next = where;
        prev = where->prev;
        where->prev->next = this;
        where->prev = this;
    }
    void InsertAfter(bNode* where) { InsertBefore(where->next); }
    bNode* Remove()
    {
        prev->next = next;
        next->prev = prev;
        return this;
    }
};

// A node whose links are typed. The object of a node is found from the node's place inside T,
// not by a cast: the last node's next and the first node's prev are a list's head, which is no T,
// and reading a T's type information through it would read memory that is not T's. For a head the
// result is the list's end marker (see bTList::EndNode), only ever compared.
template <typename T>
struct bTNode : bNode {
    T* GetNext() const { return ObjectOf(next); }
    T* GetPrev() const { return ObjectOf(prev); }

    static T* ObjectOf(bNode* node)
    {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(node) - NodeOffset());
    }
    static const T* ObjectOf(const bNode* node)
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const char*>(node) - NodeOffset());
    }

    // Offset of the node base inside T, computed from an address without an object there.
    static std::ptrdiff_t NodeOffset()
    {
        alignas(T) static char probe[sizeof(T)];
        T* object = reinterpret_cast<T*>(probe);
        return reinterpret_cast<char*>(static_cast<bTNode*>(object)) - probe;
    }
};

// Ordering predicate of Sort and Resort: positive when a may stay before b, 0 or less when b must
// come first.
using bListOrdered = int (*)(bNode* a, bNode* b);

class bList {
public:
    bNode head;

    bList() { head.next = head.prev = &head; }
    bList(const bList&) = delete;
    bList& operator=(const bList&) = delete;

    bool IsEmpty() const { return head.next == &head; }
    bNode* GetHead() const { return head.next; }
    bNode* GetTail() const { return head.prev; }
    const bNode* EndNode() const { return &head; }
    void AddHead(bNode* node) { node->InsertAfter(&head); }
    void AddTail(bNode* node) { node->InsertBefore(&head); }
    bNode* RemoveHead() { return IsEmpty() ? nullptr : head.next->Remove(); }
    int CountElements() const;

    // Walks n steps from the first node; returns the node reached (the head when the list ends
    // first) and, through steps, how many steps were taken.
    bNode* GetNode(int n, int* steps = nullptr) const;
    // 1-based position of node; 0 when it is not in the list; the node count for null.
    int GetNodeNumber(const bNode* node) const;
    // Stable bottom-up merge sort; returns the last node (the head when empty).
    bNode* Sort(bListOrdered ordered);
    // For a nearly sorted list: moves each node that is out of order in front of its
    // predecessor in one pass, then sorts if anything moved.
    bNode* Resort(bListOrdered ordered);
};

// A list of T, where T embeds its node as its base bTNode<T>.
template <typename T>
class bTList : public bList {
    using Node = bTNode<T>;

public:
    T* GetHead() const { return Node::ObjectOf(head.next); }
    T* GetTail() const { return Node::ObjectOf(head.prev); }
    // The head seen as an end marker of type T: the address where a T would start if the head
    // were its node. Only compared, never dereferenced.
    const T* EndNode() const { return Node::ObjectOf(&head); }
    void AddHead(T* object) { bList::AddHead(static_cast<Node*>(object)); }
    void AddTail(T* object) { bList::AddTail(static_cast<Node*>(object)); }
    T* RemoveHead() { return IsEmpty() ? nullptr : Node::ObjectOf(bList::RemoveHead()); }
    static void Remove(T* object) { static_cast<Node*>(object)->Remove(); }

    // Unlinks every node from the front and deletes its object (through its destructor, virtual
    // when T's is).
    void DeleteAll()
    {
        while (!IsEmpty())
            delete RemoveHead();
    }
};
