// The test libraries export what their names promise, and the unload mark is written by the
// library's own load and unload code.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "components/component_log.h"
#include "components/variant_component.h"

namespace {

// These tests load the test libraries with dlopen and look at them from outside, with no host
// involved. A table pairs libraries with the symbols that dlsym must find and those it must not. A
// second test calls an export and compares the text it returns, and a third follows a library's
// load and unload code through a temporary file. The last one depends on order: environment
// variable, dlopen, dlclose, with the file read after each of the last two.
struct ExportsCase {
  const char* name;
  const char* path;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(TestComponentsTest, EachLibraryExportsWhatItsNameSays) {
  // The library without SetPlatformCapabilities is held to this whole set. The rows for one
  // missing export also name a neighbour that must be there, so an empty library would not pass.
  const std::vector<std::string> all = {"GetClassObject", "DestroyObject", "GetClassNames",
                                        "GetAttachType"};
  const ExportsCase cases[] = {
      {"full",
       EXTRUN_TEST_COMPONENT_FULL,
       {"GetClassObject", "DestroyObject", "SetPlatformCapabilities", "GetClassNames",
        "GetAttachType", "TestLog", "TestLogClear"},
       {}},
      {"caps absent", EXTRUN_TEST_COMPONENT_CAPS_ABSENT, all, {"SetPlatformCapabilities"}},
      {"caps 3", EXTRUN_TEST_COMPONENT_CAPS_3, {"SetPlatformCapabilities"}, {}},
      {"no GetClassObject",
       EXTRUN_TEST_COMPONENT_NO_GET_CLASS_OBJECT,
       {"DestroyObject"},
       {"GetClassObject"}},
      {"no DestroyObject",
       EXTRUN_TEST_COMPONENT_NO_DESTROY_OBJECT,
       {"GetClassObject"},
       {"DestroyObject"}},
      {"no GetClassNames",
       EXTRUN_TEST_COMPONENT_NO_GET_CLASS_NAMES,
       {"GetAttachType"},
       {"GetClassNames"}},
      {"no GetAttachType",
       EXTRUN_TEST_COMPONENT_NO_GET_ATTACH_TYPE,
       {"GetClassNames"},
       {"GetAttachType"}},
  };
  for (const ExportsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // RTLD_NOW resolves function symbols at load, so a missing dependency fails here with a
    // message and not at a later call.
    void* handle = dlopen(c.path, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string& symbol : c.present) {
      EXPECT_NE(dlsym(handle, symbol.c_str()), nullptr) << symbol;
    }
    for (const std::string& symbol : c.absent) {
      EXPECT_EQ(dlsym(handle, symbol.c_str()), nullptr) << symbol;
    }
    dlclose(handle);
  }
}

TEST(TestComponentsTest, OwnSeparatorsComeBackAsWritten) {
  void* handle = dlopen(EXTRUN_TEST_COMPONENT_OWN_SEPARATORS, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto names = reinterpret_cast<const char16_t* (*)()>(dlsym(handle, "GetClassNames"));
  ASSERT_NE(names, nullptr);
  // Wrapping both sides in strings compares the characters; the bare pointers would differ, as
  // library and test each hold their own array.
  EXPECT_EQ(std::u16string(names()), std::u16string(testcomp::kOwnSeparatorClassNames));
  dlclose(handle);
}

TEST(TestComponentsTest, UnloadMarkIsWrittenByLoadAndUnload) {
  // mkstemp writes the chosen name over the six X characters, so this has to be a writable array.
  char pattern[] = "/tmp/extrun_unload_mark_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string path = pattern;
  // Set before dlopen, because the library's constructor function reads the variable while it is
  // being loaded.
  setenv("EXTRUN_TEST_UNLOAD_MARK", path.c_str(), 1);

  void* handle = dlopen(EXTRUN_TEST_COMPONENT_UNLOAD_MARK, RTLD_NOW);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(testcomp::ReadLogFile(path), std::vector<std::string>({"loaded"}));
  // The variable is still set here, since the destructor function reads it again during the
  // unload.
  dlclose(handle);
  EXPECT_EQ(testcomp::ReadLogFile(path), std::vector<std::string>({"loaded", "unloaded"}));

  unsetenv("EXTRUN_TEST_UNLOAD_MARK");
  unlink(path.c_str());
}

}  // namespace
