// The input area under the message list: queue, waiting attachments, upload progress, compaction
// control and the input box.
import { useLayoutEffect, useRef, type ReactNode, type RefObject } from 'react';
import { useUIStore } from '../../core/ui/uiStore';
import { sendMessage, setDocumentExtractor, useSendStore } from '../../conversation';
import { CompactionControl, QueuePanel, UploadProgressLine, WaitingAttachments } from './InputBlocks';
import { PICKER_ACCEPT, SOURCE_TAGS, addBrowserFiles, handlePaste } from './attachmentSources';
import { compositionEnded, compositionStarted } from '../../core/ui/composition';
import { useInputHistory } from './inputHistory';
import { PaperclipIcon, SendIcon } from './icons';
import { extractLocalDocumentText } from './localDocuments';
import { CHAT_INPUT_ATTR } from './stopKey';
import '../styles/input.css';

// The agent's reads of local PDF files and spreadsheets get their text through the preview
// engine's libraries once the chat screen is loaded.
setDocumentExtractor(extractLocalDocumentText);

export { useStopKey } from './stopKey';
export { useAttachmentDrop } from './attachmentDrop';

export interface ChatInputProps {
  /** Called right before a send, so the page follows the list's end. */
  onBeforeSend: () => void;
  /** The text box, so the page can focus it (after a template was written into it). */
  textareaRef?: RefObject<HTMLTextAreaElement | null>;
  /** Drawn right of the input box (the meeting buttons). */
  trailing?: ReactNode;
}

const MIN_HEIGHT_PX = 32;
const MAX_HEIGHT_PX = 160;

export function ChatInput({ onBeforeSend, textareaRef, trailing }: ChatInputProps) {
  const inputText = useUIStore((s) => s.inputText);
  const hasAttachments = useUIStore((s) => s.attachments.length > 0);
  const uploading = useSendStore((s) => s.uploading);
  const ownRef = useRef<HTMLTextAreaElement | null>(null);
  const fileInputRef = useRef<HTMLInputElement | null>(null);

  const setBox = (el: HTMLTextAreaElement | null) => {
    ownRef.current = el;
    if (textareaRef) textareaRef.current = el;
  };

  // Grows with its content up to the maximum, then scrolls.
  useLayoutEffect(() => {
    const box = ownRef.current;
    if (!box) return;
    box.style.height = 'auto';
    box.style.height = `${Math.max(MIN_HEIGHT_PX, Math.min(box.scrollHeight, MAX_HEIGHT_PX))}px`;
  }, [inputText]);

  const canSend = inputText.trim() !== '' || hasAttachments;

  const sendFromInput = () => {
    onBeforeSend();
    void sendMessage();
  };

  const history = useInputHistory(ownRef, sendFromInput);

  const openFilePicker = () => fileInputRef.current?.click();

  return (
    <div className="chat-input-area">
      <QueuePanel />
      <WaitingAttachments />
      <UploadProgressLine />
      <CompactionControl />
      <div className="chat-input-row">
        <div className="chat-input-box">
          <button type="button" className="chat-input-file" title="文件" onClick={openFilePicker}>
            <PaperclipIcon size={18} />
          </button>
          <input
            ref={fileInputRef}
            type="file"
            multiple
            accept={PICKER_ACCEPT}
            className="chat-input-picker"
            hidden
            onChange={(e) => {
              const files = Array.from(e.target.files ?? []);
              // Cleared so that picking the same file again still reports a change.
              e.target.value = '';
              void addBrowserFiles(files, SOURCE_TAGS.picker);
            }}
          />
          <textarea
            ref={setBox}
            {...{ [CHAT_INPUT_ATTR]: '' }}
            className="chat-input-text"
            rows={1}
            value={inputText}
            placeholder="输入消息...（↑/↓ 切换历史输入）"
            onChange={(e) => {
              history.reset();
              useUIStore.getState().setInputText(e.target.value);
            }}
            onKeyDown={history.onKeyDown}
            onCompositionStart={compositionStarted}
            onCompositionEnd={compositionEnded}
            onPaste={(e) => void handlePaste(e)}
          />
          <button
            type="button"
            className="chat-input-send"
            title={uploading ? '文件上传中，完成后自动发送' : '发送'}
            disabled={uploading || !canSend}
            onClick={() => {
              if (canSend) sendFromInput();
            }}
          >
            <SendIcon size={18} />
          </button>
        </div>
        {trailing}
      </div>
    </div>
  );
}
