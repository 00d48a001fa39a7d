/*
 * Answers the command line before a program's dialogue starts. With no argument, control returns
 * to the caller; otherwise the first argument alone decides, and the process ends here. The help
 * text is built whole in one string from the caller's ConUsage and the folders in force, then
 * written in one go, so a failed write is noticed before the exit status is chosen.
 */
#include "console/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/mapfile.h"

// The build defines TERRALOG_VERSION (the project's version) and the
// installed folders TERRALOG_INSTALLED_DATA and _DOC. A program run from
// its build tree names its checkout's files instead.

namespace {

// The program's name without the build: "orbview" for "orbview-softfp".
std::string ManualName(const char* command) {
  std::string name = command;
  // Cuts at the first dash, so "a-b-c" gives "a"; a name without a dash is kept whole.
  const size_t dash = name.find('-');
  return dash == std::string::npos ? name : name.substr(0, dash);
}

std::string Help(const ConUsage& u) {
  std::string h;
  h += "Usage: ";
  h += u.command;
  h += " [--help | --version]\n\n";
  h += u.purpose;
  h += "\nThe answers come from standard input, typed or piped:\n";
  h += u.asks;
  // The example lands inside single quotes as printf's format, so a ' in it would end the quoting
  // and a % would be read as a conversion.
  h += "Example: printf '";
  h += u.example;
  h += "' | ";
  h += u.command;
  h += "\n";
  if (u.live != nullptr) {
    h += "\nLive view: ";
    h += u.command;
    h += " --live [OPTION VALUE]...\n";
    h += u.live;
  }
  h += "\nAt a terminal an answer can be edited as it is typed (Left/Right, Home/End,\n"
       "Backspace/Delete, Ctrl-A/E/K/U/W), and Up/Down bring back the answers given\n"
       "to the same question before, kept in $XDG_STATE_HOME/terralog/history.\n";
  // Empty when there is no checkout to name; the data folders here and the manual and README below
  // both turn on it.
  const std::string checkout = ConCheckout();
  h += "\nA map data file named without a '/' that is not in the current directory\n"
       "is looked for in each folder of TERRALOG_MAPS, then in\n" TERRALOG_INSTALLED_DATA;
  h += checkout.empty() ? ".\n" : ",\nthen in " + checkout + "/data.\n";
  h += "\nEnvironment:\n"
       "  TERRALOG_MAPS      folders searched for map data files, colon-separated\n"
       "  XDG_STATE_HOME     the answers' history folder (default ~/.local/state)\n";
  if (u.draws) {
    h += "  TERRALOG_SCREEN    how the picture is shown: auto (default), window,\n"
         "                     terminal or none\n"
         "  TERRALOG_TERMINAL  how the terminal view draws: auto (default), kitty,\n"
         "                     sixels, iterm, symbols, symbols:SET or halfblocks\n"
         "  TERRALOG_ASPECT    the dots' shape in the views: square (default) or monitor\n"
         "  TERRALOG_SNAPSHOT  a file name: the picture is saved there as PNG\n"
         "  TERRALOG_THREADS   threads that draw the map, 1 to 64 (default: by the\n"
         "                     file's size)\n";
  }
  if (u.limits != nullptr) {
    h += "\nKnown limits:\n";
    h += u.limits;
  }
  // Builds of one program share a manual page, so "orbview-softfp" points to "orbview".
  const std::string manual = ManualName(u.command);
  if (checkout.empty()) {
    h += "\nManual: man " + manual + "\n";
    h += "README: " TERRALOG_INSTALLED_DOC "/README.md\n";
  } else {
    h += "\nManual: man -l " + checkout + "/man/" + manual + ".1\n";
    h += "README: " + checkout + "/README.md\n";
  }
  return h;
}

[[noreturn]] void Print(const std::string& text) {
  // Output is buffered, so a full disk may show only at the flush; the || stops at the first
  // failure, leaving errno from that call.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    ConWriteFailed("standard output", errno);
  }
  std::exit(0);
}

}  // namespace

void ConArguments(int argc, char** argv, const ConUsage& usage) {
  if (argc < 2) return;
  const std::string_view arg = argv[1];
  // Print does not return, so each later test runs only when the earlier ones failed.
  if (arg == "--help") Print(Help(usage));
  if (arg == "--version") {
    Print(std::string(usage.command) + " (terralog) " TERRALOG_VERSION "\n");
  }
  const std::string line = std::string(usage.command) + ": unknown argument '" +
                           ConShown(arg) + "' (try --help)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(2);
}
