// The markdown pipeline itself, loaded with the first message that needs it (MarkdownContent).
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { remarkEndBareLinks } from './bareLinks';
import { LongRun } from './LongRun';
import { foldLongRuns, LONG_RUN_TAG, rehypeLongRuns } from './longRuns';
import { markdownComponents, markdownUrlTransform } from './markdownComponents';
import { BlockSplitter, DEFINITION_MARK } from './markdownBlocks';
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
// In a long stored reply (`far`) a box out of view is neither laid out nor painted (markdown.css).
const BlockGroup = memo(function BlockGroup({ blocks, far }: { blocks: readonly string[]; far: boolean }) {
  return <div className={far ? 'md-blocks md-far' : 'md-blocks'}>{blocks.map((text, i) => [i > 0 && '\n', <MarkdownText key={i} text={text} />])}</div>;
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

function IncrementalMarkdown({ splitter, content, streaming, far = false }: { splitter: BlockSplitter; content: string; streaming: boolean; far?: boolean }) {
  // While streaming the text only grows: comparing its whole prefix on every delta would cost
  // as much as the text is long. The end of streaming compares it all once.
  const split = useMemo(() => splitter.update(content, streaming), [splitter, content, streaming]);
  const groups = useBlockGroups(split.finished);
  if (split.whole) return <MarkdownText text={content} />;
  return (
    <>
      {groups.map((blocks, g) => [g > 0 && '\n', <BlockGroup key={g} blocks={blocks} far={far} />])}
      {groups.length > 0 && split.tail !== '' && '\n'}
      {split.tail !== '' && <MarkdownText text={split.tail} />}
    </>
  );
}

/** A finished text longer than this is drawn a piece at a time, each piece in a task of its own. */
export const PIECEWISE_FROM_CHARS = 64 * 1024;
/** About how much text each further piece adds. */
export const PIECE_STEP_CHARS = 8 * 1024;

/**
 * Where the piece after `from` ends: at a blank line past one step, where the next block starts.
 * With no blank line there (one long paragraph, a run without spaces) the rest is one piece.
 */
function pieceEnd(content: string, from: number): number {
  const target = from + PIECE_STEP_CHARS;
  if (target >= content.length) return content.length;
  const blank = content.indexOf('\n\n', target);
  return blank < 0 ? content.length : blank + 2;
}

/** Whether a finished text is drawn piecewise: long, split into blocks, with no definition. */
function drawnPiecewise(content: string): boolean {
  return content.length > PIECEWISE_FROM_CHARS && !content.includes(DEFINITION_MARK) && pieceEnd(content, 0) < content.length;
}

interface Pieces {
  content: string;
  shown: number;
  splitter: BlockSplitter;
}

const firstPiece = (content: string): Pieces => ({ content, shown: pieceEnd(content, 0), splitter: new BlockSplitter() });

/**
 * A long finished text (a stored reply of a megabyte), drawn as a streaming reply is: the text up to
 * a blank line first, each next task one step more, so no one task parses and lays out all of it.
 */
function PiecewiseMarkdown({ content }: { content: string }) {
  const [pieces, setPieces] = useState(() => firstPiece(content));
  const current = pieces.content === content ? pieces : firstPiece(content);
  if (current !== pieces) setPieces(current);
  const done = current.shown >= content.length;
  useEffect(() => {
    if (done) return;
    const timer = setTimeout(() => {
      // A block still open after several steps (a long fence) would be parsed again with each one:
      // the rest goes at once.
      const open = current.splitter.update(content.slice(0, current.shown), true).tail.length;
      const next = open > 4 * PIECE_STEP_CHARS ? content.length : pieceEnd(content, current.shown);
      setPieces((p) => (p === current ? { ...p, shown: next } : p));
    }, 0);
    return () => clearTimeout(timer);
  }, [content, current, done]);
  return <IncrementalMarkdown splitter={current.splitter} content={done ? content : content.slice(0, current.shown)} streaming={!done} far />;
}

export default function MarkdownRenderer({ content, streaming = false }: MarkdownContentProps) {
  // Once a text has streamed it stays incremental: its finished blocks are already drawn.
  const splitter = useRef<BlockSplitter | null>(null);
  if (streaming && splitter.current === null) splitter.current = new BlockSplitter();
  if (splitter.current === null) return drawnPiecewise(content) ? <PiecewiseMarkdown content={content} /> : <MarkdownText text={content} />;
  return <IncrementalMarkdown splitter={splitter.current} content={content} streaming={streaming} />;
}
