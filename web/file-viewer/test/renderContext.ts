// For tests: a render context for one preview plug-in, as the viewer core hands it over, with a toolbar whose
// calls the test can read.
import { vi } from 'vitest';
import { viewerMessages } from '../messages';
import type { PluginRenderContext, RenderOptions, ToolbarContext, ViewerFile } from '../types';

export interface FakeToolbar {
  setZoom: ReturnType<typeof vi.fn>;
  refreshCommandSupport: ReturnType<typeof vi.fn>;
}

export function viewerFileOf(source: Blob | string, name: string, mimeType = ''): ViewerFile {
  const dot = name.lastIndexOf('.');
  const extension = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  if (typeof source === 'string') return { source, name, extension, mimeType, url: source };
  return { source, name, extension, mimeType: mimeType || source.type, size: source.size, blob: source };
}

export function renderContextOf(
  file: ViewerFile,
  options: Partial<RenderOptions> = {},
  withToolbar = false,
): { context: PluginRenderContext; toolbar?: FakeToolbar } {
  const host = document.createElement('div');
  const viewport = document.createElement('div');
  host.append(viewport);
  document.body.append(host);
  const toolbar: FakeToolbar | undefined = withToolbar
    ? { setZoom: vi.fn(), refreshCommandSupport: vi.fn() }
    : undefined;
  const context: PluginRenderContext = {
    host,
    viewport,
    file,
    size: { width: 800, height: 600 },
    options: { fit: 'contain', fallback: 'inline', zoom: 1, messages: viewerMessages['zh-CN'], ...options } as RenderOptions,
    toolbar: toolbar as unknown as ToolbarContext | undefined,
    setLoading: vi.fn(),
    setError: vi.fn(),
  };
  return { context, toolbar };
}
