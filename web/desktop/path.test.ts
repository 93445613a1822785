import { pathBaseName } from './path';

describe('pathBaseName', () => {
  it.each([
    ['/home/me/report.pdf', 'report.pdf'],
    ['C:\\Users\\me\\Desktop\\report.PDF', 'report.PDF'],
    ['C:\\Users\\me/mixed\\notes.txt', 'notes.txt'],
    ['dir/sub\\', ''],
    ['plain.txt', 'plain.txt'],
    ['', ''],
  ])('%s gives "%s"', (path, name) => {
    expect(pathBaseName(path)).toBe(name);
  });
});
