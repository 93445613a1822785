// A file the browser test read in Node and handed to a check page as Base64, and the page's File of it.
import { base64ToBytes } from '../desktop/base64';

/** A file the test read in Node. */
export interface CheckFile {
  base64: string;
  name?: string;
  type?: string;
}

export function isCheckFile(value: unknown): value is CheckFile {
  return typeof value === 'object' && value !== null && typeof (value as CheckFile).base64 === 'string';
}

export function toFile({ base64, name = 'file', type = '' }: CheckFile): File {
  return new File([base64ToBytes(base64) as BlobPart], name, { type });
}
