import { invoke } from './shell';

export function mkdir(path: string, options: { recursive: boolean }): Promise<void> {
  return invoke<null>('plugin:fs|mkdir', { path, recursive: options.recursive }).then(() => undefined);
}

export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

/** Replaces the file's content; the shell creates it readable by the user alone. */
export function writeTextFile(path: string, contents: string): Promise<void> {
  return invoke<null>('plugin:fs|write_text_file', { path, contents }).then(() => undefined);
}

export function remove(path: string): Promise<void> {
  return invoke<null>('plugin:fs|remove', { path }).then(() => undefined);
}
