import { stripRtf } from './rtf';

// 中文 in GBK is D6 D0 CE C4; 你好 is C4 E3 BA C3.
const header = (extra = '') =>
  `{\\rtf1\\ansi\\ansicpg936\\deff0${extra}{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\froman\\fcharset0 Times New Roman;}}` +
  `{\\colortbl ;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}` +
  `{\\info{\\title Secret title}{\\author Someone}}{\\*\\generator Writer;}`;

describe('stripRtf', () => {
  it.each([
    ['a paragraph break keeps the following space at the start of the next line', '{\\rtf1 Hello\\par World}', 'Hello\n World'],
    ['\\pard breaks too, and runs of breaks shrink to one blank line', '{\\rtf1 One\\par\\par\\par\\pard\\plain Two}', 'One\n\nTwo'],
    ['\\tab becomes a tab and keeps its space too', '{\\rtf1 a\\tab b}', 'a\t b'],
    ['other control words go with their one delimiting space', '{\\rtf1\\b bold\\b0  plain\\fs24 x}', 'bold plainx'],
    ['a word that merely starts with par is not a break', '{\\rtf1 a\\pararsid123 b}', 'ab'],
    ['escaped braces and backslashes stay, plain braces go', '{\\rtf1 {a} \\{b\\} c\\\\d}', 'a {b} c\\d'],
    ['line ends in the source are not text', '{\\rtf1 one\r\ntwo\nthree}', 'onetwothree'],
    ['code page bytes decode with \\ansicpg936', `${header()}\\f0 \\'d6\\'d0\\'ce\\'c4}`, '中文'],
    ['the font character set wins over the code page', "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 \\'c4\\'e3\\'ba\\'c3}", '你好'],
    ['a Cyrillic font under the Chinese code page decodes bytes as its own set', "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 \\'cf\\'f0\\'e8}", 'При'],
    ['a font of the ANSI set uses the document code page', "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f1\\fcharset0 Arial;}}\\f1 \\'d6\\'d0}", '中'],
    ['without \\ansicpg bytes are Western', "{\\rtf1\\ansi caf\\'e9}", 'café'],
    ['\\u escapes are Unicode and drop their one fallback character', `${header()}\\u20013?\\u25991?}`, '中文'],
    ['\\uc sets how many fallback characters follow', "{\\rtf1\\uc2\\u20013\\'d6\\'d0\\u25991 xy end}", '中文 end'],
    ['negative \\u values wrap to the upper half', '{\\rtf1\\u-3913?}', '\uf0b7'],
    ['the font, colour, style and info tables and starred destinations are skipped', `${header()}Body}`, 'Body'],
    ['pictures are skipped', '{\\rtf1 before{\\pict\\pngblip 89504e470d0a}after}', 'beforeafter'],
    ['a \\fonttbl without groups is skipped whole', '{\\rtf1{\\fonttbl\\f0\\fswiss Arial;\\f1\\fmodern Courier;}Text}', 'Text'],
    ['group state ends with its group', "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f1\\fcharset204 Arial;}}{\\f1 \\'cf\\'f0\\'e8}\\'d6\\'d0}", 'При中'],
    ['the result is trimmed', '{\\rtf1 \\par  text  \\par }', 'text'],
  ])('%s', (_label, source, expected) => {
    expect(stripRtf(source)).toBe(expected);
  });

  it('shows a Chinese document written by a word processor', () => {
    const source =
      `${header()}\n{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}}}\n` +
      "\\pard\\plain\\s1\\f0\\fs32\\'b5\\'da\\'d2\\'bb\\'d5\\'c2 \\'b8\\'c5\\'ca\\'f6\\par\n" +
      "\\pard\\plain\\f0\\fs24\\'d5\\'e2\\'ca\\'c7\\'d5\\'fd\\'ce\\'c4\\'a1\\'a3\\lang1033\\f1 Revenue 2024\\f0\\'a1\\'a3\\par\n}";
    // \pard starts each paragraph with a break of its own, so paragraphs stand a blank line apart.
    expect(stripRtf(source)).toBe('第一章 概述\n\n这是正文。Revenue 2024。');
  });
});
