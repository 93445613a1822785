// Work that should not compete with the frame the page is drawing.

/**
 * Runs `task` once the frame in the making is drawn, or after 100 ms where none comes (a page
 * that is not shown draws no frames).
 */
export function afterNextFrame(task: () => void): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    task();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0));
  setTimeout(run, 100);
}
