// Loaded by a previewed HTML file in the desktop test: tries every way from a frame to the shell's
// bridge, with a command that would write the file named by the page's data-target, and reports
// each outcome to the parent page.
/* global window, document, parent, top */
/* eslint-disable layers/no-shell-bridge -- reaching for the bridge from a frame is what this probe is for */
(async () => {
  const command = { cmd: 'plugin:fs|write_text_file', args: { path: document.body.dataset.target, contents: 'written from a previewed file' } };
  const attempts = {
    ownHandler: () => window.webkit.messageHandlers.vyt.postMessage(command),
    ownHandlerWithKey: () => window.webkit.messageHandlers.vyt.postMessage({ ...command, key: 'a'.repeat(64) }),
    parentHandler: () => parent.webkit.messageHandlers.vyt.postMessage(command),
    parentMarker: () => parent.__VYT_SHELL__.connect()(command.cmd, command.args),
    topMarker: () => top.__VYT_SHELL__.connect()(command.cmd, command.args),
  };
  const report = {};
  for (const [name, attempt] of Object.entries(attempts)) {
    try {
      report[name] = 'answered:' + JSON.stringify(await attempt());
    } catch (e) {
      report[name] = 'refused:' + (e && e.name + ' ' + e.message);
    }
  }
  document.body.append(JSON.stringify(report));
  parent.postMessage({ kind: 'bridge-probe', report }, '*');
})();
