/*
 * Answers the page's questions about folders and joins path texts. The constructor registers the
 * handlers; folder lookups go through folder(), which turns a path or its error into the
 * JsonResult that answer() sends, while joining is pure text work that looks at no file. The
 * folder handlers hold `paths` by reference, so it must outlive the plug-in.
 */
#include "plugins/path_plugin.h"

#include "bridge/answer.h"
#include "bridge/args.h"

namespace vyt {
namespace {

JsonResult folder(Result<std::string> path) {
  if (!path) return JsonResult::failure(path.error());
  return nlohmann::json(std::move(path).value());
}

// Names match exactly, case included; an unknown one fails rather than falling back to some
// default folder.
JsonResult resolve_directory(Paths& paths, const std::string& name) {
  if (name == "AppData") return folder(paths.app_data_dir());
  if (name == "Home") return folder(paths.home_dir());
  if (name == "Temp") return folder(paths.temp_dir());
  if (name == "Download") return folder(paths.downloads_dir());
  if (name == "Desktop") return folder(paths.desktop_dir());
  if (name == "Document") return folder(paths.documents_dir());
  if (name == "Picture") return folder(paths.pictures_dir());
  if (name == "Video") return folder(paths.videos_dir());
  return JsonResult::failure("unknown directory: " + name);
}

}  // namespace

std::string join_paths(const std::vector<std::string>& parts) {
  std::vector<std::string> kept;
  for (const std::string& p : parts) {
    if (!p.empty()) kept.push_back(p);
  }
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string p = kept[i];
    // Leading slashes survive on the first kept part alone and trailing ones on the last: "/a/",
    // "/b/", "c/" gives "/a/b/c/".
    if (i > 0) p.erase(0, p.find_first_not_of('/') == std::string::npos ? p.size() : p.find_first_not_of('/'));
    if (i + 1 < kept.size()) {
      const std::size_t last = p.find_last_not_of('/');
      p.erase(last == std::string::npos ? 0 : last + 1);
    }
    // A later part made only of slashes adds nothing, so "a", "/" gives "a". The first part stays
    // even when trimmed to nothing: "/", "a" must still give "/a".
    if (p.empty() && i > 0) continue;
    if (!first) out += '/';
    out += p;
    first = false;
  }
  return out;
}

PathPlugin::PathPlugin(Paths& paths) {
  on("app_data_dir", [&paths](const Invocation&, const auto&, const Reply& reply) {
    answer(reply, folder(paths.app_data_dir()));
  });
  on("resolve_directory", [&paths](const Invocation& call, const auto&, const Reply& reply) {
    const auto name = Args(call).string("directory");
    if (!name) return reply.reject(name.error());
    answer(reply, resolve_directory(paths, name.value()));
  });
  on("join", [](const Invocation& call, const auto&, const Reply& reply) {
    const auto parts = Args(call).path_texts("paths");
    if (!parts) return reply.reject(parts.error());
    reply.resolve(join_paths(parts.value()));
  });
}

}  // namespace vyt
