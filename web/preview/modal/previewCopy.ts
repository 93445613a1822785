// The temporary copy a file is opened from in the system's default application.
import { mkdir } from '../../desktop/fs';
import { openPath } from '../../desktop/opener';
import { join, resolveDirectory } from '../../desktop/path';
import { writeBlobToPath } from '../../desktop/save/save';

export const PREVIEW_COPY_FOLDER = 'vyt-preview';
const COPY_PREFIX = '岚序预览_';

/** "岚序预览_<time in base 36>_<name>", with the characters no file name may hold replaced. */
export function previewCopyName(filename: string, now: number = Date.now()): string {
  return `${COPY_PREFIX}${now.toString(36)}_${filename.replace(/[\\/:*?"<>|]/g, '_')}`;
}

/** The temporary folder of the copies and the path of a new copy of `filename`. */
export async function previewCopyPath(filename: string): Promise<string> {
  const folder = join(await resolveDirectory('Temp'), PREVIEW_COPY_FOLDER);
  try {
    await mkdir(folder, { recursive: true });
  } catch {
    // It may exist already; a real failure shows in the write that follows.
  }
  return join(folder, previewCopyName(filename));
}

/** Writes the file to a temporary copy and opens it in the system's default application. */
export async function openPreviewCopy(file: File): Promise<void> {
  const path = await previewCopyPath(file.name);
  await writeBlobToPath(path, file);
  await openPath(path);
}
