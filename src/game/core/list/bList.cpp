/*
 * Counts, indexes and sorts a circular list by relinking its nodes, without allocating. The walks
 * end on reaching the head, which is a node but not an element. Sort opens the circle into a
 * null-ended chain and closes it again at the end, so the predicate must not walk the list
 * meanwhile; Resort calls Sort only after it has moved something.
 */
#include "game/core/list/bList.h"

int bList::CountElements() const
{
    int n = 0;
    for (const bNode* node = head.next; node != &head; node = node->next)
        ++n;
    return n;
}

bNode* bList::GetNode(int n, int* steps) const
{
    bNode* node = head.next;
    int taken = 0;
    while (taken < n && node != &head) {
        node = node->next;
        ++taken;
    }
    if (steps)
        *steps = taken;
    return node;
}

int bList::GetNodeNumber(const bNode* node) const
{
    int number = 0;
    for (const bNode* n = head.next; n != &head; n = n->next) {
        ++number;
        if (n == node)
            return number;
    }
    // A null node matches nothing, so number has reached the full count here.
    return node ? 0 : number;
}

bNode* bList::Sort(bListOrdered ordered)
{
    if (head.next == &head || head.next->next == &head)
        return head.prev;

    // Detach the nodes into a null-ended singly linked chain through next.
    bNode* list = head.next;
    head.prev->next = nullptr;

    // Each pass merges neighbouring runs of k nodes. Five nodes take 3, 2 and then 1 merges at k =
    // 1, 2 and 4; a pass with a single merge leaves one sorted run.
    for (int k = 1;; k *= 2) {
        bNode* p = list;
        bNode* tail = nullptr;
        list = nullptr;
        int merges = 0;
        while (p) {
            ++merges;
            bNode* q = p;
            int psize = 0;
            for (int i = 0; i < k && q; ++i) {
                ++psize;
                q = q->next;
            }
            int qsize = k;
            // q's run may be short or missing at the chain's end, so it also stops at null.
            while (psize > 0 || (qsize > 0 && q)) {
                bNode* e;
                if (psize == 0) {
                    e = q;
                    q = q->next;
                    --qsize;
                } else if (qsize == 0 || !q || ordered(p, q) > 0) {
                    e = p;
                    p = p->next;
                    --psize;
                } else {
                    e = q;
                    q = q->next;
                    --qsize;
                }
                if (tail)
                    tail->next = e;
                else
                    list = e;
                e->prev = tail;
                tail = e;
            }
            p = q;
        }
        tail->next = nullptr;
        if (merges <= 1) {
            // Re-attach the head.
            head.next = list;
            list->prev = &head;
            tail->next = &head;
            head.prev = tail;
            return tail;
        }
    }
}

bNode* bList::Resort(bListOrdered ordered)
{
    bool moved = false;
    bNode* node = head.next;
    while (node != &head) {
        // Taken before the move, which changes node's links.
        bNode* following = node->next;
        bNode* previous = node->prev;
        if (previous != &head && ordered(previous, node) <= 0) {
            node->Remove();
            node->InsertBefore(previous);
            moved = true;
        }
        node = following;
    }
    // If nothing moved, every neighbouring pair was found in order.
    return moved ? Sort(ordered) : head.prev;
}
