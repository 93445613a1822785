// Word and PowerPoint text from small packages built here, stored and deflated.
import { describe, expect, it } from 'vitest';
import { decodeXmlEntities, extractDocumentText } from './documentText';

async function deflate(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Response(data as BodyInit).body!.pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** A zip package of the given files; CRCs are left 0, which the reader does not check. */
async function zip(files: Record<string, string>, compress: boolean): Promise<Uint8Array> {
  const enc = new TextEncoder();
  const locals: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const [name, text] of Object.entries(files)) {
    const nameBytes = enc.encode(name);
    const raw = enc.encode(text);
    const data = compress ? await deflate(raw) : raw;
    const local = new Uint8Array(30 + nameBytes.length + data.length);
    const lv = new DataView(local.buffer);
    lv.setUint32(0, 0x04034b50, true);
    lv.setUint16(8, compress ? 8 : 0, true);
    lv.setUint32(18, data.length, true);
    lv.setUint32(22, raw.length, true);
    lv.setUint16(26, nameBytes.length, true);
    local.set(nameBytes, 30);
    local.set(data, 30 + nameBytes.length);
    const entry = new Uint8Array(46 + nameBytes.length);
    const cv = new DataView(entry.buffer);
    cv.setUint32(0, 0x02014b50, true);
    cv.setUint16(10, compress ? 8 : 0, true);
    cv.setUint32(20, data.length, true);
    cv.setUint32(24, raw.length, true);
    cv.setUint16(28, nameBytes.length, true);
    cv.setUint32(42, offset, true);
    entry.set(nameBytes, 46);
    locals.push(local);
    central.push(entry);
    offset += local.length;
  }
  const centralSize = central.reduce((n, c) => n + c.length, 0);
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, central.length, true);
  ev.setUint16(10, central.length, true);
  ev.setUint32(12, centralSize, true);
  ev.setUint32(16, offset, true);
  const out = new Uint8Array(offset + centralSize + 22);
  let at = 0;
  for (const part of [...locals, ...central, end]) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

const DOCX_XML =
  '<w:document><w:body>' +
  '<w:p><w:r><w:t>第一段</w:t><w:tab/><w:t>A&amp;B &lt;x&gt; &#20013;</w:t></w:r></w:p>' +
  '<w:p></w:p><w:p></w:p><w:p></w:p>' +
  '<w:tbl><w:tr><w:tc><w:p><w:t>格1</w:t></w:p></w:tc><w:tc><w:t>格2</w:t></w:tc></w:tr></w:tbl>' +
  '<w:p><w:t>行</w:t><w:br/><w:t>尾</w:t><w:br w:type="page"/><w:t>新页</w:t><w:br w:type="textWrapping" w:clear="all" /><w:t>末</w:t></w:p>' +
  '</w:body></w:document>';

describe('document text', () => {
  it.each([true, false])('reads a Word document (deflated: %s)', async (compress) => {
    const bytes = await zip({ '[Content_Types].xml': '<Types/>', 'word/document.xml': DOCX_XML }, compress);
    expect(await extractDocumentText(bytes, '.docx')).toBe('第一段\tA&B <x> 中\n\n格1\n\t格2\t\n行\n尾\n新页\n末');
  });

  it('fails on a Word package without its document', async () => {
    const bytes = await zip({ 'word/other.xml': '<x/>' }, false);
    await expect(extractDocumentText(bytes, '.docx')).rejects.toThrow('docx 结构不完整，找不到 word/document.xml');
  });

  it('reads slides in their number order, leaving out empty ones', async () => {
    const slide = (t: string[]) => `<p:sld>${t.map((x) => `<a:r><a:t>${x}</a:t></a:r>`).join('')}</p:sld>`;
    const bytes = await zip(
      {
        'ppt/slides/slide10.xml': slide(['十']),
        'ppt/slides/slide2.xml': slide(['二', 'a &quot;b&quot;']),
        'ppt/slides/slide3.xml': slide([' ']),
        'ppt/slides/_rels/slide2.xml.rels': '<r/>',
      },
      true,
    );
    expect(await extractDocumentText(bytes, '.pptx')).toBe('## 第 2 页\n二 a "b"\n\n## 第 10 页\n十');
  });

  it('leaves other formats to the caller', async () => {
    expect(await extractDocumentText(new Uint8Array(4), '.pdf')).toBeNull();
    expect(await extractDocumentText(new Uint8Array(4), '.xlsx')).toBeNull();
  });

  it('decodes "&amp;" last', () => {
    expect(decodeXmlEntities('&amp;lt; &#65;&apos;')).toBe("&lt; A'");
  });
});
