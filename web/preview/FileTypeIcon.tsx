// A file-type icon of the vscode-icons set by its name, drawn from the icons that ship with the build.
export interface FileTypeIconProps {
  /** An icon name such as "vscode-icons:file-type-pdf2". */
  icon: string;
  size: number;
  className?: string;
}

export function FileTypeIcon({ icon, size, className }: FileTypeIconProps) {
  return <span className={className} data-icon={icon} aria-hidden="true" style={{ display: 'inline-block', width: size, height: size }} />;
}
