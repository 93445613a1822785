// Ports for the test command's stand-in, whose address a test build carries from build time.
//   node scripts/ports.mjs [preferred]
// Prints loopback ports that can be bound now, each with the next one (the stand-in's content
// server), one a line: `preferred` first when it can, then
// random ones. They come from below the kernel's range for outgoing connections, so that no
// connection's local port takes the chosen one while the build runs.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';

const HOST = '127.0.0.1';
const LOWEST = 20000;
const CANDIDATES = 20;

function ephemeralRange() {
  try {
    const [low, high] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
    if (Number.isInteger(low) && Number.isInteger(high)) return { low, high };
  } catch {
    // not Linux: the IANA range
  }
  return { low: 49152, high: 65535 };
}

function bindable(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen({ port, host: HOST, exclusive: true }, () => server.close(() => resolve(true)));
  });
}

const { low, high } = ephemeralRange();
// Below the range when there is room there, else above it.
const [from, to] = low - 1 > LOWEST ? [LOWEST, low - 1] : [high + 1, 65535];
const preferred = Number(process.argv[2]);
const out = [];
const pairBindable = async (port) => (await bindable(port)) && (await bindable(port + 1));
if (Number.isInteger(preferred) && preferred > 0 && preferred < 65535 && (await pairBindable(preferred))) out.push(preferred);
for (let tries = 0; out.length < CANDIDATES && tries < CANDIDATES * 10 && to > from; tries++) {
  const port = from + Math.floor(Math.random() * (to - from));
  if (!out.includes(port) && (await pairBindable(port))) out.push(port);
}
console.log(out.join('\n'));
