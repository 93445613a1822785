// Which Host a request may name. A page on a DNS name that is made to resolve to this machine
// (DNS rebinding) reaches the stand-in with its own name as Host and reads the replies as its own
// origin; an address or "localhost" can never be such a name.
import { isIP } from 'node:net';

/** The host name of a Host header value, lower-cased and without brackets; null when it does not parse. */
export function hostNameOf(value: string | undefined): string | null {
  if (value === undefined || !/^[^\s/?#@\\]+$/.test(value)) return null;
  let url: URL;
  try {
    url = new URL(`http://${value}`);
  } catch {
    return null;
  }
  return url.hostname.replace(/^\[(.*)\]$/, '$1');
}

export function isLoopbackHost(host: string): boolean {
  return host === 'localhost' || host === '::1' || (isIP(host) === 4 && host.startsWith('127.'));
}

/** The API answers requests that name an address or localhost, never a DNS name. */
export function apiHostAllowed(value: string | undefined): boolean {
  const name = hostNameOf(value);
  return name !== null && (name === 'localhost' || isIP(name) !== 0);
}

/** The control routes answer only requests that name the very address and port they listen on. */
export function controlHostAllowed(value: string | undefined, listening: string): boolean {
  return value !== undefined && value.toLowerCase() === listening.toLowerCase();
}
