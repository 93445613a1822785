// One message of the chat page's list: avatar, header, process block, bubble, question card and menu.
import { memo, useCallback, useState, type MouseEvent } from 'react';
import { deleteMessageOnServer, useChatStore, type DeliveredFile, type Message } from '../../conversation';
import { ApiError, messageOf } from '../../core/api/apiError';
import { resolveFileUrl } from '../../core/api/serviceAddress';
import { confirmDialog } from '../../core/notices/confirm';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { FileCard, FilePreviewModal, MediaPreviewModal, type MediaMenuTarget } from '../../preview';
import { AskCard, AskNotes } from '../ask/AskCard';
import { MessageAttachment } from '../attachments/MessageAttachment';
import { LongRunText, MarkdownContent } from '../../markdown';
import { ProcessSection } from '../process/ProcessSection';
import '../styles/message.css';
import { copyImage, copyTextToClipboard } from './clipboard';
import { formatMessageTime } from './formatMessageTime';
import { MessageContextMenu } from './MessageContextMenu';
import {
  downloadImage,
  downloadMedia,
  filePreviewFile,
  imageMenu,
  imagePreviewFile,
  imageShareSource,
  mediaMenu,
  mediaShareSource,
  messageCopyText,
  shareContent,
  takeSelection,
  textMenu,
  type MessageMenuState,
  type ShownFile,
} from './messageMenu';
import { RechargeCard } from './RechargeButton';

export const AGENT_NAME = '岚序小助';

export interface MessageItemProps {
  msg: Message;
  sendUserAnswer: (answer: string) => void;
}

interface ShownMedia {
  name: string;
  mime: string;
  src: string;
}

function isGridFile(file: DeliveredFile): boolean {
  return file.mimeType.startsWith('image/') || file.mimeType.startsWith('video/');
}

/** Bytes of Base64 content, for the card's size; none without content. */
function base64Size(data: string): number | undefined {
  return data ? Math.floor((data.length * 3) / 4) : undefined;
}

/**
 * Whether a text has anything but white space, as `trim() !== ''` says, without copying the text:
 * a streaming reply's item asks on every delta.
 */
function hasVisibleText(text: string): boolean {
  return /\S/.test(text);
}

function errorText(err: unknown): string {
  return messageOf(err, '请稍后重试');
}

/**
 * Removes a message after the question, first on the service. A failure there keeps the message and
 * says so; 404 means the service never had it (a message of this session) or has it no more.
 */
export async function deleteMessage(id: string): Promise<void> {
  if (!(await confirmDialog('确定删除这条消息吗？此操作不可恢复。', '删除消息'))) return;
  try {
    await deleteMessageOnServer(id);
  } catch (err) {
    if (!(err instanceof ApiError && err.status === 404)) {
      toast.error(`删除失败：${errorText(err)}`);
      return;
    }
  }
  useChatStore.getState().removeMessage(id);
}

function Avatar({ role }: { role: Message['role'] }) {
  const user = useAuthStore((s) => s.user);
  if (role === 'assistant') return <img className="msg-avatar" src="/logo.png" alt={AGENT_NAME} />;
  const avatar = resolveFileUrl(user?.avatar);
  if (avatar) return <img className="msg-avatar" src={avatar} alt={user?.name || '我'} />;
  return <span className="msg-avatar msg-avatar-letter">{user?.name ? [...user.name][0] : '我'}</span>;
}

function Header({ msg, placeholder }: { msg: Message; placeholder: boolean }) {
  const userName = useAuthStore((s) => s.user?.name);
  const name = msg.role === 'assistant' ? AGENT_NAME : userName || '我';
  const state = placeholder ? '思考中' : msg.isStreaming ? '生成中' : '';
  return (
    <div className="msg-header">
      <span className="msg-name">{name}</span>
      <span className="msg-time">{formatMessageTime(msg.timestamp)}</span>
      {state && <span className="msg-state">{state}</span>}
    </div>
  );
}

export function MessageItem({ msg, sendUserAnswer }: MessageItemProps) {
  const [menu, setMenu] = useState<MessageMenuState | null>(null);
  const [shownFile, setShownFile] = useState<ShownFile | null>(null);
  const [shownMedia, setShownMedia] = useState<ShownMedia | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  const isUser = msg.role === 'user';
  const agent = !isUser;
  const hasText = hasVisibleText(msg.content);
  const hasThinking = agent && hasVisibleText(msg.thinking ?? '');
  const hasEvents = agent && (msg.events?.length ?? 0) > 0;
  const hasFiles = agent && (msg.files?.length ?? 0) > 0;
  const hasAttachments = (msg.attachments?.length ?? 0) > 0;
  const placeholder = agent && msg.isStreaming === true && !hasText && !hasEvents && !hasFiles && !hasAttachments;

  if (msg.card === 'recharge') {
    return (
      <div className="msg-row" data-role="assistant">
        <Avatar role="assistant" />
        <div className="msg-column">
          <Header msg={msg} placeholder={false} />
          <RechargeCard />
        </div>
      </div>
    );
  }

  const onBubbleMenu = (event: MouseEvent) => {
    const selected = takeSelection();
    event.preventDefault();
    setMenu(textMenu(event, msg.id, selected));
  };
  const onImageMenu = (event: MouseEvent, reference: string) => {
    const selected = takeSelection();
    event.preventDefault();
    event.stopPropagation();
    setMenu(imageMenu(event, msg.id, selected, reference));
  };
  const onMediaMenu = (event: MouseEvent, target: MediaMenuTarget) => {
    const selected = takeSelection();
    event.preventDefault();
    event.stopPropagation();
    setMenu(mediaMenu(event, msg.id, selected, target));
  };

  const copy = async (current: MessageMenuState) => {
    const written =
      current.isImage && current.imageData
        ? await copyImage(current.imageData)
        : await copyTextToClipboard(current.selectedText || messageCopyText(msg));
    if (written) toast.success('已复制');
    else toast.error('复制失败');
  };

  const preview = async (current: MessageMenuState) => {
    try {
      if (current.isImage) {
        if (current.imageData) setShownFile(await imagePreviewFile(current.imageData));
      } else if (current.isMedia) {
        if (current.media?.src) setShownMedia({ name: current.media.name, mime: current.media.mime, src: current.media.src });
      } else if (current.media) {
        const shown = await filePreviewFile(current.media);
        if (shown) setShownFile(shown);
      }
    } catch {
      // A preview whose content cannot be fetched does not open.
    }
  };

  const download = async (current: MessageMenuState) => {
    try {
      if (current.isImage && current.imageData) await downloadImage(current.imageData);
      else if (current.media) await downloadMedia(current.media);
    } catch {
      // A failed fetch ends the download silently.
    }
  };

  const share = (current: MessageMenuState) => {
    if (current.isImage) void shareContent(imageShareSource(current.imageData ?? ''));
    else if (current.media) void shareContent(mediaShareSource(current.media));
  };

  const files = msg.files ?? [];
  const gridFiles = files.filter(isGridFile);
  const listFiles = files.filter((file) => !isGridFile(file));
  const fileCard = (file: DeliveredFile, index: number) => (
    <FileCard
      key={`${index}:${file.filename}`}
      filename={file.filename}
      mimeType={file.mimeType}
      data={file.data}
      url={file.url}
      fileSize={base64Size(file.data)}
      poster={file.poster}
      timestamp={file.timestamp || msg.timestamp}
      onImageContextMenu={onImageMenu}
      onMediaContextMenu={onMediaMenu}
    />
  );

  return (
    <div className="msg-row" data-role={msg.role}>
      <Avatar role={msg.role} />
      <div className="msg-column">
        <Header msg={msg} placeholder={placeholder} />
        {placeholder && (
          <div className="msg-bubble msg-thinking">
            <span className="spinner msg-thinking-spinner" />
            正在思考
          </div>
        )}
        {msg.isStreaming && (hasThinking || hasEvents) && (
          <ProcessSection
            thinking={hasThinking ? msg.thinking : undefined}
            events={hasEvents ? msg.events : undefined}
            elapsedSec={msg.toolElapsedSec}
            toolName={msg.toolRunningName}
            limitSec={msg.toolLimitSec}
          />
        )}
        {(hasText || hasFiles || hasAttachments) && (
          <div className={`msg-bubble ${isUser ? 'msg-user' : 'msg-ai'}`} onContextMenu={onBubbleMenu}>
            {hasAttachments && (
              <div className="msg-attachments">
                {msg.attachments!.map((attachment, index) => (
                  <MessageAttachment
                    key={`${index}:${attachment.name}`}
                    attachment={attachment}
                    conversationId={msg.conversationId}
                    onImageContextMenu={onImageMenu}
                    onMediaContextMenu={onMediaMenu}
                  />
                ))}
              </div>
            )}
            {hasText &&
              (isUser ? (
                <div className="msg-plain">
                  <LongRunText text={msg.content} />
                </div>
              ) : (
                <div className="markdown-body">
                  <MarkdownContent content={msg.content} streaming={msg.isStreaming} />
                </div>
              ))}
            {gridFiles.length > 0 && <div className="msg-files-grid">{gridFiles.map(fileCard)}</div>}
            {listFiles.length > 0 && <div className="msg-files-list">{listFiles.map(fileCard)}</div>}
            {msg.isStreaming && hasText && <span className="msg-cursor" aria-hidden="true" />}
          </div>
        )}
        {msg.waitingForUser && (
          <AskCard question={msg.pendingQuestion} options={msg.pendingOptions} timeoutSec={msg.pendingAskTimeoutSec} onAnswer={sendUserAnswer} />
        )}
        <AskNotes autoSelectedAnswer={msg.autoSelectedAnswer} askExpired={msg.askExpired} />
      </div>
      {menu && (
        <MessageContextMenu
          menu={menu}
          onClose={closeMenu}
          onCopy={() => void copy(menu)}
          // A reply still streaming cannot be deleted: its entry is left out until it ends.
          onDelete={msg.isStreaming ? undefined : () => void deleteMessage(msg.id)}
          onPreview={() => void preview(menu)}
          onDownload={() => void download(menu)}
          onShare={() => share(menu)}
        />
      )}
      {shownMedia && (
        <MediaPreviewModal filename={shownMedia.name} mimeType={shownMedia.mime} src={shownMedia.src} onClose={() => setShownMedia(null)} />
      )}
      {shownFile && (
        <FilePreviewModal
          filename={shownFile.file.name}
          mimeType={shownFile.file.type}
          previewBlob={shownFile.file}
          data={shownFile.data}
          onClose={() => setShownFile(null)}
        />
      )}
    </div>
  );
}

/** The list's item: re-renders only when its message or the answer function changes. */
export const MemoMessageItem = memo(MessageItem, (before, after) => before.msg === after.msg && before.sendUserAnswer === after.sendUserAnswer);
