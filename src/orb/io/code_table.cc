/*
 * Translates system error numbers into the codes and texts of the ORB. One table of rows feeds
 * both directions of use: at compile time it becomes an array from error number to code, and at
 * first use a map from code to text. A caller typically turns a number into a code with
 * ErrnoToCode and hands both to SystemErrorText for the message. A new row therefore reaches both
 * lookups without further changes.
 */
#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

#include "orb/io/error.h"

namespace orb {
namespace {

// A row of the ORB code table; `error` is the system error number mapped to `code`, or
// kNoErrno when none is.
struct CodeRow {
  std::int32_t code;
  const char* text;
  int error;
};

// Lies below kLowestErrno, so it cannot be mistaken for kEndOfFile or a real error number.
constexpr int kNoErrno = -2;
constexpr int kEndOfFile = -1;

// Codes and error numbers must each be unique: the map would keep the first text of a repeated
// code, the array the last code of a repeated number.
constexpr CodeRow kCodeRows[] = {
    {1, "Argument list too long", E2BIG},
    {2, "Permission denied", EACCES},
    {3, "Address already in use", EADDRINUSE},
    {4, "Address not available", EADDRNOTAVAIL},
    {5, "Address family not supported", EAFNOSUPPORT},
    {6, "Resource temporarily unavailable", EAGAIN},
    {7, "Connection already in progress", EALREADY},
    {8, "Bad file descriptor", EBADF},
    {9, "Resource busy or locked", EBUSY},
    {10, "Operation canceled", ECANCELED},
    {11, "Invalid Unicode character", kNoErrno},
    {12, "Software caused connection abort", ECONNABORTED},
    {13, "Connection refused", ECONNREFUSED},
    {14, "Connection reset by peer", ECONNRESET},
    {15, "Destination address required", EDESTADDRREQ},
    {16, "File already exists", EEXIST},
    {17, "Bad address in system call argument", EFAULT},
    {18, "File too large", EFBIG},
    {19, "Host is unreachable", EHOSTUNREACH},
    {20, "Interrupted system call", EINTR},
    {21, "Invalid argument", EINVAL},
    {22, "I/O error", EIO},
    {23, "Socket is already connected", EISCONN},
    {24, "Illegal operation on a directory", EISDIR},
    {25, "Too many symbolic links encountered", ELOOP},
    {26, "Too many open files", EMFILE},
    {27, "Message too long", EMSGSIZE},
    {28, "Name too long", ENAMETOOLONG},
    {29, "Network is down", ENETDOWN},
    {30, "Network is unreachable", ENETUNREACH},
    {31, "File table overflow", ENFILE},
    {32, "No buffer space available", ENOBUFS},
    {33, "No such device", ENODEV},
    {34, "No such file or directory", ENOENT},
    {35, "Not enough memory", ENOMEM},
    {36, "Machine is not on the network", ENONET},
    {37, "Protocol not available", ENOPROTOOPT},
    {38, "No space left on device", ENOSPC},
    {39, "Function not implemented", ENOSYS},
    {40, "Socket is not connected", ENOTCONN},
    {41, "Not a directory", ENOTDIR},
    {42, "Directory not empty", ENOTEMPTY},
    {43, "Socket operation on non-socket", ENOTSOCK},
    {44, "Operation not supported on socket", EOPNOTSUPP},
    {45, "Operation not permitted", EPERM},
    {46, "Broken pipe", EPIPE},
    {47, "Protocol error", EPROTO},
    {48, "Protocol not supported", EPROTONOSUPPORT},
    {49, "Protocol wrong type for socket", EPROTOTYPE},
    {50, "Result too large", ERANGE},
    {51, "Read-only file system", EROFS},
    {52, "Cannot send after transport endpoint shutdown", ESHUTDOWN},
    {53, "Invalid seek", ESPIPE},
    {54, "No such process", ESRCH},
    {55, "Connection timed out", ETIMEDOUT},
    {56, "Text file is busy", ETXTBSY},
    {57, "Cross-device link not permitted", EXDEV},
    {58, "End of file", kEndOfFile},
    {59, "No such device or address", ENXIO},
    {60, "Too many links", EMLINK},
    {61, "Host is down", EHOSTDOWN},
    {62, "Remote I/O error", EREMOTEIO},
    {-1, "Unknown error", kNoErrno},
};

// The system error numbers -1 to 125, indexed by the number plus 1.
constexpr int kLowestErrno = -1;
// A row with a higher error number needs this raised, and the size asserted below with it.
constexpr int kHighestErrno = 125;

// Runs during compilation, where an index outside the array is an error, so a row beyond the range
// stops the build. ENOENT, 2 on Linux, lands at index 3 with code 34.
constexpr std::array<std::int32_t, kHighestErrno - kLowestErrno + 1> BuildErrnoCodes() {
  std::array<std::int32_t, kHighestErrno - kLowestErrno + 1> codes{};
  // Numbers that no row names keep -1, the code of "Unknown error".
  for (std::int32_t& code : codes) code = -1;
  // No error gives code 0, which has no row of its own.
  codes[0 - kLowestErrno] = 0;
  for (const CodeRow& row : kCodeRows) {
    // Without this test kNoErrno would give index -2 + 1 = -1.
    if (row.error != kNoErrno) codes[row.error - kLowestErrno] = row.code;
  }
  return codes;
}

constexpr auto kErrnoCodes = BuildErrnoCodes();
// 125 - (-1) + 1 = 127 entries.
static_assert(kErrnoCodes.size() == 127);

}  // namespace

std::int32_t ErrnoToCode(std::int64_t error) {
  // The range is checked on the full 64 bits, before indexing, so a huge or very negative number
  // gives -1 too.
  if (error < kLowestErrno || error > kHighestErrno) return -1;
  return kErrnoCodes[error - kLowestErrno];
}

// Never destroyed: a channel of an object thread may fail while exit runs the destructors of
// statics.
const std::map<std::int32_t, std::string>& CodeTable() {
  // The lambda runs once, at the first call, and the language makes other threads wait for it. The
  // static is only a reference to a map on the heap, so exit has nothing to destroy.
  static const std::map<std::int32_t, std::string>& table = *[] {
    auto* built = new std::map<std::int32_t, std::string>;
    for (const CodeRow& row : kCodeRows) built->emplace(row.code, row.text);
    return built;
  }();
  return table;
}

// `nativeCode` appears in the text only when `code` has no row. Code -1 has one and gives "ORB
// system error code -1: Unknown error"; code 0 or 63 falls to the first return.
std::string SystemErrorText(std::int32_t code, std::int64_t nativeCode) {
  const auto& table = CodeTable();
  const auto row = table.find(code);
  if (row == table.end()) {
    return "Unknown error, original error code: " + std::to_string(nativeCode);
  }
  return "ORB system error code " + std::to_string(code) + ": " + row->second;
}

}  // namespace orb
