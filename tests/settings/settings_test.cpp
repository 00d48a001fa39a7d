// The one rule for settings: unset or empty is the default, a known value
// is taken, anything else ends the program with a report that names the
// setting and its values and shows no control character.
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

constexpr char kName[] = "TERRALOG_SETTINGS_TEST";

TEST(Settings, ChooseTakesDefaultsAndValues) {
  struct Case {
    const char* value;  // nullptr: unset
    int index;
  } cases[] = {{nullptr, 0}, {"", 0}, {"square", 0}, {"monitor", 1}};
  for (const Case& c : cases) {
    if (c.value == nullptr)
      ::unsetenv(kName);
    else
      ::setenv(kName, c.value, 1);
    EXPECT_EQ(settings::Choose(kName, {"square", "monitor"}), c.index) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv(kName);
}

TEST(Settings, OtherValuesEndTheProgram) {
  for (const char* value : {"bogus", " square", "Square", "monitor\n"}) {
    ::setenv(kName, value, 1);
    EXPECT_EXIT(settings::Choose(kName, {"auto", "window", "terminal", "none"}), testing::ExitedWithCode(1),
                "TERRALOG_SETTINGS_TEST=\".*\" is not auto, window, terminal or none\n$")
        << value;
  }
  ::unsetenv(kName);
}

TEST(Settings, ReportsShowNoControlCharacter) {
  EXPECT_EQ(settings::InvalidReport("TERRALOG_SCREEN", "\x1b]2;owned\a\x7f.", "auto or none"),
            "TERRALOG_SCREEN=\"?]2;owned??.\" is not auto or none");
  EXPECT_EQ(settings::Shown("caf\xc3\xa9\t"), "caf\xc3\xa9?");  // UTF-8 kept, the tab not
  EXPECT_EQ(settings::Listed({"one"}), "one");
  EXPECT_EQ(settings::Listed({"a", "b"}), "a or b");
}

}  // namespace
