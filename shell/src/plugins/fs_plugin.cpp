#include "plugins/fs_plugin.h"

#include "bridge/answer.h"
#include "bridge/args.h"

namespace vyt {
namespace {

using nlohmann::json;
using Matched = std::vector<const PermissionEntry*>;

JsonResult done(const Status& s) {
  if (!s) return JsonResult::failure(s.error());
  return json(nullptr);
}

template <class T, class F>
JsonResult convert(const Result<T>& r, F&& to_json) {
  if (!r) return JsonResult::failure(r.error());
  return to_json(r.value());
}

// What a command does with a link at the end of its path.
enum class OnLink {
  Follow,           // acts on what it points at
  Itself,           // acts on the link (remove)
  ItselfAndTarget,  // reports on the link and what it points at (stat)
};

// The path the command will act on: the page's path resolved, and judged in that form, so that
// the scope and the system call see the same file. A refusal names the path as the page sent it.
Result<std::string> judged_path(const PermissionSet& permissions, const Matched& matched, FileSystem& files,
                                const std::string& asked, OnLink on_link) {
  using R = Result<std::string>;
  const std::string forbidden = "forbidden path: " + asked;
  if (has_control_character(asked)) return R::failure(forbidden);
  if (asked.empty() || asked.front() != '/') return R::failure("path must be absolute: " + asked);
  auto resolved = files.resolve(asked, on_link == OnLink::Follow ? LastLink::Follow : LastLink::Keep);
  if (!resolved) return resolved;
  if (!permissions.path_in_scope("fs", matched, resolved.value())) return R::failure(forbidden);
  if (on_link == OnLink::ItselfAndTarget) {
    // A target that cannot be resolved (a loop) cannot be read either.
    const auto target = files.resolve(asked, LastLink::Follow);
    if (target && !permissions.path_in_scope("fs", matched, target.value())) return R::failure(forbidden);
  }
  return resolved;
}

}  // namespace

FsPlugin::FsPlugin(const PermissionSet& permissions, FileSystem& files, TaskPool& tasks) {
  // Reads the path, resolves and checks it, then runs the work `body(path)` returns on the pool.
  // `body` reads the other arguments first, so that a bad argument is answered before any work.
  auto command = [this, &permissions, &files, &tasks](std::string name, OnLink on_link, auto body) {
    on(std::move(name), [&permissions, &files, &tasks, on_link, body](const Invocation& call, const Matched& matched,
                                                                     const Reply& reply) {
      const auto asked = Args(call).string("path");
      if (!asked) return reply.reject(asked.error());
      const auto path = judged_path(permissions, matched, files, asked.value(), on_link);
      if (!path) return reply.reject(path.error());
      auto work = body(call, files, path.value());
      if (!work) return reply.reject(work.error());
      answer_later(tasks, reply, std::move(work).value());
    });
  };
  using Work = Result<std::function<JsonResult()>>;

  command("exists", OnLink::Follow, [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] { return convert(fs.exists(p), [](bool b) { return json(b); }); });
  });
  command("stat", OnLink::ItselfAndTarget, [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.stat(p), [](const FileInfo& i) {
        return json{{"isFile", i.is_file}, {"isDirectory", i.is_directory}, {"isSymlink", i.is_symlink},
                    {"size", i.size}, {"mtime", i.mtime_ms}};
      });
    });
  });
  command("read_dir", OnLink::Follow, [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.read_dir(p), [](const std::vector<DirEntry>& entries) {
        json list = json::array();
        for (const DirEntry& e : entries) {
          list.push_back({{"name", e.name}, {"isFile", e.is_file}, {"isDirectory", e.is_directory}, {"isSymlink", e.is_symlink}});
        }
        return list;
      });
    });
  });
  command("read_file", OnLink::Follow, [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.read_file(p), [](const std::vector<std::uint8_t>& bytes) { return json(bytes); });
    });
  });
  command("read_text_file", OnLink::Follow, [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.read_text_file(p), [](const std::string& text) { return json(text); });
    });
  });
  command("write_file", OnLink::Follow, [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    const Args args(call);
    auto data = args.bytes("data");
    if (!data) return Work::failure(data.error());
    const auto append = args.optional_boolean("append");
    if (!append) return Work::failure(append.error());
    return std::function<JsonResult()>([&fs, p, bytes = std::move(data).value(), a = append.value().value_or(false)] {
      return done(fs.write_file(p, bytes, a));
    });
  });
  command("write_text_file", OnLink::Follow, [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    auto contents = Args(call).string("contents");
    if (!contents) return Work::failure(contents.error());
    return std::function<JsonResult()>([&fs, p, text = std::move(contents).value()] { return done(fs.write_text_file(p, text)); });
  });
  command("mkdir", OnLink::Follow, [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    const auto recursive = Args(call).optional_boolean("recursive");
    if (!recursive) return Work::failure(recursive.error());
    return std::function<JsonResult()>([&fs, p, r = recursive.value().value_or(false)] { return done(fs.mkdir(p, r)); });
  });
  command("remove", OnLink::Itself, [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    const auto recursive = Args(call).optional_boolean("recursive");
    if (!recursive) return Work::failure(recursive.error());
    return std::function<JsonResult()>([&fs, p, r = recursive.value().value_or(false)] { return done(fs.remove(p, r)); });
  });
}

}  // namespace vyt
