import { mimeTypesByExtension, pickMimeTypes } from './mime';

describe('mimeTypesByExtension', () => {
  it('holds every extension once, each lower case without a dot', () => {
    const keys = Object.keys(mimeTypesByExtension);
    expect(keys).toHaveLength(269);
    for (const key of keys) expect(key).toMatch(/^[a-z0-9_]+$/);
  });

  it.each([
    ['jfif', 'image/jpeg'],
    ['pjpe', 'image/pjpeg'],
    ['psb', 'image/vnd.adobe.photoshop'],
    ['dxf', 'image/vnd.dxf'],
    ['ogv', 'video/ogg'],
    ['ogg', 'audio/ogg'],
    ['m3u8', 'application/vnd.apple.mpegurl'],
    ['vue', 'text/plain'],
    ['gradle', 'text/plain'],
    ['dockerfile', 'text/plain'],
    ['scss', 'text/css'],
    ['less', 'text/css'],
    ['jsx', 'text/javascript'],
    ['tsx', 'text/typescript'],
    ['tldraw', 'application/json'],
    ['tsv', 'text/tab-separated-values'],
    ['hpp', 'text/x-c++hdr'],
    ['shp', 'application/octet-stream'],
    ['et', 'application/vnd.ms-excel'],
    ['dps', 'application/vnd.ms-powerpoint'],
    ['docm', 'application/vnd.ms-word.document.macroenabled.12'],
    ['key', 'application/vnd.apple.keynote'],
    ['ofd', 'application/ofd'],
    ['x_t', 'application/x-parasolid'],
    ['db', 'application/vnd.sqlite3'],
    ['avro', 'application/avro'],
  ])('maps %s to %s', (extension, type) => {
    expect(mimeTypesByExtension[extension]).toBe(type);
  });

  it('cannot be changed at run time', () => {
    expect(Object.isFrozen(mimeTypesByExtension)).toBe(true);
  });
});

describe('pickMimeTypes', () => {
  it('takes the broad type, an exception over it, and an extension only the exception knows', () => {
    const picked = pickMimeTypes(['pdf', 'xml', 'jar'], { xml: 'text/xml', jar: 'application/java-archive' });
    expect(picked).toEqual({ pdf: 'application/pdf', xml: 'text/xml', jar: 'application/java-archive' });
    expect(Object.isFrozen(picked)).toBe(true);
  });

  it('refuses an extension neither the broad table nor an exception knows', () => {
    expect(() => pickMimeTypes(['pdf', 'nosuch'])).toThrow('no MIME type for .nosuch');
  });
});
