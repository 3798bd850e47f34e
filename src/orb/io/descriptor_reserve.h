// orb::DescriptorReserve: one socket kept back for the moment a process has no descriptor left.
#ifndef EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_
#define EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_

#include "orb/io/mutex.h"
#include "orb/io/thread_annotations.h"
#include "orb/io/unique_fd.h"

namespace orb {

// Held while a channel makes its socket (orb::Channel::Connect, the host's only way to one), and
// by the reserve while it closes a descriptor and makes its next one: a slot the reserve frees
// is not taken by another object's connect in between. Other opens (trace files, a library, a
// component's own descriptors) do not take it and may still take such a slot. The descriptor
// table is the process's, so this lock is too.
Mutex& SocketCreation();

// Holds one descriptor, a socket made ahead (a non-blocking AF_UNIX stream socket connected to
// nothing), that its owner can lend out when a socket could not be made for lack of
// descriptors (EMFILE, ENFILE): connected in place of the one that was missing, it is enough to
// tell a peer why the real work failed. Lending frees no descriptor, so no other thread can
// take the slot meanwhile. The socket may be missing afterwards, when none could be made again;
// Refill makes it once a descriptor is free. Safe on any thread.
class DescriptorReserve {
 public:
  // Makes the socket; a reserve that could not make one is empty and lends nothing.
  DescriptorReserve();

  bool Held() const;

  // Makes the socket again when it is missing and a descriptor is free; nothing while it is
  // lent out to WhileReleased.
  void Refill() noexcept;

  // Lends the socket to `use(UniqueFd& socket)`, then holds one again. `use` takes the socket
  // when it connected it, and answers it (shut down, done with) or nothing; a socket left in
  // `socket` must still be connected to nothing and is kept as it is. For a socket taken, a new
  // one is made, in the slot of the one `use` answered when no other descriptor is free. Does
  // not run `use` when the reserve is empty or lent out already.
  template <typename Use>
  void WhileReleased(Use&& use) {
    UniqueFd socket = Lend();
    if (!socket.Valid()) return;
    TakeAgain takeAgain{*this, std::move(socket), {}};
    takeAgain.kept = use(takeAgain.socket);
  }

 private:
  // Ends the loan when WhileReleased ends, also by an exception.
  struct TakeAgain {
    DescriptorReserve& owner;
    UniqueFd socket;
    UniqueFd kept;
    ~TakeAgain() { owner.Return(std::move(socket), std::move(kept)); }
  };

  // The socket, marked lent; invalid when there is none to lend (nothing is marked then).
  UniqueFd Lend();
  void Return(UniqueFd socket, UniqueFd kept) noexcept;
  void Take() noexcept REQUIRES(mutex);

  mutable Mutex mutex;
  UniqueFd reserve GUARDED_BY(mutex);
  bool lent GUARDED_BY(mutex) = false;
};

}  // namespace orb

#endif  // EXTRUN_ORB_IO_DESCRIPTOR_RESERVE_H_
