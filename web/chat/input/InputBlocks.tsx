// The blocks above the input box: queued messages, waiting attachments, the upload line and the
// compaction control. Each reads its own store slice, so typing re-renders none of them.
import type { CSSProperties } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useUIStore } from '../../core/ui/uiStore';
import { requestCompaction, useChatStore, useSendStore, type ChatState } from '../../conversation';
import { CrossIcon, PaperclipIcon } from './icons';

export function QueuePanel() {
  const conversationId = useChatStore((s) => s.currentConversationId);
  const queued = useUIStore(useShallow((s) => s.messageQueue.filter((m) => m.conversationId === conversationId)));
  const removeQueuedMessage = useUIStore((s) => s.removeQueuedMessage);
  if (!conversationId || queued.length === 0) return null;
  return (
    <div className="chat-queue">
      <div className="chat-queue-header">
        <span className="spinner chat-queue-spinner" aria-hidden="true" />
        <span>正在回复，以下 {queued.length} 条消息排队中</span>
      </div>
      {queued.map((m, i) => (
        <div key={m.id} className="chat-queue-item">
          <span className="chat-queue-position">#{i + 1}</span>
          <span className="chat-queue-text">{m.text || `[${m.attachments.length} 个附件]`}</span>
          <button type="button" className="chat-queue-remove" title="删除" onClick={() => removeQueuedMessage(m.id)}>
            <CrossIcon size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}

export function WaitingAttachments() {
  const attachments = useUIStore((s) => s.attachments);
  const removeAttachment = useUIStore((s) => s.removeAttachment);
  if (attachments.length === 0) return null;
  return (
    <div className="chat-attachments">
      {attachments.map((a) => (
        <div key={`${a.name}\u0000${a.size}`} className="chat-attachment-tag">
          <PaperclipIcon size={12} />
          <span className="chat-attachment-name" title={a.name}>
            {a.name}
          </span>
          <button type="button" className="chat-attachment-remove" aria-label="移除" onClick={() => removeAttachment(a.name)}>
            <CrossIcon size={10} />
          </button>
        </div>
      ))}
    </div>
  );
}

export function UploadProgressLine() {
  const uploading = useSendStore((s) => s.uploading);
  const progress = useSendStore((s) => s.uploadProgress);
  if (!uploading || !progress) return null;
  return (
    <div className="chat-upload">
      <div className="chat-upload-line">
        <span className="chat-upload-name">
          正在上传「{progress.name}」{progress.total > 1 ? `（${progress.index}/${progress.total}）` : ''}
        </span>
        <span className="chat-upload-percent">{progress.percent}%</span>
      </div>
      <div className="chat-upload-track">
        <div className="chat-upload-fill" style={{ '--progress': `${progress.percent}%` } as CSSProperties} />
      </div>
    </div>
  );
}

function openConversation(s: ChatState) {
  return s.conversations.find((c) => c.id === s.currentConversationId);
}

/** Thousands of tokens, halves upward; 0 when the size is unknown. */
export function contextThousands(tokens: number | null | undefined): number {
  return Math.round((tokens ?? 0) / 1000);
}

export function CompactionControl() {
  // Plain values, so a streamed piece of the reply does not re-render the control.
  const id = useChatStore((s) => s.currentConversationId);
  const suggest = useChatStore((s) => openConversation(s)?.suggestCompact === true);
  const compacting = useChatStore((s) => openConversation(s)?.compacting === true);
  const k = useChatStore((s) => contextThousands(openConversation(s)?.contextTokens));
  if (!id || (!suggest && !compacting)) return null;
  return (
    <div className="chat-compact">
      {compacting ? (
        <span className="chat-compact-pill busy">上下文压缩中…</span>
      ) : (
        <button
          type="button"
          className="chat-compact-pill"
          title={`当前上下文约 ${k}K tokens，压缩后可释放窗口空间`}
          onClick={() => requestCompaction(id)}
        >
          ⚡ 压缩上下文（约 {k}K tokens）
        </button>
      )}
    </div>
  );
}
