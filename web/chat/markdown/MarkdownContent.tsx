// Markdown of replies, thinking and meeting minutes. The pipeline (parser, highlighter front,
// stylesheet) is its own chunk, fetched with the first text shown; until it is there the text
// shows as it is.
import { lazy, Suspense } from 'react';

export interface MarkdownContentProps {
  content: string;
  /** The text still grows (a streaming reply): finished blocks are kept, only the tail is parsed again. */
  streaming?: boolean;
}

const MarkdownRenderer = lazy(() => import('./MarkdownRenderer'));

export function MarkdownContent(props: MarkdownContentProps) {
  return (
    <Suspense fallback={<p className="md-pending">{props.content}</p>}>
      <MarkdownRenderer {...props} />
    </Suspense>
  );
}
