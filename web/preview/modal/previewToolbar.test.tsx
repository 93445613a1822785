import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import type { ToolbarContext } from '../../file-viewer';
import { makePreviewToolbar, previewToolbarOptions } from './previewToolbar';

function context(supported: string[] | null, withSearch = true): ToolbarContext {
  return {
    index: 0,
    length: 1,
    viewport: document.createElement('div'),
    canPrevious: false,
    canNext: false,
    previous: async () => {},
    next: async () => {},
    command: vi.fn(() => true),
    canCommand: supported === null ? (undefined as unknown as ToolbarContext['canCommand']) : (name: string) => supported.includes(name),
    refreshCommandSupport: () => {},
    setZoom: () => {},
    download: () => {},
    fullscreen: () => {},
    print: () => {},
    search: withSearch ? vi.fn(() => 0) : (undefined as unknown as ToolbarContext['search']),
    clearSearch: vi.fn(),
  };
}

const labels = () => screen.queryAllByRole('button').map((b) => [b.getAttribute('aria-label'), (b as HTMLButtonElement).disabled]);

describe('the engine toolbar', () => {
  it('asks the engine for zoom, rotation and search, and for nothing else', () => {
    expect(previewToolbarOptions).toEqual({ zoom: true, rotate: true, download: false, fullscreen: false, print: false, search: true });
  });

  it('draws nothing without a context', () => {
    expect(makePreviewToolbar(true)(undefined)).toBeNull();
  });

  it.each<[string, string[] | null, (string | boolean | null)[][]]>([
    ['everything usable', ['zoom-in', 'rotate-right'], [['缩小', false], ['放大', false], ['重置缩放', false], ['向右旋转', false]]],
    ['no zoom, no rotation', [], [['缩小', true], ['放大', true], ['重置缩放', false]]],
    ['a context that cannot say', null, [['缩小', false], ['放大', false], ['重置缩放', false], ['向右旋转', false]]],
  ])('%s', (_what, supported, expected) => {
    render(<>{makePreviewToolbar(false)(context(supported))}</>);
    expect(labels()).toEqual(expected);
  });

  it('sends the commands', () => {
    const ctx = context(['zoom-in', 'rotate-right']);
    render(<>{makePreviewToolbar(false)(ctx)}</>);
    for (const label of ['缩小', '放大', '重置缩放', '向右旋转']) fireEvent.click(screen.getByLabelText(label));
    expect(vi.mocked(ctx.command).mock.calls.map((c) => c[0])).toEqual(['zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right']);
  });

  it('searches on every change and clears on Escape', () => {
    const ctx = context([]);
    render(<>{makePreviewToolbar(true)(ctx)}</>);
    const box = screen.getByPlaceholderText('搜索...') as HTMLInputElement;
    fireEvent.input(box, { target: { value: '收入' } });
    expect(ctx.search).toHaveBeenLastCalledWith('收入');
    fireEvent.keyDown(box, { key: 'Escape' });
    expect(box.value).toBe('');
    expect(ctx.clearSearch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['not asked for', false, true],
    ['the context offers none', true, false],
  ])('has no search box when search is %s', (_what, asked, offered) => {
    render(<>{makePreviewToolbar(asked)(context([], offered))}</>);
    expect(screen.queryByPlaceholderText('搜索...')).toBeNull();
  });
});
