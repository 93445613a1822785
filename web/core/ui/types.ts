/** A file waiting in the input box or sent with a message. */
export interface Attachment {
  type: 'image' | 'file';
  /** File name; also the key of the attachment caches. */
  name: string;
  mimeType: string;
  /** Base64 without a data: prefix; "" when held as `file` or known only by `url`. */
  data: string;
  size: number;
  url?: string;
  /** The picked or dropped file itself, kept for large files instead of `data`. */
  file?: File;
  /** Where the chat upload put it. */
  serverPath?: string;
}

/** A message typed while its conversation's reply was streaming. */
export interface QueuedMessage {
  id: string;
  conversationId: string;
  text: string;
  attachments: Attachment[];
}

/** A failed service call waiting in the broadcast bar. */
export interface Broadcast {
  /** An HTTP status or a service error code. */
  code: number;
  /** The service's text; may be empty. */
  message: string;
}

/** The agent's request to list or read a local path, waiting for consent. */
export interface LocalReadRequest {
  id: string;
  path: string;
  kind: 'list' | 'read';
  convId?: string;
}
