// One message of the chat page's list.
import { memo } from 'react';
import type { Message } from '../../conversation';

export interface MessageItemProps {
  msg: Message;
  sendUserAnswer: (answer: string) => void;
}

export function MessageItem({ msg }: MessageItemProps) {
  return <div className={msg.role === 'user' ? 'msg-user' : 'msg-ai'}>{msg.content}</div>;
}

export const MemoMessageItem = memo(MessageItem);
