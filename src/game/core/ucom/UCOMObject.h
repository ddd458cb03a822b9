#pragma once
// UCOM: objects composed of small interface sub-objects. Each object owns a table, sorted by
// interface id, mapping ids to the sub-objects that implement them; any interface reaches its
// siblings through its owner's table (binary search, no dynamic cast).
//
// An interface id is the address of the interface type's static InterfaceId function, which
// returns the type's name without namespace ("IVehicle"). Ids are unique per type within the
// program image and need no registry; their order carries no meaning. The function must not be
// merged with another's by the linker (identical-code folding would merge ids).
#include <cstddef>
#include <cstdint>

namespace UCOM {

using InterfaceIdFunction = const char* (*)();
using InterfaceId = uintptr_t;

// The id of an interface type I (I::InterfaceId is its static id function).
template <typename I>
InterfaceId IdOf()
{
    return reinterpret_cast<InterfaceId>(&I::InterfaceId);
}

class IUnknown;

class Object {
public:
    struct Entry {
        InterfaceId id;
        IUnknown* pointer;
    };

    explicit Object(size_t reserve = 0);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Inserts after every entry with an equal or smaller id: equal ids keep registration order.
    void AddInterface(InterfaceId id, IUnknown* pointer);
    // The first entry with this id, or null.
    IUnknown* FindInterface(InterfaceId id) const;
    // Removes every entry that points to this interface.
    void RemoveInterface(const IUnknown* pointer);

    size_t Count() const { return static_cast<size_t>(mEnd - mBegin); }
    size_t Capacity() const { return static_cast<size_t>(mCapacityEnd - mBegin); }
    const Entry* begin() const { return mBegin; }
    const Entry* end() const { return mEnd; }

private:
    void Grow();

    Entry* mBegin = nullptr;
    Entry* mEnd = nullptr;
    Entry* mCapacityEnd = nullptr;
};

// Base of every interface sub-object: registers itself with its owner on construction and
// unregisters on destruction.
class IUnknown {
public:
    IUnknown(Object* owner, InterfaceId id) : mOwner(owner)
    {
        if (mOwner)
            mOwner->AddInterface(id, this);
    }
    virtual ~IUnknown()
    {
        if (mOwner)
            mOwner->RemoveInterface(this);
    }
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    Object* GetOwner() const { return mOwner; }

private:
    Object* mOwner;
};

// Finds interface I on the object that owns 'from'; stores it (null when absent) and returns
// true when found.
template <typename I>
bool QueryInterface(const IUnknown* from, I** out)
{
    IUnknown* found = (from && from->GetOwner()) ? from->GetOwner()->FindInterface(IdOf<I>()) : nullptr;
    *out = static_cast<I*>(found);
    return *out != nullptr;
}

template <typename I>
bool QueryInterface(const Object* object, I** out)
{
    IUnknown* found = object ? object->FindInterface(IdOf<I>()) : nullptr;
    *out = static_cast<I*>(found);
    return *out != nullptr;
}

} // namespace UCOM
