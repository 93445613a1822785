// A file shown by the preview engine, with the modal's toolbar and the application's renderers.
import { memo, useMemo } from 'react';
import { FileViewer, createImagePlugin, createOfficePlugin, createTextPlugin, createVideoPlugin } from '../../file-viewer';
import { useThemeStore } from '../../core/settings/theme';
import { localPdfPlugin } from '../localPdf';
import { makePreviewToolbar, previewToolbarOptions } from './previewToolbar';

export const BODY_HEIGHT = 'calc(100vh - 57px)';

export interface EngineViewProps {
  file: Blob;
  filename: string;
  mimeType: string;
  search: boolean;
}

export const EngineView = memo(function EngineView({ file, filename, mimeType, search }: EngineViewProps) {
  const theme = useThemeStore((s) => s.theme);
  // Fresh renderers for each file shown; the PDF renderer is the one every modal shares.
  const plugins = useMemo(
    () => [createImagePlugin(), createVideoPlugin(), createTextPlugin(), localPdfPlugin, createOfficePlugin()],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [file],
  );
  const renderToolbar = useMemo(() => makePreviewToolbar(search), [search]);
  const name = file instanceof File && file.name ? file.name : filename;
  return (
    <FileViewer
      className="file-preview-engine"
      file={file}
      fileName={name}
      mimeType={mimeType}
      width="100%"
      height={BODY_HEIGHT}
      fit="contain"
      toolbar={previewToolbarOptions}
      renderToolbar={renderToolbar}
      theme={theme}
      locale="zh-CN"
      plugins={plugins}
    />
  );
});
