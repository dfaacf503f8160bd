#pragma once

// A malloc of the test's own that counts the allocations made while counting is on. Include it in
// exactly one file of a test program; the address sanitizer has a malloc of its own, so there it is
// not defined (COUNTING_MALLOC stays 0) and the tests that need it skip.

#include <cstddef>

#ifndef __SANITIZE_ADDRESS__
#define COUNTING_MALLOC 1

namespace counting {
inline bool Counting = false;
inline long Allocations = 0;
} // namespace counting

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size) {
    counting::Allocations += counting::Counting;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    counting::Allocations += counting::Counting;
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    counting::Allocations += counting::Counting;
    return __libc_realloc(p, size);
}
}

#else
#define COUNTING_MALLOC 0
#endif
