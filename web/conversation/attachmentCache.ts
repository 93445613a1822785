// Content of attachments and delivered files, kept so that a reloaded page of
// history can still show them. Bounded in entries and in total text length,
// evicting the least recently stored first.

export const ATTACHMENT_DATA_CACHE_MAX = 300;
/** Total characters of cached Base64 text (about 48 MiB of decoded content). */
export const ATTACHMENT_DATA_CACHE_MAX_CHARS = 64 * 1024 * 1024;
export const ATTACHMENT_FILE_CACHE_MAX = 5;
const MIN_CACHED_CHARS = 64;

const dataCache = new Map<string, string>();
let dataChars = 0;
const fileCache = new Map<string, File>();
const fileCacheByName = new Map<string, File>();

function keyOf(conversationId: string, name: string): string {
  return `${conversationId}:${name}`;
}

function dropData(key: string): void {
  const old = dataCache.get(key);
  if (old === undefined) return;
  dataCache.delete(key);
  dataChars -= old.length;
}

export function cacheAttachmentData(conversationId: string, name: string, data: string): void {
  if (!conversationId || !name || typeof data !== 'string') return;
  if (data.length < MIN_CACHED_CHARS) return;
  const key = keyOf(conversationId, name);
  dropData(key);
  // A text larger than the whole budget would only empty the cache.
  if (data.length > ATTACHMENT_DATA_CACHE_MAX_CHARS) return;
  dataCache.set(key, data);
  dataChars += data.length;
  for (const oldest of dataCache.keys()) {
    if (dataCache.size <= ATTACHMENT_DATA_CACHE_MAX && dataChars <= ATTACHMENT_DATA_CACHE_MAX_CHARS) break;
    dropData(oldest);
  }
}

export function getCachedAttachmentData(conversationId: string, name: string): string | undefined {
  if (!conversationId || !name) return undefined;
  return dataCache.get(keyOf(conversationId, name));
}

function refresh<K>(cache: Map<K, File>, key: K, file: File): void {
  cache.delete(key);
  cache.set(key, file);
  for (const oldest of cache.keys()) {
    if (cache.size <= ATTACHMENT_FILE_CACHE_MAX) break;
    cache.delete(oldest);
  }
}

export function cacheAttachmentFile(conversationId: string, name: string, file: File): void {
  if (!conversationId || !name || !file) return;
  refresh(fileCache, keyOf(conversationId, name), file);
  refresh(fileCacheByName, name, file);
}

export function getCachedAttachmentFile(conversationId: string, name: string): File | undefined {
  if (!name) return undefined;
  if (conversationId) {
    const file = fileCache.get(keyOf(conversationId, name));
    if (file) return file;
  }
  return fileCacheByName.get(name);
}

/** Entries and characters held now; for tests and the benchmark. */
export function attachmentDataCacheSize(): { entries: number; chars: number } {
  return { entries: dataCache.size, chars: dataChars };
}

export function resetAttachmentCachesForTests(): void {
  dataCache.clear();
  dataChars = 0;
  fileCache.clear();
  fileCacheByName.clear();
}
