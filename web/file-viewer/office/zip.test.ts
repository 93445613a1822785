import { inflateSync, zipSync } from 'fflate';
import { buildZip, zeroBombStream } from '../../test/zipBuilder';
import { openZip, openZipWithLimits, PackageLimitError, ZIP_LIMITS } from './zip';

const encode = (text: string) => new TextEncoder().encode(text);
const copyBuffer = (bytes: Uint8Array) => bytes.slice().buffer;

describe('openZip on ordinary packages', () => {
  const archive = copyBuffer(
    zipSync({
      '[Content_Types].xml': encode('<Types/>'),
      'word/': new Uint8Array(),
      'word/document.xml': [encode('<w:document>第一段 Hello</w:document>'), { level: 9 }],
      'word/media/image1.png': [new Uint8Array([137, 80, 78, 71, 0, 255, 1, 2]), { level: 0 }],
    }),
  );

  it('lists entries in archive order with folders flagged and listed sizes', async () => {
    const pkg = await openZip(archive);
    expect(pkg.entries).toEqual([
      { name: '[Content_Types].xml', dir: false, size: 8 },
      { name: 'word/', dir: true, size: 0 },
      { name: 'word/document.xml', dir: false, size: encode('<w:document>第一段 Hello</w:document>').byteLength },
      { name: 'word/media/image1.png', dir: false, size: 8 },
    ]);
  });

  it('finds entries by exact name, or without regard to case when asked', async () => {
    const pkg = await openZip(archive);
    expect(pkg.find('word/document.xml')?.name).toBe('word/document.xml');
    expect(pkg.find('WORD/Document.XML')).toBeUndefined();
    expect(pkg.find('WORD/Document.XML', true)?.name).toBe('word/document.xml');
    expect(pkg.find('word/missing.xml', true)).toBeUndefined();
  });

  it('reads deflated text as UTF-8 and stored bytes as they are', async () => {
    const pkg = await openZip(archive);
    expect(await pkg.text('word/document.xml')).toBe('<w:document>第一段 Hello</w:document>');
    expect(Array.from(await pkg.bytes('word/media/image1.png'))).toEqual([137, 80, 78, 71, 0, 255, 1, 2]);
    await expect(pkg.text('word/missing.xml')).rejects.toThrow(/no entry word\/missing\.xml/);
  });

  it('reads an entry larger than one inflation step whole', async () => {
    const text = Array.from({ length: 20_000 }, (_, index) => `<row r="${index}">${(index * 7919) % 10007}</row>`).join('');
    const pkg = await openZip(copyBuffer(zipSync({ 'xl/worksheets/sheet1.xml': encode(text) })));
    expect(await pkg.text('xl/worksheets/sheet1.xml')).toBe(text);
  });

  it('keeps a Chinese name written without the UTF-8 flag in GBK', async () => {
    // "报告.xml" in GBK
    const gbkName = new Uint8Array([0xb1, 0xa8, 0xb8, 0xe6, 0x2e, 0x78, 0x6d, 0x6c]);
    const pkg = await openZip(buildZip([{ name: gbkName, data: 'x', flags: 0 }, { name: '目录/说明.txt', data: 'y' }]));
    expect(pkg.entries.map((entry) => entry.name)).toEqual(['报告.xml', '目录/说明.txt']);
  });
});

describe('openZip on what is not a ZIP archive', () => {
  const whole = new Uint8Array(zipSync({ 'content.xml': encode('<office:document/>') }));
  const brokenDirectory = whole.slice();
  // Point the end record's directory offset past the end of the file.
  new DataView(brokenDirectory.buffer).setUint32(brokenDirectory.byteLength - 6, brokenDirectory.byteLength, true);
  const cases: Array<[string, Uint8Array]> = [
    ['an empty file', new Uint8Array()],
    ['plain text', encode('这不是压缩包, just some text that is long enough to scan')],
    ['a PDF header', encode('%PDF-1.7\n1 0 obj << >> endobj\ntrailer\n%%EOF\n')],
    ['an OLE compound file header', new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, ...new Uint8Array(504)])],
    ['a package cut before its end record', whole.subarray(0, whole.byteLength - 30)],
    ['an end record pointing past the end', brokenDirectory],
  ];

  it.each(cases)('rejects %s with an ordinary error', async (_label, bytes) => {
    const failure = await openZip(copyBuffer(bytes)).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toBeInstanceOf(PackageLimitError);
    expect((failure as Error).message).toMatch(/ZIP archive/);
  });

  it('rejects an entry whose data is cut short when it is read', async () => {
    const bytes = new Uint8Array(buildZip([{ name: 'a.xml', data: 'x'.repeat(1000), method: 0 }]));
    // Make the entry claim more stored bytes than the file holds.
    const view = new DataView(bytes.buffer);
    const central = bytes.byteLength - 22 - (46 + 5);
    view.setUint32(central + 20, 50_000, true);
    view.setUint32(central + 24, 50_000, true);
    const pkg = await openZip(bytes.buffer);
    await expect(pkg.bytes('a.xml')).rejects.toThrow(/cut short/);
  });
});

describe('openZip against ZIP bombs', () => {
  it.each([
    ['an entry listed over the bound for one entry', [{ name: 'word/document.xml', data: '<w/>', listedSize: ZIP_LIMITS.entryBytes + 1 }]],
    ['an entry listed at four gigabytes', [{ name: 'xl/worksheets/sheet1.xml', data: '<x/>', listedSize: 0xfffffff0 }]],
    [
      'entries each under the bound whose sum is over the package bound',
      Array.from({ length: Math.floor(ZIP_LIMITS.totalBytes / ZIP_LIMITS.entryBytes) + 1 }, (_, index) => ({
        name: `ppt/media/image${index}.png`,
        data: 'tiny',
        listedSize: ZIP_LIMITS.entryBytes,
      })),
    ],
  ])('refuses %s before inflating anything', async (_label, entries) => {
    await expect(openZip(buildZip(entries))).rejects.toBeInstanceOf(PackageLimitError);
  });

  it('refuses a package with more entries than the bound', async () => {
    const files: Record<string, Uint8Array> = {};
    for (let index = 0; index <= ZIP_LIMITS.entries; index += 1) files[`p/${index}.xml`] = new Uint8Array();
    await expect(openZip(copyBuffer(zipSync(files, { level: 0 })))).rejects.toThrow(PackageLimitError);
  });

  it('accepts an entry listed exactly at the bound for one entry', async () => {
    const pkg = await openZip(buildZip([{ name: 'a.xml', data: 'abc', listedSize: ZIP_LIMITS.entryBytes }]));
    expect(pkg.entries[0].size).toBe(ZIP_LIMITS.entryBytes);
  });

  it('stops inflating an entry whose listed size lies, long before the stream ends', async () => {
    // A gigabyte of zeros listed as one kilobyte. The stream ends in a broken block, so an inflater
    // that went on to the end would fail with a different error.
    const stream = zeroBombStream(1024 * 1024 * 1024, true);
    const pkg = await openZip(
      buildZip([
        { name: 'word/document.xml', data: stream, raw: true, listedSize: 1024 },
        { name: 'word/styles.xml', data: '<w:styles/>' },
      ]),
    );
    const started = performance.now();
    await expect(pkg.bytes('word/document.xml')).rejects.toBeInstanceOf(PackageLimitError);
    await expect(pkg.text('word/document.xml')).rejects.toThrow(/登记的大小/);
    expect(performance.now() - started).toBeLessThan(10_000);
    // The other entries of the package stay readable.
    expect(await pkg.text('word/styles.xml')).toBe('<w:styles/>');
  });

  it('builds a bomb stream that inflates to what it claims', () => {
    // The fixture itself: without the broken tail it is a valid stream of exactly that many zeros.
    const zeros = 258 * 40 + 17;
    const inflated = inflateSync(zeroBombStream(zeros));
    expect(inflated.byteLength).toBe(zeros);
    expect(inflated.every((value) => value === 0)).toBe(true);
    expect(() => inflateSync(zeroBombStream(zeros, true))).toThrow();
  });

  it('refuses a stored entry longer than its listed size', async () => {
    const pkg = await openZip(buildZip([{ name: 'a.bin', data: '0123456789', method: 0, listedSize: 4 }]));
    await expect(pkg.bytes('a.bin')).rejects.toBeInstanceOf(PackageLimitError);
  });
});

describe('openZip memoisation', () => {
  it('opens one buffer once and shares the package', async () => {
    const bytes = zipSync({ 'content.xml': encode('<office:text/>') });
    const buffer = copyBuffer(bytes);
    const first = openZip(buffer);
    expect(openZip(buffer)).toBe(first);
    expect(await openZip(buffer)).toBe(await first);
    // Equal bytes in another buffer are another package.
    expect(await openZip(copyBuffer(bytes))).not.toBe(await first);
  });

  it('remembers a refusal for the same buffer', async () => {
    const buffer = copyBuffer(encode('not a zip at all, but long enough'));
    const first = openZip(buffer);
    await expect(first).rejects.toThrow();
    expect(openZip(buffer)).toBe(first);
  });
});

describe('openZipWithLimits, the bounds of an archive browser', () => {
  const unbounded = { entries: Number.POSITIVE_INFINITY, totalBytes: Number.POSITIVE_INFINITY, entryBytes: Number.POSITIVE_INFINITY };

  it('lists more entries, and larger listed sizes, than the office bounds allow', async () => {
    const files: Record<string, Uint8Array> = {};
    for (let index = 0; index <= ZIP_LIMITS.entries; index += 1) files[`p/${index}.txt`] = new Uint8Array();
    const many = await openZipWithLimits(copyBuffer(zipSync(files, { level: 0 })), unbounded);
    expect(many.entries).toHaveLength(ZIP_LIMITS.entries + 1);
    const big = await openZipWithLimits(buildZip([{ name: 'a.bin', data: 'x', listedSize: 0xfffffff0 }]), unbounded);
    expect(big.entries[0].size).toBe(0xfffffff0);
  });

  it('still stops inflating an entry whose listed size lies', async () => {
    const pkg = await openZipWithLimits(
      buildZip([{ name: 'bomb.txt', data: zeroBombStream(512 * 1024 * 1024, true), raw: true, listedSize: 2048 }]),
      unbounded,
    );
    await expect(pkg.bytes('bomb.txt')).rejects.toThrow(/登记的大小/);
  });

  it('applies the caller\'s bounds, not the office ones', async () => {
    const bytes = buildZip([{ name: 'a.txt', data: 'hello' }]);
    await expect(openZipWithLimits(bytes, { ...unbounded, entryBytes: 4 })).rejects.toBeInstanceOf(PackageLimitError);
    await expect(openZipWithLimits(bytes, { ...unbounded, entries: 0 })).rejects.toBeInstanceOf(PackageLimitError);
    expect((await openZipWithLimits(bytes, { ...unbounded, entryBytes: 5 })).entries[0].size).toBe(5);
  });

  it('is not shared with openZip of the same buffer', async () => {
    const buffer = buildZip([{ name: 'a.txt', data: 'a' }]);
    expect(await openZipWithLimits(buffer, unbounded)).not.toBe(await openZip(buffer));
  });

  it('tells whether any entry is encrypted', async () => {
    const plain = await openZipWithLimits(buildZip([{ name: 'a.txt', data: 'a' }]), unbounded);
    expect(plain.hasEncryptedEntries).toBe(false);
    const locked = await openZipWithLimits(
      buildZip([
        { name: 'a.txt', data: 'a' },
        { name: 'b.txt', data: 'b', flags: 0x1 },
      ]),
      unbounded,
    );
    expect(locked.hasEncryptedEntries).toBe(true);
    await expect(locked.bytes('b.txt')).rejects.toThrow(/encrypted/);
  });
});
