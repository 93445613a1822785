// Office packages are ZIP archives. Everything here reads them with bounds: the central directory is
// checked as a whole before anything is inflated, and inflation stops once an entry outgrows the size
// its directory record lists, so a small file that inflates to gigabytes never gets into memory.

export interface ZipEntryInfo {
  name: string;
  dir: boolean;
  /** The uncompressed size the central directory lists. */
  size: number;
}

export interface ZipPackage {
  /** Archive order, folders flagged. */
  entries: ZipEntryInfo[];
  find(name: string, ignoreCase?: boolean): ZipEntryInfo | undefined;
  /** UTF-8; checks the entry's listed size first. */
  text(name: string): Promise<string>;
  /** Checks the entry's listed size first. By name the first entry of that name; one of `entries`
   *  reads that entry itself (names may repeat in an archive). */
  bytes(entry: string | ZipEntryInfo): Promise<Uint8Array>;
  /** Whether any entry is encrypted (such entries cannot be read). */
  hasEncryptedEntries: boolean;
}

export interface ZipLimits {
  /** The largest one entry may list or inflate to. */
  entryBytes: number;
  /** The largest the listed sizes of all entries may add up to. */
  totalBytes: number;
  entries: number;
}

export const ZIP_LIMITS: Readonly<ZipLimits> = {
  /** The largest one entry may list or inflate to. */
  entryBytes: 128 * 1024 * 1024,
  /** The largest the listed sizes of all entries may add up to. */
  totalBytes: 256 * 1024 * 1024,
  entries: 10_000,
};

const MIB = 1024 * 1024;

function describeBytes(value: number): string {
  return value >= MIB ? `${(value / MIB).toFixed(0)} MB` : `${value} B`;
}

/** An entry or the whole package is over its bound. */
export class PackageLimitError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PackageLimitError';
  }
}

interface EntryRecord extends ZipEntryInfo {
  method: number;
  flags: number;
  compressedSize: number;
  localOffset: number;
}

const EOCD_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_EOCD_SIGNATURE = 0x06064b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
// Compressed input fed to the inflater per step. Deflate expands at most about 1032-fold, so one step
// may overshoot an entry's listed size by about 1032 times the step: steps stay small near the
// listed size (at most eight times what is left, and 4 to 64 KiB), so the overshoot stays within a
// few times what the entry may still produce and never above about 66 MB. Larger steps are faster.
const MIN_STEP = 4 * 1024;
const MAX_STEP = 64 * 1024;
// Give the page a turn after this much output, so one large entry is not one long task.
const YIELD_EVERY = 8 * MIB;

function fail(message: string): never {
  throw new Error(`Invalid ZIP archive: ${message}`);
}

function u64(view: DataView, offset: number): number {
  return view.getUint32(offset, true) + view.getUint32(offset + 4, true) * 0x1_0000_0000;
}

function findEndOfCentralDirectory(view: DataView): number {
  const last = view.byteLength - 22;
  const first = Math.max(0, last - 0xffff);
  for (let offset = last; offset >= first; offset -= 1) {
    if (view.getUint32(offset, true) === EOCD_SIGNATURE) return offset;
  }
  throw new Error('Not a ZIP archive: no end of central directory record.');
}

const utf8 = new TextDecoder('utf-8', { fatal: true });
const utf8Lenient = new TextDecoder('utf-8');

// Names without the UTF-8 flag are usually UTF-8 anyway; Chinese archivers write GBK.
function decodeName(raw: Uint8Array, utf8Flag: boolean): string {
  if (utf8Flag) return utf8Lenient.decode(raw);
  try {
    return utf8.decode(raw);
  } catch {
    try {
      return new TextDecoder('gb18030').decode(raw);
    } catch {
      return utf8Lenient.decode(raw);
    }
  }
}

function readDirectory(buffer: ArrayBuffer, limits: Readonly<ZipLimits>): EntryRecord[] {
  const view = new DataView(buffer);
  if (view.byteLength < 22) throw new Error('Not a ZIP archive: the file is too short.');
  const eocd = findEndOfCentralDirectory(view);
  let count = view.getUint16(eocd + 10, true);
  let directorySize = view.getUint32(eocd + 12, true);
  let directoryOffset = view.getUint32(eocd + 16, true);
  if (count === 0xffff || directorySize === 0xffffffff || directoryOffset === 0xffffffff) {
    const locator = eocd - 20;
    if (locator >= 0 && view.getUint32(locator, true) === ZIP64_LOCATOR_SIGNATURE) {
      const zip64 = u64(view, locator + 8);
      if (zip64 + 56 > view.byteLength || view.getUint32(zip64, true) !== ZIP64_EOCD_SIGNATURE) {
        fail('broken ZIP64 end record');
      }
      count = u64(view, zip64 + 32);
      directorySize = u64(view, zip64 + 40);
      directoryOffset = u64(view, zip64 + 48);
    }
  }
  if (count > limits.entries) {
    throw new PackageLimitError(`压缩包内有 ${count} 个文件，超过预览上限 ${limits.entries} 个。`);
  }
  if (directoryOffset + directorySize > view.byteLength) fail('the central directory lies past the end');

  const records: EntryRecord[] = [];
  let offset = directoryOffset;
  let total = 0;
  for (let index = 0; index < count; index += 1) {
    if (offset + 46 > view.byteLength || view.getUint32(offset, true) !== CENTRAL_SIGNATURE) {
      fail('broken central directory');
    }
    const flags = view.getUint16(offset + 8, true);
    const method = view.getUint16(offset + 10, true);
    let compressedSize = view.getUint32(offset + 20, true);
    let size = view.getUint32(offset + 24, true);
    const nameLength = view.getUint16(offset + 28, true);
    const extraLength = view.getUint16(offset + 30, true);
    const commentLength = view.getUint16(offset + 32, true);
    let localOffset = view.getUint32(offset + 42, true);
    const nameStart = offset + 46;
    const extraStart = nameStart + nameLength;
    const next = extraStart + extraLength + commentLength;
    if (next > view.byteLength) fail('broken central directory');
    const name = decodeName(new Uint8Array(buffer, nameStart, nameLength), (flags & 0x800) !== 0);

    // ZIP64: the sizes and offset that do not fit stand in an extra field, in this order.
    if (size === 0xffffffff || compressedSize === 0xffffffff || localOffset === 0xffffffff) {
      let extra = extraStart;
      const extraEnd = extraStart + extraLength;
      while (extra + 4 <= extraEnd) {
        const id = view.getUint16(extra, true);
        const length = view.getUint16(extra + 2, true);
        if (id === 0x0001) {
          let field = extra + 4;
          const fieldEnd = field + length;
          const take = (): number => {
            if (field + 8 > fieldEnd) fail('broken ZIP64 extra field');
            const value = u64(view, field);
            field += 8;
            return value;
          };
          if (size === 0xffffffff) size = take();
          if (compressedSize === 0xffffffff) compressedSize = take();
          if (localOffset === 0xffffffff) localOffset = take();
          break;
        }
        extra += 4 + length;
      }
    }

    if (size > limits.entryBytes) {
      throw new PackageLimitError(
        `压缩包内的 ${name} 解压后有 ${describeBytes(size)}，超过单个文件的预览上限 ${describeBytes(limits.entryBytes)}。`,
      );
    }
    total += size;
    if (total > limits.totalBytes) {
      throw new PackageLimitError(`压缩包解压后超过 ${describeBytes(limits.totalBytes)}，超过预览上限。`);
    }
    records.push({ name, dir: name.endsWith('/'), size, method, flags, compressedSize, localOffset });
    offset = next;
  }
  return records;
}

function entryOverflow(record: EntryRecord): PackageLimitError {
  return new PackageLimitError(`压缩包内的 ${record.name} 解压后超过它登记的大小 ${describeBytes(record.size)}，已停止解压。`);
}

function compressedData(buffer: ArrayBuffer, record: EntryRecord): Uint8Array {
  const view = new DataView(buffer);
  const local = record.localOffset;
  if (local + 30 > view.byteLength || view.getUint32(local, true) !== LOCAL_SIGNATURE) {
    fail(`no local header for ${record.name}`);
  }
  const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
  if (start + record.compressedSize > view.byteLength) fail(`${record.name} is cut short`);
  return new Uint8Array(buffer, start, record.compressedSize);
}

const nextTurn = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

async function inflateEntry(buffer: ArrayBuffer, record: EntryRecord, limits: Readonly<ZipLimits>): Promise<Uint8Array> {
  if (record.size > limits.entryBytes) throw entryOverflow(record);
  if (record.flags & 0x1) throw new Error(`The ZIP entry ${record.name} is encrypted.`);
  const input = compressedData(buffer, record);
  if (record.method === 0) {
    if (input.byteLength > record.size) throw entryOverflow(record);
    return input.slice();
  }
  if (record.method !== 8) throw new Error(`Unsupported ZIP compression method ${record.method} for ${record.name}.`);

  const { Inflate } = await import('fflate');
  const chunks: Uint8Array[] = [];
  let produced = 0;
  let sinceYield = 0;
  const inflater = new Inflate((chunk) => {
    produced += chunk.byteLength;
    sinceYield += chunk.byteLength;
    // A listed size that lies: stop before the overshoot is kept.
    if (produced > record.size) throw entryOverflow(record);
    chunks.push(chunk);
  });
  let offset = 0;
  do {
    const step = Math.min(MAX_STEP, Math.max(MIN_STEP, Math.floor(((record.size - produced) * 8) / 1032)));
    const end = Math.min(input.byteLength, offset + step);
    inflater.push(input.subarray(offset, end), end === input.byteLength);
    offset = end;
    if (sinceYield >= YIELD_EVERY) {
      sinceYield = 0;
      await nextTurn();
    }
  } while (offset < input.byteLength);
  if (chunks.length === 1) return chunks[0];
  const output = new Uint8Array(produced);
  let at = 0;
  for (const chunk of chunks) {
    output.set(chunk, at);
    at += chunk.byteLength;
  }
  return output;
}

function createPackage(buffer: ArrayBuffer, records: EntryRecord[], limits: Readonly<ZipLimits>): ZipPackage {
  const byName = new Map<string, EntryRecord>();
  const byLowerName = new Map<string, EntryRecord>();
  for (const record of records) {
    if (!byName.has(record.name)) byName.set(record.name, record);
    const lower = record.name.toLowerCase();
    if (!byLowerName.has(lower)) byLowerName.set(lower, record);
  }
  const entries: ZipEntryInfo[] = records.map(({ name, dir, size }) => ({ name, dir, size }));
  const infoOf = new Map<EntryRecord, ZipEntryInfo>(records.map((record, index) => [record, entries[index]]));
  const recordOfInfo = new Map<ZipEntryInfo, EntryRecord>(records.map((record, index) => [entries[index], record]));
  const recordOf = (entry: string | ZipEntryInfo): EntryRecord => {
    const record = typeof entry === 'string' ? byName.get(entry) : recordOfInfo.get(entry);
    if (!record) throw new Error(`The ZIP archive has no entry ${typeof entry === 'string' ? entry : entry.name}.`);
    return record;
  };
  return {
    entries,
    hasEncryptedEntries: records.some((record) => (record.flags & 0x1) !== 0),
    find(name, ignoreCase = false) {
      const record = byName.get(name) ?? (ignoreCase ? byLowerName.get(name.toLowerCase()) : undefined);
      return record && infoOf.get(record);
    },
    async bytes(entry) {
      return inflateEntry(buffer, recordOf(entry), limits);
    },
    async text(name) {
      return utf8Lenient.decode(await inflateEntry(buffer, recordOf(name), limits));
    },
  };
}

const opened = new WeakMap<ArrayBuffer, Promise<ZipPackage>>();

/**
 * Opens a ZIP archive, once per buffer: the plug-in and every renderer of one render share it.
 * Rejects for a non-ZIP, and with `PackageLimitError` when the central directory lists more than
 * the bounds allow, before anything is inflated.
 */
export function openZip(bytes: ArrayBuffer): Promise<ZipPackage> {
  let pending = opened.get(bytes);
  if (!pending) {
    pending = openZipWithLimits(bytes, ZIP_LIMITS);
    opened.set(bytes, pending);
  }
  return pending;
}

/**
 * Opens a ZIP archive under bounds of the caller's own (not shared like `openZip`). Reading an
 * entry still stops once it outgrows its listed size, whatever the bounds.
 */
export async function openZipWithLimits(bytes: ArrayBuffer, limits: Readonly<ZipLimits>): Promise<ZipPackage> {
  return createPackage(bytes, readDirectory(bytes, limits), limits);
}
