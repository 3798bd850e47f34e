// Texts the host builds from bytes it cannot vouch for (an exception's text, a parse error that
// quotes the bytes it choked on, a component's narrow text) made fit for a message: the
// platform must be able to decode every text it is sent.
#ifndef EXTRUN_VALUES_VALID_UTF8_H_
#define EXTRUN_VALUES_VALID_UTF8_H_

#include <string>
#include <string_view>

namespace values {

// `text` with every invalid or cut-off UTF-8 sequence (encoded surrogates and overlong forms
// included) replaced by U+FFFD; valid text comes back unchanged.
std::string ValidUtf8(std::string_view text);

}  // namespace values

#endif  // EXTRUN_VALUES_VALID_UTF8_H_
