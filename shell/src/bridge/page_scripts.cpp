#include "bridge/page_scripts.h"

namespace vyt {

const char kMarkerScript[] = R"JS((() => {
  const target = window;
  window.__VYT_SHELL__ = Object.freeze({
    platform: 'linux',
    version: 1,
    dispatch(message) {
      target.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: message }));
    },
  });
})();
)JS";

const char kDialogScript[] = R"JS((() => {
  const post = (cmd, args) => window.webkit.messageHandlers.vyt.postMessage({ cmd, args });
  // Returns at once; the box closes on its own time.
  window.alert = function alert(message) {
    post('plugin:dialog|message', { message: String(message) }).catch(() => {});
  };
  // A promise of the answer: the page cannot be held while the box is open.
  window.confirm = function confirm(message) {
    return post('plugin:dialog|confirm', { message: String(message) });
  };
})();
)JS";

const char kLinkScript[] = R"JS((() => {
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
    window.webkit.messageHandlers.vyt.postMessage({ cmd: 'plugin:opener|open_url', args: { url: url.href } }).catch(() => {});
  });
})();
)JS";

}  // namespace vyt
