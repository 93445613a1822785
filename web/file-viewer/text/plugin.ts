// The text plug-in: markdown as sanitised HTML, every other text as a code view with line numbers.
import '../styles/text.css';
import { viewerMessages } from '../messages';
import { SEARCH_SKIP_ATTRIBUTE } from '../search';
import { isTextFile } from '../source';
import type { PluginInstance, PluginRenderContext, ViewerPlugin } from '../types';
import { copyText, createCssZoom, downloadText, readTextSource } from './actions';
import { resolvePrismLanguage, type TextLanguage } from './languages';
import { formatTextSize, gutterText, hasLongLine, LINE_DISPLAY_LIMIT, planTextDisplay, TEXT_DISPLAY_LIMIT } from './limits';
import { renderMarkdown } from './markdown';
import { loadPrismCore, loadPrismLanguage, loadPrismTheme, type PrismApi, type PrismThemeName } from './prism';
import { summarizeTextStructure } from './structure';

export const textMessages = {
  failedTitle: '文本预览失败',
  failedMessage: '无法读取该文本内容，可能是远程文件不可访问或响应状态异常。',
  openOriginal: '打开原文件',
  truncated: (shown: string) => `文件较大，当前展示前 ${shown}，复制和下载仍会使用完整内容。`,
  highlightSkipped: '内容较大，已跳过语法高亮以保持滚动流畅。',
  linesCut: (lines: number) => `有 ${lines} 行过长，每行只展示前 ${LINE_DISPLAY_LIMIT} 个字符，复制和下载仍会使用完整内容。`,
} as const;


const LANGUAGE_CLASS = /(?:^|\s)lang(?:uage)?-[\w-]+(?=\s|$)/i;

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function prefersDarkTheme(context: PluginRenderContext): boolean {
  const container = context.host.parentElement;
  if (container?.classList.contains('qvw-theme-dark') || document.body.classList.contains('qvw-theme-dark')) {
    return true;
  }
  if (context.options.theme === 'auto') {
    return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
  }
  return context.options.theme === 'dark';
}

function renderFailure(context: PluginRenderContext): PluginInstance {
  const { viewport, file } = context;
  const card = element('div', 'qvw-fallback');
  card.append(element('strong', undefined, textMessages.failedTitle), element('span', undefined, textMessages.failedMessage));
  if (typeof file.source === 'string') {
    const link = element('a', undefined, textMessages.openOriginal);
    link.href = file.source;
    link.download = file.name;
    card.append(link);
  }
  viewport.classList.add('qvw-center');
  viewport.append(card);
  return {
    destroy() {
      card.remove();
      viewport.classList.remove('qvw-center');
    },
  };
}

async function renderMarkdownView(context: PluginRenderContext, text: string, theme: PrismThemeName): Promise<PluginInstance> {
  const [fragment, prism] = await Promise.all([
    renderMarkdown(text),
    loadPrismCore().catch((error: unknown) => error instanceof Error ? error : new Error(String(error))),
  ]);
  const body = element('div', 'qvw-markdown-body');
  body.append(fragment);
  context.viewport.append(body);
  if (body.querySelector('pre code')) {
    try {
      if (prism instanceof Error) throw prism;
      await loadPrismTheme(theme);
      for (const pre of body.querySelectorAll('pre')) {
        if (pre.querySelector('code') && !LANGUAGE_CLASS.test(pre.className)) pre.classList.add('language-none');
      }
      // Only grammars already on the page: a code block never pulls in a grammar module.
      for (const code of body.querySelectorAll('pre code')) prism.highlightElement(code);
    } catch (error) {
      console.warn('Prism highlight for markdown failed:', error);
    }
  }
  const zoom = createCssZoom(body, '--qvw-markdown-zoom', context);
  return {
    destroy: () => body.remove(),
    canCommand: zoom.canCommand,
    command: zoom.command,
  };
}

async function loadHighlighter(language: TextLanguage, theme: PrismThemeName): Promise<PrismApi | undefined> {
  let prism: PrismApi | undefined;
  try {
    prism = await loadPrismCore();
    if (language !== 'none') await loadPrismLanguage(language);
  } catch (error) {
    console.warn('Prism failed to load language component for: ', language, error);
  }
  try {
    await loadPrismTheme(theme);
  } catch (error) {
    console.warn('Prism CSS failed to load; rendering code without external theme:', error);
  }
  return prism;
}

function buildStructure(entries: ReadonlyArray<readonly [string, string]>): HTMLElement {
  const structure = element('div', 'qvw-text-structure');
  structure.hidden = true;
  structure.setAttribute('aria-hidden', 'true');
  for (const [label, value] of entries) structure.append(element('span', undefined, label), element('span', undefined, value));
  return structure;
}

async function renderCodeView(
  context: PluginRenderContext,
  text: string,
  language: TextLanguage,
  theme: PrismThemeName,
): Promise<PluginInstance> {
  const { file } = context;
  // The header's words come from the viewer's table, as its other labels do; a locale without a
  // table of its own reads the default one.
  const words = { ...viewerMessages['zh-CN'], ...context.options.messages };
  const prism = await loadHighlighter(language, theme);
  const plan = planTextDisplay(text);

  const container = element('div', 'qvw-code-container');
  container.classList.toggle('is-truncated', plan.truncated);
  container.classList.toggle('is-wrapped', language === 'none');

  const header = element('div', 'qvw-code-header');
  const title = element('div', 'qvw-code-title');
  const size = file.size ?? (file.source instanceof Blob ? file.source.size : text.length);
  const facts = [
    language === 'none' ? words.codePlainText : language,
    `${plan.totalLines.toLocaleString()}${words.codeLines}`,
    formatTextSize(size),
  ].join(' · ');
  title.append(element('strong', undefined, file.name), element('span', undefined, facts));

  const actions = element('div', 'qvw-code-actions');
  const wrapButton = element('button', 'qvw-code-action', words.codeWrap);
  const copyButton = element('button', 'qvw-code-action', words.codeCopy);
  const downloadButton = element('button', 'qvw-code-action', words.codeDownload);
  const status = element('span', 'qvw-code-status');
  status.setAttribute('role', 'status');
  for (const button of [wrapButton, copyButton, downloadButton]) button.type = 'button';
  wrapButton.setAttribute('aria-pressed', String(container.classList.contains('is-wrapped')));
  wrapButton.addEventListener('click', () => {
    wrapButton.setAttribute('aria-pressed', String(container.classList.toggle('is-wrapped')));
  });
  copyButton.addEventListener('click', () => {
    copyButton.disabled = true;
    copyText(text).then(
      () => {
        status.textContent = words.codeCopied;
      },
      () => {
        status.textContent = words.codeCopyFailed;
      },
    ).finally(() => {
      copyButton.disabled = false;
    });
  });
  downloadButton.addEventListener('click', () => {
    downloadText(file.name, text);
    status.textContent = words.codeDownloadReady;
  });
  actions.append(wrapButton, copyButton, downloadButton, status);
  header.append(title, actions);
  container.append(header);

  if (text.length <= TEXT_DISPLAY_LIMIT) {
    const summary = summarizeTextStructure(text, file.extension, language, file.mimeType);
    if (summary.length) container.append(buildStructure(summary));
  }
  if (plan.truncated) {
    container.append(element('div', 'qvw-code-notice', textMessages.truncated(formatTextSize(plan.shown.length))));
  }
  if (plan.cutLines > 0) container.append(element('div', 'qvw-code-notice', textMessages.linesCut(plan.cutLines)));
  if (!plan.highlight) container.append(element('div', 'qvw-code-notice', textMessages.highlightSkipped));

  const body = element('div', 'qvw-code-body');
  const gutter = element('pre', 'qvw-code-gutter', gutterText(plan.shownLines));
  gutter.setAttribute('aria-hidden', 'true');
  gutter.setAttribute(SEARCH_SKIP_ATTRIBUTE, '');
  const pre = element('pre', `language-${language}`);
  const code = element('code', `language-${language}`, plan.drawn);
  pre.append(code);
  body.append(gutter, pre);
  container.append(body);
  context.viewport.append(container);

  if (plan.highlight && prism) {
    try {
      prism.highlightElement(code);
    } catch (error) {
      console.warn('Prism syntax highlighting failed:', error);
    }
  }

  const zoom = createCssZoom(container, '--qvw-text-zoom', context);
  return {
    destroy: () => container.remove(),
    canCommand: zoom.canCommand,
    command: zoom.command,
  };
}

export function createTextPlugin(): ViewerPlugin {
  return {
    name: 'text',
    match: isTextFile,
    async render(context) {
      const { file } = context;
      const language = resolvePrismLanguage(file.name, file.extension.toLowerCase(), file.mimeType);
      let text: string;
      try {
        text = await readTextSource(file.source);
      } catch {
        return renderFailure(context);
      }
      const theme: PrismThemeName = prefersDarkTheme(context) ? 'dark' : 'light';
      // Past the display limit a markdown file shows as its source, cut like any code, so rendering
      // never has to parse a huge document at once.
      // A markdown file with a line too long to lay out shows as its source too, its lines cut.
      if (language === 'markdown' && text.length <= TEXT_DISPLAY_LIMIT && !hasLongLine(text)) return renderMarkdownView(context, text, theme);
      return renderCodeView(context, text, language, theme);
    },
  };
}
