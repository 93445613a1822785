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

}  // namespace

FsPlugin::FsPlugin(const PermissionSet& permissions, FileSystem& files, TaskPool& tasks) {
  // Reads the path, checks it, then runs `body(path)` on the pool. `prepare` reads the other
  // arguments first, so that a bad argument is answered before any work starts.
  auto command = [this, &permissions, &files, &tasks](std::string name, auto body) {
    on(std::move(name), [&permissions, &files, &tasks, body](const Invocation& call, const Matched& matched,
                                                            const Reply& reply) {
      const auto path = Args(call).string("path");
      if (!path) return reply.reject(path.error());
      if (path.value().empty() || path.value().front() != '/') {
        return reply.reject("path must be absolute: " + path.value());
      }
      if (!permissions.path_in_scope("fs", matched, path.value())) {
        return reply.reject("forbidden path: " + path.value());
      }
      auto work = body(call, files, path.value());
      if (!work) return reply.reject(work.error());
      answer_later(tasks, reply, std::move(work).value());
    });
  };
  using Work = Result<std::function<JsonResult()>>;

  command("exists", [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] { return convert(fs.exists(p), [](bool b) { return json(b); }); });
  });
  command("stat", [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.stat(p), [](const FileInfo& i) {
        return json{{"isFile", i.is_file}, {"isDirectory", i.is_directory}, {"isSymlink", i.is_symlink},
                    {"size", i.size}, {"mtime", i.mtime_ms}};
      });
    });
  });
  command("read_dir", [](const Invocation&, FileSystem& fs, std::string p) -> Work {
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
  command("read_file", [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.read_file(p), [](const std::vector<std::uint8_t>& bytes) { return json(bytes); });
    });
  });
  command("read_text_file", [](const Invocation&, FileSystem& fs, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.read_text_file(p), [](const std::string& text) { return json(text); });
    });
  });
  command("write_file", [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    const Args args(call);
    auto data = args.bytes("data");
    if (!data) return Work::failure(data.error());
    const auto append = args.optional_boolean("append");
    if (!append) return Work::failure(append.error());
    return std::function<JsonResult()>([&fs, p, bytes = std::move(data).value(), a = append.value().value_or(false)] {
      return done(fs.write_file(p, bytes, a));
    });
  });
  command("write_text_file", [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    auto contents = Args(call).string("contents");
    if (!contents) return Work::failure(contents.error());
    return std::function<JsonResult()>([&fs, p, text = std::move(contents).value()] { return done(fs.write_text_file(p, text)); });
  });
  command("mkdir", [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    const auto recursive = Args(call).optional_boolean("recursive");
    if (!recursive) return Work::failure(recursive.error());
    return std::function<JsonResult()>([&fs, p, r = recursive.value().value_or(false)] { return done(fs.mkdir(p, r)); });
  });
  command("remove", [](const Invocation& call, FileSystem& fs, std::string p) -> Work {
    const auto recursive = Args(call).optional_boolean("recursive");
    if (!recursive) return Work::failure(recursive.error());
    return std::function<JsonResult()>([&fs, p, r = recursive.value().value_or(false)] { return done(fs.remove(p, r)); });
  });
}

}  // namespace vyt
