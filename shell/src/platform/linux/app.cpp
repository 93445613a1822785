#include "platform/linux/app.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <locale.h>

#include "assets/embedded_data.h"
#include "bridge/router.h"
#include "commands/auth_file.h"
#include "files/downloads.h"
#include "files/folder_input.h"
#include "commands/main_window.h"
#include "commands/own_commands.h"
#include "commands/update_commands.h"
#include "context/app_context.h"
#include "core/command_line.h"
#include "core/messages_locale.h"
#include "files/saved_folders.h"
#include "files/scope_variables.h"
#include "files/write_grants.h"
#include "instance/handover.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/desktop_scheme.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/dialogs.h"
#include "platform/linux/downloads.h"
#include "platform/linux/file_system.h"
#include "platform/linux/file_transfers.h"
#include "platform/linux/gl_probe.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/instance_socket.h"
#include "platform/linux/main_window.h"
#include "platform/linux/opener.h"
#include "platform/linux/paths.h"
#include "platform/linux/program_installer.h"
#include "platform/linux/program_restart.h"
#include "platform/linux/release_http.h"
#include "platform/linux/stack_thread.h"
#include "platform/linux/task_pool.h"
#include "platform/linux/temp_root.h"
#include "platform/linux/transfer_scheme.h"
#include "platform/linux/tray.h"
#include "platform/linux/update_boxes.h"
#include "platform/linux/web_view.h"
#include "platform/linux/write_requests.h"
#include "plugins/plugins.h"

namespace vyt {
namespace {

using namespace linux_platform;

constexpr int kContextFailedExit = 101;
constexpr int kHandoverReplyTimeoutMs = 10000;
constexpr int kWebProcessesExitMs = 3000;
// How often reads and write handles past their lifetime are let go (a used-up read address is
// refused at once; this only closes their files).
constexpr guint kTransferSweepSeconds = 10;

const std::vector<TrayMenuItem> kTrayMenu = {
    {"tray-show", "打开主界面"},
    {"tray-check-update", "检查更新"},
    {"tray-quit", "退出"},
};

// Everything that lives while the event loop runs, built in the order the pieces need each other.
class Shell {
 public:
  // The permission set's folders are bound here, before any page call can be judged.
  Shell(AppContext& context, bool automation, bool hardware_compositing)
      : context_(context),
        paths_(context.config.identifier),
        saved_folders_(paths_, files_),
        grants_(saved_folders_.own_folder()),
        dialogs_(context.config.product_name, [this] { return window_ ? window_->gtk() : nullptr; }),
        router_(context.permissions) {
    const AppConfig& config = context.config;
    if (const auto temp = paths_.temp_dir()) clear_scratch_folders(temp.value());
    else std::fprintf(stderr, "no temporary folder: %s\n", temp.error().c_str());
    const ScopeVariableValues folders = scope_variables(paths_, files_);
    context.permissions.bind_variables(folders);
    saved_folders_.load_into(grants_);
    PosixFileTransfers::Settings transfer_settings;
    for (const char* own : {"APPDATA", "TEMP"}) {
      if (const auto it = folders.find(own); it != folders.end()) transfer_settings.private_folders.push_back(it->second);
    }
    transfer_settings.umask = current_umask();
    transfers_ = std::make_unique<PosixFileTransfers>(std::move(transfer_settings));
    write_requests_ = std::make_unique<WriteRequests>(*transfers_, tasks_);

    WebViewOptions options;
    options.identifier = config.identifier;
    options.origin_scheme = config.origin_scheme;
    options.origin_host = config.origin_host;
    options.window_label = config.window.label;
    options.platform = "linux";
    options.automation = automation;
    options.mock_capture = VYT_TEST_BUILD != 0;
    options.product_name = config.product_name;
    options.version[0] = static_cast<int>(config.parsed_version.major);
    options.version[1] = static_cast<int>(config.parsed_version.minor);
    options.version[2] = static_cast<int>(config.parsed_version.patch);
    options.hardware_compositing = hardware_compositing;
    options.hand_in = [this] { return session_hand_in(paths_, files_); };
    if (VYT_TEST_BUILD != 0 && automation) {
      // The desktop tests' sampler of what each frame of the page showed, from the page's start.
      if (const char* file = g_getenv("VYT_TEST_PAGE_SCRIPT")) {
        gchar* text = nullptr;
        if (g_file_get_contents(file, &text, nullptr, nullptr)) options.test_page_script = text;
        else std::fprintf(stderr, "VYT_TEST_PAGE_SCRIPT: cannot read %s\n", file);
        g_free(text);
      }
    }
    web_ = std::make_unique<ShellWebView>(std::move(options), context.assets,
                                          [this](Invocation call, Reply reply) { router_.dispatch(call, reply); });
    web_->on_automation_close([this] { quit(0); });
    web_->route_scheme_requests(
        [this](WebKitURISchemeRequest* request) { return serve_transfer_request(request, *transfers_, *write_requests_, tasks_); });
    // Reads and write handles belong to the document that asked for them.
    web_->on_document_change([this] { transfers_->discard_all(); });
    web_->on_file_chooser([this](WebKitFileChooserRequest* request) { return choose_folder_for(request); });
    downloads_ = std::make_unique<WebDownloads>(dialogs_, paths_, current_umask(),
                                                [this](const nlohmann::json& event) { web_->emit(kDownloadEvent, event); });
    downloads_->watch(web_->context());
    sweep_source_ = g_timeout_add_seconds(
        kTransferSweepSeconds,
        +[](gpointer self) -> gboolean {
          static_cast<Shell*>(self)->transfers_->expire();
          return G_SOURCE_CONTINUE;
        },
        this);

    std::vector<std::span<const unsigned char>> icons;
    std::vector<std::string> names{config.window_icon};
    for (const auto& name : config.bundle_icons) {
      if (name != config.window_icon) names.push_back(name);
    }
    for (const auto& name : names) {
      if (auto png = context.icon(name); !png.empty()) icons.push_back(png);
    }
    window_ = std::make_unique<MainWindow>(config.window, web_->widget(), icons, [this] { on_close_request(); });

    ShellServices services{*window_, files_, dialogs_, opener_, tasks_, paths_, *transfers_, clipboard_,
                           std::string(bundle_type_of(install_kind_)), desktop_entry_loads};
    register_own_commands(router_, services);
    register_folder_input_command(router_, folder_input_);
    register_plugins(router_, context, services, grants_, saved_folders_);
    register_update_commands(router_, {tasks_, *web_, updaters(), installer_, [this](Reply pending) {
                                         held_replies_.push_back(std::move(pending));
                                         request_restart();
                                       }});
    register_package_download_command(router_, package_downloads());

    tray_ = Tray::create(config.tray.id, context.icon(config.tray.icon), config.tray.tooltip,
                         {[this](const std::string& id) { on_tray_item(id); },
                          [this] { reveal_main_window(*window_); }});
    tray_->set_menu(kTrayMenu);

    web_->load_page(config.window.url);
  }

  void listen_for_later_starts(std::unique_ptr<InstanceListener> listener) { listener_ = std::move(listener); }

  int run() {
    gtk_main();
    return exit_code_;
  }

  // Closes what others can see of the program, in the order it was opened.
  void tear_down() {
    listener_.reset();
    tray_.reset();
    window_->destroy();
    web_.reset();
    g_source_remove(sweep_source_);
    // Unfinished writes leave nothing behind: the program ends without running destructors.
    transfers_->discard_all();
  }

  void reveal() {
    if (window_) reveal_main_window(*window_);
  }

  // After a successful install the loop ends and the program is started anew.
  bool restart_requested() const { return restart_requested_; }

 private:
  // A folder input the page announced gets a folder chooser; the chosen folder goes to WebKit,
  // which hands the page the folder's files with their paths inside it. Any other request keeps
  // WebKit's own chooser.
  bool choose_folder_for(WebKitFileChooserRequest* request) {
    if (!folder_input_.take(FolderInputRequest::Clock::now())) return false;
    g_object_ref(request);
    dialogs_.pick_folder("选择文件夹", "", [request](std::optional<std::string> folder) {
      if (folder) {
        const char* files[] = {folder->c_str(), nullptr};
        webkit_file_chooser_request_select_files(request, files);
      } else {
        webkit_file_chooser_request_cancel(request);
      }
      g_object_unref(request);
    });
    return true;
  }

  void quit(int code) {
    exit_code_ = code;
    gtk_main_quit();
  }

  // Closing hides the window while the notification-area icon can bring it back; with no icon
  // shown, nothing could, so closing ends the program.
  void on_close_request() {
    if (tray_ && tray_->shown()) (void)window_->hide(context_.config.window.label);
    else quit(0);
  }

  void on_tray_item(const std::string& id) {
    if (id == "tray-show") {
      reveal_main_window(*window_);
    } else if (id == "tray-check-update") {
      // Each click is a flow of its own, on a worker that may wait for its boxes.
      tasks_.spawn([this] {
        GtkTrayUpdateUi ui(tasks_, [this] { request_restart(); });
        updater::run_tray_update_check(updaters(), installer_, ui, [this] { return hand_over_package(); });
      });
    } else if (id == "tray-quit") {
      quit(0);
    }
  }

  // Builds an updater from the configuration each time it is asked (on worker threads: it reads
  // only the configuration, which no one changes).
  updater::UpdaterSource updaters() {
    return [this]() {
      const AppConfig& c = context_.config;
      return updater::Updater::build(
          {c.updater.endpoints, c.updater.pubkey, c.version, std::string(bundle_type_of(install_kind_))}, http_);
    };
  }

  PackageDownloadServices package_downloads() {
    return {tasks_, updaters(), paths_, files_, *transfers_, opener_,
            [] { return GCharPtr(g_find_program_in_path("sudo")) != nullptr; }};
  }

  // The window's package download, for the tray's flow on its worker, which waits for it.
  Result<updater::HandedOverPackage> hand_over_package() {
    auto finished = std::make_shared<std::promise<JsonResult>>();
    download_update_package(package_downloads(), [finished](JsonResult saved) { finished->set_value(std::move(saved)); });
    JsonResult saved = finished->get_future().get();
    if (!saved) return Result<updater::HandedOverPackage>::failure(saved.error());
    const nlohmann::json& r = saved.value();
    return updater::HandedOverPackage{r.value("path", ""), r.value("folder", ""), r.value("installCommand", ""),
                                      r.value("opened", false)};
  }

  void request_restart() {
    restart_requested_ = true;
    quit(0);
  }

  const AppContext& context_;
  PosixFileSystem files_;
  XdgPaths paths_;
  SavedFolders saved_folders_;
  WriteGrants grants_;
  GlibTaskPool tasks_;
  std::unique_ptr<PosixFileTransfers> transfers_;
  std::unique_ptr<WriteRequests> write_requests_;
  guint sweep_source_ = 0;
  XdgOpener opener_;
  GtkClipboardFiles clipboard_;
  GtkDialogs dialogs_;
  FolderInputRequest folder_input_;
  CommandRouter router_;
  std::unique_ptr<ShellWebView> web_;
  std::unique_ptr<WebDownloads> downloads_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<InstanceListener> listener_;
  SoupReleaseHttp http_;
  const InstallKind install_kind_ = running_install_kind();
  RunningProgramInstaller installer_{install_kind_};
  std::vector<Reply> held_replies_;  // install commands that end in a restart are never answered
  bool restart_requested_ = false;
  int exit_code_ = 0;
};

bool has_child_processes() {
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (!tasks) return false;
  bool found = false;
  while (const char* task = g_dir_read_name(tasks)) {
    gchar* text = nullptr;
    std::string path = std::string("/proc/self/task/") + task + "/children";
    if (g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) {
      found = found || text[0] != '\0';
      g_free(text);
    }
  }
  g_dir_close(tasks);
  return found;
}

void wait_for_child_processes(int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (has_child_processes() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10 * 1000);
  }
}

std::string handover_line(int argc, char** argv) {
  Handover handover;
  GCharPtr cwd(g_get_current_dir());
  handover.cwd = cwd.get();
  handover.args.assign(argv, argv + argc);
  return encode_handover(handover);
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// After gtk_init, which set the locale from the environment: GTK's own texts in Chinese when the
// user's locale names no language, with a UTF-8 character set (the C library's texts in GTK's
// dialogs are converted to it: ASCII made question marks of them) and Chinese dates. Only this
// process's locale changes; the environment that programs started from here get stays the user's.
void use_chinese_without_a_language() {
  const auto chosen = chinese_locale(
      {variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")}, {variable("LC_CTYPE"), variable("LC_TIME")},
      [](const std::string& name) {
        locale_t probe = newlocale(LC_ALL_MASK, name.c_str(), locale_t(0));
        if (probe == locale_t(0)) return false;
        freelocale(probe);
        return true;
      });
  if (!chosen) return;
  if (chosen->ctype) setlocale(LC_CTYPE, chosen->ctype->c_str());
  setlocale(LC_MESSAGES, chosen->messages.c_str());
  if (chosen->time) setlocale(LC_TIME, chosen->time->c_str());
}

}  // namespace

int run(int argc, char** argv) {
  const std::vector<std::string> start_args(argv, argv + argc);  // before GTK takes its own out
  // A test build answers WebKit's automation when the driver starts it so; a production build
  // knows no such option. --help and --version need neither a display nor the running instance.
  const CommandLine command_line =
      read_command_line(std::vector<std::string>(start_args.begin() + (argc > 0 ? 1 : 0), start_args.end()),
                        VYT_TEST_BUILD != 0);
  const std::string command = argc > 0 ? GCharPtr(g_path_get_basename(argv[0])).get() : "vyt-assistant";
  if (command_line.action == CommandLine::Action::Unknown) {
    std::fprintf(stderr, "%s：未知的选项 %s\n用 %s --help 查看可用的选项。\n", command.c_str(),
                 command_line.unknown.c_str(), command.c_str());
    return kUnknownOptionExit;
  }
  if (command_line.action == CommandLine::Action::Help) {
    std::fputs(command_line_help(command).c_str(), stdout);
    return 0;
  }
  const bool automation = command_line.automation;

  // The context needs a deep stack; the main thread waits for it and does nothing else meanwhile.
  std::optional<AppContext> context;
  std::string failure;
  auto produced = run_on_stack(kContextStackBytes, "vyt-context", [&] {
    auto result = produce_context(embedded_data());
    if (result) context.emplace(std::move(result).value());
    else failure = result.error();
  });
  if (!produced.started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return kContextFailedExit;
  }
  if (produced.panic || !context) {
    std::fprintf(stderr, "the generated context panicked during creation: %s\n",
                 produced.panic ? produced.panic->c_str() : failure.c_str());
    return kContextFailedExit;
  }

  if (command_line.action == CommandLine::Action::Version) {
    std::printf("%s %s\n", context->config.product_name.c_str(), context->config.version.c_str());
    return 0;
  }

  // Before anything is shown: a later start hands over to the running instance and ends.
  Shell* shell = nullptr;
  auto claim = claim_instance(instance_socket_path(context->config.identifier), handover_line(argc, argv),
                              kHandoverReplyTimeoutMs, [&shell](const std::string&) {
                                if (shell) shell->reveal();
                              });
  if (claim.kind == InstanceClaim::Kind::HandedOver) return 0;
  // Without the socket the program still runs; later starts then run beside it.
  if (claim.kind == InstanceClaim::Kind::Failed) std::fprintf(stderr, "single instance: %s\n", claim.error.c_str());

  // The window's WM_CLASS (both parts) and its Wayland application id are the identifier, which
  // names the menu entry too: docks group the window under the entry (its StartupWMClass), however
  // the program was started.
  // GTK's start derives the class from the name (capitalised), so the class is set after it.
  g_set_prgname(context->config.identifier.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  gdk_set_program_class(context->config.identifier.c_str());
  use_chinese_without_a_language();
  g_set_application_name(context->config.product_name.c_str());
  // Before the page loads, so that it mostly starts in the desktop's style; it follows later changes.
  const auto scheme = DesktopScheme::follow();

  // Decided once, before the web view exists: WebKit reads the policy as its first page loads.
  const CompositingProbe compositing = probe_compositing(gdk_display_get_default());
  std::fprintf(stderr, "compositing: WebKit's hardware acceleration %s (%s); probed in %.1f ms\n",
               compositing.choice.hardware ? "kept" : "off", compositing.choice.reason.c_str(), compositing.probe_ms);
  auto running = std::make_unique<Shell>(*context, automation, compositing.choice.hardware);
  shell = running.get();
  running->listen_for_later_starts(std::move(claim.listener));
  int code = running->run();
  running->tear_down();
  // The web view's storage is written by its own processes; they finish their writes and end once
  // the view is gone, which takes a few turns of the event loop.
  wait_for_child_processes(kWebProcessesExitMs);
  std::fflush(stdout);
  std::fflush(stderr);
  if (running->restart_requested()) {
    // The installed program, started with this start's arguments once this process has ended.
    auto program = running_program_file();
    Status started = program ? start_after_exit(program.value(), start_args)
                             : fail(program.error());
    if (!started) {
      std::fprintf(stderr, "[updater] %s\n", started.error().c_str());
      code = 1;
    }
  }
  // Tasks still running (an update check, say) are abandoned, as they would be on any exit; they
  // must not outlive what they use while the process winds down.
  std::_Exit(code);
}

}  // namespace vyt
