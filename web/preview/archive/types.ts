export interface ArchiveBrowserProps {
  file: Blob;
  /** Opens a file taken out of the archive (the modal shows it in a nested modal). */
  onOpenFile: (file: File) => void;
}
