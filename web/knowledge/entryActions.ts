// Reading a document's content for preview, download and share: a plain GET of its download
// address with the sign-in token of this moment (the shared origin rule decides), whose body stays
// a file object, never copied into the page's memory.
import { authHeadersFor } from '../core/api/serviceAddress';
import { errorText } from '../desktop/errorText';
import { saveBlob } from '../desktop/save/save';
import { systemShare } from '../desktop/share';
import { toast } from '../core/notices/toast';
import { knowledgeFileDownloadUrl, type KnowledgeFile } from './api/knowledgeApi';

export class HttpStatusError extends Error {}

/** The entry's content, or a rejection whose message is `failure(status)` for a non-2xx reply. */
export async function fetchEntryContent(id: string, failure: (status: number) => string): Promise<Blob> {
  const url = knowledgeFileDownloadUrl(id);
  const res = await fetch(url, { headers: authHeadersFor(url) });
  if (res.status < 200 || res.status > 299) throw new HttpStatusError(failure(res.status));
  return res.blob();
}

export async function downloadEntry(entry: KnowledgeFile): Promise<void> {
  let content: Blob;
  try {
    content = await fetchEntryContent(entry.id, (status) => `HTTP ${status}`);
  } catch (err) {
    toast.error(`下载失败：${errorText(err)}`);
    return;
  }
  // The save reports its own outcome (and failure) and offers only a safe base name.
  await saveBlob(content, entry.name);
}

export async function shareEntry(entry: KnowledgeFile): Promise<void> {
  let content: Blob;
  try {
    content = await fetchEntryContent(entry.id, (status) => `HTTP ${status}`);
  } catch (err) {
    toast.error(`分享失败：${errorText(err)}`);
    return;
  }
  const file = new File([content], entry.name, { type: content.type || 'application/octet-stream' });
  await systemShare({ file, title: entry.name });
}
