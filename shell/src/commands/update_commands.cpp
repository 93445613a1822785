#include "commands/update_commands.h"

#include <cstdio>
#include <memory>

#include "bridge/answer.h"
#include "bridge/args.h"
#include "updater/failure_texts.h"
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

}  // namespace vyt
