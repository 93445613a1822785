// Where saves go: the named targets, the user's save folder and names that overwrite nothing.
import { exists } from '../fs';
import { hostSaveDir } from '../host';
import { join, resolveDirectory, type ShellDirectory } from '../path';
import { invoke, isDesktopShell } from '../shell';

export type SaveTarget = 'default' | 'downloads' | 'desktop' | 'documents' | 'pictures' | 'videos';

/** The shell's folder for each named target; "default" is resolved by resolveSaveDir. */
export const SAVE_TARGET_DIRS: Readonly<Record<Exclude<SaveTarget, 'default'>, ShellDirectory>> = {
  downloads: 'Download',
  desktop: 'Desktop',
  documents: 'Document',
  pictures: 'Picture',
  videos: 'Video',
};

export const SAVE_TARGET_LABELS: Readonly<Record<SaveTarget, string>> = {
  default: '默认目录',
  downloads: '下载',
  desktop: '桌面',
  documents: '文档',
  pictures: '图片',
  videos: '视频',
};

function isNamedTarget(value: string): value is Exclude<SaveTarget, 'default'> {
  return Object.hasOwn(SAVE_TARGET_DIRS, value);
}

/** Any value as a target: a known name in any case and with blanks around it, else "default". */
export function normalizeTarget(value: unknown): SaveTarget {
  if (value === undefined || value === null || value === '') return 'default';
  const text = String(value).trim().toLowerCase();
  return isNamedTarget(text) ? text : 'default';
}

export function targetLabel(target: SaveTarget): string {
  return SAVE_TARGET_LABELS[target];
}

/**
 * The folder a save into `target` goes to. A named folder that cannot be resolved, and a save
 * folder that no longer exists, fall back quietly: the save still lands somewhere sensible.
 */
export async function resolveSaveDir(target?: unknown): Promise<string> {
  const normalized = normalizeTarget(target);
  if (normalized !== 'default') {
    try {
      return await resolveDirectory(SAVE_TARGET_DIRS[normalized]);
    } catch (err) {
      console.warn(`[saveLocation] 解析 ${normalized} 失败，回落默认目录`, err);
    }
  }
  const saveDir = hostSaveDir();
  if (saveDir) {
    try {
      if (await exists(saveDir)) return saveDir;
      console.warn('[saveLocation] 配置的默认目录不存在，回落下载目录:', saveDir);
    } catch {
      // An existence test that fails says nothing about the folder: take the downloads.
    }
  }
  return downloadsDir();
}

/** The downloads folder, or the home folder where the system names none. */
export async function downloadsDir(): Promise<string> {
  try {
    return await resolveDirectory('Download');
  } catch {
    return resolveDirectory('Home');
  }
}

/** Lets the user pick the folder for automatic saves; null when cancelled or outside the shell. */
export async function pickSaveDirectory(current?: string): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const args: Record<string, unknown> = { directory: true, multiple: false, title: '选择文件保存目录' };
  if (current) args.defaultPath = current;
  return invoke<string | null>('plugin:dialog|open', args);
}

/**
 * A name split for numbering: at its last "." unless that dot starts the name (".env" has no
 * extension). Not the save dialogs' extension rule, which wants letters or digits after the dot.
 */
export function splitFileName(name: string): { base: string; ext: string } {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? { base: name.slice(0, dot), ext: name.slice(dot) } : { base: name, ext: '' };
}

const MAX_NUMBERED = 999;

/**
 * A name in `folder` that no file has yet: the name itself, else "base(n).ext". The page's own
 * check only: between it and the write another save may take the name, so automatic saves leave
 * the choice to the shell's exclusive create instead.
 */
export async function uniqueFileName(folder: string, name: string): Promise<string> {
  const taken = async (candidate: string) => {
    try {
      return await exists(join(folder, candidate));
    } catch {
      return false;
    }
  };
  if (!(await taken(name))) return name;
  const { base, ext } = splitFileName(name);
  for (let n = 1; n <= MAX_NUMBERED; n += 1) {
    const candidate = `${base}(${n})${ext}`;
    if (!(await taken(candidate))) return candidate;
  }
  return `${base}_${Date.now()}${ext}`;
}
