#pragma once
// UTL::ListableSet<T, Capacity, Enum, Lists, Grows>: a fixed number of global lists of T pointers,
// each holding its entries in the order they were added. Objects add themselves to the lists they
// belong to when they are made and remove themselves when they go away. A list holds Capacity
// entries in place; a set made to grow (the vehicle lists) takes more entries than that in a
// larger block, the others refuse them.
#include <cstdint>
#include <cstring>

namespace UTL {

template <class T, int Capacity, class ListEnum, int Lists, bool Grows = false>
class ListableSet {
public:
    // Appends `item` to list `list`. False for a bad list, a null item, a full list that does not
    // grow, or an item already in that list.
    static bool Add(int list, T* item)
    {
        if (list < 0 || list >= Lists || item == nullptr || Contains(list, item))
            return false;
        Storage& s = sLists[list];
        if (s.count >= s.capacity) {
            if (!Grows)
                return false;
            // The larger block is kept for the program's life (the lists are globals that objects
            // may still leave during the program's exit).
            const int capacity = s.capacity * 2;
            T** items = new T*[size_t(capacity)]();
            std::memcpy(items, s.items, sizeof(T*) * size_t(s.count));
            if (s.items != s.inPlace)
                delete[] s.items;
            s.items = items;
            s.capacity = capacity;
        }
        s.items[s.count++] = item;
        return true;
    }
    // Removes `item` from list `list`, keeping the order of the others.
    static bool Remove(int list, T* item)
    {
        if (list < 0 || list >= Lists)
            return false;
        Storage& s = sLists[list];
        for (int i = 0; i < s.count; ++i) {
            if (s.items[i] == item) {
                for (int j = i + 1; j < s.count; ++j)
                    s.items[j - 1] = s.items[j];
                s.items[--s.count] = nullptr;
                return true;
            }
        }
        return false;
    }
    // Removes `item` from every list.
    static void RemoveEverywhere(T* item)
    {
        for (int l = 0; l < Lists; ++l)
            Remove(l, item);
    }
    static bool Contains(int list, const T* item)
    {
        if (list < 0 || list >= Lists)
            return false;
        for (int i = 0; i < sLists[list].count; ++i)
            if (sLists[list].items[i] == item)
                return true;
        return false;
    }
    static int Count(int list) { return (list < 0 || list >= Lists) ? 0 : sLists[list].count; }
    // Entry `index` of list `list`, or null.
    static T* At(int list, int index)
    {
        if (list < 0 || list >= Lists || index < 0 || index >= sLists[list].count)
            return nullptr;
        return sLists[list].items[index];
    }
    // The first entry of list `list`, or null when the list is empty.
    static T* First(int list) { return At(list, 0); }
    // Empties every list (tests and shutdown).
    static void Clear()
    {
        for (int l = 0; l < Lists; ++l) {
            Storage& s = sLists[l];
            for (int i = 0; i < s.count; ++i)
                s.items[i] = nullptr;
            s.count = 0;
        }
    }

private:
    struct Storage {
        T* inPlace[Capacity] = {};
        T** items = inPlace;
        int count = 0;
        int capacity = Capacity;
    };
    static inline Storage sLists[Lists] = {};
};

} // namespace UTL
