/// <reference types="vite/client" />
declare const __API_BASE_URL__: string;
declare const __AGENT_WS_BASE_URL__: string;
declare const __FIXED_CLIENT_TOKEN__: string;

/** The file-type icons the build ships, by their full name ("vscode-icons:file-type-pdf2"). */
declare module 'virtual:file-type-icons' {
  const icons: Readonly<Record<string, { body: string; width: number; height: number }>>;
  export default icons;
}

/** The little of jsdom the build uses to render the sign-in markup (the package has no types). */
declare module 'jsdom' {
  export class JSDOM {
    constructor(html: string, options?: { url?: string; pretendToBeVisual?: boolean });
    readonly window: Window & typeof globalThis;
  }
}
