// Files the agent delivers (`file_download`): shown as a card on the reply, their data cached, and
// saved at once into the folder the frame names, without a dialog.
import { toast } from '../core/notices/toast';
import { cacheAttachmentData } from './attachmentCache';
import { useChatStore } from './chatStore';
import { lastAssistant, placeholder, streamingOf, textOrEmpty, type Incoming } from './frameTargets';
import { mimeTypeFromFilename } from './toolLabels';
import type { DeliveredFile } from './types';

export function foldFileDownload(message: Incoming, convId: string | null): void {
  const filename = message.filename as string;
  const mimeType = typeof message.mimeType === 'string' && message.mimeType ? message.mimeType : mimeTypeFromFilename(filename);
  if (!convId) {
    console.warn('[Chat] file_download 无可归属会话，丢弃:', filename);
    return;
  }
  const content = textOrEmpty(message.content);
  cacheAttachmentData(convId, filename, content);
  const store = useChatStore.getState();
  let target = streamingOf(convId);
  if (!target) {
    target = lastAssistant(convId);
    if (target) {
      console.log('[Chat] file_download 无流式气泡，挂到最近 assistant 消息:', target.id, filename);
    } else {
      target = placeholder('file-', convId, false);
      console.log('[Chat] file_download 新建占位消息承接文件:', target.id, filename);
      store.addMessage(target);
    }
  }
  const file: DeliveredFile = {
    filename,
    mimeType,
    data: content,
    timestamp: Date.now(),
  };
  if (typeof message.poster === 'string') file.poster = message.poster;
  store.appendFile(target.id, file);
  if (message.saveTo !== undefined) void saveDelivered(content, filename, message.saveTo);
}

/** The save shows its own notices; this adds the one for a save that yields no file. */
async function saveDelivered(content: string, filename: string, target: unknown): Promise<void> {
  const failed = `「${filename}」保存失败，可点卡片重新下载`;
  try {
    const { autoSaveBase64 } = await import('../desktop/save/save');
    const path = await autoSaveBase64(content, filename, target);
    if (!path) toast.error(failed);
  } catch (err) {
    console.error('[Chat] 自动保存失败', err);
    toast.error(failed);
  }
}
