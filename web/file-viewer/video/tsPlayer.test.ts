import { createVideoPlugin } from './plugin';
import { renderContextOf, viewerFileOf } from '../test/renderContext';
import { withReadableFileObjects } from '../../test/fileObjects';

// No FLV or MPEG-TS player ships with the application; this is the contract one would have to meet.
const module = vi.hoisted(() => ({ current: {} as Record<string, unknown> }));
vi.mock('mpegts.js', () => ({
  get default() {
    return module.current;
  },
}));

withReadableFileObjects();

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => 'blob:test/1');
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
});
afterEach(() => document.body.replaceChildren());

function fakePlayerModule(supported: boolean) {
  const player = {
    attachMediaElement: vi.fn(),
    load: vi.fn(),
    unload: vi.fn(),
    destroy: vi.fn(),
    listeners: new Map<string, () => void>(),
    on(event: string, listener: () => void) {
      this.listeners.set(event, listener);
    },
  };
  return { player, module: { Events: { ERROR: 'error' }, isSupported: () => supported, createPlayer: vi.fn(() => player) } };
}

async function show(name: string, mime = '') {
  const { context } = renderContextOf(viewerFileOf(new Blob([Uint8Array.from([1, 2, 3])]), name, mime));
  const instance = await createVideoPlugin().render(context);
  return { instance, viewport: context.viewport };
}

describe('video plug-in with a supplied FLV/MPEG-TS player', () => {
  it.each([
    ['clip.flv', '', 'flv'],
    ['stream', 'video/mp2t', 'mpegts'],
  ])('plays %s through it as "%s" until its error, and unloads it on destroy', async (name, mime, type) => {
    const { player, module: supplied } = fakePlayerModule(true);
    module.current = supplied;
    const { instance, viewport } = await show(name, mime);
    const video = viewport.querySelector('video')!;
    expect(supplied.createPlayer).toHaveBeenCalledWith({ type, url: 'blob:test/1' });
    expect(player.attachMediaElement).toHaveBeenCalledWith(video);
    expect(player.load).toHaveBeenCalled();
    player.listeners.get('error')!();
    expect(viewport.querySelector('video')).toBeNull();
    expect(viewport.querySelector('.qvw-fallback')).not.toBeNull();
    instance.destroy();
    expect(player.unload).toHaveBeenCalled();
    expect(player.destroy).toHaveBeenCalled();
  });

  it('ends in the notice when the player lacks support or is not a player', async () => {
    module.current = fakePlayerModule(false).module;
    const unsupported = await show('clip.flv');
    expect(unsupported.viewport.querySelector('.qvw-fallback strong')!.textContent).toBe('当前浏览器不支持直接播放该视频格式 (FLV)');
    module.current = { Events: {}, isSupported: () => true };
    const broken = await show('clip.flv');
    expect(broken.viewport.querySelector('video')).toBeNull();
    expect(broken.viewport.querySelector('.qvw-fallback')).not.toBeNull();
  });
});
