#pragma once
// One thread-local slot: a pointer per thread, null until the thread sets it.
#include "host/Tls.h"

namespace zt::core::thread {

class TlsSlot {
public:
    TlsSlot() : m_index(host::TlsAlloc()) {}
    ~TlsSlot()
    {
        if (m_index != -1)
            host::TlsFree(m_index);
    }
    TlsSlot(const TlsSlot&) = delete;
    TlsSlot& operator=(const TlsSlot&) = delete;

    // -1 when no slot could be allocated; reads then give null and writes fail.
    int GetIndex() const { return m_index; }
    void* GetValue() const { return host::TlsGetValue(m_index); }
    bool SetValue(void* value) { return host::TlsSetValue(m_index, value); }

private:
    int m_index;
};

} // namespace zt::core::thread
