#pragma once

// Which sanitizer this build carries: gcc says so with __SANITIZE_*__, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
 #define TESSIVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TESSIVANE_ADDRESS_SANITIZER 1
 #endif
#endif

#if defined(__SANITIZE_THREAD__)
 #define TESSIVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TESSIVANE_THREAD_SANITIZER 1
 #endif
#endif
