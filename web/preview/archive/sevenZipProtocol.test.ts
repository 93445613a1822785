import { describe, expect, it } from 'vitest';
import { parseTechnicalListing, sevenZipErrorText } from './sevenZipProtocol';

// As 7-Zip prints `l -slt -ba` for a 7z archive (folders carry a "D" attribute) ...
const sevenZipListing = `Path = docs
Size = 0
Packed Size = 0
Attributes = D drwxr-xr-x
Encrypted = -

Path = a.txt
Size = 6
Packed Size = 32
Attributes = A -rw-r--r--
CRC = 363A3020
Encrypted = +
Method = LZMA2:12 7zAES:19

Path = docs/Report = final.pdf
Size = 7
Packed Size = 
Attributes = A -rw-r--r--
Encrypted = +

Path = empty.txt
Size = 
Encrypted = -
`;

// ... and for a RAR archive (a "Folder" field).
const rarListing = `Path = sub\r
Folder = +\r
Size = 0\r
\r
Path = sub/中文.txt\r
Folder = -\r
Size = 12\r
Encrypted = -\r
`;

describe('parseTechnicalListing', () => {
  it('lists files with sizes and encryption, leaving folders out', () => {
    expect(parseTechnicalListing(sevenZipListing)).toEqual([
      { name: 'a.txt', size: 6, encrypted: true },
      { name: 'docs/Report = final.pdf', size: 7, encrypted: true },
      { name: 'empty.txt', size: 0, encrypted: false },
    ]);
    expect(parseTechnicalListing(rarListing)).toEqual([{ name: 'sub/中文.txt', size: 12, encrypted: false }]);
  });

  it('gives nothing for no output', () => {
    expect(parseTechnicalListing('')).toEqual([]);
    expect(parseTechnicalListing('\n\n')).toEqual([]);
  });
});

describe('sevenZipErrorText', () => {
  it.each([
    [['', 'ERROR: /in/archive : Cannot open encrypted archive. Wrong password?', '', ''], 'Cannot open encrypted archive. Wrong password?'],
    [['ERROR: Data Error in encrypted file. Wrong password? : a.txt'], 'Data Error in encrypted file. Wrong password? : a.txt'],
    [['ERROR: /in/archive', 'Can not open the file as archive'], 'Can not open the file as archive'],
    [[], ''],
  ])('%j → %s', (lines, text) => {
    expect(sevenZipErrorText(lines, '/in/archive')).toBe(text);
  });
});
