// A field that should take the focus when it appears gets this as its ref. The runtime's autoFocus
// only sets the attribute, which the browser honours while the page loads and never later. A ref
// of one identity is called once, when the element enters the document, and not on later renders.
export function focusOnMount(element: HTMLElement | null): void {
  element?.focus();
}
