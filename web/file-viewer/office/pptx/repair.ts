// Repairs applied after a successful drawing: white slide boxes, and text inside mirrored shapes
// mirrored back so that it reads correctly.

function declaredSize(element: HTMLElement, property: 'width' | 'height'): number {
  return Number.parseFloat(element.style[property]) || 0;
}

function isSlideBox(element: HTMLElement): boolean {
  return element.style.position === 'relative' && declaredSize(element, 'width') > 0 && declaredSize(element, 'height') > 0;
}

export function whitenSlides(container: HTMLElement): void {
  let boxes = Array.from(container.querySelectorAll<HTMLElement>('div[data-slide-index] div')).filter(isSlideBox);
  if (boxes.length === 0) boxes = Array.from(container.querySelectorAll<HTMLElement>('div')).filter(isSlideBox);
  for (const box of boxes) box.style.backgroundColor = '#FFFFFF';
}

export function mirrorDirections(transform: string): { x: boolean; y: boolean } {
  let x = /scaleX\(\s*-1(?:\.0*)?\s*\)/i.test(transform);
  let y = /scaleY\(\s*-1(?:\.0*)?\s*\)/i.test(transform);
  const matrix = /matrix\(([^)]*)\)/i.exec(transform);
  if (matrix) {
    const values = matrix[1].split(/[\s,]+/).filter(Boolean).map(Number);
    if (values[0] < 0) x = true;
    if (values[3] < 0) y = true;
  }
  return { x, y };
}

const hasText = (element: Element) => (element.textContent ?? '').trim() !== '';

export function counterMirrorText(container: HTMLElement): void {
  for (const shape of Array.from(container.querySelectorAll<HTMLElement>('div'))) {
    if (!hasText(shape) || shape.children.length === 0) continue;
    const { x, y } = mirrorDirections(shape.style.transform);
    if (!x && !y) continue;
    const withText = Array.from(shape.children).filter(hasText) as HTMLElement[];
    const positioned = withText.filter((child) => child.style.position === 'absolute');
    for (const child of positioned.length > 0 ? positioned : withText) {
      const marker = child.dataset.qvwPptxCounterMirror ?? '';
      const add: string[] = [];
      if (x && !marker.includes('x')) add.push('x');
      if (y && !marker.includes('y')) add.push('y');
      if (add.length === 0) continue;
      const extra = add.map((axis) => (axis === 'x' ? 'scaleX(-1)' : 'scaleY(-1)')).join(' ');
      child.style.transform = child.style.transform ? `${child.style.transform} ${extra}` : extra;
      if (!child.style.transformOrigin) child.style.transformOrigin = 'center center';
      const has = (axis: string) => marker.includes(axis) || add.includes(axis);
      child.dataset.qvwPptxCounterMirror = `${has('x') ? 'x' : ''}${has('y') ? 'y' : ''}`;
    }
  }
}

export function repairSlides(container: HTMLElement): void {
  whitenSlides(container);
  counterMirrorText(container);
}
