// Previewing an entry: documents in the preview modal, audio and video in the media player. The
// content is read once from the download address; an entry above the preview bound is not read
// at all and gets the modal's pause notice, whose actions read the address themselves.
import { messageOf } from '../../core/api/apiError';
import { shownName } from '../../core/display';
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from '../../core/notices/toast';
import { FilePreviewModal, MediaPreviewModal, isLargeForPreview } from '../../preview';
import type { KnowledgeFile } from '../api/knowledgeApi';
import { fetchEntryContent } from '../entryActions';
import { isRefusedArchive, mediaTypeOf } from '../tree';

export interface PreviewState {
  entry: KnowledgeFile;
  file: File | null;
  mediaUrl: string | null;
}

export interface Preview {
  state: PreviewState | null;
  open(entry: KnowledgeFile): void;
  close(): void;
}

export function usePreview(): Preview {
  const [state, setState] = useState<PreviewState | null>(null);
  // Each preview's number: a download that finishes after its preview ended is dropped.
  const seq = useRef(0);
  const urlRef = useRef<string | null>(null);

  const release = () => {
    if (urlRef.current) URL.revokeObjectURL(urlRef.current);
    urlRef.current = null;
  };

  const close = useCallback(() => {
    seq.current++;
    release();
    setState(null);
  }, []);

  const open = useCallback(async (entry: KnowledgeFile) => {
    if (isRefusedArchive(entry)) {
      toast.error('该压缩格式暂不支持预览，请下载后查看');
      return;
    }
    const mine = ++seq.current;
    release();
    setState({ entry, file: null, mediaUrl: null });
    if (isLargeForPreview(entry.name, entry.size)) return;
    try {
      const content = await fetchEntryContent(entry.id, () => '下载失败');
      if (mine !== seq.current) return;
      if (mediaTypeOf(entry)) {
        const url = URL.createObjectURL(content);
        urlRef.current = url;
        setState({ entry, file: null, mediaUrl: url });
      } else {
        setState({ entry, file: new File([content], entry.name, { type: content.type }), mediaUrl: null });
      }
    } catch (err) {
      if (mine !== seq.current) return;
      console.error('[Preview] Failed:', err);
      const message = messageOf(err, '文件读取失败');
      toast.error(`预览失败：${message}（可能是云端同步延迟，请稍后重试）`);
      seq.current++;
      setState(null);
    }
  }, []);

  useEffect(() => () => release(), []);

  return { state, open: (entry) => void open(entry), close };
}

export function PreviewHost({ preview, sourceUrlOf }: { preview: Preview; sourceUrlOf: (id: string) => string }) {
  const { state } = preview;
  if (!state) return null;
  const { entry, file, mediaUrl } = state;
  const media = mediaTypeOf(entry);
  const large = isLargeForPreview(entry.name, entry.size);
  if (media && !large) {
    if (!mediaUrl) return null;
    return <MediaPreviewModal filename={shownName(entry.name)} mimeType={media} src={mediaUrl} onClose={preview.close} />;
  }
  return (
    <FilePreviewModal
      filename={shownName(entry.name)}
      mimeType={media ?? (file?.type || entry.type || 'application/octet-stream')}
      previewBlob={file}
      fileSize={entry.size}
      sourceUrl={sourceUrlOf(entry.id)}
      onClose={preview.close}
    />
  );
}
