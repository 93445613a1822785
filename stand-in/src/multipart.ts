// A small, strict multipart/form-data parser (RFC 7578 / RFC 2046) over a fully read body.

export interface Part {
  name: string;
  filename: string | null;
  /** Lower-cased media type without parameters; "text/plain" when the part names none. */
  contentType: string;
  data: Buffer;
}

export class MultipartError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MultipartError';
  }
}

export interface MultipartLimits {
  maxParts: number;
  maxHeaderBytes: number;
}

const DEFAULT_LIMITS: MultipartLimits = { maxParts: 20, maxHeaderBytes: 8 * 1024 };
const BOUNDARY_CHARS = /^[0-9A-Za-z'()+_,\-./:=? ]{1,70}$/;
const CRLF = Buffer.from('\r\n');
const HEADER_END = Buffer.from('\r\n\r\n');

/** Splits a header value into its first token and its `key=value` parameters (quoted strings unescaped). */
export function parseHeaderValue(value: string): { value: string; params: Record<string, string> } {
  const params: Record<string, string> = {};
  let i = value.indexOf(';');
  const head = (i < 0 ? value : value.slice(0, i)).trim().toLowerCase();
  while (i >= 0 && i < value.length) {
    i++; // past ';'
    while (i < value.length && (value[i] === ' ' || value[i] === '\t')) i++;
    const eq = value.indexOf('=', i);
    const semi = value.indexOf(';', i);
    if (eq < 0 || (semi >= 0 && semi < eq)) {
      i = semi; // a parameter without a value: skipped
      continue;
    }
    const key = value.slice(i, eq).trim().toLowerCase();
    i = eq + 1;
    let val = '';
    if (value[i] === '"') {
      i++;
      while (i < value.length && value[i] !== '"') {
        if (value[i] === '\\' && i + 1 < value.length) i++;
        val += value[i];
        i++;
      }
      if (value[i] !== '"') throw new MultipartError('unterminated quoted string');
      i++;
      const next = value.indexOf(';', i);
      i = next;
    } else {
      const next = value.indexOf(';', i);
      val = (next < 0 ? value.slice(i) : value.slice(i, next)).trim();
      i = next;
    }
    if (key !== '' && !(key in params)) params[key] = val;
  }
  return { value: head, params };
}

/** The boundary of a `multipart/form-data` content type, or null when it is not one or has none valid. */
export function boundaryOf(contentType: string | undefined): string | null {
  if (!contentType) return null;
  let parsed;
  try {
    parsed = parseHeaderValue(contentType);
  } catch {
    return null;
  }
  if (parsed.value !== 'multipart/form-data') return null;
  const boundary = parsed.params['boundary'];
  if (boundary === undefined || !BOUNDARY_CHARS.test(boundary) || boundary.endsWith(' ')) return null;
  return boundary;
}

function decodeExtValue(value: string): string | null {
  // RFC 5987: charset'language'percent-encoded
  const m = /^([^']*)'[^']*'(.*)$/.exec(value);
  if (!m || m[1]!.toLowerCase() !== 'utf-8') return null;
  try {
    return decodeURIComponent(m[2]!);
  } catch {
    return null;
  }
}

function parseHeaders(block: string): Map<string, string> {
  const headers = new Map<string, string>();
  if (block === '') return headers;
  for (const line of block.split('\r\n')) {
    if (line.startsWith(' ') || line.startsWith('\t')) throw new MultipartError('folded header line');
    const colon = line.indexOf(':');
    if (colon <= 0) throw new MultipartError('malformed header line');
    const name = line.slice(0, colon).trim().toLowerCase();
    if (!/^[!#$%&'*+\-.^_`|~0-9a-z]+$/.test(name)) throw new MultipartError('malformed header name');
    if (headers.has(name)) throw new MultipartError('repeated header');
    headers.set(name, line.slice(colon + 1).trim());
  }
  return headers;
}

function toPart(headers: Map<string, string>, data: Buffer): Part {
  const disposition = headers.get('content-disposition');
  if (disposition === undefined) throw new MultipartError('part without Content-Disposition');
  const parsed = parseHeaderValue(disposition);
  if (parsed.value !== 'form-data') throw new MultipartError('part is not form-data');
  const name = parsed.params['name'];
  if (name === undefined || name === '') throw new MultipartError('part without name');
  let filename: string | null = parsed.params['filename'] ?? null;
  const ext = parsed.params['filename*'];
  if (ext !== undefined) filename = decodeExtValue(ext) ?? filename;
  const type = headers.get('content-type');
  const contentType = type === undefined ? 'text/plain' : parseHeaderValue(type).value;
  return { name, filename, contentType, data };
}

/**
 * Parses a multipart body. Throws `MultipartError` on anything malformed: no opening delimiter, a part
 * without the closing CRLF-delimiter, oversized or malformed headers, too many parts, no closing
 * delimiter. A preamble before the first delimiter and an epilogue after the last are ignored.
 */
export function parseMultipart(body: Buffer, boundary: string, limits: MultipartLimits = DEFAULT_LIMITS): Part[] {
  const dash = Buffer.from(`--${boundary}`, 'latin1');
  const between = Buffer.from(`\r\n--${boundary}`, 'latin1');
  let pos: number;
  if (body.subarray(0, dash.length).equals(dash)) {
    pos = dash.length;
  } else {
    const found = body.indexOf(between);
    if (found < 0) throw new MultipartError('no opening delimiter');
    pos = found + between.length;
  }
  const parts: Part[] = [];
  for (;;) {
    // Right after a delimiter: "--" closes, else optional blanks and CRLF start a part.
    if (body[pos] === 0x2d && body[pos + 1] === 0x2d) return parts;
    while (body[pos] === 0x20 || body[pos] === 0x09) pos++;
    if (!body.subarray(pos, pos + 2).equals(CRLF)) throw new MultipartError('malformed delimiter line');
    pos += 2;
    if (parts.length >= limits.maxParts) throw new MultipartError('too many parts');

    let dataStart: number;
    let headerBlock: string;
    if (body.subarray(pos, pos + 2).equals(CRLF)) {
      headerBlock = '';
      dataStart = pos + 2;
    } else {
      const end = body.indexOf(HEADER_END, pos);
      if (end < 0 || end - pos > limits.maxHeaderBytes) throw new MultipartError('part headers missing or too large');
      headerBlock = body.toString('utf8', pos, end);
      dataStart = end + HEADER_END.length;
    }
    const next = body.indexOf(between, dataStart);
    if (next < 0) throw new MultipartError('part not closed by a delimiter');
    parts.push(toPart(parseHeaders(headerBlock), body.subarray(dataStart, next)));
    pos = next + between.length;
  }
}
