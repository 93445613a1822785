// The markdown engine's entry: replies, thinking and meeting minutes are drawn by it.
export { MarkdownContent, preloadMarkdown, type MarkdownContentProps } from './MarkdownContent';
export { LongRunText } from './LongRun';
