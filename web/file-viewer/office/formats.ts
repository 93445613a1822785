// Which extensions and MIME types the office plug-in takes, and how they group into families.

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
export const officeExtensionByMime: Record<string, string> = {
  'application/msword': 'doc',
  'application/rtf': 'rtf',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document': 'docx',
  'application/vnd.ms-word.document.macroenabled.12': 'docm',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.template': 'dotx',
  'application/vnd.ms-word.template.macroenabled.12': 'dotm',
  'application/vnd.oasis.opendocument.text': 'odt',
  'application/vnd.oasis.opendocument.text-flat-xml': 'fodt',
  'application/vnd.ms-works': 'wps',
  'application/vnd.ms-excel': 'xls',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': 'xlsx',
  'application/vnd.openxmlformats-officedocument.spreadsheetml.template': 'xltx',
  'application/vnd.ms-excel.sheet.macroenabled.12': 'xlsm',
  'application/vnd.ms-excel.sheet.binary.macroenabled.12': 'xlsb',
  'application/vnd.ms-excel.template.macroenabled.12': 'xltm',
  'application/vnd.oasis.opendocument.spreadsheet': 'ods',
  'application/vnd.oasis.opendocument.spreadsheet-flat-xml': 'fods',
  'application/vnd.apple.numbers': 'numbers',
  'application/vnd.ms-powerpoint': 'ppt',
  'application/vnd.openxmlformats-officedocument.presentationml.presentation': 'pptx',
  'application/vnd.ms-powerpoint.presentation.macroenabled.12': 'pptm',
  'application/vnd.openxmlformats-officedocument.presentationml.slideshow': 'ppsx',
  'application/vnd.ms-powerpoint.slideshow.macroenabled.12': 'ppsm',
  'application/vnd.openxmlformats-officedocument.presentationml.template': 'potx',
  'application/vnd.ms-powerpoint.template.macroenabled.12': 'potm',
  'application/vnd.oasis.opendocument.presentation': 'odp',
  'application/vnd.oasis.opendocument.presentation-flat-xml': 'fodp',
  'application/vnd.apple.keynote': 'key',
};

export const officeMimeTypes = new Set(Object.keys(officeExtensionByMime));
