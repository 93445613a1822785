#include "platform/linux/web_view.h"

#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <memory>

#include "bridge/page_call.h"
#include "bridge/page_scripts.h"
#include "core/media_capture.h"
#include "platform/linux/gl_probe.h"
#include "platform/linux/page_events.h"
#include "platform/linux/paths.h"
#include "platform/linux/scheme_headers.h"
#include "platform/linux/secure_random.h"

namespace vyt::linux_platform {
namespace {

// One page call's promise. Answered exactly once; a call that nobody answered is rejected
// when the last holder lets go, so the page is never left waiting.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>::retain(context)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (reply_) reject("the command gave no answer");
  }

  void resolve(const nlohmann::json& value) {
    if (!reply_) return;
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto js = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context_.get(), text.c_str()));
    if (js) webkit_script_message_reply_return_value(reply_, js.get());
    else webkit_script_message_reply_return_error_message(reply_, "the answer is not valid JSON");
    release();
  }
  void reject(const std::string& text) {
    if (!reply_) return;
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
    release();
  }

 private:
  void release() {
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// The call as JSON text, for the bridge to read.
Result<PageCall> read_call(JSCValue* value) {
  if (!jsc_value_is_object(value)) return Result<PageCall>::failure("a page call is an object {cmd, args}");
  GCharPtr json(jsc_value_to_json(value, 0));
  if (!json) return Result<PageCall>::failure("a page call must be JSON");
  return read_page_call(json.get());
}

void respond_not_found(WebKitURISchemeRequest* request) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_response_set_http_headers(response, scheme_response_headers("text/plain", 0));  // takes them
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

}  // namespace

ShellWebView::ShellWebView(WebViewOptions options, const AssetTable& assets, InvokeHandler on_invoke)
    : options_(std::move(options)), assets_(assets), on_invoke_(std::move(on_invoke)) {
  // Storage persists across restarts in the user's own folders, readable by the user alone.
  const std::string data_dir = web_view_data_dir(options_.identifier);
  const std::string cache_dir = web_view_cache_dir(options_.identifier);
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  g_mkdir_with_parents(cache_dir.c_str(), 0700);
  auto data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));

  webkit_web_context_register_uri_scheme(context_.get(), options_.origin_scheme.c_str(), on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, options_.origin_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.origin_scheme.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // The page script is injected per load (on_load_changed), each time with a fresh key.
  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string handler(kPageCallHandler);
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler).c_str(), G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler.c_str(), nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                            "user-content-manager", content_.get(), "is-controlled-by-automation",
                                            options_.automation ? TRUE : FALSE, nullptr));
  view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  // A page restored from the back-forward cache would come back holding a key that is no longer
  // accepted; without the cache, going back loads the page again, with a new key.
  WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
  webkit_settings_set_enable_page_cache(settings, FALSE);
  apply_compositing(settings, {options_.hardware_compositing, {}});
  // Meetings record the microphone; the shell answers WebKit's requests for it (on_permission_request).
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, options_.mock_capture ? TRUE : FALSE);
  g_signal_connect(view_.get(), "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "run-file-chooser",
                   G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) -> gboolean {
                     auto* me = static_cast<ShellWebView*>(self);
                     return me->file_chooser_ && me->file_chooser_(request) ? TRUE : FALSE;
                   }),
                   this);
  drop_ = std::make_unique<FileDropTarget>(widget(), *this);
  if (options_.automation) {
    g_signal_connect(view_.get(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* me = static_cast<ShellWebView*>(self);
                       if (me->on_close_) me->on_close_();
                     }),
                     this);
  }
}

ShellWebView::~ShellWebView() {
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void ShellWebView::load_page(const std::string& page) {
  std::string uri = options_.origin_scheme + "://" + options_.origin_host + "/" + page;
  webkit_web_view_load_uri(view_.get(), uri.c_str());
}

bool ShellWebView::is_own_origin(const char* uri) const {
  if (!uri) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool own = scheme && host && g_ascii_strcasecmp(scheme, options_.origin_scheme.c_str()) == 0 &&
             g_ascii_strcasecmp(host, options_.origin_host.c_str()) == 0 && g_uri_get_port(parsed) == -1 &&
             g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return own;
}

void ShellWebView::inject_page_script() {
  PageKeys::Random random;
  secure_random(random);
  // The stored session goes in with the page, read anew for every load: a reload after a sign-out
  // or a sign-in sees the file the page last wrote.
  const nlohmann::json handed_in = options_.hand_in ? options_.hand_in() : nlohmann::json(nullptr);
  const std::string source = page_script(options_.platform, keys_.begin_load(random), handed_in);
  // Only documents of the application's own origin get the script: the load that starts here may
  // end (or be redirected) elsewhere, and a page of another origin must see no marker, no call
  // function, no session and no replaced alert; frames inside the page get none either. WebKit matches the list against the document it makes.
  const std::string own_pages = options_.origin_scheme + "://" + options_.origin_host + "/*";
  const char* const allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_remove_all_scripts(content_.get());
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
  if (!options_.test_page_script.empty()) {
    WebKitUserScript* test_script =
        webkit_user_script_new(options_.test_page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), test_script);
    webkit_user_script_unref(test_script);
  }
}

void ShellWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* me = static_cast<ShellWebView*>(self);
  // A load's document is made after the load starts, with the scripts of that moment: the new key
  // goes in then. Until the load commits, the page shown is still the old one, with its origin and
  // its key: only a commit changes whose page this is.
  if (event == WEBKIT_LOAD_STARTED) {
    me->inject_page_script();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    me->keys_.commit_load();
    me->own_origin_ = me->is_own_origin(webkit_web_view_get_uri(view));
    if (me->on_document_change_) me->on_document_change_();
  }
}

// The microphone alone, and only for the application's own top page: never the camera or the
// screen, never a page of another origin that the view may have been led to. Other kinds of
// request keep WebKit's default answer (denied).
gboolean ShellWebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto* me = static_cast<ShellWebView*>(self);
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const MediaCaptureAsk ask{
      .microphone = webkit_user_media_permission_is_for_audio_device(media) != FALSE,
      .camera = webkit_user_media_permission_is_for_video_device(media) != FALSE,
      .screen = webkit_user_media_permission_is_for_display_device(media) != FALSE,
  };
  if (media_capture_allowed(ask, me->own_origin_)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void ShellWebView::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* me = static_cast<ShellWebView*>(self);
  if (!me->is_own_origin(webkit_uri_scheme_request_get_uri(request))) {
    respond_not_found(request);
    return;
  }
  if (me->scheme_route_ && me->scheme_route_(request)) return;
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = me->assets_.serve(path ? path : "/");
  if (!served) {
    respond_not_found(request);
    return;
  }
  auto asset = std::make_unique<ServedAsset>(std::move(served).value());
  const gsize size = asset->bytes.size();
  // The bytes stay where they are; the stream frees them with the asset.
  GBytes* bytes = g_bytes_new_with_free_func(
      asset->bytes.data(), size, [](gpointer p) { delete static_cast<ServedAsset*>(p); }, asset.get());
  ServedAsset* held = asset.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, held->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = scheme_response_headers(held->content_type.c_str(), static_cast<gint64>(size));
  if (held->policy) soup_message_headers_append(headers, "Content-Security-Policy", held->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean ShellWebView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto* me = static_cast<ShellWebView*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  auto call = read_call(value);
  if (!call) {
    pending->reject(call.error());
    return TRUE;
  }
  Invocation invocation = page_invocation(std::move(call).value(), me->own_origin_, me->keys_, me->options_.window_label);
  Reply answer{[pending](nlohmann::json v) { pending->resolve(v); },
               [pending](std::string text) { pending->reject(text); }};
  // A command that throws must not end the program from inside a signal handler; its caller
  // learns the text instead.
  try {
    me->on_invoke_(std::move(invocation), std::move(answer));
  } catch (const std::exception& e) {
    pending->reject(e.what());
  }
  return TRUE;
}

void ShellWebView::emit(const std::string& event, const nlohmann::json& payload) {
  // Events carry the user's data: pages of other origins get none.
  if (!own_origin_) return;
  std::string script = dispatch_script(event, payload);
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void ShellWebView::emit_json_text(const std::string& event, const std::string& payload_json) {
  if (!own_origin_) return;
  std::string script = dispatch_script_json_text(event, payload_json);
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void ShellWebView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* me = static_cast<ShellWebView*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, me->options_.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(me->options_.version[0]),
                                      static_cast<guint64>(me->options_.version[1]),
                                      static_cast<guint64>(me->options_.version[2]));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The driver's browsing context is the main window's view: the program has no other.
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
                     return static_cast<WebKitWebView*>(view);
                   }),
                   me->view_.get());
}

}  // namespace vyt::linux_platform
