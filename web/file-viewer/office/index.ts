// The office renderer's entry.
export { createOfficePlugin, renderOfficeBasicNotice, sniffOfficeContainer, officeFormatKey } from './plugin';
export type { OfficeConversionRequest, OfficeConversionResult, OfficePluginOptions } from './conversion';
export { createOfficeZoom } from './zoom';
export { renderOfficePackage } from './package';
export {
  extractBinaryTextFragments,
  hasOleSignature,
  isNoiseFragment,
  isReadableFragment,
  renderLegacyOfficeFragments,
} from './legacy';
export {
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
export { openZip, openZipWithLimits, PackageLimitError, ZIP_LIMITS, type ZipEntryInfo, type ZipLimits, type ZipPackage } from './zip';
