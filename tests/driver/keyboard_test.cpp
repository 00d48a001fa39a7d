// The keyboard entry points over a pipe put in place of standard input, so
// the test types the keys and decides when the input ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "pc/pc.h"
#include "tests/driver/driver_fixture.h"

namespace {

// Puts a pipe in place of descriptor 0 for the length of each test. Type writes bytes into it, and
// ReadKey and KeyWaiting fetch them through the driver's entry points. TearDown has to end the
// input and put the saved descriptor back, or later tests would go on reading the pipe. The tests
// cover key codes, looking without taking, and the status that key calls leave in place.
class KeyboardTest : public DriverTest {
 protected:
  void SetUp() override {
    setenv("TERRALOG_SCREEN", "none", 1);
    DriverTest::SetUp();
    saved_stdin_ = ::dup(0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::dup2(fds[0], 0), 0);
    ::close(fds[0]);
    writer_ = fds[1];
    // The end-of-file mark belongs to the stream and outlasts a change of descriptor, so it is
    // cleared here and again in TearDown.
    std::clearerr(stdin);
  }
  void TearDown() override {
    EndInput();
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
    std::clearerr(stdin);
    DrvReset();
  }

  // Writer and reader are the same thread, so the bytes must fit in the pipe; a full pipe would
  // block the write for good.
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    if (writer_ >= 0) ::close(writer_);
    // A test may end the input itself before TearDown does; -1 keeps the descriptor from being
    // closed twice.
    writer_ = -1;
  }
  static int16_t ReadKey() {
    int16_t key = -1;
    DrvReadKey(key);
    return key;
  }
  static int16_t KeyWaiting() {
    // Neither 0 nor -1, so a call that fails to set the flag is noticed.
    int16_t flag = 7;
    DrvKeyWaiting(flag);
    return flag;
  }

  int saved_stdin_ = -1;
  int writer_ = -1;
};

TEST_F(KeyboardTest, KeyCodes) {
  struct Case {
    const char* name;
    // Strings with a zero byte are built with their length, as the zero would end them otherwise.
    // A zero and a second code make one key, 256 + code: 59 gives 315.
    std::string typed;
    int16_t key;
  };
  const Case cases[] = {
      {"ordinary key", "a", 'a'},
      {"RETURN", "\r", 13},
      {"a line end is RETURN", "\n", 13},
      {"Backspace", "\b", 8},
      {"top of the byte range, high byte 0", "\xff", 255},
      {"F1: zero then 59", std::string("\0;", 2), 256 + 59},
      {"cursor up: zero then 72", std::string("\0H", 2), 256 + 72},
      {"a second code of 0 still is no 0", std::string("\0\0", 2), 256},
  };
  // All keys are typed before the first read, so a read that takes a byte too many or too few
  // upsets the cases after it.
  for (const Case& c : cases) Type(c.typed);
  for (const Case& c : cases) EXPECT_EQ(ReadKey(), c.key) << c.name;
  // The end of the input reads as RETURN, as often as asked.
  EndInput();
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(ReadKey(), 13);
}

TEST_F(KeyboardTest, WaitingTellsWithoutTaking) {
  EXPECT_EQ(KeyWaiting(), 0);
  Type("xy");
  EXPECT_EQ(KeyWaiting(), -1);
  EXPECT_EQ(KeyWaiting(), -1);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(KeyWaiting(), -1);
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_EQ(KeyWaiting(), 0);
}

TEST_F(KeyboardTest, StatusOfTheLastDrawingCallIsKept) {
  Start(AllDevices()[2]);  // CgaDirect 640 x 200
  DrvUseBuiltinFont();
  // Four columns from the right edge, too near for the letter to fit.
  DrvMoveTo(636, 10);
  DrvText(1, 0, 1, "A");
  ASSERT_EQ(status, kTextOffScreen);
  // Both calls write the status again, unchanged.
  Type("k");
  status = 99;
  EXPECT_EQ(KeyWaiting(), -1);
  EXPECT_EQ(status, kTextOffScreen);
  status = 99;
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(status, kTextOffScreen);
}

TEST_F(KeyboardTest, WorkBeforeTheStartAndAfterTheClose) {
  // No status variable yet: the keys still come, nothing is written.
  Type(std::string("q\0M", 3));
  EXPECT_EQ(KeyWaiting(), -1);
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_EQ(ReadKey(), 256 + 77);
  EXPECT_EQ(status, -1);

  Start(AllDevices()[2]);
  const int16_t close[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, close);
  ASSERT_EQ(status, kDone);
  // Sets kNotStarted, the status that the key calls after the close must keep.
  DrvPlot(1, 1);
  ASSERT_EQ(status, kNotStarted);
  Type("\r");
  EXPECT_EQ(KeyWaiting(), -1);
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(status, kNotStarted);
}

}  // namespace
