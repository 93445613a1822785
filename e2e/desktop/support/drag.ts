// Dragging files from another program onto the window: the drag source tool and a pointer that
// moves like a hand on the X display.
import { spawn, type ChildProcess } from 'node:child_process';
import { DRAG_SOURCE_EXE, killGroup, type Geometry, type Screen } from './desktop.ts';
import { waitFor } from './webdriver.ts';

export interface Point { x: number; y: number }

export const middleOf = (g: Geometry): Point => ({ x: g.x + Math.round(g.width / 2), y: g.y + Math.round(g.height / 2) });

/** A window of another program offering files for dragging; it reports what becomes of a drag. */
export class DragSource {
  readonly lines: string[] = [];
  private constructor(private readonly child: ChildProcess) {
    let partial = '';
    child.stdout!.on('data', (d: Buffer) => {
      const text = partial + d.toString();
      const parts = text.split('\n');
      partial = parts.pop()!;
      this.lines.push(...parts);
    });
  }

  /** Opens the source at `at` offering `paths`, and waits until it stands there. */
  static async start(env: NodeJS.ProcessEnv, screen: Screen, paths: string[], at: Point) {
    const child = spawn(DRAG_SOURCE_EXE, [`--at=${at.x},${at.y}`, ...paths], {
      env, stdio: ['ignore', 'pipe', 'inherit'], detached: true,
    });
    const source = new DragSource(child);
    const id = await waitFor('the drag source window', () => source.lines.find((l) => l.startsWith('window '))?.slice(7), 10000);
    const box = await waitFor('the drag source in place', async () => {
      const g = await screen.geometry(id);
      return g.x === at.x && g.y === at.y && g.width > 0 ? g : undefined;
    }, 5000);
    return { source, box };
  }

  /** The report lines from `from` on that start with `prefix`. */
  saw(prefix: string, from = 0) { return this.lines.slice(from).filter((l) => l.startsWith(prefix)); }

  stop() {
    if (this.child.pid) killGroup(this.child.pid);
  }
}

/** The pointer with its first button, moved in small steps as a hand moves it. */
export class Hand {
  /** Whether the button is held (a failed test lets it go for the next). */
  held = false;

  constructor(private readonly screen: Screen) {}

  /** Moves in small steps, so that every program on the way sees the pointer pass. */
  async glide(from: Point, to: Point, step = 12) {
    const n = Math.max(1, Math.ceil(Math.hypot(to.x - from.x, to.y - from.y) / step));
    for (let i = 1; i <= n; i++) await this.screen.moveTo(from.x + ((to.x - from.x) * i) / n, from.y + ((to.y - from.y) * i) / n);
    return to;
  }

  async letGo() {
    this.held = false;
    await this.screen.release(1);
  }

  /**
   * Presses on `at` and moves on in small steps until `began` says a drag started (GTK starts one
   * only once the pointer has gone some pixels with the button held).
   */
  async pickUp(at: Point, began: () => Promise<boolean> | boolean) {
    await this.screen.moveTo(at.x, at.y);
    await this.screen.press(1);
    this.held = true;
    let pos = { ...at };
    await waitFor('the drag to begin', async () => {
      if (await began()) return true;
      pos = { x: pos.x + 3, y: pos.y + 1 };
      await this.screen.moveTo(pos.x, pos.y);
      return false;
    }, 10000);
    return pos;
  }

  /** Keeps nudging the pointer around `at` until `probe` says the page has seen `what`. */
  async hoverUntil(what: string, at: Point, probe: () => Promise<boolean>) {
    let i = 0;
    await waitFor(what, async () => {
      if (await probe()) return true;
      await this.screen.moveTo(at.x + (i++ % 2 ? 4 : -4), at.y);
      return false;
    }, 10000);
  }
}
