// The page side of the shell bridge. Nothing outside web/desktop talks to the
// marker or the message handler directly.

/** Posts one call with the page's key, which only the shell's script holds. */
export type ShellCall = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export interface ShellMarker {
  readonly platform: string;
  readonly version: number;
  readonly dispatch?: (message: ShellEventMessage) => void;
  /** The page's one way to call the shell: handed out once, to whoever asks first. */
  readonly connect?: () => ShellCall | undefined;
  /** What the shell read for this load (the stored session): handed out once, to whoever asks first. */
  readonly takeHandedIn?: () => unknown;
}

export interface ShellEventMessage {
  event: string;
  payload: unknown;
}

interface ShellMessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown>; key?: string }): Promise<unknown>;
}

declare global {
  interface Window {
    __VYT_SHELL__?: ShellMarker;
    webkit?: { messageHandlers?: { vyt?: ShellMessageHandler } };
  }
}

/** DOM event that the shell's dispatch re-emits every native event as. */
export const SHELL_EVENT = 'vyt-shell-event';

export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__VYT_SHELL__ != null;
}

let connection: { marker: ShellMarker; call: ShellCall | undefined } | undefined;

/** The call function this page took from the shell's marker (taken on first use). */
function shellCall(): ShellCall | undefined {
  const marker = typeof window !== 'undefined' ? window.__VYT_SHELL__ : undefined;
  if (!marker) return undefined;
  if (connection?.marker !== marker) connection = { marker, call: marker.connect?.() };
  return connection.call;
}

// Taken as the application starts, before the page holds any frame that could ask first.
shellCall();

function rejectionText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

/**
 * Calls a native command. Resolves with its JSON result; rejects with the
 * shell's rejection text as a plain string, which is what callers show or log.
 */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  if (!isDesktopShell()) {
    return Promise.reject(`不在桌面客户端中运行，无法调用 ${command}`);
  }
  const call = shellCall();
  if (!call) {
    return Promise.reject(`页面未取得桌面客户端的调用通道，无法调用 ${command}`);
  }
  let reply: Promise<unknown>;
  try {
    // Called directly, never through call/apply/bind, which the page could have replaced.
    reply = Promise.resolve(call(command, args ?? {}));
  } catch (err) {
    return Promise.reject(rejectionText(err));
  }
  return reply.then(
    (value) => value as T,
    (err: unknown) => Promise.reject(rejectionText(err)),
  );
}

function isShellEventMessage(value: unknown): value is ShellEventMessage {
  return typeof value === 'object' && value !== null && typeof (value as ShellEventMessage).event === 'string';
}

/**
 * Subscribes to a native event; the handler receives the event's payload.
 * Returns the function that unsubscribes. Outside the shell no event ever
 * arrives, so nothing is registered.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  if (!isDesktopShell()) return () => {};
  const onEvent = (e: Event) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (isShellEventMessage(detail) && detail.event === event) handler(detail.payload as T);
  };
  window.addEventListener(SHELL_EVENT, onEvent);
  return () => window.removeEventListener(SHELL_EVENT, onEvent);
}
