/*
 * Keeps both ends of a link in agreement: each operation changes its own list first, then asks the
 * other side to follow, and undoes its change if that side refuses.
 */
#include "game/engine/sim/SimAttachable.h"

namespace Sim {

Attachments::~Attachments()
{
    // Every node gets one attempt; a side that refuses to let go gets its node re-appended, and the
    // nodes left after one round are dropped.
    for (size_t attempts = mNodes.size(); attempts > 0 && !mNodes.empty(); --attempts)
        Detach(mNodes.front());
    mNodes.clear();
}

int Attachments::Find(const UCOM::IUnknown* object) const
{
    for (size_t i = 0; i < mNodes.size(); ++i)
        if (SameObject(mNodes[i], object))
            return int(i);
    return -1;
}

bool Attachments::IsAttached(const UCOM::IUnknown* object) const
{
    return Find(object) >= 0;
}

bool Attachments::Attach(UCOM::IUnknown* object)
{
    if (object == nullptr || SameObject(object, mOwner))
        return false;
    IAttachable* other = nullptr;
    if (!UCOM::QueryInterface(object, &other))
        return false;
    if (Find(other) >= 0)
        return false;
    // Listed before the other side is called, so its check back finds the link and the recursion
    // ends. When A attaches B, B lists A, sees itself in A's list, and runs its OnAttached before
    // A's.
    mNodes.push_back(other);
    if (other->IsAttached(mOwner) || other->Attach(mOwner)) {
        mOwner->OnAttached(other);
        return true;
    }
    // Searched again because the calls to the other side may have changed the list.
    for (size_t i = mNodes.size(); i-- > 0;) {
        if (mNodes[i] == other) {
            mNodes.erase(mNodes.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    return false;
}

bool Attachments::Detach(UCOM::IUnknown* object)
{
    IAttachable* other = nullptr;
    if (object == nullptr || !UCOM::QueryInterface(object, &other))
        return false;
    const int at = Find(other);
    if (at < 0)
        return false;
    IAttachable* node = mNodes[size_t(at)];
    mNodes.erase(mNodes.begin() + at);
    if (!node->IsAttached(mOwner) || node->Detach(mOwner)) {
        mOwner->OnDetached(node);
        return true;
    }
    // A refused link moves to the end, which lets the destructor's loop go on to the next node.
    mNodes.push_back(node);
    return false;
}

} // namespace Sim
