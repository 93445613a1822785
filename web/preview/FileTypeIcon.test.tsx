import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { FileTypeIcon, isShippedIcon, scopeIconIds } from './FileTypeIcon';
import { DEFAULT_FILE_ICON, FILE_TYPE_ICONS } from './fileTypes';

// The archive browsers' entry icons, beside the cards' table.
const ARCHIVE_ENTRY_ICONS = ['image', 'word', 'excel', 'powerpoint', 'pdf2', 'audio', 'video', 'markdown', 'json', 'html', 'text', 'zip']
  .map((kind) => `vscode-icons:file-type-${kind}`);

describe('the icons shipping with the build', () => {
  it.each([...new Set([...Object.values(FILE_TYPE_ICONS), ...ARCHIVE_ENTRY_ICONS, DEFAULT_FILE_ICON])])('%s is drawn from the build', (icon) => {
    expect(isShippedIcon(icon)).toBe(true);
    const { container } = render(<FileTypeIcon icon={icon} size={18} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-icon')).toBe(icon);
    expect(svg.getAttribute('width')).toBe('18');
    expect(svg.getAttribute('viewBox')).toBe('0 0 32 32');
    // Real drawing content, not an empty box.
    expect(svg.querySelector('path, rect, polygon, circle')).not.toBeNull();
  });

  it('draws the default file icon for a name the build does not carry', () => {
    const { container } = render(<FileTypeIcon icon="vscode-icons:file-type-cobol" size={20} className="x" />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-icon')).toBe(DEFAULT_FILE_ICON);
    expect(svg.getAttribute('class')).toBe('file-type-icon x');
  });
});

describe('icon ids', () => {
  it('renames ids and every reference to them', () => {
    const body = '<defs><linearGradient id="a"/><linearGradient id="ab" href="#a"/></defs><path fill="url(#a)"/><path fill="url(#ab)"/>';
    expect(scopeIconIds(body, 's1')).toBe(
      '<defs><linearGradient id="a-s1"/><linearGradient id="ab-s1" href="#a-s1"/></defs><path fill="url(#a-s1)"/><path fill="url(#ab-s1)"/>',
    );
  });

  it('gives two copies of an icon with gradients ids of their own that their fills reference', () => {
    const { container } = render(
      <>
        <FileTypeIcon icon="vscode-icons:file-type-word" size={18} />
        <FileTypeIcon icon="vscode-icons:file-type-word" size={18} />
      </>,
    );
    const ids = [...container.querySelectorAll('[id]')].map((el) => el.id);
    expect(ids.length).toBeGreaterThan(0);
    expect(new Set(ids).size).toBe(ids.length);
    for (const el of container.querySelectorAll('[fill^="url(#"]')) {
      const ref = /url\(#([^)]+)\)/.exec(el.getAttribute('fill')!)![1];
      expect(el.closest('svg')!.querySelector(`[id="${ref}"]`)).not.toBeNull();
    }
  });
});
