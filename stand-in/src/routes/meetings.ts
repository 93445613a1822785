// The meeting routes: finalize, which files the minutes in the 会议 folder, and the control routes. The records and the state are in ../meetings.ts.
import { createHash } from 'node:crypto';
import { formParts, HttpError, ok, type Reply } from '../http.ts';
import type { KnowledgeEntry } from '../knowledge.ts';
import type { Context, Route } from '../router.ts';
import { bad, FINALIZE_BODY_LIMIT, type FinalizedMeeting, MEETING_FOLDER, MEETING_MSG, minutesOf, stamp, wavSamples } from '../meetings.ts';

function meetingFolder(ctx: Context, workspaceId: string): KnowledgeEntry {
  const knowledge = ctx.store.knowledge;
  const found = knowledge
    .ofWorkspace(workspaceId)
    .find((e) => e.isFolder && e.parentId === null && e.deletedAt === null && e.name === MEETING_FOLDER);
  if (found) return found;
  return knowledge.add({
    workspaceId,
    name: MEETING_FOLDER,
    parentId: null,
    isFolder: true,
    isSystem: true,
    uploadedAt: new Date(ctx.store.now()).toISOString(),
    deletedAt: null,
  });
}

async function finalize(ctx: Context): Promise<Reply> {
  const user = ctx.user!;
  const parts = formParts(ctx.req.headers['content-type'], ctx.body);
  const field = (name: string) => parts.find((p) => p.name === name && p.filename === null)?.data.toString('utf8');
  const workspaceId = field('workspaceId') ?? '';
  const transcript = field('transcript') ?? '';
  const audio = parts.find((p) => p.name === 'audio');
  const meetings = ctx.store.meetings;
  const record: FinalizedMeeting = {
    userId: user.id,
    workspaceId,
    transcript,
    status: 200,
    wavSamples: null,
    wavSha256: null,
    folderId: null,
    fileId: null,
  };
  meetings.finalized.push(record);
  const fail = (status: number, message: string) => {
    record.status = status;
    return new HttpError(status, message);
  };
  if (workspaceId === '') throw fail(400, MEETING_MSG.missingWorkspace);
  if (!ctx.store.ownWorkspace(user.id, workspaceId)) throw fail(404, MEETING_MSG.workspaceNotFound);
  if (audio) {
    const samples = wavSamples(audio.data);
    if (!samples) throw fail(400, MEETING_MSG.badWav);
    record.wavSamples = samples.length / 2;
    record.wavSha256 = createHash('sha256').update(samples).digest('hex');
  }
  const failure = meetings.control.failNext.shift();
  if (failure !== undefined) throw fail(failure, MEETING_MSG.failed);
  const at = new Date(ctx.store.now());
  const folder = meetingFolder(ctx, workspaceId);
  const minutes = minutesOf(transcript, record.wavSamples, at);
  const file = ctx.store.knowledge.add({
    workspaceId,
    name: `会议纪要-${stamp(at).name}.md`,
    parentId: folder.id,
    isFolder: false,
    isSystem: false,
    uploadedAt: at.toISOString(),
    deletedAt: null,
    data: Buffer.from(minutes, 'utf8'),
  });
  record.folderId = folder.id;
  record.fileId = file.id;
  const warning = meetings.control.warning;
  return ok({ minutes, folderId: folder.id, ...(warning !== null ? { warning } : {}) });
}

export const meetingRoutes: Route[] = [
  { method: 'POST', pattern: '/api/meetings/finalize', auth: true, bodyLimit: FINALIZE_BODY_LIMIT, handle: finalize },
];

export const meetingControlRoutes: Route[] = [
  {
    method: 'GET',
    pattern: '/__control/meetings',
    handle: (ctx) => ok(ctx.store.meetings.summary(ctx.url.searchParams.get('userId'))),
  },
  {
    method: 'PUT',
    pattern: '/__control/meetings',
    handle: (ctx) => {
      const body = ctx.body.length === 0 ? {} : ctx.json();
      const control = ctx.store.meetings.control;
      for (const [key, value] of Object.entries(body)) {
        if (key === 'failNext') {
          if (!Array.isArray(value) || !value.every((v) => Number.isInteger(v) && (v as number) >= 400 && (v as number) <= 599)) {
            throw bad('failNext 必须是 400-599 的状态码数组');
          }
          control.failNext = [...(value as number[])];
        } else if (key === 'warning') {
          if (value !== null && typeof value !== 'string') throw bad('warning 必须是字符串或 null');
          control.warning = value as string | null;
        } else {
          throw bad(`未知字段 ${key}`);
        }
      }
      return ok(control);
    },
  },
];
