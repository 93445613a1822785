#pragma once
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "assets/asset_table.h"
#include "bridge/invocation.h"
#include "bridge/page_key.h"
#include "platform/event_sink.h"
#include "platform/linux/drop_target.h"
#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {

struct WebViewOptions {
  std::string identifier;     // names the folders that keep the view's storage and cache
  std::string origin_scheme;  // pages of scheme://host are the application's own
  std::string origin_host;
  std::string window_label;  // the label page calls carry
  std::string platform;      // the operating system as the page reads it
  bool automation = false;   // test builds under WebKit's automation only
  bool mock_capture = false; // test builds: WebKit's mock capture devices stand in for the system's
  std::string product_name;  // reported to the automation as the browser's name
  int version[3] = {0, 0, 0};
  bool hardware_compositing = true;  // false: WebKit's hardware acceleration off (platform/linux/gl_probe.h)
  // What the page of each load takes with its first script (read when the load starts).
  std::function<nlohmann::json()> hand_in;
  // Test builds under automation only: a script every page of the application's origin runs at its
  // start, before the page's own (the desktop tests' frame samplers). Empty: none.
  std::string test_page_script;
};

// The system web view with everything the page relies on: the embedded assets under the
// application's own origin, the page script (with a fresh key for every load of the top frame),
// the message handler for page calls, the delivery of events to the page and files dropped onto it.
class ShellWebView final : public EventSink {
 public:
  using InvokeHandler = std::function<void(Invocation, Reply)>;

  // `assets` must outlive the view.
  ShellWebView(WebViewOptions options, const AssetTable& assets, InvokeHandler on_invoke);
  ShellWebView(const ShellWebView&) = delete;
  ShellWebView& operator=(const ShellWebView&) = delete;
  ~ShellWebView() override;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  WebKitWebContext* context() const { return context_.get(); }
  void load_page(const std::string& page);  // a page of the asset table, e.g. "index.html"
  // Under automation: the driver closed the browsing context, which ends the session.
  void on_automation_close(std::function<void()> fn) { on_close_ = std::move(fn); }
  // Requests of the application's own origin go to `route` first; it answers those it takes
  // (returning true), the assets answer the rest.
  void route_scheme_requests(std::function<bool(WebKitURISchemeRequest*)> route) { scheme_route_ = std::move(route); }
  // The top frame committed a new document: what the page before held is of no use any more.
  void on_document_change(std::function<void()> fn) { on_document_change_ = std::move(fn); }

  // A file input of the page asks for files: `fn` answers the request itself (returning true) or
  // leaves it to WebKit's own chooser.
  void on_file_chooser(std::function<bool(WebKitFileChooserRequest*)> fn) { file_chooser_ = std::move(fn); }

  // Whether the page now shown in the view is of the application's own origin.
  bool own_origin() const { return own_origin_; }
  void emit(const std::string& event, const nlohmann::json& payload) override;
  void emit_json_text(const std::string& event, const std::string& payload_json) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);

  bool is_own_origin(const char* uri) const;
  void inject_page_script();

  WebViewOptions options_;
  const AssetTable& assets_;
  InvokeHandler on_invoke_;
  std::function<void()> on_close_;
  std::function<bool(WebKitURISchemeRequest*)> scheme_route_;
  std::function<void()> on_document_change_;
  std::function<bool(WebKitFileChooserRequest*)> file_chooser_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  std::unique_ptr<FileDropTarget> drop_;  // gone before the view
  bool own_origin_ = false;  // of the last committed page, not of one still loading
  PageKeys keys_;
};

}  // namespace vyt::linux_platform
