// The images of one chat message, as the gallery's group.
import type { ImageGroup } from './types';

/** The group of `img`'s message bubble, with `img` as the first shown; null outside a bubble. */
export function collectMessageImages(img: HTMLImageElement): ImageGroup | null {
  const bubble = img.closest('.msg-ai, .msg-user');
  if (!bubble) return null;
  const images = [...bubble.querySelectorAll<HTMLImageElement>('img[data-msg-img]')];
  const index = images.indexOf(img);
  if (images.length === 0 || index < 0) return null;
  return {
    items: images.map((image, i) => ({
      src: image.getAttribute('data-full') ?? image.src,
      name: image.alt !== '' ? image.alt : `图片 ${i + 1}`,
    })),
    index,
  };
}
