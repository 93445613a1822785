// Markdown of replies, thinking and meeting minutes. The pipeline (parser, highlighter front,
// stylesheet) is its own chunk, fetched with the first text shown; until it is there the text
// shows as it is.
import { lazy, Suspense } from 'react';

export interface MarkdownContentProps {
  content: string;
  /** The text still grows (a streaming reply): finished blocks are kept, only the tail is parsed again. */
  streaming?: boolean;
}

function PlainText({ content }: MarkdownContentProps) {
  return <p className="md-pending">{content}</p>;
}

// A chunk that cannot be fetched (a browser gone offline) leaves the text as it is rather than
// taking the page down with it.
const MarkdownRenderer = lazy(() =>
  import('./MarkdownRenderer').catch((err: unknown) => {
    console.error('markdown renderer failed to load', err);
    return { default: PlainText };
  }),
);

export function MarkdownContent(props: MarkdownContentProps) {
  return (
    <Suspense fallback={<PlainText {...props} />}>
      <MarkdownRenderer {...props} />
    </Suspense>
  );
}
