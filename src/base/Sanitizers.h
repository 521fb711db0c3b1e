#pragma once
// Whether this build runs under AddressSanitizer: GCC says so with
// __SANITIZE_ADDRESS__, clang with __has_feature(address_sanitizer). The
// sanitizer reserves far more address space than an address-space limit
// (RLIMIT_AS, prlimit --as) grants, so such limits are left out there.

#if defined(__SANITIZE_ADDRESS__)
#define VENNACOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VENNACOR_ASAN 1
#endif
#endif

#ifdef VENNACOR_ASAN
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
