#pragma once
// The listener list of the connection manager and of every manager that notifies the game:
// room for 8 listeners inside the object, growing by doubling; removed listeners leave a null
// entry (the array never shrinks), so a notification loop may run while listeners are added or
// removed, and loops may nest. Plus one extra listener, notified after the others.
#include <cstdint>

namespace Vorn {

class ListenerList {
public:
    static constexpr int kInline = 8;

    ListenerList() = default;
    ~ListenerList();
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Nothing when present. Outside a loop the first null entry is reused; during a loop (or with
    // no null entry) the listener is appended.
    void Add(void* listener);
    // The first equal entry becomes null.
    void Remove(void* listener);
    void SetExtra(void* listener) { m_extra = listener; }
    void* Extra() const { return m_extra; }

    int Size() const { return m_size; }
    int Capacity() const { return m_capacity; }
    void* At(int index) const { return index >= 0 && index < m_size ? m_entries[index] : nullptr; }
    int Nesting() const { return m_nesting; }

    // Calls `call(listener, context)` on every non-null entry that existed when the loop began
    // (read again at each step, so one removed meanwhile is skipped), then on the extra listener.
    void Run(void (*call)(void* listener, void* context), void* context);

    // Typed loops: the listener operation and the caller's arguments, passed to every listener.
    template <class L>
    void ForEach(void (L::*op)())
    {
        Run([](void* l, void* c) { (static_cast<L*>(l)->**static_cast<decltype(op)*>(c))(); }, &op);
    }
    template <class L, class P, class A>
    void ForEachWithArg(void (L::*op)(P), A&& a)
    {
        struct C {
            void (L::*op)(P);
            A& a;
        } c{op, a};
        Run([](void* l, void* p) { auto* k = static_cast<C*>(p); (static_cast<L*>(l)->*k->op)(k->a); }, &c);
    }
    template <class L, class P1, class P2, class A1, class A2>
    void ForEachWithTwoArgs(void (L::*op)(P1, P2), A1&& a1, A2&& a2)
    {
        struct C {
            void (L::*op)(P1, P2);
            A1& a1;
            A2& a2;
        } c{op, a1, a2};
        Run([](void* l, void* p) { auto* k = static_cast<C*>(p); (static_cast<L*>(l)->*k->op)(k->a1, k->a2); }, &c);
    }
    template <class L, class P1, class P2, class P3, class A1, class A2, class A3>
    void ForEachWithThreeArgs(void (L::*op)(P1, P2, P3), A1&& a1, A2&& a2, A3&& a3)
    {
        struct C {
            void (L::*op)(P1, P2, P3);
            A1& a1;
            A2& a2;
            A3& a3;
        } c{op, a1, a2, a3};
        Run([](void* l, void* p) {
            auto* k = static_cast<C*>(p);
            (static_cast<L*>(l)->*k->op)(k->a1, k->a2, k->a3);
        },
            &c);
    }
    template <class L, class P1, class P2, class P3, class A1, class A2, class A3>
    void ForEachWithThreeArgsAndFloat(void (L::*op)(P1, P2, P3, float), A1&& a1, A2&& a2, A3&& a3, float f)
    {
        struct C {
            void (L::*op)(P1, P2, P3, float);
            A1& a1;
            A2& a2;
            A3& a3;
            float f;
        } c{op, a1, a2, a3, f};
        Run([](void* l, void* p) {
            auto* k = static_cast<C*>(p);
            (static_cast<L*>(l)->*k->op)(k->a1, k->a2, k->a3, k->f);
        },
            &c);
    }

private:
    bool Grow();

    void* m_inline[kInline] = {};
    void** m_entries = m_inline;
    int m_size = 0;
    int m_capacity = kInline;
    void* m_extra = nullptr;
    int32_t m_nesting = 0;
};

} // namespace Vorn
