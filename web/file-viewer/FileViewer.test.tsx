import { act, render, screen } from '@testing-library/react';
import { FileViewer, type FileViewerProps } from './FileViewer';
import { heldPlugin, settle } from './test/testDoubles';

afterEach(() => document.body.replaceChildren());

/** What `work` resolves to, with the updates it causes applied (act itself hands back nothing). */
async function acted<T>(work: () => Promise<T>): Promise<T> {
  let value: T | undefined;
  await act(async () => {
    value = await work();
  });
  return value as T;
}

describe('FileViewer', () => {
  test('holds the viewer in its div with the default size and the given class', async () => {
    const plugin = heldPlugin();
    const plugins = [plugin];
    const { container } = render(<FileViewer file={new Blob(['a'])} fileName="a.txt" plugins={plugins} className="preview" style={{ marginTop: 4 }} />);
    const host = container.firstElementChild as HTMLElement;
    expect(host).toHaveClass('preview', 'qvw-root', 'qvw-theme-light');
    expect([host.style.width, host.style.height, host.style.marginTop]).toEqual(['100%', '600px', '4px']);
    await act(async () => (await plugin.nth(0)).finish('drawn'));
    expect(host.querySelector('.qvw-viewport')).toHaveTextContent('drawn');
  });

  test.each<[string, Partial<FileViewerProps>, boolean]>([
    ['zoom', { zoom: 2 }, false],
    ['initialIndex', { initialIndex: 1 }, false],
    ['fileName', { fileName: 'b.txt' }, true],
    ['theme', { theme: 'dark' }, true],
    ['height', { height: 300 }, true],
    ['a new plug-in list', { plugins: [] }, true],
  ])('changing %s recreates the viewer: %s', async (_, change, recreated) => {
    const plugin = heldPlugin();
    const base: FileViewerProps = { file: new Blob(['a']), fileName: 'a.txt', plugins: [plugin] };
    if (change.plugins) change.plugins = [plugin];
    const { rerender } = render(<FileViewer {...base} />);
    const first = await acted(() => plugin.nth(0));
    await act(() => first.finish());
    rerender(<FileViewer {...base} {...change} />);
    await act(settle);
    expect(first.instance.destroy).toHaveBeenCalledTimes(recreated ? 1 : 0);
    expect(plugin.renders).toHaveLength(recreated ? 2 : 1);
  });

  test('renderToolbar draws the toolbar content with React and follows the viewer', async () => {
    const plugin = heldPlugin();
    const plugins = [plugin];
    const renderToolbar = ({ index, length, zoomLabel }: { index: number; length: number; zoomLabel?: string }) => (
      <span data-testid="mine">{`${index + 1} of ${length} at ${zoomLabel ?? 'none'}`}</span>
    );
    const { container } = render(
      <FileViewer files={[new Blob(['a']), new Blob(['b'])]} plugins={plugins} renderToolbar={renderToolbar} />,
    );
    const first = await acted(() => plugin.nth(0));
    await act(() => first.finish());
    const toolbar = container.querySelector('.qvw-toolbar')!;
    expect(toolbar.children).toHaveLength(1);
    expect(toolbar.firstElementChild).toHaveClass('qvw-react-toolbar');
    expect(toolbar.querySelectorAll('button')).toHaveLength(0);
    expect(screen.getByTestId('mine')).toHaveTextContent('1 of 2 at none');
    await act(async () => first.context.toolbar!.setZoom(1.5));
    expect(screen.getByTestId('mine')).toHaveTextContent('1 of 2 at 150%');
    await act(async () => {
      const moving = first.context.toolbar!.next();
      await (await plugin.nth(1)).finish();
      await moving;
    });
    expect(screen.getByTestId('mine')).toHaveTextContent('2 of 2 at none');
  });

  test('unmounting destroys the viewer, then the toolbar root', async () => {
    const plugin = heldPlugin();
    const plugins = [plugin];
    const { container, unmount } = render(
      <FileViewer file={new Blob(['a'])} plugins={plugins} renderToolbar={() => <b data-testid="bar">bar</b>} />,
    );
    const first = await acted(() => plugin.nth(0));
    await act(() => first.finish());
    const bar = screen.getByTestId('bar');
    const toolbarDiv = bar.parentElement!;
    unmount();
    expect(first.instance.destroy).toHaveBeenCalledTimes(1);
    expect(container.childNodes).toHaveLength(0);
    await act(settle);
    expect(toolbarDiv.childNodes).toHaveLength(0);
  });
});
