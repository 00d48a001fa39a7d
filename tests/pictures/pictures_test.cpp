// Golden pictures: whole runs of the drawing programs, in both builds, whose
// snapshots must match the stored pictures in expected/ dot for dot. A
// mismatch leaves the actual picture and a difference picture (differing
// dots in magenta over the expected picture dimmed) in the build tree.
// With TERRALOG_UPDATE_GOLDEN=1 the coprocessor build's runs store their
// pictures as the expected ones instead (scripts/make-pictures --update).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/png_file.h"
#include "tests/common/run_program.h"

namespace {

using testing_support::PngPicture;
using testing_support::ReadPng;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// An update run overwrites pictures in the first directory; the second is created only when a
// comparison fails.
const std::string kExpectedDir = TERRALOG_GOLDEN_DIR;
const std::string kFailedDir = TERRALOG_GOLDEN_FAILED_DIR;

// Typed at the line editor, Backspace included, before RETURN.
const std::string kTyping = "Typed ^~` text\b\b\bxy\r";

// Several cases may share one stored picture: orbview-display2-typed is checked against
// orbview-display2, so typing must leave that picture unchanged. The case whose name equals
// expected is the one that stores it.
struct Case {
  const char* name;
  const char* program;   // "orbview" or "boxmap"
  std::string dialogue;  // the answers, then any keys
  const char* expected;  // the stored picture's name (without .png)
};

// Every answer ends in a newline, the last one included, so keys such as kTyping can be appended
// directly. The map is named without a directory, which is why the test links world.tlg into its
// temporary directory.
std::string Orbview(int display) {
  return std::to_string(display) + "\n38\n15\n3000\nworld.tlg\n";
}
// The box string must bring its own newlines, as kEurope and kWorld do.
std::string Boxmap(int display, const char* box) {
  return std::to_string(display) + "\nworld.tlg\n" + box;
}
constexpr const char* kEurope = "72\n34\n40\n-12\n";
constexpr const char* kWorld = "90\n-90\n180\n-180\n";

// The README's pictures (docs/), BOXMAP's clipped box on the other
// displays, and the line editors after typing: ORBVIEW's inverting one
// must leave no trace; BOXMAP's colour one erases in colour 0.
const Case kCases[] = {
    {"orbview-display1", "orbview", Orbview(1), "orbview-display1"},
    {"orbview-display2", "orbview", Orbview(2), "orbview-display2"},
    {"orbview-display3", "orbview", Orbview(3), "orbview-display3"},
    {"orbview-display4", "orbview", Orbview(4), "orbview-display4"},
    {"orbview-display5", "orbview", Orbview(5), "orbview-display5"},
    {"boxmap-display1-world", "boxmap", Boxmap(1, kWorld), "boxmap-display1-world"},
    {"boxmap-display1", "boxmap", Boxmap(1, kEurope), "boxmap-display1"},
    {"boxmap-display2", "boxmap", Boxmap(2, kEurope), "boxmap-display2"},
    {"boxmap-display3", "boxmap", Boxmap(3, kEurope), "boxmap-display3"},
    {"boxmap-display4", "boxmap", Boxmap(4, kEurope), "boxmap-display4"},
    {"boxmap-display5", "boxmap", Boxmap(5, kEurope), "boxmap-display5"},
    {"orbview-display2-typed", "orbview", Orbview(2) + kTyping, "orbview-display2"},
    {"boxmap-display2-typed", "boxmap", Boxmap(2, kEurope) + kTyping, "boxmap-display2-typed"},
};

// The pointer refers to an element of kCases, which has static storage and so outlives the
// parameter list.
struct Param {
  const Case* c;
  bool softfp;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name for a parameter
// instead of its raw bytes.
void PrintTo(const Param& p, std::ostream* os) {
  *os << p.c->name << (p.softfp ? " (software build)" : "");
}

// Any program name other than "orbview" selects BOXMAP, so a third program in the table needs its
// own branch here.
std::string ProgramPath(const Case& c, bool softfp) {
  const std::string program = c.program;
  if (program == "orbview") return softfp ? ORBVIEW_SOFTFP_EXE : ORBVIEW_EXE;
  return softfp ? BOXMAP_SOFTFP_EXE : BOXMAP_EXE;
}

// Only the exact value 1 turns updating on; unset, empty or 0 leaves the tests comparing.
bool Updating() {
  const char* v = std::getenv("TERRALOG_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

// Every dot that differs in magenta, the others at a quarter of their
// expected brightness.
std::vector<uint32_t> DiffPicture(const PngPicture& expected, const PngPicture& actual) {
  // Both pictures are indexed by the expected one's dot count, so the caller must have checked
  // that the sizes agree.
  std::vector<uint32_t> diff(expected.rgb.size());
  // The mask drops the bits that the shift carries in from the neighbouring channel: AAAAAA
  // shifted is 2AAAAA, and masked 2A2A2A.
  for (size_t i = 0; i < diff.size(); ++i)
    diff[i] = expected.rgb[i] != actual.rgb[i] ? 0xFF00FFu : (expected.rgb[i] >> 2) & 0x3F3F3Fu;
  return diff;
}

// Pads to six digits, so 0x0000AA gives "0000aa". The min keeps the unsigned subtraction from
// wrapping if the value has more than six digits.
std::string Hex(uint32_t rgb) {
  std::ostringstream s;
  s << std::hex << rgb;
  return std::string(6 - std::min<size_t>(6, s.str().size()), '0') + s.str();
}

// Empty when the pictures agree dot for dot; else what differs.
std::string Compare(const PngPicture& expected, const PngPicture& actual) {
  std::ostringstream s;
  // Pictures of different sizes have no dot-to-dot match, and the loops below would read outside
  // the smaller one, so the comparison stops here.
  if (expected.width != actual.width || expected.height != actual.height) {
    s << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
      << expected.height;
    return s.str();
  }
  // A differing dot shape does not end the comparison, but it alone makes the result non-empty and
  // so fails the run even if all dots agree.
  if (expected.phys_x != actual.phys_x || expected.phys_y != actual.phys_y)
    s << "dot shape (pHYs) " << actual.phys_x << ":" << actual.phys_y << ", expected "
      << expected.phys_x << ":" << expected.phys_y << "\n";
  size_t count = 0;
  // The bounds start inside out, so the first differing dot sets all four: a single one at (5, 2)
  // gives columns 5-5 and rows 2-2.
  int left = expected.width, right = -1, top = expected.height, bottom = -1;
  std::ostringstream first;
  for (int row = 0; row < expected.height; ++row) {
    for (int x = 0; x < expected.width; ++x) {
      if (expected.At(x, row) == actual.At(x, row)) continue;
      // The count covers every differing dot, while only the first five in row order are listed.
      if (count++ < 5)
        first << "  (" << x << ", row " << row << "): " << Hex(actual.At(x, row)) << ", expected "
              << Hex(expected.At(x, row)) << "\n";
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, row), bottom = std::max(bottom, row);
    }
  }
  if (count > 0)
    s << count << " dots differ, columns " << left << "-" << right << ", rows " << top << "-"
      << bottom << " (row 0 at the top); the first:\n"
      << first.str();
  return s.str();
}

class Golden : public ::testing::TestWithParam<Param> {};

TEST_P(Golden, PictureMatchesTheStoredOne) {
  const Case& c = *GetParam().c;
  const bool softfp = GetParam().softfp;
  const std::string expected_path = kExpectedDir + "/" + c.expected + ".png";
  const std::string stem = kFailedDir + "/" + c.name + (softfp ? "-softfp" : "");
  std::error_code ec;
  // Removed before the run, so that a picture in the failed directory belongs to the latest run.
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove(stem + ".png", ec);  // what an earlier run left
  std::filesystem::remove(stem + "-diff.png", ec);
  // Each stored picture has one owner, so an update writes it once. boxmap-display2-typed owns its
  // picture; orbview-display2-typed and all software builds own none and are skipped while
  // updating.
  const bool owner = std::string(c.name) == c.expected && !softfp;
  if (Updating() && !owner) GTEST_SKIP() << "compared once the stored pictures are remade";

  TempDir dir;
  std::filesystem::create_symlink(TERRALOG_WORLD_MAP, dir.At("world.tlg"));
  RunOptions o;
  o.env = {{"TERRALOG_SCREEN", "none"}, {"TERRALOG_SNAPSHOT", dir.At("actual.png")}};
  const RunResult r = testing_support::RunProgram(ProgramPath(c, softfp), dir.path(), c.dialogue, o);
  ASSERT_TRUE(r.exited && r.status == 0) << "status " << r.status << ": " << r.err;
  const PngPicture actual = ReadPng(dir.At("actual.png"));
  // Checked before the update branch, so a missing or unreadable snapshot never replaces a stored
  // picture.
  ASSERT_TRUE(actual.ok) << actual.error;

  if (Updating()) {
    std::filesystem::copy_file(dir.At("actual.png"), expected_path,
                               std::filesystem::copy_options::overwrite_existing);
    return;
  }
  const PngPicture expected = ReadPng(expected_path);
  ASSERT_TRUE(expected.ok) << expected.error
                           << " (scripts/make-pictures --update stores the pictures)";
  const std::string differences = Compare(expected, actual);
  if (differences.empty()) return;

  std::filesystem::create_directories(kFailedDir);
  std::filesystem::copy_file(dir.At("actual.png"), stem + ".png",
                             std::filesystem::copy_options::overwrite_existing);
  std::string diff_note;
  // DiffPicture needs equal sizes; after a size mismatch only the actual picture is kept.
  if (expected.width == actual.width && expected.height == actual.height) {
    std::string error;
    if (testing_support::WritePng(stem + "-diff.png", expected.width, expected.height,
                                  DiffPicture(expected, actual), error))
      diff_note = ", difference " + stem + "-diff.png";
    else
      diff_note = " (no difference picture: " + error + ")";
  }
  // Reported whether or not the difference picture could be written; a write error is only added
  // to the message.
  ADD_FAILURE() << c.name << (softfp ? " (software build)" : "") << " differs from "
                << expected_path << ":\n"
                << differences << "actual picture " << stem << ".png" << diff_note;
}

// Pairs each case with both builds, so the 13 cases give 26 runs. The loop must bind by reference,
// since the address of a copy would dangle.
std::vector<Param> AllRuns() {
  std::vector<Param> runs;
  for (const Case& c : kCases) {
    runs.push_back({&c, false});
    runs.push_back({&c, true});
  }
  return runs;
}

// GoogleTest accepts only letters, digits and underscores here and needs unique names:
// orbview-display1 in the software build becomes orbview_display1_softfp.
std::string RunName(const ::testing::TestParamInfo<Param>& info) {
  std::string name = info.param.c->name;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name + (info.param.softfp ? "_softfp" : "");
}

INSTANTIATE_TEST_SUITE_P(Pictures, Golden, ::testing::ValuesIn(AllRuns()), RunName);

// The README shows the stored pictures themselves.
TEST(ReadmePictures, AreTheStoredOnes) {
  if (Updating()) GTEST_SKIP() << "scripts/make-pictures copies them after the update";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TERRALOG_DOCS_DIR)) {
    if (entry.path().extension() != ".png") continue;
    ++seen;
    const PngPicture shown = ReadPng(entry.path().string());
    // Paired by file name, so a PNG in the docs directory with no stored picture of the same name
    // fails the test.
    const PngPicture stored = ReadPng(kExpectedDir + "/" + entry.path().filename().string());
    ASSERT_TRUE(shown.ok) << shown.error;
    ASSERT_TRUE(stored.ok) << stored.error;
    EXPECT_EQ(Compare(stored, shown), "") << entry.path() << " is not the stored picture";
  }
  // Without this, a docs directory holding no PNG would pass with nothing compared.
  EXPECT_GT(seen, 0u);
}

}  // namespace
