// Command line: tsx src/main.ts [--host 127.0.0.1] [--port 8787] [--content-port 8788] [--origin <origin>]... [--control] [--quiet] [--client-token <token>]
import { isLoopbackHost } from './hosts.ts';
import { createStandIn, DEFAULT_CONTENT_PORT, DEFAULT_HOST, DEFAULT_PORT, DEMO_INVITE_CODES, DEMO_USER } from './server.ts';

const USAGE = `usage: tsx src/main.ts [--host ${DEFAULT_HOST}] [--port ${DEFAULT_PORT}] [--content-port ${DEFAULT_CONTENT_PORT}] [--origin <allowed origin>]... [--control] [--quiet] [--client-token <token>]`;

interface Args {
  host: string;
  port: number;
  contentPort: number;
  origins: string[];
  control: boolean;
  quiet: boolean;
  clientToken: string | null;
}

function fail(message: string): never {
  console.error(`stand-in: ${message}\n${USAGE}`);
  process.exit(2);
}

function portOf(v: string): number {
  const port = Number(v);
  if (!/^\d+$/.test(v) || port > 65535) fail(`bad port: ${v}`);
  return port;
}

function parseArgs(argv: string[]): Args {
  const args: Args = { host: DEFAULT_HOST, port: DEFAULT_PORT, contentPort: DEFAULT_CONTENT_PORT, origins: [], control: false, quiet: false, clientToken: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i]!;
    const eq = arg.indexOf('=');
    const [flag, inline] = arg.startsWith('--') && eq > 0 ? [arg.slice(0, eq), arg.slice(eq + 1)] : [arg, undefined];
    const value = () => {
      const v = inline ?? argv[++i];
      if (v === undefined || v === '') fail(`${flag} needs a value`);
      return v;
    };
    switch (flag) {
      case '--host':
        args.host = value();
        break;
      case '--port':
        args.port = portOf(value());
        break;
      case '--content-port':
        args.contentPort = portOf(value());
        break;
      case '--origin':
        args.origins.push(value());
        break;
      case '--control':
        args.control = true;
        break;
      case '--quiet':
        args.quiet = true;
        break;
      case '--client-token':
        args.clientToken = value();
        break;
      case '--help':
      case '-h':
        console.log(USAGE);
        process.exit(0);
      default:
        fail(`unknown argument: ${arg}`);
    }
  }
  if (args.control && !isLoopbackHost(args.host.toLowerCase())) fail('--control needs a loopback --host');
  return args;
}

const args = parseArgs(process.argv.slice(2));
if (!isLoopbackHost(args.host.toLowerCase())) console.warn(`stand-in: warning: binding to ${args.host}, which is not a loopback address`);

try {
  const standIn = await createStandIn({
    host: args.host,
    port: args.port,
    contentPort: args.contentPort,
    origins: args.origins,
    control: args.control,
    ...(args.clientToken !== null ? { clientToken: args.clientToken } : {}),
    ...(args.quiet ? {} : { log: (line: string) => console.log(line) }),
  });
  console.log(`stand-in listening on ${standIn.url}`);
  console.log(`works content on ${standIn.contentUrl}`);
  console.log(`demo account: ${DEMO_USER.phone} (or ${DEMO_USER.email}) password: ${DEMO_USER.password}`);
  console.log(`demo invite codes: ${DEMO_INVITE_CODES.join(', ')}`);
  if (args.control) console.log(`test control API: ${standIn.url}/__control/`);
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    void standIn.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
} catch (error) {
  const e = error as NodeJS.ErrnoException;
  console.error(`stand-in: cannot listen on ${args.host}:${args.port} or :${args.contentPort}: ${e.code ?? e.message}`);
  process.exit(1);
}
