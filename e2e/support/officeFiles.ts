// Real spreadsheets and decks for the browser tests and the bench, made by Debian's tools:
// python3-openpyxl writes workbooks, LibreOffice converts them (and saves cached values, chart data
// and the other formats) and turns flat OpenDocument presentations into decks. What LibreOffice
// saves is made once by makeOfficeFixtures.ts and kept in e2e/fixtures/office/ (a start costs
// seconds of CPU); openpyxl alone is cheap and still runs at test time.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Debian's own interpreter carries the python3-* packages even where another python3 comes first.
export const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

/** The folder of the committed office files (remade by makeOfficeFixtures.ts). */
export const OFFICE_FIXTURES = fileURLToPath(new URL('../fixtures/office/', import.meta.url));

/** The path of a committed office file. */
export function officeFixture(name: string): string {
  const path = join(OFFICE_FIXTURES, name);
  if (!existsSync(path)) throw new Error(`no office fixture ${name}: run e2e/support/makeOfficeFixtures.ts`);
  return path;
}

export async function scratchDir(prefix: string): Promise<{ dir: string; remove(): Promise<void> }> {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}

export async function python(script: string, args: readonly string[] = []): Promise<void> {
  await run(PYTHON, ['-c', script, ...args], { maxBuffer: 16 * 1024 * 1024, timeout: 240_000 });
}

/**
 * LibreOffice headless conversion into `dir`; answers the new file's path. The profile is the
 * given folder, else one in `dir`: never the user's, so parallel runs never share its lock.
 */
export async function soffice(input: string, format: string, dir: string, profile = join(dir, '.lo-profile')): Promise<string> {
  await run(
    'soffice',
    [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', format, '--outdir', dir, input],
    { timeout: 240_000 },
  );
  const out = join(dir, `${basename(input, extname(input))}.${format.split(':')[0]}`);
  if (!existsSync(out)) throw new Error(`soffice made no ${out}`);
  return out;
}

const STYLED_WORKBOOK = String.raw`
import sys, openpyxl
from openpyxl.styles import Font, PatternFill, Alignment
from openpyxl.chart import BarChart, LineChart, Reference
from openpyxl.drawing.image import Image
from PIL import Image as Picture
out, picture = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '销售'
ws.append(['地区', '一月', '二月', '三月', '合计'])
for i, row in enumerate([['华东', 10, 20, 30], ['华南', 5, 15, 25], ['华北', 8, 9, 12]], start=2):
    ws.append(row + ['=SUM(B%d:D%d)' % (i, i)])
ws['A1'].fill = PatternFill('solid', fgColor='2563EB')
ws['A1'].font = Font(bold=True)
ws['A6'] = '合并的说明\n第二行'
ws.merge_cells('A6:C7')
ws['A6'].alignment = Alignment(wrap_text=True)
ws['E6'] = '=NA()'
ws['B8'] = '<img src=x onerror="window.__sheetInjected=1">'
ws.column_dimensions['A'].width = 18
Picture.new('RGB', (40, 30), (220, 38, 38)).save(picture)
ws.add_image(Image(picture), 'E6')
bar = BarChart()
bar.title = '季度销售'
bar.add_data(Reference(ws, min_col=2, min_row=1, max_col=3, max_row=4), titles_from_data=True)
bar.set_categories(Reference(ws, min_col=1, min_row=2, max_row=4))
ws.add_chart(bar, 'G2')
line = LineChart()
line.title = '趋势'
line.add_data(Reference(ws, min_col=4, min_row=1, max_row=4), titles_from_data=True)
ws.add_chart(line, 'G20')
wb.save(out)
`;

/**
 * A styled sheet with a merge, formulas, a picture over an error value and two charts, saved
 * again by LibreOffice so that formula results and chart data are cached as Office saves them.
 */
export async function makeStyledWorkbook(dir: string, profile?: string): Promise<string> {
  const raw = join(dir, 'raw', 'styled.xlsx');
  await mkdir(join(dir, 'raw'), { recursive: true });
  await python(STYLED_WORKBOOK, [raw, join(dir, 'red.png')]);
  return soffice(raw, 'xlsx', dir, profile);
}

const FONT_WORKBOOK = String.raw`
import sys, openpyxl
from openpyxl.styles import Font
from openpyxl.styles.colors import Color
out = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '字体'
ws.append(['样式', '文字'])
cases = [
    ('粗体', Font(bold=True)),
    ('斜体', Font(italic=True)),
    ('大字', Font(size=40)),
    ('小字', Font(size=6)),
    ('红色', Font(color='FFC00000')),
    ('索引色', Font(color=Color(indexed=12))),
    ('主题色', Font(color=Color(theme=5))),
    ('组合', Font(bold=True, italic=True, size=14, color='FF00B050')),
]
for name, font in cases:
    ws.append([name, name + '文字'])
    ws.cell(row=ws.max_row, column=2).font = font
ws.append(['默认', 1234.5])
ws.cell(row=ws.max_row, column=2).number_format = '0.00'
wb.save(out)
`;

/**
 * One sheet whose B column shows a font property per row: bold, italic, a size above and below
 * the shown range, colours by value, palette index and theme, all at once, and the default font
 * under a number format.
 */
export async function makeFontWorkbook(path: string): Promise<string> {
  await python(FONT_WORKBOOK, [path]);
  return path;
}

const FORMAT_WORKBOOK = String.raw`
import sys, openpyxl
from openpyxl.styles import Alignment, Font, PatternFill
from openpyxl.styles.colors import Color
out = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '格式'
ws.append(['项目', '内容'])
cases = [
    ('居中', {'alignment': Alignment(horizontal='center', vertical='center')}),
    ('右下', {'alignment': Alignment(horizontal='right', vertical='bottom')}),
    ('换行', {'alignment': Alignment(wrap_text=True)}),
    ('主题填充', {'fill': PatternFill('solid', fgColor=Color(theme=0, tint=-0.1499984740745262))}),
    ('索引填充', {'fill': PatternFill('solid', fgColor=Color(indexed=13))}),
    ('白字深底', {'fill': PatternFill('solid', fgColor=Color(theme=4)), 'font': Font(color=Color(theme=0))}),
    ('默认字号', {}),
    ('十磅', {'font': Font(size=10)}),
    ('十六磅', {'font': Font(size=16)}),
]
for name, style in cases:
    ws.append([name, name + '的文字，长一些以便换行显示' if name == '换行' else name + '文字'])
    cell = ws.cell(row=ws.max_row, column=2)
    for key, value in style.items():
        setattr(cell, key, value)
ws.column_dimensions['B'].width = 24
ws.row_dimensions[2].height = 36
wb.save(out)
`;

/**
 * One sheet whose B column shows a format per row: alignment both ways, wrapping, fills by theme
 * colour with a tint, by palette index and by theme under white text, the default size and two
 * others; column B is wide and row 2 tall.
 */
export async function makeFormatWorkbook(path: string): Promise<string> {
  await python(FORMAT_WORKBOOK, [path]);
  return path;
}

const GRID_WORKBOOK = String.raw`
import sys, json, openpyxl
out, sheets = sys.argv[1], json.loads(sys.argv[2])
wb = openpyxl.Workbook(write_only=True)
for name, rows, columns, formulas in sheets:
    ws = wb.create_sheet(name)
    for r in range(rows):
        row = ['R%dC%d' % (r + 1, c + 1) for c in range(columns)]
        if r < formulas:
            row[0] = '=LEN("R%d")' % (r + 1)
        ws.append(row)
wb.save(out)
`;

/** Sheets of `rows` x `columns` generated texts, the first `formulas` rows starting with a formula. */
export async function makeGridWorkbook(
  path: string,
  sheets: ReadonlyArray<{ name: string; rows: number; columns: number; formulas?: number }>,
): Promise<string> {
  const spec = sheets.map(({ name, rows, columns, formulas = 0 }) => [name, rows, columns, formulas]);
  await python(GRID_WORKBOOK, [path, JSON.stringify(spec)]);
  return path;
}

const ROWS_WORKBOOK = String.raw`
import sys, openpyxl
out, count = sys.argv[1], int(sys.argv[2])
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('数据')
ws.append(['编号', '名称', '数量', '单价', '备注'])
for r in range(count):
    ws.append([r + 1, '商品%d' % (r % 977), r % 50, (r % 300) / 7, 'x' * (r % 5)])
wb.save(out)
`;

/** One sheet of a header and `rows` rows of five columns. */
export async function makeRowsWorkbook(path: string, rows: number): Promise<string> {
  await python(ROWS_WORKBOOK, [path, String(rows)]);
  return path;
}

const FODP_NS = [
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"',
  'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"',
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"',
  'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"',
  'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"',
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"',
  'xmlns:xlink="http://www.w3.org/1999/xlink"',
].join(' ');

// A 4 x 3 PNG, solid blue.
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAFElEQVR4nGNUTX7NAANMDEgAhQMANXUBeTjOlrwAAAAASUVORK5CYII=';

const escapeXml = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** A deck of slides, each a title and body lines, and a picture on the slides that ask for one. */
export async function makeDeck(
  dir: string,
  slides: ReadonlyArray<{ title: string; lines: string[]; picture?: boolean }>,
  profile?: string,
): Promise<string> {
  const pages = slides.map((slide, index) => {
    const body = slide.lines.map((line) => `<text:p>${escapeXml(line)}</text:p>`).join('');
    const picture = slide.picture
      ? `<draw:frame draw:name="图片${index + 1}" svg:width="4cm" svg:height="3cm" svg:x="18cm" svg:y="10cm"><draw:image><office:binary-data>${PNG_BASE64}</office:binary-data></draw:image></draw:frame>`
      : '';
    return (
      `<draw:page draw:name="page${index + 1}" draw:master-page-name="Default">` +
      `<draw:frame presentation:class="title" svg:width="20cm" svg:height="3cm" svg:x="2cm" svg:y="1cm"><draw:text-box><text:p>${escapeXml(slide.title)}</text:p></draw:text-box></draw:frame>` +
      `<draw:frame presentation:class="outline" svg:width="20cm" svg:height="8cm" svg:x="2cm" svg:y="5cm"><draw:text-box>${body}</draw:text-box></draw:frame>` +
      `${picture}</draw:page>`
    );
  });
  const fodp =
    `<?xml version="1.0" encoding="UTF-8"?><office:document ${FODP_NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">` +
    '<office:master-styles><style:master-page style:name="Default"/></office:master-styles>' +
    `<office:body><office:presentation>${pages.join('')}</office:presentation></office:body></office:document>`;
  const source = join(dir, 'deck.fodp');
  await writeFile(source, fodp);
  return soffice(source, 'pptx', dir, profile);
}

const REPLACE_ENTRY = String.raw`
import sys, zipfile
source, target, name, data = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].encode()
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        zout.writestr(item, data if item.filename == name else zin.read(item.filename))
`;

/** A copy of a package with one entry's content replaced. */
export async function replaceEntry(source: string, target: string, entry: string, content: string): Promise<string> {
  await python(REPLACE_ENTRY, [source, target, entry, content]);
  return target;
}
