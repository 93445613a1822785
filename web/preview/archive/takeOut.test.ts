import { beforeEach, describe, expect, it, vi } from 'vitest';

const saved = vi.hoisted(() => [] as Array<{ blob: Blob; name: string; type?: string }>);
const infos = vi.hoisted(() => [] as string[]);
vi.mock('../../desktop/save/save', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../desktop/save/save')>()),
  saveBlob: async (blob: Blob, name: string, type?: string) => {
    saved.push({ blob, name, type });
    return true;
  },
}));
vi.mock('../../core/notices/toast', () => ({ toast: { info: (text: string) => infos.push(text), error: vi.fn(), success: vi.fn() } }));

import { ARCHIVE_ENTRY_PREVIEW_LIMIT, ARCHIVE_ENTRY_READ_LIMIT } from './entries';
import { takeOutEntry } from './takeOut';

const MIB = 1024 * 1024;

beforeEach(() => {
  saved.length = 0;
  infos.length = 0;
});

/** A reader that hands out `bytes` zero bytes, counting its calls. */
function reader(bytes: number) {
  const read = vi.fn(async () => new Blob([new Uint8Array(bytes)]));
  return read;
}

describe('takeOutEntry opening by the 60 MiB rule', () => {
  it.each([
    ['exactly 60 MiB opens', ARCHIVE_ENTRY_PREVIEW_LIMIT, ARCHIVE_ENTRY_PREVIEW_LIMIT, true, false],
    ['one byte more is refused before it is read', ARCHIVE_ENTRY_PREVIEW_LIMIT + 1, ARCHIVE_ENTRY_PREVIEW_LIMIT + 1, false, false],
    ['a listed size that understates is refused after reading', 10, ARCHIVE_ENTRY_PREVIEW_LIMIT + 1, false, true],
    ['an unknown size is read, then checked', 0, 5, true, true],
    ['a listed bomb is never read', 40 * 1024 * MIB, 0, false, false],
  ])('%s', async (_label, listed, actual, opens, reads) => {
    const read = reader(actual);
    const opened: File[] = [];
    await takeOutEntry({ name: 'dir/sub/a.b.c.TXT', size: listed }, 'open', read, (file) => opened.push(file));
    expect(opened.length === 1).toBe(opens);
    expect(read).toHaveBeenCalledTimes(opens || reads ? 1 : 0);
    if (!opens) expect(infos).toEqual([expect.stringMatching(/^文件较大（\d+ MB），请先下载压缩包后查看$/)]);
    else {
      expect(opened[0].name).toBe('a.b.c.TXT');
      expect(opened[0].type).toBe('text/plain');
      expect(opened[0].size).toBe(actual);
      expect(infos).toEqual([]);
    }
  });
});

describe('takeOutEntry saving', () => {
  it.each([
    ['../../etc/cron.d/evil', 'evil'],
    ['/etc/passwd', 'passwd'],
    ['C:\\Windows\\win.ini', 'win.ini'],
    ['nul\u0000dir/bell\u0007name\u001f.txt', 'bellname.txt'],
    ['docs/Report.pdf', 'Report.pdf'],
  ])('%s is offered to the save dialog as %s', async (path, name) => {
    await takeOutEntry({ name: path, size: 3 }, 'save', reader(3), () => undefined);
    expect(saved.map((entry) => entry.name)).toEqual([name]);
    expect(saved[0].blob.size).toBe(3);
  });

  it('saves an entry over the preview limit', async () => {
    await takeOutEntry({ name: 'big.mp4', size: ARCHIVE_ENTRY_PREVIEW_LIMIT + 1 }, 'save', reader(ARCHIVE_ENTRY_PREVIEW_LIMIT + 1), () => undefined);
    expect(saved).toHaveLength(1);
    expect(saved[0].type).toBe('video/mp4');
  });

  it('refuses to read an entry listed above what may be read at all', async () => {
    const read = reader(1);
    await expect(takeOutEntry({ name: 'bomb.bin', size: ARCHIVE_ENTRY_READ_LIMIT + 1 }, 'save', read, () => undefined)).rejects.toThrow(/上限/);
    expect(read).not.toHaveBeenCalled();
    expect(saved).toEqual([]);
  });
});
