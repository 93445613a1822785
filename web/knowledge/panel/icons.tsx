// The small line icons of the knowledge panel.
import { LineIcon as Line } from '../../core/ui/icons';
import { FileTypeIcon } from '../../preview';
import { knowledgeIcon } from '../tree';

export const GraphIcon = () => (
  <Line>
    <circle cx="6" cy="6" r="2.5" />
    <circle cx="18" cy="8" r="2.5" />
    <circle cx="10" cy="18" r="2.5" />
    <path d="M8.3 7 15.6 7.6M7 8.3 9.2 15.6M16.6 10.1 11.7 16.3" />
  </Line>
);
export const BinIcon = ({ size }: { size?: number }) => (
  <Line size={size}>
    <path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3" />
  </Line>
);
export const EyeIcon = () => (
  <Line>
    <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
    <circle cx="12" cy="12" r="3" />
  </Line>
);
export const UploadIcon = () => (
  <Line>
    <path d="M12 16V5M7 10l5-5 5 5M5 20h14" />
  </Line>
);
export const FolderUploadIcon = () => (
  <Line>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    <path d="M12 16v-5M9.5 13.5 12 11l2.5 2.5" />
  </Line>
);
export const NewFolderIcon = () => (
  <Line>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    <path d="M12 10v6M9 13h6" />
  </Line>
);
export const ChevronIcon = () => (
  <Line size={14}>
    <path d="m9 6 6 6-6 6" />
  </Line>
);
export const LockIcon = () => (
  <Line size={12}>
    <rect x="5" y="11" width="14" height="10" rx="2" />
    <path d="M8 11V7a4 4 0 0 1 8 0v4" />
  </Line>
);
export const RestoreIcon = () => (
  <Line>
    <path d="M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5" />
  </Line>
);
export const DocumentIcon = ({ size = 44 }: { size?: number }) => (
  <Line size={size}>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5M9 13h6M9 17h6" />
  </Line>
);

/** A filled yellow folder. */
export function FolderIcon({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" className="kb-folder-icon">
      <path d="M2.5 6.5a2 2 0 0 1 2-2h4.6l2 2.2h8.4a2 2 0 0 1 2 2v9.8a2 2 0 0 1-2 2h-15a2 2 0 0 1-2-2z" fill="#f0b429" stroke="#d99e1d" strokeWidth="1" />
    </svg>
  );
}

export function EntryIcon({ isFolder, type, folderSize }: { isFolder: boolean; type?: string; folderSize: number }) {
  return isFolder ? <FolderIcon size={folderSize} /> : <FileTypeIcon icon={knowledgeIcon(type)} size={28} />;
}
