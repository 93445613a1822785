// The toolbar the modal puts on the preview engine: zoom, reset, rotation and search.
import { useState, type ReactNode } from 'react';
import type { ToolbarContext, ToolbarOptions } from '../../file-viewer';

/** The engine's own toolbar items the modal asks for. */
export const previewToolbarOptions: ToolbarOptions = {
  zoom: true,
  rotate: true,
  download: false,
  fullscreen: false,
  print: false,
  search: true,
};

function usable(context: ToolbarContext, command: string): boolean {
  return typeof context.canCommand === 'function' ? context.canCommand(command) : true;
}

function SearchBox({ context }: { context: ToolbarContext }) {
  const [text, setText] = useState('');
  return (
    <input
      className="preview-toolbar-search"
      type="search"
      placeholder="搜索..."
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        context.search(event.target.value);
      }}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        // Escape empties a filled box; only on an empty one does it go on to close the sheet.
        if (text !== '') event.preventDefault();
        setText('');
        context.clearSearch();
      }}
    />
  );
}

function ToolButton({ label, onClick, disabled, children }: { label: string; onClick(): void; disabled?: boolean; children: ReactNode }) {
  return (
    <button type="button" className="preview-toolbar-btn btn-icon" title={label} aria-label={label} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

const ICON = { width: 16, height: 16, viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', strokeWidth: 2, strokeLinecap: 'round', strokeLinejoin: 'round' } as const;

/** A renderer of the toolbar's elements for the engine's current file; nothing without a context. */
export function makePreviewToolbar(withSearch: boolean): (context?: ToolbarContext) => ReactNode {
  return function PreviewToolbar(context?: ToolbarContext) {
    if (!context) return null;
    const zoom = usable(context, 'zoom-in');
    const rotate = usable(context, 'rotate-right');
    const offersSearch = typeof context.search === 'function';
    return (
      <div className="preview-toolbar">
        <ToolButton label="缩小" disabled={!zoom} onClick={() => context.command('zoom-out')}>
          <svg {...ICON} aria-hidden="true"><circle cx="11" cy="11" r="7" /><path d="M8 11h6M20 20l-4-4" /></svg>
        </ToolButton>
        <ToolButton label="放大" disabled={!zoom} onClick={() => context.command('zoom-in')}>
          <svg {...ICON} aria-hidden="true"><circle cx="11" cy="11" r="7" /><path d="M8 11h6M11 8v6M20 20l-4-4" /></svg>
        </ToolButton>
        <ToolButton label="重置缩放" onClick={() => context.command('zoom-reset')}>
          <svg {...ICON} aria-hidden="true"><path d="M4 12a8 8 0 1 0 2.3-5.7M4 4v4h4" /></svg>
        </ToolButton>
        {rotate && (
          <ToolButton label="向右旋转" onClick={() => context.command('rotate-right')}>
            <svg {...ICON} aria-hidden="true"><path d="M20 12a8 8 0 1 1-2.3-5.7M20 4v4h-4" /></svg>
          </ToolButton>
        )}
        {withSearch && offersSearch && <SearchBox key={context.file?.name ?? ''} context={context} />}
      </div>
    );
  };
}
