// Clang's thread-safety attributes, so that the compiler checks which lock guards what
// (-Wthread-safety). Other compilers see nothing.
#ifndef EXTRUN_ORB_IO_THREAD_ANNOTATIONS_H_
#define EXTRUN_ORB_IO_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define EXTRUN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define EXTRUN_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(x) EXTRUN_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY EXTRUN_THREAD_ANNOTATION(scoped_lockable)
// A member that may be touched only while the given lock is held.
#define GUARDED_BY(x) EXTRUN_THREAD_ANNOTATION(guarded_by(x))
// A pointer member whose target may be touched only while the given lock is held.
#define PT_GUARDED_BY(x) EXTRUN_THREAD_ANNOTATION(pt_guarded_by(x))
// A function that must be called with the given locks held.
#define REQUIRES(...) EXTRUN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that must be called without the given locks held.
#define EXCLUDES(...) EXTRUN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the given locks (this object's when none is named) and keeps them.
#define ACQUIRE(...) EXTRUN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets go of the given locks (this object's when none is named).
#define RELEASE(...) EXTRUN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that takes the given locks only when it answers its first argument.
#define TRY_ACQUIRE(...) EXTRUN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// As ACQUIRE and RELEASE, for a lock held shared (readers).
#define ACQUIRE_SHARED(...) EXTRUN_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) EXTRUN_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// A function that returns a reference to the given lock.
#define RETURN_CAPABILITY(x) EXTRUN_THREAD_ANNOTATION(lock_returned(x))
// A function the analysis does not look into; every use says why.
#define NO_THREAD_SAFETY_ANALYSIS EXTRUN_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // EXTRUN_ORB_IO_THREAD_ANNOTATIONS_H_
