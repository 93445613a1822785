// Small real files the demo's works and replies carry, so that each preview shows what it is for:
// a picture, a few seconds of video, a Chinese report as PDF and a Word document are kept in
// samples/ (samples/README.md says how they were made); the archive and the sound are made here.
import { readFileSync } from 'node:fs';
import { strToU8, zipSync } from 'fflate';

// Read or made once per process and shared, never changed: every reset of the stand-in seeds them
// again (the archive and the sound took a fifth of a reset's CPU when made each time).
const cache = new Map<string, Buffer>();

function cached(key: string, make: () => Buffer): Buffer {
  let data = cache.get(key);
  if (!data) {
    data = make();
    cache.set(key, data);
  }
  return data;
}

const sample = (name: string) => cached(name, () => readFileSync(new URL(`../samples/${name}`, import.meta.url)));

/** A 640 × 400 PNG picture with a Chinese caption. */
export const demoPicture = () => sample('picture.png');
/** Four seconds of H.264 video with AAC sound, 320 × 180. */
export const demoVideo = () => sample('video.mp4');
/** A one-page Chinese quarterly report with its fonts embedded. */
export const demoPdf = () => sample('report.pdf');
/** A Chinese meeting record as a Word document. */
export const demoWordDocument = () => sample('minutes.docx');

// A fixed time, so the archive's bytes are the same on every start.
const ARCHIVE_TIME = new Date(2026, 2, 12, 14, 0);

/** A ZIP of a text, a CSV table, a Word document and a folder with a note, named in Chinese (UTF-8). */
export const demoArchive = () => cached('archive', makeArchive);

function makeArchive(): Buffer {
  const text = (s: string) => [strToU8(s), { mtime: ARCHIVE_TIME }] as const;
  return Buffer.from(
    zipSync({
      '说明.txt': [...text('这是演示用的数据压缩包，内含：\n\n- 销售数据.csv：第一季度的关键指标\n- 会议纪要.docx：产品周会的纪要\n- 图表/说明.md：图表的说明\n')],
      '销售数据.csv': [...text('月份,活跃用户,对话次数,满意度\n2026-01,1240,8300,86%\n2026-02,1860,12900,89%\n2026-03,2510,17450,92%\n')],
      '会议纪要.docx': [new Uint8Array(demoWordDocument()), { mtime: ARCHIVE_TIME, level: 0 }],
      '图表': { '说明.md': [...text('# 图表说明\n\n折线图展示了第一季度活跃用户的增长趋势。\n')] },
    }),
  );
}

const RATE = 16_000;
// C5 E5 G5 C6: a short rising arpeggio, each note faded in and out so that it does not click.
const NOTES = [523.25, 659.25, 783.99, 1046.5];

/** A repeating four-note tune of 3.2 seconds as 16 kHz 16-bit mono WAV. */
export const melodyWav = () => cached('melody', () => makeMelodyWav(3.2));

function makeMelodyWav(seconds: number): Buffer {
  const samples = Math.round(RATE * seconds);
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(RATE, 24);
  out.writeUInt32LE(RATE * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(samples * 2, 40);
  const noteLength = Math.round(RATE * 0.4);
  for (let i = 0; i < samples; i++) {
    const inNote = i % noteLength;
    const freq = NOTES[Math.floor(i / noteLength) % NOTES.length]!;
    const envelope = Math.min(1, inNote / 400, (noteLength - inNote) / 1600);
    out.writeInt16LE(Math.round(Math.sin((2 * Math.PI * freq * i) / RATE) * envelope * 9000), 44 + i * 2);
  }
  return out;
}
