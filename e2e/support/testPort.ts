// Where the tests' stand-in listens: the port the test builds carry from build time.
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const TEST_PORT_FILE = fileURLToPath(new URL('../../build/test-port', import.meta.url));

/**
 * The port the test builds were pointed at: E2E_STANDIN_PORT, or else the one the test command
 * chose last and remembered.
 */
export function standInPort(): number {
  const text = process.env.E2E_STANDIN_PORT ?? (existsSync(TEST_PORT_FILE) ? readFileSync(TEST_PORT_FILE, 'utf8') : '');
  const port = Number(text.trim());
  if (!Number.isInteger(port) || port <= 0 || port > 65535) {
    throw new Error('E2E_STANDIN_PORT names the port the test builds were pointed at (scripts/test.sh chooses one)');
  }
  return port;
}

/** The stand-in's works content server: the next port, as the test builds' page policy admits it. */
export function worksContentPort(): number {
  return standInPort() + 1;
}
