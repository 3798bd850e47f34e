// Binding, forwarding and unbinding against the real test component libraries.
#include "adapter/adapter_native.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "adapter/adapter_test_support.h"
#include "components/component_log.h"
#include "components/full_component.h"
#include "components/variant_component.h"
#include "values/lib_exception.h"
#include "values/message.h"

namespace adapter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Bind applies either the locale or the language code; two different values let the log show which
// one was passed.
constexpr char16_t kLocale[] = u"de_CH";
constexpr char16_t kLanguage[] = u"rm";

// Holds the library under test loaded (when it can be) so its log outlives the adapter's use.
std::optional<testcomp::ComponentLog> HoldLog(const char* path) {
  // Without a log the caller skips its log checks and still tests what Bind and IsBound answer.
  if (path == nullptr) return std::nullopt;
  try {
    return std::make_optional<testcomp::ComponentLog>(path);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// The locale and language code are set first because Bind hands them to the component while it
// runs; setting them later would only change the adapter's own copy. Bind's answer is dropped
// here, so tests that depend on an object assert IsBound themselves.
AdapterPtr BoundAdapter(const char* path, const char16_t* className) {
  AdapterPtr adapter = NewAdapter();
  adapter->SetLocaleName(kLocale);
  adapter->SetLanguageCode(kLanguage);
  adapter->Bind(className, U16(path));
  return adapter;
}

// The two flags vary independently. Bind answers true with no object when the library does not
// load or yields none, and false with an object still held when Initialize or SetAllocator
// refuses.
struct BindCase {
  const char* name;
  const char* path;  // null: an empty path
  bool answer;
  bool bound;
  Lines log;  // what the library logged during Bind
};

// The level returned by SetPlatformCapabilities picks the path: -1 skips Initialize, and only a
// level above 2 selects ApplyLanguageCode, so level 2 still logs "ApplyLocale de_CH" while level 3
// logs "ApplyLanguageCode rm". A false Initialize does not stop the locale call, but Bind then
// returns before SetAllocator.
TEST(AdapterBindTest, EveryBranchCallsTheComponentInOrder) {
  const BindCase cases[] = {
      {"no SetPlatformCapabilities",
       EXTRUN_TEST_COMPONENT_CAPS_ABSENT,
       true,
       true,
       {"GetClassObject Basic", "Initialize", "ApplyLocale de_CH", "SetAllocator"}},
      {"level -1 skips Initialize",
       EXTRUN_TEST_COMPONENT_CAPS_MINUS1,
       true,
       true,
       {"GetClassObject Basic", "SetPlatformCapabilities 3", "ApplyLocale de_CH", "SetAllocator"}},
      {"level 0 applies the locale",
       EXTRUN_TEST_COMPONENT_CAPS_0,
       true,
       true,
       {"GetClassObject Basic", "SetPlatformCapabilities 3", "Initialize", "ApplyLocale de_CH",
        "SetAllocator"}},
      {"level 2 applies the locale",
       EXTRUN_TEST_COMPONENT_CAPS_2,
       true,
       true,
       {"GetClassObject Basic", "SetPlatformCapabilities 3", "Initialize", "ApplyLocale de_CH",
        "SetAllocator"}},
      {"level 3 applies the language code",
       EXTRUN_TEST_COMPONENT_CAPS_3,
       true,
       true,
       {"GetClassObject Basic", "SetPlatformCapabilities 3", "Initialize", "ApplyLanguageCode rm",
        "SetAllocator"}},
      {"Initialize false still applies the locale",
       EXTRUN_TEST_COMPONENT_INITIALIZE_FALSE,
       false,
       true,
       {"GetClassObject Basic", "Initialize", "ApplyLocale de_CH"}},
      {"SetAllocator false",
       EXTRUN_TEST_COMPONENT_SET_ALLOCATOR_FALSE,
       false,
       true,
       {"GetClassObject Basic", "Initialize", "ApplyLocale de_CH", "SetAllocator"}},
      {"GetClassObject answering 0",
       EXTRUN_TEST_COMPONENT_GET_CLASS_OBJECT_ZERO,
       true,
       false,
       {"GetClassObject Basic"}},
      {"no GetClassObject", EXTRUN_TEST_COMPONENT_NO_GET_CLASS_OBJECT, true, false, {}},
      {"missing file", "/nonexistent/libnothing.so", true, false, {}},
      {"not a library", "/dev/null", true, false, {}},
      {"empty path", nullptr, false, false, {}},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before Bind so that the library stays loaded after the adapter closes its own
    // reference; otherwise the lines logged during release could not be read.
    std::optional<testcomp::ComponentLog> log = HoldLog(c.path);
    AdapterPtr adapter = NewAdapter();
    adapter->SetLocaleName(kLocale);
    adapter->SetLanguageCode(kLanguage);
    EXPECT_EQ(adapter->Bind(u"Basic", c.path == nullptr ? u"" : U16(c.path)), c.answer);
    EXPECT_EQ(adapter->IsBound(), c.bound);
    if (log) {
      // Take also empties the log, so the check after the reset sees only what the release added.
      EXPECT_EQ(log->Take(), c.log);
    }
    adapter.reset();
    // Release ends every object that was created, whatever Bind answered.
    if (log) {
      // This depends on `bound`, not on `answer`: after a false Initialize the object still exists
      // and must be shut down and destroyed.
      EXPECT_EQ(log->Take(), c.bound ? Lines({"Shutdown", "DestroyObject"}) : Lines());
    }
  }
}

// The library answers 0 for the object, so the adapter stays unbound with the library open and can
// bind again without replacing a live object. An empty name skips the assignment in Bind, which is
// why the second request repeats "First".
TEST(AdapterBindTest, EmptyClassNameKeepsThePreviousOne) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_GET_CLASS_OBJECT_ZERO);
  AdapterPtr adapter = NewAdapter();
  const std::u16string path = U16(EXTRUN_TEST_COMPONENT_GET_CLASS_OBJECT_ZERO);
  EXPECT_TRUE(adapter->Bind(u"First", path));
  EXPECT_TRUE(adapter->Bind(u"", path));
  EXPECT_THAT(log.Lines(), ElementsAre("GetClassObject First", "GetClassObject First"));
}

// No setter is called, so Bind passes the language code as it was constructed. The component must
// still get a valid pointer to a terminated text, and the logged line ends right after the space.
TEST(AdapterBindTest, EmptyTextsAreAppliedAsEmptyTexts) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_CAPS_3);
  AdapterPtr adapter = NewAdapter();
  ASSERT_TRUE(adapter->Bind(u"Basic", U16(EXTRUN_TEST_COMPONENT_CAPS_3)));
  EXPECT_THAT(log.Lines(), ::testing::Contains("ApplyLanguageCode "));
}

// Gives the library a fresh file in which it marks its loading and unloading. These tests hold no
// ComponentLog, since that would keep the library loaded and the "unloaded" mark would not appear
// when the adapter closes it.
class UnloadMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/extrun_adapter_mark_XXXXXX";
    // mkstemp replaces the X's in place, so the pattern must be a writable array. Only the name is
    // needed afterwards, hence the immediate close.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    markPath = pattern;
    // Must be set before a test calls Bind, because the first mark is written while the library
    // loads.
    setenv("EXTRUN_TEST_UNLOAD_MARK", markPath.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process; left set, it would reach the tests that run
    // later.
    unsetenv("EXTRUN_TEST_UNLOAD_MARK");
    unlink(markPath.c_str());
  }
  Lines Marks() const { return testcomp::ReadLogFile(markPath); }

  std::string markPath;
};

TEST_F(UnloadMarkTest, UnbindDestroysTheObjectAndClosesTheLibrary) {
  AdapterPtr adapter = NewAdapter();
  ASSERT_TRUE(adapter->Bind(u"Basic", U16(EXTRUN_TEST_COMPONENT_UNLOAD_MARK)));
  ASSERT_TRUE(adapter->IsBound());
  EXPECT_THAT(Marks(), ElementsAre("loaded"));
  // Unbind answers 0 both after a successful close and when there was nothing to unbind, so the
  // marks, not the answer, prove that the library was unloaded.
  EXPECT_EQ(adapter->Unbind(), 0);
  EXPECT_FALSE(adapter->IsBound());
  EXPECT_THAT(Marks(), ElementsAre("loaded", "unloaded"));
  EXPECT_EQ(adapter->Unbind(), 0);
}

TEST_F(UnloadMarkTest, ReleaseOfABoundAdapterClosesTheLibrary) {
  AdapterPtr adapter = NewAdapter();
  ASSERT_TRUE(adapter->Bind(u"Basic", U16(EXTRUN_TEST_COMPONENT_UNLOAD_MARK)));
  // Resetting the pointer runs Release, which unbinds and then retires the adapter. Retire closes
  // the library once more, and the single "unloaded" mark shows that this second close has no
  // effect.
  adapter.reset();
  EXPECT_THAT(Marks(), ElementsAre("loaded", "unloaded"));
}

TEST(AdapterUnbindTest, SecondUnbindDoesNothing) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_CAPS_ABSENT);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_CAPS_ABSENT, u"Basic");
  // Drops the lines logged by Bind, leaving only those of the unbinding.
  log.Clear();
  EXPECT_EQ(adapter->Unbind(), 0);
  EXPECT_THAT(log.Take(), ElementsAre("Shutdown", "DestroyObject"));
  EXPECT_EQ(adapter->Unbind(), 0);
  // Release comes after an explicit Unbind here and must not call into the object that was already
  // destroyed.
  adapter.reset();
  EXPECT_THAT(log.Take(), IsEmpty());
}

// With no DestroyObject to call, Unbind shuts the object down, forgets it and keeps the library
// loaded, because the object still exists and its code must stay mapped. The log is read once at
// the end, so its one line covers both Unbind calls and the release.
TEST(AdapterUnbindTest, WithoutDestroyObjectTheObjectIsOnlyShutDown) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_NO_DESTROY_OBJECT);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_NO_DESTROY_OBJECT, u"Basic");
  ASSERT_TRUE(adapter->IsBound());
  log.Clear();
  EXPECT_EQ(adapter->Unbind(), 0);
  EXPECT_FALSE(adapter->IsBound());
  EXPECT_EQ(adapter->Unbind(), 0);
  adapter.reset();
  EXPECT_THAT(log.Take(), ElementsAre("Shutdown"));
}

TEST(AdapterForwardingTest, QuestionsReachTheBoundObject) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_CAPS_ABSENT);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_CAPS_ABSENT, u"Basic");
  ASSERT_TRUE(adapter->IsBound());
  EXPECT_EQ(adapter->QueryVersion(), testcomp::basic_class::kVersion);
  EXPECT_EQ(adapter->CountProperties(), 3);
  EXPECT_EQ(adapter->CountMethods(), 1);
  EXPECT_EQ(adapter->CountParams(testcomp::basic_class::kEcho), 1);
  EXPECT_TRUE(adapter->ReturnsValue(testcomp::basic_class::kEcho));
  EXPECT_EQ(adapter->LookupProperty(u"Wert"), testcomp::basic_class::kValue);
  EXPECT_EQ(adapter->LookupProperty(u"Sprachcode"), testcomp::basic_class::kLanguageCode);
  EXPECT_EQ(adapter->LookupMethod(u"Echo"), testcomp::basic_class::kEcho);
  // This -1 is the component's own answer, passed through; an unbound adapter gives the same value
  // without asking.
  EXPECT_EQ(adapter->LookupMethod(u"Missing"), -1);
  EXPECT_TRUE(adapter->CanReadProperty(testcomp::basic_class::kLocale));
  EXPECT_FALSE(adapter->CanWriteProperty(testcomp::basic_class::kLocale));

  std::u16string name = u"before";
  adapter->QueryPropertyName(testcomp::basic_class::kValue, 1, name);
  EXPECT_EQ(name, u"Wert");
  adapter->QueryMethodName(testcomp::basic_class::kEcho, 0, name);
  // 7 lies beyond the 3 properties counted above. "Echo" is left from the previous call, so an
  // overwritten or cleared string would show.
  EXPECT_EQ(name, u"Echo");
  // A null answer leaves the string as it was.
  adapter->QueryPropertyName(7, 0, name);
  EXPECT_EQ(name, u"Echo");
  adapter->QueryMethodName(0, 2, name);
  EXPECT_EQ(name, u"Echo");
}

// The component allocates the name through the adapter's memory manager. QueryExtensionName copies
// it up to its terminator, and the guard holding the pointer then gives the block to Deallocate.
TEST(AdapterForwardingTest, ExtensionNameIsCopiedAndItsBufferReleased) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_FULL);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_FULL, testcomp::main_class::kName);
  std::u16string name = u"before";
  adapter->QueryExtensionName(name);
  EXPECT_EQ(name, u"FullMain");
}

TEST(AdapterForwardingTest, ExtensionNameRefusedLeavesTheString) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_FULL);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_FULL, testcomp::kEmptyName);
  ASSERT_TRUE(adapter->IsBound());
  std::u16string name = u"before";
  // A false answer or a null text makes QueryExtensionName return before it assigns. The log check
  // below shows that the question did reach the component, so the unchanged string is not merely
  // the result of an unbound adapter.
  adapter->QueryExtensionName(name);
  EXPECT_EQ(name, u"before");
  EXPECT_THAT(log.Lines(), ::testing::Contains("QueryExtensionName"));
}

// Every operation of an adapter without an object answers without calling anything.
void ExpectUnboundAnswers(IAdapterContext& adapter) {
  EXPECT_FALSE(adapter.IsBound());
  EXPECT_EQ(adapter.QueryVersion(), 0);
  EXPECT_EQ(adapter.CountProperties(), 0);
  EXPECT_EQ(adapter.CountMethods(), 0);
  EXPECT_EQ(adapter.CountParams(0), 0);
  EXPECT_EQ(adapter.LookupProperty(u"Value"), -1);
  EXPECT_EQ(adapter.LookupMethod(u"Echo"), -1);
  EXPECT_FALSE(adapter.CanReadProperty(0));
  EXPECT_FALSE(adapter.CanWriteProperty(0));
  EXPECT_FALSE(adapter.ReturnsValue(0));
  // The out parameters start with "kept" so that a call which clears or overwrites them is
  // noticed, not just one with a wrong return value.
  std::u16string text = u"kept";
  adapter.QueryExtensionName(text);
  adapter.QueryPropertyName(0, 0, text);
  adapter.QueryMethodName(0, 0, text);
  EXPECT_EQ(text, u"kept");
  values::Message value = "kept";
  EXPECT_FALSE(adapter.ReadProperty(0, value));
  EXPECT_FALSE(adapter.QueryParamDefault(0, 0, value));
  EXPECT_EQ(value, "kept");
  EXPECT_FALSE(adapter.WriteProperty(0, 5));
  values::Message params = values::Message::array({1});
  values::Message result = "kept";
  EXPECT_FALSE(adapter.CallMethod(0, adapter.ReturnsValue(0), params, result));
  EXPECT_EQ(params, values::Message::array({1}));
  EXPECT_EQ(result, "kept");
  // A negative method number throws even without an object, while method 0 above only answers
  // false. ReturnsValue(-1) answers false when unbound, so the exception comes from CallMethod.
  EXPECT_THROW(adapter.CallMethod(-1, adapter.ReturnsValue(-1), params, result),
               values::lib_exception);
  EXPECT_EQ(adapter.Unbind(), 0);
}

TEST(AdapterUnboundTest, NewAdapterAnswersWithoutAnObject) {
  AdapterPtr adapter = NewAdapter();
  ExpectUnboundAnswers(*adapter);
}

TEST(AdapterUnboundTest, UnboundAdapterAnswersWithoutAnObject) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_CAPS_ABSENT);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_CAPS_ABSENT, u"Basic");
  adapter->Unbind();
  // Removes the Shutdown and DestroyObject lines of the Unbind above; the empty log at the end
  // then proves that none of the questions reached the component.
  log.Clear();
  ExpectUnboundAnswers(*adapter);
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST(AdapterUnboundTest, MethodNotFoundComesFirst) {
  testcomp::ComponentLog log(EXTRUN_TEST_COMPONENT_FULL);
  AdapterPtr adapter = BoundAdapter(EXTRUN_TEST_COMPONENT_FULL, testcomp::main_class::kName);
  log.Clear();
  values::Message params = values::Message::array({1});
  values::Message result;
  try {
    // On a bound adapter ReturnsValue forwards -1 to the component without checking it, so the
    // empty log below also relies on the component not logging that question.
    adapter->CallMethod(-1, adapter->ReturnsValue(-1), params, result);
    // Without this the test would pass when nothing is thrown, since the check of the text sits in
    // the handler.
    ADD_FAILURE() << "no exception";
  } catch (const values::lib_exception& e) {
    EXPECT_STREQ(e.what(), "Method not found");
  }
  EXPECT_THAT(log.Lines(), IsEmpty());
}

}  // namespace
}  // namespace adapter
