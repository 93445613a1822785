// The chat screen's entry: what other areas may use of it (the check pages of the test builds).
export { ChatInput, useAttachmentDrop, useStopKey, type ChatInputProps } from './input/ChatInput';
export { extractLocalDocumentText } from './input/localDocuments';
