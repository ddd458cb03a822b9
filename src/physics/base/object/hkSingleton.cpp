/*
 * Links singleton creators into a list, newest first, with a function-local head usable during
 * static initialisation.
 */
#include "physics/base/object/hkSingleton.h"

hkSingletonCreateNode*& hkSingletonCreateList()
{
    static hkSingletonCreateNode* head = nullptr;
    return head;
}

void hkSingletonRegister(hkSingletonCreateNode* node)
{
    if (!node) {
        return;
    }
    node->next = hkSingletonCreateList();
    hkSingletonCreateList() = node;
}
