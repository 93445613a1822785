// Whether the program's window is in full-screen mode, asked again on every resize; always false
// in a browser. The full-window pages and the chat page's header keep room for a Mac's window
// buttons only outside full screen.
import { useEffect, useState } from 'react';
import { isDesktopShell } from '../../desktop/shell';
import { isWindowFullscreen } from '../../desktop/window';

export function useFullscreen(): boolean {
  const [fullscreen, setFullscreen] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const ask = () => {
      isWindowFullscreen().then(
        (value) => {
          if (live) setFullscreen(value);
        },
        () => {
          // keeps its value
        },
      );
    };
    ask();
    window.addEventListener('resize', ask);
    return () => {
      live = false;
      window.removeEventListener('resize', ask);
    };
  }, []);
  return fullscreen;
}
