// What the sheet renderer takes from the rest of the engine.
export { decodeText } from '../../source';
export { isEncryptionError } from '../../core';
export { isLegacyBinaryOffice } from '../formats';
export { renderLegacyOfficeFragments } from '../legacy';
