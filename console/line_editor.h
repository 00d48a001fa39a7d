#pragma once
// Answers typed at a terminal, read with line editing (Left/Right,
// Home/End, Backspace/Delete, Ctrl-A/E/K/U/W) and a history per question
// (Up/Down) kept across runs (console/history.h).
//
// The terminal is given back exactly as it was after every line, also when
// a signal ends the program while a line is being typed; a stop (Ctrl-Z)
// gives it back meanwhile and editing goes on after the continue. Only
// what is typed is read from the terminal, one byte at a time, so bytes
// typed ahead of a later question or of the graphics screen stay there.

#include <string>
#include <string_view>

// True when standard input and standard output are both terminals and the
// editor can be set up there (decided once). Without it answers are read
// from stdin as they come.
bool ConLineEditing();

// Reads one line with editing. `prompt` is the text of the cursor's line,
// not yet written: the editor writes it once it has taken the terminal, so
// that it knows where the answer starts; `question` names the history the Up arrow
// brings back and where the answer is added. Returns false at the end of
// input before any character; `line` is without its end, and `ended` tells
// whether it had one.
bool ConEditLine(std::string_view prompt, std::string_view question, std::string& line,
                 bool& ended);
