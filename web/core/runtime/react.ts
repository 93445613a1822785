// What the page imports as React (vite.config.ts points `react` and `react-dom` here): Preact's
// compatibility layer, with one of React's promises kept for every field at once. A controlled
// field shows its value: when a change handler keeps the old one (a filter refused what was typed,
// such as a fifth captcha character or a letter in a phone number), React puts that value back in
// the field. The layer renders nothing then, and the field would keep what was typed.
import { options, type VNode } from 'preact';

// The page is type-checked against React's own typings; the layer's declare one object.
// @ts-expect-error -- its named exports are there at run time
export * from 'preact/compat';
export { default } from 'preact/compat';

/** The value each controlled field was last rendered with. */
const rendered = new WeakMap<EventTarget, string>();
const FIELDS = new Set(['input', 'textarea', 'select']);
// Checkboxes and radio buttons hold a value that is no text; a file input's value cannot be set.
const NOT_TEXT = /^(checkbox|radio|file)$/i;
const CHANGE_HANDLER = /^on(input|change)(capture)?$/i;

type Handler = (this: unknown, event: Event) => unknown;

function keepingValue(handler: Handler): Handler {
  return function (this: unknown, event: Event) {
    const result = handler.call(this, event);
    const field = event.currentTarget as HTMLInputElement | null;
    // After the render the handler's update queued (a microtask queued before this one), which
    // records the new value; when nothing rendered, the recorded value is still the old one.
    if (field) {
      queueMicrotask(() => {
        const value = rendered.get(field);
        if (value !== undefined && field.value !== value) field.value = value;
      });
    }
    return result;
  };
}

const previous = options.vnode;
options.vnode = (vnode: VNode) => {
  previous?.(vnode);
  if (typeof vnode.type !== 'string' || !FIELDS.has(vnode.type)) return;
  const props = vnode.props as Record<string, unknown>;
  // A field with a ref of its own is left as it is: its ref is called once, not on every render.
  if (props.value == null || vnode.ref != null || (typeof props.type === 'string' && NOT_TEXT.test(props.type))) return;
  const value = String(props.value);
  for (const name of Object.keys(props)) {
    const handler = props[name];
    if (CHANGE_HANDLER.test(name) && typeof handler === 'function') props[name] = keepingValue(handler as Handler);
  }
  // A new ref on every render is called with the element after each one.
  vnode.ref = (element: EventTarget | null) => {
    if (element) rendered.set(element, value);
  };
};
