#pragma once
// A measure-then-fill pool: callers first measure every text (and object) they will store, then
// allocate once and fill. Texts are copied with their terminators; objects get places aligned
// for their type.
#include <cstddef>

namespace Vorn {

class StringPool {
public:
    StringPool() = default;
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Adds the text's length + 1 (null counts as empty).
    void Measure(const char* text);
    // Rounds the size up to `alignment` (a power of two), then adds `bytes`.
    void Measure(size_t bytes, size_t alignment);
    // Frees the old buffer, allocates the measured size and starts filling at 0. False when the
    // allocation failed (the pool is then empty).
    bool Allocate();
    // Releases the buffer; the measured size stays 0 afterwards.
    void Free();
    // A copy of the text in the pool, or null when it does not fit.
    char* Add(const char* text);
    // A place of `bytes` bytes aligned to `alignment`, or null when it does not fit.
    void* AddBytes(size_t bytes, size_t alignment);

    size_t MeasuredSize() const { return m_size; }
    size_t Used() const { return m_used; }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};

} // namespace Vorn
