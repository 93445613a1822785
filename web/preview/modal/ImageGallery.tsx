// The image group of a message, one image at a time, with zoom, rotation and keys.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { galleryKey, galleryWheel, rotateRight, showImage, zoomIn, zoomOut, type GalleryView } from './gallery';
import type { ImageGroupItem } from './types';

export interface ImageGalleryProps {
  items: ImageGroupItem[];
  view: GalleryView;
  onView(view: GalleryView): void;
}

export function ImageGallery({ items, view, onView }: ImageGalleryProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const latest = useRef({ view, onView, count: items.length });
  latest.current = { view, onView, count: items.length };

  // Keys from the frame the gallery is first drawn in.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { view, onView, count } = latest.current;
      const next = galleryKey(view, event.key, count);
      if (next && next !== view) onView(next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // A wheel listener React attaches is passive, and the page must not scroll under the zoom.
  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const { view, onView } = latest.current;
      onView(galleryWheel(view, event.deltaY));
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, []);

  const { index, zoom, rotation } = view;
  const many = items.length > 1;
  return (
    <div className="preview-gallery" ref={areaRef}>
      {items.map((item, i) =>
        i === index ? (
          <img
            key={`${i}:${item.src}`}
            className="preview-gallery-img"
            src={item.src}
            alt={item.name}
            draggable={false}
            style={{ '--zoom': zoom, '--rotation': `${rotation}deg` } as React.CSSProperties}
          />
        ) : null,
      )}
      <div className="file-preview-counter">
        {index + 1} / {items.length}
      </div>
      {many && (
        <>
          <button
            type="button"
            className="file-preview-nav prev"
            title="上一张（←）"
            aria-label="上一张"
            disabled={index === 0}
            onClick={() => onView(showImage(view, index - 1, items.length))}
          >
            ‹
          </button>
          <button
            type="button"
            className="file-preview-nav next"
            title="下一张（→）"
            aria-label="下一张"
            disabled={index === items.length - 1}
            onClick={() => onView(showImage(view, index + 1, items.length))}
          >
            ›
          </button>
        </>
      )}
      <div className="preview-img-toolbar">
        <button type="button" title="放大（+）" aria-label="放大" onClick={() => onView({ ...view, zoom: zoomIn(zoom) })}>
          +
        </button>
        <button type="button" title="缩小（-）" aria-label="缩小" onClick={() => onView({ ...view, zoom: zoomOut(zoom) })}>
          −
        </button>
        <button type="button" className="preview-zoom-ratio" title="还原（0）" onClick={() => onView({ ...view, zoom: 1, rotation: 0 })}>
          {Math.round(zoom * 100)}%
        </button>
        <button type="button" title="旋转（R）" aria-label="旋转" onClick={() => onView({ ...view, rotation: rotateRight(rotation) })}>
          ⟳
        </button>
      </div>
    </div>
  );
}
