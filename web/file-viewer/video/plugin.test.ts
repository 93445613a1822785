import { createVideoPlugin } from './plugin';
import { createMediaInfoPanel } from './infoPanel';
import { createMediaTransform } from './transform';
import { renderContextOf, viewerFileOf } from '../test/renderContext';
import { withReadableFileObjects } from '../../test/fileObjects';
import type { PluginInstance, RenderOptions, ViewerFile } from '../types';

// hls.js needs Media Source Extensions, which jsdom lacks: a stand-in records what the plug-in asks.
const hls = vi.hoisted(() => ({
  supported: true,
  players: [] as Array<{ source?: string; media?: HTMLMediaElement; destroyed: boolean; emit(data: { fatal: boolean }): void }>,
}));
vi.mock('hls.js', () => {
  class Hls {
    static Events = { ERROR: 'hlsError' };
    static isSupported = () => hls.supported;
    private listeners: Array<(event: string, data: { fatal: boolean }) => void> = [];
    record = { source: undefined as string | undefined, media: undefined as HTMLMediaElement | undefined, destroyed: false, emit: (data: { fatal: boolean }) => this.listeners.forEach((listener) => listener('hlsError', data)) };
    constructor() {
      hls.players.push(this.record);
    }
    on(event: string, listener: (event: string, data: { fatal: boolean }) => void) {
      if (event === 'hlsError') this.listeners.push(listener);
    }
    loadSource(url: string) {
      this.record.source = url;
    }
    attachMedia(media: HTMLMediaElement) {
      this.record.media = media;
    }
    destroy() {
      this.record.destroyed = true;
    }
  }
  return { default: Hls };
});

withReadableFileObjects();

const be32 = (v: number) => [(v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff];
const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const box = (type: string, payload: number[] = []) => [...be32(payload.length + 8), ...ascii(type), ...payload];
const MP4 = Uint8Array.from([
  ...box('ftyp', [...ascii('isom'), 0, 0, 2, 0]),
  ...box('moov', [
    ...box('mvhd', [0, 0, 0, 0, ...Array(8).fill(0), ...be32(1000), ...be32(10_000), ...Array(80).fill(0)]),
    ...box('trak', box('tkhd', [0, 0, 0, 3, ...Array(72).fill(0), ...be32(1920 * 65536), ...be32(1080 * 65536)])),
  ]),
]);

let instances: PluginInstance[];
let objectUrls: string[];

beforeEach(() => {
  instances = [];
  objectUrls = [];
  hls.players = [];
  hls.supported = true;
  let next = 0;
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:test/${(next += 1)}`;
    objectUrls.push(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, 'canPlayType').mockReturnValue('');
});

afterEach(() => {
  for (const instance of instances) instance.destroy();
  document.body.replaceChildren();
});

async function show(file: ViewerFile, options: Partial<RenderOptions> = {}, withToolbar = true) {
  const { context, toolbar } = renderContextOf(file, options, withToolbar);
  const instance = await createVideoPlugin().render(context);
  instances.push(instance);
  const container = context.viewport.querySelector<HTMLElement>('.qvw-video-container')!;
  return {
    context,
    toolbar,
    instance,
    container,
    stage: container.querySelector<HTMLElement>('.qvw-video-stage')!,
    panel: container.querySelector<HTMLElement>('.qvw-media-info')!,
    video: () => container.querySelector('video'),
    notice: () => container.querySelector<HTMLElement>('.qvw-fallback'),
  };
}

const blobFile = (bytes: Uint8Array<ArrayBuffer>, name: string, mime = '') => viewerFileOf(new Blob([bytes], { type: mime }), name, mime);

describe('video plug-in: match', () => {
  it.each([
    ['clip.mp4', '', true],
    ['clip.MKV', '', true],
    ['live.m3u8', '', true],
    ['noext', 'video/quicktime', true],
    ['noext', 'application/x-mpegURL', true],
    ['manifest.xml', 'application/dash+xml', true],
    ['song.mp3', 'audio/mpeg', false],
    ['notes.txt', 'text/plain', false],
  ])('%s (%s) → %s', async (name, mime, expected) => {
    expect(await createVideoPlugin().match(viewerFileOf(new Blob([]), name, mime))).toBe(expected);
  });
});

describe('video plug-in: playing', () => {
  it('plays a local file from an object URL with native controls and a hidden panel of its header', async () => {
    const view = await show(blobFile(MP4, 'clip.mp4', 'video/mp4'), { fit: 'cover', zoom: 3 });
    const video = view.video()!;
    expect(video.getAttribute('src')).toBe(objectUrls[0]);
    expect(objectUrls[0]).toMatch(/^blob:/);
    expect(video.controls).toBe(true);
    expect(video.hasAttribute('playsinline')).toBe(true);
    expect(video.preload).toBe('metadata');
    expect(video.style.objectFit).toBe('cover');
    expect(video).toHaveClass('qvw-media');
    // The viewer's zoom option is for pictures: a video starts at 100%.
    expect(video.style.transform).toBe('scale(1) rotate(0deg)');
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(1);
    expect(view.context.viewport).toHaveClass('qvw-center');
    expect(view.panel.hidden).toBe(true);
    expect(view.panel.getAttribute('aria-hidden')).toBe('true');
    expect(view.panel.textContent).toBe('格式MP4编码isom尺寸1920 x 1080px时长0:10轨道1');
    expect(view.toolbar!.refreshCommandSupport).toHaveBeenCalled();
  });

  it('keeps an http(s) URL and fetches a URL of the app\u2019s own scheme into an object URL', async () => {
    const remote = await show(viewerFileOf('https://media.example/a.webm', 'a.webm'));
    expect(remote.video()!.getAttribute('src')).toBe('https://media.example/a.webm');
    expect(remote.panel.textContent).toBe('格式WEBM说明无法读取本地头信息');

    const fetched = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Blob([MP4])));
    const own = await show(viewerFileOf('vytapp://app/__io/abc', 'own.mp4'));
    expect(fetched).toHaveBeenCalledWith('vytapp://app/__io/abc');
    expect(own.video()!.getAttribute('src')).toBe(objectUrls[0]);
    own.instance.destroy();
    remote.instance.destroy();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(objectUrls[0]);
    expect(URL.revokeObjectURL).not.toHaveBeenCalledWith('https://media.example/a.webm');
  });

  it('plays HLS through hls.js, ending in the notice on a fatal error only', async () => {
    const playlist = new TextEncoder().encode('#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n');
    const view = await show(blobFile(playlist, 'live.m3u8'));
    const [player] = hls.players;
    expect(player.source).toBe(objectUrls[0]);
    expect(player.media).toBe(view.video());
    player.emit({ fatal: false });
    expect(view.notice()).toBeNull();
    player.emit({ fatal: true });
    expect(view.notice()!.querySelector('strong')!.textContent).toBe('当前浏览器不支持直接播放该视频格式 (M3U8)');
    expect(view.panel.textContent).toBe('格式HLS码率800 kbps变体1片段0');
    view.instance.destroy();
    expect(player.destroyed).toBe(true);
  });

  it('hands HLS to the element when it plays the type itself, and fails when nothing does', async () => {
    hls.supported = false;
    vi.mocked(HTMLMediaElement.prototype.canPlayType).mockImplementation((type) => (type === 'application/vnd.apple.mpegurl' ? 'maybe' : ''));
    const native = await show(viewerFileOf('https://media.example/live', 'live', 'application/vnd.apple.mpegurl'));
    expect(native.video()!.getAttribute('src')).toBe('https://media.example/live');
    expect(hls.players).toHaveLength(0);

    vi.mocked(HTMLMediaElement.prototype.canPlayType).mockReturnValue('');
    const none = await show(viewerFileOf('https://media.example/live', 'live', 'application/x-mpegurl'));
    expect(none.video()).toBeNull();
    expect(none.notice()!.querySelector('strong')!.textContent).toBe('当前浏览器不支持直接播放该视频格式 (APPLICATION/X-MPEGURL)');
  });
});

describe('video plug-in: failures', () => {
  it('ends a DASH manifest in the notice with its header facts', async () => {
    const manifest = new TextEncoder().encode('<MPD mediaPresentationDuration="PT1H2M3S"><Representation/></MPD>');
    const view = await show(blobFile(manifest, 'stream.mpd', 'application/dash+xml'));
    expect(view.video()).toBeNull();
    expect(view.notice()!.querySelector('strong')!.textContent).toBe('当前浏览器不支持直接播放该视频格式 (MPD)');
    expect(view.panel.hidden).toBe(false);
    expect(view.panel.textContent).toBe('格式DASH时长1:02:03变体1片段0');
  });

  it.each([
    ['clip.flv', '', 'FLV'],
    ['broadcast.m2ts', '', 'M2TS'],
    ['stream', 'video/mp2t', 'VIDEO/MP2T'],
  ])('ends %s in the notice: no FLV or MPEG-TS player ships with the application', async (name, mime, label) => {
    const view = await show(blobFile(Uint8Array.from(ascii('FLV\x01')), name, mime));
    expect(view.notice()!.querySelector('strong')!.textContent).toBe(`当前浏览器不支持直接播放该视频格式 (${label})`);
    expect(view.panel.textContent).toBe(`格式${label}说明暂未识别视频头结构`);
  });

  it('replaces the video by one notice with a download link on each element error', async () => {
    const view = await show(blobFile(Uint8Array.from([0x30, 0x26, 0xb2, 0x75]), 'old.wmv', 'video/x-ms-wmv'));
    const video = view.video()!;
    expect(view.instance.canCommand!('zoom-in')).toBe(true);
    video.dispatchEvent(new Event('error'));
    video.dispatchEvent(new Event('error'));
    expect(HTMLMediaElement.prototype.pause).toHaveBeenCalled();
    expect(view.video()).toBeNull();
    expect(view.stage.querySelectorAll('.qvw-fallback')).toHaveLength(1);
    const notice = view.notice()!;
    expect(notice.querySelector('strong')!.textContent).toBe('当前浏览器不支持直接播放该视频格式 (WMV)');
    expect(notice.querySelector('span')!.textContent).toBe('建议转换为 MP4 格式播放，或直接下载在本地播放。');
    const link = notice.querySelector('a')!;
    expect([link.textContent, link.getAttribute('href'), link.download]).toEqual(['下载视频', objectUrls[0], 'old.wmv']);
    expect(view.panel.textContent).toBe('格式WMV说明暂未识别视频头结构');
    expect(view.panel.hidden).toBe(false);
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(undefined);
    expect(view.instance.canCommand!('zoom-in')).toBe(false);
    expect(view.instance.command!('zoom-in')).toBe(false);
  });
});

describe('video plug-in: transform and lifetime', () => {
  it('zooms between 25% and 400% in quarter steps, rotates, and resets both', () => {
    const video = document.createElement('video');
    const setZoom = vi.fn();
    const transform = createMediaTransform(video, { toolbar: { setZoom } as never });
    transform.apply();
    const run = (name: string, times = 1) => {
      for (let i = 0; i < times; i += 1) expect(transform.command(name)).toBe(true);
      return video.style.transform;
    };
    expect(run('zoom-in', 11)).toBe('scale(3.75) rotate(0deg)');
    expect(run('zoom-in')).toBe('scale(4) rotate(0deg)');
    expect(run('zoom-in')).toBe('scale(4) rotate(0deg)');
    expect(run('rotate-left')).toBe('scale(4) rotate(-90deg)');
    expect(run('zoom-reset')).toBe('scale(1) rotate(0deg)');
    expect(run('zoom-out', 5)).toBe('scale(0.25) rotate(0deg)');
    expect(run('rotate-right', 5)).toBe('scale(0.25) rotate(450deg)');
    expect(setZoom).toHaveBeenLastCalledWith(0.25);
    expect(transform.command('print')).toBe(false);
    transform.setAvailable(false);
    expect(setZoom).toHaveBeenLastCalledWith(undefined);
    expect(transform.canCommand('zoom-in')).toBe(false);
    transform.setAvailable(true);
    expect(setZoom).toHaveBeenLastCalledWith(0.25);
    transform.destroy();
    expect(setZoom).toHaveBeenLastCalledWith(undefined);
  });

  it('lists only the facts present in the panel, counts of 0 included', () => {
    const panel = createMediaInfoPanel({ format: 'HLS', width: 640, height: 0, duration: '', tracks: 0, variants: 0, segments: 0 });
    expect([...panel.querySelectorAll('.qvw-media-info-item')].map((item) => item.textContent)).toEqual([
      '格式HLS', '轨道0', '变体0', '片段0',
    ]);
  });

  it('removes everything on destroy and stops answering element errors', async () => {
    const view = await show(blobFile(MP4, 'clip.mp4', 'video/mp4'));
    const video = view.video()!;
    view.instance.resize!({ width: 300, height: 200 });
    expect([video.style.width, video.style.height]).toEqual(['100%', '100%']);
    view.instance.destroy();
    expect(view.context.viewport.children).toHaveLength(0);
    expect(view.context.viewport).not.toHaveClass('qvw-center');
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(objectUrls[0]);
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(undefined);
    video.dispatchEvent(new Event('error'));
    expect(view.container.querySelector('.qvw-fallback')).toBeNull();
  });
});
