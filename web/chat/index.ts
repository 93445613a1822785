// The chat screen's entry: what other areas may use of it (the check pages of the test builds among them).
export { PANEL_TOP, SUBTASK_PANEL_TOP_WITH_TODOS, SubtaskPanel, TodoPanel } from './tasks/TaskPanels';
export { subtaskToolLabel, SUBTASK_TOOL_LABELS } from './tasks/subtaskToolLabel';
export { MemoMessageItem, MessageItem, type MessageItemProps } from './message/MessageItem';
export { ChatInput, useAttachmentDrop, useStopKey, type ChatInputProps } from './input/ChatInput';
export { extractLocalDocumentText } from './input/localDocuments';
