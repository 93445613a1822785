// RTF to plain text. Chinese RTF keeps its text in `\'hh` bytes of the document's code page (or of
// the font's character set) and in `\uN` escapes, so both are decoded; the font, colour, style and
// information tables and every `{\*...}` destination are skipped.

// Code pages and font character sets to the labels TextDecoder knows.
const CODE_PAGES: Record<number, string> = {
  437: 'windows-1252',
  708: 'iso-8859-6',
  850: 'windows-1252',
  866: 'ibm866',
  874: 'windows-874',
  932: 'shift_jis',
  936: 'gbk',
  949: 'euc-kr',
  950: 'big5',
  1250: 'windows-1250',
  1251: 'windows-1251',
  1252: 'windows-1252',
  1253: 'windows-1253',
  1254: 'windows-1254',
  1255: 'windows-1255',
  1256: 'windows-1256',
  1257: 'windows-1257',
  1258: 'windows-1258',
  10000: 'macintosh',
  54936: 'gb18030',
  65001: 'utf-8',
};

const CHARSETS: Record<number, string> = {
  77: 'macintosh',
  128: 'shift_jis',
  129: 'euc-kr',
  134: 'gbk',
  136: 'big5',
  161: 'windows-1253',
  162: 'windows-1254',
  163: 'windows-1258',
  177: 'windows-1255',
  178: 'windows-1256',
  186: 'windows-1257',
  204: 'windows-1251',
  222: 'windows-874',
  238: 'windows-1250',
};

const SKIPPED_DESTINATIONS = new Set(['fonttbl', 'colortbl', 'stylesheet', 'info', 'pict']);

interface GroupState {
  skip: boolean;
  /** Characters that stand in for a `\uN` in readers without Unicode. */
  uc: number;
  font: number | undefined;
  inFontTable: boolean;
}

const decoders = new Map<string, TextDecoder>();

function decodeBytes(bytes: number[], label: string): string {
  let decoder = decoders.get(label);
  if (!decoder) {
    try {
      decoder = new TextDecoder(label);
    } catch {
      decoder = new TextDecoder('windows-1252');
    }
    decoders.set(label, decoder);
  }
  return decoder.decode(new Uint8Array(bytes));
}

export function stripRtf(source: string): string {
  let output = '';
  let pending: number[] = [];
  let codePage = 'windows-1252';
  let defaultFont: number | undefined;
  const fontCharsets = new Map<number, number>();
  let definingFont: number | undefined;
  let state: GroupState = { skip: false, uc: 1, font: undefined, inFontTable: false };
  const stack: GroupState[] = [];
  // Fallback characters still to drop after a `\uN`.
  let fallback = 0;

  const encodingNow = (): string => {
    const font = state.font ?? defaultFont;
    const charset = font === undefined ? undefined : fontCharsets.get(font);
    return (charset !== undefined && CHARSETS[charset]) || codePage;
  };
  const flush = () => {
    if (pending.length === 0) return;
    const text = decodeBytes(pending, encodingNow());
    pending = [];
    if (!state.skip) output += text;
  };
  const emit = (text: string) => {
    flush();
    if (!state.skip) output += text;
  };
  // A character that may be a `\uN` fallback: dropped while any remain.
  const emitChar = (text: string) => {
    if (fallback > 0) {
      fallback -= 1;
      return;
    }
    emit(text);
  };

  let index = 0;
  const length = source.length;
  while (index < length) {
    const char = source[index];
    if (char === '{') {
      flush();
      fallback = 0;
      stack.push(state);
      state = { ...state };
      index += 1;
      continue;
    }
    if (char === '}') {
      flush();
      fallback = 0;
      if (state.inFontTable && !(stack.at(-1)?.inFontTable ?? false)) definingFont = undefined;
      state = stack.pop() ?? state;
      index += 1;
      continue;
    }
    if (char === '\r' || char === '\n') {
      index += 1;
      continue;
    }
    if (char !== '\\') {
      if (state.inFontTable) {
        index += 1;
        continue;
      }
      emitChar(char);
      index += 1;
      continue;
    }

    const next = source[index + 1] ?? '';
    if (next === "'") {
      const hex = source.slice(index + 2, index + 4);
      index += 4;
      if (!/^[0-9a-fA-F]{2}$/.test(hex)) continue;
      if (fallback > 0) {
        fallback -= 1;
        continue;
      }
      if (!state.skip) pending.push(parseInt(hex, 16));
      continue;
    }
    if (/[a-zA-Z]/.test(next)) {
      const match = /^([a-zA-Z]{1,32})(-?\d{1,10})? ?/.exec(source.slice(index + 1, index + 48));
      const word = match?.[1] ?? next;
      const parameter = match?.[2] === undefined ? undefined : Number(match[2]);
      const delimiterSpace = match?.[0].endsWith(' ') ?? false;
      index += 1 + (match?.[0].length ?? 1);

      switch (word) {
        case 'par':
        case 'pard':
        case 'tab':
          fallback = 0;
          emit(word === 'tab' ? '\t' : '\n');
          // The space after these stays in the text.
          if (delimiterSpace) index -= 1;
          break;
        case 'u': {
          if (parameter === undefined) break;
          flush();
          if (!state.skip && !state.inFontTable) output += String.fromCharCode(parameter < 0 ? parameter + 65536 : parameter);
          fallback = state.uc;
          break;
        }
        case 'uc':
          state.uc = Math.max(0, parameter ?? 1);
          break;
        case 'ansicpg':
          if (parameter !== undefined && CODE_PAGES[parameter]) codePage = CODE_PAGES[parameter];
          break;
        case 'mac':
          codePage = 'macintosh';
          break;
        case 'deff':
          defaultFont = parameter;
          break;
        case 'f':
          flush();
          if (state.inFontTable) definingFont = parameter;
          else state.font = parameter;
          break;
        case 'fcharset':
          if (state.inFontTable && definingFont !== undefined && parameter !== undefined) {
            fontCharsets.set(definingFont, parameter);
          }
          break;
        case 'bin':
          // Raw binary data of the given length follows.
          index += Math.max(0, parameter ?? 0);
          break;
        default:
          if (word === 'fonttbl') {
            flush();
            state.inFontTable = true;
            state.skip = true;
          } else if (SKIPPED_DESTINATIONS.has(word)) {
            flush();
            state.skip = true;
          }
      }
      continue;
    }

    // Control symbols.
    index += 2;
    switch (next) {
      case '\\':
      case '{':
      case '}':
        emitChar(next);
        break;
      case '~':
        emitChar('\u00a0');
        break;
      case '_':
        emitChar('-');
        break;
      case '*':
        flush();
        state.skip = true;
        break;
      case '\r':
      case '\n':
        emit('\n');
        break;
      default:
        break;
    }
  }
  flush();
  return output.replace(/\n{3,}/g, '\n\n').trim();
}
