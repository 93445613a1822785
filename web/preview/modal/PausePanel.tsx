// What a large file shows first: its size and the choice of downloading, opening or previewing anyway.
import { isDesktopShell } from '../../desktop/shell';
import { FileTypeIcon } from '../FileTypeIcon';
import { fileIconFor, formatPreviewSize } from '../fileTypes';

export interface PausePanelProps {
  filename: string;
  fileSize?: number;
  busy: 'download' | 'open' | null;
  loading: boolean;
  onDownload(): void;
  onOpen(): void;
  onContinue(): void;
}

export function PausePanel({ filename, fileSize, busy, loading, onDownload, onOpen, onContinue }: PausePanelProps) {
  const size = formatPreviewSize(fileSize);
  return (
    <div className="file-preview-pause">
      <FileTypeIcon icon={fileIconFor(filename)} size={54} />
      <div className="file-preview-pause-title">文件较大{size ? `（${size}）` : ''}，已暂停在线预览</div>
      <div className="file-preview-pause-text">大体积文件需要完整下载并解析，容易长时间无响应。建议下载后用本地应用打开。</div>
      <div className="file-preview-pause-actions">
        <button type="button" className="file-preview-pause-btn" disabled={busy !== null} onClick={onDownload}>
          {busy === 'download' ? '正在下载…' : '下载文件'}
        </button>
        {isDesktopShell() && (
          <button type="button" className="file-preview-pause-btn primary" disabled={busy !== null} onClick={onOpen}>
            {busy === 'open' ? '正在准备…' : '用默认应用打开'}
          </button>
        )}
        <button type="button" className="file-preview-pause-btn" disabled={loading} onClick={onContinue}>
          {loading ? '加载中…' : '仍要在线预览'}
        </button>
      </div>
    </div>
  );
}
