/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';

// The service host is fixed when the bundle is built; the program never reads it at run time.
// Test and demo builds set VYT_API_BASE to the stand-in on loopback.
const PRODUCTION_API_BASE = 'https://api.zentravo.example';
const apiBase = (process.env.VYT_API_BASE ?? PRODUCTION_API_BASE).replace(/\/+$/, '');
// The agent socket's host; empty means the API host with ws/wss. The client token is the same for
// every user and device (17 lower-case letters and hyphens).
const agentWsBase = (process.env.VYT_AGENT_WS_BASE ?? '').replace(/\/+$/, '');
const clientToken = process.env.VYT_CLIENT_TOKEN ?? 'vyt-desktop-agent';
// Test builds (VYT_CHECK_PAGES=1) carry the pages the end-to-end tests drive; production builds never do.
const checkPages = process.env.VYT_CHECK_PAGES === '1';
// The first-screen bench reads which files the entry loads from the build's manifest; no other
// build writes one, so none ships it.
const manifest = process.env.VYT_BUILD_MANIFEST === '1';
const root = import.meta.dirname;

export default defineConfig({
  root,
  plugins: [react()],
  define: {
    __API_BASE_URL__: JSON.stringify(apiBase),
    __AGENT_WS_BASE_URL__: JSON.stringify(agentWsBase),
    __FIXED_CLIENT_TOKEN__: JSON.stringify(clientToken),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    manifest,
    ...(checkPages && {
      rolldownOptions: {
        input: {
          main: resolve(root, 'index.html'),
          desktopChecks: resolve(root, 'checks/desktop.html'),
          viewerChecks: resolve(root, 'checks/viewer.html'),
        },
      },
    }),
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    // The lint fixtures are source files for the lint test, not tests.
    exclude: ['node_modules/**', 'dist/**', 'lint/fixtures/**'],
    restoreMocks: true,
    // Generous: a busy machine makes a passing test slow, not wrong.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
