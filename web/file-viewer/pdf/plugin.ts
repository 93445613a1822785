// The viewer plug-in for PDF files: it hands the file's URL to the PDF view.
import type { ViewerPlugin } from '../types';
import { getFileUrl } from '../utils';
import { normalizePluginOptions, type PdfPluginOptions } from './options';
import type { PdfjsModule } from './pdfjsTypes';
import { PDF_TEXTS } from './texts';
import { renderPdfDocument } from './view';

export function createPdfPlugin(options?: PdfPluginOptions | PdfjsModule): ViewerPlugin {
  const pluginOptions = normalizePluginOptions(options);
  return {
    name: 'pdf',
    match: (file) => file.mimeType === 'application/pdf' || file.extension === 'pdf',
    async render(context) {
      const { file } = context;
      const fileUrl = getFileUrl(file);
      return renderPdfDocument({
        ...pluginOptions,
        fileName: file.name,
        fileUrl,
        fileSize: file.size,
        isExternal: Boolean(file.url),
        viewport: context.viewport,
        size: context.size,
        fit: context.options.fit,
        zoom: context.options.zoom,
        toolbar: context.toolbar,
        encryptedTitle: PDF_TEXTS.encryptedTitle,
        encryptedMessage: PDF_TEXTS.encryptedMessage,
        encryptedAction: PDF_TEXTS.encryptedAction,
        revokeUrlOnDestroy: true,
      });
    },
  };
}
