// The office plug-in: decides, in a fixed order, which renderer shows a word-processing, spreadsheet
// or presentation file, from its key and, where the key is ambiguous, from what the bytes hold.
import '../styles/office.css';
import type { PluginInstance, PluginRenderContext, ViewerFile, ViewerPlugin } from '../types';
import { createPanel, createSection, formatKeyOf, readFileBytes } from '../utils';
import {
  getConversionRequest,
  renderConvertedPdf,
  shouldConvert,
  type DetectedOfficeFormat,
  type OfficePluginOptions,
} from './conversion';
import {
  isDocxFamily,
  isLegacyBinaryOffice,
  isPptxFamily,
  officeExtensionByMime,
  officeMimeTypes,
  packageProbeExtensions,
  presentationExtensions,
  spreadsheetExtensions,
  wordExtensions,
} from './formats';
import { renderLegacyOfficeFragments } from './legacy';
import {
  odfDocumentTitle,
  readPackagePictures,
  renderOdfSlides,
  renderOdfText,
  renderTextSection,
  summarizeOdfPresentation,
} from './odf';
import { renderOfficePackage } from './package';
import {
  decodeText,
  parseOdfTables,
  renderDocx,
  renderOdfSheets,
  renderPptx,
  renderPresentationSummary,
  renderSpreadsheet,
} from './renderers';
import { stripRtf } from './rtf';
import { createOfficeZoom, type OfficeZoom } from './zoom';
import { openZip, PackageLimitError } from './zip';

export function officeFormatKey(file: ViewerFile): string {
  return formatKeyOf(file, officeExtensionByMime);
}

/** What a ZIP container really is, whatever its name says; nothing for a non-ZIP. */
export async function sniffOfficeContainer(bytes: ArrayBuffer): Promise<DetectedOfficeFormat | undefined> {
  let names: Set<string>;
  try {
    const pkg = await openZip(bytes);
    names = new Set(pkg.entries.filter((entry) => !entry.dir).map((entry) => entry.name.toLowerCase()));
  } catch (error) {
    // A package over the bounds is a ZIP all the same: its notice, not another route.
    if (error instanceof PackageLimitError) throw error;
    return undefined;
  }
  if (names.has('word/document.xml')) return 'docx';
  if (names.has('xl/workbook.xml')) return 'xlsx';
  if (names.has('ppt/presentation.xml')) return 'pptx';
  return undefined;
}

export function renderOfficeBasicNotice(panel: HTMLElement, key: string): void {
  panel.replaceChildren();
  const section = createSection('Office 基础预览');
  const intro = document.createElement('p');
  const strong = document.createElement('strong');
  strong.textContent = `.${key}`;
  intro.append(strong, ' 已进入 Office 插件。', '该格式通常需要服务端转换或专用解析器才能高保真预览。');
  const supported = document.createElement('p');
  supported.textContent = '当前版本优先支持 docx、rtf、odt/fodt、xlsx/xls/csv/ods、pptx/ppsx、odp/fodp 的基础内容预览。';
  section.append(intro, supported);
  panel.append(section);
}

async function renderOdt(panel: HTMLElement, bytes: ArrayBuffer): Promise<void> {
  const pkg = await openZip(bytes);
  const content = pkg.find('content.xml');
  if (!content || content.dir) {
    renderTextSection(panel, 'ODT 文档', '未找到 content.xml。');
    return;
  }
  renderOdfText(panel, 'ODT 文档', await pkg.text(content.name));
}

async function renderOdp(panel: HTMLElement, bytes: ArrayBuffer): Promise<void> {
  const pkg = await openZip(bytes);
  const content = pkg.find('content.xml');
  if (!content || content.dir) {
    panel.textContent = '未解析到 ODP 内容。';
    return;
  }
  const pictures = await readPackagePictures(pkg);
  const xml = await pkg.text(content.name);
  renderPresentationSummary(panel, summarizeOdfPresentation(odfDocumentTitle(xml) ?? 'ODP 演示文稿', xml, pictures.length));
  renderOdfSlides(panel, 'ODP 演示文稿', xml, pictures);
}

function renderFodp(panel: HTMLElement, xml: string): void {
  renderPresentationSummary(panel, summarizeOdfPresentation('FODP 演示文稿', xml, 0));
  renderOdfSlides(panel, 'FODP 演示文稿', xml, []);
}

const needsSniffing = (key: string): boolean => key === '' || isLegacyBinaryOffice(key) || packageProbeExtensions.has(key);

export function createOfficePlugin(options: OfficePluginOptions = {}): ViewerPlugin {
  return {
    name: 'office',
    match: (file) =>
      wordExtensions.has(file.extension) ||
      spreadsheetExtensions.has(file.extension) ||
      presentationExtensions.has(file.extension) ||
      officeMimeTypes.has(file.mimeType),
    async render(context: PluginRenderContext): Promise<PluginInstance> {
      const { file } = context;
      const panel = createPanel('qvw-office');
      context.viewport.append(panel);
      const key = officeFormatKey(file);
      let pdfView: PluginInstance | undefined;
      let zoom: OfficeZoom | undefined;
      // What ends the fitting of laid-out pages or slides.
      let layoutCleanup: (() => void) | undefined;
      const keepCleanup = (cleanup: () => void) => {
        layoutCleanup = cleanup;
      };

      const route = async (bytes: ArrayBuffer): Promise<void> => {
        const detected = needsSniffing(key) ? await sniffOfficeContainer(bytes) : undefined;
        const request = await getConversionRequest(file, bytes, key, detected);
        if (request && (await shouldConvert(options, request))) {
          pdfView = await renderConvertedPdf(context, panel, request, options);
          return;
        }
        if (detected === 'docx' && !isDocxFamily(key)) keepCleanup(await renderDocx(panel, bytes));
        else if (detected === 'xlsx' && !spreadsheetExtensions.has(key)) await renderSpreadsheet(panel, bytes, 'xlsx');
        else if (detected === 'pptx' && !isPptxFamily(key)) keepCleanup(await renderPptx(panel, bytes));
        else if (isDocxFamily(key)) keepCleanup(await renderDocx(panel, bytes));
        else if (key === 'rtf') renderTextSection(panel, 'RTF 文档', stripRtf(decodeText(bytes)));
        else if (key === 'odt') await renderOdt(panel, bytes);
        else if (key === 'fodt') renderOdfText(panel, 'FODT 文档', decodeText(bytes));
        else if (key === 'fods') renderOdfSheets(panel, parseOdfTables(decodeText(bytes)), 'FODS 文件未解析到表格。');
        // A probed package that shows nothing goes on with the steps below.
        else if (packageProbeExtensions.has(key) && (await renderOfficePackage(panel, bytes, key))) return;
        else if (spreadsheetExtensions.has(key)) await renderSpreadsheet(panel, bytes, key);
        else if (isPptxFamily(key)) keepCleanup(await renderPptx(panel, bytes));
        else if (key === 'odp') await renderOdp(panel, bytes);
        else if (key === 'fodp') renderFodp(panel, decodeText(bytes));
        else if (isLegacyBinaryOffice(key)) renderLegacyOfficeFragments(panel, key, bytes);
        else renderOfficeBasicNotice(panel, key || 'office');
      };

      try {
        const bytes = await readFileBytes(file);
        await route(bytes);
        if (!pdfView) zoom = createOfficeZoom(panel, context);
      } catch (error) {
        pdfView?.destroy();
        layoutCleanup?.();
        panel.remove();
        throw error;
      }
      context.toolbar?.refreshCommandSupport();

      return {
        canCommand(name) {
          if (pdfView) return pdfView.canCommand ? pdfView.canCommand(name) : Boolean(pdfView.command);
          return zoom ? zoom.canCommand(name) : false;
        },
        command(name) {
          if (pdfView?.command?.(name)) return true;
          return zoom?.command(name) ?? false;
        },
        destroy() {
          pdfView?.destroy();
          zoom?.destroy();
          layoutCleanup?.();
          panel.remove();
        },
      };
    },
  };
}
