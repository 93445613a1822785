// The agent's question under its reply: one button per option, a free-text answer and the time-out hint.
import { useState, type KeyboardEvent } from 'react';
import { compositionEnded, compositionStarted, isCompositionKey } from '../../core/ui/composition';
import '../styles/ask.css';

/** What the engine stores when the agent asked without a question text. */
export const NO_QUESTION = '请回复';
export const DEFAULT_OPTION = '好的，继续';
const DEFAULT_TIMEOUT_SEC = 120;

export interface AskCardProps {
  question?: string;
  options?: string[];
  timeoutSec?: number;
  onAnswer: (answer: string) => void;
}

/** Whole minutes until the service picks the recommended option itself (at least 1). */
export function askTimeoutMinutes(timeoutSec?: number): number {
  return Math.max(1, Math.round((timeoutSec ?? DEFAULT_TIMEOUT_SEC) / 60));
}

export function AskCard({ question, options, timeoutSec, onAnswer }: AskCardProps) {
  const [text, setText] = useState('');
  const choices = options && options.length > 0 ? options : [DEFAULT_OPTION];
  const recommend = choices.length >= 2;
  const typed = text.trim();

  const sendTyped = () => {
    if (typed === '') return;
    onAnswer(typed);
    setText('');
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // The Enter an input method uses to confirm its text is not a send.
    if (event.key !== 'Enter' || isCompositionKey(event)) return;
    event.preventDefault();
    sendTyped();
  };

  return (
    <div className="ask-card">
      {question && question !== NO_QUESTION && <div className="ask-question">{question}</div>}
      <div className="ask-options">
        {choices.map((option, index) => {
          const first = recommend && index === 0;
          return (
            <button
              key={`${index}:${option}`}
              type="button"
              className="ask-option"
              title={first ? '推荐方案' : undefined}
              onClick={() => onAnswer(option)}
            >
              {first && <span className="ask-badge">推荐</span>}
              {option}
            </button>
          );
        })}
      </div>
      <div className="ask-free">
        <input
          className="ask-input"
          value={text}
          placeholder="选项都不合适？在这里输入你的要求…"
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          onCompositionStart={compositionStarted}
          onCompositionEnd={compositionEnded}
        />
        <button type="button" className="ask-send" disabled={typed === ''} onClick={sendTyped}>
          发送
        </button>
      </div>
      <div className="ask-hint">{askTimeoutMinutes(timeoutSec)} 分钟未选择将自动采用推荐项并继续；也可以直接在下方输入框继续对话</div>
    </div>
  );
}

/** What is left of a question the user did not answer in time. */
export function AskNotes({ autoSelectedAnswer, askExpired }: { autoSelectedAnswer?: string; askExpired?: boolean }) {
  return (
    <>
      {autoSelectedAnswer && <div className="ask-note">未及时选择，已自动采用推荐项：{autoSelectedAnswer}</div>}
      {askExpired === true && <div className="ask-note">该选择已过期，请直接在下方输入框输入你的要求</div>}
    </>
  );
}
