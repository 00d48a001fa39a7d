#pragma once
// Progress of a long run on standard error: "tlgmake: WHAT: 42%" (or a
// count when the whole is unknown), redrawn in place at most ten times a
// second. By default it shows only on a terminal and only once the run has
// taken a second; --progress shows it always, --quiet never.
#include <cstdint>
#include <string>

class Progress {
 public:
  // `mode`: -1 the default, 0 never, 1 always.
  explicit Progress(int mode);
  ~Progress();  // ends a line drawn
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of `total` (total 0 when unknown) of what `what` names.
  void Show(const std::string& what, uint64_t done, uint64_t total);
  // Ends a line drawn, before a message or the end of the run.
  void Finish();

  // The run's progress, for the readers and the levels to report to; null
  // when none is shown.
  static Progress* Current();

 private:
  int mode_;
  bool terminal_;
  bool drawn_ = false;
  double start_, last_ = -1;
};
