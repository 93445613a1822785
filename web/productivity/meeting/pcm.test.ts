import { describe, expect, it } from 'vitest';
import { blobBytes } from '../test/meetingTestKit';
import { concatPcm, encodeWav, pcmFrame, replayFrames, resampleLinear, toInt16, wavHeader } from './pcm';

const ramp = (n: number) => Float32Array.from({ length: n }, (_, i) => i / n);

describe('resampleLinear', () => {
  it.each([
    ['16 kHz stays as it is', 16_000, 4096, 4096],
    ['48 kHz block', 48_000, 4096, 1365],
    ['44.1 kHz block', 44_100, 4096, 1486],
    ['48 kHz, too short for one sample', 48_000, 2, 0],
    ['no rate', 0, 10, 10],
  ])('%s', (_, rate, length, expected) => {
    expect(resampleLinear(ramp(length), rate, 16_000)).toHaveLength(expected);
  });

  it('interpolates between neighbours and holds the last sample past the end', () => {
    const input = Float32Array.from([0, 1, 0, -1]);
    // ratio 4/3: positions 0, 1.333, 2.667
    const out = resampleLinear(input, 20_000, 15_000);
    expect([...out].map((v) => Number(v.toFixed(4)))).toEqual([0, 0.6667, -0.6667]);
    expect([...resampleLinear(Float32Array.from([0.5, 0.25]), 16_000, 32_000)]).toEqual([0.5, 0.375, 0.25, 0.25]);
  });

  it('takes every third sample of a 48 kHz block', () => {
    const input = Float32Array.from({ length: 4096 }, (_, i) => (i % 3 === 0 ? 0.5 : -0.5));
    const out = resampleLinear(input, 48_000, 16_000);
    expect(out.every((v) => v === 0.5)).toBe(true);
  });
});

describe('toInt16', () => {
  it.each([
    [-1, -32768],
    [1, 32767],
    [0.99999, 32766],
    [-0.5, -16384],
    [0.5, 16383],
    [2, 32767],
    [-3, -32768],
    [0, 0],
    [-0.00001, 0],
  ])('%f → %i', (input, expected) => {
    expect(toInt16(Float32Array.from([input]))[0]).toBe(expected);
  });
});

describe('frames and the WAV', () => {
  const blocks = [Int16Array.from([1, -2, 3]), Int16Array.from([32767, -32768])];

  it('writes a frame as the PCM mark and little-endian samples of all the blocks', () => {
    const bytes = new Uint8Array(pcmFrame(blocks));
    expect([...bytes]).toEqual([0x50, 0x43, 0x4d, 0x00, 1, 0, 0xfe, 0xff, 3, 0, 0xff, 0x7f, 0x00, 0x80]);
  });

  it('replays 70 s as frames of 30, 30 and 10 s cut across blocks, and an empty recording as nothing', () => {
    const second = 16_000;
    const recording = Array.from({ length: 70 }, (_, s) => new Int16Array(second).fill(s));
    const frames = [...replayFrames(recording)];
    expect(frames.map((f) => (f.byteLength - 4) / 2 / second)).toEqual([30, 30, 10]);
    const last = new DataView(frames[2]!);
    expect([last.getInt16(4, true), last.getInt16(last.byteLength - 2, true)]).toEqual([60, 69]);
    expect([...replayFrames([])]).toEqual([]);
    // A small limit cuts inside blocks and keeps the order.
    const small = [...replayFrames(blocks, 4)].map((f) => [...new Int16Array(f.slice(4))]);
    expect(small).toEqual([[1, -2], [3, 32767], [-32768]]);
  });

  it.each([
    [0, 16_000],
    [3, 16_000],
    [1_000_000, 16_000],
  ])('writes the header of %i samples at %i Hz', (count, rate) => {
    const view = new DataView(wavHeader(count, rate));
    const text = (at: number) => String.fromCharCode(...new Uint8Array(view.buffer, at, 4));
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect([
      view.getUint32(4, true),
      view.getUint32(16, true),
      view.getUint16(20, true),
      view.getUint16(22, true),
      view.getUint32(24, true),
      view.getUint32(28, true),
      view.getUint16(32, true),
      view.getUint16(34, true),
      view.getUint32(40, true),
    ]).toEqual([36 + 2 * count, 16, 1, 1, rate, rate * 2, 2, 16, 2 * count]);
  });

  it('makes the WAV of the header and the blocks, byte for byte, across pieces', async () => {
    const many = Array.from({ length: 600 }, (_, i) => Int16Array.from([i, -i]));
    const bytesOfMany = await blobBytes(encodeWav(many));
    const samples = new Int16Array(bytesOfMany.buffer.slice(44));
    expect(samples.length).toBe(1200);
    expect([samples[0], samples[1], samples[1198], samples[1199]]).toEqual([0, 0, 599, -599]);
    expect(new DataView(bytesOfMany.buffer).getUint32(40, true)).toBe(2400);

    const given = [...blocks];
    const wav = encodeWav(given);
    expect(wav.type).toBe('audio/wav');
    expect(given.every((b) => b.length === 0)).toBe(true); // handed over, not held twice
    const bytes = await blobBytes(wav);
    expect(bytes.length).toBe(44 + 10);
    expect(new DataView(bytes.buffer).getUint32(40, true)).toBe(10);
    expect([...new Int16Array(bytes.buffer.slice(44))]).toEqual([1, -2, 3, 32767, -32768]);
  });

  it('joins blocks into one array of the given length', () => {
    expect([...concatPcm(blocks, 5)]).toEqual([1, -2, 3, 32767, -32768]);
    expect([...concatPcm(blocks, 4)]).toEqual([1, -2, 3, 32767]);
    expect(concatPcm([], 0)).toHaveLength(0);
  });
});
