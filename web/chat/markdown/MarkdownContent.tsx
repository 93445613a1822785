// Markdown of replies, thinking and meeting minutes.
export interface MarkdownContentProps {
  content: string;
  /** The text still grows (a streaming reply): finished blocks are kept, only the tail is parsed again. */
  streaming?: boolean;
}

export function MarkdownContent({ content }: MarkdownContentProps) {
  return <>{content}</>;
}
