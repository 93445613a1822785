import { describe, expect, it } from 'vitest';
import {
  audioBarHeight,
  audioBarSeconds,
  escapeStep,
  formatMediaTime,
  progressPercent,
  seekTarget,
  showsMuted,
  toggleMute,
  volumeFromSlider,
} from './mediaRules';

describe('media time', () => {
  it('writes unpadded minutes that never wrap at an hour, and two-digit seconds', () => {
    const cases: [number, string][] = [
      [0, '0:00'],
      [-3, '0:00'],
      [Number.NaN, '0:00'],
      [Number.POSITIVE_INFINITY, '0:00'],
      [0.4, '0:00'],
      [5, '0:05'],
      [59.99, '0:59'],
      [60, '1:00'],
      [605, '10:05'],
      [3600, '60:00'],
      [4503, '75:03'],
    ];
    for (const [seconds, text] of cases) expect(formatMediaTime(seconds), String(seconds)).toBe(text);
  });

  it('progress is 0 without a duration and stays within 0-100', () => {
    const cases: [number, number, number][] = [
      [5, 0, 0],
      [5, Number.NaN, 0],
      [5, Number.POSITIVE_INFINITY, 0],
      [5, 20, 25],
      [20, 20, 100],
      [25, 20, 100],
    ];
    for (const [current, duration, percent] of cases) expect(progressPercent(current, duration), `${current}/${duration}`).toBe(percent);
  });

  it('a click on the seek bar asks for its share of the duration, nothing without one', () => {
    expect(seekTarget(150, 100, 200, 60)).toBe(15);
    expect(seekTarget(100, 100, 200, 60)).toBe(0);
    expect(seekTarget(400, 100, 200, 60)).toBe(60); // past the end stays at the end
    expect(seekTarget(50, 100, 200, 60)).toBe(0);
    expect(seekTarget(150, 100, 200, 0)).toBeNull();
    expect(seekTarget(150, 100, 200, Number.NaN)).toBeNull();
    expect(seekTarget(150, 100, 0, 60)).toBeNull();
  });
});

describe('volume and mute', () => {
  it('the slider sets the volume and mutes exactly at 0', () => {
    expect(volumeFromSlider(0.35)).toEqual({ volume: 0.35, muted: false });
    expect(volumeFromSlider(0)).toEqual({ volume: 0, muted: true });
    expect(volumeFromSlider(1)).toEqual({ volume: 1, muted: false });
  });

  it('the mute button flips muted, and unmuting at 0 brings the volume back to 1', () => {
    const cases: [{ volume: number; muted: boolean }, { volume: number; muted: boolean }][] = [
      [{ volume: 0.6, muted: false }, { volume: 0.6, muted: true }],
      [{ volume: 0.6, muted: true }, { volume: 0.6, muted: false }],
      [{ volume: 0, muted: true }, { volume: 1, muted: false }],
      [{ volume: 0, muted: false }, { volume: 0, muted: true }],
    ];
    for (const [before, after] of cases) expect(toggleMute(before), JSON.stringify(before)).toEqual(after);
  });

  it('the speaker shows muted while muted or at volume 0', () => {
    expect(showsMuted({ volume: 0.5, muted: false })).toBe(false);
    expect(showsMuted({ volume: 0.5, muted: true })).toBe(true);
    expect(showsMuted({ volume: 0, muted: false })).toBe(true);
  });
});

describe('Escape', () => {
  it('leaves in-page full screen first, then full screen, then closes', () => {
    expect(escapeStep(true, false)).toBe('leave-in-page');
    expect(escapeStep(true, true)).toBe('leave-in-page');
    expect(escapeStep(false, true)).toBe('leave-fullscreen');
    expect(escapeStep(false, false)).toBe('close');
  });
});

describe('audio bars', () => {
  it('swing between 10 % and 40 % by the playback time, each bar a step apart', () => {
    expect(audioBarHeight(0, 0)).toBe(10);
    expect(audioBarHeight(0, 300 * (Math.PI / 2))).toBeCloseTo(40);
    expect(audioBarHeight(1, 0)).toBeCloseTo(10 + 30 * Math.sin(1));
    for (let i = 0; i < 40; i++) {
      const h = audioBarHeight(i, 1234 + i * 77);
      expect(h).toBeGreaterThanOrEqual(10);
      expect(h).toBeLessThanOrEqual(40);
    }
  });

  it('animate over 0.4 s plus 0.1 s per bar, repeating every six bars', () => {
    expect([0, 1, 5, 6, 11, 39].map(audioBarSeconds)).toEqual([0.4, 0.5, 0.9, 0.4, 0.9, 0.7]);
  });
});
