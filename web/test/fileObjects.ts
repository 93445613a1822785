// jsdom's file objects cannot be read (no arrayBuffer or stream) nor sent by fetch; the browsers'
// can. Test files of code that reads or posts them swap in Node's, which behave as the browsers'
// do, from the moment they load (their tables make file objects too). Only there: jsdom's
// FormData takes jsdom's own file objects alone.
import { Blob as NodeBlob, File as NodeFile } from 'node:buffer';
import { afterAll } from 'vitest';

export function withReadableFileObjects(): void {
  const jsdomBlob = globalThis.Blob;
  const jsdomFile = globalThis.File;
  globalThis.Blob = NodeBlob as unknown as typeof Blob;
  globalThis.File = NodeFile as unknown as typeof File;
  afterAll(() => {
    globalThis.Blob = jsdomBlob;
    globalThis.File = jsdomFile;
  });
}
