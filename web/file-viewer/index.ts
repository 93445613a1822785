// The preview engine's entry: what other areas may use.
export { createTextPlugin } from './text';
