// Messages between the page and the 7-Zip worker, and the parsing of 7-Zip's technical listing.

export type SevenZipRequest =
  | { id: number; op: 'open'; file: Blob }
  | { id: number; op: 'list'; password: string | null; cap: number }
  | { id: number; op: 'extract'; name: string; size: number; password: string | null; cap: number };

export interface SevenZipItem {
  name: string;
  size: number;
  encrypted: boolean;
}

export type SevenZipReply =
  | { id: number; ok: true; items?: SevenZipItem[]; headersEncrypted?: boolean; bytes?: ArrayBuffer }
  | { id: number; ok: false; message: string };

/**
 * Files of a listing made with `l -slt -ba`: blocks of "Key = value" lines separated by blank
 * lines. Folders (a "D" attribute, or "Folder = +") are left out.
 */
export function parseTechnicalListing(text: string): SevenZipItem[] {
  const items: SevenZipItem[] = [];
  for (const block of text.split(/\r?\n\s*\r?\n/)) {
    const fields = new Map<string, string>();
    for (const line of block.split(/\r?\n/)) {
      const at = line.indexOf(' = ');
      if (at > 0) fields.set(line.slice(0, at).trim(), line.slice(at + 3));
      else if (line.endsWith(' =')) fields.set(line.slice(0, -2).trim(), '');
    }
    const path = fields.get('Path');
    if (path === undefined || path === '') continue;
    const folder = fields.get('Folder') === '+' || (fields.get('Attributes') ?? '').startsWith('D');
    if (folder) continue;
    const size = Number(fields.get('Size') ?? '');
    items.push({ name: path, size: Number.isFinite(size) && size > 0 ? size : 0, encrypted: fields.get('Encrypted') === '+' });
  }
  return items;
}

/** The first lines 7-Zip wrote as errors, without its "ERROR:" mark and the archive's inner path. */
export function sevenZipErrorText(errors: string[], archivePath: string): string {
  const lines = errors
    .map((line) => line.replace(/^ERROR:\s*/, '').split(`${archivePath} : `).join('').split(archivePath).join('').trim())
    .filter((line) => line !== '' && !/^-+$/.test(line));
  return lines.slice(0, 2).join(' ');
}
