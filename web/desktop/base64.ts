// Standard Base64 (RFC 4648) for file contents that cross to the shell or the service.

// String.fromCharCode takes its arguments on the stack: a chunk keeps that bounded for big files.
// Handed over as an array-like (apply) of 8,192, not spread: V8 took 25 times longer to spread the
// chunk into arguments, and past about 16,000 arguments it leaves its fast path (50 MiB took 16 s
// at 32,768 spread, 0.2 s as now).
const CHUNK = 8_192;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

/** Decodes standard Base64; text that is not Base64 throws. */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
  return out;
}
