/*
 * Runs command handlers without a desktop or a disk. A test seeds the public fields of a
 * FakePlatform, passes its services() to the code under test, sends a local_call() with capture(),
 * and then reads the Answer and the recorded calls. Replies may arrive late: FakeTaskPool keeps
 * tasks until run_all(), and FakeDialogs keeps callbacks until the test invokes them. The fakes do
 * not consult each other, so a folder named by FakePaths is absent from FakeFileSystem until
 * something adds it.
 */
#pragma once
// In-memory stand-ins for the platform interfaces, recording what the code under test asks of them.
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invocation.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/file_transfers.h"
#include "platform/opener.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/task_pool.h"
#include "platform/window_ops.h"

namespace vyt::test {

// Records every operation as "<op> <label>"; an operation named in `failing` fails with "<op> failed".
class FakeWindowOps : public WindowOps {
 public:
  // Only exists() looks here; the other operations do not check their label against it.
  std::set<std::string> windows{"main"};
  std::set<std::string> fullscreen;
  // Holds operation names without a label, so "show" fails for every window.
  std::set<std::string> failing;
  std::vector<std::string> calls;

  bool exists(std::string_view label) override { return windows.count(std::string(label)) > 0; }
  Status unminimize(std::string_view label) override { return op("unminimize", label); }
  Status show(std::string_view label) override { return op("show", label); }
  Status focus(std::string_view label) override { return op("focus", label); }
  Status hide(std::string_view label) override { return op("hide", label); }
  Result<bool> is_fullscreen(std::string_view label) override {
    if (Status s = op("is_fullscreen", label); !s) return Result<bool>::failure(s.error());
    return fullscreen.count(std::string(label)) > 0;
  }

 private:
  // Records before it fails, so a failed attempt shows in calls too: show on main gives "show
  // main", then the error "show failed".
  Status op(const std::string& name, std::string_view label) {
    calls.push_back(name + " " + std::string(label));
    if (failing.count(name)) return fail(name + " failed");
    return ok_status();
  }
};

// Files and folders by absolute path. Reading a folder fails as it does on a real system.
class FakeFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // Parents are neither created nor required: writing /a/b leaves dirs alone.
  std::set<std::string> dirs{"/"};
  std::map<std::string, std::string> links;  // link path -> absolute target
  std::vector<std::string> calls;

  // With Keep the last name is left alone and only its parent is followed, so the result can name
  // a link itself. With a link from /l to /d, /l/x gives /d/x either way, while /l gives /l with
  // Keep and /d without.
  Result<std::string> resolve(const std::string& path, LastLink last) override {
    if (last == LastLink::Keep) {
      std::string trimmed = path;
      while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
      const std::size_t slash = trimmed.rfind('/');
      const std::string name = trimmed.substr(slash + 1);
      // The root, "." and ".." have no entry name to keep, so they take the full walk below.
      if (!name.empty() && name != "." && name != "..") {
        const std::string parent = follow(trimmed.substr(0, slash));
        // The root is written as nothing here, or the result would begin with two slashes.
        return (parent == "/" ? "" : parent) + "/" + name;
      }
    }
    return follow(path);
  }

  Result<bool> exists(const std::string& path) override {
    calls.push_back("exists " + path);
    return files.count(path) > 0 || dirs.count(path) > 0;
  }
  // As in the other operations below, the path is matched as given and no link is followed.
  Result<FileInfo> stat(const std::string& path) override {
    calls.push_back("stat " + path);
    if (dirs.count(path)) return FileInfo{false, true, false, 0, 0};
    const auto it = files.find(path);
    if (it == files.end()) return Result<FileInfo>::failure("No such file or directory: " + path);
    return FileInfo{true, false, false, it->second.size(), 1700000000000};
  }
  Result<std::vector<DirEntry>> read_dir(const std::string& path) override {
    calls.push_back("read_dir " + path);
    if (!dirs.count(path)) return Result<std::vector<DirEntry>>::failure("No such directory: " + path);
    std::vector<DirEntry> out;
    // The root already ends in a slash. For /d the prefix is /d/, so /d/a.txt is listed as a.txt,
    // while /d/s/b.txt has another slash and is left out.
    const std::string prefix = path == "/" ? "/" : path + "/";
    for (const auto& [p, _] : files) {
      if (p.rfind(prefix, 0) == 0 && p.find('/', prefix.size()) == std::string::npos) {
        out.push_back({p.substr(prefix.size()), true, false, false});
      }
    }
    return out;
  }
  Result<std::vector<std::uint8_t>> read_file(const std::string& path) override {
    calls.push_back("read_file " + path);
    if (dirs.count(path)) return Result<std::vector<std::uint8_t>>::failure("Is a directory: " + path);
    const auto it = files.find(path);
    if (it == files.end()) return Result<std::vector<std::uint8_t>>::failure("No such file or directory: " + path);
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  Result<std::string> read_text_file(const std::string& path) override {
    calls.push_back("read_text_file " + path);
    const auto it = files.find(path);
    if (it == files.end()) return Result<std::string>::failure("No such file or directory: " + path);
    return it->second;
  }
  Status write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool append) override {
    calls.push_back("write_file " + path);
    std::string text(bytes.begin(), bytes.end());
    // Appending to a missing file starts from an empty one, because files[path] creates it.
    files[path] = append ? files[path] + text : text;
    return ok_status();
  }
  Status write_text_file(const std::string& path, const std::string& text) override {
    calls.push_back("write_text_file " + path);
    files[path] = text;
    return ok_status();
  }
  // Adds this one path even when recursive; the flag shows only in calls.
  Status mkdir(const std::string& path, bool recursive) override {
    calls.push_back(std::string("mkdir ") + path + (recursive ? " recursive" : ""));
    dirs.insert(path);
    return ok_status();
  }
  Status remove(const std::string& path, bool) override {
    calls.push_back("remove " + path);
    // Stops at the first of the three that holds the path, and leaves entries below a removed
    // folder in place.
    if (!files.erase(path) && !dirs.erase(path) && !links.erase(path)) return fail("No such file or directory: " + path);
    return ok_status();
  }

 private:
  // Every link on the way replaced by its target, "." and ".." applied after that.
  std::string follow(const std::string& path) const {
    std::deque<std::string> todo;
    auto push_front_parts = [&todo](const std::string& p) {
      std::vector<std::string> parts;
      for (std::size_t i = 0; i <= p.size();) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        if (j > i) parts.push_back(p.substr(i, j - i));
        i = j + 1;
      }
      // The parts of a link's target go ahead of those still waiting, in their own order; empty
      // parts from doubled slashes were skipped above.
      todo.insert(todo.begin(), parts.begin(), parts.end());
    };
    push_front_parts(path);
    std::string out;
    for (int hops = 0; !todo.empty();) {
      const std::string part = todo.front();
      todo.pop_front();
      if (part == ".") continue;
      if (part == "..") {
        out.erase(out.empty() ? 0 : out.rfind('/'));
        continue;
      }
      const std::string candidate = out + "/" + part;
      // Up to 39 links are followed; after that a link counts as a plain name, so a cycle of links
      // ends. Targets are absolute, which is why out starts again from the root.
      if (const auto link = links.find(candidate); link != links.end() && ++hops < 40) {
        out.clear();
        push_front_parts(link->second);
      } else {
        out = candidate;
      }
    }
    return out.empty() ? "/" : out;
  }
};

class FakePaths : public Paths {
 public:
  // Set it to nullopt to make app_data_dir() fail.
  std::optional<std::string> app_data = "/home/u/.local/share/cn.zentravo.assistant";
  std::string autostart = "/home/u/.config/autostart";
  std::string executable = "/opt/vyt/vyt-assistant";

  Result<std::string> app_data_dir() override {
    if (!app_data) return Result<std::string>::failure("no data folder");
    return *app_data;
  }
  Result<std::string> home_dir() override { return std::string("/home/u"); }
  Result<std::string> temp_dir() override { return std::string("/tmp"); }
  Result<std::string> downloads_dir() override { return std::string("/home/u/Downloads"); }
  Result<std::string> desktop_dir() override { return std::string("/home/u/Desktop"); }
  Result<std::string> documents_dir() override { return std::string("/home/u/Documents"); }
  Result<std::string> pictures_dir() override { return std::string("/home/u/Pictures"); }
  Result<std::string> videos_dir() override { return std::string("/home/u/Videos"); }
  Result<std::string> autostart_dir() override { return autostart; }
  Result<std::string> config_dir() override { return std::string("/home/u/.config/cn.zentravo.assistant"); }
  Result<std::string> executable_path() override { return executable; }
};

// Holds tasks until the test runs them, so it can see that nothing was answered before.
class FakeTaskPool : public TaskPool {
 public:
  std::deque<std::function<void()>> workers;
  std::deque<std::function<void()>> ui;

  void spawn(std::function<void()> task) override { workers.push_back(std::move(task)); }
  void post_to_ui(std::function<void()> fn) override { ui.push_back(std::move(fn)); }

  // Workers drain first, then the ui queue, and the outer loop goes round again because a ui task
  // may spawn another worker. A worker whose reply spawns a second worker thus runs as worker,
  // reply, worker. Tasks that keep queueing new ones would not let it return.
  void run_all() {
    while (!workers.empty() || !ui.empty()) {
      while (!workers.empty()) {
        // Taken out of the queue before it runs, since it may push to the same queue.
        auto t = std::move(workers.front());
        workers.pop_front();
        t();
      }
      while (!ui.empty()) {
        auto t = std::move(ui.front());
        ui.pop_front();
        t();
      }
    }
  }
};

class FakeDialogs : public Dialogs {
 public:
  struct Shown {
    std::string title, text;
    MessageKind kind = MessageKind::Info;
    std::string ok_label, cancel_label;
  };
  std::vector<Shown> messages;
  std::vector<Shown> questions;
  // Filled together with questions, so the same index belongs to the same dialog.
  std::vector<std::function<void(bool)>> pending_answers;
  struct Chooser {
    std::string kind;  // "save" or "folder"
    std::string title, folder, name;
    // Nothing is chosen until the test calls this, with a path or nullopt.
    std::function<void(std::optional<std::string>)> answer;
  };
  std::vector<Chooser> choosers;

  // The callback is not kept, so nothing that depends on it runs.
  void message(const std::string& title, const std::string& text, MessageKind kind, std::function<void()>) override {
    messages.push_back({title, text, kind, {}, {}});
  }
  void confirm(const std::string& title, const std::string& text, const std::string& ok_label,
               const std::string& cancel_label, std::function<void(bool)> answered) override {
    questions.push_back({title, text, MessageKind::Info, ok_label, cancel_label});
    pending_answers.push_back(std::move(answered));
  }
  void save_file(const std::string& title, const SaveDialogStart& start,
                 std::function<void(std::optional<std::string>)> chosen) override {
    choosers.push_back({"save", title, start.folder, start.name, std::move(chosen)});
  }
  void pick_folder(const std::string& title, const std::string& start_folder,
                   std::function<void(std::optional<std::string>)> chosen) override {
    choosers.push_back({"folder", title, start_folder, {}, std::move(chosen)});
  }
};

// Hands out made-up tokens and records what was asked, as "<op> <path or rid> …".
class FakeFileTransfers : public FileTransfers {
 public:
  std::vector<std::string> calls;
  std::uint64_t size = 5;
  std::optional<std::string> failing;  // every call fails with this text

  Result<ReadOffer> offer_read(const std::string& path) override {
    calls.push_back("read " + path);
    if (failing) return Result<ReadOffer>::failure(*failing);
    // The number is the count of all calls so far, not of reads: a read after one open gives
    // read-token-2.
    return ReadOffer{"read-token-" + std::to_string(calls.size()), size};
  }
  Result<OpenedWrite> open_write(const std::string& path, const WriteOptions& o, const WriteAdmits& admits) override {
    calls.push_back("open " + path + (o.create ? " create" : "") + (o.create_new ? " createNew" : "") +
                    (o.next_free_name ? " nextFreeName" : ""));
    // Kept even when the call then fails, so that a test can look at it afterwards.
    last_admits = admits;
    if (failing) return Result<OpenedWrite>::failure(*failing);
    return OpenedWrite{7, path, "write-token"};
  }
  Status close_write(std::uint64_t rid, bool discard) override {
    calls.push_back("close " + std::to_string(rid) + (discard ? " discard" : ""));
    if (failing) return fail(*failing);
    return ok_status();
  }
  Result<std::string> save_new(const std::string& path, const std::vector<std::uint8_t>& bytes,
                               std::uint32_t mode) override {
    char octal[8];
    // The mode is recorded in octal: 0600 for /a/b gives "save /a/b 600".
    std::snprintf(octal, sizeof octal, "%o", mode);
    calls.push_back("save " + path + " " + octal);
    if (failing) return Result<std::string>::failure(*failing);
    // calls keeps the path asked for, saved the one written; they differ once saved_as names
    // another path.
    const std::string written = saved_as.value_or(path);
    saved[written] = std::string(bytes.begin(), bytes.end());
    return written;
  }
  WriteAdmits last_admits;
  std::optional<std::string> saved_as;  // the free name save_new finds (else the name asked for)
  std::map<std::string, std::string> saved;
};

class FakeOpener : public Opener {
 public:
  std::vector<std::string> opened;
  // The handler's failure, when set: what every later call is answered with.
  std::optional<std::string> failure;
  // done runs before this returns, so the caller's state must be ready for it by then.
  void open_url(const std::string& url, Opened done) override {
    opened.push_back("url " + url);
    done(failure ? fail(*failure) : ok_status());
  }
  void open_path(const std::string& path, Opened done) override {
    opened.push_back("path " + path);
    done(failure ? fail(*failure) : ok_status());
  }
};

// Answers with `copied`: at once, or with `answers_later` once `answer()` is called, as the
// system's clipboard does.
class FakeClipboard : public Clipboard {
 public:
  CopiedFiles copied;
  bool answers_later = false;
  std::vector<FilesDone> waiting;
  void read_copied_files(FilesDone done) override {
    waiting.push_back(std::move(done));
    if (!answers_later) answer();
  }
  void answer() {
    // Moved out first: a callback may ask for the files again, which adds to waiting while this
    // loop runs. A moved-from vector has no guaranteed content, hence the clear.
    auto now = std::move(waiting);
    waiting.clear();
    for (auto& done : now) done(copied);
  }
};

struct FakePlatform {
  FakeWindowOps windows;
  FakeFileSystem files;
  FakeDialogs dialogs;
  FakeOpener opener;
  FakeTaskPool tasks;
  FakePaths paths;
  FakeFileTransfers transfers;
  FakeClipboard clipboard;
  std::set<std::string> entries_refused;  // desktop entries the desktop would not load
  ShellServices services() {
    // The callback reads entries_refused when it is called, so later changes count. It holds this,
    // so the platform must stay in place for as long as the services are used.
    return ShellServices{windows, files, dialogs, opener, tasks, paths, transfers, clipboard, "bin",
                         [this](const std::string& path) { return entries_refused.count(path) == 0; }};
  }
};

// What the page's promise got.
struct Answer {
  // Counts values and errors together, so a command that answers twice shows as 2.
  int calls = 0;
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
  bool settled() const { return calls > 0; }
};

// The reply refers to a, which must therefore live until the last queued task that may answer has
// run.
inline Reply capture(Answer& a) {
  return Reply{[&a](nlohmann::json v) {
                 ++a.calls;
                 a.value = std::move(v);
               },
               [&a](std::string e) {
                 ++a.calls;
                 a.error = std::move(e);
               }};
}

// Counts as a call from the program's own origin, made by main, the one window FakeWindowOps
// starts with.
inline Invocation local_call(std::string command, nlohmann::json args = nlohmann::json::object()) {
  return Invocation{std::move(command), std::move(args), true, "main"};
}

}  // namespace vyt::test
