/** The service's API origin, fixed when the bundle is built. */
export const API_BASE_URL: string = __API_BASE_URL__.replace(/\/+$/, '');

export const APP_VERSION = '1.0.0';

export const PRODUCT_NAME = '岚序小助';
