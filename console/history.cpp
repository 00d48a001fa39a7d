/*
 * Turns history text into entries and back, and carries one new answer at a time into the file on
 * disk. An entry's place in the vector is its only age: the front is oldest, the back newest.
 * HistoryParse and HistoryAdd both end in Trim, so their lists stay within the count bounds.
 * HistorySave reads, parses, adds, formats and replaces the file, while HistoryLoad stops after
 * the parse. Nothing is remembered between calls.
 */
#include "console/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 and pass for a control
// character, but as unsigned it is 195.
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool HasControl(std::string_view s) { return std::any_of(s.begin(), s.end(), IsControl); }

// Empty text counts as blank too, since all_of holds for an empty range.
bool IsBlankText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Keeps the newest kHistoryPerQuestion answers of each question and the
// kHistoryMostQuestions questions answered last.
void Trim(std::vector<HistoryEntry>& entries) {
  // The keys are views into the entries' own strings, so no entry may be moved until this scan is
  // over.
  std::map<std::string_view, size_t> seen;  // answers kept so far, newest first
  std::vector<bool> keep(entries.size(), false);
  for (size_t i = entries.size(); i-- > 0;) {
    auto [it, fresh] = seen.try_emplace(entries[i].question, 0);
    // With 64 questions counted, a 65th makes the size 65 and is taken out again, so its older
    // answers come up fresh and are dropped as well.
    if (fresh && seen.size() > kHistoryMostQuestions) {
      seen.erase(it);
      continue;
    }
    if (it->second < kHistoryPerQuestion) {
      ++it->second;
      keep[i] = true;
    }
  }
  std::vector<HistoryEntry> kept;
  for (size_t i = 0; i < entries.size(); ++i)
    if (keep[i]) kept.push_back(std::move(entries[i]));
  entries = std::move(kept);
}

// A folder from the environment: an absolute path, else nothing.
std::string AbsoluteFrom(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return {};
  return v;
}

// Makes `path` and the folders above it that are missing (mode 0700).
bool MakeFolders(const std::string& path) {
  // Recurses up to the nearest folder that exists, then makes the missing ones on the way back
  // down.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // EEXIST is success because another run may make the folder between the stat and this call.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string Folder() {
  std::string state = AbsoluteFrom("XDG_STATE_HOME");
  if (state.empty()) {
    const std::string home = AbsoluteFrom("HOME");
    if (home.empty()) return {};
    state = home + "/.local/state";
  }
  return state + "/terralog";
}

std::string ReadBounded(const std::string& path) {
  std::string text;
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the fstat below then lets
  // only a regular file be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[16384];
    while (text.size() < kHistoryMostRead) {
      const ssize_t n = ::read(fd, buf, std::min(sizeof buf, kHistoryMostRead - text.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<HistoryEntry> HistoryParse(std::string_view text) {
  std::vector<HistoryEntry> entries;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a last line cut short
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t tab = line.find('\t');
    if (line.size() > kHistoryLongestLine || tab == std::string_view::npos) continue;
    // Only the first tab divides the line; a second one falls in the answer, where HasControl
    // rejects the line.
    const std::string_view question = line.substr(0, tab), answer = line.substr(tab + 1);
    if (question.empty() || HasControl(question) || HasControl(answer) || IsBlankText(answer))
      continue;
    entries.push_back({std::string(question), std::string(answer)});
  }
  Trim(entries);
  return entries;
}

std::string HistoryFormat(const std::vector<HistoryEntry>& entries) {
  std::string text;
  for (const HistoryEntry& e : entries) {
    text += e.question;
    text += '\t';
    text += e.answer;
    text += '\n';
  }
  return text;
}

bool HistoryAdd(std::vector<HistoryEntry>& entries, std::string_view question,
                std::string_view answer) {
  // The 1 is the tab, so the sum matches the line length HistoryParse accepts: an 11-byte question
  // leaves room for 500 bytes of answer.
  if (question.empty() || IsBlankText(answer) || HasControl(answer) ||
      question.size() + 1 + answer.size() > kHistoryLongestLine) {
    return false;
  }
  std::string q(question);
  for (char& c : q)
    if (IsControl(c)) c = ' ';
  // Compares with the cleaned question, the form in which entries are stored.
  std::erase_if(entries, [&](const HistoryEntry& e) { return e.question == q && e.answer == answer; });
  entries.push_back({std::move(q), std::string(answer)});
  Trim(entries);
  return true;
}

std::string HistoryPath() {
  const std::string folder = Folder();
  return folder.empty() ? std::string() : folder + "/history";
}

std::vector<HistoryEntry> HistoryLoad() {
  const std::string path = HistoryPath();
  if (path.empty()) return {};
  return HistoryParse(ReadBounded(path));
}

void HistorySave(std::string_view question, std::string_view answer) {
  const std::string folder = Folder();
  if (folder.empty()) return;
  const std::string path = folder + "/history";
  std::vector<HistoryEntry> entries = HistoryParse(ReadBounded(path));
  if (!HistoryAdd(entries, question, answer)) return;
  if (!MakeFolders(folder)) return;
  // In the same folder, since rename cannot cross file systems; mkostemp writes the real name over
  // the X's.
  std::string temp = folder + "/.history.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return;
  const bool written = WriteAll(fd, HistoryFormat(entries));
  // close comes first so that the descriptor is released even after a failed write; the old file
  // is replaced only when all steps succeeded.
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
  }
}
