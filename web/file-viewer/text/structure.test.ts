import { summarizeTextStructure } from './structure';

const notebook = (cells: unknown, metadata: unknown = {}) => JSON.stringify({ cells, metadata });

describe('summarizeTextStructure', () => {
  it.each([
    [
      'a notebook with code and markdown cells',
      notebook([{ cell_type: 'code' }, { cell_type: 'markdown' }, { cell_type: 'code' }], {
        kernelspec: { display_name: 'Python 3', name: 'python3' },
      }),
      'ipynb', 'json', 'application/x-ipynb+json',
      [['笔记本', '3 个单元格'], ['类型', 'code 2, markdown 1'], ['内核', 'Python 3']],
    ],
    [
      'a notebook by MIME type, kernel by name then language',
      notebook([{}], { kernelspec: { name: 'ir' } }),
      '', 'json', 'application/x-ipynb+json',
      [['笔记本', '1 个单元格'], ['类型', 'unknown 1'], ['内核', 'ir']],
    ],
    [
      'a notebook with only a language name',
      notebook([], { language_info: { name: 'julia' } }),
      'ipynb', 'json', '',
      [['笔记本', '0 个单元格'], ['类型', '未知'], ['内核', 'julia']],
    ],
    ['a notebook without a cell list falls back to JSON', '{"nbformat":4}', 'ipynb', 'json', '',
      [['结构', '对象'], ['键', '1'], ['预览', 'nbformat']]],
    ['a broken notebook', '{"cells": [', 'ipynb', 'json', '', []],
    [
      'NDJSON with a blank and a broken line',
      '{"a":1}\n\n[1,2]\r\nnot json\n  \n{"b":2}\n"str"\n',
      'jsonl', 'json', '',
      [['NDJSON', '5 lines'], ['可解析', '4'], ['类型', 'object 2, array 1']],
    ],
    ['NDJSON by MIME type', '1\n2', 'log', 'none', 'application/x-ndjson',
      [['NDJSON', '2 lines'], ['可解析', '2'], ['类型', 'object 0, array 0']]],
    ['a JSON array', '[1, 2, 3]', 'json', 'json', '', [['结构', '数组'], ['条目', '3']]],
    [
      'a JSON object previews eight keys',
      JSON.stringify(Object.fromEntries('abcdefghij'.split('').map((k) => [k, 1]))),
      'json', 'json', '',
      [['结构', '对象'], ['键', '10'], ['预览', 'a, b, c, d, e, f, g, h']],
    ],
    ['an empty object', '{}', 'json', 'json', '', [['结构', '对象'], ['键', '0'], ['预览', '无键']]],
    ['a JSON scalar', '42', 'json5', 'json5', '', [['结构', '数字']]],
    ['JSON null', 'null', 'json', 'json', '', [['结构', '空值']]],
    ['JSON with comments is not strict JSON', '{ // c\n }', 'jsonc', 'json', '', []],
    ['plain text', '{"a":1}', 'txt', 'none', 'text/plain', []],
  ])('%s', (_label, text, extension, language, mimeType, expected) => {
    expect(summarizeTextStructure(text, extension, language, mimeType)).toEqual(expected);
  });

  it('parses only the first thousand NDJSON lines but counts them all', () => {
    const text = Array.from({ length: 1500 }, (_, i) => `{"i":${i}}`).join('\n');
    expect(summarizeTextStructure(text, 'ndjson', 'json', '')).toEqual([
      ['NDJSON', '1500 lines'],
      ['可解析', '1000'],
      ['类型', 'object 1000, array 0'],
    ]);
  });
});
