// orb::DescriptorReserve: one descriptor kept back for the moment a process has none left.
#ifndef EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_
#define EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_

#include "orb/io/mutex.h"
#include "orb/io/thread_annotations.h"
#include "orb/io/unique_fd.h"

namespace orb {

// Holds one descriptor (on /dev/null) that its owner can give up for a moment when an open
// failed for lack of descriptors (EMFILE, ENFILE), so that one more open succeeds: enough to
// tell a peer why the real work failed. The descriptor may be missing afterwards, when another
// thread took the one given back first; Refill takes it again once one is free. Safe on any
// thread.
class DescriptorReserve {
 public:
  // Takes the descriptor; a reserve that could not take one is empty and frees nothing.
  DescriptorReserve();

  bool Held() const;

  // Takes the descriptor again when it is missing and one is free; nothing while it is lent
  // out to WhileReleased, so that the one just freed for `use` stays free.
  void Refill() noexcept;

  // Closes the reserved descriptor, runs `use`, then holds a descriptor again: the one `use`
  // answers (one it opened and is done with: its slot never falls free for another thread to
  // take), or a new one when it answers none. `use` must close whatever else it opened, or the
  // reserve stays empty until a Refill finds one free. Does not run `use` when the reserve is
  // empty or lent out already.
  template <typename Use>
  void WhileReleased(Use&& use) {
    if (!Lend()) return;
    TakeAgain takeAgain{*this, {}};
    takeAgain.kept = use();
  }

 private:
  // Ends the loan when WhileReleased ends, also by an exception.
  struct TakeAgain {
    DescriptorReserve& owner;
    UniqueFd kept;
    ~TakeAgain() { owner.Return(std::move(kept)); }
  };

  // Closes the descriptor and marks it lent; false when there is none to lend.
  bool Lend();
  void Return(UniqueFd kept) noexcept;
  void Take() noexcept REQUIRES(mutex);

  mutable Mutex mutex;
  UniqueFd reserve GUARDED_BY(mutex);
  bool lent GUARDED_BY(mutex) = false;
};

}  // namespace orb

#endif  // EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_
