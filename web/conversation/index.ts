// The conversation engine's one entry: what screens may use of it.
export type {
  AgentQuestion,
  Attachment,
  ContextFields,
  Conversation,
  DeliveredFile,
  Message,
  MessageStatus,
  ProcessEvent,
  Subtask,
  Todo,
} from './types';
export { DEFAULT_TITLE } from './types';
export { resetChatStoreForTests, useChatStore, type ChatState } from './chatStore';
export {
  deleteMessageOnServer,
  deleteConversationOnServer,
  fetchConversationMessages,
  renameConversationOnServer,
  setConversationPinnedOnServer,
} from './chatApi';
export {
  ATTACHMENT_DATA_CACHE_MAX,
  ATTACHMENT_FILE_CACHE_MAX,
  cacheAttachmentData,
  cacheAttachmentFile,
  getCachedAttachmentData,
  getCachedAttachmentFile,
} from './attachmentCache';
export {
  clearActiveTurns,
  clearAllStreamingMessageIds,
  clearStreamingMessageId,
  getActiveTurnConversations,
  getStreamingMessageId,
  isTurnActive,
  markTurnActive,
  markTurnInactive,
  renameActiveTurn,
  resolveConversationId,
  setStreamingMessageId,
} from './turnMaps';
export { autoTitleFromText, compareConversations, mergeConsecutiveAssistantMessages } from './history';
export { linkStore, type LocalReadResult, type StoreLinks } from './storeLinks';
export { flushAgentDeltas, handleAgentMessage, noteTurnStopped } from './folding';
export { TOOL_LABELS, mimeTypeFromFilename, toolLabel } from './toolLabels';
export {
  agentSocket,
  AgentSocketManager,
  getDeviceId,
  HEARTBEAT_INTERVAL_MS,
  onConnectionRenamed,
  onTurnInactive,
  PONG_TIMEOUT_MS,
  RECONNECT_DELAY_MAX_MS,
  setCurrentConversationIdGetter,
  setReadyHandler,
  useConnectionStore,
  type ConnectionStatus,
} from './agentSocket';
export {
  AGENT_WS_BASE_URL,
  buildAgentSocketUrl,
  type ClientMessage,
  type ServiceMessage,
} from './protocol';
export {
  dispatchChatMessage,
  processNextQueued,
  requestCompaction,
  sendMessage,
  sendUserAnswer,
  stopTurn,
  useSendStore,
  type UploadProgress,
} from './sending';
export { useAgentConnection, useChat } from './useChat';
export { LocalReadConsentDialog } from './LocalReadConsentDialog';
export {
  addLocalFileGrant,
  clearLocalFileGrants,
  isLocalPathGranted,
  listLocalFileGrants,
  readLocalPath,
  setDocumentExtractor,
  type DocumentExtractor,
} from './localFiles';
export { extractDocumentText } from './documentText';
export { addRecoveryPlaceholder } from './wiring';
