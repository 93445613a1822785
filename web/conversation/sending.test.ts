// The chat upload's progress as the page shows it: fed by the request object's upload events, from
// 0 to 100 for each file in turn, and gone when the dispatch ends, however it ends. The test page's
// own request object reports no upload progress, so a scripted one stands in for it here.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../core/notices/toast';
import type { Attachment } from '../core/ui/types';
import { useUIStore } from '../core/ui/uiStore';
import { resetAttachmentCachesForTests } from './attachmentCache';
import { resetChatStoreForTests, useChatStore } from './chatStore';
import { dispatchChatMessage, resetSendingForTests, useSendStore, type UploadProgress } from './sending';
import { resetTurnMapsForTests } from './turnMaps';

class ScriptedXhr {
  static instances: ScriptedXhr[] = [];
  url = '';
  status = 0;
  responseText = '';
  upload: { onprogress: ((e: ProgressEvent) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;

  constructor() {
    ScriptedXhr.instances.push(this);
  }
  open(_method: string, url: string) {
    this.url = url;
  }
  setRequestHeader() {}
  send() {}
  abort() {}
  /** Upload events as a browser fires them: bytes sent of the body's length. */
  progress(loaded: number, total: number) {
    this.upload.onprogress?.({ loaded, total, lengthComputable: true } as ProgressEvent);
  }
  respond(status: number, body: object) {
    this.status = status;
    this.responseText = JSON.stringify(body);
    this.onload?.();
  }
}

/** Waits until the dispatch has opened its `n`-th upload (1-based). */
async function upload(n: number): Promise<ScriptedXhr> {
  await vi.waitFor(() => expect(ScriptedXhr.instances.length).toBeGreaterThanOrEqual(n));
  return ScriptedXhr.instances[n - 1]!;
}

function fileAttachment(name: string, size: number): Attachment {
  const file = new File([new Uint8Array(size)], name);
  return { type: 'file', name, mimeType: 'application/octet-stream', data: '', size, file };
}

let seen: (UploadProgress | null)[];
let unsubscribe: () => void;

beforeEach(() => {
  ScriptedXhr.instances = [];
  vi.stubGlobal('XMLHttpRequest', ScriptedXhr);
  resetChatStoreForTests();
  resetTurnMapsForTests();
  resetAttachmentCachesForTests();
  resetSendingForTests();
  useUIStore.setState({ messageQueue: [], broadcasts: [] });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  seen = [];
  unsubscribe = useSendStore.subscribe((s, before) => {
    if (s.uploadProgress !== before.uploadProgress) seen.push(s.uploadProgress);
  });
});

afterEach(() => {
  unsubscribe();
  vi.unstubAllGlobals();
});

describe('upload progress', () => {
  it('runs from 0 to 100 for each file in turn and is gone when the dispatch has sent', async () => {
    const attachments = [fileAttachment('a.bin', 300), fileAttachment('b.bin', 200)];
    const sent = dispatchChatMessage('两个大文件', attachments);

    const first = await upload(1);
    expect(useSendStore.getState().uploading).toBe(true);
    first.progress(111, 300);
    first.progress(299, 300);
    first.progress(300, 300);
    first.respond(200, { serverPath: '/srv/a' });
    const second = await upload(2);
    second.progress(100, 200);
    second.progress(200, 200);
    second.respond(200, { serverPath: '/srv/b' });
    await expect(sent).resolves.toBe(true);

    const step = (name: string, index: number) => (percent: number) => ({ name, percent, index, total: 2 });
    expect(seen).toEqual([
      ...[0, 37, 100, 100].map(step('a.bin', 1)),
      ...[0, 50, 100].map(step('b.bin', 2)),
      null,
    ]);
    expect(useSendStore.getState()).toEqual({ uploading: false, uploadProgress: null });
    expect(attachments.map((a) => a.serverPath)).toEqual(['/srv/a', '/srv/b']);
    expect(ScriptedXhr.instances.map((x) => x.url)).toEqual([
      expect.stringMatching(/\/api\/files\/chat-upload\?sessionId=[0-9a-f-]{36}$/),
      expect.stringMatching(/\/api\/files\/chat-upload\?sessionId=[0-9a-f-]{36}$/),
    ]);
  });

  it('ends at a failed upload, with its notice, and adds nothing to the conversation', async () => {
    const error = vi.spyOn(toast, 'error');
    const attachments = [fileAttachment('a.bin', 300), fileAttachment('b.bin', 200)];
    const sent = dispatchChatMessage('', attachments);
    const first = await upload(1);
    first.progress(300, 300);
    first.respond(200, { serverPath: '/srv/a' });
    const second = await upload(2);
    second.progress(50, 200);
    second.onerror?.();
    await expect(sent).resolves.toBe(false);

    expect(seen.map((p) => p && [p.name, p.percent])).toEqual([['a.bin', 0], ['a.bin', 100], ['b.bin', 0], ['b.bin', 25], null]);
    expect(useSendStore.getState()).toEqual({ uploading: false, uploadProgress: null });
    expect(error).toHaveBeenCalledWith('文件「b.bin」上传失败：网络错误，上传中断');
    expect(attachments.map((a) => a.serverPath)).toEqual(['/srv/a', undefined]);
    const current = useChatStore.getState().currentConversationId;
    expect(useChatStore.getState().conversations.find((c) => c.id === current)?.messages).toEqual([]);
  });
});
