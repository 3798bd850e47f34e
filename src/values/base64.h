// Base64url text of bytes (RFC 4648, section 5), the form byte strings take as text.
#ifndef EXTRUN_VALUES_BASE64_H_
#define EXTRUN_VALUES_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace values {

// The base64url alphabet ("-" and "_" for 62 and 63), without padding.
std::string Base64Url(const std::uint8_t* data, std::size_t size);

}  // namespace values

#endif  // EXTRUN_VALUES_BASE64_H_
