#include "commands/update_commands.h"

#include <cstdio>
#include <memory>

#include "bridge/answer.h"
#include "bridge/args.h"
#include "updater/failure_texts.h"
#include "files/file_names.h"
#include "updater/install_texts.h"

namespace vyt {
namespace {

using updater::InstallOutcome;

// The updater's own text goes to the log; the page gets what a user can read.
void log_failure(const std::string& text) { std::fprintf(stderr, "[updater] %s\n", text.c_str()); }

// Runs an install on the task pool. A failure rejects with `rejection(outcome)`; success sends
// `before_restart` (when given) and restarts without answering.
void install_later(const UpdateServices& s, Reply reply, updater::Updater::Progress on_chunk,
                   std::function<void()> before_restart, std::function<std::string(const InstallOutcome&)> rejection) {
  s.tasks.spawn([s, reply = std::move(reply), on_chunk = std::move(on_chunk), before_restart = std::move(before_restart),
                 rejection = std::move(rejection)]() mutable {
    InstallOutcome outcome;
    try {
      outcome = updater::install_latest(s.updaters, s.installer, on_chunk);
    } catch (const std::exception& e) {
      outcome = {InstallOutcome::Stage::Setup, e.what()};
    }
    if (outcome.stage != InstallOutcome::Stage::Installed) {
      auto text = std::make_shared<std::string>(rejection(outcome));
      s.tasks.post_to_ui([reply = std::move(reply), text] { reply.reject(*text); });
      return;
    }
    s.tasks.post_to_ui([s, reply = std::move(reply), before_restart = std::move(before_restart)]() mutable {
      if (before_restart) before_restart();
      s.restart(std::move(reply));
    });
  });
}

}  // namespace

void register_update_commands(CommandRouter& router, UpdateServices s) {
  router.add_command("check_for_update", [s](const Invocation&, const Reply& reply) {
    answer_later(s.tasks, reply, [s]() -> JsonResult {
      auto info = updater::check_update_info(s.updaters);
      if (!info) {
        log_failure(info.error());
        return JsonResult::failure(updater::user_failure_text(info.error()));
      }
      if (!info.value()) return nlohmann::json(nullptr);
      return updater::to_json(*info.value());
    });
  });

  router.add_command("install_update", [s](const Invocation& call, const Reply& reply) {
    auto channel = Args(call).channel("onEvent");
    if (!channel) return reply.reject(channel.error());
    const std::string event = "channel:" + channel.value();
    // Each chunk's message hops to the UI thread in order; a page that has gone just misses them.
    auto on_chunk = [s, event](std::uint64_t length, std::uint64_t total) {
      s.tasks.post_to_ui([s, event, text = updater::progress_event_json(length, total)] {
        s.events.emit_json_text(event, text);
      });
    };
    auto downloaded = [s, event] { s.events.emit_json_text(event, updater::downloaded_event_json()); };
    install_later(s, reply, on_chunk, downloaded, [](const InstallOutcome& o) { return o.text; });
  });

  router.add_command("install_update_simple", [s](const Invocation&, const Reply& reply) {
    install_later(s, reply, {}, {}, [](const InstallOutcome& o) {
      log_failure(o.text);
      return updater::simple_install_rejection(o);
    });
  });
}

std::string package_file_name(std::string_view url, std::string_view version) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  const std::string_view last = last_segment(path);
  const bool plain = last.size() > 4 && last.size() <= 200 && last.ends_with(".deb") && last.front() != '.' &&
                     last.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+~-") ==
                         std::string_view::npos;
  if (plain) return std::string(last);
  return "vyt-assistant_" + std::string(version) + "_amd64.deb";
}

void download_update_package(const PackageDownloadServices& s, std::function<void(JsonResult)> done) {
  s.tasks.spawn([s, done = std::move(done)]() mutable {
    auto saved = std::make_shared<JsonResult>(run_body([s]() -> JsonResult {
      auto failed = [](const std::string& text) {
        log_failure(text);
        return JsonResult::failure(updater::user_failure_text(text));
      };
      auto updater = s.updaters();
      if (!updater) return failed(updater.error());
      auto release = updater.value().check();
      if (!release) return failed(release.error());
      if (!release.value()) return JsonResult::failure(std::string(updater::kAlreadyLatestText));
      const updater::ReleaseManifest& offered = *release.value();
      auto package = updater.value().download_package(offered, {});
      if (!package) return failed(package.error());

      auto folder = s.paths.downloads_dir();
      if (!folder) return failed(folder.error());
      if (Status made = s.files.mkdir(folder.value(), true); !made) return failed(made.error());
      // Under a free name, taken exclusively: nothing of the user's there, not even a dangling
      // link or a file made while the package downloaded, is replaced. Readable by the system's
      // package installer, which may read it as another user.
      auto saved = s.transfers.save_new(folder.value() + "/" + package_file_name(offered.url, offered.version.to_string()),
                                        package.value(), kSavedPackageMode);
      if (!saved) return failed(saved.error());
      const std::string& path = saved.value();
      const std::string name(last_segment(path));
      return nlohmann::json{{"path", path}, {"folder", folder.value()}, {"fileName", name}};
    }));
    // The opener runs on the UI thread and answers once the installer has started or failed; the
    // desktop's package installer asks the user before it installs anything.
    s.tasks.post_to_ui([s, done = std::move(done), saved]() mutable {
      if (!*saved) return done(std::move(*saved));
      nlohmann::json result = std::move(*saved).value();
      const std::string path = result["path"].get<std::string>();
      result["installCommand"] =
          updater::package_install_command(result["fileName"].get<std::string>(), s.has_sudo ? s.has_sudo() : true);
      s.opener.open_path(path, [done = std::move(done), result = std::move(result)](const Status& opened) mutable {
        if (!opened) log_failure("could not open the package: " + opened.error());
        result["opened"] = static_cast<bool>(opened);
        result["openError"] = opened ? nlohmann::json(nullptr) : nlohmann::json(opened.error());
        done(std::move(result));
      });
    });
  });
}

void register_package_download_command(CommandRouter& router, PackageDownloadServices s) {
  router.add_command("download_update_package", [s](const Invocation&, const Reply& reply) {
    download_update_package(s, [reply](JsonResult saved) { answer(reply, std::move(saved)); });
  });
}

}  // namespace vyt
