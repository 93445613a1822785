import 'fake-indexeddb/auto';
import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';
import { WAIT_DEADLINE_MS } from './deadline';
import { sameTypedArrays } from './typedArrays';

// Waits end when their condition holds; the deadline only bounds a real hang. Testing Library's
// one-second default fails on a busy machine while the page is merely slow.
configure({ asyncUtilTimeout: WAIT_DEADLINE_MS });

// The same deadline for vi.waitFor: its one second is a busy machine's ordinary delay, not a hang.
const waitForWithin = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitForWithin(callback, typeof options === 'number' ? options : { timeout: WAIT_DEADLINE_MS, ...options })) as typeof vi.waitFor;

expect.addEqualityTesters([sameTypedArrays]);
