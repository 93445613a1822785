// Plug-ins for the engine's own tests: each render waits until the test settles it, so a test can
// overtake, destroy or fail a render at the moment it chooses.
import type { PluginInstance, PluginRenderContext, ViewerFile, ViewerPlugin } from '../types';

export interface PendingRender {
  context: PluginRenderContext;
  instance: PluginInstance & { destroy: ReturnType<typeof vi.fn> };
  /** Yields the instance (after drawing `text` into the viewport). */
  finish(text?: string): Promise<void>;
  fail(reason: unknown): Promise<void>;
}

export interface HeldPlugin extends ViewerPlugin {
  renders: PendingRender[];
  /** The render of this call, once it has begun. */
  nth(index: number): Promise<PendingRender>;
}

/** Lets the promise callbacks queued so far run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

export function heldPlugin(
  name = 'held',
  {
    match = () => true,
    makeInstance = () => ({ destroy: vi.fn(), command: vi.fn(() => true) }),
  }: {
    match?: (file: ViewerFile) => boolean | Promise<boolean>;
    makeInstance?: () => PluginInstance;
  } = {},
): HeldPlugin {
  const renders: PendingRender[] = [];
  const plugin: HeldPlugin = {
    name,
    renders,
    match,
    render(context) {
      return new Promise<PluginInstance>((resolve, reject) => {
        const instance = makeInstance() as PendingRender['instance'];
        let drawn: HTMLElement | undefined;
        const ownDestroy = instance.destroy.bind(instance);
        // Like a real renderer, the instance takes away what it drew.
        instance.destroy = vi.fn(() => {
          drawn?.remove();
          ownDestroy();
        });
        renders.push({
          context,
          instance,
          async finish(text) {
            if (text !== undefined) {
              drawn = document.createElement('p');
              drawn.textContent = text;
              context.viewport.append(drawn);
            }
            resolve(instance);
            await settle();
          },
          async fail(reason) {
            reject(reason);
            await settle();
          },
        });
      });
    },
    async nth(index) {
      await vi.waitFor(() => {
        if (!renders[index]) throw new Error(`render ${index} has not begun`);
      });
      return renders[index];
    },
  };
  return plugin;
}

/** A container in the document, removed by the caller's cleanup. */
export function makeContainer(): HTMLDivElement {
  const container = document.createElement('div');
  container.id = 'viewer-under-test';
  document.body.append(container);
  return container;
}
