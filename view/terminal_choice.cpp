/*
 * Settles how pictures reach the terminal, in steps that build on each other. The setting and the
 * environment decide which queries are sent; the parsed answers, a terminput::Report, then confirm
 * or overrule the drawing mode and fill in a cell size the system did not give. No state is kept
 * between the calls, so the same choice and environment should be passed to TerminalQueries and
 * DecideTerminal. Sizes are bounded here before buffers are measured from them.
 */
#include "view/terminal_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "view/terminal_encoders.h"

namespace view {
namespace {

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

constexpr char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char kSixelLimitQuery[] = "\x1b[?2;1;0S";
constexpr char kSyncQuery[] = "\x1b[?2026$p";
// Two requests in one string, for the size of a cell and of the whole text area;
// BoundTerminalScreen can work from either answer.
constexpr char kCellQuery[] = "\x1b[16t\x1b[14t";
constexpr char kVersionQuery[] = "\x1b[>0q";
constexpr char kAttributesQuery[] = "\x1b[c";

}  // namespace

std::optional<TerminalChoice> ParseTerminalChoice(std::string_view v) {
  TerminalChoice c;
  if (v == "auto") return c;
  c.automatic = false;
  if (v == "kitty") {
    c.mode = TerminalMode::Kitty;
  } else if (v == "sixels") {
    c.mode = TerminalMode::Sixels;
  } else if (v == "iterm") {
    c.mode = TerminalMode::Iterm;
  } else if (v == "symbols") {
    c.mode = TerminalMode::Symbols;
  } else if (v.substr(0, 8) == "symbols:" && v.size() > 8) {
    c.mode = TerminalMode::Symbols;
    c.symbols = v.substr(8);
  } else if (v == "halfblocks") {
    c.mode = TerminalMode::HalfBlocks;
  } else {
    return std::nullopt;
  }
  return c;
}

TerminalEnvironment ReadTerminalEnvironment() {
  TerminalEnvironment e;
  const char* term_env = std::getenv("TERM");
  const std::string_view term = term_env != nullptr ? term_env : "";
  // tmux is tested first because it commonly sets TERM to a "screen" name: with TMUX set,
  // "screen-256color" counts as tmux, and screen stays false.
  e.tmux = EnvSet("TMUX") || term.substr(0, 4) == "tmux";
  e.screen = !e.tmux && (EnvSet("STY") || term.substr(0, 6) == "screen");
  // A multiplexer passes on its outer terminal's variables, not its pictures.
  const bool multiplexer = e.tmux || e.screen;
  e.kitty = !multiplexer && (EnvSet("KITTY_WINDOW_ID") || term == "xterm-kitty");
  e.iterm = !multiplexer && (EnvIs("TERM_PROGRAM", "iTerm.app") || EnvIs("LC_TERMINAL", "iTerm2"));
  e.silent = term == "linux" || term == "dumb";
  return e;
}

std::string TerminalQueries(const TerminalChoice& choice, const TerminalEnvironment& env, bool pixels_known) {
  const bool pictures_named = env.kitty || env.iterm;
  // A picture mode that was forced is checked even when the environment names the terminal; the
  // two text modes need no protocol and ask nothing about one.
  const bool forced_pixels = !choice.automatic && choice.mode != TerminalMode::Symbols &&
                             choice.mode != TerminalMode::HalfBlocks;
  const bool ask_protocol = (choice.automatic && !pictures_named && !env.silent) || forced_pixels;
  // For example, automatic choice with KITTY_WINDOW_ID set and the pixel size known sends nothing.
  if (!ask_protocol && pixels_known) return {};
  if (env.screen) return kAttributesQuery;  // no pictures: only what the screen is
  std::vector<const char*> outer;
  if (ask_protocol && (choice.automatic || choice.mode == TerminalMode::Kitty)) outer.push_back(kKittyQuery);
  if (ask_protocol) outer.push_back(kSixelLimitQuery);
  if (!env.tmux) outer.push_back(kSyncQuery);
  if (!pixels_known) outer.push_back(kCellQuery);
  if (!choice.automatic && choice.mode == TerminalMode::Iterm) outer.push_back(kVersionQuery);
  outer.push_back(kAttributesQuery);  // answered last, as terminals answer in order
  std::string q;
  for (const char* query : outer) {
    if (env.tmux)
      AppendTmuxPassthrough(q, query);
    else
      q += query;
  }
  if (env.tmux) q += kAttributesQuery;  // tmux answers this itself, at once
  return q;
}

// One for each attributes query TerminalQueries appends: the wrapped one and tmux's own, or the
// single one elsewhere. The count means nothing when that function returned an empty string.
int AttributeAnswersAwaited(const TerminalEnvironment& env) { return env.tmux ? 2 : 1; }

TerminalDecision DecideTerminal(const TerminalChoice& choice, const TerminalEnvironment& env,
                                const terminput::Report& r) {
  TerminalDecision d;
  // Inside tmux every answer about pictures came from the outer terminal,
  // passed through: pictures go the same way.
  if (choice.automatic) {
    // The order is the preference: a terminal that answers for both kitty and sixels gets kitty.
    if (env.kitty || r.kitty) {
      d.mode = TerminalMode::Kitty;
    } else if (env.iterm) {
      d.mode = TerminalMode::Iterm;
    } else if (r.sixels && !env.screen) {
      d.mode = TerminalMode::Sixels;
    } else {
      d.mode = TerminalMode::Symbols;
    }
    d.passthrough = env.tmux && d.mode != TerminalMode::Symbols;
    return d;
  }
  d.mode = choice.mode;
  bool lacks = false;
  switch (choice.mode) {
    case TerminalMode::Kitty:
      // Attributes are asked last, so their arrival without a kitty answer shows that none is
      // coming. With no answers at all nothing is proved, and the forced mode stands.
      lacks = !env.kitty && (r.kitty_refused || (r.attributes && !r.kitty)) ;
      break;
    case TerminalMode::Sixels:
      lacks = r.attributes && !r.sixels;
      break;
    case TerminalMode::Iterm: {
      const std::string_view v = r.version;
      lacks = !env.iterm && r.attributes && v.find("iTerm2") == std::string_view::npos &&
              v.find("WezTerm") == std::string_view::npos;
      break;
    }
    default:
      // Symbols and half blocks are plain text, so they skip the screen test and need no
      // passthrough.
      return d;
  }
  if (env.screen) lacks = true;
  if (lacks) {
    d.lacking = choice.mode == TerminalMode::Kitty ? "kitty" : choice.mode == TerminalMode::Sixels ? "sixels" : "iterm";
    d.mode = TerminalMode::Symbols;
    return d;
  }
  d.passthrough = env.tmux;
  return d;
}

TerminalScreen BoundTerminalScreen(long long cols, long long rows, long long width_px, long long height_px,
                                   const terminput::Report& r) {
  TerminalScreen s;
  if (cols > 0 && rows > 0) {
    s.cols = static_cast<int>(std::min<long long>(cols, kMaxCols));
    s.rows = static_cast<int>(std::min<long long>(rows, kMaxRows));
  }
  auto cell_ok = [](long long w, long long h) { return w > 0 && h > 0 && w <= kMaxCellPixels && h <= kMaxCellPixels; };
  long long cw = 0, ch = 0;
  // At least one pixel a cell is required, so zero or nonsense pixel counts fall through to the
  // terminal's answers. The division uses the reported cells, not the capped ones: 2000 columns
  // over 16000 pixels are 8 wide, though s.cols is 1000.
  if (width_px >= cols && height_px >= rows && cols > 0 && rows > 0) {
    cw = std::min<long long>(width_px, kMaxScreenPixels) / cols;
    ch = std::min<long long>(height_px, kMaxScreenPixels) / rows;
  }
  if (!cell_ok(cw, ch)) {
    cw = r.cell_width;
    ch = r.cell_height;
  }
  // Last source before the 10 x 20 default: the reported text area shared out among the cells.
  if (!cell_ok(cw, ch) && cols > 0 && rows > 0) {
    cw = std::min<long long>(r.area_width, kMaxScreenPixels) / cols;
    ch = std::min<long long>(r.area_height, kMaxScreenPixels) / rows;
  }
  if (cell_ok(cw, ch)) {
    s.cw = static_cast<int>(cw);
    s.ch = static_cast<int>(ch);
  }
  return s;
}

void BoundPictureArea(int& w, int& h, int limit_w, int limit_h) {
  w = std::clamp(w, 1, kMaxScreenPixels);
  h = std::clamp(h, 1, kMaxScreenPixels);
  if (limit_w > 0 && limit_h > 0) {
    w = std::min(w, limit_w);
    h = std::min(h, limit_h);
  }
  const long long area = static_cast<long long>(w) * h;
  if (area > kMaxFramePixels) {
    // Scaling both sides by the root keeps their ratio, and truncation keeps the product within
    // budget: 8192 x 4096 is twice the budget, so k is about 0.707 and the result 5792 x 2896.
    const double k = std::sqrt(static_cast<double>(kMaxFramePixels) / static_cast<double>(area));
    w = std::max(1, static_cast<int>(w * k));
    h = std::max(1, static_cast<int>(h * k));
  }
}

}  // namespace view
