#include "bridge/page_scripts.h"

#include <nlohmann/json.hpp>

namespace vyt {
namespace {

// Written into the script as JSON string literals, never pasted as they are.
std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// The key and the handler are bound before any script of the page runs: nothing the page changes
// later (the handler object, Function.prototype, the marker) stands between a call and the key.
// Every function the page can reach is written below the key's declaration, so its source text
// (Function.prototype.toString) never shows the key.
constexpr char kBody[] = R"JS(
  const handler = window.webkit.messageHandlers[handlerName];
  const post = handler.postMessage.bind(handler);
  const send = (cmd, args) => post({ cmd, args, key });
  const target = window;
  let taken = false;

  window.__VYT_SHELL__ = Object.freeze({
    platform,
    version: 1,
    dispatch(message) {
      target.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: message }));
    },
    // The page's bridge takes its way to call the shell once, as the page starts; whatever asks
    // later (a frame inside the page reaching up through parent) gets nothing.
    connect() {
      if (taken) return undefined;
      taken = true;
      return (cmd, args) => send(cmd, args);
    },
    // The same, looked at by the page's first script (whether to paint the sign-in form) before
    // the application takes it; nothing once taken.
    peekHandedIn() {
      return handedIn;
    },
    // What the shell read for this load (the stored session), taken once by the page's own start.
    takeHandedIn() {
      const value = handedIn;
      handedIn = undefined;
      return value;
    },
  });

  // Returns at once; the box closes on its own time.
  window.alert = function alert(message) {
    send('plugin:dialog|message', { message: String(message) }).catch(() => {});
  };
  // A promise of the answer: the page cannot be held while the box is open.
  window.confirm = function confirm(message) {
    return send('plugin:dialog|confirm', { message: String(message) });
  };

  // Links meant for a new window (target _blank, or Ctrl/Shift held) go to the system's opener.
  const external = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((el) => el instanceof Element && el.nodeName.toUpperCase() === 'A');
    // An SVG link keeps its attributes as animated strings.
    const text = (v) => (typeof v === 'string' ? v : v && v.baseVal);
    const href = anchor && text(anchor.href);
    if (!href) return;
    if (text(anchor.target) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!external.includes(url.protocol)) return;
    event.preventDefault();
    // No browser opened: the page tells the user, with the address.
    send('plugin:opener|open_url', { url: url.href }).catch(() => {
      target.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: { event: 'open-url-failed', payload: { url: url.href } } }));
    });
  });
})();
)JS";

}  // namespace

std::string page_script(std::string_view platform, std::string_view key, const nlohmann::json& handed_in) {
  // ASCII only, damaged text replaced: the literal holds no line separator and no invalid byte.
  const std::string handed_in_text = handed_in.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return "(() => {\n  'use strict';\n  const key = " + literal(key) + ";\n  const platform = " + literal(platform) +
         ";\n  const handlerName = " + literal(kPageCallHandler) + ";\n  let handedIn = JSON.parse(" +
         literal(handed_in_text) + ");" + kBody;
}

}  // namespace vyt
