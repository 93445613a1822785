#include "plugins/fs_plugin.h"

#include "bridge/answer.h"
#include "bridge/args.h"
#include "files/file_names.h"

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

// What a command does at its path: reads, writes, or makes the folder (which may be a granted
// folder itself).
enum class Access { Read, Write, MakeFolder };

// The one rule for every write: in a scope of the call or granted by the user, and never in the
// shell's own folder.
bool may_write(const PermissionSet& permissions, const Matched& matched, const WriteGrants& grants,
               const std::string& resolved, Access access) {
  if (grants.is_protected(resolved)) return false;
  return permissions.path_in_scope("fs", matched, resolved) || grants.admits(resolved, access == Access::MakeFolder);
}

// The path the command will act on: the page's path resolved, and judged in that form, so that
// the scope and the system call see the same file. A refusal names the path as the page sent it.
Result<std::string> judged_path(const PermissionSet& permissions, const Matched& matched, const WriteGrants& grants,
                                FileSystem& files, const std::string& asked, OnLink on_link, Access access) {
  using R = Result<std::string>;
  const std::string forbidden = "forbidden path: " + asked;
  if (has_control_character(asked)) return R::failure(forbidden);
  if (asked.empty() || asked.front() != '/') return R::failure("path must be absolute: " + asked);
  auto resolved = files.resolve(asked, on_link == OnLink::Follow ? LastLink::Follow : LastLink::Keep);
  if (!resolved) return resolved;
  const bool admitted = access == Access::Read ? permissions.path_in_scope("fs", matched, resolved.value())
                                               : may_write(permissions, matched, grants, resolved.value(), access);
  if (!admitted) return R::failure(forbidden);
  if (on_link == OnLink::ItselfAndTarget) {
    // A target that cannot be resolved (a loop) cannot be read either.
    const auto target = files.resolve(asked, LastLink::Follow);
    if (target && !permissions.path_in_scope("fs", matched, target.value())) return R::failure(forbidden);
  }
  return resolved;
}

using Work = Result<std::function<JsonResult()>>;

Result<WriteOptions> open_options(const Args& args) {
  using R = Result<WriteOptions>;
  const auto write = args.optional_boolean_in("options", "write");
  if (!write) return R::failure(write.error());
  if (write.value() != true) return R::failure(args.invalid("options", "the shell opens files for writing only (write: true)"));
  WriteOptions options;
  const std::pair<const char*, bool*> flags[] = {
      {"create", &options.create}, {"createNew", &options.create_new}, {"nextFreeName", &options.next_free_name}};
  for (const auto& [key, flag] : flags) {
    const auto value = args.optional_boolean_in("options", key);
    if (!value) return R::failure(value.error());
    *flag = value.value().value_or(false);
  }
  // The contents always replace the file, so `truncate` changes nothing; it is still read, so
  // that a wrong type is refused like any other.
  if (const auto truncate = args.optional_boolean_in("options", "truncate"); !truncate) return R::failure(truncate.error());
  if (options.next_free_name && !options.create_new) {
    return R::failure(args.invalid("options", "nextFreeName needs createNew"));
  }
  return options;
}

}  // namespace

FsPlugin::FsPlugin(const PermissionSet& permissions, FileSystem& files, TaskPool& tasks, const WriteGrants& grants,
                   FileTransfers& transfers, std::string origin) {
  // Reads the path, resolves and checks it, then runs the work `body(path)` returns on the pool.
  // `body` reads the other arguments first, so that a bad argument is answered before any work.
  auto command = [this, &permissions, &files, &tasks, &grants](std::string name, OnLink on_link, Access access,
                                                                auto body) {
    on(std::move(name), [&permissions, &files, &tasks, &grants, on_link, access, body](
                            const Invocation& call, const Matched& matched, const Reply& reply) {
      const auto asked = Args(call).string("path");
      if (!asked) return reply.reject(asked.error());
      const auto path = judged_path(permissions, matched, grants, files, asked.value(), on_link, access);
      if (!path) return reply.reject(path.error());
      auto work = body(call, matched, path.value());
      if (!work) return reply.reject(work.error());
      answer_later(tasks, reply, std::move(work).value());
    });
  };
  FileSystem& fs = files;

  command("exists", OnLink::Follow, Access::Read, [&fs](const Invocation&, const Matched&, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] { return convert(fs.exists(p), [](bool b) { return json(b); }); });
  });
  command("stat", OnLink::ItselfAndTarget, Access::Read, [&fs](const Invocation&, const Matched&, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.stat(p), [](const FileInfo& i) {
        return json{{"isFile", i.is_file}, {"isDirectory", i.is_directory}, {"isSymlink", i.is_symlink},
                    {"size", i.size}, {"mtime", i.mtime_ms}};
      });
    });
  });
  command("read_dir", OnLink::Follow, Access::Read, [&fs](const Invocation&, const Matched&, std::string p) -> Work {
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
  // The bytes come from a one-time address: a large file never crosses the bridge as numbers.
  command("read_file", OnLink::Follow, Access::Read,
          [&transfers, origin](const Invocation&, const Matched&, std::string p) -> Work {
            return std::function<JsonResult()>([&transfers, origin, p] {
              return convert(transfers.offer_read(p), [&origin](const ReadOffer& offer) {
                return json{{"url", transfer_url(origin, offer.token)}, {"size", offer.size}};
              });
            });
          });
  command("read_text_file", OnLink::Follow, Access::Read, [&fs](const Invocation&, const Matched&, std::string p) -> Work {
    return std::function<JsonResult()>([&fs, p] {
      return convert(fs.read_text_file(p), [](const std::string& text) { return json(text); });
    });
  });
  command("write_file", OnLink::Follow, Access::Write, [&fs](const Invocation& call, const Matched&, std::string p) -> Work {
    const Args args(call);
    auto data = args.bytes("data");
    if (!data) return Work::failure(data.error());
    const auto append = args.optional_boolean("append");
    if (!append) return Work::failure(append.error());
    return std::function<JsonResult()>([&fs, p, bytes = std::move(data).value(), a = append.value().value_or(false)] {
      return done(fs.write_file(p, bytes, a));
    });
  });
  command("write_text_file", OnLink::Follow, Access::Write,
          [&fs](const Invocation& call, const Matched&, std::string p) -> Work {
            auto contents = Args(call).string("contents");
            if (!contents) return Work::failure(contents.error());
            return std::function<JsonResult()>(
                [&fs, p, text = std::move(contents).value()] { return done(fs.write_text_file(p, text)); });
          });
  command("mkdir", OnLink::Follow, Access::MakeFolder, [&fs](const Invocation& call, const Matched&, std::string p) -> Work {
    const auto recursive = Args(call).optional_boolean("recursive");
    if (!recursive) return Work::failure(recursive.error());
    return std::function<JsonResult()>([&fs, p, r = recursive.value().value_or(false)] { return done(fs.mkdir(p, r)); });
  });
  command("remove", OnLink::Itself, Access::Write, [&fs](const Invocation& call, const Matched&, std::string p) -> Work {
    const auto recursive = Args(call).optional_boolean("recursive");
    if (!recursive) return Work::failure(recursive.error());
    return std::function<JsonResult()>([&fs, p, r = recursive.value().value_or(false)] { return done(fs.remove(p, r)); });
  });

  // A write handle. The name must be a file name as written: "/a/" or "/a/.." name a folder.
  on("open", [&permissions, &files, &tasks, &grants, &transfers, origin](const Invocation& call, const Matched& matched,
                                                                           const Reply& reply) {
    const Args args(call);
    const auto asked = args.string("path");
    if (!asked) return reply.reject(asked.error());
    const auto options = open_options(args);
    if (!options) return reply.reject(options.error());
    const std::string& a = asked.value();
    const bool judged_later = a.empty() || a.front() != '/' || has_control_character(a);  // refused below
    if (!judged_later && !is_plain_file_name(last_segment(a))) return reply.reject("forbidden path: " + a);
    const auto path = judged_path(permissions, matched, grants, files, asked.value(), OnLink::Follow, Access::Write);
    if (!path) return reply.reject(path.error());
    // Every other name tried for nextFreeName is judged like the one asked for.
    WriteAdmits admits = [&permissions, matched, &grants](const std::string& resolved) {
      return may_write(permissions, matched, grants, resolved, Access::Write);
    };
    answer_later(tasks, reply, [&transfers, origin, p = path.value(), o = options.value(), admits] {
      const auto opened = transfers.open_write(p, o, admits);
      if (!opened) return JsonResult::failure(opened.error());
      return JsonResult(json{{"rid", opened.value().rid}, {"path", opened.value().path},
                             {"url", transfer_url(origin, opened.value().token)}});
    });
  });
  on("close", [&tasks, &transfers](const Invocation& call, const Matched&, const Reply& reply) {
    const Args args(call);
    const auto rid = args.resource_id("rid");
    if (!rid) return reply.reject(rid.error());
    const auto discard = args.optional_boolean("discard");
    if (!discard) return reply.reject(discard.error());
    answer_later(tasks, reply, [&transfers, rid = rid.value(), discard = discard.value().value_or(false)] {
      return done(transfers.close_write(rid, discard));
    });
  });
}

}  // namespace vyt
