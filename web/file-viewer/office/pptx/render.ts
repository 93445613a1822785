// Draws a deck with the slide library under a time limit. The library draws into a detached
// container that moves in only when it finishes in time, so late output never lands on top of the
// outline shown instead.
import '../../styles/pptx.css';
import { openZip, PackageLimitError, type ZipPackage } from '../zip';
import { openDeck } from './deck';
import { fitSlides } from './fit';
import { renderPresentationSummary, renderSlideOutline } from './outline';
import { repairSlides } from './repair';
import { analyzePptxStructure, type PresentationStructure } from './structure';

export const PPTX_RENDER_TIMEOUT_MS = 12_000;

declare global {
  // Tests and embedders may shorten or lengthen the limit; read at every rendering.
  var __QVW_PPTX_RENDER_TIMEOUT_MS__: unknown;
}

export function pptxRenderTimeout(): number {
  const value = globalThis.__QVW_PPTX_RENDER_TIMEOUT_MS__;
  return typeof value === 'number' && value > 0 ? value : PPTX_RENDER_TIMEOUT_MS;
}

/** The open operation the renderer relies on; replaceable so tests can stand in a slow library. */
export type DeckOpener = (bytes: ArrayBuffer, container: HTMLElement) => Promise<void>;

function withTimeLimit(work: Promise<void>, ms: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`PPTX rendering timed out after ${ms}ms.`)), ms);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/** Resolves to what ends the slides' fitting (nothing to end for the outline or a notice). */
export async function renderPptx(panel: HTMLElement, bytes: ArrayBuffer, open: DeckOpener = openDeck): Promise<() => void> {
  const viewer = document.createElement('div');
  viewer.className = 'qvw-pptx-viewer';
  let archive: ZipPackage | null = null;
  let structure: PresentationStructure | null = null;
  let overLimit: PackageLimitError | null = null;
  try {
    archive = await openZip(bytes);
    structure = await analyzePptxStructure(archive);
    renderPresentationSummary(panel, structure);
  } catch (error) {
    // A package over the reader's bounds never reaches the library, which would inflate it whole.
    if (error instanceof PackageLimitError) overLimit = error;
    console.warn('PPTX structure insight extraction failed:', error);
  }
  panel.append(viewer);
  const staging = document.createElement('div');
  staging.className = viewer.className;
  try {
    await withTimeLimit(
      Promise.resolve().then(() => {
        if (overLimit) throw overLimit;
        return open(bytes, staging);
      }),
      pptxRenderTimeout(),
    );
    repairSlides(staging);
    viewer.replaceChildren(...Array.from(staging.childNodes));
    return fitSlides(viewer);
  } catch (error) {
    viewer.replaceChildren();
    if (!structure && archive) structure = await analyzePptxStructure(archive);
    if (structure) {
      renderSlideOutline(viewer, structure);
      return () => {};
    }
    const message = error instanceof Error ? error.message : String(error);
    viewer.textContent = message.includes('timed out')
      ? 'PPTX 渲染超时，请稍后重试或转换为 PDF 后预览。'
      : 'PPTX 渲染失败，请检查文件是否损坏。';
    return () => {};
  }
}
