/*
 * Runs the update sequences behind the install commands and the tray. Each check or install asks
 * the UpdaterSource for a new Updater, checks for a release and acts on the release that same
 * updater returned. install_latest reports its result as a stage and a text for the caller, while
 * run_tray_update_check talks to the user through TrayUpdateUi and restarts by itself. A
 * package-managed program is led to offer_package, which saves a package instead of replacing the
 * executable.
 */
#include "updater/update_flows.h"

#include "updater/failure_texts.h"
#include "updater/install_texts.h"

namespace vyt::updater {
namespace {

constexpr char kLinePrefix[] = "[updater] ";
constexpr char kCheckTitle[] = "检查更新";
constexpr char kFailedTitle[] = "更新失败";

}  // namespace

// Three results are kept apart: a failure, a success holding an empty optional when there is no
// update, and a success holding the summary.
Result<std::optional<UpdateInfo>> check_update_info(const UpdaterSource& source) {
  using R = Result<std::optional<UpdateInfo>>;
  auto updater = source();
  if (!updater) return R::failure(updater.error());
  auto release = updater.value().check();
  if (!release) return R::failure(release.error());
  if (!release.value()) return std::optional<UpdateInfo>();
  return std::optional<UpdateInfo>(update_info_from(*release.value()));
}

// The stage records how far the work got, because simple_install_rejection looks for a read-only
// location in Download failures alone. "Already the latest" is reported as Setup, with its text in
// place of an error. The caller does the restart.
InstallOutcome install_latest(const UpdaterSource& source, ProgramInstaller& installer, const Updater::Progress& on_chunk) {
  using Stage = InstallOutcome::Stage;
  auto updater = source();
  if (!updater) return {Stage::Setup, updater.error()};
  auto release = updater.value().check();
  if (!release) return {Stage::Setup, release.error()};
  if (!release.value()) return {Stage::Setup, std::string(kAlreadyLatestText)};
  Status installed = updater.value().download_and_install(*release.value(), on_chunk, [] {}, installer);
  if (!installed) return {Stage::Download, installed.error()};
  return {Stage::Installed, ""};
}

std::string simple_install_rejection(const InstallOutcome& outcome) {
  if (outcome.stage == InstallOutcome::Stage::Download) {
    std::string read_only = map_install_failure(outcome.text);
    // map_install_failure hands back its input unchanged when the failure is not a read-only one,
    // so a different text is the sign that it matched.
    if (read_only != outcome.text) return read_only;
  }
  return user_failure_text(outcome.text);
}

namespace {

// The package install's flow from the offer on: the system's package manager updates this program,
// so the box offers the verified package for its installer.
void offer_package(const UpdateInfo& update, TrayUpdateUi& ui, const PackageHandOver& hand_over) {
  // Release notes are added when present and not empty, since an empty body would leave a bare
  // heading.
  std::string message = "发现新版本 " + update.version + "\n\n" + std::string(kPackageManagedOfferText);
  if (update.body && !update.body->empty()) message += "\n\n更新内容：\n" + *update.body;
  if (!ui.ask("发现新版本", message, "下载安装包", "取消")) {
    ui.print_line(std::string(kLinePrefix) + "用户取消更新");
    return;
  }
  ui.print_line(std::string(kLinePrefix) + "用户确认下载安装包");
  // Blocks until the package is saved and handed over. Its failure is already worded for the user,
  // so it is shown as it is, without user_failure_text.
  auto saved = hand_over();
  if (!saved) {
    ui.print_line(kLinePrefix + ("下载安装包失败：" + saved.error()));
    ui.show_and_wait("下载安装包失败", "下载安装包失败：" + saved.error());
    return;
  }
  const HandedOverPackage& package = saved.value();
  ui.print_line(kLinePrefix + ("安装包已保存：" + package.path));
  // An installer that did not open is no failure here: the package is saved, so the box still
  // gives its path, its folder and the command to run there.
  ui.show_and_wait("安装包已下载",
                   std::string(package.opened ? "已把安装包交给系统的软件安装程序，请在其中确认安装。"
                                              : "无法打开系统的软件安装程序，请用下面的命令安装。") +
                       "\n\n安装包保存在：" + package.path + "\n\n也可以在终端中进入「" + package.folder +
                       "」，运行：\n" + package.install_command);
}

}  // namespace

void run_tray_update_check(const UpdaterSource& source, ProgramInstaller& installer, TrayUpdateUi& ui,
                           const PackageHandOver& hand_over) {
  // The first check: its failure and its "no update" end the flow without a line on stdout.
  auto first = check_update_info(source);
  // The raw failure goes to the log and the user's wording to the box, which does not hold up the
  // flow.
  if (!first) {
    ui.log_line(kLinePrefix + ("检查更新失败：" + first.error()));
    ui.show(kCheckTitle, "检查更新失败：" + user_failure_text(first.error()));
    return;
  }
  if (!first.value()) {
    ui.show(kCheckTitle, "当前没有可用的更新。");
    return;
  }
  const std::string version = first.value()->version;
  ui.print_line(kLinePrefix + ("发现新版本 " + version + "，弹确认框"));
  // The hand-over is taken when a callback was given and the refusal is exactly
  // kPackageManagedFailure. Any other refusal does not stop the flow here: the user is still
  // asked, and the install step reports its own failure.
  if (Status replaceable = installer.can_replace_program();
      hand_over && !replaceable && replaceable.error() == kPackageManagedFailure) {
    return offer_package(*first.value(), ui, hand_over);
  }
  if (!ui.ask("发现新版本", "发现新版本 " + version + "，是否立即更新？", "立即更新", "取消")) {
    ui.print_line(std::string(kLinePrefix) + "用户取消更新");
    return;
  }
  ui.print_line(std::string(kLinePrefix) + "用户确认更新，开始下载安装");

  // The line keeps the updater's own text for the log; the box says the cause in Chinese.
  const auto fail = [&ui](const std::string& step, const std::string& failure) {
    ui.print_line(kLinePrefix + step + failure);
    ui.show_and_wait(kFailedTitle, step + user_failure_text(failure));
  };
  auto updater = source();
  if (!updater) return fail("初始化更新器失败：", updater.error());
  // The release to install is the one this second check offers, whatever the first one said.
  auto release = updater.value().check();
  if (!release) return fail("获取更新失败：", release.error());
  // The offer can be gone by the time the user has answered, so an empty second check is a normal
  // end and not an error.
  if (!release.value()) {
    ui.print_line(std::string(kLinePrefix) + "二次检查：无更新");
    ui.show_and_wait(kCheckTitle, "当前已是最新版本");
    return;
  }
  ui.print_line(std::string(kLinePrefix) + "检测到更新，下载安装中");
  Status installed = updater.value().download_and_install(*release.value(), {}, {}, installer);
  if (!installed) return fail("下载更新失败：", installed.error());
  ui.print_line(std::string(kLinePrefix) + "下载安装完成，重启");
  // Reached after a successful install alone; every earlier failure or refusal has returned,
  // leaving the running program as it is.
  ui.restart();
}

}  // namespace vyt::updater
