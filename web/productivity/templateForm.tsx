// The template form of the task and skill screens: a prompt the user edits and hands to the current
// conversation, where the agent plans the task or builds the skill. The client creates neither.
import type { ReactNode } from 'react';
import { useChatStore } from '../conversation';
import { toast } from '../core/notices/toast';

export function ConversationHint({ hasConversation }: { hasConversation: boolean }) {
  return hasConversation ? (
    <span className="st-hint">
      <span className="st-hint-dot" aria-hidden="true" />
      将带入当前会话
    </span>
  ) : (
    <span className="st-hint danger">请先进入一个会话</span>
  );
}

export interface TemplateFormProps {
  className: string;
  title: string;
  subtitle: string;
  /** The editor's label. */
  label: string;
  editorClassName: string;
  rows: number;
  placeholder?: string;
  text: string;
  onChange: (text: string) => void;
  /** Said when the trimmed text is empty. */
  emptyText: string;
  onCollapse: () => void;
  /** Takes the trimmed text once a conversation is open. */
  onCompose: (text: string) => void;
  /** Shown between the head and the editor (the task presets). */
  children?: ReactNode;
}

export function TemplateForm(props: TemplateFormProps) {
  const { className, title, subtitle, label, editorClassName, rows, placeholder, text, onChange, emptyText, onCollapse, onCompose, children } = props;
  const hasConversation = useChatStore((s) => s.currentConversationId !== null);

  const compose = () => {
    // The store as of the click: the conversation may have closed since the last render.
    if (!useChatStore.getState().currentConversationId) {
      toast.error('请先进入一个会话');
      return;
    }
    const trimmed = text.trim();
    if (!trimmed) {
      toast.error(emptyText);
      return;
    }
    onCompose(trimmed);
  };

  return (
    <section className={className}>
      <div className="st-form-head">
        <div>
          <h3>{title}</h3>
          <p>{subtitle}</p>
        </div>
        <button type="button" className="st-text-btn" onClick={onCollapse}>
          收起
        </button>
      </div>
      {children}
      <label className="st-field">
        <span>{label}</span>
        <textarea className={editorClassName} rows={rows} placeholder={placeholder} value={text} onChange={(e) => onChange(e.target.value)} />
      </label>
      <div className="st-form-foot">
        <ConversationHint hasConversation={hasConversation} />
        <button type="button" className="frame-btn primary" disabled={!hasConversation || text.trim() === ''} onClick={compose}>
          带入会话
        </button>
      </div>
    </section>
  );
}
