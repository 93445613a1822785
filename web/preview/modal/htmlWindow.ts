// An HTML file opened in a browser window of its own, still without the application's origin.

const escapeAttribute = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The page a new window shows: the file inside a sandboxed frame of an opaque origin. */
export function sandboxedPage(html: string, title: string): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<title>${escapeAttribute(title)}</title>` +
    '<style>html,body{margin:0;height:100%}iframe{display:block;width:100%;height:100%;border:0;background:#fff}</style>' +
    `</head><body><iframe sandbox="allow-scripts allow-forms allow-modals" srcdoc="${escapeAttribute(html)}"></iframe></body></html>`
  );
}

// A window needs the address only until its document is read.
const WRAPPER_LIFETIME_MS = 60_000;

/**
 * Opens the file in a new window. A blob address of the file itself would run its scripts in the
 * application's origin, beside the stored session; the wrapper keeps them in a sandbox.
 */
export async function openHtmlInBrowser(file: Blob, title: string): Promise<void> {
  const page = new Blob([sandboxedPage(await file.text(), title)], { type: 'text/html' });
  const url = URL.createObjectURL(page);
  window.open(url, '_blank', 'noopener,noreferrer');
  setTimeout(() => URL.revokeObjectURL(url), WRAPPER_LIFETIME_MS);
}
