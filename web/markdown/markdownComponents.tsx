// The element renderers and the URL filter handed to react-markdown.
import type { ComponentProps, ReactNode } from 'react';
import { defaultUrlTransform, type Components, type ExtraProps, type UrlTransform } from 'react-markdown';
import { useChatStore } from '../conversation';
import { CodeBlock } from './CodeBlock';
import { ChartBlock } from './ChartBlock';
import { MarkdownImage } from './MarkdownImage';

export const SETTINGS_LINK_PREFIX = 'vyt://settings/';
export const DEFAULT_SETTINGS_TAB = 'media';

const DATA_IMAGE = /^data:[^;,]+;base64,/;
// Links keep only web and mail targets; an in-page fragment is what footnotes point at.
const SAFE_LINK_SCHEME = /^(https?|mailto)$/i;

function safeLinkTarget(url: string): string {
  if (url.startsWith(SETTINGS_LINK_PREFIX) || url.startsWith('#')) return url;
  const colon = url.indexOf(':');
  if (colon < 1) return '';
  const scheme = url.slice(0, colon);
  // A "/", "?" or "#" before the colon makes it a relative address, which links do not keep.
  if (/[/?#]/.test(scheme)) return '';
  return SAFE_LINK_SCHEME.test(scheme) ? url : '';
}

export const markdownUrlTransform: UrlTransform = (url, key, node) => {
  if (node.tagName === 'a' && key === 'href') return safeLinkTarget(url);
  if (node.tagName === 'img' && key === 'src' && DATA_IMAGE.test(url)) return url;
  return defaultUrlTransform(url);
};

function textOf(children: ReactNode): string {
  if (typeof children === 'string' || typeof children === 'number') return String(children);
  if (Array.isArray(children)) return children.map(textOf).join('');
  return '';
}

const LANGUAGE = /language-(\w+)/;

/** The element's attributes without the syntax node and the named ones. */
function attributes<T extends object>(props: T, ...drop: string[]): Partial<T> {
  const copy = { ...props } as Record<string, unknown>;
  for (const key of ['node', 'children', ...drop]) delete copy[key];
  return copy as Partial<T>;
}

function MarkdownCode(props: ComponentProps<'code'> & ExtraProps) {
  const { className, children } = props;
  const rest = attributes(props, 'className');
  const language = LANGUAGE.exec(className ?? '')?.[1];
  if (!language) {
    return (
      <code className={className} {...rest}>
        {children}
      </code>
    );
  }
  const code = textOf(children).replace(/\n$/, '');
  const lower = language.toLowerCase();
  if (lower === 'echarts' || lower === 'chart') return <ChartBlock code={code} />;
  return <CodeBlock language={language} code={code} />;
}

function MarkdownLink(props: ComponentProps<'a'> & ExtraProps) {
  const { href, children } = props;
  const rest = attributes(props, 'href', 'target', 'rel');
  if (href?.startsWith(SETTINGS_LINK_PREFIX)) {
    const tab = href.slice(SETTINGS_LINK_PREFIX.length) || DEFAULT_SETTINGS_TAB;
    return (
      <button
        type="button"
        className="md-action-link"
        onClick={(event) => {
          event.preventDefault();
          useChatStore.getState().requestSettingsTab(tab);
        }}
      >
        {children}
      </button>
    );
  }
  // A target the filter emptied is no link at all: an empty one would open this page again.
  if (!href) return <a {...rest}>{children}</a>;
  if (href.startsWith('#')) return <a href={href} {...rest}>{children}</a>;
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" {...rest}>
      {children}
    </a>
  );
}

function MarkdownImg({ src, alt }: ComponentProps<'img'> & ExtraProps) {
  return <MarkdownImage src={typeof src === 'string' ? src : undefined} alt={alt ?? ''} />;
}

export const markdownComponents: Components = {
  code: MarkdownCode,
  a: MarkdownLink,
  img: MarkdownImg,
};
