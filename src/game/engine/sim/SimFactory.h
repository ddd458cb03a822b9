#pragma once
// UCOM::Factory<Param, Product>: products created by the name key of their class. Each class adds
// a Prototype (normally a static object, before main runs); the list is walked from the newest
// registration, and the first whose key matches creates the product.
#include "game/core/UCrc32.h"

#include <cstdint>

namespace Sim {

// The parameter that activity and entity factories create with: the class key the creator asked
// for (0 when the simulation system creates the game state) and the creator's data.
struct Param {
    uint32_t typeKey = 0;
    uint32_t reserved = 0;
    const void* data = nullptr;
    const void* extra = nullptr;
};

} // namespace Sim

namespace UCOM {

template <class ParamT, class Product>
class Factory {
public:
    using Create = Product* (*)(ParamT param);

    class Prototype {
    public:
        Prototype(const char* className, Create create)
            : key(UCrc32::HashString(className)), name(className), create(create), next(sHead)
        {
            sHead = this;
        }
        ~Prototype()
        {
            for (Prototype** link = &sHead; *link != nullptr; link = &(*link)->next) {
                if (*link == this) {
                    *link = next;
                    return;
                }
            }
        }
        Prototype(const Prototype&) = delete;
        Prototype& operator=(const Prototype&) = delete;

        uint32_t key;
        const char* name; // the class name as given (a literal: kept, not copied), for reports
        Create create;
        Prototype* next;
    };

    static Prototype* Head() { return sHead; }
    // The empty key (0, the key of a null or empty name) never names a class.
    static Prototype* Find(uint32_t key)
    {
        if (key == 0)
            return nullptr;
        for (Prototype* p = sHead; p != nullptr; p = p->next)
            if (p->key == key)
                return p;
        return nullptr;
    }
    // The product of the first registration of `key`; null when none or its create fails.
    static Product* CreateInstance(uint32_t key, ParamT param)
    {
        Prototype* p = Find(key);
        return p != nullptr && p->create != nullptr ? p->create(param) : nullptr;
    }

private:
    static inline Prototype* sHead = nullptr;
};

} // namespace UCOM
