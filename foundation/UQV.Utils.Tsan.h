#pragma once

// Under the thread sanitizer a hand-over through Qt (a posted call, the pool's
// start) is made visible as what it is, a release by the poster and an acquire by
// the runner: Qt is not built with the sanitizer, so its own locks are invisible to it.
#if defined(__SANITIZE_THREAD__)
#define QV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TSAN 1
#endif
#endif
#ifdef QV_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define QV_HB_RELEASE(p) __tsan_release(static_cast<void *>(p))
#define QV_HB_ACQUIRE(p) __tsan_acquire(static_cast<void *>(p))
#else
#define QV_HB_RELEASE(p) ((void)(p))
#define QV_HB_ACQUIRE(p) ((void)(p))
#endif
