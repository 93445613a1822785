#pragma once
// What a user reads of an update that failed. The updater's own texts name the address, the status
// or the system's error for the log; a user gets the cause in Chinese.
#include <string>
#include <string_view>

namespace vyt::updater {

inline constexpr std::string_view kNoAnswerText = "无法连接更新服务器，请检查网络后重试";
inline constexpr std::string_view kBadReleaseText = "更新服务器返回的内容无效，请稍后重试";
inline constexpr std::string_view kBadPackageText = "更新包校验未通过（签名或版本不符），未安装";
inline constexpr std::string_view kFileErrorText = "无法写入程序文件，更新未安装";
inline constexpr std::string_view kSettingsText = "更新设置有误，无法检查更新";
inline constexpr std::string_view kUnknownText = "更新未能完成，请稍后重试";
inline constexpr std::string_view kPackageManagedText =
    "岚序小助由系统的软件包管理器安装，不能自行更新：请在窗口的更新提示中下载新版本的安装包";

// What the tray's box says of a program the system's package manager installed, before it offers
// the new package.
inline constexpr std::string_view kPackageManagedOfferText =
    "岚序小助由系统的软件包管理器安装，由它更新本程序。可以下载新版本的安装包（已用发布密钥校验签名），"
    "交给系统的软件安装程序安装；安装前它会请你确认。";

// The updater's text when the program belongs to the system's package manager (a "deb" install):
// it never replaces its own file, even where it could write it.
inline constexpr std::string_view kPackageManagedFailure =
    "the program's folder is read-only: the program belongs to the system's package manager";

// The user's text for an updater failure, by its cause: no answer from the server, a release or
// download the server answered wrongly, a package whose signature or version does not hold, a file
// error, the updater's own settings. Our Chinese texts ("当前已是最新版本", the read-only text) are
// kept as they are; anything else unknown reads kUnknownText.
std::string user_failure_text(std::string_view failure);

}  // namespace vyt::updater
