#pragma once

// Which sanitizer the code is built with, for the tests and test mains whose expectations differ
// under one. Each is defined to 1 or left undefined:
//   VX_UNDER_ADDRESS_SANITIZER  AddressSanitizer (the address build, which adds undefined)
//   VX_UNDER_THREAD_SANITIZER   ThreadSanitizer (the thread build)
//   VX_UNDER_A_SANITIZER        either
// GCC says so with __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, Clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VX_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VX_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_UNDER_THREAD_SANITIZER 1
#endif
#endif

#if defined(VX_UNDER_ADDRESS_SANITIZER) || defined(VX_UNDER_THREAD_SANITIZER)
#define VX_UNDER_A_SANITIZER 1
#endif
