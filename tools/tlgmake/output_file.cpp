/*
 * Prepares outputs aside and puts them in place only once they are complete. A target is resolved
 * first and can be compared with InputFiles; then a single file goes through OutputFile (open,
 * write, Commit), and a library's data set through OutputFolder (create, let the library write to
 * path(), Commit). The folder's Commit works in phases: check the names, set modes and sync, then
 * move, so that a refused name leaves the old files untouched. Replaced and stale files pass
 * through the same temporary folder, whose removal deletes them.
 */
#include "tools/tlgmake/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "fileio/safe_write.h"
#include "tools/tlgmake/errors.h"

namespace {

// "out.tlg" gives ".", "/out.tlg" gives "/" and "maps/out.tlg" gives "maps", so the result can
// always be opened or prefixed to a name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Errno(const std::string& name, int err) { return Shown(name) + ": " + std::strerror(err); }

// Removes `path` and everything under it, following no link.
void RemoveTree(const std::string& path) {
  // FTW_DEPTH visits a folder's contents before the folder itself, because rmdir takes only an
  // empty one. FTW_PHYS reports a link as a link, so unlink removes it and not what it points to.
  // Returning 0 keeps the walk going when a removal fails.
  nftw(path.c_str(), [](const char* p, const struct stat* st, int, FTW*) {
    if (S_ISDIR(st->st_mode)) rmdir(p);
    else unlink(p);
    return 0;
  }, 16, FTW_DEPTH | FTW_PHYS);
}

// Blocks every signal that can be blocked while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  // Restores the earlier mask; signals that arrived meanwhile were pending and are delivered now.
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

namespace {

// ResolveOutput of `name`, its faults named `shown`.
OutputTarget Resolve(const std::string& name, const std::string& shown, bool folder_ok) {
  OutputTarget t;
  fileio::ResolveOptions options;
  options.folder_ok = folder_ok;
  if (fileio::ResolveTarget(name, options, t)) return t;
  switch (t.problem) {
    case fileio::Problem::kNotRegular:
      throw Failure{Shown(shown) + ": not a regular file; not overwritten"};
    case fileio::Problem::kIsInput:
      throw Failure{Shown(shown) + ": is also an input; not overwritten"};
    default:
      throw Failure{Errno(shown, t.error)};
  }
}

}  // namespace

OutputTarget ResolveOutput(const std::string& name, bool folder_ok) {
  return Resolve(name, name, folder_ok);
}

// `t.st` describes a file only when the target exists, so `exists` is tested first.
bool IsTarget(const OutputTarget& t, const struct stat& st) {
  return t.exists && fileio::SameFile(t.st, st);
}

void InputFiles::Add(const struct stat& st) { ids_.push_back(st); }

// stat follows links, so the identity kept is that of the file actually read. A name that cannot
// be examined adds nothing and raises no error here.
void InputFiles::AddName(const std::string& name) {
  struct stat st {};
  if ((name == "-" ? fstat(0, &st) : stat(name.c_str(), &st)) == 0) Add(st);
}

bool InputFiles::Has(const struct stat& st) const {
  for (const struct stat& id : ids_)
    if (fileio::SameFile(id, st)) return true;
  return false;
}

void InputFiles::CheckNot(const OutputTarget& t) const {
  if (t.exists && Has(t.st)) throw Failure{Shown(t.name) + ": is also an input; not overwritten"};
}

void InstallOutputSignals() { fileio::RemoveTemporariesOnSignals(); }

// The writer borrows the descriptor of `file_`, so Open must succeed first. `writer_` is declared
// after `file_` and is therefore destroyed before it.
OutputFile::OutputFile(const OutputTarget& target) : target_(target) {
  if (!file_.Open(target_)) throw Failure{Errno(target_.name, errno)};
  writer_ = std::make_unique<FdWriter>(file_.fd(), Shown(target_.name));
}

OutputFile::~OutputFile() = default;

void OutputFile::Commit() {
  // Bytes still in the buffer must reach the temporary file before it takes the target's name.
  writer_->Flush();
  if (!file_.Commit()) throw Failure{Errno(target_.name, errno)};
}

// Signals are held before the folder exists, so none can end the program between its creation and
// the recording of its name. When creation fails, the destructor will not run, so the hold is
// released here, after errno is saved.
OutputFolder::OutputFolder(const OutputTarget& target) : target_(target) {
  const std::string dir = DirectoryOf(target_.path), base = BaseOf(target_.path);
  // The folder lies in the target's own directory, which lets Commit use rename, since that cannot
  // cross file systems.
  std::string tmpl = dir + "/.tlgmake-XXXXXX";
  fileio::HoldSignals();
  if (mkdtemp(tmpl.data()) == nullptr) {
    const int err = errno;
    fileio::ReleaseSignals();
    throw Failure{Errno(target_.name, err)};
  }
  folder_ = tmpl;
  inner_ = folder_ + "/" + base;
}

// Clearing `folder_` makes a second call harmless: the destructor calls this again after
// CheckSignal has.
void OutputFolder::Remove() {
  if (folder_.empty()) return;
  RemoveTree(folder_);
  folder_.clear();
}

OutputFolder::~OutputFolder() {
  Remove();
  fileio::ReleaseSignals();
}

void OutputFolder::CheckSignal() {
  if (fileio::HeldSignal()) {
    // The folder goes first, because releasing the signals can end the program without running any
    // destructor.
    Remove();
    fileio::ReleaseSignals();
  }
}

namespace {

// One name the library wrote and where it goes.
struct Move {
  std::string from, to, shown;  // in the folder; its place; its name in messages
  bool folder = false;          // a folder data set
  bool existed = false;         // something is at `to`
  struct stat old {};           // what is at `to`
  std::string backup;           // a link to the old file, or where the old folder went
  bool placed = false;
};

void SyncTree(const std::string& path) {
  nftw(path.c_str(), [](const char* p, const struct stat* st, int, FTW*) {
    const int fd = open(p, (S_ISDIR(st->st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
    return 0;
  }, 16, FTW_PHYS);
}

// Whether any file under the folder `path` is an input.
bool HoldsInput(const std::string& path, const InputFiles& inputs) {
  // nftw's callback is a plain function with no argument for context, so the inputs reach it
  // through a static pointer. Returning 1 stops the walk and becomes nftw's own result.
  static const InputFiles* g_inputs;
  g_inputs = &inputs;
  return nftw(path.c_str(), [](const char*, const struct stat* st, int, FTW*) {
    return g_inputs->Has(*st) ? 1 : 0;
  }, 16, FTW_PHYS) == 1;
}

// Swaps two existing names atomically; it fails where the file system does not support that.
bool Exchange(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

void OutputFolder::Commit(const Placement& placement) {
  const std::string dir = DirectoryOf(target_.path), base = BaseOf(target_.path);
  // The names are listed before any ".old." or ".stale." entry is made in this folder, so those
  // are never taken for output.
  std::vector<std::string> names;
  if (DIR* d = opendir(folder_.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // Every name is checked before anything moves.
  std::vector<Move> moves;
  for (const std::string& n : names) {
    Move m;
    m.from = folder_ + "/" + n;
    const bool main = n == base;
    struct stat st {};
    // lstat does not follow links, so a link the library made is refused below as neither file nor
    // folder.
    if (lstat(m.from.c_str(), &st) != 0) throw Failure{Errno(target_.name, errno)};
    m.folder = S_ISDIR(st.st_mode);
    if (!m.folder && !S_ISREG(st.st_mode))
      throw Failure{Shown(target_.name) + ": the writer made " + Shown(n) +
                    ", which is no file or folder; nothing written"};
    const size_t slash = target_.name.rfind('/');
    // Side files are placed by the resolved path but reported beside the name given. If
    // "maps/out.shp" links to "/data/roads.shp", the library's "roads.dbf" goes to
    // "/data/roads.dbf" and messages call it "maps/roads.dbf".
    const std::string side =
        slash == std::string::npos ? n : target_.name.substr(0, slash + 1) + n;
    const OutputTarget t = main ? target_ : Resolve(dir + "/" + n, side, true);
    m.to = t.path;
    m.shown = main ? target_.name : side;
    m.existed = t.exists;
    m.old = t.st;
    if (m.existed) {
      if (S_ISDIR(m.old.st_mode) != m.folder)
        throw Failure{Shown(m.shown) + (m.folder ? ": not a folder; not replaced by one"
                                                 : ": not a regular file; not overwritten")};
      if (placement.inputs && placement.inputs->Has(m.old))
        throw Failure{Shown(m.shown) + ": is also an input; not overwritten"};
      if (m.folder) {
        // Without a `folder_replaceable` function no existing folder is replaced.
        if (!placement.folder_replaceable || !placement.folder_replaceable(m.to))
          throw Failure{Shown(m.shown) + ": a folder that is no data set of this format; not replaced"};
        if (placement.inputs && HoldsInput(m.to, *placement.inputs))
          throw Failure{Shown(m.shown) + ": holds an input; not replaced"};
      }
    }
    moves.push_back(m);
  }
  std::vector<std::string> stale;
  for (const std::string& s : placement.stale) {
    struct stat st {};
    // A missing name is skipped, and so are folders and symbolic links, as lstat looks at the name
    // itself.
    if (lstat(s.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool replaced = false;
    // A stale file that a move replaces is left out, found by device and inode. After the moves
    // its name belongs to the new file, which would otherwise be taken away.
    for (const Move& m : moves) replaced |= m.existed && m.old.st_dev == st.st_dev && m.old.st_ino == st.st_ino;
    if (replaced) continue;
    if (placement.inputs && placement.inputs->Has(st))
      throw Failure{Shown(s) + ": is also an input; not removed"};
    stale.push_back(s);
  }

  // Modes: an old file's or folder's own, else the new one's by the umask.
  const mode_t mask = umask(0);
  umask(mask);
  for (const Move& m : moves) {
    const int fd = open(m.from.c_str(), (m.folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) throw Failure{Errno(m.shown, errno)};
    int rc = 0;
    if (m.existed) {
      // The owner is set before the mode because a change of owner can clear the set-id bits.
      // Failing to change the owner is tolerated; failing to set the mode is not.
      if (m.old.st_uid != geteuid() || m.old.st_gid != getegid())
        (void)!fchown(fd, m.old.st_uid, m.old.st_gid);  // where allowed
      rc = fchmod(fd, m.old.st_mode & 07777);
    } else {
      rc = fchmod(fd, (m.folder ? 0777 : 0666) & ~mask);
    }
    // Saved because close may change errno.
    const int err = errno;
    close(fd);
    if (rc != 0) throw Failure{Errno(m.shown, err)};
    // Syncing after the mode change and before the renames gets the contents to disk before the
    // final name leads to them.
    SyncTree(m.from);
  }
  // The last point where a held signal ends the run with the old files still in place.
  CheckSignal();

  {
    // Blocked signals wait until this scope ends, so none of them can stop the program between two
    // moves and leave old and new files mixed.
    SignalsHeld held;
    int n = 0;
    auto undo = [&] {
      for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        if (!it->placed) continue;
        if (it->folder && it->existed) {
          if (!Exchange(it->from, it->to)) rename(it->backup.c_str(), it->to.c_str());
        } else if (!it->backup.empty()) {
          rename(it->backup.c_str(), it->to.c_str());
        } else {
          unlink(it->to.c_str());
        }
      }
    };
    for (Move& m : moves) {
      int rc = 0;
      if (m.folder && m.existed) {
        // Swapped in one step where the file system can; the old folder
        // then sits in the temporary one and goes with it.
        if (Exchange(m.from, m.to)) {
          m.placed = true;
          continue;
        }
        // rename cannot replace a folder that has contents, so the old one is moved out of the way
        // first.
        m.backup = folder_ + "/.old." + std::to_string(n++);
        rc = rename(m.to.c_str(), m.backup.c_str());
        if (rc == 0) rc = rename(m.from.c_str(), m.to.c_str());
      } else {
        if (m.existed) {
          // The old file gets a second link instead of being moved away, so its name never goes
          // missing: the rename below replaces it in one step.
          m.backup = folder_ + "/.old." + std::to_string(n++);
          if (link(m.to.c_str(), m.backup.c_str()) != 0) m.backup.clear();
        }
        rc = rename(m.from.c_str(), m.to.c_str());
      }
      if (rc != 0) {
        const int err = errno;
        undo();
        throw Failure{Errno(m.shown, err)};
      }
      m.placed = true;
    }
    // Stale files move into the temporary folder and are deleted with it. `n` carries on from the
    // backups, so each gets its own name.
    for (const std::string& s : stale) rename(s.c_str(), (folder_ + "/.stale." + std::to_string(n++)).c_str());
  }
  // Syncing the directory makes the renames in it durable, not just the files' contents.
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    fsync(d);
    close(d);
  }
}

std::string WriteFailureReason(const std::string& path) { return fileio::WriteFailureReason(path); }
