import type { PluginRenderContext } from '../types';

const MIN_ZOOM = 0.25;
const MAX_ZOOM = 4;
const STEP = 0.25;
const COMMANDS = new Set(['zoom-in', 'zoom-out', 'zoom-reset', 'rotate-right', 'rotate-left']);

export interface MediaTransform {
  apply(): void;
  setAvailable(available: boolean): void;
  canCommand(name: string): boolean;
  command(name: string): boolean;
  destroy(): void;
}

const round2 = (value: number) => Math.round(value * 100) / 100;

/** Zoom and rotation of a media element, drawn as a CSS transform. It starts at 100% whatever the
 *  viewer's zoom option says: the option is meant for pictures, not for a player's controls. */
export function createMediaTransform(element: HTMLElement, context: Pick<PluginRenderContext, 'toolbar'>): MediaTransform {
  let zoom = 1;
  let rotation = 0;
  let available = true;

  const apply = () => {
    element.style.transformOrigin = 'center center';
    element.style.transform = `scale(${zoom}) rotate(${rotation}deg)`;
    context.toolbar?.setZoom(zoom);
  };
  const canCommand = (name: string) => available && COMMANDS.has(name);

  return {
    apply,
    setAvailable(next) {
      available = next;
      if (next) apply();
      else context.toolbar?.setZoom(undefined);
    },
    canCommand,
    command(name) {
      if (!canCommand(name)) return false;
      if (name === 'zoom-in') zoom = Math.min(MAX_ZOOM, round2(zoom + STEP));
      else if (name === 'zoom-out') zoom = Math.max(MIN_ZOOM, round2(zoom - STEP));
      else if (name === 'rotate-right') rotation += 90;
      else if (name === 'rotate-left') rotation -= 90;
      else {
        zoom = 1;
        rotation = 0;
      }
      apply();
      return true;
    },
    destroy() {
      context.toolbar?.setZoom(undefined);
    },
  };
}
