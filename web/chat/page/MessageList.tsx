// The scrolling message list: follows the end while the user is near it, loads older pages near
// the top without moving what is on screen, and lets the browser skip rows far from the viewport.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { BAD_REPLY } from '../../core/api/request';
import { useChatStore, type Message } from '../../conversation';
import { MemoMessageItem } from '../message/MessageItem';
import { SparkleIcon } from './icons';
import { NO_ROW_KEYS, nextRowKeys, type RowKeys } from './rowKeys';

/** Within this distance of the end the list keeps following new content. */
export const FOLLOW_DISTANCE = 80;
/** Within this distance of the top the next older page is fetched. */
export const OLDER_PAGE_DISTANCE = 60;

export interface ScrollControl {
  /** Sending from the input brings the view back to the end. */
  followBottom: () => void;
}

interface MessageListProps {
  listRef: RefObject<HTMLDivElement | null>;
  conversationId: string | null;
  messages: Message[];
  sendUserAnswer: (answer: string) => void;
  isDragging: boolean;
  control: RefObject<ScrollControl | null>;
}

export function MessageList({ listRef, conversationId, messages, sendUserAnswer, isDragging, control }: MessageListProps) {
  const itemsRef = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const force = useRef(false);
  // Where the view was when last seen: only a move up from there is the user leaving the end.
  const lastTop = useRef(0);
  // The last wheel turned up; forgotten when following is asked for again (a send, a conversation).
  const wheelUp = useRef(false);
  const loadingOlder = useRef(false);
  const [, setLoadingOlder] = useState(false);
  const hasMore = useChatStore((s) => s.conversations.find((c) => c.id === s.currentConversationId)?.hasMore);
  // A stored conversation whose history could not be read is not shown as a new one.
  const historyFailed = useChatStore((s) => s.conversations.find((c) => c.id === s.currentConversationId)?.historyFailed === true);
  // A reply that the end of its turn gives the service's id keeps its row (rowKeys.ts).
  const rowKeys = useRef<RowKeys>(NO_ROW_KEYS);
  const keys = useMemo(() => (rowKeys.current = nextRowKeys(rowKeys.current, conversationId, messages)), [conversationId, messages]);

  useEffect(() => {
    control.current = {
      followBottom: () => {
        follow.current = true;
        wheelUp.current = false;
      },
    };
    return () => {
      control.current = null;
    };
  }, [control]);

  const scrollToEnd = useCallback((el: HTMLElement) => {
    el.scrollTop = el.scrollHeight;
    lastTop.current = el.scrollTop;
  }, []);

  const onScroll = useCallback(() => {
    const el = listRef.current;
    if (!el) return;
    // Content that grew between a scroll to the end and its event (a piece of a long reply drawn
    // in the meantime) leaves the view short of the end without the user moving: it keeps
    // following. Only the view going up stops it.
    // A wheel turned up stops it even near the end: the first frames of its smooth scroll are
    // still there, and the next follow would cut the user's scroll short.
    const up = el.scrollTop < lastTop.current - 1;
    const near = el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_DISTANCE;
    if (up && (wheelUp.current || !near)) follow.current = false;
    else if (near && !up) follow.current = true;
    lastTop.current = el.scrollTop;
    if (el.scrollTop >= OLDER_PAGE_DISTANCE || !conversationId || loadingOlder.current || hasMore === false) return;
    loadingOlder.current = true;
    setLoadingOlder(true);
    const heightBefore = el.scrollHeight;
    void useChatStore
      .getState()
      .loadOlderMessages(conversationId)
      .finally(() => {
        requestAnimationFrame(() => {
          // The message that was on screen stays there, whether or not anything came.
          el.scrollTop = el.scrollHeight - heightBefore;
          loadingOlder.current = false;
          setLoadingOlder(false);
        });
      });
  }, [listRef, conversationId, hasMore]);

  // The list's own scroll events tell whether a wheel (not one a scrolling box inside took) moved it.
  const onWheel = useCallback((event: React.WheelEvent) => {
    if (event.deltaY !== 0) wheelUp.current = event.deltaY < 0;
  }, []);

  // A conversation opens at its end.
  useLayoutEffect(() => {
    follow.current = true;
    wheelUp.current = false;
    force.current = true;
  }, [conversationId]);

  useLayoutEffect(() => {
    // A message just sent always brings the view to the end.
    if (messages.length > 0 && messages[messages.length - 1].role === 'user') {
      follow.current = true;
      wheelUp.current = false;
      force.current = true;
    }
    const el = listRef.current;
    if (el && follow.current) scrollToEnd(el);
  }, [messages, listRef, scrollToEnd]);

  // Growth without a new list (a streamed reply, an image loading, a block opening) is followed
  // at most once per frame.
  useEffect(() => {
    const items = itemsRef.current;
    const el = listRef.current;
    if (!items || !el || typeof ResizeObserver === 'undefined') return;
    let frame = 0;
    const observer = new ResizeObserver(() => {
      if (frame) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (force.current || follow.current) {
          scrollToEnd(el);
          force.current = false;
        }
      });
    });
    observer.observe(items);
    return () => {
      observer.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [conversationId, messages, listRef, scrollToEnd]);

  return (
    <div ref={listRef} className={isDragging ? 'chat-messages app-scroll dragging' : 'chat-messages app-scroll'} onScroll={onScroll} onWheel={onWheel}>
      {messages.length === 0 && historyFailed ? (
        <div className="chat-empty" role="alert">
          <p className="chat-empty-title">{BAD_REPLY}</p>
        </div>
      ) : messages.length === 0 ? (
        <div className="chat-empty">
          <SparkleIcon />
          <p className="chat-empty-title">开始一段新对话</p>
          <p className="chat-empty-hint">输入消息或拖入文件</p>
        </div>
      ) : (
        <div ref={itemsRef} className="chat-message-items">
          {messages.map((m) => (
            <div key={keys.byId.get(m.id) ?? m.id} className="chat-message-row" data-message-id={m.id}>
              <MemoMessageItem msg={m} sendUserAnswer={sendUserAnswer} />
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
