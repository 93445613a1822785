// Which extensions and MIME types the office plug-in takes, and how they group into families.
import { mimeTypesByExtension } from '../../core/files/mime';

export const wordExtensions = new Set(['docx', 'docm', 'doc', 'dotx', 'dotm', 'dot', 'rtf', 'odt', 'fodt', 'wps']);
export const spreadsheetExtensions = new Set([
  'xlsx', 'xls', 'xlsm', 'xlsb', 'xlt', 'xltx', 'xltm', 'csv', 'tsv', 'ods', 'fods', 'numbers', 'et',
]);
export const presentationExtensions = new Set([
  'pptx', 'pptm', 'ppt', 'pps', 'ppsx', 'ppsm', 'potx', 'potm', 'odp', 'fodp', 'key', 'dps',
]);
/** Keys whose files may really be ZIP packages of another kind, probed before anything else. */
export const packageProbeExtensions = new Set(['wps', 'et', 'dps', 'numbers', 'key']);

const legacyBinaryExtensions = new Set(['doc', 'dot', 'wps', 'xls', 'xlt', 'xlsb', 'et', 'ppt', 'pps', 'key', 'dps']);
const docxFamily = new Set(['docx', 'docm', 'dotx', 'dotm']);
const pptxFamily = new Set(['pptx', 'pptm', 'ppsx', 'ppsm', 'potx', 'potm']);

export const isLegacyBinaryOffice = (key: string): boolean => legacyBinaryExtensions.has(key);
export const isDocxFamily = (key: string): boolean => docxFamily.has(key);
export const isPptxFamily = (key: string): boolean => pptxFamily.has(key);

/** MIME type, compared exactly as written, to the key that stands for it when a file has no extension. */
export const officeExtensionByMime: Record<string, string> = Object.fromEntries(
  [
    'doc', 'rtf', 'docx', 'docm', 'dotx', 'dotm', 'odt', 'fodt', 'wps', 'xls', 'xlsx', 'xltx', 'xlsm', 'xlsb', 'xltm',
    'ods', 'fods', 'numbers', 'ppt', 'pptx', 'pptm', 'ppsx', 'ppsm', 'potx', 'potm', 'odp', 'fodp', 'key',
  ].map((key) => [mimeTypesByExtension[key]!, key]),
);

export const officeMimeTypes = new Set(Object.keys(officeExtensionByMime));
