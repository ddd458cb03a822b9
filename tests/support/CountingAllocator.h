#pragma once
// Counts every heap allocation of the program that includes it: the global operator new is
// replaced by one that bumps gAllocations before taking the block from malloc. Replacement
// allocation functions may be defined only once per program, so exactly one source file of a
// test or benchmark program includes this header.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> gAllocations{0};
}

// All kept out of line: inlined into a caller, a block from malloc released by operator delete
// (or from operator new released by free) reads to the compiler as a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
// The no-throw forms take from malloc too, so every block that reaches the deletes below came
// from malloc.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++gAllocations;
    return std::malloc(size != 0 ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
