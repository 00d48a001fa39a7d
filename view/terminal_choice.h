#pragma once
// The terminal view's decisions, pure: which way to draw (the setting, the
// environment and what the terminal has answered), what to ask the
// terminal, and the sizes it reports bounded to what a real screen can be.
#include <optional>
#include <string>
#include <string_view>

#include "terminput/terminput.h"

namespace view {

enum class TerminalMode { Kitty, Sixels, Iterm, Symbols, HalfBlocks };

// TERRALOG_TERMINAL's value.
struct TerminalChoice {
  bool automatic = true;
  TerminalMode mode = TerminalMode::Symbols;
  std::string symbols;  // chafa's symbol selectors after "symbols:", if any
};
// A value that is not empty: what it asks for, or nothing when it is not
// auto, kitty, sixels, iterm, symbols, symbols:SET or halfblocks.
std::optional<TerminalChoice> ParseTerminalChoice(std::string_view value);
inline constexpr char kTerminalChoices[] = "auto, kitty, sixels, iterm, symbols, symbols:SET or halfblocks";

// What the environment tells of the terminal.
struct TerminalEnvironment {
  bool tmux = false;    // inside tmux: pictures only passed through it
  bool screen = false;  // inside GNU screen: no pictures
  bool kitty = false, iterm = false;  // the terminal says what it is
  bool silent = false;  // a console that answers no query (linux, dumb)
};
TerminalEnvironment ReadTerminalEnvironment();

// The queries to send at the start, given whether the pixel size is known;
// inside tmux those for the outer terminal are passed through it and tmux
// itself is asked last. Empty when nothing needs asking.
std::string TerminalQueries(const TerminalChoice& choice, const TerminalEnvironment& env, bool pixels_known);
// The answers to wait for: the device attributes, from tmux and through it.
int AttributeAnswersAwaited(const TerminalEnvironment& env);

struct TerminalDecision {
  TerminalMode mode = TerminalMode::Symbols;
  bool passthrough = false;   // pictures wrapped for tmux to pass on
  const char* lacking = nullptr;  // the mode asked for that the terminal lacks
};
// How to draw: a forced mode unless the terminal's answers show it lacks
// it (then symbols, and `lacking` names it); automatically, the best the
// environment or the answers name.
TerminalDecision DecideTerminal(const TerminalChoice& choice, const TerminalEnvironment& env,
                                const terminput::Report& report);

// What the terminal reports, bounded: no screen has more cells, pixels or
// pixels a cell than these, and a frame is held to a fixed budget.
inline constexpr int kMaxCols = 1000, kMaxRows = 500;
inline constexpr int kMaxSymbolCols = 400, kMaxSymbolRows = 200;  // drawn in symbols
inline constexpr int kMaxScreenPixels = 16384;                    // a side
inline constexpr int kMaxCellPixels = 512;                        // a cell's side
inline constexpr long long kMaxFramePixels = 16LL << 20;          // 48 MiB as RGB

struct TerminalScreen {
  int cols = 80, rows = 24;   // cells
  int cw = 10, ch = 20;       // pixels a cell
};
// The screen from TIOCGWINSZ's cells and pixels (0 unknown) and the cell
// size the terminal answered (0 unknown), every figure bounded; a cell
// size unknown or out of bounds is 10 x 20.
TerminalScreen BoundTerminalScreen(long long cols, long long rows, long long width_px, long long height_px,
                                   const terminput::Report& report);
// The pixel area for a picture, at most w x h, shrunk to the frame budget
// (and to `limit_w` x `limit_h` when those are above 0).
void BoundPictureArea(int& w, int& h, int limit_w, int limit_h);

}  // namespace view
