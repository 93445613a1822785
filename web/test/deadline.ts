// How long a test's wait may take before it fails, naming what it waited for. It bounds a real
// hang only: at a load of eight per core a 2.5 MiB frame took 15 s to reach a loopback peer. It
// stays under the test timeout (vite.config.ts), so a wait that runs out says what it waited for.
export const WAIT_DEADLINE_MS = 45_000;
