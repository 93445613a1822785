// Markdown of replies, thinking and meeting minutes. The pipeline (parser, highlighter front,
// stylesheet) is its own chunk, fetched with the first text shown; until it is there the text
// shows as it is.
import { lazy, Suspense } from 'react';
import { LongRunText } from './LongRun';

export interface MarkdownContentProps {
  content: string;
  /** The text still grows (a streaming reply): finished blocks are kept, only the tail is parsed again. */
  streaming?: boolean;
}

function PlainText({ content }: MarkdownContentProps) {
  return (
    <p className="md-pending">
      <LongRunText text={content} />
    </p>
  );
}

// A chunk that cannot be fetched (a browser gone offline) leaves the text as it is rather than
// taking the page down with it.
let loading: Promise<{ default: (props: MarkdownContentProps) => React.JSX.Element }> | undefined;
function loadRenderer() {
  loading ??= import('./MarkdownRenderer').catch((err: unknown) => {
    console.error('markdown renderer failed to load', err);
    return { default: PlainText };
  });
  return loading;
}
const MarkdownRenderer = lazy(loadRenderer);

/** Fetches the pipeline ahead of the first reply, so that reply does not start as plain text. */
export function preloadMarkdown(): void {
  void loadRenderer();
}

export function MarkdownContent(props: MarkdownContentProps) {
  return (
    <Suspense fallback={<PlainText {...props} />}>
      <MarkdownRenderer {...props} />
    </Suspense>
  );
}
