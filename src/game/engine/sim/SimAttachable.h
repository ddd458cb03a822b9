#pragma once
// Attachments: a symmetric link between two simulation objects, kept in a list on both sides.
// Objects are passed as any of their UCOM interfaces; two interfaces denote the same object when
// their owners are equal. Each side calls the other only while the link is not yet (or still)
// present there, so attach and detach never recurse more than one level.
#include "game/core/ucom/UCOMObject.h"

#include <cstdint>
#include <vector>

namespace Sim {
class Attachments;
}

class IAttachable : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IAttachable"; }
    explicit IAttachable(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<IAttachable>()) {}

    virtual bool Attach(UCOM::IUnknown* object) = 0;
    virtual bool Detach(UCOM::IUnknown* object) = 0;
    virtual bool IsAttached(const UCOM::IUnknown* object) const = 0;
    virtual void OnAttached(IAttachable* other) { (void)other; }
    virtual void OnDetached(IAttachable* other) { (void)other; }
    // The attachment list, or null when the object has none.
    virtual const Sim::Attachments* GetAttachments() const = 0;
};

namespace Sim {

// One attachable object's list of the objects attached to it, in attach order.
class Attachments {
public:
    explicit Attachments(IAttachable* owner) : mOwner(owner) {}
    // Detaches everything (each detach is mutual), then drops any link the other side refused.
    ~Attachments();
    Attachments(const Attachments&) = delete;
    Attachments& operator=(const Attachments&) = delete;

    // False for null, the owner itself, an object without IAttachable, an object already attached,
    // or one whose side refuses the link; otherwise both sides list each other and the owner's
    // OnAttached runs.
    bool Attach(UCOM::IUnknown* object);
    // False when the object is not attached or its side refuses to let go (the link then stays on
    // both sides); otherwise both sides drop it and the owner's OnDetached runs.
    bool Detach(UCOM::IUnknown* object);
    bool IsAttached(const UCOM::IUnknown* object) const;

    int32_t Count() const { return int32_t(mNodes.size()); }
    IAttachable* At(int32_t index) const
    {
        return index >= 0 && index < Count() ? mNodes[size_t(index)] : nullptr;
    }
    IAttachable* GetOwner() const { return mOwner; }

private:
    int Find(const UCOM::IUnknown* object) const;

    std::vector<IAttachable*> mNodes;
    IAttachable* mOwner;
};

// The owners of two interfaces are the same object (two nulls match).
inline bool SameObject(const UCOM::IUnknown* a, const UCOM::IUnknown* b)
{
    const UCOM::Object* oa = a != nullptr ? a->GetOwner() : nullptr;
    const UCOM::Object* ob = b != nullptr ? b->GetOwner() : nullptr;
    return oa == ob;
}

} // namespace Sim
