// orb::Mutex and orb::MutexLock: a mutex whose use the compiler checks (see
// thread_annotations.h). Every lock of the host is one of these.
#ifndef EXTRUN_ORB_IO_MUTEX_H_
#define EXTRUN_ORB_IO_MUTEX_H_

#include <mutex>

#include "orb/io/thread_annotations.h"

namespace orb {

// A std::mutex that clang's analysis knows as a lock: members marked GUARDED_BY(it) may only be
// touched while it is held.
class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds `mutex` from construction to destruction, also when the scope is left by an exception.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace orb

#endif  // EXTRUN_ORB_IO_MUTEX_H_
