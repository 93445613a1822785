// Meetings: the audio each user's meeting sends on the agent socket (checked frame by frame and
// logged with its sizes), and the finalize call that checks the WAV against its header and files the
// minutes in the workspace's 会议 folder of the knowledge base.
// The routes are in routes/meetings.ts.
import { createHash } from 'node:crypto';
import { HttpError } from './http.ts';

export const PCM_MARK = Buffer.from([0x50, 0x43, 0x4d, 0x00]);
export const MEETING_RATE = 16_000;
export const MEETING_FOLDER = '会议';
/** A two-hour recording with room to spare. */
export const FINALIZE_BODY_LIMIT = 512 * 1024 * 1024;

export const MEETING_MSG = {
  levelRequired: '会议记录仅对 Plus 与 Pro 会员开放，请升级后使用',
  badWav: '音频文件格式错误',
  failed: '会议纪要生成失败，请稍后重试',
  missingWorkspace: '缺少工作空间ID',
  workspaceNotFound: '工作空间不存在',
} as const;

export interface FrameRecord {
  connection: number;
  bytes: number;
  /** Why the frame was not taken as audio; absent when it was. */
  refused?: string;
}

/** One user's meeting as the socket receives it, from its latest `meeting_start`. */
export interface LiveMeeting {
  userId: string;
  sessionId: string;
  starts: number;
  paused: boolean;
  chunks: Buffer[];
  samples: number;
  frames: FrameRecord[];
}

export interface FinalizedMeeting {
  userId: string;
  workspaceId: string;
  transcript: string;
  status: number;
  /** Samples of the WAV's data, null without an audio part. */
  wavSamples: number | null;
  /** SHA-256 of the WAV's sample bytes. */
  wavSha256: string | null;
  folderId: string | null;
  fileId: string | null;
}

export interface MeetingControl {
  /** Status of the next finalize calls' failure (one each), e.g. [500]. */
  failNext: number[];
  warning: string | null;
}

export class Meetings {
  readonly live = new Map<string, LiveMeeting>();
  readonly finalized: FinalizedMeeting[] = [];
  readonly control: MeetingControl = { failNext: [], warning: null };

  begin(userId: string, sessionId: string): LiveMeeting {
    const known = this.live.get(userId);
    const meeting: LiveMeeting = {
      userId,
      sessionId,
      starts: (known?.starts ?? 0) + 1,
      paused: false,
      chunks: [],
      samples: 0,
      frames: known?.frames ?? [],
    };
    this.live.set(userId, meeting);
    return meeting;
  }

  /** Takes a binary frame; answers the samples received so far, or null when it was refused. */
  audio(userId: string, connection: number, frame: Buffer): number | null {
    const meeting = this.live.get(userId);
    const refuse = (why: string) => {
      meeting?.frames.push({ connection, bytes: frame.length, refused: why });
      return null;
    };
    if (!meeting) return null;
    if (frame.length < PCM_MARK.length || !frame.subarray(0, 4).equals(PCM_MARK)) return refuse('no PCM mark');
    const data = frame.subarray(4);
    if (data.length % 2 !== 0) return refuse('odd sample bytes');
    meeting.frames.push({ connection, bytes: frame.length });
    meeting.chunks.push(Buffer.from(data));
    meeting.samples += data.length / 2;
    return meeting.samples;
  }

  summary(userId: string | null): unknown {
    const list = [...this.live.values()].filter((m) => userId === null || m.userId === userId);
    return {
      live: list.map((m) => ({
        userId: m.userId,
        sessionId: m.sessionId,
        starts: m.starts,
        paused: m.paused,
        samples: m.samples,
        sha256: createHash('sha256').update(Buffer.concat(m.chunks)).digest('hex'),
        frames: m.frames,
      })),
      finalized: this.finalized.filter((f) => userId === null || f.userId === userId),
      control: this.control,
    };
  }

  clear(): void {
    this.live.clear();
    this.finalized.length = 0;
    this.control.failNext = [];
    this.control.warning = null;
  }
}

/** The sample bytes of a mono 16-bit 16 kHz PCM WAV whose header agrees with its data; else null. */
export function wavSamples(file: Buffer): Buffer | null {
  if (file.length < 44) return null;
  const text = (at: number, n: number) => file.toString('latin1', at, at + n);
  if (text(0, 4) !== 'RIFF' || text(8, 4) !== 'WAVE' || text(12, 4) !== 'fmt ' || text(36, 4) !== 'data') return null;
  const dataBytes = file.readUInt32LE(40);
  const fits =
    file.readUInt32LE(16) === 16 &&
    file.readUInt16LE(20) === 1 &&
    file.readUInt16LE(22) === 1 &&
    file.readUInt32LE(24) === MEETING_RATE &&
    file.readUInt32LE(28) === MEETING_RATE * 2 &&
    file.readUInt16LE(32) === 2 &&
    file.readUInt16LE(34) === 16 &&
    file.readUInt32LE(4) === 36 + dataBytes &&
    dataBytes === file.length - 44;
  return fits ? file.subarray(44) : null;
}

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

export function stamp(at: Date): { day: string; time: string; name: string } {
  const day = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
  const time = `${pad(at.getHours())}:${pad(at.getMinutes())}`;
  return { day, time, name: `${day.replaceAll('-', '')}-${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}` };
}

function duration(samples: number | null): string {
  if (samples === null) return '无录音';
  const seconds = Math.round(samples / MEETING_RATE);
  return `${Math.floor(seconds / 60)} 分 ${seconds % 60} 秒`;
}

/** Minutes the stand-in writes: the time, the length, the sentences as points and the whole text. */
export function minutesOf(transcript: string, samples: number | null, at: Date): string {
  const { day, time } = stamp(at);
  const sentences = transcript.split(/(?<=[。！？!?])/).map((s) => s.trim()).filter((s) => s !== '');
  const points = sentences.length > 0 ? sentences.slice(0, 5).map((s) => `- ${s}`).join('\n') : '- （本次会议没有转写内容）';
  return [
    '# 会议纪要',
    '',
    `- 时间：${day} ${time}`,
    `- 时长：${duration(samples)}`,
    '',
    '## 要点',
    '',
    points,
    '',
    '## 转写全文',
    '',
    transcript === '' ? '（无）' : transcript,
    '',
  ].join('\n');
}

export function bad(message: string): HttpError {
  return new HttpError(400, message);
}
