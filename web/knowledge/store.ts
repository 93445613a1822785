// The knowledge panel's state: the live entries and the trash of the current workspace, the
// running upload with its progress and error banner, and the operations on them. Replies for a
// workspace that is no longer current, or overtaken by a newer load, are dropped.
import { messageOf } from '../core/api/apiError';
import { create } from 'zustand';
import { useAuthStore } from '../core/session/authStore';
import { toast } from '../core/notices/toast';
import { errorText } from '../desktop/errorText';
import { pathBaseName } from '../desktop/path';
import {
  createKnowledgeFolder,
  deleteKnowledgeFile,
  emptyKnowledgeTrash,
  fetchKnowledgeFiles,
  moveKnowledgeFile,
  renameKnowledgeFile,
  restoreKnowledgeFile,
  uploadKnowledgeFile,
  validateKnowledgeUpload,
  KNOWLEDGE_UPLOAD_MAX_BYTES,
  type KnowledgeFile,
} from './api/knowledgeApi';
import { runInSlices } from '../core/api/slices';
import { buildIndex, childrenOf, indexSteps, isSameOrInside, newFolderName, parentOf, type TreeIndex } from './tree';

export interface UploadProgress {
  done: number;
  total: number;
  current: string;
  percent?: number;
}

export interface KnowledgeState {
  files: KnowledgeFile[];
  index: TreeIndex;
  loading: boolean;
  trash: KnowledgeFile[];
  trashIndex: TreeIndex;
  trashLoading: boolean;
  /** Why the last load of a list failed (what it showed before stays), or null. */
  filesError: string | null;
  trashError: string | null;
  /** Whether a load of the list has succeeded since the workspace was chosen: before it, an empty list is no news. */
  filesLoaded: boolean;
  trashLoaded: boolean;
  progress: UploadProgress | null;
  banner: string | null;
}

const EMPTY_INDEX = buildIndex([]);

const initial: KnowledgeState = {
  files: [],
  index: EMPTY_INDEX,
  loading: false,
  trash: [],
  trashIndex: EMPTY_INDEX,
  trashLoading: false,
  filesError: null,
  trashError: null,
  filesLoaded: false,
  trashLoaded: false,
  progress: null,
  banner: null,
};

/** Shown when a list could not be read and the service said nothing users can read. */
export const LOAD_FAILED = '加载失败，请重试';

export const useKnowledgeStore = create<KnowledgeState>()(() => ({ ...initial }));

const set = (partial: Partial<KnowledgeState>) => useKnowledgeStore.setState(partial);
const get = () => useKnowledgeStore.getState();

function workspace(): string | null {
  return useAuthStore.getState().currentWorkspaceId;
}

let filesSeq = 0;
let trashSeq = 0;
let controller: AbortController | null = null;

/** Forgets the lists of the workspace left, so nothing of it shows while the next one loads. */
export function resetKnowledgeLists(): void {
  filesSeq++;
  trashSeq++;
  // Lists and their states start over; an upload's progress and the banner stay.
  const { progress, banner } = get();
  set({ ...initial, progress, banner });
}

export async function loadFiles(): Promise<void> {
  const ws = workspace();
  if (!ws) return;
  const seq = ++filesSeq;
  set({ loading: true });
  try {
    const files = await fetchKnowledgeFiles(ws);
    if (seq !== filesSeq || workspace() !== ws) return;
    const index = await runInSlices(indexSteps(files));
    if (seq === filesSeq && workspace() === ws) set({ files, index, filesError: null, filesLoaded: true });
  } catch (err) {
    console.error('[Knowledge] Failed to load files:', err);
    // What was shown stays; the failure is told beside it, never as an empty list.
    if (seq === filesSeq && workspace() === ws) set({ filesError: messageOf(err, LOAD_FAILED) });
  } finally {
    if (seq === filesSeq) set({ loading: false });
  }
}

export async function loadTrash(): Promise<void> {
  const ws = workspace();
  if (!ws) return;
  const seq = ++trashSeq;
  set({ trashLoading: true });
  try {
    const trash = await fetchKnowledgeFiles(ws, true);
    if (seq !== trashSeq || workspace() !== ws) return;
    const trashIndex = await runInSlices(indexSteps(trash));
    if (seq === trashSeq && workspace() === ws) set({ trash, trashIndex, trashError: null, trashLoaded: true });
  } catch (err) {
    console.error('[Knowledge] Failed to load trash:', err);
    if (seq === trashSeq && workspace() === ws) set({ trashError: messageOf(err, LOAD_FAILED) });
  } finally {
    if (seq === trashSeq) set({ trashLoading: false });
  }
}

export function reloadBoth(): Promise<void> {
  return Promise.all([loadFiles(), loadTrash()]).then(() => undefined);
}

// ---- uploads ----------------------------------------------------------------------------------

const BUSY = '已有上传任务进行中，请先终止或等待完成';

export function isUploading(): boolean {
  return controller !== null;
}

export function setBanner(text: string | null): void {
  set({ banner: text });
}

function stoppedNotice(uploaded: number): void {
  toast.info(uploaded > 0 ? `已终止上传，已完成 ${uploaded} 个文件` : '已终止上传');
}

function endUpload(): void {
  controller = null;
  set({ progress: null });
}

function setProgress(progress: UploadProgress): void {
  // A late progress event of a run already ended must not bring the row back.
  if (controller) set({ progress });
}

/**
 * Uploads files one after the other into `destination`. `earlyErrors` are failures found before
 * the start (files of a drop that could not be read): shown once the start has cleared the banner.
 */
export async function uploadFiles(files: readonly File[], destination: string | null, earlyErrors: readonly string[] = []): Promise<void> {
  const ws = workspace();
  if (!ws) return;
  if (controller) {
    toast.info(BUSY);
    return;
  }
  set({ banner: earlyErrors.length > 0 ? earlyErrors[earlyErrors.length - 1]! : null });
  if (files.length === 0) return;
  const run = new AbortController();
  controller = run;
  const total = files.length;
  set({ progress: { done: 0, total, current: '准备上传…', percent: 0 } });
  let uploaded = 0;
  try {
    for (let i = 0; i < files.length; i++) {
      if (run.signal.aborted) break;
      const file = files[i]!;
      const refusal = validateKnowledgeUpload(file);
      if (refusal) {
        set({ banner: refusal });
        continue;
      }
      setProgress({ done: i, total, current: file.name, percent: i / total });
      try {
        const reply = await uploadKnowledgeFile(
          file,
          ws,
          destination,
          (fraction) => {
            if (!run.signal.aborted) setProgress({ done: i, total, current: file.name, percent: (i + fraction) / total });
          },
          run.signal,
        );
        uploaded++;
        if (reply.warning) toast.info(reply.warning);
      } catch (err) {
        if (run.signal.aborted) break;
        set({ banner: messageOf(err, '上传失败') });
      }
    }
    await loadFiles();
    if (run.signal.aborted) stoppedNotice(uploaded);
  } finally {
    endUpload();
  }
}

/** The path of a picked file relative to the picked folder's parent, or its name. */
export function relativePathOf(file: File): string {
  const rel = (file as File & { webkitRelativePath?: string }).webkitRelativePath;
  return rel ? rel : file.name;
}

function folderPathOf(relative: string): string | null {
  const segments = relative.split('/');
  return segments.length > 1 ? segments.slice(0, -1).join('/') : null;
}

/** Rebuilds the picked folder's tree of subfolders in `destination`, then uploads its files into it. */
export async function uploadFolder(files: readonly File[], destination: string | null): Promise<void> {
  const ws = workspace();
  if (files.length === 0 || !ws) return;
  if (controller) {
    toast.info(BUSY);
    return;
  }
  const run = new AbortController();
  controller = run;
  const total = files.length;
  set({ banner: null, progress: { done: 0, total, current: '正在创建文件夹结构…' } });
  const snapshot = get().index;
  const folders = new Map<string, string>();
  const paths: string[] = [];
  for (const file of files) {
    const path = folderPathOf(relativePathOf(file));
    if (path !== null && !paths.includes(path)) paths.push(path);
  }
  let uploaded = 0;
  let failed = 0;
  let warning: string | null = null;
  try {
    for (const path of paths) {
      if (!(await ensureFolder(path, ws, destination, snapshot, folders, run.signal))) break;
    }
    if (!run.signal.aborted) {
      await loadFiles();
      let sent = 0;
      for (let i = 0; i < files.length; i++) {
        if (run.signal.aborted) break;
        const file = files[i]!;
        const relative = relativePathOf(file);
        setProgress({ done: i, total, current: relative, percent: i / total });
        if (validateKnowledgeUpload(file)) {
          failed++;
          continue;
        }
        const path = normalise(folderPathOf(relative) ?? '');
        const target = path === '' ? destination : folders.get(path);
        // A file whose folder could not be made fails; it never lands in another folder.
        if (target === undefined) {
          failed++;
          continue;
        }
        try {
          const reply = await uploadKnowledgeFile(
            file,
            ws,
            target,
            (fraction) => {
              if (!run.signal.aborted) setProgress({ done: i, total, current: relative, percent: (i + fraction) / total });
            },
            run.signal,
          );
          uploaded++;
          if (reply.warning) warning = reply.warning;
        } catch {
          if (run.signal.aborted) break;
          failed++;
        }
        sent++;
        if (sent % 3 === 0) void loadFiles();
      }
    }
    await loadFiles();
    if (run.signal.aborted) {
      stoppedNotice(uploaded);
    } else {
      if (failed > 0) set({ banner: `${failed} 个文件上传失败` });
      if (warning) toast.info(warning);
      if (uploaded > 0) toast.success(`已上传 ${uploaded} 个文件`);
    }
  } finally {
    endUpload();
  }
}

function normalise(path: string): string {
  return path
    .split('/')
    .filter((s) => s !== '')
    .join('/');
}

async function ensureFolder(
  path: string,
  ws: string,
  destination: string | null,
  snapshot: TreeIndex,
  folders: Map<string, string>,
  signal: AbortSignal,
): Promise<boolean> {
  let parent = destination;
  let relative = '';
  for (const segment of path.split('/')) {
    if (segment === '') continue;
    relative = relative ? `${relative}/${segment}` : segment;
    if (signal.aborted) return false;
    const known = folders.get(relative);
    if (known !== undefined) {
      parent = known;
      continue;
    }
    const existing = childrenOf(snapshot, parent).find((e) => e.isFolder && e.name === segment);
    if (existing) {
      parent = existing.id;
    } else {
      try {
        parent = (await createKnowledgeFolder(ws, segment, parent)).id;
      } catch {
        if (!signal.aborted) set({ banner: `文件夹创建失败：${relative}` });
        return false;
      }
    }
    folders.set(relative, parent);
  }
  return true;
}

export function stopUpload(): void {
  if (!controller) return;
  controller.abort();
  const progress = get().progress;
  if (progress) set({ progress: { ...progress, current: '正在终止上传…' } });
}

export interface DropReader {
  size(path: string): Promise<number>;
  read(path: string): Promise<Uint8Array>;
}

/**
 * Files dropped from the system: each read whole into a file named by its path's last segment,
 * then all uploaded together. A file above the upload limit is refused by its size, unread.
 */
export async function uploadDroppedPaths(paths: readonly string[], destination: string | null, reader: DropReader): Promise<void> {
  if (!workspace() || paths.length === 0) return;
  if (controller) {
    toast.info(BUSY);
    return;
  }
  const files: File[] = [];
  const errors: string[] = [];
  for (const path of paths) {
    const name = pathBaseName(path);
    try {
      const size = await reader.size(path);
      if (size > KNOWLEDGE_UPLOAD_MAX_BYTES) {
        errors.push(validateKnowledgeUpload({ name, type: '', size }) ?? `文件过大：${name}`);
        continue;
      }
      files.push(new File([(await reader.read(path)) as BlobPart], name));
    } catch (err) {
      errors.push(`读取失败：${errorText(err, '无法读取该文件')}`);
    }
  }
  if (files.length === 0) {
    if (errors.length > 0) set({ banner: errors[errors.length - 1]! });
    return;
  }
  await uploadFiles(files, destination, errors);
}

// ---- entry operations -------------------------------------------------------------------------

export async function createFolder(current: string | null): Promise<void> {
  const ws = workspace();
  if (!ws) return;
  const name = newFolderName(childrenOf(get().index, current));
  try {
    await createKnowledgeFolder(ws, name, current);
    await loadFiles();
  } catch (err) {
    toast.error(messageOf(err, '创建失败'));
  }
}

export async function moveEntry(id: string, destination: string | null): Promise<void> {
  const index = get().index;
  const entry = index.byId.get(id);
  if (!entry || parentOf(entry) === destination) return;
  if (destination !== null && isSameOrInside(index, id, destination)) {
    toast.error('不能移动到自身或其子文件夹内');
    return;
  }
  try {
    await moveKnowledgeFile(id, destination);
    await loadFiles();
  } catch (err) {
    toast.error(messageOf(err, '移动失败'));
  }
}

/** Renames; true when the dialog may close. */
export async function renameEntry(entry: KnowledgeFile, newName: string): Promise<boolean> {
  if (newName === entry.name) return true;
  try {
    await renameKnowledgeFile(entry.id, newName);
  } catch (err) {
    toast.error(messageOf(err, '重命名失败'));
    return false;
  }
  void loadFiles();
  return true;
}

export async function deleteEntry(id: string): Promise<void> {
  try {
    await deleteKnowledgeFile(id);
  } catch (err) {
    console.error('[Knowledge] Delete failed:', err);
    // The service's broadcast bar lies under the panel: the failure is told here.
    toast.error(messageOf(err, '删除失败'));
    return;
  }
  await reloadBoth();
}

export async function restoreEntry(id: string): Promise<void> {
  try {
    await restoreKnowledgeFile(id);
  } catch (err) {
    toast.error(messageOf(err, '恢复失败'));
    return;
  }
  toast.success('已恢复');
  await reloadBoth();
}

/** Empties the trash; true when the confirmation may close. */
export async function emptyTrash(): Promise<boolean> {
  const ws = workspace();
  if (!ws) return false;
  try {
    await emptyKnowledgeTrash(ws);
  } catch (err) {
    toast.error(messageOf(err, '清空失败'));
    return false;
  }
  toast.success('回收站已清空');
  void loadTrash();
  return true;
}
