// A fenced code block: language header, copy button, One Dark highlighting. The highlighter loads
// its core and each language's grammar the first time a block needs them; until then the code
// shows unhighlighted in the same frame.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import PrismAsyncLight from 'react-syntax-highlighter/dist/esm/prism-async-light';
import oneDark from 'react-syntax-highlighter/dist/esm/styles/prism/one-dark';
import { CODE_LANGUAGE_ALIASES } from './codeLanguageAliases';
import { createCodeRenderer } from './codeRenderer';

export const COPY_FEEDBACK_MS = 2000;

const PRE = 'pre[class*="language-"]';
const CODE = 'code[class*="language-"]';
// The frame (margins, background, type size, scrolling) comes from .code-block-scroll.
const FRAME_KEYS = ['background', 'padding', 'margin', 'overflow', 'borderRadius', 'lineHeight', 'fontSize'];

function withoutFrame(style: CSSProperties | undefined): CSSProperties {
  const rest: Record<string, unknown> = { ...style };
  for (const key of FRAME_KEYS) delete rest[key];
  return rest as CSSProperties;
}

const CODE_STYLE: Record<string, CSSProperties> = {
  ...oneDark,
  [PRE]: withoutFrame(oneDark[PRE]),
  [CODE]: withoutFrame(oneDark[CODE]),
};

// The async build lists its loaders' keys; its typings do not say so.
const LOADER_KEYS = new Set<string>((PrismAsyncLight as unknown as { supportedLanguages: string[] }).supportedLanguages);

/**
 * The grammar loader's key for a language name as the full Prism build knows it, exactly as
 * written; undefined for a name it does not know (a differently capitalised one included).
 */
export function codeLanguageKey(language: string): string | undefined {
  if (Object.hasOwn(CODE_LANGUAGE_ALIASES, language)) return CODE_LANGUAGE_ALIASES[language];
  // Loader keys of hyphenated names are camel-cased; the build's own names are all lower case.
  return LOADER_KEYS.has(language) && language === language.toLowerCase() ? language : undefined;
}

type CopyState = 'idle' | 'copied' | 'failed';

const COPY_LABELS: Record<CopyState, string> = { idle: '复制', copied: '已复制', failed: '复制失败' };

async function writeClipboard(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) return false;
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function CodeBlock({ language, code }: { language: string; code: string }) {
  const [copy, setCopy] = useState<CopyState>('idle');
  const [renderer] = useState(createCodeRenderer);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const onCopy = async () => {
    // Success is shown only when the clipboard took the text.
    const ok = await writeClipboard(code);
    clearTimeout(timer.current);
    setCopy(ok ? 'copied' : 'failed');
    timer.current = setTimeout(() => setCopy('idle'), COPY_FEEDBACK_MS);
  };

  return (
    <div className="code-block">
      <div className="code-header">
        <span className="code-language">{language}</span>
        <button type="button" className="code-copy" data-state={copy} onClick={() => void onCopy()}>
          {COPY_LABELS[copy]}
        </button>
      </div>
      {/* A renderer of its own would wrap each line unless told otherwise. */}
      <PrismAsyncLight
        language={codeLanguageKey(language) ?? 'text'}
        style={CODE_STYLE}
        className="code-block-scroll"
        renderer={renderer}
        wrapLines={false}
      >
        {code}
      </PrismAsyncLight>
    </div>
  );
}
