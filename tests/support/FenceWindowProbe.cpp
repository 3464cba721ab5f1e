// SPDX-License-Identifier: GPL-3.0-or-later
// Test support, preloaded (LD_PRELOAD) into a rendering test: makes the
// moment wide in which Mesa's software renderer (llvmpipe) may free a fence
// whose rasteriser thread still holds the fence's mutex, and counts the
// mutexes destroyed while still locked.
//
// A rasteriser thread (named "llvmpipe-N") signals a fence by counting
// itself done, broadcasting and unlocking the fence's mutex; here its
// broadcasts sleep kWidenUs first, so a draw call on the GUI thread that
// frees the fence meanwhile meets a locked mutex. glibc's own
// pthread_mutex_destroy refuses such a mutex (EBUSY), which the driver does
// not look at: it frees the memory and the thread's unlock writes into it.
//
// The test reads the counts through zorvane_fence_probe_counts, found with
// dlsym. Not for sanitized builds (their runtime must be loaded first).

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr useconds_t kWidenUs = 300;

std::atomic<long> broadcastsWidened{0};
std::atomic<long> destroyedLocked{0};

bool OnRasteriserThread() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return std::strncmp(name, "llvmpipe-", 9) == 0;
}

template <typename Function>
Function Next(const char* name, const char* version = nullptr) {
  void* found = version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
  return reinterpret_cast<Function>(found);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int pthread_cond_broadcast(pthread_cond_t* condition) {
  using Broadcast = int (*)(pthread_cond_t*);
  static const Broadcast next = Next<Broadcast>("pthread_cond_broadcast", "GLIBC_2.3.2");
  if (OnRasteriserThread()) {
    broadcastsWidened.fetch_add(1);
    usleep(kWidenUs);
  }
  return next(condition);
}

__attribute__((visibility("default"))) int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  using Destroy = int (*)(pthread_mutex_t*);
  static const Destroy next = Next<Destroy>("pthread_mutex_destroy");
  // A mutex that is still locked has users (glibc counts them).
  if (mutex->__data.__lock != 0 || mutex->__data.__nusers != 0)
    destroyedLocked.fetch_add(1);
  return next(mutex);
}

// Broadcasts of rasteriser threads widened, and mutexes destroyed locked.
__attribute__((visibility("default"))) void zorvane_fence_probe_counts(long* widened,
                                                                       long* destroyed) {
  *widened = broadcastsWidened.load();
  *destroyed = destroyedLocked.load();
}

}  // extern "C"
