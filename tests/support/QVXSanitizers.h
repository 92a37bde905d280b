#pragma once

// Which sanitizer the test executable is built with. gcc names it with __SANITIZE_THREAD__ and
// __SANITIZE_ADDRESS__; clang 14 defines neither and answers __has_feature instead.

#if defined(__SANITIZE_THREAD__)
 #define QVX_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define QVX_THREAD_SANITIZER 1
 #endif
#endif
#ifndef QVX_THREAD_SANITIZER
 #define QVX_THREAD_SANITIZER 0
#endif

#if defined(__SANITIZE_ADDRESS__)
 #define QVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QVX_ADDRESS_SANITIZER 1
 #endif
#endif
#ifndef QVX_ADDRESS_SANITIZER
 #define QVX_ADDRESS_SANITIZER 0
#endif
