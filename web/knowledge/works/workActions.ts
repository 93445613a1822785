// What can be done with one work outside the panel's own state: fetch its content, save it, share
// it, hand it to the chat input. A work's address is used only when it is http(s); it is read
// without credentials and gets the sign-in token only when the shared origin check says it is
// the service's own.
import { copyTextToClipboard } from '../../core/clipboard';
import { messageOf } from '../../core/api/apiError';
import { authHeadersFor } from '../../core/api/serviceAddress';
import { toast } from '../../core/notices/toast';
import { shownName } from '../../core/display';
import { useUIStore } from '../../core/ui/uiStore';
import { useChatStore } from '../../conversation';
import { saveBlob } from '../../desktop/save/save';
import { systemShare } from '../../desktop/share';
import { ARTIFACT_SEND_MAX_BYTES, httpUrlOf, type Artifact } from './artifactsApi';

/** Thrown for a work whose address is not http(s). */
export const NOT_HTTP = '文件地址无效';

const OCTET_STREAM = 'application/octet-stream';

/** The work's content as a file named `filename`; a status outside 200-299 fails with "拉取失败". */
export async function fetchWorkFile(work: Artifact, signal?: AbortSignal): Promise<File> {
  const url = httpUrlOf(work);
  if (!url) throw new Error(NOT_HTTP);
  const res = await fetch(url, { credentials: 'omit', headers: authHeadersFor(url), ...(signal ? { signal } : {}) });
  if (!res.ok) throw new Error('拉取失败');
  const blob = await res.blob();
  return new File([blob], work.filename, { type: work.mimeType || res.headers.get('content-type') || blob.type || OCTET_STREAM });
}

/**
 * Saves the work through the save dialog (a download in a browser). The page never navigates to
 * the address: inside the program a cross-origin link would take the window away from the app.
 */
export async function downloadWork(work: Artifact): Promise<void> {
  let file: File;
  try {
    file = await fetchWorkFile(work);
  } catch (err) {
    toast.error(`下载失败：${messageOf(err, '请稍后重试')}`);
    return;
  }
  await saveBlob(file, work.filename, file.type);
}

export async function copyWorkLink(work: Artifact): Promise<void> {
  const url = httpUrlOf(work);
  if (!url) {
    toast.error(NOT_HTTP);
    return;
  }
  if (await copyTextToClipboard(url)) toast.success('链接已复制');
  else toast.error('复制失败');
}

export async function shareWork(work: Artifact): Promise<void> {
  const url = httpUrlOf(work);
  if (!url) {
    toast.error(NOT_HTTP);
    return;
  }
  let file: File | undefined;
  try {
    file = await fetchWorkFile(work);
  } catch {
    file = undefined;
  }
  await systemShare({ ...(file ? { file } : {}), url, title: work.filename });
}

/**
 * Adds the work to the chat input and opens its conversation; true when the panel should close.
 * Above the send bound only the link is copied.
 */
export async function sendWorkToChat(work: Artifact): Promise<boolean> {
  const url = httpUrlOf(work);
  if (work.size > ARTIFACT_SEND_MAX_BYTES) {
    toast.error('文件过大，已改为复制链接，请直接粘贴到对话中');
    if (url && (await copyTextToClipboard(url))) toast.success('链接已复制，粘贴到对话即可使用');
    else toast.error('复制失败，请手动下载后再上传');
    return false;
  }
  let file: File;
  try {
    file = await fetchWorkFile(work);
  } catch {
    toast.error(`「${shownName(work.filename)}」读取失败，请重新生成或下载后再上传`);
    return false;
  }
  const ui = useUIStore.getState();
  const already = ui.attachments.some((a) => a.name === work.filename && a.size === work.size);
  ui.addAttachment({
    type: work.category === 'image' ? 'image' : 'file',
    name: work.filename,
    mimeType: work.mimeType || file.type,
    data: '',
    size: file.size,
    file,
    url: url ?? '',
  });
  if (work.conversationId) useChatStore.getState().setCurrentConversation(work.conversationId);
  if (already) toast.info(`「${shownName(work.filename)}」已在附件中，无需重复添加`);
  return true;
}
