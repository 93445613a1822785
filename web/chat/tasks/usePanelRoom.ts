// The floating task panels lie over the top of the message list. So that they never cover what
// the user must read or click, the list keeps room for them: `--chat-panel-room` on the main
// column is how far the panels reach below the header (0 without panels), and the list's view
// begins that much lower (tasks.css). A list that showed its end still shows it after.
import { useEffect, type RefObject } from 'react';

/** Space kept between the lowest panel and the content under it, in px. */
const GAP = 8;

export function usePanelRoom(main: RefObject<HTMLElement | null>, panels: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const column = main.current;
    const holder = panels.current;
    if (!column || !holder || typeof ResizeObserver === 'undefined') return;
    let shown = -1;
    const measure = () => {
      // From the header's foot, where the list begins without room: the room itself moves the list.
      const header = column.querySelector('.chat-header');
      const top = header ? header.getBoundingClientRect().bottom : column.getBoundingClientRect().top;
      let bottom = top;
      for (const panel of Array.from(holder.children)) bottom = Math.max(bottom, panel.getBoundingClientRect().bottom);
      const room = bottom > top ? Math.ceil(bottom - top) + GAP : 0;
      if (room === shown) return;
      shown = room;
      const list = column.querySelector('.chat-messages');
      const atEnd = list !== null && list.scrollHeight - list.scrollTop - list.clientHeight < 2;
      column.style.setProperty('--chat-panel-room', `${room}px`);
      if (list && atEnd) list.scrollTop = list.scrollHeight;
    };
    const sizes = new ResizeObserver(measure);
    const watch = () => {
      sizes.disconnect();
      sizes.observe(column);
      for (const panel of Array.from(holder.children)) sizes.observe(panel);
      measure();
    };
    // Panels come and go (and fold) with the conversation's work.
    const children = new MutationObserver(watch);
    children.observe(holder, { childList: true });
    watch();
    return () => {
      children.disconnect();
      sizes.disconnect();
      column.style.removeProperty('--chat-panel-room');
    };
  }, [main, panels]);
}
