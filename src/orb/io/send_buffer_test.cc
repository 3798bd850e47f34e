#include "orb/io/send_buffer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "orb/io/testing/as_nobody.h"
#include "orb/io/testing/send_buffer_limit.h"
#include "orb/io/unique_fd.h"

namespace orb {
namespace {

using ::orb::testing::ExitStatusOf;
using ::orb::testing::ForkAsNobody;
using ::orb::testing::SendBufferLimit;
using ::orb::testing::SendBufferOf;
using ::orb::testing::UnforcedSendBuffer;

// The send buffer EnlargeSendBuffer leaves on a new stream socket after asking for `size`, or -1.
int EnlargedSendBuffer(int size) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return -1;
  EnlargeSendBuffer(socket.Get(), size);
  return SendBufferOf(socket.Get());
}

// Below net.core.wmem_max every process gets the size; above it only a process that may force
// the size does, and one that may not (nobody) keeps the most SO_SNDBUF grants, silently.
TEST(EnlargeSendBufferTest, GrantsTheSizeOrTheLimitWithoutTheRightToForce) {
  const int limit = SendBufferLimit();
  if (limit < 2) GTEST_SKIP() << "net.core.wmem_max cannot be read";
  struct Case {
    const char* name;
    int size;
  };
  const Case kCases[] = {
      {"below the limit", limit / 2},
      {"above the limit", limit < (1 << 29) ? 2 * limit : limit},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const int size = EnlargedSendBuffer(row.size);
    EXPECT_TRUE(size == 2 * row.size || size == UnforcedSendBuffer(row.size)) << size;
    if (::geteuid() != 0) continue;
    const int unforced = UnforcedSendBuffer(row.size);
    const pid_t child =
        ForkAsNobody([&] { return EnlargedSendBuffer(row.size) == unforced ? 0 : 1; });
    ASSERT_NE(child, -1);
    EXPECT_EQ(ExitStatusOf(child), 0) << "a send buffer other than " << unforced;
  }
}

}  // namespace
}  // namespace orb
