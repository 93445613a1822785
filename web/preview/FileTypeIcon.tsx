// A file-type icon of the vscode-icons set by its name, drawn from the icons that ship with the build.
import { useId, useMemo } from 'react';
import shippedIcons from 'virtual:file-type-icons';
import { DEFAULT_FILE_ICON } from './fileTypes';
import './styles/icons.css';

export interface FileTypeIconProps {
  /** An icon name such as "vscode-icons:file-type-pdf2". */
  icon: string;
  size: number;
  className?: string;
}

/** The icon's SVG content with its ids made unique to one instance. */
export function scopeIconIds(body: string, scope: string): string {
  // Two icons with gradients on one page would otherwise share ids, and one hidden copy can blank
  // the other's fill.
  const ids = [...body.matchAll(/\bid="([^"]+)"/g)].map((m) => m[1]);
  let scoped = body;
  for (const id of ids) {
    const escaped = id.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    scoped = scoped
      .replace(new RegExp(`\\bid="${escaped}"`, 'g'), `id="${id}-${scope}"`)
      .replace(new RegExp(`url\\(#${escaped}\\)`, 'g'), `url(#${id}-${scope})`)
      .replace(new RegExp(`href="#${escaped}"`, 'g'), `href="#${id}-${scope}"`);
  }
  return scoped;
}

/** Whether the build carries this icon (any other name draws the default file icon). */
export function isShippedIcon(icon: string): boolean {
  return Object.hasOwn(shippedIcons, icon);
}

export function FileTypeIcon({ icon, size, className }: FileTypeIconProps) {
  const name = isShippedIcon(icon) ? icon : DEFAULT_FILE_ICON;
  const scope = useId().replace(/[^A-Za-z0-9]/g, '');
  const { body, width, height } = shippedIcons[name];
  // The content is the icon package's own SVG, read at build time; no outside text reaches it.
  const html = useMemo(() => ({ __html: scopeIconIds(body, `i${scope}`) }), [body, scope]);
  return (
    <svg
      className={className ? `file-type-icon ${className}` : 'file-type-icon'}
      data-icon={name}
      aria-hidden="true"
      focusable="false"
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox={`0 0 ${width} ${height}`}
      dangerouslySetInnerHTML={html}
    />
  );
}
