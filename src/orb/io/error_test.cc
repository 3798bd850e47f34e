/*
 * Checks the error numbers, codes and texts against one table written out by hand, then the
 * exceptions built from them. The table test goes from each row to the library, and the
 * unnamed-number test covers the rest of a range around zero, so a missing, extra or shifted entry
 * shows up in one of them. The later tests compare whole messages, location prefix included, and
 * count how often RetryOnInterrupt makes its call. The expected texts are exact, so a change of
 * wording in the library has to be made here too.
 */
#include "orb/io/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace orb {
namespace {

// Must be no real row's number and lie outside the -300 to 300 that UnnamedNumbersMapToUnknown
// walks; -1 would not do, since it stands for end of file.
constexpr int kNone = -1000;

// The ORB code table as the platform knows it; numbers as on Linux for x86-64 and 64-bit ARM.
struct CodeCase {
  const char* name;
  int error;  // kNone: no system error number maps to the code
  std::int32_t code;
  const char* text;
};

// Rows run by code, 1 to 62 and then -1, with each code once. The size comparison in the first
// test relies on that: a repeated code would make the array longer than the map.
constexpr CodeCase kCodeCases[] = {
    {"E2BIG", 7, 1, "Argument list too long"},
    {"EACCES", 13, 2, "Permission denied"},
    {"EADDRINUSE", 98, 3, "Address already in use"},
    {"EADDRNOTAVAIL", 99, 4, "Address not available"},
    {"EAFNOSUPPORT", 97, 5, "Address family not supported"},
    {"EAGAIN", 11, 6, "Resource temporarily unavailable"},
    {"EALREADY", 114, 7, "Connection already in progress"},
    {"EBADF", 9, 8, "Bad file descriptor"},
    {"EBUSY", 16, 9, "Resource busy or locked"},
    {"ECANCELED", 125, 10, "Operation canceled"},
    {"no errno", kNone, 11, "Invalid Unicode character"},
    {"ECONNABORTED", 103, 12, "Software caused connection abort"},
    {"ECONNREFUSED", 111, 13, "Connection refused"},
    {"ECONNRESET", 104, 14, "Connection reset by peer"},
    {"EDESTADDRREQ", 89, 15, "Destination address required"},
    {"EEXIST", 17, 16, "File already exists"},
    {"EFAULT", 14, 17, "Bad address in system call argument"},
    {"EFBIG", 27, 18, "File too large"},
    {"EHOSTUNREACH", 113, 19, "Host is unreachable"},
    {"EINTR", 4, 20, "Interrupted system call"},
    {"EINVAL", 22, 21, "Invalid argument"},
    {"EIO", 5, 22, "I/O error"},
    {"EISCONN", 106, 23, "Socket is already connected"},
    {"EISDIR", 21, 24, "Illegal operation on a directory"},
    {"ELOOP", 40, 25, "Too many symbolic links encountered"},
    {"EMFILE", 24, 26, "Too many open files"},
    {"EMSGSIZE", 90, 27, "Message too long"},
    {"ENAMETOOLONG", 36, 28, "Name too long"},
    {"ENETDOWN", 100, 29, "Network is down"},
    {"ENETUNREACH", 101, 30, "Network is unreachable"},
    {"ENFILE", 23, 31, "File table overflow"},
    {"ENOBUFS", 105, 32, "No buffer space available"},
    {"ENODEV", 19, 33, "No such device"},
    {"ENOENT", 2, 34, "No such file or directory"},
    {"ENOMEM", 12, 35, "Not enough memory"},
    {"ENONET", 64, 36, "Machine is not on the network"},
    {"ENOPROTOOPT", 92, 37, "Protocol not available"},
    {"ENOSPC", 28, 38, "No space left on device"},
    {"ENOSYS", 38, 39, "Function not implemented"},
    {"ENOTCONN", 107, 40, "Socket is not connected"},
    {"ENOTDIR", 20, 41, "Not a directory"},
    {"ENOTEMPTY", 39, 42, "Directory not empty"},
    {"ENOTSOCK", 88, 43, "Socket operation on non-socket"},
    {"EOPNOTSUPP", 95, 44, "Operation not supported on socket"},
    {"EPERM", 1, 45, "Operation not permitted"},
    {"EPIPE", 32, 46, "Broken pipe"},
    {"EPROTO", 71, 47, "Protocol error"},
    {"EPROTONOSUPPORT", 93, 48, "Protocol not supported"},
    {"EPROTOTYPE", 91, 49, "Protocol wrong type for socket"},
    {"ERANGE", 34, 50, "Result too large"},
    {"EROFS", 30, 51, "Read-only file system"},
    {"ESHUTDOWN", 108, 52, "Cannot send after transport endpoint shutdown"},
    {"ESPIPE", 29, 53, "Invalid seek"},
    {"ESRCH", 3, 54, "No such process"},
    {"ETIMEDOUT", 110, 55, "Connection timed out"},
    {"ETXTBSY", 26, 56, "Text file is busy"},
    {"EXDEV", 18, 57, "Cross-device link not permitted"},
    {"end of file", -1, 58, "End of file"},
    {"ENXIO", 6, 59, "No such device or address"},
    {"EMLINK", 31, 60, "Too many links"},
    {"EHOSTDOWN", 112, 61, "Host is down"},
    {"EREMOTEIO", 121, 62, "Remote I/O error"},
    {"every other number", kNone, -1, "Unknown error"},
};

TEST(CodeTableTest, EveryRowMapsErrnoToCodeToText) {
  // Equal sizes, together with every row's code being found below, mean that the library's table
  // holds no code that is missing here.
  EXPECT_EQ(CodeTable().size(), std::size(kCodeCases));
  for (const CodeCase& row : kCodeCases) {
    SCOPED_TRACE(row.name);
    // ASSERT stops the test here, because at() would throw for a missing code.
    ASSERT_EQ(CodeTable().count(row.code), 1u);
    EXPECT_EQ(CodeTable().at(row.code), row.text);
    // Code 11 has a text but no number leading to it, so only its text can be checked. The -1 row
    // is skipped too; the next test covers its mapping.
    if (row.error != kNone) {
      EXPECT_EQ(ErrnoToCode(row.error), row.code);
    }
    // 12345 must not appear in the text: the native number is used only when the code is not in
    // the table.
    EXPECT_EQ(SystemErrorText(row.code, 12345),
              "ORB system error code " + std::to_string(row.code) + ": " + row.text);
  }
}

// The numbers the table does not name, code 11's text included, fall to -1.
TEST(CodeTableTest, UnnamedNumbersMapToUnknown) {
  // Zero has no row but maps to 0, not to -1, so it is added by hand. The loop below also puts
  // kNone in the set, which does no harm as it is out of range.
  std::set<int> named = {0};
  for (const CodeCase& row : kCodeCases) named.insert(row.error);
  for (int error = -300; error <= 300; ++error) {
    if (named.count(error) != 0) continue;
    SCOPED_TRACE(error);
    EXPECT_EQ(ErrnoToCode(error), -1);
  }
  // Success has no text of its own, which is why SystemErrorText(0, 0) gives the "Unknown error,
  // original error code" form.
  EXPECT_EQ(CodeTable().count(0), 0u);
}

TEST(ErrnoToCodeTest, EdgeValues) {
  struct Case {
    const char* name;
    std::int64_t error;
    std::int32_t code;
  };
  // The limits and the last row, 2 to the power 32, guard against narrowing the 64-bit argument:
  // cut to 32 bits, that last value would be 0 and give code 0 instead of -1.
  constexpr Case kCases[] = {
      {"end of file", -1, 58},
      {"zero", 0, 0},
      {"last of the table", 125, 10},
      {"past the table", 126, -1},
      {"ENOEXEC", 8, -1},
      {"below the table", -2, -1},
      {"int64 max", std::numeric_limits<std::int64_t>::max(), -1},
      {"int64 min", std::numeric_limits<std::int64_t>::min(), -1},
      {"int max plus one", std::int64_t{1} << 32, -1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrnoToCode(row.error), row.code);
  }
}

TEST(SystemErrorTextTest, Examples) {
  struct Case {
    std::int32_t code;
    std::int64_t nativeCode;
    const char* text;
  };
  // The code alone picks the form. Code -1 is in the table and so hides its 200, while 0, 63 and
  // -2 are not and show the native number, which must keep its sign and all 64 bits.
  constexpr Case kCases[] = {
      {13, 111, "ORB system error code 13: Connection refused"},
      {0, 0, "Unknown error, original error code: 0"},
      {-1, 200, "ORB system error code -1: Unknown error"},
      {63, -7, "Unknown error, original error code: -7"},
      {-2, std::numeric_limits<std::int64_t>::max(),
       "Unknown error, original error code: 9223372036854775807"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(SystemErrorText(row.code, row.nativeCode), row.text);
  }
}

TEST(ErrnoTextTest, SystemTextThenNumber) {
  // This text comes from the C library, not from the code table, so these expectations hold for
  // its untranslated messages.
  EXPECT_EQ(ErrnoText(32), "Broken pipe [Errno = 32]");
  EXPECT_EQ(ErrnoText(111), "Connection refused [Errno = 111]");
  // glibc words a number it does not know this way.
  EXPECT_EQ(ErrnoText(4321), "Unknown error 4321 [Errno = 4321]");
  EXPECT_EQ(ErrnoText(-5), "Unknown error -5 [Errno = -5]");
}

TEST(ErrorBaseTest, EmptyTextBecomesDefaultAndStays) {
  // The object is const, yet the first what() stores the default in it, which works because the
  // text is mutable. The second call finds the text filled and returns it as it is.
  const SystemError error("", 0, 0);
  const std::exception& base = error;
  EXPECT_STREQ(base.what(), "Generic ORB error");
  EXPECT_STREQ(base.what(), "Generic ORB error");
  EXPECT_EQ(error.DefaultText(), "Generic ORB error");
  // The temporary lives until the end of the full expression, so the pointer from what() is still
  // good during the comparison.
  EXPECT_STREQ(ErrorBase("given").what(), "given");
}

// A subclass's default text is found through the virtual call.
TEST(ErrorBaseTest, WhatAsksTheMostDerivedDefaultText) {
  struct NamedError : ErrorBase {
    NamedError() : ErrorBase("") {}
    std::string DefaultText() const override { return "named"; }
  };
  EXPECT_STREQ(NamedError().what(), "named");
}

TEST(MessageWithoutLocationTest, RemovesOnlyALeadingLocation) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // The cut falls three characters after the first ']'. In "[orb/io/io.h:42]" that bracket is at
  // 15, so the cut is at 18: sizes 16 and 17 end before it, and size 18 leaves an empty rest. In
  // "[a]: b [c]: d" the cut is at 5, and the second bracket is never looked at.
  constexpr Case kCases[] = {
      {"prefix and one word", "[orb/io/io.h:42]: word", "word"},
      {"ends at the bracket", "[orb/io/io.h:42]", ""},
      {"ends inside the separator", "[orb/io/io.h:42]:", ""},
      {"ends right after the separator", "[orb/io/io.h:42]: ", ""},
      {"later brackets kept", "[a]: b [c]: d", "b [c]: d"},
      {"no leading bracket", "plain text [x]: y", "plain text [x]: y"},
      {"bracket never closed", "[orb/io/io.h:42 text", "[orb/io/io.h:42 text"},
      {"empty text gives the default", "", "Generic ORB error"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MessageWithoutLocation(ErrorBase(row.text)), row.expected);
  }
}

TEST(ErrnoErrorTest, BuildsPrefixOperationAndCodeText) {
  // EPIPE is 32, which ErrnoToCode turns into 46; the exception keeps both numbers.
  const SystemError error = ErrnoError("orb/x.h", 17, "Unable to do it", EPIPE);
  EXPECT_STREQ(error.what(),
               "[orb/x.h:17]: Unable to do it. ORB system error code 46: Broken pipe");
  EXPECT_EQ(error.code, 46);
  EXPECT_EQ(error.nativeCode, EPIPE);
  EXPECT_EQ(MessageWithoutLocation(error),
            "Unable to do it. ORB system error code 46: Broken pipe");

  // For a number without a code, the text shows only -1, so nativeCode is the one place where 4321
  // survives.
  const SystemError unknown = ErrnoError("f.h", 1, "op", 4321);
  EXPECT_EQ(unknown.code, -1);
  EXPECT_EQ(unknown.nativeCode, 4321);
  EXPECT_STREQ(unknown.what(), "[f.h:1]: op. ORB system error code -1: Unknown error");
}

TEST(RetryOnInterruptTest, RepeatsOnlyInterruptedCalls) {
  int calls = 0;
  const auto interruptedTwice = [&]() -> long {
    ++calls;
    if (calls <= 2) {
      errno = EINTR;
      return -1;
    }
    return 5;
  };
  // Calls one and two return -1 with EINTR and are repeated; the third returns 5 and ends the
  // loop, hence three calls.
  EXPECT_EQ(RetryOnInterrupt(interruptedTwice), 5);
  EXPECT_EQ(calls, 3);

  calls = 0;
  const auto failing = [&] {
    ++calls;
    errno = EAGAIN;
    return -1;
  };
  // EAGAIN also comes with -1 but is not an interruption, so it must come back after one call,
  // with errno still set for the caller to read.
  EXPECT_EQ(RetryOnInterrupt(failing), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orb
