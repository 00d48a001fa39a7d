#pragma once
// Whether an X display answers at all, within a deadline: a display that
// accepts a connection and never answers (a stopped server, a listener
// that stays silent) would hang the X library's own open for good.
#include <string>

namespace view {

// How long a display may take to answer the connection set-up.
inline constexpr int kDisplayAnswerMs = 3000;

// Connects to the X display `name` (DISPLAY's form: [host]:number[.screen],
// a local one by its socket, a remote one by TCP) and sends the connection
// set-up; true when the server answers anything within `deadline_ms`.
// False with `why` (the display's name shown safely) when it cannot be
// reached or stays silent.
//
// With `held`, an answered connection is left open in *held (else -1) for
// the caller to close once the X library has its own: a server whose last
// client leaves resets, and a client that connects meanwhile is cut off.
bool DisplayAnswers(const std::string& name, int deadline_ms, std::string& why, int* held = nullptr);

}  // namespace view
