// The chat screen's entry: what other areas may use of it (the check pages of the test builds).
export { MemoMessageItem, MessageItem, type MessageItemProps } from './message/MessageItem';
