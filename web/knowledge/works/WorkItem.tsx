// One work in the grid or the list. Memoised on its own props, with handlers that never change,
// so appending a page or selecting one work re-renders only the tiles that changed.
import { memo, useState, type DragEvent, type MouseEvent } from 'react';
import { shownName } from '../../core/display';
import { FileTypeIcon } from '../../preview';
import { artifactIconName, formatArtifactSize, formatArtifactTime, httpUrlOf, type Artifact } from './artifactsApi';

/** Icon names the works' presentation uses that the installed icon set spells otherwise. */
const ICON_ALIASES: Readonly<Record<string, string>> = { 'vscode-icons:file-type-ts': 'vscode-icons:file-type-typescript' };

export function ArtifactThumb({ item, size = 40 }: { item: Artifact; size?: number }) {
  // A picture that cannot be had (refused, missing, not a picture) shows the type icon in its box,
  // never the browser's broken-image text.
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const url = item.category === 'image' ? httpUrlOf(item) : null;
  if (url && url !== failedUrl) {
    return (
      <img
        className="works-thumb-img"
        src={url}
        alt={shownName(item.filename)}
        loading="lazy"
        width={size}
        height={size}
        draggable
        onError={() => setFailedUrl(url)}
      />
    );
  }
  const icon = artifactIconName(item);
  return <FileTypeIcon icon={ICON_ALIASES[icon] ?? icon} size={size} />;
}

export interface WorkHandlers {
  onClick(work: Artifact, event: MouseEvent): void;
  onMouseDown(work: Artifact, event: MouseEvent): void;
  onContextMenu(work: Artifact, event: MouseEvent): void;
  onDragStart(work: Artifact, event: DragEvent): void;
  onPreview(work: Artifact): void;
  onDownload(work: Artifact): void;
  onSend(work: Artifact): void;
  onSource(work: Artifact): void;
  onRemove(work: Artifact): void;
}

const stop = (event: MouseEvent) => event.stopPropagation();

function Actions({ work, previewing, handlers }: { work: Artifact; previewing: boolean; handlers: WorkHandlers }) {
  const act = (run: (w: Artifact) => void) => (event: MouseEvent) => {
    event.stopPropagation();
    run(work);
  };
  return (
    <div className="works-actions" onMouseDown={stop}>
      <button type="button" title="预览" aria-label="预览" disabled={previewing} onClick={act(handlers.onPreview)}>
        <Icon d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12zm11 3a3 3 0 1 0 0-6 3 3 0 0 0 0 6z" />
      </button>
      <button type="button" title="下载" aria-label="下载" onClick={act(handlers.onDownload)}>
        <Icon d="M12 3v12m0 0-5-5m5 5 5-5M4 19h16" />
      </button>
      <button type="button" title="发送到对话" aria-label="发送到对话" onClick={act(handlers.onSend)}>
        <Icon d="M22 2 11 13M22 2l-7 20-4-9-9-4 20-7z" />
      </button>
      <button type="button" title="查看来源" aria-label="查看来源" disabled={!work.conversationId} onClick={act(handlers.onSource)}>
        <Icon d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />
      </button>
      <button type="button" title="移除记录" aria-label="移除记录" className="danger" onClick={act(handlers.onRemove)}>
        <Icon d="M3 6h18M8 6V4h8v2m-9 0 1 14h8l1-14" />
      </button>
    </div>
  );
}

export function Icon({ d, size = 14 }: { d: string; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d={d} />
    </svg>
  );
}

export interface WorkItemProps {
  work: Artifact;
  view: 'grid' | 'list';
  selected: boolean;
  previewing: boolean;
  handlers: WorkHandlers;
}

export const WorkItem = memo(function WorkItem({ work, view, selected, previewing, handlers }: WorkItemProps) {
  const time = formatArtifactTime(work.timestamp);
  const size = formatArtifactSize(work.size);
  const name = shownName(work.filename);
  const common = {
    'data-work-id': work.id,
    'aria-selected': selected,
    role: 'option',
    onClick: (e: MouseEvent) => handlers.onClick(work, e),
    onMouseDown: (e: MouseEvent) => handlers.onMouseDown(work, e),
    onContextMenu: (e: MouseEvent) => handlers.onContextMenu(work, e),
    onDragStart: (e: DragEvent) => handlers.onDragStart(work, e),
  };
  if (view === 'list') {
    return (
      <div className={selected ? 'works-row selected' : 'works-row'} {...common}>
        <span className="works-row-thumb">
          <ArtifactThumb item={work} size={36} />
        </span>
        <span className="works-row-name" title={name}>
          {name}
        </span>
        <span className="works-row-time">{time}</span>
        <span className="works-row-size">{size}</span>
        <Actions work={work} previewing={previewing} handlers={handlers} />
      </div>
    );
  }
  return (
    <div className={selected ? 'works-tile selected' : 'works-tile'} {...common}>
      <div className="works-tile-thumb">
        <ArtifactThumb item={work} size={40} />
      </div>
      <div className="works-tile-name" title={name}>
        {name}
      </div>
      <div className="works-tile-meta">
        <span>{time}</span>
        <span>{size}</span>
      </div>
      <Actions work={work} previewing={previewing} handlers={handlers} />
    </div>
  );
});
