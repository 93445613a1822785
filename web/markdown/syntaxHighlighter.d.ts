// The highlighter's typings declare its deep import paths as ambient modules: load them.
/// <reference types="react-syntax-highlighter" />

// The async build's table of grammar loaders, by loader key.
declare module 'react-syntax-highlighter/dist/esm/async-languages/prism' {
  const loaders: Record<string, (register: (name: string, language: unknown) => void) => Promise<void>>;
  export default loaders;
}

// Helpers of the highlighter's own renderer that its typings leave out (see codeRenderer.ts).
declare module 'react-syntax-highlighter/dist/esm/create-element' {
  import type { CSSProperties } from 'react';
  export function createStyleObject(
    classNames: string[],
    elementStyle: CSSProperties,
    stylesheet: Record<string, CSSProperties>,
  ): CSSProperties;
  export function createClassNameString(classNames: string[]): string;
}
