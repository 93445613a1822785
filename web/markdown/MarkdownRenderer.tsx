// The markdown pipeline itself, loaded with the first message that needs it (MarkdownContent).
import { memo, useMemo, useRef } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { remarkEndBareLinks } from './bareLinks';
import { LongRun } from './LongRun';
import { foldLongRuns, LONG_RUN_TAG, rehypeLongRuns } from './longRuns';
import { markdownComponents, markdownUrlTransform } from './markdownComponents';
import { BlockSplitter } from './markdownBlocks';
import type { MarkdownContentProps } from './MarkdownContent';
import './markdown.css';

const REMARK_PLUGINS = [remarkGfm, remarkEndBareLinks];

/** Finished blocks are rendered in groups, so a long reply's delta walks few memoised children. */
export const BLOCK_GROUP_SIZE = 32;

// The folded run's element of the tree (longRuns.ts) is drawn by its component.
const COMPONENTS = { ...markdownComponents, [LONG_RUN_TAG]: ({ text }: { text: string }) => <LongRun text={text} /> } as Components;

const MarkdownText = memo(function MarkdownText({ text }: { text: string }) {
  // Long runs are taken out before parsing and put back into the tree, folded.
  const folded = useMemo(() => foldLongRuns(text), [text]);
  const rehypePlugins = useMemo(() => (folded.runs.length > 0 ? [[rehypeLongRuns, folded.runs] as [typeof rehypeLongRuns, string[]]] : []), [folded]);
  return (
    <Markdown remarkPlugins={REMARK_PLUGINS} rehypePlugins={rehypePlugins} components={COMPONENTS} urlTransform={markdownUrlTransform}>
      {folded.source}
    </Markdown>
  );
});

// The whole text puts a line feed between top-level elements; blocks rendered apart get it here.
// A group is a box of its own (md-blocks), so a delta at the end lays out the few boxes above it
// rather than every block of a long reply; the box adds nothing to the layout (markdown.css).
const BlockGroup = memo(function BlockGroup({ blocks }: { blocks: readonly string[] }) {
  return <div className="md-blocks">{blocks.map((text, i) => [i > 0 && '\n', <MarkdownText key={i} text={text} />])}</div>;
});

/** Groups of finished blocks; a full group keeps its array, so its memo holds. */
function useBlockGroups(finished: readonly string[]): readonly (readonly string[])[] {
  const cache = useRef<(readonly string[])[]>([]);
  return useMemo(() => {
    const groups = cache.current;
    const count = Math.ceil(finished.length / BLOCK_GROUP_SIZE);
    groups.length = Math.min(groups.length, count);
    for (let g = 0; g < count; g += 1) {
      const size = Math.min(BLOCK_GROUP_SIZE, finished.length - g * BLOCK_GROUP_SIZE);
      const old = groups[g];
      if (old?.length === size && old.every((text, i) => text === finished[g * BLOCK_GROUP_SIZE + i])) continue;
      groups[g] = finished.slice(g * BLOCK_GROUP_SIZE, g * BLOCK_GROUP_SIZE + size);
    }
    cache.current = groups;
    return groups.slice();
  }, [finished]);
}

function IncrementalMarkdown({ splitter, content, streaming }: { splitter: BlockSplitter; content: string; streaming: boolean }) {
  // While streaming the text only grows: comparing its whole prefix on every delta would cost
  // as much as the text is long. The end of streaming compares it all once.
  const split = useMemo(() => splitter.update(content, streaming), [splitter, content, streaming]);
  const groups = useBlockGroups(split.finished);
  if (split.whole) return <MarkdownText text={content} />;
  return (
    <>
      {groups.map((blocks, g) => [g > 0 && '\n', <BlockGroup key={g} blocks={blocks} />])}
      {groups.length > 0 && split.tail !== '' && '\n'}
      {split.tail !== '' && <MarkdownText text={split.tail} />}
    </>
  );
}

export default function MarkdownRenderer({ content, streaming = false }: MarkdownContentProps) {
  // Once a text has streamed it stays incremental: its finished blocks are already drawn.
  const splitter = useRef<BlockSplitter | null>(null);
  if (streaming && splitter.current === null) splitter.current = new BlockSplitter();
  if (splitter.current === null) return <MarkdownText text={content} />;
  return <IncrementalMarkdown splitter={splitter.current} content={content} streaming={streaming} />;
}
