/*
 * Checks how texts of environment variables become HostSettings, without touching the real
 * environment: each test hands a map to Parse, which wraps it as the lookup function. The tables
 * pair a text with the expected setting and also check whether it was recorded as unused. Only the
 * slow-call threshold records a rejected text; the switches and the spin time fall back without a
 * record.
 */
#include "host/host_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Environment = std::map<std::string, std::string>;

// Parses the settings as if `environment` were the whole environment. A name missing from the map
// gives null, while one mapped to "" gives an empty text, so tests can tell the two apart. When
// `asked` is given, it counts the lookups for each variable.
HostSettings Parse(const Environment& environment, std::map<std::string, int>* asked = nullptr) {
  return ParseHostSettings([&environment, asked](const char* variable) -> const char* {
    if (asked != nullptr) ++(*asked)[variable];
    const auto found = environment.find(variable);
    // The pointer refers to the string inside the caller's map, which stays alive and unchanged
    // until the parse has returned.
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(HostSettingsTest, NothingSetGivesTheDefaults) {
  std::map<std::string, int> asked;
  const HostSettings settings = Parse({}, &asked);
  EXPECT_FALSE(settings.traceDirectory.has_value());
  EXPECT_EQ(settings.capturePath, "");
  EXPECT_EQ(settings.slowCallThreshold, milliseconds(site::kDefaultSlowCallMs));
  EXPECT_EQ(settings.objects.routes, site::CallRoutes::kPlainWhenPossible);
  EXPECT_EQ(settings.objects.strict, adapter::StrictMode::kOff);
  EXPECT_EQ(settings.objects.spin.time, transport::kDefaultSpin);
  EXPECT_TRUE(settings.unused.empty());
  // Each variable is looked up once, and only the host's own.
  const std::map<std::string, int> expected = {
      {"EXTRUN_TRACE_DIR", 1},   {"EXTRUN_CAPTURE", 1}, {"EXTRUN_SLOW_CALL_MS", 1},
      {"EXTRUN_PLAIN_CALLS", 1}, {"EXTRUN_STRICT", 1},  {"EXTRUN_SPIN_US", 1}};
  // Comparing whole maps fails on a second lookup, on a variable no longer read and on an
  // additional one, so a new setting needs an entry here.
  EXPECT_EQ(asked, expected);
}

// A trace directory set to the empty text is kept apart from one not set: it switches tracing
// off, marker or not.
TEST(HostSettingsTest, PathsAreTakenAsTheyAre) {
  // The comparison with an optional holds only if it has a value, so the empty text below must be
  // present, not just equal to a missing one.
  EXPECT_EQ(Parse({{"EXTRUN_TRACE_DIR", "/some/where"}}).traceDirectory, "/some/where");
  EXPECT_EQ(Parse({{"EXTRUN_TRACE_DIR", ""}}).traceDirectory, "");
  EXPECT_EQ(Parse({{"EXTRUN_CAPTURE", "relative/session.capture"}}).capturePath,
            "relative/session.capture");
  EXPECT_EQ(Parse({{"EXTRUN_CAPTURE", ""}}).capturePath, "");
}

TEST(HostSettingsTest, SlowCallThreshold) {
  // The rows sit on both sides of the limit: 86400000 is taken and 86400001 is not. The text of 23
  // nines would not fit in 64 bits, but parsing stops at its eighth digit, where 99999999 already
  // exceeds a day. `used` is true for the empty text as well, since it gives the default without a
  // record.
  const struct {
    const char* name;
    const char* value;
    milliseconds expected;
    bool used;
  } kCases[] = {
      {"off", "0", milliseconds(0), true},
      {"milliseconds", "250", milliseconds(250), true},
      {"leading zeros", "0250", milliseconds(250), true},
      {"a day", "86400000", milliseconds(86400000), true},
      {"empty: the default, unremarked", "", milliseconds(site::kDefaultSlowCallMs), true},
      {"past a day", "86400001", milliseconds(site::kDefaultSlowCallMs), false},
      {"far past a day", "99999999999999999999999", milliseconds(site::kDefaultSlowCallMs), false},
      {"with a unit", "10s", milliseconds(site::kDefaultSlowCallMs), false},
      {"negative", "-1", milliseconds(site::kDefaultSlowCallMs), false},
      {"plus sign", "+5", milliseconds(site::kDefaultSlowCallMs), false},
      {"white space", " 5", milliseconds(site::kDefaultSlowCallMs), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const HostSettings settings = Parse({{"EXTRUN_SLOW_CALL_MS", c.value}});
    EXPECT_EQ(settings.slowCallThreshold, c.expected);
    if (c.used) {
      EXPECT_TRUE(settings.unused.empty());
    } else {
      // An assertion that ends the test is needed here, because the lines below index the first
      // element.
      ASSERT_EQ(settings.unused.size(), 1u);
      EXPECT_EQ(settings.unused[0].variable, "EXTRUN_SLOW_CALL_MS");
      EXPECT_EQ(settings.unused[0].value, c.value);
      EXPECT_EQ(settings.unused[0].reason, "not a number of milliseconds from 0 to 86400000");
    }
  }
}

// Only the one value switches each of these: anything else leaves the default, unremarked.
TEST(HostSettingsTest, SwitchesOfTheObjects) {
  constexpr site::CallRoutes kPlain = site::CallRoutes::kPlainWhenPossible;
  constexpr site::CallRoutes kGeneral = site::CallRoutes::kGeneralOnly;
  constexpr adapter::StrictMode kOn = adapter::StrictMode::kOn;
  constexpr adapter::StrictMode kOff = adapter::StrictMode::kOff;
  // Each row sets one variable but states both results, so a switch that changed the other's
  // setting would fail. "00" and "1 " show that the whole text must match: neither is read as a
  // number nor trimmed.
  const struct {
    const char* variable;
    const char* value;
    site::CallRoutes routes;
    adapter::StrictMode strict;
  } kCases[] = {
      {"EXTRUN_PLAIN_CALLS", "0", kGeneral, kOff}, {"EXTRUN_PLAIN_CALLS", "1", kPlain, kOff},
      {"EXTRUN_PLAIN_CALLS", "", kPlain, kOff},    {"EXTRUN_PLAIN_CALLS", "00", kPlain, kOff},
      {"EXTRUN_STRICT", "1", kPlain, kOn},         {"EXTRUN_STRICT", "0", kPlain, kOff},
      {"EXTRUN_STRICT", "yes", kPlain, kOff},      {"EXTRUN_STRICT", "1 ", kPlain, kOff},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    const HostSettings settings = Parse({{c.variable, c.value}});
    EXPECT_EQ(settings.objects.routes, c.routes);
    EXPECT_EQ(settings.objects.strict, c.strict);
    EXPECT_TRUE(settings.unused.empty());
  }
}

// A number that is too large is treated differently here than for the slow-call threshold: 2000000
// is cut to 1000000 microseconds instead of being rejected. Texts that are not plain digits give
// the default.
TEST(HostSettingsTest, SpinTime) {
  const struct {
    const char* name;
    const char* value;
    microseconds expected;
  } kCases[] = {
      {"off", "0", microseconds(0)},
      {"microseconds", "50", microseconds(50)},
      {"a second", "1000000", microseconds(1000000)},
      {"past a second: a second", "2000000", microseconds(1000000)},
      {"empty", "", transport::kDefaultSpin},
      {"negative", "-5", transport::kDefaultSpin},
      {"with a unit", "7us", transport::kDefaultSpin},
      {"letters", "abc", transport::kDefaultSpin},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const HostSettings settings = Parse({{"EXTRUN_SPIN_US", c.value}});
    EXPECT_EQ(settings.objects.spin.time, c.expected);
    // Holds for the unusable texts too: the fallback to the default spin leaves nothing for
    // WarnUnusedSettings to print.
    EXPECT_TRUE(settings.unused.empty());
  }
}

}  // namespace
}  // namespace host
