import 'fake-indexeddb/auto';
import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// Waits end when their condition holds; the deadline only bounds a real hang. Testing Library's
// one-second default fails on a busy machine while the page is merely slow.
configure({ asyncUtilTimeout: 15_000 });
