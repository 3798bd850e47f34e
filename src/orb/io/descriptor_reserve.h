// orb::DescriptorReserve: one descriptor kept back for the moment a process has none left.
#ifndef EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_
#define EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_

#include "orb/io/unique_fd.h"

namespace orb {

// Holds one descriptor (on /dev/null) that its owner can give up for a moment when an open
// failed for lack of descriptors (EMFILE, ENFILE), so that one more open succeeds: enough to
// tell a peer why the real work failed. Not shared between threads: one owner uses it.
class DescriptorReserve {
 public:
  // Takes the descriptor; a reserve that could not take one is empty and frees nothing.
  DescriptorReserve();

  bool Held() const { return reserve.Valid(); }

  // Closes the reserved descriptor, runs `use`, then takes a descriptor again; `use` must close
  // what it opened before it returns, or the reserve stays empty. Does not run `use` when the
  // reserve is empty.
  template <typename Use>
  void WhileReleased(Use&& use) {
    if (!Held()) return;
    reserve.Reset();
    const TakeAgain takeAgain{*this};
    use();
  }

 private:
  // Takes a descriptor again when WhileReleased ends, also by an exception.
  struct TakeAgain {
    DescriptorReserve& owner;
    ~TakeAgain() { owner.Take(); }
  };

  void Take() noexcept;

  UniqueFd reserve;
};

}  // namespace orb

#endif  // EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_
