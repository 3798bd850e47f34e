// The small test libraries: one class, "Basic", and a set of exports that each library changes
// with a compile definition (see CMakeLists.txt and variant_component.h).
#include "variant_component.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "component_kit.h"

namespace testcomp {
namespace {

using namespace component;
using namespace basic_class;

// Builds a small component class and the C exports through which a host creates and destroys its
// objects; compile definitions decide which exports exist and how some of them answer. The
// constructor fills the tables inherited from TestObject, and the Call, Read and Write overrides
// then serve requests by number. An object leaves as an IComponentCore pointer and is deleted by
// DestroyObject, or stays in a static list in the build without that export. One build also writes
// a line to a file when it is loaded and when it is unloaded.
class BasicObject : public TestObject {
 public:
  BasicObject() {
    extensionName = u"Basic";
    version = kVersion;
#ifdef TESTCOMP_INITIALIZE_FALSE
    initializeAnswer = false;
#endif
#ifdef TESTCOMP_SET_ALLOCATOR_FALSE
    setAllocatorAnswer = false;
#endif
    methods = {{{u"Echo", u"Echo"}, 1, true}};
    // The order matches kValue 0, kLocale 1 and kLanguageCode 2, the numbers that Read and Write
    // test for, so a new entry belongs at the end.
    properties = {
        {{u"Value", u"Wert"}, true, true},
        {{u"Locale", u"Gebietsschema"}, true, false},
        {{u"LanguageCode", u"Sprachcode"}, true, false},
    };
#ifdef TESTCOMP_COUNTS_RETURNS_VALUE
    // Added last, it takes position 3, which is kQuestions, and leaves the other numbers as they
    // are.
    properties.push_back({{u"Questions", u"Fragen"}, true, false});
#endif
    SetInt(value, 0);
  }
  ~BasicObject() override { ReleaseRecord(value); }

#ifdef TESTCOMP_COUNTS_RETURNS_VALUE
  bool ReturnsValue(long method) override {
    // Counted before the base class looks at the number, so a question about an unknown method
    // counts too.
    ++questions;
    return TestObject::ReturnsValue(method);
  }
#endif

 protected:
  bool Call(long method, Variant* result, Variant* params, long count) override {
    // Checked first because params[0] exists only when count is at least 1.
    if (method != kEcho || count < 1 || result == nullptr) return false;
    return CopyRecord(Memory(), params[0], *result);
  }
  bool Read(long number, Variant* out) override {
    if (number == kValue) return CopyRecord(Memory(), value, *out);
    if (number == kLocale) return SetText(Memory(), *out, appliedLocale);
    if (number == kLanguageCode) return SetText(Memory(), *out, appliedLanguage);
#ifdef TESTCOMP_COUNTS_RETURNS_VALUE
    if (number == kQuestions) {
      SetInt(*out, questions);
      return true;
    }
#endif
    return false;
  }
  bool Write(long number, Variant* in) override {
    if (number != kValue) return false;
    ReleaseRecord(value);
    return CopyRecord(Memory(), *in, value);
  }

 private:
  Variant value;
#ifdef TESTCOMP_COUNTS_RETURNS_VALUE
  std::int32_t questions = 0;
#endif
};

#ifdef TESTCOMP_NO_DESTROY_OBJECT
// Objects the library is never asked to destroy, kept reachable until it is unloaded.
std::vector<std::unique_ptr<BasicObject>>& Undestroyed() {
  // Built on first use and destroyed with the library's other statics, at which point the
  // unique_ptrs delete the objects.
  static std::vector<std::unique_ptr<BasicObject>> objects;
  return objects;
}
#endif

#ifdef TESTCOMP_UNLOAD_MARK
void Mark(const char* text) {
  const char* path = std::getenv("EXTRUN_TEST_UNLOAD_MARK");
  // Without a file name the library loads and unloads silently.
  if (path == nullptr || *path == 0) return;
  // The file is opened anew for each mark; O_APPEND puts "unloaded" after "loaded" instead of over
  // it.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Text and newline are joined first so that they go out in a single write.
  const std::string line = std::string(text) + "\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

// Runs inside dlopen, before the caller has the handle.
__attribute__((constructor)) void MarkLoaded() { Mark("loaded"); }
__attribute__((destructor)) void MarkUnloaded() { Mark("unloaded"); }
#endif

}  // namespace
}  // namespace testcomp

using namespace testcomp;

#ifndef TESTCOMP_NO_GET_CLASS_OBJECT
TESTCOMP_EXPORT long GetClassObject(const char16_t* className, component::IComponentCore** object) {
  // Logged ahead of the build switch, so a refused request leaves a line as well.
  Log("GetClassObject " + Utf8(className));
#ifdef TESTCOMP_GET_CLASS_OBJECT_ZERO
  (void)object;
  return 0;
#else
  BasicObject* created = new BasicObject();
#ifdef TESTCOMP_NO_DESTROY_OBJECT
  // The list takes ownership; the caller gets a plain pointer to the same object.
  Undestroyed().emplace_back(created);
#endif
  *object = static_cast<component::IComponentCore*>(created);
  return 1;
#endif
}
#endif

#ifndef TESTCOMP_NO_DESTROY_OBJECT
TESTCOMP_EXPORT long DestroyObject(component::IComponentCore** object) {
  Log("DestroyObject");
  delete *object;
  *object = nullptr;
  return 0;
}
#endif

#ifdef TESTCOMP_CAPABILITIES
TESTCOMP_EXPORT int SetPlatformCapabilities(int capabilities) {
  Log("SetPlatformCapabilities " + std::to_string(capabilities));
  // The answer is fixed at build time, and the argument goes only into the log.
  return TESTCOMP_CAPABILITIES;
}
#endif

#ifndef TESTCOMP_NO_GET_CLASS_NAMES
TESTCOMP_EXPORT const char16_t* GetClassNames() {
#ifdef TESTCOMP_OWN_SEPARATORS
  return kOwnSeparatorClassNames;
#else
  return kBasicClassNames;
#endif
}
#endif

#ifndef TESTCOMP_NO_GET_ATTACH_TYPE
TESTCOMP_EXPORT int GetAttachType() { return kBasicAttachType; }
#endif
