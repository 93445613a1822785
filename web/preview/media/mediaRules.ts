// The media player's small rules, apart from the component so that each can be checked alone.

/** Minutes (unpadded, never wrapped at 60), a colon and two-digit seconds; "0:00" for nothing usable. */
export function formatMediaTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '0:00';
  const whole = Math.floor(seconds);
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}

/** How far playback is, in percent; 0 while the duration is unknown. */
export function progressPercent(current: number, duration: number): number {
  if (!Number.isFinite(duration) || duration <= 0 || !Number.isFinite(current)) return 0;
  return Math.min(100, Math.max(0, (current / duration) * 100));
}

/** The time a click on the seek bar asks for; null without a known duration. */
export function seekTarget(clientX: number, left: number, width: number, duration: number): number | null {
  if (!Number.isFinite(duration) || duration <= 0 || width <= 0) return null;
  const fraction = Math.min(1, Math.max(0, (clientX - left) / width));
  return fraction * duration;
}

export interface VolumeState {
  volume: number;
  muted: boolean;
}

/** Moving the slider: the value becomes the volume, and it mutes exactly at 0. */
export function volumeFromSlider(value: number): VolumeState {
  const volume = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
  return { volume, muted: volume === 0 };
}

/** The mute button flips muted; unmuting at volume 0 brings the volume back to full. */
export function toggleMute({ volume, muted }: VolumeState): VolumeState {
  if (muted) return { volume: volume === 0 ? 1 : volume, muted: false };
  return { volume, muted: true };
}

/** The speaker shows muted while muted or at volume 0; the slider shows 0 while muted. */
export function showsMuted({ volume, muted }: VolumeState): boolean {
  return muted || volume === 0;
}

export type EscapeStep = 'leave-in-page' | 'leave-fullscreen' | 'close';

/** What Escape does: the innermost full-screen mode goes first, then the dialog. */
export function escapeStep(inPageFullscreen: boolean, documentFullscreen: boolean): EscapeStep {
  if (inPageFullscreen) return 'leave-in-page';
  if (documentFullscreen) return 'leave-fullscreen';
  return 'close';
}

export const AUDIO_BAR_COUNT = 40;

/** Height of audio bar `index` while playing, in percent of its strip, at `timeMs` of playback. */
export function audioBarHeight(index: number, timeMs: number): number {
  return 10 + 30 * Math.abs(Math.sin(timeMs / 300 + index));
}

/** Length of one swing of bar `index`'s animation, in seconds. */
export function audioBarSeconds(index: number): number {
  return (4 + (index % 6)) / 10;
}
