// Calls the page posts, read and routed through the shipped permission set to the program's
// commands and plug-ins over a made-up machine. Each line of the input is one call, in order (an
// open, then writes to it, …); a call whose key is "page-key" carries the key of the page shown.
// Besides not crashing: no file is written, made or removed outside the folders the page may write
// to (the permission set's folders of the made-up machine, and the autostart entry's folder).
#include <string>
#include <vector>

#include "bridge/page_call.h"
#include "bridge/page_key.h"
#include "bridge/router.h"
#include "commands/own_commands.h"
#include "fakes.h"
#include "files/saved_folders.h"
#include "files/scope_variables.h"
#include "files/write_grants.h"
#include "fuzz_input.h"
#include "plugins/plugins.h"
#include "shipped_context.h"

namespace {

using vyt::FileSystem;
using vyt::LastLink;

// Every path written, made or removed, as the system would resolve it.
std::vector<std::string> g_written;

class WatchedFileSystem : public vyt::test::FakeFileSystem {
 public:
  vyt::Status write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool append) override {
    note(path, LastLink::Follow);
    return FakeFileSystem::write_file(path, bytes, append);
  }
  vyt::Status write_text_file(const std::string& path, const std::string& text) override {
    note(path, LastLink::Follow);
    return FakeFileSystem::write_text_file(path, text);
  }
  vyt::Status mkdir(const std::string& path, bool recursive) override {
    note(path, LastLink::Follow);
    return FakeFileSystem::mkdir(path, recursive);
  }
  vyt::Status remove(const std::string& path, bool recursive) override {
    note(path, LastLink::Keep);  // a link is removed itself, not what it points at
    return FakeFileSystem::remove(path, recursive);
  }
  void note(const std::string& path, LastLink last) {
    const auto resolved = resolve(path, last);
    g_written.push_back(resolved ? resolved.value() : "<unresolved> " + path);
  }
};

class WatchedTransfers : public vyt::test::FakeFileTransfers {
 public:
  explicit WatchedTransfers(WatchedFileSystem& files) : files_(files) {}
  vyt::Result<vyt::OpenedWrite> open_write(const std::string& path, const vyt::WriteOptions& o,
                                           const vyt::WriteAdmits& admits) override {
    files_.note(path, LastLink::Follow);
    return FakeFileTransfers::open_write(path, o, admits);
  }

 private:
  WatchedFileSystem& files_;
};

// The made-up machine of FakePaths, with a link out of the Download folder.
void furnish(WatchedFileSystem& files) {
  for (const char* dir : {"/home", "/home/u", "/home/u/Downloads", "/home/u/Desktop", "/home/u/Documents",
                          "/home/u/Pictures", "/home/u/Videos", "/home/u/.local/share/cn.zentravo.assistant",
                          "/home/u/.config", "/home/u/.config/cn.zentravo.assistant", "/tmp", "/etc"}) {
    files.dirs.insert(dir);
  }
  files.files["/home/u/Downloads/a.txt"] = "a";
  files.files["/home/u/.bashrc"] = "rc";
  files.files["/etc/passwd"] = "root";
  files.links["/home/u/Downloads/out"] = "/etc";
  files.links["/tmp/home"] = "/home/u";
}

const std::vector<std::string>& allowed_folders() {
  static const std::vector<std::string> folders = {
      "/home/u/.local/share/cn.zentravo.assistant", "/tmp",          "/home/u/Downloads", "/home/u/Desktop",
      "/home/u/Documents",                          "/home/u/Pictures", "/home/u/Videos",  "/home/u/.config/autostart"};
  return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  static vyt::AppContext context = [] {
    vyt::AppContext c = vyt::test::fresh_context();
    vyt::test::FakePaths paths;
    WatchedFileSystem files;
    furnish(files);
    c.permissions.bind_variables(vyt::scope_variables(paths, files));
    return c;
  }();

  g_written.clear();
  vyt::test::FakePlatform platform;
  WatchedFileSystem files;
  furnish(files);
  WatchedTransfers transfers(files);
  vyt::ShellServices services{platform.windows, files,          platform.dialogs,   platform.opener,
                              platform.tasks,   platform.paths, transfers,          platform.clipboard};
  vyt::WriteGrants grants{"/home/u/.config/cn.zentravo.assistant"};
  vyt::SavedFolders saved_folders{platform.paths, files};
  vyt::CommandRouter router(context.permissions);
  vyt::register_plugins(router, context, services, grants, saved_folders);
  vyt::register_own_commands(router, services);

  vyt::PageKeys keys;
  const std::string page_key = keys.begin_load(vyt::PageKeys::Random{});
  keys.commit_load();

  for (const std::string_view line : pieces(text(data, size), '\n', 8)) {
    auto call = vyt::read_page_call(line);
    if (!call) continue;
    if (call.value().key == "page-key") call.value().key = page_key;
    int answers = 0;
    router.dispatch(vyt::page_invocation(std::move(call).value(), true, keys, "main"),
                    vyt::Reply{[&answers](nlohmann::json) { ++answers; }, [&answers](std::string) { ++answers; }});
    platform.tasks.run_all();
    require(answers <= 1, "a call is answered at most once");
  }
  for (const std::string& path : g_written) {
    bool inside = false;
    for (const std::string& folder : allowed_folders()) inside = inside || vyt::is_within(path, folder);
    if (!inside) std::fprintf(stderr, "written outside the allowed folders: %s\n", path.c_str());
    require(inside, "no write leaves the allowed folders");
  }
  return 0;
}
