// The viewer inside a React tree: one div holds it; a change of a watched prop recreates it.
import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { createFileViewer } from './core';
import type { FileViewerHandle, FileViewerOptions, ToolbarContext, ToolbarOptions } from './types';

export interface FileViewerProps extends Omit<FileViewerOptions, 'container'> {
  style?: CSSProperties;
  /** Draws the toolbar's content; the viewer then has a toolbar even without the `toolbar` prop. */
  renderToolbar?(context: ToolbarContext): ReactNode;
}

export function FileViewer(props: FileViewerProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  // Read when a viewer is made, so options outside the watched list never recreate it.
  const latest = useRef(props);
  latest.current = props;
  const {
    file, files, fileName, mimeType, fit, plugins, fallback, locale, messages, renderFallback, toolbar,
    renderToolbar, theme, onLoad, onError, onUnsupported, className, width = '100%', height = '600px', style,
  } = props;

  useEffect(() => {
    const container = hostRef.current;
    if (!container) return;
    let toolbarDiv: HTMLDivElement | undefined;
    let toolbarRoot: Root | undefined;
    let toolbarOption: FileViewerOptions['toolbar'] = toolbar;
    if (renderToolbar) {
      const members: ToolbarOptions = typeof toolbar === 'object' && toolbar !== null ? toolbar : {};
      toolbarOption = {
        ...members,
        render(context) {
          if (!toolbarDiv) {
            toolbarDiv = document.createElement('div');
            toolbarDiv.className = 'qvw-react-toolbar';
            toolbarRoot = createRoot(toolbarDiv);
          }
          toolbarRoot?.render(renderToolbar(context));
          return toolbarDiv;
        },
      };
    }
    const { style: _style, renderToolbar: _render, ...rest } = latest.current;
    void _style;
    void _render;
    let viewer: FileViewerHandle | undefined = createFileViewer({
      ...rest,
      container,
      width,
      height,
      className,
      toolbar: toolbarOption,
    });
    return () => {
      const root = toolbarRoot;
      toolbarDiv = undefined;
      toolbarRoot = undefined;
      viewer?.destroy();
      viewer = undefined;
      // The tear-down may run while React is rendering; a root cannot be unmounted then.
      if (root) queueMicrotask(() => root.unmount());
    };
  }, [
    file, files, fileName, mimeType, fit, plugins, fallback, locale, messages, renderFallback, toolbar, renderToolbar,
    theme, onLoad, onError, onUnsupported, className, width, height,
  ]);

  return <div ref={hostRef} className={className} style={style} />;
}
