// Remakes the office files the browser tests read from e2e/fixtures/office/: workbooks written by
// python3-openpyxl and documents and decks saved by LibreOffice (with the formula values, chart
// data and formats it writes). LibreOffice costs seconds of CPU per start, so the tests read the
// files made here once instead of converting at test time:
//
//   cd e2e && npx tsx support/makeOfficeFixtures.ts
//
// It needs python3-openpyxl, python3-pil and LibreOffice (soffice).
import { execFile } from 'node:child_process';
import { copyFile, mkdir, rm, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import {
  OFFICE_FIXTURES,
  makeDeck,
  makeFontWorkbook,
  makeFormatWorkbook,
  makeGridWorkbook,
  makeStyledWorkbook,
  PYTHON,
  scratchDir,
  soffice,
} from './officeFiles.ts';

// The deck of the sheet file's slide tests: titles with markup, body lines, two pictures.
const SLIDES = [
  { title: '第一页 <b>不是标签</b>', lines: ['要点一', '要点二'], picture: true },
  { title: '第二页', lines: ['内容'] },
  { title: '第三页', lines: ['结尾'], picture: true },
];

// A 1×1 PNG, as a presentation picture.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

// The report and the deck of viewer-office-main, which LibreOffice turns into its formats.
const REPORT_HTML = `<html><head><meta charset="utf-8"><title>季度报告</title></head><body>
<h1>第一章 概述</h1><p>这是正文内容，包含中文与 English 混排。</p><p>Quarterly revenue grew by twelve percent.</p>
</body></html>`;

const DECK_FODP = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
<draw:page draw:name="p1"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>年度汇报</text:p></draw:text-box></draw:frame>
<draw:frame svg:x="2cm" svg:y="6cm" svg:width="4cm" svg:height="4cm"><draw:image><office:binary-data>${PNG}</office:binary-data></draw:image></draw:frame></draw:page>
<draw:page draw:name="p2"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>第二页 Agenda</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>`;

const run = promisify(execFile);
const MAKE_DOCX = fileURLToPath(new URL('./make_docx.py', import.meta.url));

const scratch = await scratchDir('office-fixtures-');
const profile = join(scratch.dir, 'lo-profile');
const made: Array<[string, string]> = [];
/** A folder of the scratch space. */
const folder = async (name: string) => {
  const dir = join(scratch.dir, name);
  await mkdir(dir, { recursive: true });
  return dir;
};
const keep = (path: string, name: string) => made.push([path, name]);

try {
  // viewer-office-sheet: a styled workbook saved again by LibreOffice (cached values, chart data).
  keep(await makeStyledWorkbook(await folder('styled'), profile), 'styled.xlsx');

  // Fonts and formats as openpyxl writes them, and as LibreOffice saves them in other formats.
  const fonts = await makeFontWorkbook(join(await folder('fonts'), 'fonts.xlsx'));
  keep(fonts, 'fonts.xlsx');
  keep(await soffice(fonts, 'ods', await folder('fonts-ods'), profile), 'fonts.ods');
  const formats = await makeFormatWorkbook(join(await folder('formats'), 'formats.xlsx'));
  keep(formats, 'formats.xlsx');
  keep(await soffice(formats, 'xls', await folder('formats-xls'), profile), 'formats.xls');

  // One small sheet in each format LibreOffice writes besides xlsx.
  const grid = await makeGridWorkbook(join(await folder('grid'), 'small-grid.xlsx'), [{ name: '格式', rows: 3, columns: 3 }]);
  for (const format of ['xls', 'ods', 'fods']) keep(await soffice(grid, format, await folder(`grid-${format}`), profile), `small-grid.${format}`);

  // A deck from a flat ODP, pictures included.
  keep(await makeDeck(await folder('slides'), SLIDES, profile), 'slides.pptx');

  // viewer-office-main: one report in each document format, and a deck as ODP and as PPTX.
  const main = await folder('main');
  await writeFile(join(main, 'report.html'), REPORT_HTML);
  await writeFile(join(main, 'deck.fodp'), DECK_FODP);
  for (const format of ['odt', 'rtf:Rich Text Format', 'doc:MS Word 97', 'docx:MS Word 2007 XML']) {
    const out = await soffice(join(main, 'report.html'), format, main, profile);
    keep(out, out.split('/').pop()!);
  }
  const odp = await soffice(join(main, 'deck.fodp'), 'odp', main, profile);
  keep(odp, 'deck.odp');
  keep(await soffice(odp, 'pptx:Impress MS PowerPoint 2007 XML', main, profile), 'deck.pptx');

  // viewer-office-docx: LibreOffice saves frames as text boxes, each as a drawing and as its VML copy.
  const frames = await folder('frames');
  await run(PYTHON, [MAKE_DOCX, 'frames-fodt', join(frames, 'frames.fodt'), '4']);
  keep(await soffice(join(frames, 'frames.fodt'), 'docx:MS Word 2007 XML', frames, profile), 'frames.docx');

  await rm(OFFICE_FIXTURES, { recursive: true, force: true });
  await mkdir(OFFICE_FIXTURES, { recursive: true });
  for (const [path, name] of made) {
    await copyFile(path, join(OFFICE_FIXTURES, name));
    console.log(`${name}\t${(await stat(path)).size} bytes`);
  }
} finally {
  await scratch.remove();
}
