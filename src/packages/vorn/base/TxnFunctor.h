#pragma once
// A completion callback of a transaction, copied by value: either bound (an object and a member
// function, called through a small invoker) or plain (a function). A user-data completion is
// called with (reply, user data, 0); a payload completion with (reply, payload bytes, length).
#include <cstdint>

namespace Vorn {

class FieldPacket;

class TxnFunctor {
public:
    using Plain = void (*)(FieldPacket* reply, void* data, int length);
    using Invoker = void (*)(void* object, FieldPacket* reply, void* data, int length);

    TxnFunctor() = default;
    explicit TxnFunctor(Plain plain) : m_plain(plain) {}
    TxnFunctor(Invoker invoker, void* object) : m_invoker(invoker), m_object(object) {}

    // A functor calling object->*Method(reply, data, length).
    template <class T, void (T::*Method)(FieldPacket*, void*, int)>
    static TxnFunctor Bind(T* object)
    {
        return TxnFunctor([](void* o, FieldPacket* r, void* d, int n) { (static_cast<T*>(o)->*Method)(r, d, n); },
                          object);
    }

    bool IsValid() const { return m_invoker != nullptr || m_plain != nullptr; }
    void* Object() const { return m_object; }
    void Invoke(FieldPacket* reply, void* data, int length) const
    {
        if (m_invoker != nullptr)
            m_invoker(m_object, reply, data, length);
        else if (m_plain != nullptr)
            m_plain(reply, data, length);
    }

private:
    Invoker m_invoker = nullptr;
    void* m_object = nullptr;
    Plain m_plain = nullptr;
};

namespace Functor {
// Calls the functor with (reply, argument): 1 when it ran, 0 for an empty functor.
inline int32_t Invoke(const TxnFunctor& functor, FieldPacket* reply, void* argument)
{
    if (!functor.IsValid())
        return 0;
    functor.Invoke(reply, argument, 0);
    return 1;
}
} // namespace Functor

} // namespace Vorn
