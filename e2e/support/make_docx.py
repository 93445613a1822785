#!/usr/bin/python3
"""Makes the DOCX documents of the viewer's browser tests and benchmark: python3-docx for what it
can write, hand-zipped WordprocessingML for text boxes, embedded HTML and broken packages.

usage: make_docx.py KIND OUT [ARG]
"""
import io
import struct
import sys
import zipfile
import zlib

W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
R_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
HYPERLINK = R_NS + '/hyperlink'
EMU = 12700


def png(width, height, rgb):
    """A small solid PNG, so no picture file is needed."""
    raw = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def add_hyperlink(paragraph, text, target):
    from docx.oxml import OxmlElement
    from docx.oxml.ns import qn
    rel = paragraph.part.relate_to(target, HYPERLINK, is_external=True)
    link = OxmlElement('w:hyperlink')
    link.set(qn('r:id'), rel)
    run = OxmlElement('w:r')
    text_element = OxmlElement('w:t')
    text_element.text = text
    run.append(text_element)
    link.append(run)
    paragraph._p.append(link)


def letter(out):
    import docx
    from docx.shared import Inches
    document = docx.Document()
    document.add_heading('项目进展报告', level=1)
    document.add_paragraph('尊敬的李经理：本周我们完成了预览引擎的文档渲染部分，以下是详细的进展说明。')
    document.add_paragraph('第一，页面排版已经可以显示标题、正文、表格和图片；第二，链接只保留网页和邮件地址。')
    table = document.add_table(rows=3, cols=3)
    table.style = 'Table Grid'
    for r, row in enumerate([('模块', '负责人', '状态'), ('文档', '张三', '完成'), ('表格', '李四', '进行中')]):
        for c, value in enumerate(row):
            table.cell(r, c).text = value
    links = document.add_paragraph('相关链接：')
    add_hyperlink(links, '项目主页', 'https://example.com/project')
    add_hyperlink(links, '发邮件', 'mailto:team@example.com')
    add_hyperlink(links, '危险链接', 'javascript:alert(document.domain)')
    add_hyperlink(links, '本地文件', 'file:///etc/passwd')
    stream = io.BytesIO(png(120, 60, (37, 99, 235)))
    document.add_picture(stream, width=Inches(1.5))
    document.add_paragraph('此致敬礼。')
    document.save(out)


def long_document(out, pages):
    import docx
    from docx.enum.text import WD_BREAK
    document = docx.Document()
    for page in range(int(pages)):
        document.add_heading(f'第 {page + 1} 章', level=2)
        for line in range(14):
            document.add_paragraph(f'第 {page + 1} 页第 {line + 1} 段：这是用来测量大文档渲染时间的正文，内容重复但长度接近真实的报告。')
        document.paragraphs[-1].add_run().add_break(WD_BREAK.PAGE)
    document.save(out)


def rewrite(out, source, replace):
    """Copies a package, letting `replace` change entries (name, data) -> data or None to drop."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = replace(info.filename, src.read(info.filename))
            if data is not None:
                dst.writestr(info.filename, data)


def altchunk(out):
    """An HTML part embedded with altChunk: its script must never run."""
    base = io.BytesIO()
    import docx
    document = docx.Document()
    document.add_paragraph('下面是一段嵌入的 HTML 内容，预览时只能显示为文字。')
    document.add_paragraph('ALTCHUNK_HERE')
    document.add_paragraph('嵌入内容之后的正文段落。')
    document.save(base)
    html = ('<html><body><h1>嵌入的标题</h1><p>嵌入的段落文字</p>'
            '<script>window.parent.__altchunkRan = true; parent.document.title = "hacked";</script>'
            '<img src="x" onerror="window.parent.__altchunkRan = true"></body></html>')

    def replace(name, data):
        if name == 'word/document.xml':
            marker = b'<w:p><w:r><w:t>ALTCHUNK_HERE</w:t></w:r></w:p>'
            return data.replace(marker, b'<w:altChunk r:id="rIdHtml1"/>')
        if name == 'word/_rels/document.xml.rels':
            rel = (b'<Relationship Id="rIdHtml1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   b'relationships/aFChunk" Target="chunk1.html"/></Relationships>')
            return data.replace(b'</Relationships>', rel)
        if name == '[Content_Types].xml':
            return data.replace(b'</Types>', b'<Default Extension="html" ContentType="text/html"/></Types>')
        return data

    rewrite(out, base, replace)
    with zipfile.ZipFile(out, 'a', zipfile.ZIP_DEFLATED) as dst:
        dst.writestr('word/chunk1.html', html)


NAMESPACES = (f'xmlns:w="{W_NS}" xmlns:r="{R_NS}" '
              'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
              'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
              'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
              'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
              'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
              'mc:Ignorable="w14"')


def escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def paragraph(text, bold=False, size=None, colour=None):
    props = ''.join(filter(None, ['<w:b/>' if bold else '', f'<w:color w:val="{colour}"/>' if colour else '',
                                  f'<w:sz w:val="{size}"/>' if size else '']))
    return f'<w:p><w:r><w:rPr>{props}</w:rPr><w:t xml:space="preserve">{escape(text)}</w:t></w:r></w:p>'


def anchor(x, y, width, height, relative_v='page', fill=None, paragraphs=None, ident=[0]):
    ident[0] += 1
    fill_xml = f'<a:solidFill><a:srgbClr val="{fill}"/></a:solidFill>' if fill else '<a:noFill/>'
    body = ''
    if paragraphs:
        colour = 'FFFFFF' if x < 150 else '222222'
        content = ''.join(paragraph(p, bold=i == 0, colour=colour) for i, p in enumerate(paragraphs))
        body = f'<wps:txbx><w:txbxContent>{content}</w:txbxContent></wps:txbx>'
    return (
        '<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>'
        f'<wp:anchor distT="0" distB="0" distL="0" distR="0" simplePos="0" relativeHeight="{ident[0]}" behindDoc="{1 if fill and not paragraphs else 0}" locked="0" layoutInCell="1" allowOverlap="1">'
        '<wp:simplePos x="0" y="0"/>'
        f'<wp:positionH relativeFrom="page"><wp:posOffset>{int(x * EMU)}</wp:posOffset></wp:positionH>'
        f'<wp:positionV relativeFrom="{relative_v}"><wp:posOffset>{int(y * EMU)}</wp:posOffset></wp:positionV>'
        f'<wp:extent cx="{int(width * EMU)}" cy="{int(height * EMU)}"/><wp:effectExtent l="0" t="0" r="0" b="0"/>'
        f'<wp:wrapNone/><wp:docPr id="{ident[0]}" name="Shape {ident[0]}"/><wp:cNvGraphicFramePr/>'
        '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
        f'<wps:wsp><wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{int(width * EMU)}" cy="{int(height * EMU)}"/></a:xfrm>'
        f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>{fill_xml}<a:ln><a:noFill/></a:ln></wps:spPr>{body}'
        '<wps:bodyPr rot="0" vert="horz" wrap="square" lIns="91440" tIns="45720" rIns="91440" bIns="45720" anchor="t"/>'
        '</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback/></mc:AlternateContent></w:r></w:p>'
    )


def package(out, body_xml, extra=None):
    document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {NAMESPACES}><w:body>{body_xml}'
                '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="720" w:right="720" w:bottom="720" '
                'w:left="720" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr></w:body></w:document>')
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml',
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr('_rels/.rels',
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr('word/document.xml', document)
        for name, data in (extra or {}).items():
            z.writestr(name, data)


def resume(out, pages='1'):
    """A résumé template of text boxes on a dark band, the shape the text-box pages rebuild."""
    parts = [
        anchor(-10, -10, 200, 860, fill='1F1C34'),
        anchor(-5, 40, 170, 40, paragraphs=['张三']),
        anchor(-5, 100, 170, 120, paragraphs=['基本信息', '电话：138-0000-0000', '邮箱：zhangsan@example.com', '城市：上海']),
        anchor(230, 40, 330, 30, paragraphs=['求职意向：前端工程师']),
        anchor(230, 90, 330, 30, paragraphs=['教育背景']),
        anchor(230, 10, 330, 60, 'paragraph', paragraphs=['2015.09-2019.06 某某大学 计算机科学与技术 本科', '主修课程：数据结构、操作系统、计算机网络']),
        anchor(230, 20, 330, 20, 'paragraph', paragraphs=['工作经历']),
        anchor(230, 30, 330, 80, 'paragraph', paragraphs=['2019.07-2023.06 某科技公司 前端工程师', '负责企业级应用的页面开发与性能优化', '主导组件库建设，服务十余个业务团队']),
        anchor(-5, 10, 170, 90, 'paragraph', paragraphs=['专业技能', 'TypeScript', 'React', '性能优化']),
    ]
    if pages == '2':
        parts += [
            anchor(-10, -10, 200, 860, fill='1F1C34'),
            anchor(230, 40, 330, 30, 'paragraph', paragraphs=['项目经验']),
            anchor(230, 60, 330, 60, 'paragraph', paragraphs=['2022 在线文档预览', '设计并实现多格式文件预览引擎']),
            anchor(-5, 50, 170, 20, 'paragraph', paragraphs=['自我评价']),
            anchor(-5, 70, 170, 60, 'paragraph', paragraphs=['认真负责，乐于沟通，喜欢把复杂的问题讲清楚。']),
        ]
    package(out, ''.join(parts) + paragraph(''))


def huge(out, count):
    """COUNT paragraphs, streamed into the part so the generator stays small."""
    count = int(count)
    head = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {NAMESPACES}><w:body>'.encode()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        package_parts = io.BytesIO()
        package(package_parts, '')
        with zipfile.ZipFile(package_parts) as base:
            for name in base.namelist():
                if name != 'word/document.xml':
                    z.writestr(name, base.read(name))
        with z.open('word/document.xml', 'w', force_zip64=True) as part:
            part.write(head)
            batch = []
            for i in range(count):
                batch.append(f'<w:p><w:r><w:t>第 {i + 1} 段</w:t></w:r></w:p>')
                if len(batch) == 10000:
                    part.write(''.join(batch).encode())
                    batch = []
            part.write(''.join(batch).encode())
            part.write(b'<w:sectPr/></w:body></w:document>')


def lying_size(out, source):
    """The same package with its document part listed far smaller than it inflates: a bomb's trick."""
    data = bytearray(open(source, 'rb').read())
    name = b'word/document.xml'
    at = 0
    while True:
        at = data.find(b'PK\x01\x02', at)
        if at < 0:
            raise SystemExit('no central record for the document part')
        name_length = struct.unpack_from('<H', data, at + 28)[0]
        if data[at + 46:at + 46 + name_length] == name:
            struct.pack_into('<I', data, at + 24, 64)
            break
        at += 4
    open(out, 'wb').write(bytes(data))


def bomb(out):
    """An honest entry listed at 300 MB of zeros: over the bound before anything is inflated."""
    package_parts = io.BytesIO()
    package(package_parts, paragraph('炸弹'))
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        with zipfile.ZipFile(package_parts) as base:
            for name in base.namelist():
                z.writestr(name, base.read(name))
        with z.open('word/media/zeros.bin', 'w', force_zip64=True) as part:
            block = bytes(1024 * 1024)
            for _ in range(300):
                part.write(block)


def broken_settings(out, source):
    """The same document with a settings part that is not XML: the page layout reads that part and
    gives up, the HTML conversion never reads it."""
    rewrite(out, source, lambda name, data: b'<w:settings><unclosed>' if name == 'word/settings.xml' else data)


def crafted_styles(out, source):
    """A style id and a font name that would close their CSS rule and hide the whole page."""
    evil_style = ('<w:style w:type="paragraph" w:styleId="x{}body{display:none}.y"><w:name w:val="Evil"/>'
                  '<w:rPr><w:color w:val="FF0000"/></w:rPr></w:style>')
    evil_font = '<w:font w:name="x}body{visibility:hidden}.z{"><w:charset w:val="00"/></w:font>'

    def replace(name, data):
        if name == 'word/styles.xml':
            return data.replace(b'</w:styles>', evil_style.encode() + b'</w:styles>')
        if name == 'word/fontTable.xml':
            return data.replace(b'</w:fonts>', evil_font.encode() + b'</w:fonts>')
        return data

    rewrite(out, source, replace)


def truncated(out, source):
    data = open(source, 'rb').read()
    open(out, 'wb').write(data[: len(data) // 2])


def encrypted(out):
    """What a password-protected DOCX is: an OLE compound file holding EncryptionInfo and
    EncryptedPackage streams instead of a ZIP package."""
    sector = 512
    header = bytearray(sector)
    header[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
    struct.pack_into('<HHHHH', header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into('<I', header, 44, 1)      # one FAT sector
    struct.pack_into('<I', header, 48, 1)      # the directory starts at sector 1
    struct.pack_into('<I', header, 56, 4096)   # mini stream cutoff
    struct.pack_into('<I', header, 60, 0xFFFFFFFE)
    struct.pack_into('<I', header, 68, 0xFFFFFFFE)
    struct.pack_into('<I', header, 76, 0)      # FAT at sector 0
    for i in range(1, 109):
        struct.pack_into('<I', header, 76 + 4 * i, 0xFFFFFFFF)
    fat = bytearray(b'\xff' * sector)
    struct.pack_into('<III', fat, 0, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE)
    directory = bytearray(sector)
    for index, name in enumerate(['Root Entry', 'EncryptionInfo', 'EncryptedPackage']):
        entry = bytearray(128)
        encoded = name.encode('utf-16-le') + b'\x00\x00'
        entry[0:len(encoded)] = encoded
        struct.pack_into('<H', entry, 64, len(encoded))
        entry[66] = 5 if index == 0 else 2
        struct.pack_into('<III', entry, 68, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF if index else 1)
        directory[index * 128:(index + 1) * 128] = entry
    open(out, 'wb').write(bytes(header + fat + directory + bytes(sector)))


def frames_fodt(out, count='4'):
    """A flat ODF text with text frames beside its body, for LibreOffice to save as DOCX."""
    frames = ''.join(
        f'<draw:frame draw:name="框{i}" text:anchor-type="paragraph" svg:x="{1 + (i % 2) * 8}cm" svg:y="{0.5 + (i // 2) * 2.5}cm" '
        f'svg:width="6cm" svg:height="2cm"><draw:text-box><text:p>文本框{i + 1}：第{i + 1}项季度指标</text:p></draw:text-box></draw:frame>'
        for i in range(int(count)))
    document = (
        '<?xml version="1.0" encoding="UTF-8"?><office:document '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
        'office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>'
        '<text:h text:outline-level="1">季度总结</text:h><text:p>这份文档由 LibreOffice 生成，正文之外还有几个文本框。</text:p>'
        f'<text:p>{frames}</text:p><text:p>文本框之后的正文。</text:p></office:text></office:body></office:document>')
    open(out, 'w', encoding='utf-8').write(document)


KINDS = {
    'frames-fodt': frames_fodt,
    'letter': letter, 'long': long_document, 'altchunk': altchunk, 'resume': resume, 'huge': huge,
    'lying-size': lying_size, 'crafted-styles': crafted_styles, 'broken-settings': broken_settings, 'bomb': bomb, 'truncated': truncated, 'encrypted': encrypted,
}

if __name__ == '__main__':
    KINDS[sys.argv[1]](*sys.argv[2:])
