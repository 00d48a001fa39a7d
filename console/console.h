#pragma once
// The console conventions shared by all four programs: prompts, answers read
// from standard input, numbers read as a person types them, the one-line
// error report, and the integer and fixed-point number forms.
//
// All input goes through C stdio's `stdin` and all output through `stdout`,
// so the dialogue and the emulated keyboard share one buffer. When standard
// input and output are both terminals, answers are typed with line editing
// and a history per question (console/line_editor.h) and the screen shows
// the same text; the bytes of piped or redirected input are read as they
// come, under the rules below, and the output is the same byte for byte.
//
// Reading rules:
// - An answer is one line. Its end of line is "\n"; a "\r" just before it is
//   part of the line ending, not of the answer.
// - A field answer (ConReadField) keeps its first n characters; the rest of
//   the line is read and discarded. A blank line is a valid (empty) answer.
// - A number answer (ConReadInt, ConReadReal) skips blank lines, as a
//   formatted read does, and takes the first line that holds anything. Its
//   first word (up to a blank or a tab) is the answer and the rest of that
//   line is discarded; the blanks before and after it may be as many as
//   they come, but a word of more than 1000 characters is no number. The
//   word must be exactly one number in decimal form: an optional sign,
//   digits, for a REAL also a decimal point and an exponent ("e" or "E",
//   optional sign, digits). "nan", "inf", "1,5", hexadecimal forms and
//   numbers with letters attached are not numbers.
// - An answer that is not a number, a number out of range (an integer
//   outside -32767..32767, a REAL beyond the largest float), and the end
//   of input before an answer all end the program with the error report;
//   that of an answer that is not a number ends with the form it takes,
//   "(a decimal number such as -12.5; the first word of the line is read)"
//   ("a whole number such as -12" for an integer).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#ifdef TERRALOG_FUZZ
// In the fuzz build the error report throws this instead of ending the
// process, so that a fuzz target goes on with its next input.
struct ConsoleExit {
  int status;
};
#endif

// Sets the program name that starts every error report ("geolist"), and
// makes a write past the file size limit fail (EFBIG) rather than end the
// program by its signal, so that it is reported.
void ConSetProgram(const char* name);

// Output to a file is held back until the map data file is known: while
// standard output is a regular file or a block device, which may be the
// very map data file that is yet to be named, ConWrite keeps what it is
// given in memory (and ends the program with a report past 1 MiB), ConFlush
// does nothing, and nothing reaches the file. ConReleaseOutput writes what
// was held and lets everything after it through; ConDropOutput forgets it
// (standard output is the map data file). An error report writes what is
// held first, unless it was dropped. A terminal or a pipe is never held.
bool ConOutputHeld();
void ConReleaseOutput();
void ConDropOutput();

// Writes `text` to standard output with no end of line and flushes it. At
// a terminal the text of the cursor's line stays held until it is read
// after (the line editor then writes it as its prompt), ConFlush, the end
// of the line, an error report or the exit.
void ConPrompt(std::string_view text);

// Writes `text` to standard output (buffered); a failed write is reported.
// At a terminal the text after its last end of line is held as ConPrompt
// says.
void ConWrite(std::string_view text);

// Writes an end of line to standard output and flushes it.
void ConEndLine();

// Flushes standard output; a failed write is reported (ConWriteFailed).
void ConFlush();

// Reads one line from stdin; keeps its first n characters, discards the
// rest; pads with blanks to n characters when pad_to_n. The end of input
// before any character of the line is an error report naming `what`.
// With `typed`, that receives the line as typed, for a report: at most
// kTypedShown characters, "..." after a longer line; it is longer than n
// exactly when the answer was cut.
std::string ConReadField(size_t n, bool pad_to_n, std::string_view what = "the answer",
                         std::string* typed = nullptr);
inline constexpr size_t kTypedShown = 200;

// Reads an integer answer, -32767..32767 (see the reading rules above).
// `what` names the answer in the error report, e.g. "the latitude".
int16_t ConReadInt(std::string_view what);

// Reads a single-precision answer (see the reading rules above); a value
// beyond the largest float is out of range, one below the smallest rounds.
float ConReadReal(std::string_view what);

// The error report: flushes stdout, writes one line on stderr,
//   <program>: <error> "<input>"[: <detail>]
// and ends the program with exit(1) (atexit handlers run).
[[noreturn]] void ConFail(std::string_view error, std::string_view input,
                          std::string_view detail = {});

// `s` as an error report shows it: control characters as '?'.
std::string ConShown(std::string_view s);

// The error report without an input: "<program>: <message>", exit(1).
[[noreturn]] void ConFailMessage(std::string_view message);

// A write to `where` ("standard output", "print file \"x\"") failed with
// errno `errnum`. A reader that went away (EPIPE) ends the program quietly
// with status 141, as the pipe signal would; any other error is reported:
// "<program>: cannot write to <where>: <reason>", exit(1).
[[noreturn]] void ConWriteFailed(std::string_view where, int errnum);

// Integer form: decimal digits, a leading "-" when negative, right-aligned
// in `width` characters; a longer number takes the room it needs.
std::string FormatInt(long long v, int width);

// Fixed-point form of `v` with `decimals` decimals in `width` characters:
// at most 7 significant digits, rounded half up from the exact decimal
// value of v (a float converts to double exactly), positions beyond them
// written as 0, always a decimal point, at least one digit before it.
std::string FormatFixed(double v, int width, int decimals);

// Count form: the digits of `count` and a point, right-aligned in `width`;
// a longer count widens the field. Up to seven digits this is the
// fixed-point form without decimals; beyond, every digit is kept.
std::string FormatCount(long long count, int width);

// Appends the integer form of v, right-aligned in `width`, to `out`;
// returns the end of what it wrote. `out` needs room for max(width, 20).
char* AppendInt(char* out, long long v, int width);
