/*
 * Backs the test component libraries with a mutex-guarded call log, UTF-8/UTF-16 conversion,
 * helpers that fill, copy, free and print Variant records, and TestObject. The host's calls arrive
 * at TestObject, which in most cases logs them first, then answers from its `methods` and
 * `properties` tables or forwards to a virtual hook. A member's index in its table is the number
 * that the lookups return and the other calls take. Host and memory pointers are stored by
 * Initialize and SetAllocator, so hooks can use them only after those calls. The log is one object
 * per library, read and cleared through the exported C functions at the end.
 */
#include "component_kit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace testcomp {
namespace {

using namespace component;

// Buffers for empty texts and binaries: never from the heap, so that a host releasing a
// zero-count buffer it does not own fails loudly.
char16_t emptyText[1] = {0};
std::uint8_t emptyBytes[1] = {0};

struct CallLog {
  std::mutex lock;
  std::string text;
  // Copy of `text` that TestLog hands out, so that later Log calls, which may reallocate `text`,
  // leave the returned pointer alone.
  std::string snapshot;
};

// Built on first use, so logging works even from another static's constructor; the language makes
// that first construction thread-safe.
CallLog& TheLog() {
  static CallLog log;
  return log;
}

// Best effort: an unset or empty variable, a failed open or a failed write is ignored, so logging
// never changes what a test call answers.
void AppendToFile(const std::string& line) {
  const char* path = std::getenv("EXTRUN_TEST_COMPONENT_LOG");
  if (path == nullptr || *path == 0) return;
  // O_APPEND places each write at the current end of the file, so several threads or processes can
  // share one log.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Line and line end go out in a single write; two writes would let another thread's line slip in
  // between.
  const std::string record = line + "\n";
  ssize_t written = write(fd, record.data(), record.size());
  (void)written;
  close(fd);
}

// Takes the block from the host's manager, or from calloc when there is none. Null means the
// allocation failed, and the callers turn that into false.
void* AllocateBlock(IMemoryManager* memory, std::size_t size) {
  void* block = nullptr;
  if (memory != nullptr) {
    if (!memory->Allocate(&block, size)) return nullptr;
    return block;
  }
  // Two zeroed bytes beyond the requested size leave a char16_t text terminated, although its
  // count does not include the terminator.
  return std::calloc(1, size + 2);
}

// The types whose value lives in `buffer`. ReleaseRecord looks at the pointer for these alone, so
// a number is never taken for an address and freed.
bool IsBufferType(std::uint16_t type) {
  return type == kTypeNarrowText || type == kTypeText || type == kTypeBinary;
}

// Guards the table accesses against numbers from the host: with 8 entries, 0 to 7 pass, while -1
// and 8 do not.
bool InRange(long index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

void Log(const std::string& line) {
  CallLog& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.text += line;
  log.text += '\n';
  // Still under the lock, so lines that come through Log stand in the file in the same order as in
  // memory.
  AppendToFile(line);
}

void LogToFile(const std::string& line) { AppendToFile(line); }

// Counts UTF-16 units, not characters; a null text counts as length 0.
std::size_t Length(const char16_t* text) {
  std::size_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

// Exact, case-sensitive comparison. Null and empty texts are equal, and the n == 0 test keeps
// memcmp away from null pointers.
bool Same(const char16_t* a, const char16_t* b) {
  const std::size_t n = Length(a);
  return n == Length(b) && (n == 0 || std::memcmp(a, b, n * sizeof(char16_t)) == 0);
}

std::string Utf8(const char16_t* text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = text[i];
    // The i + 1 < count test comes before the read of the next unit, so a high surrogate at the
    // very end is treated as a lone one.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as
      // F0 9F 98 80. The extra ++i skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += '?';
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8(const char16_t* text) {
  return text == nullptr ? std::string("(null)") : Utf8(text, Length(text));
}

std::string Utf8(const std::u16string& text) { return Utf8(text.data(), text.size()); }

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t c = lead;
    // The lead byte's high bits tell how many bytes follow, and the mask keeps its payload: C3
    // announces one more byte and contributes 3, so C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      c = lead & 0x07;
    } else if (lead >= 0x80) {
      // A stray continuation byte or an impossible lead costs one byte and one U+FFFD, then
      // decoding resumes at the next byte.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text yields one U+FFFD and ends the loop, since its
    // remaining bytes cannot be read.
    if (i + extra >= text.size()) {
      out += u'\uFFFD';
      break;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += extra + 1;
    if (c >= 0x10000) {
      // Beyond the BMP the value is split in two: 0x1F600 less 0x10000 is 0xF600, whose upper bits
      // give D83D and lower ten bits DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Overwrites without freeing. The setters below start with it, so a record that owns a buffer has
// to go through ReleaseRecord first or the buffer leaks.
void Zero(Variant& record) { std::memset(&record, 0, sizeof(record)); }

void SetInt(Variant& record, std::int32_t value) {
  Zero(record);
  record.type = kTypeInt32;
  record.int32Value = value;
}

void SetBool(Variant& record, bool value) {
  Zero(record);
  record.type = kTypeBool;
  record.boolValue = value ? 1 : 0;
}

void SetDouble(Variant& record, double value) {
  Zero(record);
  record.type = kTypeDouble;
  record.doubleValue = value;
}

bool SetText(IMemoryManager* memory, Variant& record, const std::u16string& text) {
  Zero(record);
  record.type = kTypeText;
  if (text.empty()) {
    record.buffer.text = emptyText;
    return true;
  }
  void* block = AllocateBlock(memory, text.size() * sizeof(char16_t));
  // On failure the record stays a text with a null pointer and count 0, which ReleaseRecord and
  // Describe both accept.
  if (block == nullptr) return false;
  std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
  record.buffer.text = static_cast<char16_t*>(block);
  record.buffer.count = static_cast<std::uint32_t>(text.size());
  return true;
}

bool SetBinary(IMemoryManager* memory, Variant& record, const std::uint8_t* bytes,
               std::size_t count) {
  Zero(record);
  record.type = kTypeBinary;
  // `bytes` is not touched for a zero count, so it may be null then.
  if (count == 0) {
    record.buffer.bytes = emptyBytes;
    return true;
  }
  void* block = AllocateBlock(memory, count);
  if (block == nullptr) return false;
  std::memcpy(block, bytes, count);
  record.buffer.bytes = static_cast<std::uint8_t*>(block);
  record.buffer.count = static_cast<std::uint32_t>(count);
  return true;
}

// `to` is overwritten, not released, and must be a different record from `from`: the narrow case
// zeroes `to` before it reads the source text.
bool CopyRecord(IMemoryManager* memory, const Variant& from, Variant& to) {
  switch (from.type) {
    case kTypeText:
      return SetText(memory, to,
                     from.buffer.text == nullptr
                         ? std::u16string()
                         : std::u16string(from.buffer.text, from.buffer.count));
    case kTypeBinary:
      return SetBinary(memory, to, from.buffer.bytes,
                       from.buffer.bytes == nullptr ? 0 : from.buffer.count);
    case kTypeNarrowText: {
      // The length comes from the terminator, not from the source's count: "abc" with count 99 is
      // copied with count 4, the terminator included.
      const std::size_t n =
          from.buffer.narrowText == nullptr ? 0 : std::strlen(from.buffer.narrowText);
      Zero(to);
      to.type = kTypeNarrowText;
      void* block = AllocateBlock(memory, n + 1);
      if (block == nullptr) return false;
      if (n != 0) std::memcpy(block, from.buffer.narrowText, n);
      to.buffer.narrowText = static_cast<char*>(block);
      to.buffer.count = static_cast<std::uint32_t>(n + 1);
      return true;
    }
    // The other types are copied bit by bit, which for a reference copies only the reference
    // itself.
    default:
      to = from;
      return true;
  }
}

// Frees with std::free whichever allocator made the buffer, so buffers must be compatible with
// malloc. The two static empty buffers are skipped, and because the record is zeroed, a second
// call does nothing.
void ReleaseRecord(Variant& record) {
  if (IsBufferType(record.type) && record.buffer.pointer != nullptr &&
      record.buffer.pointer != emptyText && record.buffer.pointer != emptyBytes) {
    std::free(record.buffer.pointer);
  }
  Zero(record);
}

std::string Describe(const Variant& record) {
  char scratch[64];
  switch (record.type) {
    case kTypeEmpty:
      return "empty";
    case kTypeNull:
      return "null";
    case kTypeInt32:
    case kTypeInt32Alt:
      return "int:" + std::to_string(record.int32Value);
    case kTypeUInt32:
    case kTypeUInt32Alt:
      return "uint:" + std::to_string(record.uint32Value);
    case kTypeDouble:
    case kTypeDoubleAlt:
      std::snprintf(scratch, sizeof(scratch), "double:%g", record.doubleValue);
      return scratch;
    case kTypeDate: {
      // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
      // 2024-01.
      const std::tm& t = record.dateValue;
      // Widened first: a date the host made of any year and month does not overflow here.
      std::snprintf(scratch, sizeof(scratch), "date:%04lld-%02lld-%02d %02d:%02d:%02d",
                    static_cast<long long>(t.tm_year) + 1900, static_cast<long long>(t.tm_mon) + 1,
                    t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      return scratch;
    }
    case kTypeNarrowText:
      // Read no further than its count: a hostile component's text may lack its zero.
      return std::string("narrow:") +
             (record.buffer.narrowText == nullptr
                  ? std::string()
                  : std::string(record.buffer.narrowText,
                                ::strnlen(record.buffer.narrowText, record.buffer.count)));
    case kTypeBool:
      // Any non-zero byte counts as true, not just 1.
      return record.boolValue != 0 ? "bool:true" : "bool:false";
    case kTypeText:
      return "text:" + (record.buffer.text == nullptr
                            ? std::string()
                            : Utf8(record.buffer.text, record.buffer.count));
    case kTypeBinary:
      return "binary:" + std::to_string(record.buffer.count);
    case kTypeReference:
      return "reference";
    default:
      // Unknown types show their number, so an unexpected record can still be recognised in the
      // log.
      return "type:" + std::to_string(record.type);
  }
}

std::string DescribeAll(const Variant* records, long count) {
  std::string out;
  for (long i = 0; i < count; ++i) {
    if (i != 0) out += '|';
    out += Describe(records[i]);
  }
  return out;
}

long LongArg(const Variant& record) {
  switch (record.type) {
    case kTypeInt32:
    case kTypeInt32Alt:
      return record.int32Value;
    case kTypeUInt32:
    case kTypeUInt32Alt:
      return static_cast<long>(record.uint32Value);
    case kTypeDouble:
    case kTypeDoubleAlt:
      // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<long>(record.doubleValue);
    case kTypeBool:
      return record.boolValue != 0 ? 1 : 0;
    case kTypeText:
      return record.buffer.text == nullptr
                 ? 0
                 : std::strtol(Utf8(record.buffer.text, record.buffer.count).c_str(), nullptr, 10);
    default:
      return 0;
  }
}

// A text record with a null pointer yields an empty text, so null always means "not a text". The
// result points into the record's buffer and lasts no longer than it.
const char16_t* TextArg(const Variant& record) {
  if (record.type != kTypeText) return nullptr;
  return record.buffer.text == nullptr ? emptyText : record.buffer.text;
}

// For a null `created`, `*object` is left as it was. Otherwise the caller holds the object until
// it passes it to DestroyHandedOutObject.
long HandOutObject(const char16_t* className, TestObject* created, IComponentCore** object) {
  Log("GetClassObject " + Utf8(className));
  if (created == nullptr) return 0;
  *object = static_cast<IComponentCore*>(created);
  return 1;
}

long DestroyHandedOutObject(IComponentCore** object) {
  // Logged before the delete, so that lines written by the object's destructor follow this one.
  Log("DestroyObject");
  delete *object;
  *object = nullptr;
  return 0;
}

TestObject::~TestObject() = default;

bool TestObject::Initialize(IAddInDefBase* newHost) {
  Log("Initialize");
  // An unchecked downcast: the host must really pass an IAddInDefBaseEx. It is stored before the
  // hook runs, so OnInitialize can already call Host().
  host = static_cast<IAddInDefBaseEx*>(newHost);
  OnInitialize();
  // Read after the hook, which may therefore still change the answer; the hook runs even when the
  // answer is false.
  return initializeAnswer;
}

bool TestObject::SetAllocator(IMemoryManager* newMemory) {
  Log("SetAllocator");
  // Stored even when the answer is false; the object does not own the manager.
  memory = newMemory;
  return setAllocatorAnswer;
}

void TestObject::Shutdown() {
  Log("Shutdown");
  OnShutdown();
}

bool TestObject::QueryExtensionName(char16_t** name) {
  Log("QueryExtensionName");
  // Without a preceding SetAllocator there is nothing to allocate the name from, so the answer is
  // false.
  if (!extensionNameAnswer || memory == nullptr || name == nullptr) return false;
  void* block = nullptr;
  if (!memory->Allocate(&block, extensionName.size() * sizeof(char16_t))) return false;
  if (!extensionName.empty()) {
    std::memcpy(block, extensionName.data(), extensionName.size() * sizeof(char16_t));
  }
  *name = static_cast<char16_t*>(block);
  return true;
}

// The first match in table order wins, under either alias. Empty table names are skipped, so a
// member without an alias 1 cannot be found by an empty or null name.
long TestObject::LookupProperty(const char16_t* name) {
  Log("LookupProperty " + Utf8(name));
  for (std::size_t i = 0; i < properties.size(); ++i) {
    for (const std::u16string& candidate : properties[i].names) {
      if (!candidate.empty() && Same(candidate.c_str(), name)) return static_cast<long>(i);
    }
  }
  return -1;
}

// The pointer leads into the table's own string, so it holds only while `properties` is left
// unchanged. Not logged, as the host may ask for every name.
const char16_t* TestObject::QueryPropertyName(long number, long alias) {
  if (!InRange(number, properties.size()) || alias < 0 || alias > 1) return nullptr;
  return properties[number].names[alias].c_str();
}

// The number goes to the hook unchecked, so an override of Read or Write has to reject numbers it
// does not know.
bool TestObject::ReadProperty(long number, Variant* out) {
  Log("ReadProperty " + std::to_string(number));
  return Read(number, out);
}

bool TestObject::WriteProperty(long number, Variant* in) {
  // Describes `*in` before the hook sees it, so `in` must not be null.
  Log("WriteProperty " + std::to_string(number) + " " + Describe(*in));
  return Write(number, in);
}

bool TestObject::CanReadProperty(long number) {
  Log("CanReadProperty " + std::to_string(number));
  return InRange(number, properties.size()) && properties[number].readable;
}

bool TestObject::CanWriteProperty(long number) {
  Log("CanWriteProperty " + std::to_string(number));
  return InRange(number, properties.size()) && properties[number].writable;
}

long TestObject::LookupMethod(const char16_t* name) {
  Log("LookupMethod " + Utf8(name));
  for (std::size_t i = 0; i < methods.size(); ++i) {
    for (const std::u16string& candidate : methods[i].names) {
      if (!candidate.empty() && Same(candidate.c_str(), name)) return static_cast<long>(i);
    }
  }
  return -1;
}

const char16_t* TestObject::QueryMethodName(long number, long alias) {
  if (!InRange(number, methods.size()) || alias < 0 || alias > 1) return nullptr;
  return methods[number].names[alias].c_str();
}

// Hands out the table's value as it is, negative ones included, which lets a test class answer -1.
long TestObject::CountParams(long method) {
  return InRange(method, methods.size()) ? methods[method].params : 0;
}

bool TestObject::QueryParamDefault(long method, long position, Variant* out) {
  Log("QueryParamDefault " + std::to_string(method) + " " + std::to_string(position));
  return Default(method, position, out);
}

bool TestObject::ReturnsValue(long method) {
  return InRange(method, methods.size()) && methods[method].returnsValue;
}

bool TestObject::InvokeProcedure(long method, Variant* params, long count) {
  // Logged before Call, because a method may change its parameters in place and the log should
  // show what the host passed.
  Log("InvokeProcedure " + std::to_string(method) + " " + std::to_string(count) + " " +
      (params == nullptr ? std::string("null") : "[" + DescribeAll(params, count) + "]"));
  // The null result is how Call can tell a procedure from a function.
  return Call(method, nullptr, params, count);
}

bool TestObject::InvokeFunction(long method, Variant* result, Variant* params, long count) {
  Log("InvokeFunction " + std::to_string(method) + " " + std::to_string(count) + " " +
      (params == nullptr ? std::string("null") : "[" + DescribeAll(params, count) + "]"));
  return Call(method, result, params, count);
}

void TestObject::ApplyLocale(const char16_t* locale) {
  Log("ApplyLocale " + Utf8(locale));
  // Takes a copy, so the host's text need not outlive the call. A null text is stored as empty,
  // though the log line shows "(null)".
  appliedLocale.assign(locale == nullptr ? u"" : locale);
}

void TestObject::ApplyLanguageCode(const char16_t* code) {
  Log("ApplyLanguageCode " + Utf8(code));
  appliedLanguage.assign(code == nullptr ? u"" : code);
}

// The default hooks refuse everything: a class that lists members in its tables but overrides no
// hook answers false when they are used.
bool TestObject::Call(long, Variant*, Variant*, long) { return false; }
bool TestObject::Default(long, long, Variant*) { return false; }
bool TestObject::Read(long, Variant*) { return false; }
bool TestObject::Write(long, Variant*) { return false; }

}  // namespace testcomp

// The log of this library's calls, one line each; valid until the next call of TestLog or
// TestLogClear.
TESTCOMP_EXPORT const char* TestLog() {
  testcomp::CallLog& log = testcomp::TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.snapshot = log.text;
  return log.snapshot.c_str();
}

TESTCOMP_EXPORT void TestLogClear() {
  testcomp::CallLog& log = testcomp::TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.text.clear();
}
