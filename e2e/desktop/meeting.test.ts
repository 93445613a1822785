// A meeting inside the program: the web view's microphone is WebKit's mock capture device (a test
// build turns it on), the shell grants it to the application's own page, so frames reach the
// stand-in and the minutes come back (a previewed page's frame is refused it: meetingPreview.test.ts).
// Real capture needs a sound server, which this machine has not: it is not tried here.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { launchDriven, Profile, type Driven } from './support/desktop.ts';
import { endProgram, startStandIn } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { signInAsDemo } from './support/signIn.ts';

let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;

const INPUT = 'textarea[placeholder^="输入消息"]';
const ENTER = '\uE007';

interface MeetingState {
  live: { samples: number; starts: number; frames: { bytes: number; refused?: string }[]; sha256: string }[];
  finalized: { status: number; wavSamples: number | null; wavSha256: string | null; folderId: string | null }[];
}

async function meetings(): Promise<MeetingState> {
  const res = await fetch(`${standIn.url}/__control/meetings`);
  return (await res.json()) as MeetingState;
}


before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new Profile();
  driven = await launchDriven(profile);
  session = driven.session;
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

describe('a meeting in the program', () => {
  test('records the mock microphone: frames reach the stand-in and the minutes come back', async () => {
    await signInAsDemo(session, service);
    await session.type(await session.find(INPUT), '准备开会' + ENTER);
    await waitFor('the user message', async () => (await session.innerTexts('.msg-row[data-role="user"]')).some((t) => t.includes('准备开会')) || undefined, 15000);

    await session.click(await session.find('button[title="会议记录"]'));
    await waitFor('the pill of a running meeting', () => session.find('.meeting-pill.recording'), 15000);
    await waitFor('a live frame at the stand-in', async () => ((await meetings()).live[0]?.samples ?? 0) >= 32_000 || undefined, 20000);
    const live = (await meetings()).live[0]!;
    assert.ok(live.frames.every((f) => f.refused === undefined), JSON.stringify(live.frames));

    await session.click(await session.find('button[title="结束录音"]'));
    await waitFor('the minutes', async () => (await session.innerTexts('.meeting-archived')).some((t) => t.includes('会议纪要已生成')) || undefined, 20000);
    const state = await meetings();
    assert.equal(state.finalized[0]?.status, 200);
    assert.equal(state.finalized[0]?.wavSamples, state.live[0]!.samples);
    assert.equal(state.finalized[0]?.wavSha256, state.live[0]!.sha256);
  });
});
